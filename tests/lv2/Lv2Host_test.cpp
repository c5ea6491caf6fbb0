// The bundle driven by a host made with liblilv, as a DAW drives it: found in the bundle,
// instantiated with a URID map, run in blocks of several sizes, its state saved and
// restored through lilv, two instances at once. Its output is checked bit for bit against
// the module driven directly through its binary interface.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "lv2/PoiseLv2.h"
#include "tools/poise-host/PlugModule.h"
#include "tools/poise-host/RecordingHost.h"

// Counts the allocations made on the thread that arms the counter.
namespace {
thread_local bool tCounting = false;
std::atomic<int> gAllocations{0};
}  // namespace

// GCC takes the free below for one of memory from the replaced new, which it is.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t Size) {
  if (tCounting) ++gAllocations;
  if (void* p = std::malloc(Size != 0 ? Size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* Memory) noexcept { std::free(Memory); }
void operator delete(void* Memory, size_t) noexcept { std::free(Memory); }

namespace {

const std::string kBundle = POISE_BINARY_DIR "/lv2/poise.lv2/";
constexpr int kRate = 48000;

// A URID map and unmap over a list of the URIs seen.
class TUridMap {
 public:
  LV2_URID_Map Map{this, MapUri};
  LV2_URID_Unmap Unmap{this, UnmapUrid};
  LV2_Feature MapFeature{LV2_URID__map, &Map};
  LV2_Feature UnmapFeature{LV2_URID__unmap, &Unmap};
  const LV2_Feature* Features[3] = {&MapFeature, &UnmapFeature, nullptr};

 private:
  static LV2_URID MapUri(LV2_URID_Map_Handle Handle, const char* Uri) {
    auto& uris = static_cast<TUridMap*>(Handle)->FUris;
    auto it = std::find(uris.begin(), uris.end(), Uri);
    if (it == uris.end()) it = uris.insert(uris.end(), Uri);
    return static_cast<LV2_URID>(it - uris.begin() + 1);
  }
  static const char* UnmapUrid(LV2_URID_Unmap_Handle Handle, LV2_URID Urid) {
    auto& uris = static_cast<TUridMap*>(Handle)->FUris;
    return Urid >= 1 && Urid <= uris.size() ? uris[Urid - 1].c_str() : nullptr;
  }
  std::vector<std::string> FUris;
};

// A stereo signal with an offset on each channel, planar.
struct TSignal {
  std::vector<float> Left, Right;
  explicit TSignal(int Frames) : Left(Frames), Right(Frames) {
    for (int i = 0; i < Frames; ++i) {
      Left[i] = 0.25f + 0.5f * std::sin(0.05f * i);
      Right[i] = -0.15f + 0.3f * std::sin(0.031f * i + 1);
    }
  }
};

// The module without the bundle: a host object, the sample rate, a reset, RenderEffect.
struct TDirectModule {
  TPlugModule Module{POISE_BINARY_DIR "/bin/KelvoPlug_x64.so"};
  TRecordingHost Host;
  TKelvoPlugObject* Plug = Module.CreateInstance(Host.Host(), 1);
  TDirectModule() {
    Plug->Slots->HostMessage(Plug, pmSampleRate, 0, kRate);
    Plug->Slots->HostMessage(Plug, pmReset, 0, 0);
  }
  ~TDirectModule() { Plug->Slots->Dispose(Plug); }
  void SetStatus(int Value) { Plug->Slots->ParamAccess(Plug, 0, Value, paSet); }
  // Renders one host block as the bundle does, in pieces of at most PieceFrames.
  void Render(const float* Left, const float* Right, float* OutLeft, float* OutRight, int Frames) {
    std::vector<float> in(2 * Frames), out(2 * Frames);
    for (int i = 0; i < Frames; ++i) in[2 * i] = Left[i], in[2 * i + 1] = Right[i];
    for (int done = 0; done < Frames; done += TPoiseLv2::PieceFrames) {
      int n = std::min<int>(TPoiseLv2::PieceFrames, Frames - done);
      Plug->Slots->RenderEffect(Plug, in.data() + 2 * done, out.data() + 2 * done, n);
    }
    for (int i = 0; i < Frames; ++i) OutLeft[i] = out[2 * i], OutRight[i] = out[2 * i + 1];
  }
};

class Lv2HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FWorld = lilv_world_new();
    LilvNode* bundle = lilv_new_file_uri(FWorld, nullptr, kBundle.c_str());
    lilv_world_load_bundle(FWorld, bundle);
    lilv_node_free(bundle);
    LilvNode* uri = lilv_new_uri(FWorld, TPoiseLv2::URI);
    FPlugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(FWorld), uri);
    lilv_node_free(uri);
    ASSERT_NE(FPlugin, nullptr) << "the bundle " << kBundle << " does not describe " << TPoiseLv2::URI;
  }
  void TearDown() override { lilv_world_free(FWorld); }

  // One instance with its port buffers; the outputs may be the inputs (in place).
  struct TInstance {
    LilvInstance* Instance = nullptr;
    std::vector<float> InLeft, InRight, OwnOutLeft, OwnOutRight;
    float* OutLeft = nullptr;
    float* OutRight = nullptr;
    float Status = 1, Enabled = 1;

    TInstance(const LilvPlugin* Plugin, const LV2_Feature* const* Features, int MaxFrames, bool InPlace)
        : InLeft(MaxFrames), InRight(MaxFrames), OwnOutLeft(MaxFrames), OwnOutRight(MaxFrames) {
      Instance = lilv_plugin_instantiate(Plugin, kRate, Features);
      if (Instance == nullptr) return;
      OutLeft = InPlace ? InLeft.data() : OwnOutLeft.data();
      OutRight = InPlace ? InRight.data() : OwnOutRight.data();
      lilv_instance_connect_port(Instance, TPoiseLv2::InLeft, InLeft.data());
      lilv_instance_connect_port(Instance, TPoiseLv2::InRight, InRight.data());
      lilv_instance_connect_port(Instance, TPoiseLv2::OutLeft, OutLeft);
      lilv_instance_connect_port(Instance, TPoiseLv2::OutRight, OutRight);
      lilv_instance_connect_port(Instance, TPoiseLv2::StatusPort, &Status);
      lilv_instance_connect_port(Instance, TPoiseLv2::EnabledPort, &Enabled);
      lilv_instance_activate(Instance);
    }
    ~TInstance() {
      if (Instance == nullptr) return;
      lilv_instance_deactivate(Instance);
      lilv_instance_free(Instance);
    }
    // Copies Frames of the signal from Start into the inputs and runs them.
    void Run(const TSignal& Signal, int Start, int Frames) {
      std::copy_n(Signal.Left.begin() + Start, Frames, InLeft.begin());
      std::copy_n(Signal.Right.begin() + Start, Frames, InRight.begin());
      lilv_instance_run(Instance, Frames);
    }
  };

  LilvWorld* FWorld = nullptr;
  const LilvPlugin* FPlugin = nullptr;
  TUridMap FUrids;
};

bool SameBits(const float* A, const float* B, int Frames) { return std::memcmp(A, B, sizeof(float) * Frames) == 0; }

struct TBlockCase {
  int Block;
  bool InPlace;
};

void PrintTo(const TBlockCase& C, std::ostream* Out) { *Out << C.Block << (C.InPlace ? " frames in place" : " frames"); }

class Lv2BlockTest : public Lv2HostTest, public ::testing::WithParamInterface<TBlockCase> {};

// Status switches Off and back On through the port part-way; the module hears it at the
// same frames in both runs.
TEST_P(Lv2BlockTest, OutputEqualsTheModuleDrivenDirectly) {
  const auto [block, inPlace] = GetParam();
  const int blocks = std::max(3, 12000 / block);
  TSignal signal(block * blocks);
  TInstance lv2(FPlugin, FUrids.Features, block, inPlace);
  ASSERT_NE(lv2.Instance, nullptr);
  TDirectModule direct;
  std::vector<float> left(block), right(block);
  for (int b = 0; b < blocks; ++b) {
    const int status = b == blocks / 3 ? 0 : 1;
    lv2.Status = static_cast<float>(status);
    direct.SetStatus(status);
    lv2.Run(signal, b * block, block);
    direct.Render(&signal.Left[b * block], &signal.Right[b * block], left.data(), right.data(), block);
    ASSERT_TRUE(SameBits(lv2.OutLeft, left.data(), block)) << "left, block " << b;
    ASSERT_TRUE(SameBits(lv2.OutRight, right.data(), block)) << "right, block " << b;
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, Lv2BlockTest,
                         ::testing::Values(TBlockCase{1, false}, TBlockCase{64, true}, TBlockCase{4096, false},
                                           TBlockCase{4096, true}, TBlockCase{5003, true}),
                         [](const ::testing::TestParamInfo<TBlockCase>& Info) {
                           return std::to_string(Info.param.Block) + (Info.param.InPlace ? "InPlace" : "");
                         });

// Bypassed, the outputs are the inputs; the filter keeps running underneath, so switching
// back in goes on as if it had never been bypassed.
TEST_F(Lv2HostTest, BypassCopiesExactlyAndTheFilterKeepsUp) {
  const int block = 256;
  TSignal signal(block * 40);
  TInstance lv2(FPlugin, FUrids.Features, block, true);
  ASSERT_NE(lv2.Instance, nullptr);
  TDirectModule direct;
  std::vector<float> left(block), right(block);
  for (int b = 0; b < 40; ++b) {
    lv2.Enabled = b < 20 ? 0.0f : 1.0f;
    lv2.Run(signal, b * block, block);
    direct.Render(&signal.Left[b * block], &signal.Right[b * block], left.data(), right.data(), block);
    const float* wantLeft = b < 20 ? &signal.Left[b * block] : left.data();
    const float* wantRight = b < 20 ? &signal.Right[b * block] : right.data();
    ASSERT_TRUE(SameBits(lv2.OutLeft, wantLeft, block)) << "block " << b;
    ASSERT_TRUE(SameBits(lv2.OutRight, wantRight, block)) << "block " << b;
  }
}

// Two instances, one On and one Off, run turn about; the second is made and freed on
// threads of its own, as hosts that instantiate in a worker do.
TEST_F(Lv2HostTest, TwoInstancesSideBySide) {
  const int block = 512;
  TSignal signal(block * 20);
  TInstance on(FPlugin, FUrids.Features, block, false);
  std::unique_ptr<TInstance> off;
  std::thread([&] { off = std::make_unique<TInstance>(FPlugin, FUrids.Features, block, false); }).join();
  ASSERT_NE(on.Instance, nullptr);
  ASSERT_NE(off->Instance, nullptr);
  off->Status = 0;
  TDirectModule direct;
  std::vector<float> left(block), right(block);
  for (int b = 0; b < 20; ++b) {
    on.Run(signal, b * block, block);
    off->Run(signal, b * block, block);
    direct.Render(&signal.Left[b * block], &signal.Right[b * block], left.data(), right.data(), block);
    ASSERT_TRUE(SameBits(on.OutLeft, left.data(), block) && SameBits(on.OutRight, right.data(), block)) << b;
    ASSERT_TRUE(SameBits(off->OutLeft, &signal.Left[b * block], block)) << b;
    ASSERT_TRUE(SameBits(off->OutRight, &signal.Right[b * block], block)) << b;
  }
  std::thread([&] { off.reset(); }).join();
}

// Blocks longer than the interleaving buffers and a Status change: still no allocation.
TEST_F(Lv2HostTest, RunDoesNotAllocate) {
  const int block = 3 * TPoiseLv2::PieceFrames + 7;
  TSignal signal(block);
  TInstance lv2(FPlugin, FUrids.Features, block, false);
  ASSERT_NE(lv2.Instance, nullptr);
  std::copy(signal.Left.begin(), signal.Left.end(), lv2.InLeft.begin());
  std::copy(signal.Right.begin(), signal.Right.end(), lv2.InRight.begin());
  gAllocations = 0;
  tCounting = true;
  for (float status : {1.0f, 0.0f, 1.0f}) {
    lv2.Status = status;
    lilv_instance_run(lv2.Instance, block);
    lv2.Enabled = 1.0f - lv2.Enabled;
  }
  tCounting = false;
  EXPECT_EQ(gAllocations.load(), 0);
}

// Saved through lilv as a DAW saves it (Turtle text), restored into a new instance whose
// port still says On: the restored module is Off, since the saved bytes say so.
TEST_F(Lv2HostTest, StateRoundTripThroughLilv) {
  TSignal signal(64);
  TInstance first(FPlugin, FUrids.Features, 64, false);
  ASSERT_NE(first.Instance, nullptr);
  first.Status = 0;
  first.Run(signal, 0, 64);
  LilvState* saved = lilv_state_new_from_instance(FPlugin, first.Instance, &FUrids.Map, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr, 0, FUrids.Features);
  ASSERT_NE(saved, nullptr);
  char* text = lilv_state_to_string(FWorld, &FUrids.Map, &FUrids.Unmap, saved, "urn:poise-test:state", nullptr);
  lilv_state_free(saved);
  ASSERT_NE(text, nullptr);
  const std::string turtle = text;
  // 01 00 00 00 00 00 00 00: version 1, Status 0.
  EXPECT_NE(turtle.find(TPoiseLv2::StateKeyURI), std::string::npos) << turtle;
  EXPECT_NE(turtle.find("AQAAAAAAAAA="), std::string::npos) << turtle;

  LilvState* loaded = lilv_state_new_from_string(FWorld, &FUrids.Map, text);
  lilv_free(text);
  ASSERT_NE(loaded, nullptr);
  TInstance second(FPlugin, FUrids.Features, 64, false);
  ASSERT_NE(second.Instance, nullptr);
  lilv_state_restore(loaded, second.Instance, nullptr, nullptr, 0, FUrids.Features);
  lilv_state_free(loaded);
  second.Run(signal, 0, 64);
  EXPECT_TRUE(SameBits(second.OutLeft, signal.Left.data(), 64));
  EXPECT_TRUE(SameBits(second.OutRight, signal.Right.data(), 64));
}

// The state slots called directly, with bytes and types a host might hand over.
struct TStateCase {
  const char* Name;
  std::vector<uint8_t> Bytes;
  bool ChunkType;
  LV2_State_Status Expected;
};

void PrintTo(const TStateCase& C, std::ostream* Out) { *Out << C.Name; }

class Lv2StateTest : public Lv2HostTest, public ::testing::WithParamInterface<TStateCase> {
 protected:
  struct TStore {
    std::vector<uint8_t> Bytes;
    uint32_t Type = 0;
    LV2_URID Key = 0;
    bool Present = true;
  };
  static LV2_State_Status Store(LV2_State_Handle Handle, uint32_t Key, const void* Value, size_t Size, uint32_t Type,
                                uint32_t) {
    auto* s = static_cast<TStore*>(Handle);
    s->Key = Key;
    s->Bytes.assign(static_cast<const uint8_t*>(Value), static_cast<const uint8_t*>(Value) + Size);
    s->Type = Type;
    return LV2_STATE_SUCCESS;
  }
  static const void* Retrieve(LV2_State_Handle Handle, uint32_t Key, size_t* Size, uint32_t* Type, uint32_t* Flags) {
    auto* s = static_cast<TStore*>(Handle);
    if (!s->Present || Key != s->Key) return nullptr;
    *Size = s->Bytes.size();
    *Type = s->Type;
    *Flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return s->Bytes.data();
  }
  static const LV2_State_Interface* StateOf(LilvInstance* Instance) {
    return static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(Instance, LV2_STATE__interface));
  }
};

TEST_P(Lv2StateTest, OnlyTheModulesOwnFormIsRestored) {
  const TStateCase& c = GetParam();
  TInstance lv2(FPlugin, FUrids.Features, 16, false);
  ASSERT_NE(lv2.Instance, nullptr);
  const LV2_State_Interface* state = StateOf(lv2.Instance);
  ASSERT_NE(state, nullptr);
  TStore saved;
  ASSERT_EQ(state->save(lilv_instance_get_handle(lv2.Instance), Store, &saved, 0, FUrids.Features), LV2_STATE_SUCCESS);
  EXPECT_EQ(saved.Bytes, (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(saved.Type, FUrids.Map.map(FUrids.Map.handle, LV2_ATOM__Chunk));

  TStore offered{c.Bytes, FUrids.Map.map(FUrids.Map.handle, c.ChunkType ? LV2_ATOM__Chunk : LV2_ATOM__String),
                 saved.Key, !c.Bytes.empty()};
  EXPECT_EQ(state->restore(lilv_instance_get_handle(lv2.Instance), Retrieve, &offered, 0, FUrids.Features), c.Expected);
  TStore after;
  state->save(lilv_instance_get_handle(lv2.Instance), Store, &after, 0, FUrids.Features);
  const uint8_t status = c.Expected == LV2_STATE_SUCCESS ? c.Bytes[4] : 1;
  EXPECT_EQ(after.Bytes, (std::vector<uint8_t>{1, 0, 0, 0, status, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Lv2StateTest,
    ::testing::Values(TStateCase{"Off", {1, 0, 0, 0, 0, 0, 0, 0}, true, LV2_STATE_SUCCESS},
                      TStateCase{"NewerVersion", {2, 0, 0, 0, 0, 0, 0, 0}, true, LV2_STATE_ERR_BAD_TYPE},
                      TStateCase{"VersionZero", {0, 0, 0, 0, 0, 0, 0, 0}, true, LV2_STATE_ERR_BAD_TYPE},
                      TStateCase{"Short", {1, 0, 0, 0}, true, LV2_STATE_ERR_BAD_TYPE},
                      TStateCase{"Long", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, LV2_STATE_ERR_BAD_TYPE},
                      TStateCase{"NotAChunk", {1, 0, 0, 0, 0, 0, 0, 0}, false, LV2_STATE_ERR_BAD_TYPE},
                      TStateCase{"Missing", {}, true, LV2_STATE_ERR_NO_PROPERTY}),
    [](const ::testing::TestParamInfo<TStateCase>& Info) { return std::string(Info.param.Name); });

// Without a URID map there is nothing to key the state with; the instance still runs.
TEST_F(Lv2HostTest, StateWithoutAMapIsRefused) {
  TInstance lv2(FPlugin, nullptr, 16, false);
  ASSERT_NE(lv2.Instance, nullptr);
  auto* state = static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(lv2.Instance, LV2_STATE__interface));
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->save(lilv_instance_get_handle(lv2.Instance), nullptr, nullptr, 0, nullptr), LV2_STATE_ERR_NO_FEATURE);
}

// A bundle path without the module and unusable rates give no instance and say why.
TEST(Lv2Instantiate, FailsCleanly) {
  void* library = dlopen((kBundle + "poise-lv2.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
  ASSERT_NE(entry, nullptr);
  const LV2_Descriptor* descriptor = entry(0);
  ASSERT_NE(descriptor, nullptr);
  EXPECT_STREQ(descriptor->URI, TPoiseLv2::URI);
  EXPECT_EQ(entry(1), nullptr);
  struct TCase {
    const char* Bundle;
    double Rate;
    const char* Reason;
  };
  const std::string empty = ::testing::TempDir();
  for (const TCase& c : {TCase{empty.c_str(), 48000, "cannot load the module"}, TCase{nullptr, 48000, "no bundle path"},
                         TCase{kBundle.c_str(), 0, "sample rate"}, TCase{kBundle.c_str(), NAN, "sample rate"}}) {
    ::testing::internal::CaptureStderr();
    LV2_Handle handle = descriptor->instantiate(descriptor, c.Rate, c.Bundle, nullptr);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(handle, nullptr) << c.Reason;
    EXPECT_NE(said.find(c.Reason), std::string::npos) << said;
  }
  dlclose(library);
}

}  // namespace
