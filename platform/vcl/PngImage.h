// The platform's PNG picture: decodes any PNG (through the platform's codec, PngCodec) into
// 8-bit B, G, R (and A for files with an alpha channel of 8 bits per sample) rows, keeps the
// file's colour type, depth and density, encodes 8-bit RGB or RGBA, and draws itself like any
// graphic. Errors are EInvalidGraphic with the codec's reason; a failed load keeps the old picture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/vcl/Graphics.h"

constexpr int PNG_COLOR_GRAY = 0;
constexpr int PNG_COLOR_RGB = 2;
constexpr int PNG_COLOR_PALETTE = 3;
constexpr int PNG_COLOR_GRAY_ALPHA = 4;
constexpr int PNG_COLOR_RGBA = 6;

class TPngImage : public TGraphic {
 public:
  TPngImage() = default;
  ~TPngImage() override = default;
  TPngImage(const TPngImage&) = delete;
  TPngImage& operator=(const TPngImage&) = delete;

  void Assign(TPersistent* Source) override;
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;
  // Called for every decoded row once it is final (Channels 3 or 4); must not raise.
  using TRowHook = void (*)(void* Context, uint8_t* Row, int Width, int Channels);
  // Decodes Size bytes at Data (a memory stream is decoded where it lies). Answers how
  // many bytes the file took.
  size_t LoadFromMemory(const uint8_t* Data, size_t Size, TRowHook Hook = nullptr, void* Context = nullptr);
  void LoadFromStream(TStream& Stream, TRowHook Hook, void* Context);
  // Hands the rows over: memory from malloc, RowBytes() x Height() bytes, freed by the
  // caller with free. The picture is empty afterwards.
  uint8_t* ReleasePixels();

  // A blank picture to fill through Scanline: Alpha chooses B, G, R, A rows (colour type 6)
  // over B, G, R rows (colour type 2). Width and height 1..65535.
  void SetFormat(int AWidth, int AHeight, bool Alpha);
  // As the file stated them: colour type and bits per sample.
  int ColorType() const { return FColorType; }
  int BitDepth() const { return FBitDepth; }
  // Whether the rows hold an alpha byte per pixel.
  bool HasAlpha() const { return FAlpha; }
  // Rows of B, G, R[, A] bytes, top-down; null outside the picture.
  uint8_t* Scanline(int Row) const;
  int64_t RowBytes() const { return FRowBytes; }
  // Drops the alpha bytes: the rows become B, G, R.
  void RemoveTransparency();
  // Pixels per metre along x and y; 0 when the file states none (or states no unit).
  uint32_t PixelsPerMeterX() const { return FPixelsPerMeterX; }
  uint32_t PixelsPerMeterY() const { return FPixelsPerMeterY; }
  void SetPixelsPerMeter(uint32_t X, uint32_t Y) { FPixelsPerMeterX = X; FPixelsPerMeterY = Y; }
  // zlib's level 0..9 for saving; -1 is libpng's default.
  int CompressionLevel() const { return FCompressionLevel; }
  void SetCompressionLevel(int Value) { FCompressionLevel = Value < -1 ? -1 : Value > 9 ? 9 : Value; }

 protected:
  bool GetEmpty() const override { return FWidth == 0; }
  int GetWidth() const override { return FWidth; }
  int GetHeight() const override { return FHeight; }
  void DoSetWidth(int Value) override;
  void DoSetHeight(int Value) override;

 private:
  int FWidth = 0, FHeight = 0;
  int FColorType = PNG_COLOR_RGB;
  int FBitDepth = 8;
  bool FAlpha = false;
  int64_t FRowBytes = 0;
  struct TFree {
    void operator()(uint8_t* P) const;
  };
  std::unique_ptr<uint8_t[], TFree> FPixels;
  uint32_t FPixelsPerMeterX = 0, FPixelsPerMeterY = 0;
  int FCompressionLevel = -1;
};
