// poise-host editor as a script runs it: the host calls it prints, the picture it writes,
// and one clear error with exit status 1 for a step that cannot be done.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/EditorScripts.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/PoiseHostRun.h"

namespace fs = std::filesystem;

namespace {

// Runs the editor command in a test folder and checks its exit status, its printed lines and the
// PNG it writes. Editor() puts the word "editor" before the arguments and passes them to Run, with
// an optional shell command to go before it. Shared scripts and pictures come from tables in a
// support header, while the other tests carry their own cases. Failing runs must also leave the
// folder as it was.
class EditorCommandTest : public PoiseHostRunTest {
 protected:
  TRun Editor(const std::string& Arguments, const std::string& Before = "") const {
    return Run("editor " + Arguments, Before);
  }
};

// The scripts the Windows build plays too; they must print the same lines there.
TEST_F(EditorCommandTest, EachSharedScriptPrintsEveryHostCall) {
  for (const char* name : kEditorScripts) {
    const TEditorScript script = ReadEditorScript(name);
    // Without arguments the command would run with no steps at all, so an empty script stops the
    // test here.
    ASSERT_FALSE(script.Arguments.empty()) << name;
    std::string words;
    // Single quotes keep a step with spaces, such as 'pick Learn', one argument in the shell. A
    // script argument must therefore not contain a single quote itself.
    for (const std::string& a : script.Arguments) words += " '" + a + "'";
    TRun r = Editor(words);
    EXPECT_EQ(r.Status, 0) << name << ": " << r.Err;
    EXPECT_EQ(r.Out, script.Expected) << name;
    EXPECT_EQ(r.Err, "") << name;
  }
  // A PNG starts with one non-text byte followed by these three letters.
  EXPECT_EQ(Slurp(At("s.png")).substr(1, 3), "PNG");  // host_items_pick's --screen
}

// The pictures the Windows build's are measured against.
TEST_F(EditorCommandTest, ThePictureAfterAScriptIsTheGolden) {
  for (const TEditorPicture& c : kEditorPictures) {
    // With no steps the quotes are left out too, since '' would reach the command as an empty
    // argument.
    TRun r = Editor((*c.Steps ? std::string("'") + c.Steps + "' " : std::string()) + "--png p.png");
    ASSERT_EQ(r.Status, 0) << c.Steps << ": " << r.Err;
    golden::TPicture p;
    ASSERT_TRUE(golden::ReadPng(At("p.png").string(), p));
    EXPECT_EQ(golden::Compare(c.Golden, p, 0), "") << c.Steps;
  }
}

TEST_F(EditorCommandTest, ThePictureIsThe24BitEditorAtTheChosenPPI) {
  struct {
    const char* Arguments;
    uint32_t Width, Height;
  } cases[] = {{"--png e.png", 170, 55}, {"--ppi 192 --png e.png", 340, 110}, {"--size 100x20 --png e.png", 100, 20}};
  // Doubling 96 pixels per inch to 192 doubles 170 x 55 to 340 x 110, while --size sets the pixels
  // directly.
  for (const auto& c : cases) {
    TRun r = Editor(c.Arguments);
    ASSERT_EQ(r.Status, 0) << c.Arguments << ": " << r.Err;
    std::string png = Slurp(FDir / "e.png");
    // The 8-byte signature and the 25-byte header chunk make 33 bytes; the reads below, up to byte
    // 25, rely on them being there.
    ASSERT_GT(png.size(), 33u);
    auto word = [&](size_t At) {
      // PNG numbers have the high byte first. Each char goes through uint8_t because a signed one
      // above 127 would spread its sign over the higher bits.
      return uint32_t(uint8_t(png[At])) << 24 | uint32_t(uint8_t(png[At + 1])) << 16 |
             uint32_t(uint8_t(png[At + 2])) << 8 | uint8_t(png[At + 3]);
    };
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // The width follows the signature (8 bytes), the chunk's length (4) and its type (4), hence
    // byte 16; the height is the next word.
    EXPECT_EQ(word(16), c.Width) << c.Arguments;
    EXPECT_EQ(word(20), c.Height) << c.Arguments;
    EXPECT_EQ(png[24], 8);  // 8 bits per channel
    EXPECT_EQ(png[25], 2);  // RGB, no alpha
    EXPECT_NE(r.Out.find("Image width=" + std::to_string(c.Width) + " height=" + std::to_string(c.Height)),
              std::string::npos);
  }
}

// The host's buffer is sized by the editor, not by the largest picture it would take: here
// 20000 x 20000 would be 1.2 GB, beyond the address space the run is given.
TEST_F(EditorCommandTest, AHugeSizeTakesNoMoreMemoryThanThePicture) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer reserves more address space than any limit would leave";
#endif
  // The limit is in KiB, so the run gets about 410 MB, a third of what the full buffer would need.
  TRun r = Editor("--size 20000x20000 --png e.png", "ulimit -v 400000");
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Out.find("Image width=170 height=55"), std::string::npos) << r.Out;
}

TEST_F(EditorCommandTest, APictureThatFailsHalfWayKeepsTheOldFile) {
  // The temporary stream closes at the end of the statement, so the old content is on disk before
  // the command starts.
  std::ofstream(At("e.png")) << "old";
  TRun r = Editor("--ppi 192 --png e.png", kSmallFileLimit);
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "poise-host: cannot write e.png: Write Error\n");
  EXPECT_EQ(Slurp(At("e.png")), "old");
  // The whole folder is listed to catch a partly written temporary file left beside the old one.
  EXPECT_EQ(Files(), std::vector<std::string>{"e.png"});
}

TEST_F(EditorCommandTest, AStepThatCannotBeDoneIsOneErrorLine) {
  struct {
    const char *Arguments, *Error;
  } cases[] = {
      {"'pick Learn'", "poise-host: step 1 (pick Learn): no menu is open (a right click opens it)\n"},
      {"'right 20,18' 'pick Learn'",
       "poise-host: step 2 (pick Learn): the menu shows no item \"Learn\" (it shows \"&Reset\")\n"},
      {"'key f13'",
       "poise-host: step 1 (key f13): key takes up, down, left, right, return, escape, home, end, pageup, pagedown "
       "or a letter\n"},
      {"'click 20,18' 'click 170,3'", "poise-host: step 2 (click 170,3): 170,3 lies outside the 170 x 55 editor\n"},
      {"jump 1", "poise-host: step 1: unknown word \"jump\" (click, middle, right, wheel, hover, wait, set, pick and key are known)\n"},
      {"wheel 1,2", "poise-host: step 1 (wheel 1,2): wheel takes X,Y,DELTA\n"},
      {"wait", "poise-host: step 1: wait needs a number\n"},
      {"'wait -5'", "poise-host: step 1 (wait -5): a wait cannot be negative\n"},
      {"--ppi 0", "poise-host: --ppi takes pixels per inch from 24 to 960, not \"0\"\n"},
      {"--size 10", "poise-host: --size takes WIDTHxHEIGHT in pixels, such as 170x55, not \"10\"\n"},
      {"--size 0x20 --png e.png", "poise-host: the editor gave an empty picture; nothing written\n"},
      {"wheel 1,2,0", "poise-host: step 1 (wheel 1,2,0): a wheel delta is a whole number from -32767 to 32767, not 0\n"},
      {"wheel 1,2,32768", "poise-host: step 1 (wheel 1,2,32768): a wheel delta is a whole number from -32767 to 32767, not 0\n"},
      {"wheel 1,2,-2147483648",
       "poise-host: step 1 (wheel 1,2,-2147483648): a wheel delta is a whole number from -32767 to 32767, not 0\n"},
  };
  // The error is compared whole, so a second line fails as well. Steps count from 1: where a right
  // click succeeds and the pick after it fails, the message names step 2. In the 170-wide editor
  // the last column is 169, which is why 170,3 lies outside.
  for (const auto& c : cases) {
    TRun r = Editor(c.Arguments);
    EXPECT_EQ(r.Status, 1) << c.Arguments;
    EXPECT_EQ(r.Err, c.Error) << c.Arguments;
  }
  // The 0x20 row is the one that asks for a picture, and it must not leave an empty file.
  EXPECT_FALSE(fs::exists(FDir / "e.png"));
}

}  // namespace
