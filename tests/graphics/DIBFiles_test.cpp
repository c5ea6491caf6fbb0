// Bitmap streams, PNG and TGA files, the clipboard and bit-count conversion, with files the
// tests make byte by byte (tests/support/PictureFiles.h).
#include "graphics/DIBFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/PngImage.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Palettes.h"
#include "platform/win/PlatformError.h"
#include "tests/support/PictureFiles.h"

using pictures::TBmpSpec;
using pictures::Saved;
using pictures::TBytes;

namespace {

// Writing leaves the position at the end, so it is set back to 0 for the loaders to read from the
// first byte.
struct TBytesStream : TMemoryStream {
  explicit TBytesStream(const TBytes& B) {
    if (!B.empty()) Write(B.data(), static_cast<int64_t>(B.size()));
    SetPosition(0);
  }
};


// Goes through LoadFromStream, which expects the 14-byte file header. Data without one has to go
// through ReadData, as ExpectInvalid does when FileHeader is false.
void Load(TDIB& D, const TBytes& B) {
  TBytesStream s(B);
  D.LoadFromStream(s);
}

// The colour of a pixel as 0xAARRGGBB, whatever the format.
uint32_t Color(TDIB& D, int X, int Y) {
  // Run-length data has no addressable rows, so it is expanded first. This changes D: a test that
  // wants to see the surface still compressed must check that before it asks for a colour.
  if (D.Compressed()) D.MakeUnique(true);
  uint32_t c = 0;
  win::ReadDIBRow(D.Header(), D.SharedImage()->Pixels(), Y, X, 1, &c);
  return c;
}

// A 3 x 2 picture the tests know: a surface marked so a failed load can be told apart.
TDIB& Marked(TDIB& D) {
  // Each of the six pixels gets its own value, from 0xFF102030 up to 0xFF102042 at (2, 1).
  D.SetFormat(3, 2, 32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) *D.Pixel32(x, y) = 0xFF102030u + x + 16 * y;
  return D;
}

// The size and bit count are asserted first, because Pixel32(2, 1) is meaningful only on a surface
// of this shape. A failed assertion leaves just this helper, and the calling test goes on.
void ExpectMarked(TDIB& D) {
  ASSERT_EQ(D.Width(), 3);
  ASSERT_EQ(D.BitCount(), 32);
  EXPECT_EQ(*D.Pixel32(2, 1), 0xFF102030u + 2 + 16);
}

// Reading B must fail with "DIB is invalid" and keep the picture.
void ExpectInvalid(const TBytes& B, bool FileHeader = true) {
  TDIB d;
  Marked(d);
  TBytesStream s(B);
  // A plain try block is used because the message is compared as well as the type. An exception of
  // another type escapes and fails the test.
  try {
    if (FileHeader)
      d.LoadFromStream(s);
    else
      d.ReadData(s);
    ADD_FAILURE() << "read " << B.size() << " bytes without an error";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "DIB is invalid");
  }
  // The picture is checked after the error, so a reader that changes the surface before it has
  // validated everything is caught here.
  ExpectMarked(d);
}

// The step 37 is odd, so 256 bytes in a row are all different before the values repeat. Seed only
// shifts the start: with 1 the first byte is 101, then 138.
TBytes Ramp(size_t N, int Seed = 1) {
  TBytes b(N);
  for (size_t i = 0; i < N; ++i) b[i] = static_cast<uint8_t>(i * 37 + Seed * 101);
  return b;
}

// The process id keeps test runs that go on at the same time from using each other's files. The
// link test at the end of the file section searches for this same prefix.
std::string TempPath(const std::string& Name) {
  return (std::filesystem::temp_directory_path() / ("poise-files-" + std::to_string(getpid()) + "-" + Name)).string();
}

}  // namespace

// --- Bitmap stream ---

TEST(DIBFiles, BottomUpEqualsTopDown) {
  for (int bits : {1, 4, 8, 24}) {
    TBmpSpec s;
    // A negative height means that the rows are stored from the top down.
    s.Width = 5, s.Height = -3, s.BitCount = bits;
    // Rows are padded to four bytes: five pixels at 24 bits take 15 bytes and a stride of 16. Ramp
    // fills the padding as well.
    const int64_t stride = win::DIBStride(5, bits);
    s.Pixels = Ramp(static_cast<size_t>(stride * 3));
    if (bits <= 8)
      for (int i = 0; i < (1 << bits); ++i) s.Colors.push_back(0x010203u * static_cast<uint32_t>(i));
    // The copy stores the same rows in reverse order under a positive height, so both files
    // describe one picture.
    TBmpSpec up = s;
    up.Height = 3;
    for (int y = 0; y < 3; ++y)
      std::memcpy(up.Pixels.data() + (2 - y) * stride, s.Pixels.data() + y * stride, static_cast<size_t>(stride));
    TDIB a, b;
    Load(a, pictures::Bmp(s));
    Load(b, pictures::Bmp(up));
    ASSERT_EQ(a.BitCount(), bits);
    // Equal saved bytes mean that the loader brings both row orders to a single one, and that the
    // writer no longer depends on the order of the source.
    EXPECT_EQ(Saved(a), Saved(b)) << bits;
    for (int x = 0; x < 5; ++x) EXPECT_EQ(Color(a, x, 2), Color(b, x, 2));
  }
}

TEST(DIBFiles, OurOwnFilesRoundTripByteForByte) {
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    TBmpSpec s;
    // The height is negative because the comparison is byte for byte: a bottom-up file would be
    // written back with its rows in the other order.
    s.Width = 7, s.Height = -3, s.BitCount = bits;
    // The ramp also runs through the row padding and, at 32 bits, the fourth byte of each pixel.
    // Seven pixels at 24 bits take 21 of 24 bytes, and the other three must survive too.
    s.Pixels = Ramp(static_cast<size_t>(win::DIBStride(7, bits) * 3), bits);
    if (bits == 16) s.Compression = 3, s.Masks = {0x7C00, 0x03E0, 0x001F};
    if (bits <= 8)
      for (int i = 0; i < (1 << bits); ++i) s.Colors.push_back(0x030507u * static_cast<uint32_t>(i));
    const TBytes file = pictures::Bmp(s);
    TDIB d;
    Load(d, file);
    EXPECT_EQ(Saved(d), file) << bits;
  }
}

TEST(DIBFiles, EmptyStreamChangesNothingAndAFileHeaderMustBeRight) {
  TDIB d;
  Marked(d);
  TBytesStream empty(TBytes{});
  // A stream with nothing in it is no error and keeps the picture, unlike the cut-off streams
  // below, which throw.
  d.LoadFromStream(empty);
  d.ReadData(empty);
  ExpectMarked(d);
  ExpectInvalid(TBytes{'B', 'X', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  ExpectInvalid(TBytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0});                    // short file header
  ExpectInvalid(TBytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0});    // nothing after it
}

TEST(DIBFiles, SizeFieldsAreCheckedBeforeAnythingIsAllocated) {
  // Makes a correct file of 4 x 2 pixels at 24 bits, whose two rows of 12 bytes are the 24 bytes
  // of Ramp. Change then spoils one property, so that a refusal can be put down to it.
  auto file = [](auto Change) {
    TBmpSpec s;
    s.Width = 4, s.Height = 2, s.BitCount = 24;
    s.Pixels = Ramp(24);
    Change(s);
    return pictures::Bmp(s);
  };
  // The size limit is tested with a header alone: 65535 x 4200 pixels at 32 bits come to
  // 1,100,988,000 bytes, above the 1,073,741,824 of a GiB.
  struct TCase {
    const char* Name;
    TBytes Bytes;
  } cases[] = {
      {"header size 20", file([](TBmpSpec& s) { s.HeaderSize = 20; })},
      {"bit count 7", file([](TBmpSpec& s) { s.BitCount = 7; })},
      {"compression 5", file([](TBmpSpec& s) { s.Compression = 5; })},
      {"run-length 8 at 24 bits", file([](TBmpSpec& s) { s.Compression = 1; })},
      {"bit fields at 8 bits", file([](TBmpSpec& s) { s.BitCount = 8, s.Compression = 3, s.Masks = {1, 2, 4}; })},
      {"width 0", file([](TBmpSpec& s) { s.Width = 0; })},
      {"width -4", file([](TBmpSpec& s) { s.Width = -4; })},
      {"width 65536", file([](TBmpSpec& s) { s.Width = 65536; })},
      {"height 0", file([](TBmpSpec& s) { s.Height = 0; })},
      {"height INT32_MIN", file([](TBmpSpec& s) { s.Height = INT32_MIN; })},
      {"more than 1 GiB", file([](TBmpSpec& s) { s.Width = 65535, s.Height = 4200, s.BitCount = 32; })},
      {"a pixel short", file([](TBmpSpec& s) { s.Pixels.pop_back(); })},
      {"top-down pixels short", file([](TBmpSpec& s) { s.Height = -2, s.Pixels.resize(10); })},
      {"colours used beyond the stream", file([](TBmpSpec& s) { s.ColorsUsed = 0xFFFFFFFF; })},
      {"pixel offset inside the header", file([](TBmpSpec& s) { s.PixelOffset = 30; })},
      {"pixel offset beyond the stream", [&] {
         TBytes b = file([](TBmpSpec& s) { s.PixelOffset = 100000; });
         // The stream is cut to 200 bytes so that the offset of 100000 really points past its end.
         b.resize(200);
         return b;
       }()},
      {"run-length top-down", file([](TBmpSpec& s) { s.BitCount = 8, s.Compression = 1, s.Height = -2; })},
      {"run-length of 0 bytes", file([](TBmpSpec& s) { s.BitCount = 8, s.Compression = 1, s.ImageSizeField = 0; })},
      {"run-length beyond the stream",
       file([](TBmpSpec& s) { s.BitCount = 8, s.Compression = 1, s.ImageSizeField = 1 << 20; })},
      {"bit fields without their masks", [] {
         TBmpSpec s;
         s.BitCount = 16, s.Compression = 3, s.FileHeader = false;
         TBytes b = pictures::Bmp(s);
         b.resize(46);
         return b;
       }()},
  };
  for (const TCase& c : cases) {
    // ExpectInvalid reports failures at its own lines, so the trace is what names the case.
    SCOPED_TRACE(c.Name);
    ExpectInvalid(c.Bytes);
  }
  // The header size alone, or part of it, is not a picture either.
  ExpectInvalid(TBytes{40, 0}, false);
  // The size field is complete and promises 40 bytes, but only two more follow it.
  ExpectInvalid(TBytes{40, 0, 0, 0, 4, 0}, false);
}

TEST(DIBFiles, SixteenBitsWithoutBitFieldsAreFiveFiveFive) {
  TBmpSpec s;
  s.Width = 2, s.Height = 1, s.BitCount = 16;
  // The words are stored low byte first: 0x7FFF is white and 0x001F is full blue.
  s.Pixels = {0xFF, 0x7F, 0x1F, 0x00};
  TDIB d;
  Load(d, pictures::Bmp(s));
  EXPECT_EQ(d.Masks(), TChannelMasks::FromBits(5, 5, 5));
  EXPECT_EQ(Color(d, 0, 0), 0xFFFFFFFFu);
  // The five-bit maximum 31 comes back as 255, not as 248, which a plain shift would give.
  EXPECT_EQ(Color(d, 1, 0), 0xFF0000FFu);
}

TEST(DIBFiles, CoreHeaderReadsThreeByteColours) {
  TBmpSpec s;
  s.HeaderSize = 12, s.Width = 3, s.Height = 1, s.BitCount = 8;
  // The entries differ in red and share blue 0x40. A reader that stepped by four bytes instead of
  // three would take its channels from the wrong places. All 256 are supplied because a 12-byte
  // header has no field for a smaller count.
  for (int i = 0; i < 256; ++i) s.Colors.push_back(static_cast<uint32_t>(i) << 16 | 0x0040u);
  // The fourth byte only pads the row of three pixels.
  s.Pixels = {0, 7, 255, 0};
  TDIB d;
  Load(d, pictures::Bmp(s));
  EXPECT_EQ(Color(d, 1, 0), 0xFF070040u);
  EXPECT_EQ(Color(d, 2, 0), 0xFFFF0040u);
}

TEST(DIBFiles, LaterHeadersHonourTheirMasks) {
  // Red 255, green 0, blue 0, alpha 128 stored as A, B, G, R from the top byte down.
  for (int size : {56, 108, 124}) {
    TBmpSpec s;
    s.HeaderSize = size, s.Width = 1, s.Height = 1, s.BitCount = 32, s.Compression = 3;
    s.Masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
    // Read as a little-endian word this is 0x800000FF, which the masks split into red 255 and
    // alpha 128.
    s.Pixels = {0xFF, 0x00, 0x00, 0x80};
    TDIB d;
    Load(d, pictures::Bmp(s));
    // Red 255 at alpha 128 is stored as 128, hence 0x80 in both bytes.
    EXPECT_EQ(*d.Pixel32(0, 0), 0x80800000u) << size;  // premultiplied
  }
  // No alpha mask: opaque. Masks after a 40-byte header, as in every bit-field file.
  for (int size : {40, 52}) {
    TBmpSpec s;
    s.HeaderSize = size, s.Width = 1, s.Height = 1, s.BitCount = 32, s.Compression = 3;
    s.Masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
    // The zero in the top byte belongs to no mask, so it must not be taken for a transparent
    // pixel.
    s.Pixels = {0x11, 0x22, 0x33, 0x00};
    TDIB d;
    Load(d, pictures::Bmp(s));
    EXPECT_EQ(*d.Pixel32(0, 0), 0xFF112233u) << size;
  }
  // 16 bits: 5-6-5 is kept as it is; masks in another order become 5-6-5.
  TBmpSpec s;
  s.Width = 1, s.Height = 1, s.BitCount = 16, s.Compression = 3, s.Masks = {0xF800, 0x07E0, 0x001F};
  // The word is 0xF81F, full red and full blue without green. The two zero bytes pad the row.
  s.Pixels = {0x1F, 0xF8, 0, 0};
  TDIB d;
  Load(d, pictures::Bmp(s));
  EXPECT_EQ(d.Masks(), TChannelMasks::FromBits(5, 6, 5));
  EXPECT_EQ(Color(d, 0, 0), 0xFFFF00FFu);
  s.Masks = {0x001F, 0x07E0, 0xF800};  // blue on top
  Load(d, pictures::Bmp(s));
  EXPECT_EQ(d.Masks(), TChannelMasks::FromBits(5, 6, 5));
  EXPECT_EQ(Color(d, 0, 0), 0xFFFF00FFu);
}

TEST(DIBFiles, PixelOffsetSkipsWhatLiesBetween) {
  TBmpSpec s;
  s.Width = 1, s.Height = 1, s.BitCount = 24, s.Pixels = {1, 2, 3, 0};
  // The file header takes 14 bytes and the info header 40, so 20 bytes of gap come before the
  // pixels. A reader that ignored the offset would take the gap for the picture.
  s.PixelOffset = 14 + 40 + 20;  // a gap, as a colour profile leaves
  TDIB d;
  Load(d, pictures::Bmp(s));
  EXPECT_EQ(Color(d, 0, 0), 0xFF030201u);
}

// --- Run-length data ---

TEST(DIBFiles, RunLengthDataExpandsInsideThePicture) {
  // 6 x 3, 8 bits, rows from the bottom. Each case: data, the expected rows top-down.
  struct TCase {
    // In the data a count and a value make a run, 0 0 ends the row, 0 1 ends the picture, 0 2
    // moves by the next two bytes, and 0 with a count of three or more starts literal pixels
    // padded to an even number of bytes.
    const char* Name;
    int Bits;
    // In the delta case, 1 5 writes a 5 at x = 0 and leaves the position at x = 1. The move by 2
    // and 1 leads to x = 3 one row up, where 1 6 writes its single 6.
    TBytes Data;
    // Rows[2] is the bottom row and is filled first. After 200 1 has filled it, 2 2 writes nothing
    // and 0 0 still goes up by just one row. Likewise a literal of eight pixels shows six, but all
    // eight bytes are consumed, or the codes behind it would be misread.
    std::vector<TBytes> Rows;
  } cases[] = {
      {"runs and end of row", 8, {3, 1, 2, 2, 0, 0, 6, 3, 0, 1}, {{0, 0, 0, 0, 0, 0}, {3, 3, 3, 3, 3, 3}, {1, 1, 1, 2, 2, 0}}},
      {"delta right and up", 8, {1, 5, 0, 2, 2, 1, 1, 6, 0, 1}, {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 6, 0, 0}, {5, 0, 0, 0, 0, 0}}},
      {"odd literal run padded", 8, {0, 3, 7, 8, 9, 0, 2, 4, 0, 1}, {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {7, 8, 9, 4, 4, 0}}},
      {"runs past the row end are cut", 8, {200, 1, 2, 2, 0, 0, 1, 3, 0, 1}, {{0, 0, 0, 0, 0, 0}, {3, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}}},
      {"literal past the row end", 8, {0, 8, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 1, 9}, {{0, 0, 0, 0, 0, 0}, {9, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6}}},
      {"moves past the picture stop", 8, {0, 2, 255, 255, 1, 1, 0, 0, 1, 2}, {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}},
      {"literal cut by the data's end", 8, {1, 4, 0, 9, 5, 6}, {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {4, 5, 6, 0, 0, 0}}},
      {"nibbles alternate", 4, {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1}, {{0, 0, 0, 0, 0, 0}, {3, 4, 5, 0, 0, 0}, {1, 2, 1, 2, 1, 0}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const int64_t stride = win::DIBStride(6, c.Bits);
    // The buffer starts at zero, and the expected rows count on it: pixels that the data skips or
    // never reaches read as 0.
    TBytes pixels(static_cast<size_t>(stride * 3), 0);
    ExpandRunLength(c.Data.data(), static_cast<int64_t>(c.Data.size()), c.Bits, 6, 3, pixels.data(), stride);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 6; ++x) {
        const uint8_t* row = pixels.data() + y * stride;
        // At 4 bits the even pixel is the high half of its byte. That is why 5 0x12 gives 1 2 1 2
        // 1.
        const int v = c.Bits == 8 ? row[x] : (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4;
        EXPECT_EQ(v, c.Rows[static_cast<size_t>(y)][static_cast<size_t>(x)]) << x << "," << y;
      }
  }
}

TEST(DIBFiles, RunLengthFilesStayCompressedUntilWrittenTo) {
  TBmpSpec s;
  s.Width = 4, s.Height = 2, s.BitCount = 8, s.Compression = 1;
  for (int i = 0; i < 256; ++i) s.Colors.push_back(static_cast<uint32_t>(i) * 0x010101u);
  // The bottom row is four pixels of 9 and the top row starts with two of 200. The table is a grey
  // ramp, so these become 0x09 and 0xC8 in each channel.
  s.Pixels = {4, 9, 0, 0, 2, 200, 0, 1};
  const TBytes file = pictures::Bmp(s);
  TDIB d;
  Load(d, file);
  EXPECT_TRUE(d.Compressed());
  EXPECT_EQ(d.Bits(), nullptr);  // nothing may address run-length data as pixels
  EXPECT_EQ(Saved(d), file);     // written back as read
  TDIB drawn(4, 2, 32, true);
  d.CopyTo(drawn, 0, 0, d.BoundsRect());  // a transfer reads an expanded copy
  EXPECT_EQ(*drawn.Pixel32(0, 0), 0xFFC8C8C8u);
  EXPECT_EQ(*drawn.Pixel32(3, 1), 0xFF090909u);
  // Reading through CopyTo must not expand the surface itself, or saving it afterwards would no
  // longer give back the file as read.
  EXPECT_TRUE(d.Compressed());
  TDIB copy(d, true);  // a copy is expanded
  ASSERT_NE(copy.Bits(), nullptr);
  EXPECT_EQ(copy.ScanLine(0)[0], 200);
  TDIB shared;
  // Assign lets both surfaces hold the same compressed image. The expansion of d that follows must
  // therefore give d an image of its own and not rewrite the shared one.
  shared.Assign(&d);
  d.MakeUnique(true);
  EXPECT_FALSE(d.Compressed());
  ASSERT_NE(d.Bits(), nullptr);
  EXPECT_EQ(d.ScanLine(0)[0], 200);
  EXPECT_EQ(d.ScanLine(1)[3], 9);
  EXPECT_TRUE(shared.Compressed());  // the other surface keeps its own
  // A compressed surface can be converted directly, without a call to MakeUnique beforehand.
  shared.SetBitCount(24);
  EXPECT_EQ(Color(shared, 1, 0), 0xFFC8C8C8u);
}

// --- Bit-count conversion ---

namespace {

// The colour the reduced palettes give: the nearest entry (1 bit by weighted distance,
// the others channel by channel, which is the nearest on their uniform grid).
uint32_t Reduced(int Bits, uint32_t C) {
  const TColorTable t = UniformColorTable(Bits);
  const int r = (C >> 16) & 255, g = (C >> 8) & 255, b = C & 255;
  int best = 0;
  int64_t bestD = INT64_MAX;
  for (int i = 0; i < (1 << Bits); ++i) {
    const int dr = t[i].rgbRed - r, dg = t[i].rgbGreen - g, db = t[i].rgbBlue - b;
    // The weights matter only at 1 bit. Pure green is 4 x 65025 from black and 5 x 65025 from
    // white, so it turns black, while yellow at 7 against 2 turns white.
    const int64_t d = Bits == 1 ? 3 * dr * dr + 4 * dg * dg + 2 * db * db : dr * dr + dg * dg + db * db;
    // The strict comparison keeps the lower index when two entries are equally near.
    if (d < bestD) bestD = d, best = i;
  }
  return 0xFF000000u | uint32_t{t[best].rgbRed} << 16 | uint32_t{t[best].rgbGreen} << 8 | t[best].rgbBlue;
}

// Gives the word that must be stored in the surface. Through555 gives the colour that this word
// reads back as, and the conversion test checks both.
uint32_t Packed555(uint32_t C) { return TChannelMasks::FromBits(5, 5, 5).Pack((C >> 16) & 255, (C >> 8) & 255, C & 255); }

// As the platform reads 16-bit pixels back.
uint32_t Through555(uint32_t C) {
  // The word goes into a one-pixel surface and is read back with ReadDIBRow. The expected colour
  // thus uses the platform's own widening from five bits to eight instead of a second copy of that
  // rule.
  TDIB one(1, 1, 16, true);
  const uint32_t v = Packed555(C);
  // Low byte first, as pixels of 16 bits lie in memory.
  one.Bits()[0] = static_cast<uint8_t>(v), one.Bits()[1] = static_cast<uint8_t>(v >> 8);
  uint32_t out = 0;
  win::ReadDIBRow(one.Header(), one.Bits(), 0, 0, 1, &out);
  return out;
}

}  // namespace

TEST(DIBFiles, SetBitCountConvertsEveryPairPixelByPixel) {
  const int counts[] = {1, 4, 8, 16, 24, 32};
  // The fixed seed gives the same pixels on each run, so a failing pair can be repeated.
  std::mt19937 random(7);
  for (int from : counts)
    for (int to : counts) {
      if (from == to) continue;
      SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
      // Nine pixels reach into a second byte at 1 bit and end on half a byte at 4 bits, so the
      // handling of row ends is tested too.
      TDIB d(9, 4, from, true);
      for (int64_t i = 0; i < d.ImageSize(); ++i) d.Bits()[i] = static_cast<uint8_t>(random());
      // Random alpha would leave premultiplied pixels with channels above their alpha. With 255
      // the colours are plain, and the expected values can be opaque.
      if (from == 32)
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 9; ++x) d.PixelAddress(x, y)[3] = 255;
      if (from <= 8) {
        TColorTable t{};
        for (auto& e : t) e = win::RGBQUAD{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                                           static_cast<uint8_t>(random()), 0};
        d.SetColorTable(t);
      }
      // The colours and indices are collected first because SetBitCount replaces both the pixels
      // and the colour table.
      std::vector<uint32_t> before;
      std::vector<int> indices;
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x) {
          before.push_back(Color(d, x, y));
          if (from <= 8) {
            const uint8_t* row = d.ScanLine(y);
            // At 1 bit the leftmost pixel is the highest bit: x = 0 is bit 7 of the first byte and
            // x = 8 is bit 7 of the second.
            indices.push_back(from == 8 ? row[x] : from == 4 ? (x & 1 ? row[x / 2] & 15 : row[x / 2] >> 4)
                                                              : (row[x / 8] >> (7 - x % 8)) & 1);
          }
        }
      d.SetBitCount(to);
      ASSERT_EQ(d.BitCount(), to);
      ASSERT_EQ(d.Width(), 9);
      for (int y = 0, i = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x, ++i) {
          const uint32_t c = before[static_cast<size_t>(i)];
          uint32_t expected;
          if (to <= 8 && from <= 8 && to >= from)
            expected = c;  // the index and its colour are kept
          else if (to <= 8)
            expected = Reduced(to, c);
          else if (to == 16)
            expected = Through555(c);
          else
            expected = c | 0xFF000000u;
          ASSERT_EQ(Color(d, x, y), expected) << x << "," << y;
          if (to == 16) {
            // The stored word is checked as well as the colour, since two different words could
            // still read back alike.
            ASSERT_EQ(d.ScanLine(y)[2 * x] | d.ScanLine(y)[2 * x + 1] << 8, static_cast<int>(Packed555(c)));
          }
          if (to <= 8 && from <= 8 && to >= from) {
            const uint8_t* row = d.ScanLine(y);
            // Here the target can only be 4 or 8 bits, because equal counts were skipped and a
            // target of 1 would need a smaller source.
            ASSERT_EQ(to == 8 ? row[x] : (x & 1 ? row[x / 2] & 15 : row[x / 2] >> 4), indices[static_cast<size_t>(i)]);
          }
        }
    }
}

TEST(DIBFiles, UniformPalettesSpanEveryLevel) {
  const TColorTable t4 = UniformColorTable(4), t8 = UniformColorTable(8), t1 = UniformColorTable(1);
  EXPECT_EQ(t1[0], (win::RGBQUAD{0, 0, 0, 0}));
  EXPECT_EQ(t1[1], (win::RGBQUAD{255, 255, 255, 0}));
  // RGBQUAD lists blue, green, red, so a 255 in third place is red.
  EXPECT_EQ(t4[0b1000], (win::RGBQUAD{0, 0, 255, 0}));   // red is the top bit
  EXPECT_EQ(t4[0b0110], (win::RGBQUAD{0, 255, 0, 0}));   // green the middle two
  // Green has two bits here and therefore steps of 255 / 3 = 85.
  EXPECT_EQ(t4[0b0010], (win::RGBQUAD{0, 85, 0, 0}));
  EXPECT_EQ(t4[0b0001], (win::RGBQUAD{255, 0, 0, 0}));
  EXPECT_EQ(t8[0xE0], (win::RGBQUAD{0, 0, 255, 0}));
  // Eight bits are divided 3-3-2. Green level 1 of 7 is 36.4, which gives 36, and blue level 2 of
  // 3 below is 170.
  EXPECT_EQ(t8[0x04], (win::RGBQUAD{0, 36, 0, 0}));
  EXPECT_EQ(t8[0x02], (win::RGBQUAD{170, 0, 0, 0}));
  EXPECT_EQ(t8[0xFF], (win::RGBQUAD{255, 255, 255, 0}));
}

// --- Palettes ---

TEST(DIBFiles, PalettesOfColourTables) {
  TDIB d(2, 2, 8, true);
  TDIB rgb(2, 2, 24, true);
  EXPECT_EQ(rgb.Palette(), nullptr);
  TColorTable t{};
  // The entry is blue 1, green 2, red 3. PALETTEENTRY starts with red, so the order must be turned
  // round when the palette is made.
  t[1] = win::RGBQUAD{1, 2, 3, 0};
  d.SetColorTable(t);
  win::PALETTEENTRY e[2];
  ASSERT_EQ(win::GetPaletteEntries(d.Palette(), 0, 2, e), 2);
  EXPECT_EQ(e[1].peRed, 3);
  EXPECT_EQ(e[1].peBlue, 1);
  // A palette given to the surface becomes its colour table; the surface owns it.
  win::LOGPALETTE lp{0x300, 1, {{200, 100, 50, 0}}};
  // The handle is passed on and not deleted here, because the surface takes it over.
  d.SetPalette(win::CreatePalette(&lp));
  EXPECT_EQ(d.ColorTable()[0], (win::RGBQUAD{50, 100, 200, 0}));
  // The palette has a single entry, so the rest of the colour table keeps its earlier colours.
  EXPECT_EQ(d.ColorTable()[1], (win::RGBQUAD{1, 2, 3, 0}));
  // CreatePalette accepts only version 0x300 and answers any other with null.
  lp.palVersion = 0x200;
  EXPECT_EQ(win::CreatePalette(&lp), nullptr);
}

TEST(DIBFiles, SharedPalettesAreCountedAndReleasedByTheirHolders) {
  const win::RGBQUAD colors[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  // The swapped list matches in checksum only, so the lookup has to compare the colours
  // themselves. Otherwise c would receive the palette of a.
  const win::RGBQUAD swapped[2] = {{3, 2, 1, 0}, {6, 5, 4, 0}};  // the same checksum
  // The manager is shared by the whole process and other code may hold palettes, so the counts are
  // compared with this starting value.
  const int before = PaletteManager().Count();
  win::HPALETTE a = AcquirePalette(colors, 2), b = AcquirePalette(colors, 2), c = AcquirePalette(swapped, 2);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  win::PALETTEENTRY e{};
  win::GetPaletteEntries(a, 1, 1, &e);
  EXPECT_EQ(e.peRed, 6);
  // Three requests add two palettes, because a and b share one.
  EXPECT_EQ(PaletteManager().Count(), before + 2);
  ReleasePalette(a);
  // ReleasePalette also clears the variable it is given, which is what makes a second release of
  // the same variable harmless.
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(PaletteManager().Count(), before + 2);  // b still holds it
  ReleasePalette(b);
  ReleasePalette(c);
  ReleasePalette(c);  // null: nothing
  EXPECT_EQ(PaletteManager().Count(), before);
  // A palette has at most 256 entries. The array holds two, so the count must be refused before
  // any colour is read.
  EXPECT_EQ(AcquirePalette(colors, 257), nullptr);
}

// --- PNG ---

TEST(DIBFiles, PngWithAlphaReadsPremultiplied) {
  pictures::TPngSpec s;
  s.Width = 2, s.Height = 1, s.ColorType = PNG_COLOR_TYPE_RGBA;
  s.Rows = {255, 0, 0, 128, 10, 20, 30, 255};
  TBytesStream in(pictures::Png(s));
  TDIB d;
  d.LoadFromPngStream(in);
  ASSERT_EQ(d.BitCount(), 32);
  // Red 255 at alpha 128 is stored as 128. The second pixel is opaque and keeps its channels, with
  // 10, 20, 30 reading as 0A, 14, 1E.
  EXPECT_EQ(*d.Pixel32(0, 0), 0x80800000u);
  EXPECT_EQ(*d.Pixel32(1, 0), 0xFF0A141Eu);
  EXPECT_TRUE(d.MemoryOnly());
  EXPECT_EQ(d.DPI(), 96);
}

// Transparency given through a palette is dropped: index 1 reads as its plain colour 40, 50, 60,
// or 0x28323C. For 16-bit samples the expected value is the high byte, so 0x8001 gives 0x80.
TEST(DIBFiles, OtherPngKindsReadAsTwentyFourBits) {
  struct TCase {
    const char* Name;
    pictures::TPngSpec Spec;
    uint32_t First;
  } cases[] = {
      {"rgb", {2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}, {}, {}, 0, false}, 0x010203},
      {"gray 16", {2, 1, PNG_COLOR_TYPE_GRAY, 16, {0x80, 0x01, 0xFF, 0xFF}, {}, {}, 0, false}, 0x808080},
      {"gray 1", {2, 1, PNG_COLOR_TYPE_GRAY, 1, {0x80}, {}, {}, 0, false}, 0xFFFFFF},
      {"rgba 16", {1, 1, PNG_COLOR_TYPE_RGBA, 16, {0xFF, 0, 0, 0, 0, 0, 0x10, 0}, {}, {}, 0, false}, 0xFF0000},
      {"palette with transparency", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {{9, 8, 7}, {40, 50, 60}}, {0, 0}, 0, false}, 0x28323C},
      {"interlaced", {3, 3, PNG_COLOR_TYPE_RGB, 8, Ramp(27), {}, {}, 0, true}, 0},
  };
  // The interlaced case takes its first colour from its own rows, which is possible only once the
  // table exists. The index 5 ties this line to the position of that case.
  cases[5].First = uint32_t{cases[5].Spec.Rows[0]} << 16 | uint32_t{cases[5].Spec.Rows[1]} << 8 | cases[5].Spec.Rows[2];
  for (TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Makes sure that there is a file at all, so that a failure to build the picture is not
    // mistaken for a failure to read it.
    ASSERT_FALSE(pictures::Png(c.Spec).empty());
    TBytesStream in(pictures::Png(c.Spec));
    TDIB d;
    d.LoadFromPngStream(in);
    ASSERT_EQ(d.BitCount(), 24);
    EXPECT_EQ(d.ReadPixel(0, 0) & 0xFFFFFF, c.First);
    EXPECT_EQ(d.Width(), c.Spec.Width);
  }
}

TEST(DIBFiles, TwentyFourBitPngRoundTripKeepsColoursAndDensity) {
  TDIBmp d(4, 2, 24, true);
  const TBytes px = Ramp(static_cast<size_t>(d.ImageSize()));
  std::copy(px.begin(), px.end(), d.Bits());
  d.SetDPI(144);
  const std::string path = TempPath("density.png");
  d.SaveToFile(path);
  TPngImage png;
  png.LoadFromFile(path);
  EXPECT_EQ(png.ColorType(), PNG_COLOR_RGB);
  EXPECT_EQ(png.PixelsPerMeterX(), 5669u);  // round(144 x 39.37...)
  TDIB back;
  back.LoadFromFile(path);
  // The file is removed before the checks that can end the test early, so a failure leaves nothing
  // behind.
  std::remove(path.c_str());
  EXPECT_EQ(back.BitCount(), 24);
  // The file stores whole pixels per metre. 5669 is 143.99 per inch, so the reader must round to
  // the nearest number to get 144 back.
  EXPECT_EQ(back.DPI(), 144);
  ASSERT_EQ(back.Width(), 6);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(back.ReadPixel(x, y) & 0xFFFFFF, d.ReadPixel(x, y) & 0xFFFFFF);
}

TEST(DIBFiles, BrokenPngIsInvalidAndKeepsThePicture) {
  pictures::TPngSpec s;
  s.Width = 4, s.Height = 4, s.Rows = Ramp(48);
  const TBytes good = pictures::Png(s);
  TBytes flipped = good;
  flipped[40] ^= 0x55;  // inside the image data: a CRC error
  // The last case keeps 33 bytes, the 8 of the signature and the 25 of the header chunk, so its
  // size is known but no image data follows.
  const TBytes cases[] = {TBytes(good.begin(), good.begin() + good.size() / 2), flipped, TBytes{0x89, 'P', 'N', 'G'},
                          TBytes(good.begin(), good.begin() + 33)};
  for (const TBytes& b : cases) {
    TDIB d;
    Marked(d);
    TBytesStream in(b);
    // The error must come before the surface is touched, although the size and format may already
    // be known from the header.
    EXPECT_THROW(d.LoadFromPngStream(in), EInvalidGraphic);
    ExpectMarked(d);
  }
}

// --- TGA ---

TEST(DIBFiles, TgaRowsComeFromTheBottom) {
  TDIB d;
  // The text "id" stands between the header and the pixels and has to be skipped. TGA rows have no
  // padding, so two rows of two pixels take exactly 12 bytes.
  TBytesStream in24(pictures::Tga(2, 2, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 2, "id"));
  d.LoadFromTgaStream(in24);
  ASSERT_EQ(d.BitCount(), 24);
  // The first three bytes are blue, green and red of the bottom left pixel. The last three belong
  // to the top right one.
  EXPECT_EQ(d.ReadPixel(0, 1) & 0xFFFFFF, 0x030201u);
  EXPECT_EQ(d.ReadPixel(1, 0) & 0xFFFFFF, 0x0C0B0Au);
  TBytesStream in16(pictures::Tga(1, 1, 16, {0xFF, 0x7F}));
  // The same surface is loaded again with another bit count, so each load must replace the format
  // as well as the pixels.
  d.LoadFromTgaStream(in16);
  EXPECT_EQ(Color(d, 0, 0), 0xFFFFFFFFu);
  TBytesStream in32(pictures::Tga(1, 1, 32, {0, 0, 255, 128}));
  d.LoadFromTgaStream(in32);
  EXPECT_EQ(*d.Pixel32(0, 0), 0x80800000u);  // premultiplied like every surface
}

TEST(DIBFiles, TgaThatCannotBeReadKeepsThePicture) {
  // The cases are pixels one byte short, the run-length kind 10, 8 bits per pixel, a width of 0,
  // and 17 bytes where the header alone needs 18.
  const TBytes cases[] = {pictures::Tga(2, 2, 24, Ramp(11)), pictures::Tga(2, 2, 24, Ramp(12), 10),
                          pictures::Tga(2, 2, 8, Ramp(4)), pictures::Tga(0, 2, 24, {}), TBytes(17, 0)};
  for (const TBytes& b : cases) {
    TDIB d;
    Marked(d);
    TBytesStream in(b);
    EXPECT_THROW(d.LoadFromTgaStream(in), EInvalidGraphic);
    ExpectMarked(d);
  }
}

// --- Files ---

TEST(DIBFiles, FilesByExtension) {
  TDIB d(3, 2, 24, true);
  const TBytes px = Ramp(static_cast<size_t>(d.ImageSize()));
  std::copy(px.begin(), px.end(), d.Bits());
  // Extensions are compared without regard to case, for writing as well as for reading.
  for (const char* name : {"a.bmp", "b.BMP", "c.dib", "d.png", "e.Png"}) {
    SCOPED_TRACE(name);
    const std::string path = TempPath(name);
    d.SaveToFile(path);
    TDIB back;
    back.LoadFromFile(path);
    std::remove(path.c_str());
    EXPECT_EQ(back.BitCount(), 24);
    EXPECT_EQ(back.ReadPixel(2, 1), d.ReadPixel(2, 1));
  }
  TDIB e;
  try {
    // The file does not exist, yet the error is about the extension, so that is checked before the
    // file is opened. With a known extension the missing file gives EInOutError instead.
    e.LoadFromFile(TempPath("f.xyz"));
    ADD_FAILURE();
  } catch (const EInvalidGraphic& error) {
    EXPECT_STREQ(error.what(), "Unknown picture file extension (.xyz)");
  }
  EXPECT_THROW(e.LoadFromFile(TempPath("missing.bmp")), EInOutError);
  EXPECT_THROW(d.SaveToFile(TempPath("no-such-folder/x.bmp")), EInOutError);
}

TEST(DIBFiles, FilesThatAreNoFilesAreRefusedWithoutWaiting) {
  const std::string fifo = TempPath("fifo.bmp");
  // Opening a pipe for reading normally blocks until something writes to it, so the loader must
  // find out what kind of file it has before it waits on one.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  TDIB d;
  EXPECT_THROW(d.LoadFromFile(fifo), EInOutError);  // would wait for a writer for ever
  std::remove(fifo.c_str());
  EXPECT_THROW(d.LoadFromFile(std::filesystem::temp_directory_path().string() + "/.bmp"), EInOutError);
}

TEST(DIBFiles, SavingThroughALinkReplacesTheFileItNamesAndKeepsItsMode) {
  const std::string target = TempPath("target.bmp"), link = TempPath("link.bmp");
  { FILE* f = std::fopen(target.c_str(), "wb"); std::fputs("keep", f); std::fclose(f); }
  ::chmod(target.c_str(), 0640);
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  TDIB d(2, 2, 24, true);
  // The new content must end up in the file the link names. Simply renaming a temporary file over
  // the given path would replace the link itself.
  d.SaveToFile(link);
  struct stat st{};
  // lstat looks at the link and not at what it points to; stat is used next for the target.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // The mode was set explicitly to 0640, so it does not depend on the umask of the test run. A new
  // file put in the old one's place has to be given this mode again.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Two pixels at 24 bits take 6 bytes padded to 8, and two such rows make 16. The exact size also
  // shows that nothing of the old text remains.
  EXPECT_EQ(std::filesystem::file_size(target), static_cast<uintmax_t>(14 + 40 + 16));
  std::remove(target.c_str());
  std::remove(link.c_str());
  // Nothing of the temporary file is left beside it, and devices are no pictures' place.
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
    EXPECT_EQ(e.path().filename().string().find(".poise-files-" + std::to_string(getpid()) + "-target"), std::string::npos);
  EXPECT_THROW(d.SaveToFile("/dev/null"), EInOutError);
}

// --- Clipboard and form streaming ---

TEST(DIBFiles, ClipboardCarriesTheStreamFormat) {
  TDIB d;
  Marked(d);
  win::UINT format = 0;
  win::HGLOBAL data = nullptr;
  // The handle starts as something other than null, so the null checked below must have been set
  // by the call.
  win::HPALETTE palette = reinterpret_cast<win::HPALETTE>(1);
  d.SaveToClipboardFormat(format, data, palette);
  EXPECT_EQ(format, win::CF_DIB);
  EXPECT_EQ(palette, nullptr);
  // Clipboard data is the stream without the 14-byte file header. The block is exactly as large,
  // because a reader has only its size to tell where the data ends.
  const TBytes bytes = Saved(d, false);
  ASSERT_EQ(win::GlobalSize(data), bytes.size());
  EXPECT_EQ(std::memcmp(win::GlobalLock(data), bytes.data(), bytes.size()), 0);
  win::GlobalUnlock(data);
  // The test frees the block itself because it was never handed to the clipboard, which would
  // otherwise own it.
  win::GlobalFree(data);

  Clipboard()->Assign(&d);
  EXPECT_TRUE(Clipboard()->HasFormat(win::CF_DIB));
  TDIB back;
  int changes = 0;  // one, and last: its handler may free the surface
  back.OnChange = [&](TObject*) { ++changes; };
  back.Assign(Clipboard());
  EXPECT_EQ(changes, 1);
  ExpectMarked(back);
  TDIB viaAssignTo;
  viaAssignTo.Assign(&d);
  // The clipboard is emptied so that the picture read below can only come from AssignTo. back is
  // cleared for the same reason.
  Clipboard()->Clear();
  d.AssignTo(Clipboard());
  back.Clear();
  back.Assign(Clipboard());
  ExpectMarked(back);
}

TEST(DIBFiles, ClipboardDataNeverReadsPastItsBlock) {
  // A header claiming more than the block holds: the stream ends with the block.
  TBmpSpec s;
  // The header promises 64 x 64 pixels at 32 bits, 16384 bytes, but the specification supplies no
  // pixels.
  s.Width = 64, s.Height = 64, s.BitCount = 32, s.FileHeader = false;
  TBytes b = pictures::Bmp(s);
  // GHND fills the block with zeros, so the eight extra bytes have a known value. They are far too
  // few for the pixels, and the load has to fail at the end of the block.
  win::HGLOBAL mem = win::GlobalAlloc(win::GHND, b.size() + 8);
  std::memcpy(win::GlobalLock(mem), b.data(), b.size());
  win::GlobalUnlock(mem);
  TDIB d;
  Marked(d);
  EXPECT_THROW(d.LoadFromClipboardFormat(win::CF_DIB, mem, nullptr), EInvalidGraphic);
  ExpectMarked(d);
  win::GlobalFree(mem);
  // A freed or made-up handle is an empty block.
  d.LoadFromClipboardFormat(win::CF_DIB, mem, nullptr);
  // An empty block acts like an empty stream: no exception, and the picture stays.
  d.LoadFromClipboardFormat(win::CF_DIB, reinterpret_cast<win::HGLOBAL>(0x1234), nullptr);
  ExpectMarked(d);
}

TEST(DIBFiles, FormsStoreTheDataAndReadTheOldDIBProperty) {
  // Stands in for a form's reader or writer. It stores nothing but notes what the surface
  // declares, and keeps the reader of the DIB property so that the test can run it later.
  struct TRecorder : TFiler {
    std::vector<std::string> Names;
    std::vector<bool> Writes, HasData;
    std::function<void(TStream&)> DIBReader;
    void DefineBinaryProperty(const std::string& Name, std::function<void(TStream&)> Read,
                              std::function<void(TStream&)> Write, bool Has) override {
      Names.push_back(Name);
      // An empty function converts to false, so this records whether the property can be written
      // at all.
      Writes.push_back(static_cast<bool>(Write));
      HasData.push_back(Has);
      if (Name == "DIB") DIBReader = Read;
    }
  } filer;
  TDIB d;
  Marked(d);
  d.DefineProperties(&filer);
  ASSERT_EQ(filer.Names, (std::vector<std::string>{"Data", "DIB"}));
  // Data is read and written, whereas DIB has only a reader. New forms therefore carry the picture
  // once, under Data.
  EXPECT_EQ(filer.Writes, (std::vector<bool>{true, false}));
  EXPECT_EQ(filer.HasData, (std::vector<bool>{true, false}));
  TDIB source(1, 1, 24, true);
  // In a 24-bit pixel, byte 2 is red.
  source.Bits()[2] = 77;
  // The stream for the DIB property begins with the file header, unlike the clipboard form, which
  // is saved without it.
  TBytesStream file(Saved(source));
  // The reader runs after DefineProperties has returned and still works on d, so the surface must
  // live as long as the filer may call it. The 32-bit picture in d is replaced.
  filer.DIBReader(file);
  EXPECT_EQ(d.BitCount(), 24);
  EXPECT_EQ(d.Bits()[2], 77);
}
