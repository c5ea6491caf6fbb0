// PNG files through the system's imaging component (WIC). Its decoder says little about the
// file itself, so the chunks are walked here for what the picture keeps: the colour type
// and depth the file states, its density, and where the file ends.
#include "platform/vcl/PngCodec.h"

#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Turns PNG bytes in memory into rows of blue, green, red and, for some pictures, alpha, and such
// rows back into PNG bytes. DecodePng walks the chunks first, so a bad size is refused before the
// system's decoder starts, and that decoder then gets just the bytes through the end chunk. Both
// directions make a factory inside a COM scope and turn a failed step into an exception. Pixels
// and finished files leave as malloc memory that passes to the caller.
[[noreturn]] void Invalid(const char* Message) { throw EInvalidGraphic(Message); }

template <class T>
struct TCom {
  T* P = nullptr;
  TCom() = default;
  TCom(const TCom&) = delete;
  TCom& operator=(const TCom&) = delete;
  ~TCom() {
    if (P) P->Release();
  }
  T* operator->() const { return P; }
  // Calls that create an object store it through this address. What P held before is not released,
  // so a holder is filled once, while empty.
  T** operator&() { return &P; }
};

// COM for the calls of one codec use; a thread that has it already (in either model) keeps it.
struct TComScope {
  // S_OK and S_FALSE both count as success and need a matching CoUninitialize. A thread set to the
  // other model answers a failure, which must not be balanced.
  HRESULT Result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ~TComScope() {
    if (SUCCEEDED(Result)) CoUninitialize();
  }
};

void Check(HRESULT Result, const char* Message) {
  if (Result == E_OUTOFMEMORY) throw EOutOfMemory();
  if (FAILED(Result)) Invalid(Message);
}

void Factory(TCom<IWICImagingFactory>& F) {
  Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                         reinterpret_cast<void**>(&F)),
        "PNG codec unavailable");
}

uint32_t Big32(const uint8_t* P) {
  // Each byte is widened before its shift, as a top byte of 128 or more would not fit a signed
  // int: 00 00 01 2C gives 300.
  return uint32_t{P[0]} << 24 | uint32_t{P[1]} << 16 | uint32_t{P[2]} << 8 | P[3];
}

// What the chunks say, and the file's length through its end chunk.
size_t WalkChunks(const uint8_t* Data, size_t Size, TPngFrame& Frame) {
  // Starts past the signature. The caller has checked that Size is at least 8; otherwise the
  // unsigned subtraction below would wrap.
  size_t at = 8;
  bool header = false;
  while (true) {
    if (Size - at < 12) Invalid("PNG data ends early");
    const uint32_t length = Big32(Data + at);
    // Length, type and checksum take 12 bytes around the body. With 52 bytes left a body may have
    // at most 40; subtracting keeps a huge length from overflowing a sum.
    if (length > Size - at - 12) Invalid("PNG data ends early");
    const uint8_t* type = Data + at + 4;
    const uint8_t* body = Data + at + 8;
    if (!header) {
      if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) Invalid("PNG file has no header");
      header = true;
      const uint32_t w = Big32(body), h = Big32(body + 4);
      if (w < 1 || h < 1 || w > PngMaxSide || h > PngMaxSide) Invalid("PNG size out of range");
      Frame.Width = static_cast<int>(w), Frame.Height = static_cast<int>(h);
      Frame.BitDepth = body[8], Frame.ColorType = body[9];
    } else if (std::memcmp(type, "pHYs", 4) == 0 && length == 9 && body[8] == 1) {
      Frame.XPerMeter = Big32(body), Frame.YPerMeter = Big32(body + 4);
    }
    at += 12 + length;
    // The position has already moved past this chunk, so the answer includes it, and bytes that
    // follow the end chunk are not counted.
    if (std::memcmp(type, "IEND", 4) == 0) return at;
  }
}

}  // namespace

size_t DecodePng(const uint8_t* Data, size_t Size, TPngImage::TRowHook Hook, void* Context, TPngFrame& Frame) {
  static constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (Size < 8 || std::memcmp(Data, kSignature, 8) != 0) Invalid("Not a PNG file");
  TPngFrame f;
  const size_t used = WalkChunks(Data, Size, f);
  // Alpha is kept for 8-bit RGBA alone; a 16-bit RGBA picture, for example, comes out with three
  // channels.
  f.Channels = f.ColorType == PNG_COLOR_RGBA && f.BitDepth == 8 ? 4 : 3;
  f.RowBytes = int64_t{f.Width} * f.Channels;
  const int64_t bytes = f.RowBytes * f.Height;
  if (bytes > PngMaxPixelBytes) Invalid("PNG size out of range");

  // Declared before the interface holders, so it is destroyed after them: each interface must be
  // released before COM is closed.
  TComScope com;
  TCom<IWICImagingFactory> factory;
  Factory(factory);
  TCom<IWICStream> stream;
  Check(factory->CreateStream(&stream), "PNG codec unavailable");
  Check(stream->InitializeFromMemory(const_cast<BYTE*>(Data), static_cast<DWORD>(used)), "PNG codec unavailable");
  TCom<IWICBitmapDecoder> decoder;
  Check(factory->CreateDecoderFromStream(stream.P, nullptr, WICDecodeMetadataCacheOnDemand, &decoder), "Not a PNG file");
  TCom<IWICBitmapFrameDecode> frame;
  Check(decoder->GetFrame(0, &frame), "PNG data ends early");
  TCom<IWICBitmapSource> rows;
  Check(WICConvertBitmapSource(f.Channels == 4 ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR, frame.P,
                               &rows),
        "PNG colour type unsupported");
  std::unique_ptr<uint8_t, decltype(&std::free)> pixels(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes))),
                                                         &std::free);
  if (!pixels) throw EOutOfMemory();
  Check(rows->CopyPixels(nullptr, static_cast<UINT>(f.RowBytes), static_cast<UINT>(bytes), pixels.get()),
        "PNG data ends early");
  for (int y = 0; Hook && y < f.Height; ++y) Hook(Context, pixels.get() + y * f.RowBytes, f.Width, f.Channels);
  f.Pixels = pixels.release();
  // Assigned last, so a decode that throws leaves the caller's frame as it was.
  Frame = f;
  return used;
}

uint8_t* EncodePng(const TPngFrame& Frame, int, size_t& Length) {
  // The system's encoder chooses its own compression; the level is not asked for.
  TComScope com;
  TCom<IWICImagingFactory> factory;
  Factory(factory);
  TCom<IStream> out;
  Check(CreateStreamOnHGlobal(nullptr, TRUE, &out), "Out of memory");
  TCom<IWICBitmapEncoder> encoder;
  Check(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder), "PNG codec unavailable");
  Check(encoder->Initialize(out.P, WICBitmapEncoderNoCache), "PNG codec unavailable");
  TCom<IWICBitmapFrameEncode> frame;
  TCom<IPropertyBag2> options;
  Check(encoder->CreateNewFrame(&frame, &options), "PNG codec unavailable");
  Check(frame->Initialize(options.P), "PNG codec unavailable");
  Check(frame->SetSize(static_cast<UINT>(Frame.Width), static_cast<UINT>(Frame.Height)), "PNG size out of range");
  // Dots per metre become dots per inch: 3780 gives about 96. The result is not checked, so a
  // refused density does not stop the write.
  if (Frame.XPerMeter && Frame.YPerMeter)
    frame->SetResolution(Frame.XPerMeter * 0.0254, Frame.YPerMeter * 0.0254);
  const GUID wanted = Frame.Channels == 4 ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
  GUID format = wanted;
  Check(frame->SetPixelFormat(&format), "PNG colour type unsupported");
  // The encoder may put another format in place of the one asked for; the rows would then be read
  // in the wrong layout.
  if (!IsEqualGUID(format, wanted)) Invalid("PNG colour type unsupported");
  Check(frame->WritePixels(static_cast<UINT>(Frame.Height), static_cast<UINT>(Frame.RowBytes),
                           static_cast<UINT>(Frame.RowBytes * Frame.Height), Frame.Pixels),
        "PNG write failed");
  Check(frame->Commit(), "PNG write failed");
  Check(encoder->Commit(), "PNG write failed");
  HGLOBAL memory = nullptr;
  Check(GetHGlobalFromStream(out.P, &memory), "PNG write failed");
  const size_t length = GlobalSize(memory);
  // At least one byte is asked for, so that null can only mean a lack of memory. The copy is
  // needed because the stream frees its block on release.
  auto* file = static_cast<uint8_t*>(std::malloc(length ? length : 1));
  if (!file) throw EOutOfMemory();
  if (const void* p = GlobalLock(memory)) {
    std::memcpy(file, p, length);
    GlobalUnlock(memory);
  } else {
    std::free(file);
    Invalid("PNG write failed");
  }
  Length = length;
  return file;
}
