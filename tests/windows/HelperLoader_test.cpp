// The helper module's loader on Windows: PoiseHelper.dll beside the code that loads it,
// refused when missing or short of an export, and loaded again afterwards.
#include <gtest/gtest.h>

#include "platform/services/HelperModule.h"
#include "platform/win/Modules.h"
#include "platform/win/windows/System.h"
#include "platform/win/windows/WideText.h"

namespace {

std::string ProgramDirectory() {
  wchar_t file[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, file, MAX_PATH);
  std::wstring path(file, length);
  return win::Utf8FromWide(path.substr(0, path.find_last_of(L"\\/") + 1));
}

TEST(HelperLoader, FindsTheModuleBesideTheCodeAndRefusesOthers) {
  EXPECT_EQ(win::ModuleDirectory(reinterpret_cast<const void*>(&ProgramDirectory)), ProgramDirectory());
  EXPECT_EQ(DefaultHelperModulePath(), ProgramDirectory() + "PoiseHelper.dll");
  ASSERT_NE(HelperModule(), nullptr);
  EXPECT_FALSE(LoadHelperModule(ProgramDirectory() + "NoSuchHelper.dll"));
  EXPECT_EQ(HelperModule(), nullptr);
  EXPECT_FALSE(LoadHelperModule("version.dll"));  // a module, but without the five exports
  EXPECT_EQ(HelperModule(), nullptr);
  ASSERT_TRUE(LoadHelperModule(DefaultHelperModulePath()));
  const THelperModule* helper = HelperModule();
  ASSERT_NE(helper, nullptr);
  EXPECT_NE(helper->AcquireSharedAnimTimer(), nullptr);
}

}  // namespace
