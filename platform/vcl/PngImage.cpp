/*
 * Keeps one decoded picture as a malloc'ed block of rows, with its size, alpha flag and density in
 * fields that must change along with it. Loads end in LoadFromMemory, which decodes into a local
 * frame and then adopts its buffer; saving lends the same rows to EncodePng. SetFormat makes blank
 * rows, for callers as well as for resizing and Assign. Width 0 means empty, so code that gives up
 * the rows also zeroes the width. Loading, SetFormat and Assign report through Changed;
 * ReleasePixels and RemoveTransparency do not.
 */
#include "platform/vcl/PngImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/vcl/PngCodec.h"

namespace {

[[noreturn]] void Invalid(const char* Message) { throw EInvalidGraphic(Message); }

}  // namespace

void TPngImage::TFree::operator()(uint8_t* P) const { std::free(P); }

void TPngImage::LoadFromStream(TStream& Stream) { LoadFromStream(Stream, nullptr, nullptr); }

void TPngImage::LoadFromStream(TStream& Stream, TRowHook Hook, void* Context) {
  const int64_t remaining = Stream.Remaining();
  if (auto* memory = dynamic_cast<TCustomMemoryStream*>(&Stream); memory && remaining >= 0) {
    const int64_t here = Stream.Position();
    const size_t used = LoadFromMemory(memory->Memory() + here, static_cast<size_t>(remaining), Hook, Context);
    // Leaves the stream just after the PNG, so data that follows it can be read next. Other
    // streams are consumed to their end instead.
    Stream.SetPosition(here + static_cast<int64_t>(used));
    return;
  }
  // Anything else is read whole first; a stream that cannot tell its size, in pieces.
  std::vector<uint8_t> data;
  if (remaining > PngMaxPixelBytes) Invalid("PNG file too large");
  if (remaining >= 0) {
    data.resize(static_cast<size_t>(remaining));
    // Trims the buffer to what arrived, so a short read does not pass zero bytes to the decoder as
    // file data.
    data.resize(static_cast<size_t>(Stream.Read(data.data(), remaining)));
  } else {
    uint8_t chunk[65536];
    for (int64_t n; (n = Stream.Read(chunk, sizeof chunk)) > 0;) {
      if (static_cast<int64_t>(data.size()) + n > PngMaxPixelBytes) Invalid("PNG file too large");
      data.insert(data.end(), chunk, chunk + n);
    }
  }
  LoadFromMemory(data.data(), data.size(), Hook, Context);
}

size_t TPngImage::LoadFromMemory(const uint8_t* Data, size_t Size, TRowHook Hook, void* Context) {
  TPngFrame f;
  // Throws before any field is touched, which is how a failed load keeps the old picture.
  const size_t used = DecodePng(Data, Size, Hook, Context, f);
  FPixels.reset(f.Pixels);
  FWidth = f.Width;
  FHeight = f.Height;
  FColorType = f.ColorType;
  FBitDepth = f.BitDepth;
  FAlpha = f.Channels == 4;
  FRowBytes = f.RowBytes;
  FPixelsPerMeterX = f.XPerMeter;
  FPixelsPerMeterY = f.YPerMeter;
  Changed(this);
  return used;
}

uint8_t* TPngImage::ReleasePixels() {
  uint8_t* p = FPixels.release();
  FWidth = FHeight = 0;
  FRowBytes = 0;
  return p;
}

void TPngImage::SaveToStream(TStream& Stream) {
  if (Empty()) return;
  TPngFrame f;
  f.Width = FWidth, f.Height = FHeight, f.Channels = FAlpha ? 4 : 3, f.RowBytes = FRowBytes;
  f.XPerMeter = FPixelsPerMeterX, f.YPerMeter = FPixelsPerMeterY, f.Pixels = FPixels.get();
  size_t length = 0;
  // The encoder's buffer comes from malloc, hence TFree; it is released even when the write
  // throws.
  std::unique_ptr<uint8_t[], TFree> file(EncodePng(f, FCompressionLevel, length));
  Stream.WriteBuffer(file.get(), static_cast<int64_t>(length));
}

void TPngImage::SetFormat(int AWidth, int AHeight, bool Alpha) {
  // A size out of range empties the picture rather than raising; Assign uses 0 x 0 for this.
  if (AWidth < 1 || AHeight < 1 || AWidth > PngMaxSide || AHeight > PngMaxSide) {
    FWidth = FHeight = 0;
    FPixels.reset();
    FRowBytes = 0;
    Changed(this);
    return;
  }
  // Needs 64 bits: 65535 x 65535 x 4 is 17179344900 bytes, which the limit check below must see
  // unwrapped.
  const int64_t rowBytes = int64_t{AWidth} * (Alpha ? 4 : 3);
  if (rowBytes * AHeight > PngMaxPixelBytes) throw EOutOfMemory();
  std::unique_ptr<uint8_t[], TFree> pixels(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(rowBytes * AHeight), 1)));
  if (!pixels) throw EOutOfMemory();
  FPixels = std::move(pixels);
  FWidth = AWidth;
  FHeight = AHeight;
  FAlpha = Alpha;
  FColorType = Alpha ? PNG_COLOR_RGBA : PNG_COLOR_RGB;
  FBitDepth = 8;
  FRowBytes = rowBytes;
  Changed(this);
}

// Resizing discards the pixels and leaves zeroed rows. An empty picture counts as 1 along the
// other side, so setting width 10 gives 10 x 1.
void TPngImage::DoSetWidth(int Value) { SetFormat(Value, std::max(1, FHeight), FAlpha); }
void TPngImage::DoSetHeight(int Value) { SetFormat(std::max(1, FWidth), Value, FAlpha); }

uint8_t* TPngImage::Scanline(int Row) const {
  if (!FPixels || Row < 0 || Row >= FHeight) return nullptr;
  return FPixels.get() + Row * FRowBytes;
}

void TPngImage::RemoveTransparency() {
  if (!FAlpha || !FPixels) return;
  const int64_t rowBytes = int64_t{FWidth} * 3;
  // In place: every B, G, R triple moves down, never over bytes still to be read.
  for (int y = 0; y < FHeight; ++y) {
    const uint8_t* s = FPixels.get() + y * FRowBytes;
    uint8_t* t = FPixels.get() + y * rowBytes;
    // Source and target can overlap, hence memmove: in row 0, pixel 1 moves from bytes 4..6 to
    // 3..5. The block itself is not shrunk.
    for (int x = 0; x < FWidth; ++x) std::memmove(t + x * 3, s + x * 4, 3);
  }
  FAlpha = false;
  FRowBytes = rowBytes;
  // Bit 4 marks alpha in the colour type, so 6 becomes 2.
  if (FColorType & 4) FColorType &= ~4;
}

void TPngImage::Draw(TCanvas* ACanvas, const TRect& Rect) {
  if (!ACanvas || !ACanvas->Handle() || Empty()) return;
  // Rows of 3-byte pixels are padded to 4 bytes in a DIB; hand over a padded copy then.
  const int bitCount = FAlpha ? 32 : 24;
  win::BITMAPINFO info{};
  // The negative height marks the rows as top-down, the order they are stored in.
  info.bmiHeader = win::BITMAPINFOHEADER{40, FWidth, -FHeight, 1, static_cast<uint16_t>(bitCount), win::BI_RGB, 0, 0,
                                         0, 0, 0};
  const int64_t stride = win::DIBStride(FWidth, bitCount);
  std::vector<uint8_t> padded;
  const uint8_t* bits = FPixels.get();
  // At width 5, 15-byte rows need a stride of 16 and are copied; at width 4, 12 bytes already fit.
  // Rows with alpha always fit.
  if (stride != FRowBytes) {
    padded.assign(static_cast<size_t>(stride * FHeight), 0);
    for (int y = 0; y < FHeight; ++y)
      std::memcpy(padded.data() + y * stride, FPixels.get() + y * FRowBytes, static_cast<size_t>(FRowBytes));
    bits = padded.data();
  }
  win::StretchDIBits(ACanvas->Handle(), Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), 0, 0, FWidth, FHeight, bits,
                     &info, win::DIB_RGB_COLORS, ACanvas->CopyMode());
  if (!FAlpha && ACanvas->CopyMode() == win::SRCCOPY) MakeOpaque(ACanvas->Handle(), Rect);
}

void TPngImage::Assign(TPersistent* Source) {
  auto* p = dynamic_cast<TPngImage*>(Source);
  if (!p) {
    TGraphic::Assign(Source);
    return;
  }
  // SetFormat below would blank the very rows to be copied.
  if (p == this) return;
  if (p->Empty()) {
    SetFormat(0, 0, false);
    return;
  }
  SetFormat(p->FWidth, p->FHeight, p->FAlpha);
  std::memcpy(FPixels.get(), p->FPixels.get(), static_cast<size_t>(FRowBytes * FHeight));
  // Must follow SetFormat, which resets colour type and depth to those of a blank picture.
  FColorType = p->FColorType;
  FBitDepth = p->FBitDepth;
  FPixelsPerMeterX = p->FPixelsPerMeterX;
  FPixelsPerMeterY = p->FPixelsPerMeterY;
  Changed(this);
}
