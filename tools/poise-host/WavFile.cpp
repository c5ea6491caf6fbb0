// Sizes from the header are 32-bit and offsets 64-bit, so no sum of them overflows; the
// chunk walk advances by at least eight bytes a step and stops at the file's real end. A
// data chunk that claims more than the file holds is read to the file's end, as a recorder
// that was cut off leaves it. Integer samples travel scaled to 2^31 and back through the
// same rounding as the libsndfile path (ToPcm), so a file read and written unchanged comes
// out bit for bit the same.
#include "tools/poise-host/WavFile.h"

#include <algorithm>
#include <cstring>

#include "tools/poise-host/PlugModule.h"
#include "tools/poise-host/SampleKernels.h"

namespace {

constexpr float kIntToFloat = 0x1p-31f;
constexpr uint16_t kTagPcm = 1, kTagFloat = 3, kTagExtensible = 0xFFFE;
// The sub-format identifier's last 14 bytes, the same for PCM and float.
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Chunks looked at before the audio: a real file has a handful, a crafted one would make
// the walk crawl through the whole file eight bytes at a time.
constexpr int kMostChunks = 4096;
// Rates above this would overflow the header's byte rate.
constexpr uint32_t kHighestRate = 1u << 28;

uint16_t Get16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | P[1] << 8); }
uint32_t Get32(const uint8_t* P) {
  return static_cast<uint32_t>(P[0]) | static_cast<uint32_t>(P[1]) << 8 | static_cast<uint32_t>(P[2]) << 16 |
         static_cast<uint32_t>(P[3]) << 24;
}
void Put16(std::vector<uint8_t>& Out, uint32_t V) {
  Out.push_back(static_cast<uint8_t>(V));
  Out.push_back(static_cast<uint8_t>(V >> 8));
}
void Put32(std::vector<uint8_t>& Out, uint32_t V) {
  Put16(Out, V & 0xFFFF);
  Put16(Out, V >> 16);
}
void PutId(std::vector<uint8_t>& Out, const char* Id) {
  for (int i = 0; i < 4; ++i) Out.push_back(static_cast<uint8_t>(Id[i]));
}

// One integer sample of Width bytes at P, scaled to full scale at 2^31.
template <int Width>
int32_t SampleAt(const uint8_t* P) {
  uint32_t v = 0;
  for (int b = 0; b < Width; ++b) v |= static_cast<uint32_t>(P[b]) << (8 * (4 - Width + b));
  if constexpr (Width == 1) v ^= 0x80000000u;  // 8-bit samples are unsigned
  return static_cast<int32_t>(v);
}

// Samples of Width bytes each at Bytes (integer PCM, or 32-bit float when Float) into
// Stereo, each once for a stereo file and twice for a mono one. One loop per form, so that
// each is a plain loop the compiler vectorises.
template <int Width, bool Float, int Channels>
void Decode(const uint8_t* Bytes, size_t Samples, float* Stereo) {
  for (size_t i = 0; i < Samples; ++i) {
    const uint8_t* p = Bytes + i * Width;
    float v;
    if constexpr (Float) {
      const uint32_t bits = static_cast<uint32_t>(SampleAt<4>(p));
      std::memcpy(&v, &bits, sizeof v);
    } else {
      v = static_cast<float>(SampleAt<Width>(p)) * kIntToFloat;
    }
    if constexpr (Channels == 2) Stereo[i] = v;
    else Stereo[2 * i] = Stereo[2 * i + 1] = v;
  }
}

using TDecode = void (*)(const uint8_t* Bytes, size_t Samples, float* Stereo);

template <int Channels>
TDecode DecoderFor(const TWavFormat& Format) {
  if (Format.Float) return Decode<4, true, Channels>;
  switch (Format.Bits) {
    case 8:
      return Decode<1, false, Channels>;
    case 16:
      return Decode<2, false, Channels>;
    case 24:
      return Decode<3, false, Channels>;
    default:
      return Decode<4, false, Channels>;
  }
}

// The top Width bytes of each of Ints (scaled to 2^31), as the file keeps them.
template <int Width>
void Encode(const int* Ints, size_t Samples, uint8_t* Bytes) {
  for (size_t i = 0; i < Samples; ++i) {
    uint32_t v = static_cast<uint32_t>(Ints[i]);
    if constexpr (Width == 1) v ^= 0x80000000u;
    for (int b = 0; b < Width; ++b) Bytes[i * Width + b] = static_cast<uint8_t>(v >> (8 * (4 - Width + b)));
  }
}

}  // namespace

size_t TWavBytes::ReadAt(void* Data, size_t Size, uint64_t Offset) {
  const size_t n = Offset >= Bytes.size() ? 0 : std::min<size_t>(Size, Bytes.size() - Offset);
  if (n != 0) std::memcpy(Data, Bytes.data() + Offset, n);
  return n;
}

void TWavBytes::WriteAt(const void* Data, size_t Size, uint64_t Offset) {
  if (Size == 0) return;
  if (Bytes.size() < Offset + Size) Bytes.resize(Offset + Size);
  std::memcpy(Bytes.data() + Offset, Data, Size);
}

TWavReader::TWavReader(TWavSource& Source, const std::string& Path) : FSource(Source), FPath(Path) {
  const uint64_t length = FSource.Length();
  uint8_t riff[12];
  if (FSource.ReadAt(riff, sizeof riff, 0) != sizeof riff || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    Fail("it is no WAV file");
  bool haveFormat = false;
  uint64_t offset = sizeof riff;
  for (int chunks = 0;; ++chunks) {
    uint8_t head[8];
    if (chunks == kMostChunks) Fail("it has more chunks than a WAV file has before its audio");
    if (offset + sizeof head > length || FSource.ReadAt(head, sizeof head, offset) != sizeof head)
      Fail(haveFormat ? "it has no data chunk" : "it has no format chunk");
    const uint32_t size = Get32(head + 4);
    const uint64_t body = offset + sizeof head;
    const bool data = std::memcmp(head, "data", 4) == 0;
    if (!data && body + size > length) Fail("a chunk before its audio runs past the end of the file");
    if (std::memcmp(head, "fmt ", 4) == 0) {
      uint8_t fmt[40] = {};
      if (size < 16) Fail("its format chunk is too short");
      const size_t want = std::min<size_t>(size, sizeof fmt);
      if (FSource.ReadAt(fmt, want, body) != want) Fail("its format chunk is cut off");
      uint16_t tag = Get16(fmt);
      const uint16_t channels = Get16(fmt + 2), align = Get16(fmt + 12), bits = Get16(fmt + 14);
      const uint32_t rate = Get32(fmt + 4);
      if (tag == kTagExtensible) {
        if (want < 40 || Get16(fmt + 16) < 22) Fail("its extensible format chunk is too short");
        if (std::memcmp(fmt + 26, kSubFormatTail, sizeof kSubFormatTail) != 0) Fail("its sample format is unknown");
        tag = Get16(fmt + 24);
      }
      if (channels < 1 || channels > 2)
        throw EHostError(FPath + " has " + std::to_string(channels) + " channels; only mono and stereo can be processed");
      if (rate < 1 || rate > kHighestRate) Fail("its sample rate (" + std::to_string(rate) + " Hz) is out of range");
      const bool pcm = tag == kTagPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
      if (!pcm && !(tag == kTagFloat && bits == 32))
        Fail("its samples (format " + std::to_string(tag) + ", " + std::to_string(bits) +
             " bits) are not PCM of 8 to 32 bits or 32-bit float");
      if (align != channels * bits / 8) Fail("its frame size (" + std::to_string(align) + " bytes) does not fit its samples");
      FFormat = {static_cast<int>(channels), static_cast<int>(rate), static_cast<int>(bits), tag == kTagFloat};
      haveFormat = true;
    } else if (data) {
      if (!haveFormat) Fail("its data chunk comes before its format chunk");
      FDataOffset = body;
      const uint64_t bytes = std::min<uint64_t>(size, length - body);
      FFrames = static_cast<int64_t>(bytes / static_cast<uint64_t>(FFormat.Channels * FFormat.Bits / 8));
      return;
    }
    // Chunks are padded to an even length.
    offset = body + size + (size & 1);
  }
}

void TWavReader::Fail(const std::string& Why) const { throw EHostError("cannot read " + FPath + ": " + Why); }

int64_t TWavReader::Read(float* Stereo, int64_t MaxFrames) {
  const int channels = FFormat.Channels, width = FFormat.Bits / 8, frameBytes = channels * width;
  const int64_t want = std::min(MaxFrames, FFrames - FDone);
  if (want <= 0) return 0;
  FBytes.resize(static_cast<size_t>(want * frameBytes));
  const size_t got = FSource.ReadAt(FBytes.data(), FBytes.size(), FDataOffset + static_cast<uint64_t>(FDone * frameBytes));
  // A file that shrank while it was read ends where it ends now.
  const int64_t frames = static_cast<int64_t>(got / static_cast<size_t>(frameBytes));
  const size_t samples = static_cast<size_t>(frames * channels);
  (channels == 2 ? DecoderFor<2>(FFormat) : DecoderFor<1>(FFormat))(FBytes.data(), samples, Stereo);
  FDone = frames == want ? FDone + frames : FFrames;
  return frames;
}

TWavWriter::TWavWriter(TWavSink& Sink, const std::string& Path, const TWavFormat& Format)
    : FSink(Sink), FPath(Path), FFormat(Format) {
  const std::vector<uint8_t> header = Header();
  FHeaderBytes = header.size();
  FSink.WriteAt(header.data(), header.size(), 0);
}

std::vector<uint8_t> TWavWriter::Header() const {
  const uint32_t align = static_cast<uint32_t>(FFormat.Channels * FFormat.Bits / 8);
  std::vector<uint8_t> h;
  PutId(h, "RIFF");
  Put32(h, 0);  // set below
  PutId(h, "WAVE");
  PutId(h, "fmt ");
  Put32(h, FFormat.Float ? 18 : 16);
  Put16(h, FFormat.Float ? kTagFloat : kTagPcm);
  Put16(h, static_cast<uint32_t>(FFormat.Channels));
  Put32(h, static_cast<uint32_t>(FFormat.Rate));
  Put32(h, static_cast<uint32_t>(FFormat.Rate) * align);
  Put16(h, align);
  Put16(h, static_cast<uint32_t>(FFormat.Bits));
  if (FFormat.Float) {
    // Samples that are not PCM come with their frame count.
    Put16(h, 0);
    PutId(h, "fact");
    Put32(h, 4);
    Put32(h, static_cast<uint32_t>(FDataBytes / align));
  }
  PutId(h, "data");
  Put32(h, static_cast<uint32_t>(FDataBytes));
  const uint64_t riff = h.size() - 8 + FDataBytes + (FDataBytes & 1);
  for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  return h;
}

void TWavWriter::Write(const float* Stereo, int64_t Frames) {
  const int channels = FFormat.Channels, width = FFormat.Bits / 8;
  const size_t samples = static_cast<size_t>(Frames * channels);
  const uint64_t bytes = samples * static_cast<size_t>(width);
  // The RIFF size counts the header after its first eight bytes and a pad byte.
  if (FHeaderBytes - 8 + FDataBytes + bytes + 1 > 0xFFFFFFFFu)
    throw EHostError("cannot write " + FPath + ": a WAV file holds at most 4 GiB of audio");
  if (bytes == 0) return;
  FBytes.resize(static_cast<size_t>(bytes));
  const size_t stride = channels == 2 ? 1 : 2;
  // Float samples go as their bits, integer ones rounded to the file's depth.
  FInts.resize(samples);
  if (FFormat.Float) {
    for (size_t i = 0; i < samples; ++i) std::memcpy(&FInts[i], &Stereo[i * stride], sizeof(float));
  } else {
    ToPcm(Stereo, stride, samples, FFormat.Bits, FInts.data());
  }
  switch (width) {
    case 1:
      Encode<1>(FInts.data(), samples, FBytes.data());
      break;
    case 2:
      Encode<2>(FInts.data(), samples, FBytes.data());
      break;
    case 3:
      Encode<3>(FInts.data(), samples, FBytes.data());
      break;
    default:
      Encode<4>(FInts.data(), samples, FBytes.data());
  }
  FSink.WriteAt(FBytes.data(), FBytes.size(), FHeaderBytes + FDataBytes);
  FDataBytes += bytes;
}

void TWavWriter::Close() {
  const std::vector<uint8_t> header = Header();
  if (FDataBytes & 1) {
    const uint8_t pad = 0;
    FSink.WriteAt(&pad, 1, FHeaderBytes + FDataBytes);
  }
  FSink.WriteAt(header.data(), header.size(), 0);
}
