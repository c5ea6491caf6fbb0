// poise-host gallery: one PNG per family, named on standard output, showing the pictures the
// golden tests check; bad options and folders that cannot be made are one error line.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/GoldenImage.h"
#include "tests/support/PoiseHostRun.h"

namespace {

// Runs the gallery command and checks the files it writes, the names it prints and its error
// lines. The expected output is built from this list in order, so the order here must be the order
// in which the command prints its families. Pictures are read back and compared with the stored
// goldens, by pixel at 96 pixels per inch and by size at 192.
const char* const kFamilies[] = {"faces", "corners", "frames", "buttons", "labels", "bevels", "switches"};

class GalleryCommandTest : public PoiseHostRunTest {};

TEST_F(GalleryCommandTest, WritesOnePictureAFamilyAndNamesIt) {
  TRun r = Run("gallery --out g");
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::string expected;
  for (const char* f : kFamilies) expected += std::string("g/") + f + "-96.png\n";
  EXPECT_EQ(r.Out, expected);
  EXPECT_EQ(r.Err, "");
  // The pictures are the goldens' (written without alpha, the sheets being opaque).
  for (const char* f : {"faces", "frames", "buttons", "switches"}) {
    golden::TPicture written, checked;
    ASSERT_TRUE(golden::ReadPng((FDir / "g" / (std::string(f) + "-96.png")).string(), written)) << f;
    // The switches share a golden that has a name of its own; for the others the name follows the
    // family, as in gallery_faces_96.
    const std::string name = std::string(f) == "switches" ? "controls_switch_layouts" : std::string("gallery_") + f + "_96";
    ASSERT_TRUE(golden::ReadPng(std::string(POISE_SOURCE_DIR) + "/tests/golden/" + name + ".png", checked)) << f;
    // Equal sizes are required before the loop below, which uses one index for both pixel arrays.
    ASSERT_EQ(written.Width, checked.Width) << f;
    ASSERT_EQ(written.Height, checked.Height) << f;
    // The mask drops the alpha byte. ASSERT ends the test at the first wrong pixel instead of
    // reporting thousands.
    for (size_t i = 0; i < written.Pixels.size(); ++i)
      ASSERT_EQ(written.Pixels[i] & 0xFFFFFF, checked.Pixels[i] & 0xFFFFFF) << f << " pixel " << i;
  }
}

TEST_F(GalleryCommandTest, TheDefaultFolderAndAnotherPPI) {
  TRun r = Run("gallery --ppi 192");
  ASSERT_EQ(r.Status, 0) << r.Err;
  golden::TPicture at96, at192;
  // The stored 96 picture serves as the measure, so no second run is needed. The other path shows
  // the folder used when --out is absent.
  ASSERT_TRUE(golden::ReadPng(std::string(POISE_SOURCE_DIR) + "/tests/golden/gallery_frames_96.png", at96));
  ASSERT_TRUE(golden::ReadPng((FDir / "poise-gallery" / "frames-192.png").string(), at192));
  EXPECT_EQ(at192.Width, 2 * at96.Width);
  EXPECT_EQ(at192.Height, 2 * at96.Height);
}

TEST_F(GalleryCommandTest, BadInputIsOneErrorLine) {
  // A plain file with this name makes it impossible to create the folder taken/g below.
  std::ofstream(FDir / "taken") << "a file";
  struct {
    const char* Arguments;
    const char* Error;
  } cases[] = {
      {"gallery --ppi 50", "poise-host: --ppi takes a whole number from 96 to 384, not \"50\"\n"},
      {"gallery --ppi 1x", "poise-host: --ppi takes a whole number from 96 to 384, not \"1x\"\n"},
      {"gallery --out", "poise-host: --out needs a value\n"},
      {"gallery --size 3", "poise-host: unknown option --size for gallery; try poise-host --help\n"},
  };
  for (const auto& c : cases) {
    TRun r = Run(c.Arguments);
    EXPECT_EQ(r.Status, 1) << c.Arguments;
    EXPECT_EQ(r.Err, c.Error) << c.Arguments;
    EXPECT_EQ(r.Out, "") << c.Arguments;
  }
  TRun r = Run("gallery --out taken/g");
  EXPECT_EQ(r.Status, 1);
  // rfind with position 0 matches only at the very start. The reason after the colon comes from
  // outside the test and is left open.
  EXPECT_EQ(r.Err.rfind("poise-host: cannot make taken/g: ", 0), 0u) << r.Err;
}

}  // namespace
