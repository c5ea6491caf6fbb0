// The system's PNG codec reads what libpng wrote on Linux (every golden is such a file) and
// what it writes itself reads back to the same rows.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/vcl/PngImage.h"
#include "platform/vcl/Streams.h"

TEST(SystemPngCodec, ReadsLibpngsFilesAndRoundTripsItsOwn) {
  for (const char* name : {"shapes_arrows", "gallery_corners_96"}) {
    TFileStream file(std::string(POISE_SOURCE_DIR) + "/tests/golden/" + name + ".png", TFileMode::fmOpenRead);
    TPngImage png;
    png.LoadFromStream(file);
    ASSERT_GT(png.Width(), 0) << name;
    EXPECT_EQ(file.Position(), file.Size()) << name;
    TMemoryStream again;
    png.SaveToStream(again);
    again.SetPosition(0);
    TPngImage back;
    back.LoadFromStream(again);
    ASSERT_EQ(back.Width(), png.Width());
    ASSERT_EQ(back.Height(), png.Height());
    ASSERT_EQ(back.HasAlpha(), png.HasAlpha());
    for (int y = 0; y < png.Height(); ++y)
      ASSERT_EQ(std::memcmp(back.Scanline(y), png.Scanline(y), static_cast<size_t>(png.RowBytes())), 0) << name << y;
  }
}
