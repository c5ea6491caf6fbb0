// The settings store: registry semantics in memory and the file round trip.
#include "platform/win/Registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace win;

namespace {
const std::string General = "Software\\Corvina\\Shared\\General";
}

TEST(Registry, ValuesKeysAndCaseInsensitivity) {
  UseMemorySettingsStore();
  EXPECT_FALSE(RegReadInteger(TRegRoot::CurrentUser, General, "Main PPI"));
  RegWriteInteger(TRegRoot::CurrentUser, General, "Main PPI", 144);
  RegWriteString(TRegRoot::CurrentUser, General, "Skin", "dark \"blue\"");
  EXPECT_EQ(RegReadInteger(TRegRoot::CurrentUser, "software\\CORVINA\\shared\\general", "main ppi"), 144);
  EXPECT_FALSE(RegReadString(TRegRoot::CurrentUser, General, "Main PPI"));  // wrong type
  EXPECT_FALSE(RegReadInteger(TRegRoot::LocalMachine, General, "Main PPI"));
  RegWriteInteger(TRegRoot::CurrentUser, General, "MAIN PPI", -1);
  EXPECT_EQ(RegValueNames(TRegRoot::CurrentUser, General), (std::vector<std::string>{"Main PPI", "Skin"}));
  EXPECT_EQ(RegReadInteger(TRegRoot::CurrentUser, General, "Main PPI"), -1);
  EXPECT_EQ(RegSubKeyNames(TRegRoot::CurrentUser, "Software\\Corvina"), (std::vector<std::string>{"Shared"}));
  EXPECT_TRUE(RegDeleteValue(TRegRoot::CurrentUser, General, "skin"));
  EXPECT_FALSE(RegValueExists(TRegRoot::CurrentUser, General, "Skin"));
  EXPECT_TRUE(RegDeleteKey(TRegRoot::CurrentUser, "Software\\Corvina"));
  EXPECT_FALSE(RegKeyExists(TRegRoot::CurrentUser, General));
  EXPECT_TRUE(SettingsStorePath().empty());
}

TEST(Registry, FileStoreSurvivesReload) {
  auto dir = std::filesystem::temp_directory_path() / ("poise_reg_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::remove_all(dir);
  std::string path = (dir / "sub" / "registry.txt").string();
  UseFileSettingsStore(path);
  RegWriteInteger(TRegRoot::CurrentUser, General, "PPI flags", 0);
  RegWriteString(TRegRoot::LocalMachine, "Software\\Fonts", "Arial (TrueType)", "arial.ttf\nx\\y");
  RegCreateKey(TRegRoot::CurrentUser, "Software\\Empty");
  UseFileSettingsStore(path);  // read back from disk
  EXPECT_EQ(RegReadInteger(TRegRoot::CurrentUser, General, "PPI flags"), 0);
  EXPECT_EQ(RegReadString(TRegRoot::LocalMachine, "Software\\Fonts", "arial (truetype)"), "arial.ttf\nx\\y");
  EXPECT_TRUE(RegKeyExists(TRegRoot::CurrentUser, "Software\\Empty"));
  EXPECT_EQ(SettingsStorePath(), path);
  UseMemorySettingsStore();
  std::filesystem::remove_all(dir);
}
