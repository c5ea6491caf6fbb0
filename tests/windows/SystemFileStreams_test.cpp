// File streams on Windows are the system's files: a new file appears only when committed,
// a replaced one keeps its name, and what cannot be opened or made says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/vcl/Streams.h"

namespace {

// Runs TFileStream against real files in a temporary folder that is made before each test and
// removed after it. The writing tests create a stream, write to it, and either commit or let the
// scope close it, then look at the folder with the standard library. The failing cases need no
// write, as the constructor itself throws.
class SystemFileStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = std::filesystem::temp_directory_path() / ("poise streams " + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // The seed in the name can repeat between runs, so leftovers go first; the tests count the
    // entries.
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }
  std::string Path(const char* Name) const { return (FDir / Name).string(); }
  std::filesystem::path FDir;
};

TEST_F(SystemFileStreams, ANewFileAppearsWhenCommittedAndReadsBack) {
  const std::string path = Path("gr\xC3\xBCn.bin");
  {
    TFileStream out(path, TFileMode::fmCreate);
    out.WriteBuffer("abcdef", 6);
    EXPECT_EQ(out.Seek(0, TSeekOrigin::soCurrent), 6);
    // The name is UTF-8, and a plain narrow path would be read in the active code page.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(path)));
    out.Commit();
  }
  TFileStream in(path, TFileMode::fmOpenRead);
  // Eight zeroed bytes for six of content: the read stops at 6 and the remaining zeros end the
  // string.
  char back[8] = {};
  EXPECT_EQ(in.Read(back, 8), 6);
  EXPECT_EQ(std::string(back), "abcdef");
  EXPECT_EQ(in.Size(), 6);
}

TEST_F(SystemFileStreams, AReplacedFileKeepsItsNameAndAnUncommittedOneLeavesNothing) {
  const std::string path = Path("state.bin");
  // The temporary closes at the end of the statement, so the file is no longer held open when it
  // is replaced.
  std::ofstream(path) << "old";
  {
    TFileStream out(path, TFileMode::fmCreate);
    out.WriteBuffer("new", 3);
  }  // not committed: the old file stays, no temporary is left
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FDir), {}), 1);
  {
    TFileStream out(path, TFileMode::fmCreate);
    out.WriteBuffer("newer", 5);
    out.Commit();
  }
  std::ifstream in(path);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "newer");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FDir), {}), 1);
}

TEST_F(SystemFileStreams, WhatCannotBeOpenedOrMadeSaysSo) {
  EXPECT_THROW(TFileStream(Path("missing.bin"), TFileMode::fmOpenRead), EInOutError);
  EXPECT_THROW(TFileStream(FDir.string(), TFileMode::fmOpenRead), EInOutError);
  // The missing parent folder is not made on the way.
  EXPECT_THROW(TFileStream(Path("no folder/x.bin"), TFileMode::fmCreate), EInOutError);
  EXPECT_THROW(TFileStream(FDir.string(), TFileMode::fmCreate), EInOutError);
}

}  // namespace
