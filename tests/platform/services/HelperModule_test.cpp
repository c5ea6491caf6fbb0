// Loading, refusing and unloading the helper module, and what its users see across a reload.
#include "platform/services/HelperModule.h"

#include <gtest/gtest.h>

#include "platform/services/AnimationClock.h"
#include "platform/win/Windows.h"

namespace {

std::string Bin(const char* File) { return std::string(POISE_BINARY_DIR) + "/bin/" + File; }

struct ReloadAfterwards : ::testing::Test {
  void TearDown() override { EXPECT_TRUE(LoadHelperModule(DefaultHelperModulePath())); }
};

TEST(HelperModule, IsFoundBesideTheCode) {
  EXPECT_EQ(DefaultHelperModulePath(), Bin("PoiseHelper.so"));
  ASSERT_NE(HelperModule(), nullptr);
}

TEST_F(ReloadAfterwards, MissingModuleLeavesTheLibraryWithoutTextAndAnimation) {
  static int hooks = 0;
  AddHelperUnloadHook([] { ++hooks; });
  ASSERT_NE(AnimationClock(), nullptr);
  EXPECT_FALSE(LoadHelperModule(Bin("NoSuchHelper.so")));
  EXPECT_EQ(hooks, 1);  // the old module's users were told before it went
  EXPECT_EQ(HelperModule(), nullptr);
  EXPECT_EQ(AnimationClock(), nullptr);
}

TEST_F(ReloadAfterwards, ModuleWithoutAllExportsIsRefused) {
  EXPECT_FALSE(LoadHelperModule(Bin("PoiseHelperStub.so")));
  EXPECT_EQ(HelperModule(), nullptr);
  EXPECT_EQ(AnimationClock(), nullptr);
}

TEST_F(ReloadAfterwards, ClockComesBackWithTheModule) {
  UnloadHelperModule();
  EXPECT_TRUE(LoadHelperModule(DefaultHelperModulePath()));
  TAnimationClock* clock = AnimationClock();
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->CallbackCount(), 0);
}

TEST_F(ReloadAfterwards, ClockComesBackEvenWhenAskedForWhileTheModuleWasAway) {
  ASSERT_NE(HelperModule(), nullptr);
  UnloadHelperModule();
  EXPECT_EQ(AnimationClock(), nullptr);
  ASSERT_TRUE(LoadHelperModule(DefaultHelperModulePath()));
  EXPECT_NE(AnimationClock(), nullptr);
}

// A class left registered after unloading would outlive the code of its procedure and
// block the class of the next load at the same address.
TEST_F(ReloadAfterwards, UnloadingLeavesNoClockWindowOrClassBehind) {
  ASSERT_NE(AnimationClock(), nullptr);
  win::HWND clockWindow = AnimationClockWindow();
  ASSERT_NE(clockWindow, nullptr);
  auto proc = reinterpret_cast<win::HINSTANCE>(win::GetWindowLongPtr(clockWindow, win::GWLP_WNDPROC));
  win::WNDCLASS c;
  ASSERT_TRUE(win::GetClassInfo(proc, "PoiseAnimationClock", c));
  UnloadHelperModule();
  EXPECT_FALSE(win::IsWindow(clockWindow));
  EXPECT_FALSE(win::GetClassInfo(proc, "PoiseAnimationClock", c));
  ASSERT_TRUE(LoadHelperModule(DefaultHelperModulePath()));
  ASSERT_NE(AnimationClock(), nullptr);
  EXPECT_TRUE(win::GetClassInfo(proc, "PoiseAnimationClock", c));  // registered again for the new window
}

}  // namespace
