// The invariants are checked with a trap rather than an assertion, so they hold in every
// build the fuzzers and the tests make.
#include "fuzz/FuzzTargets.h"

#include <cstring>
#include <vector>

#include "graphics/DIBFiles.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/win/Clipboard.h"
#include "platform/win/PlatformError.h"
#include "tools/poise-host/PlugModule.h"
#include "tools/poise-host/WavFile.h"

namespace {

// Feeds arbitrary bytes to the picture, run-length, clipboard and WAV readers and traps when an
// invariant breaks. The picture, clipboard and WAV targets let a reader refuse its input by
// exception; what it accepts is, within size limits, written out, read again and compared. Bitmap
// and TGA pictures share one such round trip, while run-length data is only expanded into an
// exactly sized buffer. Targets are looked up by name and keep no state of their own between
// inputs, though the clipboard target works on the shared clipboard.
void Require(bool Condition) {
  if (!Condition) __builtin_trap();
}

// A stream holding a copy of the bytes, at position 0.
struct TInput : TMemoryStream {
  TInput(const uint8_t* Data, size_t Size) {
    if (Size) Write(Data, static_cast<int64_t>(Size));
    SetPosition(0);
  }
};

// Comparing these bytes covers everything WriteData emits, not just the dimensions.
std::vector<uint8_t> Written(TDIB& D) {
  TMemoryStream s;
  D.WriteData(s);
  return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

// Run-length data of a few bytes may stand for a picture of up to a gigabyte, which is
// allowed; expanding such pictures on every run would only measure the allocator.
bool Large(const TDIB& D) { return win::DIBStride(D.Width(), D.BitCount()) * D.Height() > (int64_t{16} << 20); }

// Small pictures are also converted through every bit count and written back.
void Exercise(TDIB& D) {
  if (D.Empty() || Large(D)) return;
  // Taken before MakeUnique touches D, so the last comparison sets a picture copied from the
  // earlier state against the one made unique.
  const TDIB copy(D, true);
  D.MakeUnique(true);
  Require(D.Bits() != nullptr);
  TMemoryStream out;
  D.SaveToStream(out);
  // Writing leaves the position at the end; without the rewind the reader would find no data.
  out.SetPosition(0);
  TDIB back;
  back.LoadFromStream(out);
  Require(back.Width() == D.Width() && back.Height() == D.Height() && back.BitCount() == D.BitCount());
  Require(Written(back) == Written(D));
  TDIB copied;
  copied.Assign(const_cast<TDIB*>(&copy));
  Require(Written(copied) == Written(D));
  // Conversion stops above 4096 pixels: 64 x 64 is still converted, 65 x 64 is not. The product is
  // taken in 64 bits because two large int sides could overflow.
  if (int64_t{D.Width()} * D.Height() > 4096) return;
  // The repeated 8 and 24 add a step down from 32 bits and one up from 8; the list must end at 24
  // for the check below.
  for (int bits : {1, 4, 8, 16, 24, 32, 8, 24}) D.SetBitCount(bits);
  Require(D.BitCount() == 24);
}

}  // namespace

void FuzzBitmapStream(const uint8_t* Data, size_t Size) {
  // Each pass has its own stream and picture, so bytes refused without the file header are still
  // tried with it.
  for (int withHeader = 0; withHeader < 2; ++withHeader) {
    TInput in(Data, Size);
    TDIB d;
    try {
      if (withHeader)
        d.LoadFromStream(in);
      else
        d.ReadData(in);
    } catch (const EPlatformError&) {
      Require(d.Empty());  // a failed read keeps the (empty) picture
      continue;
    }
    Exercise(d);
  }
}

void FuzzPng(const uint8_t* Data, size_t Size) {
  TInput in(Data, Size);
  TDIB d;
  try {
    d.LoadFromPngStream(in);
  } catch (const EPlatformError&) {
    Require(d.Empty());
    return;
  }
  Require(!d.Empty() && (d.BitCount() == 24 || d.BitCount() == 32) && d.DPI() >= 96);
  if (int64_t{d.Width()} * d.Height() > 65536) return;
  TMemoryStream out;
  d.SaveToPngStream(out, 1);
  out.SetPosition(0);
  TDIB back;
  back.LoadFromPngStream(out);
  // Only size and depth are compared, since a 32-bit picture comes back with 24 bits and its bytes
  // could not match.
  Require(back.Width() == d.Width() && back.Height() == d.Height() && back.BitCount() == 24);
}

void FuzzTga(const uint8_t* Data, size_t Size) {
  TInput in(Data, Size);
  TDIB d;
  try {
    d.LoadFromTgaStream(in);
  } catch (const EPlatformError&) {
    Require(d.Empty());
    return;
  }
  Exercise(d);
}

void FuzzRunLength(const uint8_t* Data, size_t Size) {
  if (Size < 3) return;
  // Width is 1 to 96 and height 1 to 64, never zero. Bytes 7, 3, 0 give 8 x 4 at 8 bits.
  const int width = 1 + Data[0] % 96, height = 1 + Data[1] % 64, bits = (Data[2] & 1) ? 4 : 8;
  const int64_t stride = win::DIBStride(width, bits);
  // Exactly the picture's bytes, so the sanitizer sees any write beside them.
  std::vector<uint8_t> pixels(static_cast<size_t>(stride * height), 0xAA);
  ExpandRunLength(Data + 3, static_cast<int64_t>(Size - 3), bits, width, height, pixels.data(), stride);
}

void FuzzClipboard(const uint8_t* Data, size_t Size) {
  win::HGLOBAL mem = win::GlobalAlloc(win::GHND, Size);
  Require(mem != nullptr);
  if (Size) std::memcpy(win::GlobalLock(mem), Data, Size), win::GlobalUnlock(mem);
  TClipboard* c = Clipboard();
  c->Open();
  win::EmptyClipboard();
  // The block is not freed here, because data placed on the clipboard belongs to the clipboard.
  c->SetAsHandle(win::CF_DIB, mem);
  c->Close();
  TDIB d;
  try {
    d.Assign(c);
  } catch (const EPlatformError&) {
    Require(d.Empty());
    return;
  }
  if (d.Empty() || Large(d)) return;
  d.MakeUnique(true);
  // Captured before the picture goes to the clipboard, so a change made to d on the way is noticed
  // too.
  const std::vector<uint8_t> before = Written(d);
  c->Assign(&d);
  TDIB back;
  back.Assign(c);
  Require(Written(back) == before);
}

void FuzzWav(const uint8_t* Data, size_t Size) {
  TWavBytes in(std::string(reinterpret_cast<const char*>(Data), Size));
  std::vector<float> samples, block;
  TWavFormat format;
  int64_t frames = 0;
  try {
    TWavReader reader(in, "in.wav");
    format = reader.Format();
    frames = reader.Frames();
    // A frame takes at least one byte, so a larger count would mean that a false length in the
    // header was believed.
    Require(frames >= 0 && static_cast<uint64_t>(frames) <= Size);
    block.resize(2 * 1000);
    // Blocks hold two floats per frame, for mono files too; a partly filled block adds only its
    // first 2 * n.
    for (int64_t n; (n = reader.Read(block.data(), 1000)) > 0;) samples.insert(samples.end(), block.begin(), block.begin() + 2 * n);
  } catch (const EHostError&) {
    return;
  }
  Require(samples.size() == 2 * static_cast<size_t>(frames));
  TWavBytes out;
  TWavWriter writer(out, "out.wav", format);
  writer.Write(samples.data(), frames);
  writer.Close();
  TWavReader back(out, "out.wav");
  Require(back.Frames() == frames && back.Format().Bits == format.Bits && back.Format().Float == format.Float);
  std::vector<float> again(samples.size());
  Require(back.Read(again.data(), frames) == frames);
  // Comparing bytes lets identical NaN patterns pass and tells 0.0 from -0.0. The empty test keeps
  // null pointers away from memcmp.
  Require(samples.empty() || std::memcmp(again.data(), samples.data(), samples.size() * sizeof(float)) == 0);
}

TFuzzTarget FuzzTargetByName(const char* Name) {
  struct TEntry {
    const char* Name;
    TFuzzTarget Target;
  };
  static const TEntry targets[] = {{"bitmap", FuzzBitmapStream}, {"png", FuzzPng}, {"tga", FuzzTga},
                                   {"runlength", FuzzRunLength}, {"clipboard", FuzzClipboard},
                                   {"wav", FuzzWav}};
  for (const TEntry& t : targets)
    if (std::strcmp(t.Name, Name) == 0) return t.Target;
  // Names match exactly, case included; an unknown one gives null.
  return nullptr;
}
