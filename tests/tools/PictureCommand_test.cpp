// poise-host picture on small bitmap files the test writes.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/PictureFiles.h"
#include "tests/support/PoiseHostRun.h"

namespace {

// Runs the picture command on tiny bitmaps and checks the line it prints, the files it leaves and
// its errors. SmallBmp builds the bytes of a 3 x 2 bitmap and Put writes them into the test
// folder, which has to happen before Run starts the command there. One test converts to PNG and
// back, and the other goes through inputs and arguments that must fail.
class PictureCommandTest : public PoiseHostRunTest {
 protected:
  void Put(const std::string& Name, const pictures::TBytes& Bytes) const {
    std::ofstream(At(Name), std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
  }
  static pictures::TBytes SmallBmp() {
    pictures::TBmpSpec s;
    s.Width = 3, s.Height = 2, s.BitCount = 24;
    // Three pixels of 3 bytes make 9, and bitmap rows are padded to a multiple of 4, so each row
    // ends in three zeros and takes 12 bytes.
    s.Pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0};
    return pictures::Bmp(s);
  }
};

}  // namespace

TEST_F(PictureCommandTest, ReadsAnyFormatAndWritesByExtension) {
  Put("in.bmp", SmallBmp());
  TRun run = Run("picture in.bmp out.png");
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "in.bmp: 3 x 2, 24 bits per pixel, 96 dpi\n");
  // The second run reads what the first one wrote, so both the PNG writer and the PNG reader are
  // covered.
  run = Run("picture out.png back.bmp");
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "out.png: 3 x 2, 24 bits per pixel, 96 dpi\n");
  // The PNG path keeps every colour, so the bitmap comes back as it went in (top-down).
  const std::string back = Slurp(At("back.bmp"));
  // File header, info header, then two rows of 12 bytes; the pixels therefore start at byte 54.
  ASSERT_EQ(back.size(), 14u + 40u + 24u);
  EXPECT_EQ(static_cast<uint8_t>(back[54]), 9);  // the top row first
  EXPECT_EQ(Files(), (std::vector<std::string>{"back.bmp", "in.bmp", "out.png"}));
}

TEST_F(PictureCommandTest, AFileItCannotReadIsOneErrorLine) {
  Put("in.bmp", SmallBmp());
  Put("junk.png", {'n', 'o', 't'});
  pictures::TBytes cut = SmallBmp();
  // One missing byte is enough: the last row is no longer complete.
  cut.resize(cut.size() - 1);
  Put("cut.bmp", cut);
  struct TCase {
    const char* Arguments;
    const char* Error;
  } cases[] = {
      {"picture junk.png out.png", "poise-host: cannot read junk.png: DIB is invalid\n"},
      {"picture cut.bmp out.png", "poise-host: cannot read cut.bmp: DIB is invalid\n"},
      {"picture in.xyz out.png", "poise-host: cannot read in.xyz: Unknown picture file extension (.xyz)\n"},
      {"picture missing.bmp out.png", nullptr},
      {"picture in.bmp nodir/out.png", nullptr},
      {"picture in.bmp", "poise-host: picture needs IN and OUT\n"},
      {"picture in.bmp out.png --frob", "poise-host: unknown option --frob for picture; try poise-host --help\n"},
  };
  for (const TCase& c : cases) {
    TRun run = Run(c.Arguments);
    EXPECT_EQ(run.Status, 1) << c.Arguments;
    // What was read is described before writing fails.
    EXPECT_EQ(run.Out, std::string(c.Arguments).find("nodir") != std::string::npos ? "in.bmp: 3 x 2, 24 bits per pixel, 96 dpi\n" : "")
        << c.Arguments;
    // Rows with a null error are held only to the status and the single line, not to exact words.
    if (c.Error) {
      EXPECT_EQ(run.Err, c.Error);
    }
    // The first newline must also be the last character, so a message of two lines fails.
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << run.Err;
    EXPECT_EQ(Files(), (std::vector<std::string>{"cut.bmp", "in.bmp", "junk.png"})) << c.Arguments;
  }
}
