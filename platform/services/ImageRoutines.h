// Vector and image routines of the signal-processing library, our own: row copies and
// fills, 8-bit channel arithmetic, premultiplication, composition, box filter and resize.
// Images are given as (first byte, stride in bytes, width, height); pixels of 4 channels
// are B, G, R, A. Written for speed: contiguous rows, SIMD where it pays.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ipp {

// Whether the processor runs AVX2, which the hottest loops then use.
bool HasAvx2();

// Bytes of Count pixels; NonTemporal stores bypass the cache for large copies.
void CopyBytes(const uint8_t* Src, uint8_t* Dst, size_t Count, bool NonTemporal);
void Fill32(uint32_t* Dst, uint32_t Value, int Count);

// A rectangle of pixels.
struct TImage {
  uint8_t* Bits;
  int64_t Stride;
  int Width;
  int Height;
};

// 4 channels: t := (p x a + t x (256 - a)) >> 8 on every byte, a in 1..255.
void BlendConst32(TImage Dst, uint32_t P, int A);
// 3 channels (B, G, R of P): A >= 256 stores them, else t := min(255, ((p x a) >> 8) + ((t x (256 - a)) >> 8)).
void FillConst24(TImage Dst, uint32_t P, int A);
// Saturating add / subtract of the constant's 4 (or 3) low bytes on every pixel.
void AddConst32(TImage Dst, uint32_t Q);
void SubConst32(TImage Dst, uint32_t Q);
void AddConst24(TImage Dst, uint32_t Q);
void SubConst24(TImage Dst, uint32_t Q);
// Every byte of Channels-byte pixels t := min(255, (t x W) >> Shift), W >= 0; with Round
// the product is rounded to nearest instead of cut.
void ScaleBytes(TImage Dst, int Channels, int W, int Shift = 8, bool Round = false);
// Premultiplied over: t := min(255, s + (((t + 1) x (255 - sA)) >> 8)); Alpha 1..255 scales
// the source first ((s x Alpha) >> 8).
void Over32(const uint8_t* Src, int64_t SrcStride, TImage Dst, int Alpha);
// Mix ignoring alpha: t := t + (((s - t) x W) >> 8), W 1..256.
void Mix32(const uint8_t* Src, int64_t SrcStride, TImage Dst, int W);
// A row of Count pixels from a repeating four-pixel pattern (pixel i takes Pattern[i & 3]):
// PR_Store writes it, PR_Add / PR_Sub add / subtract it with saturation, PR_FadeAdd first
// scales every byte t := (t x Keep) >> 8 and then adds it.
constexpr int PR_Store = 0, PR_Add = 1, PR_Sub = 2, PR_FadeAdd = 3;
void PatternRow32(uint8_t* Row, int Count, const uint32_t Pattern[4], int Op, int Keep = 0);
// Copy 32-bit rows.
void Copy32(const uint8_t* Src, int64_t SrcStride, TImage Dst);
// 24 -> 32 with alpha 255, 32 -> 24.
void Copy24To32(const uint8_t* Src, int64_t SrcStride, TImage Dst);
void Copy32To24(const uint8_t* Src, int64_t SrcStride, TImage Dst);
// Channel := channel x A / 255, rounded to nearest.
void Premultiply32(TImage Dst);
// Constant-alpha over with the target's alpha taken as 255: t := round(s x a/255 + t x (255 - a)/255),
// Channels 3 or 4.
void BlendConstOver(const uint8_t* Src, int64_t SrcStride, TImage Dst, int Channels, int A);

// Composition of two premultiplied images (constant alphas 0..255) into a third.
void Compose(const uint8_t* A, int64_t AStride, int AAlpha, const uint8_t* B, int64_t BStride, int BAlpha,
             TImage Dst, int Channels, int Op);
// In-place box filter of Channels-byte pixels over Dst: each pixel becomes the rounded
// average of the MaskW x MaskH block at (x - AnchorX, y - AnchorY); reads reach outside Dst.
void BoxFilter(TImage Dst, int Channels, int MaskW, int MaskH, int AnchorX, int AnchorY);

// Resize interpolation codes.
constexpr int IPPI_INTER_NN = 1;
constexpr int IPPI_INTER_SUPER = 8;
constexpr int IPPI_INTER_LANCZOS = 16;
constexpr int IPPI_SUBPIXEL_EDGE = 1 << 30;
// Bytes of work buffer Resize needs, or -1 for arguments it cannot handle.
int64_t ResizeBufferSize(int SrcW, int SrcH, int DstW, int DstH, int Channels, int Interpolation);
// Target pixel (x, y) of DstRoi samples the source at ((x + 0.5 - XShift) / XFactor - 0.5, ...)
// inside SrcRoi; with the sub-pixel edge bit samples are clamped to SrcRoi, otherwise to the
// whole source. False when nothing was drawn.
bool Resize(const uint8_t* Src, int64_t SrcStride, int SrcW, int SrcH, int SrcRoiX, int SrcRoiY, int SrcRoiW,
            int SrcRoiH, uint8_t* Dst, int64_t DstStride, int DstRoiX, int DstRoiY, int DstRoiW, int DstRoiH,
            double XFactor, double YFactor, double XShift, double YShift, int Channels, int Interpolation,
            uint8_t* Buffer);

}  // namespace ipp
