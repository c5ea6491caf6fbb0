// The plug-in library of the bundle. The host's channels are copied into interleaved
// frames, rendered by the module, and copied back out; every input of a piece is read
// before any output of it is written, so ports may share buffers in any combination.
// No C++ exception leaves the library: every slot catches at its edge.
#include "lv2/PoiseLv2.h"

#include <lv2/atom/atom.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>

#include "lv2/Lv2Support.h"
#include "tools/poise-host/MemoryStream.h"

namespace {

void InterleavePlain(const float* __restrict Left, const float* __restrict Right, float* __restrict Frames,
                     uint32_t Count) {
  for (size_t i = 0; i < Count; ++i) {
    Frames[2 * i] = Left[i];
    Frames[2 * i + 1] = Right[i];
  }
}

void DeinterleavePlain(const float* __restrict Frames, float* __restrict Left, float* __restrict Right,
                       uint32_t Count) {
  for (size_t i = 0; i < Count; ++i) {
    Left[i] = Frames[2 * i];
    Right[i] = Frames[2 * i + 1];
  }
}

#if defined(__x86_64__)
// Eight frames a step: the copies are all the wrapper adds to the module's own work.
__attribute__((target("avx"))) void InterleaveAvx(const float* __restrict Left, const float* __restrict Right,
                                                  float* __restrict Frames, uint32_t Count) {
  uint32_t i = 0;
  for (; i + 8 <= Count; i += 8) {
    const __m256 left = _mm256_loadu_ps(Left + i), right = _mm256_loadu_ps(Right + i);
    const __m256 low = _mm256_unpacklo_ps(left, right), high = _mm256_unpackhi_ps(left, right);
    _mm256_storeu_ps(Frames + 2 * i, _mm256_permute2f128_ps(low, high, 0x20));
    _mm256_storeu_ps(Frames + 2 * i + 8, _mm256_permute2f128_ps(low, high, 0x31));
  }
  InterleavePlain(Left + i, Right + i, Frames + 2 * i, Count - i);
}

__attribute__((target("avx"))) void DeinterleaveAvx(const float* __restrict Frames, float* __restrict Left,
                                                    float* __restrict Right, uint32_t Count) {
  uint32_t i = 0;
  for (; i + 8 <= Count; i += 8) {
    const __m256 first = _mm256_loadu_ps(Frames + 2 * i), second = _mm256_loadu_ps(Frames + 2 * i + 8);
    const __m256 low = _mm256_permute2f128_ps(first, second, 0x20), high = _mm256_permute2f128_ps(first, second, 0x31);
    _mm256_storeu_ps(Left + i, _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm256_storeu_ps(Right + i, _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
  }
  DeinterleavePlain(Frames + 2 * i, Left + i, Right + i, Count - i);
}

bool HasAvx() { return __builtin_cpu_supports("avx"); }
#else
bool HasAvx() { return false; }
constexpr auto InterleaveAvx = InterleavePlain;
constexpr auto DeinterleaveAvx = DeinterleavePlain;
#endif

// A toggled port is on above zero.
bool IsOn(const float* Port, bool Unconnected) { return Port != nullptr ? *Port > 0.0f : Unconnected; }

LV2_URID_Map* MapOf(const LV2_Feature* const* Features) {
  return static_cast<LV2_URID_Map*>(const_cast<void*>(FeatureData(Features, LV2_URID__map)));
}

// Without the host's log (or its URID map) messages go to stderr.
LV2_Log_Logger LoggerOf(const LV2_Feature* const* Features) {
  LV2_Log_Logger log{};
  lv2_log_logger_init(&log, MapOf(Features), static_cast<LV2_Log_Log*>(const_cast<void*>(FeatureData(Features, LV2_LOG__log))));
  return log;
}

int32_t WholeRate(double SampleRate) {
  if (!(SampleRate >= 1.0 && SampleRate <= 1e7)) throw EHostError("the sample rate is out of range");
  return static_cast<int32_t>(std::lround(SampleRate));
}

}  // namespace

TPoiseLv2::TPoiseLv2(const char* BundlePath, double SampleRate, const LV2_Feature* const* Features)
    : FModule(BundleModulePath(BundlePath)),
      FLog(LoggerOf(Features)),
      FInterleave(HasAvx() ? InterleaveAvx : InterleavePlain),
      FDeinterleave(HasAvx() ? DeinterleaveAvx : DeinterleavePlain) {
  const int32_t rate = WholeRate(SampleRate);
  if (LV2_URID_Map* map = MapOf(Features)) {
    FStateKey = map->map(map->handle, StateKeyURI);
    FChunkType = map->map(map->handle, LV2_ATOM__Chunk);
  }
  FPlug = FModule.CreateInstance(FHost.Host(), reinterpret_cast<TKelvoHostTag>(this));
  try {
    FPlug->Slots->HostMessage(FPlug, pmSampleRate, 0, rate);
  } catch (...) {
    FPlug->Slots->Dispose(FPlug);
    throw;
  }
}

TPoiseLv2::~TPoiseLv2() {
  try {
    FPlug->Slots->Dispose(FPlug);
  } catch (...) {
    lv2_log_error(&FLog, "Kelvo Poise: the module failed to free its instance: %s\n", Reason());
  }
}

void TPoiseLv2::ConnectPort(uint32_t Port, void* Data) {
  switch (Port) {
    case InLeft:
    case InRight:
      FIn[Port - InLeft] = static_cast<const float*>(Data);
      break;
    case OutLeft:
    case OutRight:
      FOut[Port - OutLeft] = static_cast<float*>(Data);
      break;
    case StatusPort:
      FStatus = static_cast<const float*>(Data);
      break;
    case EnabledPort:
      FEnabled = static_cast<const float*>(Data);
      break;
    default:
      break;
  }
}

void TPoiseLv2::Activate() { FPlug->Slots->HostMessage(FPlug, pmReset, 0, 0); }

void TPoiseLv2::Run(uint32_t Frames) {
  if (FIn[0] == nullptr || FIn[1] == nullptr || FOut[0] == nullptr || FOut[1] == nullptr) return;
  const int32_t status = IsOn(FStatus, FSentStatus != 0) ? 1 : 0;
  if (status != FSentStatus) {
    FPlug->Slots->ParamAccess(FPlug, 0, status, paSet);
    FSentStatus = status;
  }
  // Bypassed, the module still follows the signal (into a buffer nobody hears), so that
  // switching back in continues from a settled filter instead of starting over.
  float* rendered = IsOn(FEnabled, true) ? FFrames : FUnheard;
  for (uint32_t done = 0; done < Frames;) {
    const uint32_t n = std::min(PieceFrames, Frames - done);
    FInterleave(FIn[0] + done, FIn[1] + done, FFrames, n);
    FPlug->Slots->RenderEffect(FPlug, FFrames, rendered, static_cast<int32_t>(n));
    FDeinterleave(FFrames, FOut[0] + done, FOut[1] + done, n);
    done += n;
  }
}

void TPoiseLv2::Silence(uint32_t Frames) {
  for (float* out : FOut)
    if (out != nullptr) std::memset(out, 0, sizeof(float) * Frames);
}

std::vector<uint8_t> TPoiseLv2::SaveState() const {
  TMemoryStream stream;
  FPlug->Slots->StreamState(FPlug, stream.Stream(), true);
  return stream.Bytes();
}

bool TPoiseLv2::RestoreState(const uint8_t* Bytes, size_t Size) {
  // The module reads what it is given, short or long, of any version up to its own; only
  // the form it writes itself is taken, so that foreign bytes change nothing.
  const std::vector<uint8_t> own = SaveState();
  const size_t versionBytes = std::min<size_t>(own.size(), 4);
  if (Bytes == nullptr || Size != own.size() || std::memcmp(Bytes, own.data(), versionBytes) != 0) return false;
  TMemoryStream stream(std::vector<uint8_t>(Bytes, Bytes + Size));
  FPlug->Slots->StreamState(FPlug, stream.Stream(), false);
  return true;
}

LV2_State_Status TPoiseLv2::Save(LV2_Handle Instance, LV2_State_Store_Function Store, LV2_State_Handle Handle,
                                 uint32_t, const LV2_Feature* const*) {
  auto* self = static_cast<TPoiseLv2*>(Instance);
  if (self->FStateKey == 0) return LV2_STATE_ERR_NO_FEATURE;
  try {
    const std::vector<uint8_t> bytes = self->SaveState();
    return Store(Handle, self->FStateKey, bytes.data(), bytes.size(), self->FChunkType,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
  } catch (...) {
    lv2_log_error(&self->FLog, "Kelvo Poise: the state cannot be saved: %s\n", Reason());
  }
  return LV2_STATE_ERR_UNKNOWN;
}

LV2_State_Status TPoiseLv2::Restore(LV2_Handle Instance, LV2_State_Retrieve_Function Retrieve,
                                    LV2_State_Handle Handle, uint32_t, const LV2_Feature* const*) {
  auto* self = static_cast<TPoiseLv2*>(Instance);
  if (self->FStateKey == 0) return LV2_STATE_ERR_NO_FEATURE;
  size_t size = 0;
  uint32_t type = 0, flags = 0;
  const void* data = Retrieve(Handle, self->FStateKey, &size, &type, &flags);
  if (data == nullptr) return LV2_STATE_ERR_NO_PROPERTY;
  try {
    if (type == self->FChunkType && self->RestoreState(static_cast<const uint8_t*>(data), size))
      return LV2_STATE_SUCCESS;
    lv2_log_warning(&self->FLog, "Kelvo Poise: the saved state is of another kind, version or length; nothing was restored\n");
    return LV2_STATE_ERR_BAD_TYPE;
  } catch (...) {
    lv2_log_error(&self->FLog, "Kelvo Poise: the state cannot be restored: %s\n", Reason());
  }
  return LV2_STATE_ERR_UNKNOWN;
}

namespace {

// Discovery or instantiation thread. The answer is owned by the library and freed by
// Cleanup; null when the instance cannot be made, with the reason in the host's log.
LV2_Handle Instantiate(const LV2_Descriptor*, double SampleRate, const char* BundlePath,
                       const LV2_Feature* const* Features) {
  try {
    return new TPoiseLv2(BundlePath, SampleRate, Features);
  } catch (...) {
    LV2_Log_Logger log = LoggerOf(Features);
    lv2_log_error(&log, "Kelvo Poise: cannot instantiate: %s\n", Reason());
  }
  return nullptr;
}

// Audio or instantiation thread; Data stays the host's.
void ConnectPort(LV2_Handle Instance, uint32_t Port, void* Data) {
  static_cast<TPoiseLv2*>(Instance)->ConnectPort(Port, Data);
}

// Instantiation thread.
void Activate(LV2_Handle Instance) {
  try {
    static_cast<TPoiseLv2*>(Instance)->Activate();
  } catch (...) {
    // The filter keeps its state; nothing else is at stake.
  }
}

// Audio thread; reads and writes only the connected buffers.
void Run(LV2_Handle Instance, uint32_t Frames) {
  auto* self = static_cast<TPoiseLv2*>(Instance);
  try {
    self->Run(Frames);
  } catch (...) {
    self->Silence(Frames);
  }
}

// Instantiation thread; Instance is invalid afterwards.
void Cleanup(LV2_Handle Instance) { delete static_cast<TPoiseLv2*>(Instance); }

// Any thread; the answer is static.
const void* ExtensionData(const char* URI) {
  static const LV2_State_Interface state = {TPoiseLv2::Save, TPoiseLv2::Restore};
  return URI != nullptr && std::strcmp(URI, LV2_STATE__interface) == 0 ? &state : nullptr;
}

}  // namespace

// Discovery thread; the descriptor is static and outlives every instance.
extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t Index) {
  static const LV2_Descriptor descriptor = {
      .URI = TPoiseLv2::URI,
      .instantiate = Instantiate,
      .connect_port = ConnectPort,
      .activate = Activate,
      .run = Run,
      .deactivate = nullptr,
      .cleanup = Cleanup,
      .extension_data = ExtensionData,
  };
  return Index == 0 ? &descriptor : nullptr;
}
