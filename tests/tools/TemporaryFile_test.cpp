// poise-host's output files, on Linux and on Windows alike: a file appears only when
// committed and whole, an abandoned one leaves the old file and no temporary, and names
// outside ASCII work. On Windows what is no file (a folder, a device) or may not be written
// is refused in one line (Linux's refusals are poise-host's own tests).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/poise-host/PlugModule.h"
#include "tools/poise-host/TemporaryFile.h"

namespace fs = std::filesystem;

namespace {

class TemporaryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* unit = ::testing::UnitTest::GetInstance();
    FDir = fs::temp_directory_path() / ("poise temporary " + std::to_string(unit->random_seed()) + " " +
                                        unit->current_test_info()->name());
    fs::remove_all(FDir);
    fs::create_directories(FDir);
  }
  void TearDown() override {
    std::error_code error;
    fs::permissions(FDir / "locked.wav", fs::perms::owner_write, fs::perm_options::add, error);
    fs::remove_all(FDir);
  }
  // Name (UTF-8) in the test's folder, as UTF-8.
  std::string Path(const std::string& Name) const {
    const std::u8string name = (FDir / fs::u8path(Name)).u8string();
    return std::string(name.begin(), name.end());
  }
  std::string Slurp(const std::string& Name) const {
    std::ifstream in(fs::u8path(Path(Name)), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  long Entries() const { return static_cast<long>(std::distance(fs::directory_iterator(FDir), {})); }
  std::string Refusal(const std::string& Target) const {
    try {
      TTemporaryFile file(Target);
    } catch (const EHostError& e) {
      return e.what();
    }
    return "accepted";
  }
  fs::path FDir;
};

TEST_F(TemporaryFile, ANewFileAppearsWhenCommittedUnderANameOutsideAscii) {
  const std::string name = "gr\xC3\xBCn \xD0\xB7\xD0\xB2\xD1\x83\xD0\xBA.wav";  // "grün звук.wav"
  TTemporaryFile file(Path(name));
  file.WriteAt("data", 4, 8);
  file.WriteAt("RIFF1234", 8, 0);
  EXPECT_FALSE(fs::exists(fs::u8path(Path(name))));
  EXPECT_EQ(Entries(), 1);  // the temporary file, beside the target
  file.Commit();
  EXPECT_EQ(Slurp(name), "RIFF1234data");
  EXPECT_EQ(Entries(), 1);
}

TEST_F(TemporaryFile, AnAbandonedFileLeavesTheOldOneAndACommittedOneReplacesIt) {
  std::ofstream(fs::u8path(Path("out.wav"))) << "old";
  {
    TTemporaryFile file(Path("out.wav"));
    file.WriteAll("new", 3);
  }
  EXPECT_EQ(Slurp("out.wav"), "old");
  EXPECT_EQ(Entries(), 1);
  {
    TTemporaryFile file(Path("out.wav"));
    file.WriteAll("newer", 5);
    file.Commit();
  }
  EXPECT_EQ(Slurp("out.wav"), "newer");
  EXPECT_EQ(Entries(), 1);
}

#ifdef _WIN32
TEST_F(TemporaryFile, WhatIsNoWritableFileIsRefusedInOneLine) {
  fs::create_directory(FDir / "sub");
  std::ofstream(fs::u8path(Path("locked.wav"))) << "old";
  fs::permissions(FDir / "locked.wav", fs::perms::owner_write, fs::perm_options::remove);
  const std::string folder = Path("sub"), locked = Path("locked.wav"), missing = Path("none\\out.wav");
  EXPECT_EQ(Refusal(folder), "cannot write " + folder + ": it is a folder");
  EXPECT_EQ(Refusal("NUL"), "cannot write NUL: it is a device, not a file");
  EXPECT_EQ(Refusal(""), "cannot write : it names no file");
  for (const std::string& target : {locked, missing}) {
    const std::string why = Refusal(target);
    EXPECT_EQ(why.rfind("cannot write " + target + ": ", 0), 0u) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    EXPECT_NE(why, "accepted");
  }
  EXPECT_EQ(Slurp("locked.wav"), "old");
  EXPECT_EQ(Entries(), 2);
}
#endif

}  // namespace
