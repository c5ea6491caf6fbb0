// Streams, the PNG picture, the picture class's registry and the clipboard object.
#include "platform/vcl/Streams.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Picture.h"
#include "platform/vcl/PngImage.h"

namespace {

// Round-trips data through memory streams, files, PNG pictures and the format registry, and checks
// that a failed call leaves the earlier state in place. File tests write to the temporary
// directory under a name that holds the process id, so parallel runs don't disturb each other, and
// remove their files themselves. The registry is shared by the process, so the picture test must
// unregister the class it adds.
std::string TempPath(const std::string& Name) {
  return (std::filesystem::temp_directory_path() / ("poise-streams-" + std::to_string(getpid()) + "-" + Name)).string();
}

}  // namespace

TEST(Streams, MemoryStreamsReadWhatIsThereAndNoMore) {
  TMemoryStream s;
  EXPECT_EQ(s.Write("abcdef", 6), 6);
  EXPECT_EQ(s.Size(), 6);
  EXPECT_EQ(s.Remaining(), 0);
  // From position 4 of 6 two bytes are left, so a read of 8 gives 2 and moves to the end.
  s.SetPosition(4);
  char out[8] = {};
  EXPECT_EQ(s.Read(out, 8), 2);
  EXPECT_STREQ(out, "ef");
  EXPECT_EQ(s.Read(out, 8), 0);
  EXPECT_EQ(s.Read(out, -5), 0);
  EXPECT_EQ(s.Seek(-1, TSeekOrigin::soBeginning), -1);
  // The position is 6 here, so adding INT64_MAX would overflow; the seek has to refuse before it
  // adds.
  EXPECT_EQ(s.Seek(INT64_MAX, TSeekOrigin::soCurrent), -1);
  EXPECT_EQ(s.Seek(10, TSeekOrigin::soBeginning), 10);  // beyond the end reads nothing
  EXPECT_EQ(s.Read(out, 1), 0);
  EXPECT_EQ(s.Remaining(), 0);
  s.SetPosition(0);
  // ReadBuffer wants all or an exception: 7 bytes are asked for and 6 are there, where Read would
  // return the 6.
  EXPECT_THROW(s.ReadBuffer(out, 7), EReadError);
  EXPECT_THROW(s.SetSize(INT64_MAX), EOutOfMemory);
  // The refused SetSize must keep the old contents and size.
  EXPECT_EQ(s.Size(), 6);
}

TEST(Streams, FilesAreWrittenWholeOrNotAtAll) {
  const std::string path = TempPath("whole.bin");
  {
    TFileStream f(path, TFileMode::fmCreate);
    f.WriteBuffer("abc", 3);
    EXPECT_FALSE(std::filesystem::exists(path));  // not before Commit
    f.Commit();
  }
  EXPECT_EQ(std::filesystem::file_size(path), 3u);
  {
    TFileStream f(path, TFileMode::fmCreate);
    f.WriteBuffer("abcdef", 6);
  }  // ends without Commit: the old file stays
  // Still the 3 bytes committed before, not the 6 just written.
  EXPECT_EQ(std::filesystem::file_size(path), 3u);
  TFileStream r(path, TFileMode::fmOpenRead);
  EXPECT_EQ(r.Size(), 3);
  char out[4] = {};
  EXPECT_EQ(r.Read(out, 4), 3);
  std::remove(path.c_str());
  EXPECT_THROW(TFileStream(TempPath("none/x"), TFileMode::fmCreate), EInOutError);
  EXPECT_THROW(TFileStream("/dev/zero", TFileMode::fmOpenRead), EInOutError);  // endless, not a file
  EXPECT_THROW(TFileStream(std::filesystem::temp_directory_path().string(), TFileMode::fmOpenRead), EInOutError);
}

TEST(PngImage, ReadsWritesAndRefusesWhatIsNoPng) {
  TPngImage png;
  // Two pixels with alpha take 4 bytes each, which is the 8 bytes copied into the row.
  png.SetFormat(2, 1, true);
  uint8_t* row = png.Scanline(0);
  const uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::memcpy(row, pixels, 8);
  png.SetPixelsPerMeter(3780, 3780);
  TMemoryStream s;
  png.SaveToStream(s);
  s.SetPosition(0);
  TPngImage back;
  back.LoadFromStream(s);
  EXPECT_EQ(back.ColorType(), PNG_COLOR_RGBA);
  EXPECT_EQ(back.PixelsPerMeterX(), 3780u);
  EXPECT_EQ(std::memcmp(back.Scanline(0), pixels, 8), 0);
  // The picture has one row, so index 1 is out of range and gives null.
  EXPECT_EQ(back.Scanline(1), nullptr);
  back.RemoveTransparency();
  const uint8_t rgb[6] = {1, 2, 3, 5, 6, 7};
  // Dropping alpha takes out the bytes 4 and 8 and closes the gaps.
  EXPECT_EQ(std::memcmp(back.Scanline(0), rgb, 6), 0);
  // Cut short anywhere, the picture read before stays.
  for (int64_t cut : {int64_t{0}, int64_t{8}, int64_t{30}, s.Size() - 13}) {
    // The cuts leave nothing, the 8-byte signature alone, an unfinished header chunk, and a file
    // without its 12-byte end chunk and the byte before that.
    TMemoryStream part;
    part.Write(s.Memory(), cut);
    part.SetPosition(0);
    EXPECT_THROW(back.LoadFromStream(part), EInvalidGraphic) << cut;
    EXPECT_EQ(back.Width(), 2);
  }
}

TEST(Picture, RegistryChoosesTheClassByExtension) {
  EXPECT_NE(TPicture::FileFormat("png"), nullptr);
  EXPECT_EQ(TPicture::FileFormat(".PNG"), TPicture::FileFormat("png"));
  EXPECT_EQ(TPicture::FileFormat("xyz"), nullptr);
  // Static, so that the lambda can count without a capture.
  static int made = 0;
  TGraphicClass counted = [] () -> TGraphic* { ++made; return new TPngImage; };
  TPicture::RegisterFileFormat("Cnt", "Counted", counted);
  TPicture::RegisterClipboardFormat(0xC001, counted);
  // Registered as "Cnt" and found as "cnt": extensions compare without regard to case.
  EXPECT_EQ(TPicture::FileFormat("cnt"), counted);
  EXPECT_TRUE(TPicture::SupportsClipboardFormat(0xC001));

  TPngImage png;
  png.SetFormat(3, 2, false);
  const std::string path = TempPath("p.cnt");
  png.SaveToFile(path);
  TPicture picture;
  picture.LoadFromFile(path);
  // The extension alone led to the registered class; the data is an ordinary PNG.
  EXPECT_EQ(made, 1);
  EXPECT_EQ(picture.Width(), 3);
  TPicture copy;
  copy.Assign(&picture);
  // The empty copy needs a graphic of its own, made through the same class function.
  EXPECT_EQ(made, 2);
  EXPECT_EQ(copy.Height(), 2);
  // A file that does not read leaves the picture as it was.
  { FILE* f = std::fopen(path.c_str(), "wb"); std::fputs("no picture", f); std::fclose(f); }
  EXPECT_THROW(picture.LoadFromFile(path), EInvalidGraphic);
  EXPECT_EQ(picture.Width(), 3);
  std::remove(path.c_str());
  TPicture::UnregisterGraphicClass(counted);
  EXPECT_EQ(TPicture::FileFormat("cnt"), nullptr);
  // Unregistering the class drops its clipboard formats along with its extensions.
  EXPECT_FALSE(TPicture::SupportsClipboardFormat(0xC001));
  EXPECT_THROW(picture.LoadFromFile(path), EInvalidGraphic);
}

TEST(Clipboard, OpensNestedAndTakesGraphics) {
  TClipboard* c = Clipboard();
  c->Open();
  c->Open();
  c->Close();
  bool other = true;
  // The attempt needs another thread, because this one already holds the clipboard and may open it
  // again.
  std::thread([&] { other = win::OpenClipboard(nullptr); }).join();
  EXPECT_FALSE(other);  // still open: only the outer Close closes
  c->Close();
  TPngImage png;  // a graphic without a clipboard format
  EXPECT_THROW(c->Assign(&png), EInvalidGraphic);
}
