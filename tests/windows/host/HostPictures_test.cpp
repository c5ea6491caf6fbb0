// poise-host.exe demo, picture and gallery under Wine, as a user runs them: demo's files,
// picture's conversions read back through the library, and the gallery's sheets against
// the Linux build's goldens but for the text rasteriser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/DIBmp.h"
#include "platform/services/HelperModule.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/TextTolerance.h"
#include "tools/poise-host/Gallery.h"
#include "tools/poise-host/Plot.h"
#include "tools/poise-host/WavFile.h"
// The system's headers after ours: they make macros of names our headers declare.
#include "tests/support/WindowsHostRun.h"

namespace {

using texttolerance::TPixels;

class HostPictures : public TWindowsHostTest {
 protected:
  HostPictures() : TWindowsHostTest("poise pictures") {}

  void Put(const std::string& Name, const pictures::TBytes& Bytes) const {
    std::ofstream(At(Name), std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
  }
  std::string Path(const std::string& Name) const {
    const std::u8string name = At(Name).u8string();
    return std::string(name.begin(), name.end());
  }
};

TPixels PixelsOf(const TDIB& Dib) {
  TPixels p{Dib.Width(), Dib.Height(), {}};
  for (int y = 0; y < p.Height; ++y)
    for (int x = 0; x < p.Width; ++x) p.Pixels.push_back(*Dib.Pixel32(x, y) & 0xFFFFFF);
  return p;
}

// From here on this program paints without text.
void PaintWithoutText() { ASSERT_FALSE(LoadHelperModule("no helper here")); }

// The files are where demo says, the tone's offsets are gone from the output, and the plot
// is the Linux build's but for the text rasteriser. (Its lines and samples are the Linux
// build's: host_demo_same_as_linux.)
TEST_F(HostPictures, DemoWritesTheToneItsOutputAndThePlot) {
  const std::string folder = "d\xC3\xA9mo";  // "démo"
  const TRun run = Run({"demo", "--out", folder});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find("wrote " + folder + "\\demo-in.wav, " + folder + "\\demo-out.wav and " + folder + "\\demo.png\n"),
            std::string::npos)
      << run.Out;
  EXPECT_EQ(Files(folder), (std::vector<std::string>{"demo-in.wav", "demo-out.wav", "demo.png"}));
  std::vector<float> sound[2];
  for (int i = 0; i < 2; ++i) {
    const std::string name = i == 0 ? "demo-in.wav" : "demo-out.wav";
    TWavBytes file(Slurp(At(folder + "/" + name)));
    TWavReader reader(file, name);
    ASSERT_EQ(reader.Frames(), 3 * 48000) << name;
    sound[i].resize(2 * static_cast<size_t>(reader.Frames()));
    ASSERT_EQ(reader.Read(sound[i].data(), reader.Frames()), reader.Frames());
    double mean[2] = {0, 0};
    for (size_t k = 0; k < sound[i].size(); ++k) mean[k % 2] += sound[i][k] / reader.Frames();
    EXPECT_NEAR(mean[0], i == 0 ? 0.25 : 0, i == 0 ? 1e-4 : 0.03) << name;
    EXPECT_NEAR(mean[1], i == 0 ? -0.15 : 0, i == 0 ? 1e-4 : 0.03) << name;
  }
  // The plot of the same samples, block by block as demo sees them, without text.
  PaintWithoutText();
  const int frames = 3 * 48000;
  TPlotRecorder recorder(48000, 2, frames);
  for (int at = 0; at < frames; at += 512)
    recorder.Add(sound[0].data() + 2 * at, sound[1].data() + 2 * at, std::min(512, frames - at));
  const TPixels plain = PixelsOf(*DrawPlot(recorder, "demo-in.wav", 1200, 600));
  const TPixels plot = texttolerance::ReadPicture(Path(folder + "/demo.png"));
  ASSERT_EQ(plot.Width, plain.Width);
  ASSERT_EQ(plot.Height, plain.Height);
  texttolerance::ExpectTextRasteriserOnly(
      "demo.png", plot, texttolerance::ReadPicture(std::string(POISE_SOURCE_DIR) + "/tests/golden/plot_demo.png"),
      texttolerance::InkBoxes("demo.png", plot, plain));
}

// A pixel's bytes B, G, R (and A in 32 bits) as 0xAARRGGBB.
uint32_t PixelAt(const TDIB& Dib, int X, int Y) {
  const int bytes = Dib.BitCount() / 8;
  const uint8_t* p = Dib.ScanLine(Y) + X * bytes;
  return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0] | (bytes == 4 ? uint32_t{p[3]} << 24 : 0);
}

// Each file is converted and its output read back through the library: the same size and
// colours (PNG is written without alpha; a bitmap keeps it). PNG goes through the system's
// codec, bitmaps and TGA through our code.
TEST_F(HostPictures, PictureConvertsAndTheOutputReadsBack) {
  pictures::TBmpSpec bmp;
  bmp.Width = 3, bmp.Height = 2, bmp.BitCount = 24;
  bmp.Pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0};
  Put("in.bmp", pictures::Bmp(bmp));
  pictures::TBmpSpec alpha;
  alpha.Width = 2, alpha.Height = -2, alpha.BitCount = 32, alpha.HeaderSize = 108, alpha.Compression = 3;
  alpha.Masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  alpha.Pixels = {10, 20, 30, 255, 40, 50, 60, 128, 0, 0, 0, 0, 70, 80, 90, 64};
  Put("alpha.bmp", pictures::Bmp(alpha));
  Put("gr\xC3\xBCn.tga", pictures::Tga(2, 1, 24, {200, 100, 50, 25, 75, 125}));  // "grün.tga"
  struct TCase {
    const char* In;
    const char* Out;
    const char* Size;
    int InBits, OutBits;
  } cases[] = {
      {"in.bmp", "out.png", "3 x 2", 24, 24},
      {"out.png", "back.bmp", "3 x 2", 24, 24},
      {"alpha.bmp", "alpha copy.bmp", "2 x 2", 32, 32},
      {"alpha.bmp", "alpha.png", "2 x 2", 32, 24},
      {"alpha.png", "alpha back.bmp", "2 x 2", 24, 24},
      {"gr\xC3\xBCn.tga", "\xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0.png", "2 x 1", 24, 24},  // "карта.png"
  };
  for (const TCase& c : cases) {
    const TRun run = Run({"picture", c.In, c.Out});
    ASSERT_EQ(run.Status, 0) << c.In << ": " << run.Err;
    EXPECT_EQ(run.Out, std::string(c.In) + ": " + c.Size + ", " + std::to_string(c.InBits) + " bits per pixel, 96 dpi\n");
    EXPECT_EQ(run.Err, "");
    TDIBmp in, out;
    in.LoadFromFile(Path(c.In));
    out.LoadFromFile(Path(c.Out));
    ASSERT_EQ(out.Width(), in.Width()) << c.Out;
    ASSERT_EQ(out.Height(), in.Height()) << c.Out;
    ASSERT_EQ(out.BitCount(), c.OutBits) << c.Out;
    const uint32_t mask = c.OutBits == 32 ? 0xFFFFFFFF : 0xFFFFFF;
    for (int y = 0; y < in.Height(); ++y)
      for (int x = 0; x < in.Width(); ++x)
        EXPECT_EQ(PixelAt(out, x, y), PixelAt(in, x, y) & mask) << c.Out << " " << x << "," << y;
  }
}

// A file it cannot read or write is one error line, and nothing is left behind.
TEST_F(HostPictures, PictureFailuresAreOneLine) {
  Put("in.bmp", pictures::Bmp(pictures::TBmpSpec{}));
  Put("junk.png", {'n', 'o', 't'});
  const std::vector<std::string> cases[] = {
      {"picture", "junk.png", "out.png"}, {"picture", "in.xyz", "out.png"}, {"picture", "missing.bmp", "out.png"},
      {"picture", "in.bmp", "none\\out.png"}, {"picture", "in.bmp", "NUL.png"}, {"picture", "in.bmp"},
  };
  for (const auto& arguments : cases) {
    const TRun run = Run(arguments);
    EXPECT_EQ(run.Status, 1) << arguments[1];
    ASSERT_FALSE(run.Err.empty()) << arguments[1];
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << run.Err;
    EXPECT_EQ(run.Err.rfind("poise-host: ", 0), 0u) << run.Err;
    EXPECT_EQ(Files(), (std::vector<std::string>{"in.bmp", "junk.png"})) << arguments.back();
  }
  EXPECT_EQ(Run({"picture", "in.xyz", "out.png"}).Err, "poise-host: cannot read in.xyz: Unknown picture file extension (.xyz)\n");
  EXPECT_EQ(Run({"picture", "junk.png", "out.png"}).Err.rfind("poise-host: cannot read junk.png: ", 0), 0u);
}

// Every sheet that has a golden: the sheets without text are the goldens within 1, those
// with text but for the text's boxes (the figures are printed).
TEST_F(HostPictures, GallerySheetsAreTheLinuxGoldensButForTheTextsRasteriser) {
  TRun run = Run({"gallery", "--out", "g"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  std::string expected;
  for (const std::string& family : GalleryFamilies()) expected += "g\\" + family + "-96.png\n";
  EXPECT_EQ(run.Out, expected);
  run = Run({"gallery", "--ppi", "192", "--out", "g"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "");

  PaintWithoutText();
  struct TSheet {
    const char* Family;
    int PPI;
    const char* Golden;
  } sheets[] = {
      {"faces", 96, "gallery_faces_96"},     {"corners", 96, "gallery_corners_96"},
      {"frames", 96, "gallery_frames_96"},   {"frames", 192, "gallery_frames_192"},
      {"buttons", 96, "gallery_buttons_96"}, {"buttons", 192, "gallery_buttons_192"},
      {"labels", 96, "controls_label_styles"}, {"bevels", 96, "gallery_bevels_96"},
      {"switches", 96, "controls_switch_layouts"},
  };
  for (const TSheet& s : sheets) {
    const std::string name = std::string(s.Family) + "-" + std::to_string(s.PPI);
    const TPixels windows = texttolerance::ReadPicture(Path("g/" + name + ".png"));
    const TPixels linux = texttolerance::ReadPicture(std::string(POISE_SOURCE_DIR) + "/tests/golden/" + s.Golden + ".png");
    const std::unique_ptr<TDIB> noText = PaintGallery(s.Family, s.PPI);
    ASSERT_NE(noText, nullptr);
    const TPixels plain = PixelsOf(*noText);
    ASSERT_EQ(plain.Width, windows.Width) << name;
    ASSERT_EQ(plain.Height, windows.Height) << name;
    texttolerance::ExpectTextRasteriserOnly(name, windows, linux, texttolerance::InkBoxes(name, windows, plain));
  }
}

}  // namespace
