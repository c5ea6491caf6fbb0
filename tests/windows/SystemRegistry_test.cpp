// The settings store on Windows is the registry itself: what the library writes, the
// system's own calls read under the same key and value names, and the other way round.
#include <gtest/gtest.h>

#include "platform/win/windows/System.h"

#include <string>

#include "platform/win/Registry.h"

namespace {

// Writes through the library and reads through the system's registry calls, then the reverse, in
// one key under the current user. SetUp picks the store that the system can see; TearDown deletes
// the key and returns to the memory store, so later tests in the process stay out of the registry.
class SystemRegistry : public ::testing::Test {
 protected:
  void SetUp() override { win::UseFileSettingsStore(); }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, FWideKey.c_str());
    win::UseMemorySettingsStore();
  }
  // The process id keeps runs at the same time apart. The wide name below must spell the same key.
  const std::string FKey = "Software\\Poise\\Test " + std::to_string(GetCurrentProcessId());
  const std::wstring FWideKey = L"Software\\Poise\\Test " + std::to_wstring(GetCurrentProcessId());
};

TEST_F(SystemRegistry, ValuesAreTheSystemsOwn) {
  ASSERT_TRUE(win::RegWriteInteger(win::TRegRoot::CurrentUser, FKey, "Main PPI", 144));
  ASSERT_TRUE(win::RegWriteString(win::TRegRoot::CurrentUser, FKey, "Skin", "gr\xC3\xBCn"));
  DWORD value = 0, size = sizeof value;
  // Asks in lower case for what was written as "Main PPI": value names ignore case.
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, FWideKey.c_str(), L"main ppi", RRF_RT_REG_DWORD, nullptr, &value, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 144u);
  wchar_t text[16] = {};
  // The call before left the number of bytes it wrote here, so the size is set again for the new
  // buffer.
  size = sizeof text;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, FWideKey.c_str(), L"Skin", RRF_RT_REG_SZ, nullptr, text, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(text), L"gr\u00FCn");

  // Stored as 0xFFFFFFFB, since REG_DWORD has no sign; the library must give it back as -5.
  const DWORD written = static_cast<DWORD>(-5);
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, FWideKey.c_str(), L"PPI flags", REG_DWORD, &written, sizeof written),
            ERROR_SUCCESS);
  EXPECT_EQ(win::RegReadInteger(win::TRegRoot::CurrentUser, FKey, "ppi FLAGS"), -5);
  EXPECT_EQ(win::RegReadString(win::TRegRoot::CurrentUser, FKey, "Skin"), "gr\xC3\xBCn");
  EXPECT_TRUE(win::RegDeleteKey(win::TRegRoot::CurrentUser, FKey));
  EXPECT_FALSE(win::RegKeyExists(win::TRegRoot::CurrentUser, FKey));
}

TEST_F(SystemRegistry, TheTestStoreLeavesTheUsersSettingsAlone) {
  win::UseMemorySettingsStore();
  ASSERT_TRUE(win::RegWriteInteger(win::TRegRoot::CurrentUser, FKey, "Main PPI", 120));
  HKEY key = nullptr;
  // A failed open leaves no handle to close.
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, FWideKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  win::UseMemorySettingsStore();  // a fresh store forgets what the last one held
  EXPECT_FALSE(win::RegKeyExists(win::TRegRoot::CurrentUser, FKey));
}

}  // namespace
