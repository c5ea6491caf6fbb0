// The parent never loads the module: it starts one child process per check (CheckProcess)
// and reads the child's verdict, so whatever the module does to its process (a crash, a
// hang, a thread left running, an exception) ends with that child. A child loads the module
// afresh, runs its check against what a strict host expects, and leaves at once so that
// nothing of the module runs at its exit.
#include "tools/poise-host/Validate.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>
#include <thread>
#include <tuple>

#include "platform/win/IdleHandlers.h"
#include "platform/win/Windows.h"
#include "tools/poise-host/AllocationCounter.h"
#include "tools/poise-host/CheckProcess.h"
#include "tools/poise-host/CommandLine.h"
#include "tools/poise-host/HostWindow.h"
#include "tools/poise-host/MemoryStream.h"
#include "tools/poise-host/PlugModule.h"
#include "tools/poise-host/RecordingHost.h"

namespace {

// The parent passes Module, Seed and Quick on to each child it starts. RunCheck and VerdictTo are
// either both set or both empty; ParseValidate refuses anything else.
struct TValidateOptions {
  std::string Module;
  uint32_t Seed = 1;
  bool Quick = false;
  // Set in a child that the platform started as a program of its own: the one check it runs
  // and where its verdict goes.
  std::string RunCheck, VerdictTo;
};

// A check's verdict other than a pass.
struct ECheckFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Kept apart from ECheckFailed so that VerdictHere can tell the two by type. A check throws it
// when its question cannot be asked here, for instance when the module has no parameter to switch.
struct ECheckSkipped : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Why is built by the caller on every call, also when Condition holds. An expression inside the
// message must therefore be valid in the passing case too, and a null check needs a Require of its
// own before a later one reads through the pointer.
void Require(bool Condition, const std::string& Why) {
  if (!Condition) throw ECheckFailed(Why);
}

// A negative value is widened to 64 bits first, so -1 prints as 0x followed by sixteen F digits.
// That is 18 characters and fits the buffer.
std::string Hex(intptr_t Value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(Value));
  return text;
}

// What a child check works with: the module it loaded and the run's options.
struct TContext {
  // Both references point at objects that VerdictHere keeps for the length of the check. Random
  // starts from the seed in every check, so one check's draws do not depend on which others ran.
  const TValidateOptions& Options;
  TPlugModule& Module;
  std::mt19937 Random;
};

// One instance with a recording host of its own, disposed when it goes.
class TInstance {
 public:
  // Setup may give the host its answers before the instance is made.
  explicit TInstance(TContext& C, TKelvoHostTag Tag = 0x5A17, const std::function<void(TRecordingHost&)>& Setup = {}) {
    // The plug-in may call its host while it is being constructed, so the answers have to be in
    // place before CreateInstance.
    if (Setup) Setup(Host);
    Plug = C.Module.CreateInstance(Host.Host(), Tag);
    // Calls[0] up to this index were made during construction. CheckConstruction judges just
    // those, whatever the instance sends later.
    ConstructionCalls = Host.Calls.size();
  }
  // Runs before the members are destroyed, so Host is still there for calls the plug-in makes
  // while being disposed.
  ~TInstance() { Plug->Slots->Dispose(Plug); }
  TInstance(const TInstance&) = delete;
  TInstance& operator=(const TInstance&) = delete;

  // Without an information record the count is 0, and loops over the parameters do nothing.
  int32_t Count() const { return Plug->Info != nullptr ? Plug->Info->ParamCount : 0; }
  int32_t Access(int32_t Index, int32_t Value, int32_t Flags) {
    return Plug->Slots->ParamAccess(Plug, Index, Value, Flags);
  }
  int32_t Get(int32_t Index) { return Access(Index, 0, paGet); }
  // Sets the plain value as a host would. Without paNormalized it is not taken as a fraction of
  // the range.
  void Set(int32_t Index, int32_t Value) { Access(Index, Value, paSet | paUpdateControl); }
  intptr_t Send(int32_t ID, intptr_t Value, int32_t Index = 0) {
    return Plug->Slots->HostMessage(Plug, ID, Index, Value);
  }
  void Render(const float* Source, float* Dest, int32_t Frames) {
    Plug->Slots->RenderEffect(Plug, Source, Dest, Frames);
  }

  // The last argument picks the direction: true makes the plug-in write its state to the stream,
  // false in Load makes it read.
  std::vector<uint8_t> Save() {
    TMemoryStream stream;
    Plug->Slots->StreamState(Plug, stream.Stream(), true);
    return stream.Bytes();
  }
  void Load(const std::vector<uint8_t>& Bytes, bool FailShortReads = false) {
    TMemoryStream stream(Bytes);
    if (FailShortReads) stream.FailShortReads();
    Plug->Slots->StreamState(Plug, stream.Stream(), false);
  }

  // The range the host finds through normalised values: 0 gives the lowest, 65536 the
  // highest. The value before is put back.
  std::pair<int32_t, int32_t> Range(int32_t Index) {
    // Goes through the plug-in itself, since the range is found by setting both ends and reading
    // back what was stored. The parameter really changes in between, so this is not for use while
    // another thread renders.
    const int32_t before = Get(Index);
    Access(Index, 0, paSet | paNormalized);
    const int32_t low = Get(Index);
    Access(Index, 65536, paSet | paNormalized);
    const int32_t high = Get(Index);
    Set(Index, before);
    return {low, high};
  }

  std::vector<int32_t> Values() {
    std::vector<int32_t> values;
    for (int32_t i = 0; i < Count(); ++i) values.push_back(Get(i));
    return values;
  }

  TRecordingHost Host;
  TKelvoPlugObject* Plug = nullptr;
  size_t ConstructionCalls = 0;
};

// --- Audio ---

const int kRates[] = {22050, 44100, 48000, 96000, 192000};

// Block sizes from 1 to 4096: the edges of every power of two, common host sizes, and
// (in a full run) sizes drawn from the seed, or with Every each size there is.
std::vector<int> BlockSizes(TContext& C, bool Every = false) {
  // The short list wins over Every, so a quick run never walks all 4096 sizes.
  if (C.Options.Quick) return {1, 3, 64, 441, 4096};
  if (Every) {
    std::vector<int> all(4096);
    for (int i = 0; i < 4096; ++i) all[i] = i + 1;
    return all;
  }
  std::vector<int> sizes = {1, 2, 3, 5, 7, 100, 441, 480, 1000};
  // Each power brings its neighbours: 64 adds 63, 64 and 65. The last adds 4095 and 4096 but not
  // 4097, which would pass the upper limit. Small sizes such as 3 and 5 appear twice, which only
  // repeats them.
  for (int p = 4; p <= 4096; p *= 2) {
    sizes.push_back(p - 1);
    sizes.push_back(p);
    if (p < 4096) sizes.push_back(p + 1);
  }
  // These draws advance the check's generator, so they also shift the random audio made after
  // them.
  std::uniform_int_distribution<int> any(1, 4096);
  for (int i = 0; i < 8; ++i) sizes.push_back(any(C.Random));
  return sizes;
}

// Interleaved stereo test audio, finite and normal throughout: a tone on a DC offset, a
// full-scale square, noise on an offset, silence, one impulse and its decay, and an
// overdriven stretch.
std::vector<float> TestSignal(int Rate, int64_t Frames, std::mt19937& Random) {
  std::vector<float> s(2 * static_cast<size_t>(Frames));
  std::uniform_real_distribution<float> noise(-1, 1);
  for (int64_t i = 0; i < Frames; ++i) {
    // Splits the signal into six stretches numbered 0 to 5. With 12000 frames, frame 5000 gives
    // 30000 / 12000 = 2, the noise on an offset.
    const int part = static_cast<int>(6 * i / std::max<int64_t>(Frames, 1));
    const double t = static_cast<double>(i) / Rate;
    float left = 0, right = 0;
    switch (part) {
      case 0:
        left = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * t) + 0.25);
        right = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * t) - 0.15);
        break;
      case 1:
        // The sign flips every 50 frames, so the period is 100 frames: 480 Hz at 48000.
        left = right = (i / 50) % 2 != 0 ? 1.0f : -1.0f;
        break;
      case 2:
        left = 0.5f + 0.5f * noise(Random);
        right = -0.5f + 0.5f * noise(Random);
        break;
      case 3:
        break;
      case 4:
        left = right = i == 4 * Frames / 6 ? 1.0f : 0.0f;
        break;
      default:
        // Far beyond full scale: the left side stays between 800 and 1000, the right swings
        // between -1000 and 1000.
        left = 900.0f + 100.0f * noise(Random);
        right = -1000.0f * noise(Random);
        break;
    }
    s[2 * i] = left;
    s[2 * i + 1] = right;
  }
  return s;
}

// Empty when every sample is finite and normal (or zero); else what the first bad one is.
std::string BadSample(const float* Samples, size_t Count) {
  for (size_t i = 0; i < Count; ++i) {
    const float v = Samples[i];
    if (std::isnan(v)) return "NaN at sample " + std::to_string(i);
    if (std::isinf(v)) return "infinity at sample " + std::to_string(i);
    // FLT_MIN is the smallest normal float, so anything nearer to zero but not zero is subnormal.
    // Zero of either sign passes.
    if (v != 0 && std::fabs(v) < FLT_MIN) return "a subnormal value at sample " + std::to_string(i);
  }
  return {};
}

std::string At(int Rate, int Block) {
  return " (" + std::to_string(Rate) + " Hz, blocks of " + std::to_string(Block) + ")";
}

// Renders Source in blocks of Block frames into Dest (which may be Source).
void RenderBlocks(TInstance& I, const float* Source, float* Dest, int64_t Frames, int Block) {
  // The last block takes what is left: 1000 frames in blocks of 441 go as 441, 441 and 118.
  // Offsets are doubled because a frame is two interleaved floats.
  for (int64_t done = 0; done < Frames; done += Block) {
    const int n = static_cast<int>(std::min<int64_t>(Block, Frames - done));
    I.Render(Source + 2 * done, Dest + 2 * done, n);
  }
}

// At least four blocks, so that state carried from block to block is exercised at large sizes too.
// At 48000 Hz a full run gives 8000 frames for blocks of 64 and 16384 for blocks of 4096.
int64_t FramesFor(int Rate, int Block, bool Quick) { return std::max<int64_t>(4 * Block, Rate / (Quick ? 16 : 6)); }

// --- The checks ---

void CheckLayout(TContext& C) {
  TInstance a(C, 0x5A17);
  TKelvoPlugObject* p = a.Plug;
  const TKelvoPlugSlots* s = p->Slots;
  // Gathered as plain pointers so that one loop can test them. The number in the message is the
  // place in this list.
  const void* used[] = {reinterpret_cast<const void*>(s->Dispose),      reinterpret_cast<const void*>(s->HostMessage),
                        reinterpret_cast<const void*>(s->IdleHook),     reinterpret_cast<const void*>(s->StreamState),
                        reinterpret_cast<const void*>(s->DescribeText), reinterpret_cast<const void*>(s->HostEvent),
                        reinterpret_cast<const void*>(s->ParamAccess),  reinterpret_cast<const void*>(s->RenderEffect)};
  for (size_t i = 0; i < std::size(used); ++i) Require(used[i] != nullptr, "slot " + std::to_string(i) + " is null");
  Require(p->HostTag == 0x5A17, "HostTag (byte 8) holds " + Hex(p->HostTag) + ", not the tag 0x5A17 passed in");
  Require(p->Host == a.Host.Host(),
          "Host (byte 168) holds " + Hex(reinterpret_cast<intptr_t>(p->Host)) + ", not the host object passed in");
  Require(p->EditorHandle == nullptr, "EditorHandle (byte 24) is set before the editor was shown");
  Require(std::all_of(std::begin(p->Reserved), std::end(p->Reserved), [](uint8_t b) { return b == 0; }),
          "bytes 32 to 167 are not zero");
  const TPlugInfo* info = p->Info;
  // Needs to come before the lines below, which read through info both in their conditions and in
  // their messages.
  Require(info != nullptr, "Info (byte 16) is null");
  Require(info->Version == 1, "the information record's version is " + std::to_string(info->Version) + ", not 1");
  for (const char* name : {info->LongName, info->ShortName}) {
    Require(name != nullptr, "a name of the information record is null");
    // Bounds the read: a name without a terminator stops at 256 and fails the next line instead of
    // running on through memory.
    const size_t length = strnlen(name, 256);
    Require(length > 0 && length < 256, "a name of the information record is empty or longer than 255 bytes");
    // Compared as unsigned, since where char is signed the bytes of a UTF-8 name above 0x7F would
    // be negative and look like control characters.
    Require(std::all_of(name, name + length, [](char ch) { return static_cast<unsigned char>(ch) >= 32; }),
            "a name of the information record holds control characters");
  }
  Require(info->ParamCount >= 0 && info->ParamCount <= 1024,
          "ParamCount is " + std::to_string(info->ParamCount) + ", outside 0 to 1024");
  Require(std::all_of(std::begin(info->Reserved), std::end(info->Reserved), [](int32_t v) { return v == 0; }),
          "the information record's fields from byte 28 are not zero");
  // Made while the first instance still lives, so the comparison below is between two records in
  // use at the same time.
  TInstance b(C, 0x5A18);
  Require(b.Plug->Info == info, "two instances have different information records");
  // The host reads these fields at any time; calls must not move them.
  a.Send(pmSampleRate, 48000);
  a.Send(pmReset, 0);
  a.Set(0, a.Get(0));
  a.Save();
  // Compares pointers taken at the start, so a table or record that was swapped for an equal copy
  // fails as well.
  Require(p->Slots == s && p->HostTag == 0x5A17 && p->Info == info && p->Host == a.Host.Host(),
          "the object's fixed fields changed after host calls");
}

void CheckConstruction(TContext& C) {
  // The host messages accepted during construction. A new message that the plug-in may send while
  // being made has to be added here, or this check fails.
  const std::vector<int32_t> known = {hmEditorItemChosen, hmHello,      hmParamMenuItem, hmStatusText,
                                      hmHostInfo,         hmCreated,    hmMainWindow,    hmIdle,
                                      hmPathManager,      hmSideInputs, hmSideOutputs};
  // Host is a phrase for the message, naming the kind of host the instance was made with.
  auto judge = [&](TInstance& I, TKelvoHostTag Tag, const char* Host) {
    for (size_t i = 0; i < I.ConstructionCalls; ++i) {
      const THostCall& call = I.Host.Calls[i];
      Require(call.Tag == Tag,
              std::string("with ") + Host + ", a host call during construction carries tag " + Hex(call.Tag));
      Require(call.Kind != THostCall::ParamChanged,
              std::string("with ") + Host + ", construction reported a parameter change the user never made");
      if (call.Kind == THostCall::Message)
        Require(std::find(known.begin(), known.end(), call.ID) != known.end(),
                std::string("with ") + Host + ", construction sent host message " + std::to_string(call.ID) +
                    ", which the interface does not have");
    }
  };
  // A host that answers 0 to everything must still get a working instance.
  {
    TInstance plain(C, 11);
    judge(plain, 11, "a host answering 0");
    // Being constructed is not enough: the instance also has to render clean audio and save a
    // state that is not empty.
    std::vector<float> in = TestSignal(44100, 512, C.Random), out(in.size());
    plain.Render(in.data(), out.data(), 512);
    Require(BadSample(out.data(), out.size()).empty() && !plain.Save().empty(),
            "with a host answering 0, the instance does not work");
  }
  // A host that answers every query.
  win::HWND window = CreateHostWindow(0, 0, 300, 200);
  // Stands for a path manager whose slot table is null. The plug-in gets an address that is not 0,
  // but a call through its slots would read through a null pointer.
  struct {
    void* Slots = nullptr;
  } pathManager;
  {
    // The inner scope disposes this instance before the window it was told about is destroyed at
    // the end of the check.
    TInstance full(C, 12, [&](TRecordingHost& Host) {
      Host.Answers[hmMainWindow] = reinterpret_cast<intptr_t>(window);
      Host.Answers[hmPathManager] = reinterpret_cast<intptr_t>(&pathManager);
      Host.SetAppWindow(window);
      Host.SetInfoText("poise-host validate");
    });
    judge(full, 12, "a host answering every query");
  }
  // Hints go to the host of the instance that shows them, with its own tag.
  TInstance first(C, 21), second(C, 22);
  if (first.Count() > 0) {
    // Tried both ways round: a plug-in that kept one host for the whole module would pass for one
    // of the two instances and fail for the other.
    for (auto [shows, other, tag] : {std::tuple{&first, &second, 21}, std::tuple{&second, &first, 22}}) {
      const size_t before = shows->Host.Calls.size(), elsewhere = other->Host.Calls.size();
      // Passes paShowHint without paSet, so the parameter keeps its value and only the hint is
      // asked for.
      shows->Access(0, shows->Get(0), paShowHint);
      Require(other->Host.Calls.size() == elsewhere, "one instance's hint went to another instance's host");
      Require(shows->Host.Calls.size() > before, "a hint reached no host");
      for (size_t k = before; k < shows->Host.Calls.size(); ++k)
        Require(shows->Host.Calls[k].Tag == tag, "a hint went out with another instance's tag");
    }
  }
  if (window != nullptr) win::DestroyWindow(window);
}

// Once disposed, an instance never calls its host again: not from the idle loop, not from
// a timer, not while the host's queue is pumped.
void CheckDispose(TContext& C) {
  // Uses no TInstance, because Dispose has to happen in the middle of the check while the host
  // object lives on to record whatever still arrives.
  win::HWND window = CreateHostWindow(0, 0, 400, 300);
  Require(window != nullptr, "the host window could not be made");
  TRecordingHost host;
  TKelvoPlugObject* plug = C.Module.CreateInstance(host.Host(), 31);
  // Opens the editor, lets it run and closes it again, so that windows, timers or idle handlers it
  // sets up have existed before Dispose.
  plug->Slots->HostMessage(plug, pmEditor, 0, reinterpret_cast<intptr_t>(window));
  PumpHostMessages();
  win::RunIdleHandlers();
  plug->Slots->HostMessage(plug, pmEditor, 0, 0);
  plug->Slots->Dispose(plug);
  // Counted after Dispose has returned, so calls made during Dispose itself are allowed.
  const size_t calls = host.Calls.size();
  // A full run watches for 300 ms with 5 ms pauses, which is at most about 60 rounds of messages
  // and idle handlers.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(C.Options.Quick ? 100 : 300);
  while (std::chrono::steady_clock::now() < until) {
    PumpHostMessages();
    win::RunIdleHandlers();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  win::DestroyWindow(window);
  // The message is built on a pass too, so the size is tested before Calls[calls] is read. On a
  // pass that index is one past the end.
  Require(host.Calls.size() == calls, "a disposed instance called its host" +
                                          (host.Calls.size() > calls && host.Calls[calls].Kind == THostCall::Message
                                               ? " (message " + std::to_string(host.Calls[calls].ID) + ")"
                                               : std::string()));
}

void CheckParameters(TContext& C) {
  TInstance I(C);
  const int32_t count = I.Count();
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = "parameter " + std::to_string(i);
    auto [low, high] = I.Range(i);
    Require(low <= high,
            name + ": normalised 0 gives " + std::to_string(low) + ", above 65536's " + std::to_string(high));
    // Both ends and the middle of the range, and every value when the range spans 64 or less. For
    // 0 to 1 the list becomes 0, 1, 0, 0, 1.
    std::vector<int32_t> values = {low, high, low + (high - low) / 2};
    for (int32_t v = low; high - low <= 64 && v <= high; ++v) values.push_back(v);
    for (int32_t v : values) {
      // Taken before the set, so only the calls made because of it are searched. The host already
      // knows of its own change and must not hear of it as the user's.
      const size_t calls = I.Host.Calls.size();
      const int32_t answer = I.Access(i, v, paSet | paUpdateControl);
      Require(answer == v, name + ": setting " + std::to_string(v) + " answered " + std::to_string(answer));
      Require(I.Get(i) == v, name + ": set to " + std::to_string(v) + ", reads back " + std::to_string(I.Get(i)));
      for (size_t k = calls; k < I.Host.Calls.size(); ++k)
        Require(I.Host.Calls[k].Kind != THostCall::ParamChanged,
                name + ": the host's own change was reported back to it as a user's change");
      // Unknown flag bits are ignored.
      Require(I.Access(i, 12345, paGet | 0x40 | 0x100 | 0x4000) == v, name + ": unknown flag bits changed a read");
    }
    const size_t calls = I.Host.Calls.size();
    // Writes nothing, since paSet is absent. Just one ShowHint call with text is needed; other
    // calls alongside it are accepted.
    I.Access(i, I.Get(i), paShowHint);
    bool hint = false;
    for (size_t k = calls; k < I.Host.Calls.size(); ++k)
      hint = hint || (I.Host.Calls[k].Kind == THostCall::ShowHint && !I.Host.Calls[k].Text.empty());
    Require(hint, name + ": showing its hint sent no text to the host");
    // Values outside the range must not be stored as they are.
    for (int64_t v : {int64_t(high) + 1, int64_t(low) - 1, int64_t(INT32_MAX), int64_t(INT32_MIN)}) {
      // The values are formed in 64 bits, so high + 1 cannot overflow. Where high is INT32_MAX the
      // sum has no int32_t form and is passed over.
      if (v < INT32_MIN || v > INT32_MAX) continue;
      I.Set(i, static_cast<int32_t>(v));
      // Any value in the range will do: the check does not ask whether the plug-in clamps the
      // value or refuses it.
      const int32_t stored = I.Get(i);
      Require(stored >= low && stored <= high, name + ": setting " + std::to_string(v) + " stored " +
                                                   std::to_string(stored) + ", outside its range " +
                                                   std::to_string(low) + " to " + std::to_string(high));
    }
    I.Set(i, high);
  }
  // Indexes outside 0 .. ParamCount - 1 answer the value unchanged and touch nothing.
  const std::vector<int32_t> values = I.Values();
  // Values, saved state and call count are all noted before the stray indexes, and compared once
  // after all of them.
  const std::vector<uint8_t> state = I.Save();
  const size_t calls = I.Host.Calls.size();
  for (int32_t index : {-1, count, count + 1, 1000, INT32_MIN, INT32_MAX})
    for (int32_t flags : {int32_t(paGet), int32_t(paSet), paSet | paUpdateControl, paSet | paShowHint | paUpdateControl,
                          int32_t(paShowHint), paSet | paNormalized, paGet | paNormalized})
      Require(I.Access(index, 777, flags) == 777, "index " + std::to_string(index) + " with flags " +
                                                      std::to_string(flags) + " did not answer the value unchanged");
  Require(I.Values() == values && I.Save() == state, "an index outside the parameters changed the plug-in");
  Require(I.Host.Calls.size() == calls, "an index outside the parameters made the plug-in call the host");
}

// Rounds a tie to the even neighbour without relying on the thread's rounding mode, which the
// module could have changed: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2.
int32_t RoundHalfEven(double Value) {
  double down = std::floor(Value);
  const double rest = Value - down;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(down, 2.0) != 0.0)) down += 1.0;
  return static_cast<int32_t>(down);
}

void CheckNormalised(TContext& C) {
  TInstance I(C);
  for (int32_t i = 0; i < I.Count(); ++i) {
    const std::string name = "parameter " + std::to_string(i);
    auto [low, high] = I.Range(i);
    int32_t previous = low;
    // Steps of 2048 visit 33 fractions, both ends included.
    for (int32_t n = 0; n <= 65536; n += 2048) {
      const int32_t answer = I.Access(i, n, paSet | paNormalized);
      const int32_t stored = I.Get(i);
      // The offset from low is rounded first and low added afterwards, which matters for ties.
      // With a range of 1 to 2, n = 32768 gives 0.5, rounded to 0, so 1 is expected; rounding 1.5
      // would give 2.
      const int32_t expected = RoundHalfEven(n / 65536.0 * (high - low)) + low;
      Require(answer == stored, name + ": normalised " + std::to_string(n) + " answered " + std::to_string(answer) +
                                    " but stored " + std::to_string(stored));
      Require(stored == expected, name + ": normalised " + std::to_string(n) + " stored " + std::to_string(stored) +
                                      ", not " + std::to_string(expected));
      Require(stored >= previous, name + ": normalised values do not rise with the fraction");
      previous = stored;
    }
    // Fractions outside 0 to 65536 have no prescribed result; they must only leave the parameter
    // within its range.
    for (int32_t n : {-1, -65536, 65537, 131072, INT32_MIN, INT32_MAX}) {
      I.Access(i, n, paSet | paNormalized);
      const int32_t stored = I.Get(i);
      Require(stored >= low && stored <= high, name + ": normalised " + std::to_string(n) + " stored " +
                                                   std::to_string(stored) + ", outside its range " +
                                                   std::to_string(low) + " to " + std::to_string(high));
    }
  }
}

bool ValidUtf8(const unsigned char* Text, size_t Length) {
  for (size_t i = 0; i < Length;) {
    const unsigned char c = Text[i];
    // The lead byte's high bits give the length of the sequence, and 0 marks a byte that cannot
    // lead one. E2 82 AC: E2 >> 4 is 14, so three bytes, and both 82 and AC have 2 in their top
    // two bits as required. A sequence cut off by the end is refused too.
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > Length) return false;
    for (size_t k = 1; k < n; ++k)
      if ((Text[i + k] >> 6) != 2) return false;
    i += n;
  }
  return true;
}

void CheckDescribeText(TContext& C) {
  TInstance I(C);
  // The terminator has to fall within the first 256 bytes. The remaining room is there so that a
  // text that runs on lands in this buffer, where the fill pattern shows it.
  constexpr size_t kRoom = 1024, kLongest = 256;
  constexpr unsigned char kFill = 0xA5;
  const int32_t count = I.Count();
  std::vector<int32_t> sections = {-1, INT32_MIN, INT32_MAX, 1000};
  for (int32_t s = 0; s <= 16; ++s) sections.push_back(s);
  for (int32_t section : sections) {
    for (int32_t index : {0, count - 1, count, -1, 1000, INT32_MIN, INT32_MAX}) {
      const std::string where = "section " + std::to_string(section) + ", index " + std::to_string(index);
      std::vector<unsigned char> buffer(kRoom, kFill);
      I.Plug->Slots->DescribeText(I.Plug, section, index, 0, reinterpret_cast<char*>(buffer.data()));
      const bool untouched = std::all_of(buffer.begin(), buffer.end(), [](unsigned char b) { return b == kFill; });
      // Only section 0 with an index in 0 .. count - 1 must produce a text. With no parameters,
      // count - 1 is -1 and counts as an index outside.
      const bool parameter = section == 0 && index >= 0 && index < count;
      // For everything else, leaving the buffer alone is a valid answer, and there is no text to
      // judge.
      if (!parameter && untouched) continue;
      const auto nul = std::find(buffer.begin(), buffer.begin() + kLongest, 0);
      Require(nul != buffer.begin() + kLongest,
              where + ": no NUL-terminated text within " + std::to_string(kLongest) + " bytes");
      const size_t length = static_cast<size_t>(nul - buffer.begin());
      Require(!parameter || length > 0, where + ": the parameter has no name");
      Require(ValidUtf8(buffer.data(), length), where + ": the text is not UTF-8");
      Require(std::all_of(nul + 1, buffer.end(), [](unsigned char b) { return b == kFill; }),
              where + ": bytes after the text's end were written");
      // Getting here with section 0 and no such parameter means that something was written, and
      // even an empty text fails. Other sections may answer with any well-formed text.
      Require(parameter || section != 0, where + ": a parameter that does not exist was named");
    }
  }
}

void CheckStateRoundTrip(TContext& C) {
  TInstance I(C);
  // Two saves with nothing between them must agree byte for byte. The comparisons below rely on
  // that to take different bytes for a different state.
  const std::vector<uint8_t> first = I.Save(), second = I.Save();
  Require(!first.empty(), "the saved state is empty");
  Require(first.size() <= 65536, "the saved state is larger than 64 KiB");
  Require(first == second, "saving twice gave different bytes");
  const std::vector<int32_t> values = I.Values();
  for (int32_t i = 0; i < I.Count(); ++i) {
    auto [low, high] = I.Range(i);
    // A parameter whose range is a single value cannot be changed, so it could not show up in the
    // state.
    if (low == high) continue;
    // Goes to the end of the range that the parameter is not at, so the value is sure to change:
    // from low to high, from anything else to low.
    I.Set(i, values[i] == low ? high : low);
    const std::vector<uint8_t> changed = I.Save();
    Require(changed != first, "parameter " + std::to_string(i) + " changed, the saved state did not");
    I.Load(first);
    Require(I.Values() == values, "loading a saved state did not bring parameter " + std::to_string(i) + " back");
    Require(I.Save() == first, "a loaded state saves as different bytes");
    // A new instance holds its defaults, so bytes that match here must have come from the stream
    // and not from values already present.
    TInstance fresh(C);
    fresh.Load(changed);
    Require(fresh.Save() == changed, "a state loaded into a new instance saves as different bytes");
  }
}

void CheckStateBadStreams(TContext& C) {
  TInstance I(C);
  // Measured before any bad stream is loaded, since Range changes the parameter while it looks.
  std::vector<std::pair<int32_t, int32_t>> ranges;
  for (int32_t i = 0; i < I.Count(); ++i) ranges.push_back(I.Range(i));
  // A state that differs from the current one, so that a partial load would show.
  for (int32_t i = 0; i < I.Count(); ++i)
    if (ranges[i].first != ranges[i].second) I.Set(i, I.Get(i) == ranges[i].first ? ranges[i].second : ranges[i].first);
  const std::vector<uint8_t> other = I.Save();
  for (int32_t i = 0; i < I.Count(); ++i) I.Set(i, ranges[i].second);
  const std::vector<uint8_t> current = I.Save();
  I.Load(std::vector<uint8_t>());
  Require(I.Save() == current, "an empty stream changed the state");
  // The good state is loaded again after each case, so that every case starts from the same point.
  auto unchanged = [&](const std::vector<uint8_t>& Bytes, bool Fail, const std::string& What) {
    I.Load(Bytes, Fail);
    Require(I.Save() == current, What + " changed the state");
    I.Load(current);
  };
  // Tries each proper prefix twice, once with a stream that simply ends and once with one whose
  // short reads fail.
  for (size_t n = 1; n < other.size(); ++n) {
    std::vector<uint8_t> prefix(other.begin(), other.begin() + static_cast<ptrdiff_t>(n));
    unchanged(prefix, false,
              "a stream that ends after " + std::to_string(n) + " of " + std::to_string(other.size()) + " bytes");
    unchanged(prefix, true,
              "a stream that fails after " + std::to_string(n) + " of " + std::to_string(other.size()) + " bytes");
  }
  if (other.size() >= 4) {
    for (uint32_t version : {2u, 0x7FFFFFFFu}) {
      // Only the first four bytes change and the rest stays a valid state, so the version word is
      // the one reason to refuse it.
      std::vector<uint8_t> newer = other;
      std::memcpy(newer.data(), &version, 4);
      unchanged(newer, false, "a state of version " + std::to_string(version));
    }
  }
  // Random bytes, half of them behind the current version word: whatever comes in, the
  // plug-in stays in range and keeps working.
  const int rounds = C.Options.Quick ? 100 : 1000;
  std::uniform_int_distribution<int> length(0, 32), byte(0, 255);
  std::vector<float> block = TestSignal(48000, 256, C.Random), out(block.size());
  for (int round = 0; round < rounds; ++round) {
    std::vector<uint8_t> bytes(static_cast<size_t>(length(C.Random)));
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(C.Random));
    // Copies the genuine version word over the start in even rounds, provided the bytes are long
    // enough, so that some streams get past a version test and reach the code behind it.
    if (round % 2 == 0 && bytes.size() >= 4 && other.size() >= 4)
      std::copy(other.begin(), other.begin() + 4, bytes.begin());
    I.Load(bytes);
    const std::string what =
        "a random stream (round " + std::to_string(round) + " of seed " + std::to_string(C.Options.Seed) + ")";
    for (int32_t i = 0; i < I.Count(); ++i) {
      // Random bytes may happen to form an acceptable state, so the values need not stay as they
      // were, only within the ranges measured above.
      const int32_t v = I.Get(i);
      Require(v >= ranges[i].first && v <= ranges[i].second,
              what + " left parameter " + std::to_string(i) + " at " + std::to_string(v) + ", outside its range");
    }
    Require(I.Save() == I.Save(), what + ": saving twice afterwards gave different bytes");
    I.Render(block.data(), out.data(), 256);
    const std::string bad = BadSample(out.data(), out.size());
    Require(bad.empty(), what + ": rendering afterwards gave " + bad);
  }
}

void CheckUnknownMessages(TContext& C) {
  TInstance I(C);
  std::vector<int32_t> ids = {1, 3, 1000, -1, INT32_MIN, INT32_MAX};
  // pmEditorImage is left out because its value is the address of a record, and the made-up values
  // below would be used as pointers. Messages 0, 2 and 4 are in neither list.
  for (int32_t id = 5; id <= 80; ++id)
    if (id != pmEditorImage) ids.push_back(id);
  const std::vector<int32_t> values = I.Values();
  const std::vector<uint8_t> state = I.Save();
  for (int32_t id : ids)
    for (intptr_t value : {intptr_t(0), intptr_t(1), intptr_t(-1), intptr_t(0xDEADBEEF)}) {
      // The index is 7 throughout; only the message number and its value vary.
      const intptr_t answer = I.Send(id, value, 7);
      Require(answer == 0, "message " + std::to_string(id) + " with value " + Hex(value) + " answered " + Hex(answer));
    }
  Require(I.Values() == values && I.Save() == state, "unknown messages changed the plug-in");
  Require(I.Plug->EditorHandle == nullptr, "an unknown message showed the editor");
}

void CheckRenderFinite(TContext& C) {
  for (int rate : kRates) {
    TInstance I(C);
    I.Send(pmSampleRate, rate);
    // At 48000 Hz a full run goes through every size from 1 to 4096; the other rates take the
    // chosen sizes.
    for (int block : BlockSizes(C, rate == 48000)) {
      // Clears what the block size before left behind, so that a failure belongs to the size named
      // in the message.
      I.Send(pmReset, 0);
      std::vector<float> in = TestSignal(rate, FramesFor(rate, block, C.Options.Quick), C.Random), out(in.size());
      RenderBlocks(I, in.data(), out.data(), static_cast<int64_t>(in.size() / 2), block);
      const std::string bad = BadSample(out.data(), out.size());
      Require(bad.empty(), "finite input gave " + bad + At(rate, block));
    }
    // One block of NaN and infinities must not spoil the audio that follows it.
    {
      std::vector<float> poison(2 * 512, NAN), out(poison.size());
      // Every third float becomes an infinity and the others stay NaN. The floats are interleaved,
      // so even places give the left channel minus infinity and odd places give the right plus
      // infinity.
      for (size_t i = 0; i < poison.size(); i += 3) poison[i] = i % 2 != 0 ? INFINITY : -INFINITY;
      // This output is not judged, and no pmReset follows: the instance has to recover by itself
      // with the state the block left in it.
      I.Render(poison.data(), out.data(), 512);
      std::vector<float> in = TestSignal(rate, rate / 2, C.Random), after(in.size());
      RenderBlocks(I, in.data(), after.data(), rate / 2, 512);
      const std::string bad = BadSample(after.data(), after.size());
      Require(bad.empty(), "after a block of NaN and infinities, finite input gave " + bad + At(rate, 512));
    }
    // A long silence after loud audio: a tracked offset that decays without end would
    // reach the subnormal range here.
    if (!C.Options.Quick) {
      // Twenty seconds rendered one second at a time without a reset, so the decay carries on from
      // each pass to the next.
      std::vector<float> tail(2 * static_cast<size_t>(rate), 0.0f), out(tail.size());
      for (int second = 0; second < 20; ++second) {
        RenderBlocks(I, tail.data(), out.data(), rate, 4096);
        const std::string bad = BadSample(out.data(), out.size());
        Require(bad.empty(), "silence " + std::to_string(second) + " s after the signal gave " + bad + At(rate, 4096));
      }
    }
  }
  // Rates a careless host may send: the ignored and the odd must leave the effect finite.
  for (intptr_t rate : {intptr_t(0), intptr_t(-44100), intptr_t(1), intptr_t(8000), intptr_t(384000),
                        intptr_t(10000000), intptr_t(1) << 40}) {
    TInstance I(C);
    // The value is sent at pointer width. The last rate, 2 to the power 40, has its low 32 bits
    // all zero, so a plug-in that cuts it to 32 bits sees a rate of 0.
    I.Send(pmSampleRate, rate);
    std::vector<float> in = TestSignal(48000, 12000, C.Random), out(in.size());
    RenderBlocks(I, in.data(), out.data(), 12000, 512);
    const std::string bad = BadSample(out.data(), out.size());
    Require(bad.empty(), "after message 4 with " + Hex(rate) + " Hz, finite input gave " + bad);
  }
}

// Finite floats of every kind, subnormals and signed zeros included: a bypass copies bits.
std::vector<float> AnyFiniteFloats(size_t Count, std::mt19937& Random) {
  std::vector<float> values(Count);
  // Draws bit patterns and not values, so very small and very large floats are as likely as
  // ordinary ones. About one pattern in 256 is a NaN or an infinity and is drawn again.
  std::uniform_int_distribution<uint32_t> bits;
  for (float& v : values) {
    do {
      const uint32_t b = bits(Random);
      std::memcpy(&v, &b, 4);
    } while (!std::isfinite(v));
  }
  return values;
}

void CheckRenderBypass(TContext& C) {
  for (int rate : kRates) {
    TInstance I(C);
    I.Send(pmSampleRate, rate);
    if (I.Count() == 0) throw ECheckSkipped("the module has no parameter to switch it off");
    // This check takes parameter 0 to be the switch, with 0 for off.
    I.Set(0, 0);
    for (int block : BlockSizes(C)) {
      const int64_t frames = FramesFor(rate, block, true);
      // The output starts at 1.0, so frames that were never written differ from the input.
      std::vector<float> in = AnyFiniteFloats(2 * static_cast<size_t>(frames), C.Random), out(in.size(), 1.0f);
      const std::vector<float> original = in;
      RenderBlocks(I, in.data(), out.data(), frames, block);
      // Compares bytes, because == would take -0.0 and 0.0 for equal and miss a bypass that does
      // arithmetic on the samples.
      Require(std::memcmp(out.data(), in.data(), in.size() * 4) == 0,
              "with parameter 0 at 0 the output differs from the input" + At(rate, block));
      RenderBlocks(I, in.data(), in.data(), frames, block);
      Require(std::memcmp(original.data(), in.data(), in.size() * 4) == 0,
              "with parameter 0 at 0 an in-place block changed" + At(rate, block));
    }
  }
}

void CheckRenderBuffers(TContext& C) {
  constexpr size_t kGuard = 64;  // floats before and after the destination
  // A NaN with a chosen payload, which ordinary audio does not produce. A NaN never equals itself,
  // so the tests below compare its bits.
  const float canary = std::bit_cast<float>(0x7FC0DEADu);
  for (int rate : kRates) {
    // Two instances get the same audio in the same blocks, so that their states move together.
    // With a single one the second render would start from a different state, and the results
    // could not be compared.
    TInstance separate(C), inPlace(C);
    separate.Send(pmSampleRate, rate);
    inPlace.Send(pmSampleRate, rate);
    for (int block : BlockSizes(C, rate == 48000)) {
      const int64_t frames = FramesFor(rate, block, true);
      const std::vector<float> in = TestSignal(rate, frames, C.Random);
      std::vector<float> source = in, shared = in;
      std::vector<float> dest(2 * static_cast<size_t>(block) + 2 * kGuard, canary);
      for (int64_t done = 0; done < frames; done += block) {
        const int n = static_cast<int>(std::min<int64_t>(block, frames - done));
        // Filled again for each block, so that output of the block before cannot hide a stray
        // write.
        std::fill(dest.begin(), dest.end(), canary);
        separate.Render(source.data() + 2 * done, dest.data() + kGuard, n);
        inPlace.Render(shared.data() + 2 * done, shared.data() + 2 * done, n);
        // The region behind starts at the frames actually asked for. For a short last block it
        // therefore also covers the unused part of dest.
        Require(std::all_of(dest.begin(), dest.begin() + kGuard,
                            [&](float v) { return std::bit_cast<uint32_t>(v) == 0x7FC0DEADu; }) &&
                    std::all_of(dest.begin() + kGuard + 2 * n, dest.end(),
                                [&](float v) { return std::bit_cast<uint32_t>(v) == 0x7FC0DEADu; }),
                "RenderEffect wrote outside the frames it was given" + At(rate, block));
        Require(std::memcmp(dest.data() + kGuard, shared.data() + 2 * done, 2 * static_cast<size_t>(n) * 4) == 0,
                "in place the output differs from the output into a separate buffer" + At(rate, block));
      }
      // Plain equality is enough here, since the test signal holds no NaN.
      Require(source == in, "RenderEffect wrote into its source" + At(rate, block));
    }
    // No frames (or a negative count) touch nothing.
    std::vector<float> in = TestSignal(rate, 16, C.Random), dest(32, canary);
    for (int32_t length : {0, -1, INT32_MIN}) {
      separate.Render(in.data(), dest.data(), length);
      Require(std::all_of(dest.begin(), dest.end(), [&](float v) { return std::bit_cast<uint32_t>(v) == 0x7FC0DEADu; }),
              "RenderEffect with " + std::to_string(length) + " frames wrote");
    }
  }
}

void CheckRenderNoAllocation(TContext& C) {
  if (!AllocationCountingAvailable()) throw ECheckSkipped("allocations cannot be counted under the sanitizers");
  for (int rate : kRates) {
    TInstance I(C);
    std::string why;
    // Tells the counter which module to watch, by the address of a function inside it. When that
    // cannot be arranged the check is skipped with the reason, not failed.
    if (!CountAllocationsOf(reinterpret_cast<const void*>(I.Plug->Slots->RenderEffect), why))
      throw ECheckSkipped("the module's allocations cannot be counted: " + why);
    I.Send(pmSampleRate, rate);
    for (int block : BlockSizes(C)) {
      const int64_t frames = FramesFor(rate, block, true);
      std::vector<float> in = TestSignal(rate, frames, C.Random), out(in.size());
      // Both paths are covered: parameter 0 at 1 first, then at 0. Set and pmReset happen before
      // the counting starts, so these calls may allocate.
      for (int32_t status : {1, 0}) {
        if (I.Count() > 0) I.Set(0, status);
        I.Send(pmReset, 0);
        for (int64_t done = 0; done < frames; done += block) {
          const int n = static_cast<int>(std::min<int64_t>(block, frames - done));
          // Declared outside the scope so that the counter is gone before Require builds its
          // message, which allocates strings itself.
          int64_t count;
          {
            TAllocationCount allocations;
            I.Render(in.data() + 2 * done, out.data() + 2 * done, n);
            // The second call renders in place over the first one's output, so both ways of
            // passing buffers are counted.
            I.Render(out.data() + 2 * done, out.data() + 2 * done, n);
            count = allocations.Count();
          }
          Require(count == 0,
                  "RenderEffect allocated on the heap " + std::to_string(count) + " times" + At(rate, block));
        }
      }
    }
  }
}

// The audio thread renders while the user-interface thread works; the audio thread keeps
// the first bad output it sees.
class TAudioThread {
 public:
  TAudioThread(TInstance& I, int Rate, std::mt19937& Random)
      : FInstance(I), FIn(TestSignal(Rate, 4096, Random)), FOut(FIn.size()) {
    // Sent before the thread starts, so the rate never changes under a running render.
    I.Send(pmSampleRate, Rate);
    FThread = std::thread([this] { Run(); });
  }
  ~TAudioThread() { Stop(); }
  void Stop() {
    // The flag ends the loop after the current block and join waits for it. A second call, as from
    // the destructor after an explicit Stop, finds nothing to join.
    FStop = true;
    if (FThread.joinable()) FThread.join();
  }
  int64_t Blocks() const { return FBlocks.load(); }
  // FBad is a plain string that the audio thread writes, so read it only after Stop has joined the
  // thread.
  const std::string& Bad() const { return FBad; }

 private:
  void Run() {
    constexpr int kBlock = 64;
    // The signal is 8192 floats and a block 128, so the position returns to 0 after exactly 64
    // blocks and a block never runs past the end.
    for (size_t at = 0; !FStop; at = (at + 2 * kBlock) % FIn.size()) {
      FInstance.Render(FIn.data() + at, FOut.data() + at, kBlock);
      if (FBad.empty()) FBad = BadSample(FOut.data() + at, 2 * kBlock);
      FBlocks.fetch_add(1);
    }
  }
  TInstance& FInstance;
  std::vector<float> FIn, FOut;
  std::atomic<bool> FStop{false};
  std::atomic<int64_t> FBlocks{0};
  std::string FBad;
  std::thread FThread;
};

void CheckParameterRace(TContext& C) {
  TInstance I(C);
  if (I.Count() == 0) throw ECheckSkipped("the module has no parameter");
  const int flips = C.Options.Quick ? 5000 : 50000;
  {
    TAudioThread audio(I, 48000, C.Random);
    // Goes on until both the flips are made and 1000 blocks have been rendered. A thread that is
    // slow to start could otherwise miss all the flips.
    for (int i = 0; i < flips || audio.Blocks() < 1000; ++i) I.Set(0, i % 2);
    audio.Stop();
    Require(audio.Bad().empty(), "while parameter 0 was flipped, finite input gave " + audio.Bad());
  }
  // With the audio thread joined, this shows that the last setting took hold: parameter 0 at 0
  // must copy its input again.
  I.Set(0, 0);
  std::vector<float> in = TestSignal(48000, 512, C.Random), out(in.size());
  I.Render(in.data(), out.data(), 512);
  Require(in == out, "after the race, parameter 0 at 0 no longer copies exactly");
}

// Shows the editor in Window, paints it through message 35 and checks the picture record.
void ShowAndPaint(TInstance& I, win::HWND Window, const std::string& When) {
  I.Send(pmEditor, reinterpret_cast<intptr_t>(Window));
  PumpHostMessages();
  Require(I.Plug->EditorHandle != nullptr, When + ": message 0 with a window left EditorHandle 0");
  Require(win::IsWindow(static_cast<win::HWND>(I.Plug->EditorHandle)), When + ": EditorHandle is not a window");
  // The second size is small, so that a plug-in that ignores the maxima and paints at its own size
  // is caught.
  for (auto [maxWidth, maxHeight] : {std::pair{400, 300}, std::pair{100, 20}}) {
    constexpr uint8_t kFill = 0xA5;
    // The 64 spare bytes catch a write just past the largest picture allowed. For 100 x 20 that is
    // 6000 bytes of picture in a buffer of 6064.
    std::vector<uint8_t> pixels(static_cast<size_t>(maxWidth) * maxHeight * 3 + 64, kFill);
    TKelvoEditorImage image{};
    image.Pixels = pixels.data();
    image.MaxWidth = maxWidth;
    image.MaxHeight = maxHeight;
    I.Send(pmEditorImage, reinterpret_cast<intptr_t>(&image));
    const std::string size = std::to_string(maxWidth) + " x " + std::to_string(maxHeight);
    Require(image.Pixels == pixels.data() && image.MaxWidth == maxWidth && image.MaxHeight == maxHeight,
            When + ": message 35 changed the record's pointer or maxima");
    Require(image.Width > 0 && image.Height > 0 && image.Width <= maxWidth && image.Height <= maxHeight,
            When + ": message 35 into at most " + size + " gave a picture of " + std::to_string(image.Width) + " x " +
                std::to_string(image.Height));
    // Rows are packed at three bytes a pixel with no padding, so a picture smaller than the maxima
    // fills only the front of the buffer and the rest must keep its fill.
    const size_t used = static_cast<size_t>(image.Width) * image.Height * 3;
    Require(
        std::all_of(pixels.begin() + static_cast<ptrdiff_t>(used), pixels.end(), [](uint8_t b) { return b == kFill; }),
        When + ": message 35 wrote past the picture's " + std::to_string(image.Width) + " x " +
            std::to_string(image.Height) + " pixels");
    Require(!std::all_of(pixels.begin(), pixels.begin() + static_cast<ptrdiff_t>(used),
                         [](uint8_t b) { return b == kFill; }),
            When + ": message 35 painted nothing");
    // A record whose width is already set is not painted again.
    const std::vector<uint8_t> painted = pixels;
    const TKelvoEditorImage before = image;
    I.Send(pmEditorImage, reinterpret_cast<intptr_t>(&image));
    Require(pixels == painted && image.Width == before.Width && image.Height == before.Height,
            When + ": message 35 painted a record whose width was already set");
  }
  I.Send(pmEditorImage, 0);  // a host that passes no record
  // A window of 0 closes the editor, so each call of this function starts from a closed one and
  // Window can be used again.
  I.Send(pmEditor, 0);
  PumpHostMessages();
}

void CheckEditorWhileRendering(TContext& C) {
  win::HWND window = CreateHostWindow(0, 0, 400, 300);
  Require(window != nullptr, "the host window could not be made");
  {
    // Within the scope audio is destroyed before I, so rendering has stopped by the time the
    // instance is disposed, on a failure as well. The window goes last.
    TInstance I(C);
    TAudioThread audio(I, 48000, C.Random);
    const int rounds = C.Options.Quick ? 10 : 100;
    for (int round = 0; round < rounds; ++round) ShowAndPaint(I, window, "round " + std::to_string(round + 1));
    audio.Stop();
    Require(audio.Bad().empty(), "while the editor was shown and painted, finite input gave " + audio.Bad());
  }
  win::DestroyWindow(window);
}

void CheckBogusWindow(TContext& C) {
  // Made and destroyed at once, to have a handle that was real but names no window any more.
  win::HWND gone = CreateHostWindow(0, 0, 200, 100);
  win::DestroyWindow(gone);
  // Its address serves as one of the bogus windows, and it must still be 0 afterwards.
  int local = 0;
  const std::pair<intptr_t, const char*> bogus[] = {
      {1, "1"},
      {0xDEADBEEF, "0xDEADBEEF"},
      {-1, "-1"},
      {reinterpret_cast<intptr_t>(&local), "a pointer to host memory"},
      {reinterpret_cast<intptr_t>(gone), "a destroyed window"},
  };
  win::HWND window = CreateHostWindow(0, 0, 400, 300);
  Require(window != nullptr, "the host window could not be made");
  {
    TInstance I(C);
    for (auto [value, name] : bogus) {
      I.Send(pmEditor, value);
      PumpHostMessages();
      Require(local == 0, std::string("message 0 with ") + name + " wrote into the host's memory");
      // A real window follows each bogus one in the same instance, which shows that the editor
      // still opens and paints after the bad value.
      ShowAndPaint(I, window, std::string("after message 0 with ") + name);
    }
  }
  win::DestroyWindow(window);
}

void CheckInstancesMemory(TContext& C) {
#if defined(__SANITIZE_ADDRESS__)
  // Leaves the check before any measuring in builds with that sanitizer; the code below is still
  // compiled.
  throw ECheckSkipped("resident memory says nothing under AddressSanitizer, which keeps freed memory");
#endif
  constexpr int kLive = 50, kTotal = 500;
  constexpr int64_t kAllowed = 256 << 10;  // about half a KiB an instance; the noise is some 20 KiB
  // Works in batches of 50 instances that live together, and each batch is disposed when live goes
  // out of scope. Count should be a multiple of kLive, since a last partial batch would be made in
  // full.
  auto cycle = [&](int Count) {
    for (int done = 0; done < Count; done += kLive) {
      std::vector<std::unique_ptr<TInstance>> live;
      for (int i = 0; i < kLive; ++i) live.push_back(std::make_unique<TInstance>(C, i + 1));
    }
  };
  // Without this first batch, memory that is allocated once and kept would count as growth.
  cycle(kLive);  // caches, fonts and pools fill once
  const int64_t before = ResidentBytes();
  cycle(kTotal);
  const int64_t growth = ResidentBytes() - before;
  Require(growth <= kAllowed, std::to_string(kTotal) + " instances created and disposed grew resident memory by " +
                                  std::to_string(growth / 1024) + " KiB");
}

// Run is a plain function pointer, so a check gets everything it needs through TContext. A lambda
// will do as long as it captures nothing, as kLoad's does.
struct TCheck {
  const char* Name;
  void (*Run)(TContext&);
  bool Quick;  // part of --quick
};

// Checks run and print in this order. FindCheck answers the first match, so names must be unique
// for a child to run the check its parent meant.
const TCheck kChecks[] = {
    {"layout", CheckLayout, true},
    {"construction", CheckConstruction, true},
    {"dispose", CheckDispose, true},
    {"parameters", CheckParameters, true},
    {"normalised-values", CheckNormalised, true},
    {"describe-text", CheckDescribeText, true},
    {"state-round-trip", CheckStateRoundTrip, true},
    {"state-bad-streams", CheckStateBadStreams, true},
    {"unknown-messages", CheckUnknownMessages, true},
    {"render-finite", CheckRenderFinite, true},
    {"render-bypass", CheckRenderBypass, true},
    {"render-buffers", CheckRenderBuffers, false},
    {"render-no-allocation", CheckRenderNoAllocation, true},
    {"parameter-race", CheckParameterRace, true},
    {"editor-while-rendering", CheckEditorWhileRendering, true},
    {"bogus-window", CheckBogusWindow, true},
    {"instances-memory", CheckInstancesMemory, false},
};

// --- Running a check in a child ---

enum class TVerdict { Pass, Fail, Skip };

// Starts out as a failure, so an outcome that was never filled in cannot pass.
struct TOutcome {
  TVerdict Verdict = TVerdict::Fail;
  std::string Why;
};

// The load check: a file that is no module is the user's mistake, not a row of failed checks.
const TCheck kLoad = {"load", [](TContext&) {}, true};

// Answers null for an unknown name. ParseValidate tests for that, so that RunValidateCommand can
// use the result directly.
const TCheck* FindCheck(const std::string& Name) {
  if (Name == kLoad.Name) return &kLoad;
  for (const TCheck& check : kChecks)
    if (Name == check.Name) return &check;
  return nullptr;
}

// Runs Check in this process: 'P', 'F' or 'S' and the reason.
std::string VerdictHere(const TCheck& Check, const TValidateOptions& Options) {
  // Becomes 'P' only once Run has returned, so every way out through an exception other than a
  // skip reports a failure.
  char verdict = 'F';
  std::string why;
  try {
    // Loaded inside the try, so a module that cannot be loaded becomes a verdict too. Instances a
    // check still holds are disposed while an exception unwinds, before the module is destroyed.
    TPlugModule module(Options.Module);
    TContext context{Options, module, std::mt19937(Options.Seed)};
    Check.Run(context);
    verdict = 'P';
  } catch (const ECheckFailed& e) {
    why = e.what();
  } catch (const ECheckSkipped& e) {
    verdict = 'S';
    why = e.what();
  } catch (const EHostError& e) {
    // This handler and the two above must precede the one for std::exception, from which all three
    // types derive. Behind it they would be reported as exceptions out of the module.
    why = e.what();
  } catch (const std::exception& e) {
    why = std::string("a C++ exception came out of the module: ") + e.what();
  } catch (...) {
    why = "a C++ exception of unknown type came out of the module";
  }
  return verdict + why;
}

// What the child last printed, as a hint at why it died: the first line of a sanitizer's
// report when there is one, else the last line.
std::string LastWords(const std::string& Output) {
  std::string text;
  std::stringstream lines(Output);
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) continue;
    // A sanitizer's first line names the error and what follows is detail, so the search ends
    // there. Without such a line, text keeps being replaced and ends as the last line that is not
    // empty.
    if (line.find("runtime error:") != std::string::npos || line.find("ERROR: ") != std::string::npos) {
      text = line;
      break;
    }
    text = line;
  }
  if (text.size() > 200) text = text.substr(0, 200) + "...";
  return text;
}

// Describes the same check in two forms, as a function to call and as a command line for a new
// process. An option that influences a check has to be added to both.
TOutcome RunCheck(const TCheck& Check, const TValidateOptions& Options, int TimeoutSeconds) {
  // What makes a fresh poise-host run this one check with the same options.
  std::vector<std::string> child = {"validate", "--module", Options.Module, "--seed", std::to_string(Options.Seed),
                                    "--run-check", Check.Name};
  if (Options.Quick) child.push_back("--quick");
  const TChildEnd end = RunInChild([&] { return VerdictHere(Check, Options); }, child, TimeoutSeconds);
  // A non-empty Failure takes precedence over the verdict, and what the child printed last is
  // added when there was anything.
  if (!end.Failure.empty()) {
    const std::string last = LastWords(end.Printed);
    return {TVerdict::Fail, last.empty() ? end.Failure : end.Failure + "; its last words: " + last};
  }
  // The first character is the letter VerdictHere put there and the rest is the reason, as in "S"
  // followed by why it was skipped. A letter that is neither 'P' nor 'S' counts as a failure.
  const TVerdict v = end.Verdict[0] == 'P' ? TVerdict::Pass : end.Verdict[0] == 'S' ? TVerdict::Skip : TVerdict::Fail;
  return {v, end.Verdict.substr(1)};
}

TValidateOptions ParseValidate(const std::vector<std::string>& Args, const std::string& DefaultModule) {
  TValidateOptions o;
  o.Module = DefaultModule;
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& a = Args[i];
    auto value = [&] { return OptionValue(Args, i); };
    if (a == "--module") {
      o.Module = value();
    } else if (a == "--quick") {
      o.Quick = true;
    } else if (a == "--seed") {
      const std::string v = value();
      long long seed = 0;
      // The limits are those of a uint32_t, so the cast below keeps the value.
      if (!ParseWholeNumber(v, 0, UINT32_MAX, seed))
        throw EHostError("--seed takes a whole number from 0 to 4294967295, not \"" + v + "\"");
      o.Seed = static_cast<uint32_t>(seed);
    } else if (a == "--run-check") {
      o.RunCheck = value();
    } else if (a == "--verdict-to") {
      // Together with --run-check this makes the process a child that runs one check, so a user's
      // own command line has no use for it.
      o.VerdictTo = value();
    } else if (a.size() > 1 && a[0] == '-') {
      throw EHostError("unknown option " + a + " for validate; try poise-host --help");
    } else {
      throw EHostError("validate takes no file names; the module comes with --module PATH");
    }
  }
  // The first comparison is true when just one of the two options was given. Unknown check names
  // are refused here as well, which lets RunValidateCommand use FindCheck's answer without a test.
  if (o.RunCheck.empty() != o.VerdictTo.empty() || (!o.RunCheck.empty() && FindCheck(o.RunCheck) == nullptr))
    throw EHostError("--run-check and --verdict-to are for the processes validate starts itself");
  return o;
}

}  // namespace

int RunValidateCommand(const std::vector<std::string>& Args, const std::string& DefaultModule) {
  const TValidateOptions o = ParseValidate(Args, DefaultModule);
  if (!o.RunCheck.empty()) RunAsChild(o.VerdictTo, [&] { return VerdictHere(*FindCheck(o.RunCheck), o); });
  // The child that finds out whether the file is a module loads it and nothing more.
  const TOutcome loads = RunCheck(kLoad, o, 20);
  // rfind with position 0 tests only the beginning of the text. A reason that already says what
  // could not be loaded is passed on as it is, and others, such as a crash or a timeout, get the
  // module's path in front.
  if (loads.Verdict != TVerdict::Pass)
    throw EHostError(loads.Why.rfind("cannot load", 0) == 0 || loads.Why.rfind("the module", 0) == 0
                         ? loads.Why
                         : "cannot load the module " + o.Module + ": " + loads.Why);
  int passed = 0, failed = 0, skipped = 0;
  for (const TCheck& check : kChecks) {
    if (o.Quick && !check.Quick) continue;
    // Each check has its own limit in seconds, so one that hangs costs its own time and the rest
    // still run.
    const TOutcome outcome = RunCheck(check, o, o.Quick ? 20 : 60);
    switch (outcome.Verdict) {
      case TVerdict::Pass:
        ++passed;
        std::printf("PASS %s\n", check.Name);
        break;
      case TVerdict::Skip:
        ++skipped;
        std::printf("SKIP %s: %s\n", check.Name, outcome.Why.c_str());
        break;
      case TVerdict::Fail:
        ++failed;
        std::printf("FAIL %s: %s\n", check.Name, outcome.Why.c_str());
        break;
    }
    // Shows each result as soon as it is known, also when the output goes to a pipe. It leaves
    // nothing in the buffer either, which a forked child would otherwise inherit and could print
    // again.
    std::fflush(stdout);
  }
  if (skipped > 0)
    std::printf("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
  else
    std::printf("%d passed, %d failed\n", passed, failed);
  // Skipped checks do not make the run fail; they only show in the totals.
  return failed > 0 ? 1 : 0;
}
