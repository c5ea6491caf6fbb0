#include "platform/services/HelperModule.h"

#include <gtest/gtest.h>

#include "platform/services/AnimationClock.h"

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

}  // namespace
