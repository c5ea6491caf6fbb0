// The settings store: registry semantics in memory and the file round trip.
#include "platform/win/Registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace win;

namespace {
// Mixed case matters here: one test reads the same key back through a differently cased spelling.
const std::string General = "Software\\Corvina\\Shared\\General";
}  // namespace

// The file store exists only over the stand-in; on Windows the store is the registry.
#ifndef _WIN32
#include <unistd.h>

namespace {

// A fresh folder for a file store, removed with the fixture.
class RegistryFile : public ::testing::Test {
 protected:
  // The process id keeps test programs running side by side apart, and the removal clears what an
  // earlier process with the same id may have left. The registry file itself is not created, so a
  // store opened on FPath starts without one.
  void SetUp() override {
    FDir = std::filesystem::temp_directory_path() / ("poise_regfile_" + std::to_string(getpid()));
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
    FPath = (FDir / "registry.txt").string();
  }
  // The store goes back to memory before its folder is deleted, so nothing later writes to the
  // removed path and the next test does not inherit it.
  void TearDown() override {
    UseMemorySettingsStore();
    std::filesystem::remove_all(FDir);
  }
  std::filesystem::path FDir;
  std::string FPath;
};
}  // namespace
#endif

// The store is shared by the whole process, so the test selects the memory store before its first
// read.
TEST(Registry, ValuesKeysAndCaseInsensitivity) {
  UseMemorySettingsStore();
  EXPECT_FALSE(RegReadInteger(TRegRoot::CurrentUser, General, "Main PPI"));
  RegWriteInteger(TRegRoot::CurrentUser, General, "Main PPI", 144);
  RegWriteString(TRegRoot::CurrentUser, General, "Skin", "dark \"blue\"");
  EXPECT_EQ(RegReadInteger(TRegRoot::CurrentUser, "software\\CORVINA\\shared\\general", "main ppi"), 144);
  EXPECT_FALSE(RegReadString(TRegRoot::CurrentUser, General, "Main PPI"));  // wrong type
  EXPECT_FALSE(RegReadInteger(TRegRoot::LocalMachine, General, "Main PPI"));
  // A different spelling of the name overwrites the existing value. The list that follows still
  // has two names and keeps the spelling of the first write.
  RegWriteInteger(TRegRoot::CurrentUser, General, "MAIN PPI", -1);
  EXPECT_EQ(RegValueNames(TRegRoot::CurrentUser, General), (std::vector<std::string>{"Main PPI", "Skin"}));
  EXPECT_EQ(RegReadInteger(TRegRoot::CurrentUser, General, "Main PPI"), -1);
  EXPECT_EQ(RegSubKeyNames(TRegRoot::CurrentUser, "Software\\Corvina"), (std::vector<std::string>{"Shared"}));
  EXPECT_TRUE(RegDeleteValue(TRegRoot::CurrentUser, General, "skin"));
  EXPECT_FALSE(RegValueExists(TRegRoot::CurrentUser, General, "Skin"));
  // Deleting the upper key takes the nested Shared\General with it, as the next check shows.
  EXPECT_TRUE(RegDeleteKey(TRegRoot::CurrentUser, "Software\\Corvina"));
  EXPECT_FALSE(RegKeyExists(TRegRoot::CurrentUser, General));
  EXPECT_TRUE(SettingsStorePath().empty());
}

#ifndef _WIN32

// The folder "sub" is never made by the test, so the store has to create the missing folders on
// the way to its file.
TEST(Registry, FileStoreSurvivesReload) {
  auto dir = std::filesystem::temp_directory_path() / ("poise_reg_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::remove_all(dir);
  std::string path = (dir / "sub" / "registry.txt").string();
  UseFileSettingsStore(path);
  RegWriteInteger(TRegRoot::CurrentUser, General, "PPI flags", 0);
  // The line break and the backslash would damage a file read line by line unless they are escaped
  // on writing and restored on reading.
  RegWriteString(TRegRoot::LocalMachine, "Software\\Fonts", "Arial (TrueType)", "arial.ttf\nx\\y");
  // A key without values has no value line to imply it, so it survives only if the key itself is
  // written.
  RegCreateKey(TRegRoot::CurrentUser, "Software\\Empty");
  UseFileSettingsStore(path);  // read back from disk
  EXPECT_EQ(RegReadInteger(TRegRoot::CurrentUser, General, "PPI flags"), 0);
  EXPECT_EQ(RegReadString(TRegRoot::LocalMachine, "Software\\Fonts", "arial (truetype)"), "arial.ttf\nx\\y");
  EXPECT_TRUE(RegKeyExists(TRegRoot::CurrentUser, "Software\\Empty"));
  EXPECT_EQ(SettingsStorePath(), path);
  UseMemorySettingsStore();
  std::filesystem::remove_all(dir);
}

// The text with a nul inside is built with an explicit length of 5, because a plain literal would
// end at the nul.
TEST_F(RegistryFile, EveryNameAndStringSurvivesReloadExactly) {
  // Each text serves as a value name, a string value and, without its separators, a key name.
  const std::vector<std::string> texts = {
      "plain",        "a]b",          "]",   "[x]",          "n=v",         "\"q\"",
      "line\nbreak", "cr\rlf\r\n", "\n", "trail\r",      "lit\\n/n",  std::string("nul\0x", 5),
      " spaced ",     "dword:1",      "=",   "tab\tend",
  };
  // The backslash separates keys in a path, so it cannot be part of one key's name. Both slashes
  // are dropped: lit\n/n becomes litnn.
  auto keyName = [](std::string t) {
    std::erase_if(t, [](char c) { return c == '\\' || c == '/'; });
    return t;
  };
  UseFileSettingsStore(FPath);
  for (size_t i = 0; i < texts.size(); ++i) {
    // Each text gets a numbered parent of its own, so the listing after the reload must hold
    // exactly that one name.
    RegCreateKey(TRegRoot::CurrentUser, "Software\\" + std::to_string(i) + "\\" + keyName(texts[i]));
    RegWriteString(TRegRoot::CurrentUser, "Software\\Values", texts[i], texts[i]);
  }
  // Written after all the awkward texts, this value would be lost or misread if one of them upset
  // the reading of what follows.
  RegWriteInteger(TRegRoot::CurrentUser, "Software\\Values", "after", 7);
  UseFileSettingsStore(FPath);
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(RegSubKeyNames(TRegRoot::CurrentUser, "Software\\" + std::to_string(i)),
              (std::vector<std::string>{keyName(texts[i])}));
    EXPECT_EQ(RegReadString(TRegRoot::CurrentUser, "Software\\Values", texts[i]), texts[i]);
  }
  // The extra one is "after". A text split into two values or merged with another would change the
  // count.
  EXPECT_EQ(RegValueNames(TRegRoot::CurrentUser, "Software\\Values").size(), texts.size() + 1);
  EXPECT_EQ(RegReadInteger(TRegRoot::CurrentUser, "Software\\Values", "after"), 7);
}

// The first write succeeds so that the file holds 1. The later checks can then tell the state in
// memory from the state on disk.
TEST_F(RegistryFile, AFileThatCannotBeWrittenIsReportedAndLeavesNoTemporary) {
  UseFileSettingsStore(FPath);
  ASSERT_TRUE(RegWriteInteger(TRegRoot::CurrentUser, General, "PPI flags", 1));
  // The temporary the store writes first, sent to a device that is always full.
  std::filesystem::path tmp = FPath + ".tmp" + std::to_string(getpid());
  // The link must carry exactly the name the store gives its temporary. Writing through it to
  // /dev/full fails for lack of space.
  std::filesystem::create_symlink("/dev/full", tmp);
  EXPECT_FALSE(RegWriteInteger(TRegRoot::CurrentUser, General, "PPI flags", 2));
  // symlink_status looks at the link itself. A plain exists would follow it to the device and
  // report that as present.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp)));
  EXPECT_EQ(RegReadInteger(TRegRoot::CurrentUser, General, "PPI flags"), 2);  // kept in memory
  // Opening the same path again discards the 2 held in memory and brings back the 1 of the last
  // successful write.
  UseFileSettingsStore(FPath);
  EXPECT_EQ(RegReadInteger(TRegRoot::CurrentUser, General, "PPI flags"), 1);
  EXPECT_TRUE(RegWriteInteger(TRegRoot::CurrentUser, General, "PPI flags", 3));
}

// The text is written by hand, so it fixes the format the reader must accept independently of what
// the store now writes.
TEST_F(RegistryFile, AFileWrittenWithoutEscapesStillReads) {
  {
    // The inner scope closes the stream, so its buffer reaches the file before the store reads it.
    std::ofstream os(FPath);
    // The number is hexadecimal: 90 reads as 9 * 16 = 144. In the string, an escaped quote, a
    // doubled backslash and a backslash with n become a quote, one backslash and a line break. The
    // second header contains brackets of its own, so only the last one may end the key name.
    os << "[HKEY_CURRENT_USER\\Software\\Corvina\\Shared\\General]\n"
          "\"Main PPI\"=dword:00000090\n"
          "\"Skin\"=\"dark \\\"blue\\\" a\\\\b\\nc\"\n\n"
          "[HKEY_LOCAL_MACHINE\\Software\\Fonts & more [x]]\n\n";
  }
  UseFileSettingsStore(FPath);
  EXPECT_EQ(RegReadInteger(TRegRoot::CurrentUser, General, "Main PPI"), 144);
  EXPECT_EQ(RegReadString(TRegRoot::CurrentUser, General, "Skin"), "dark \"blue\" a\\b\nc");
  EXPECT_TRUE(RegKeyExists(TRegRoot::LocalMachine, "Software\\Fonts & more [x]"));
}
#endif
