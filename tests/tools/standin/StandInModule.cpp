// A small plug-in of the same binary interface that the validator's tests load in place of
// ours: sound in every way a strict host checks, unless built with one fault on purpose
// (STANDIN_FAULT: 1 allocates in RenderEffect, 2 crashes in ParamAccess, 3 keeps the host
// pointer at the wrong offset, 4 leaks memory with every instance). Its editor is a plain
// grey window.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "host/KelvoPlugin.h"
#include "platform/win/Windows.h"

#ifndef STANDIN_FAULT
#define STANDIN_FAULT 0
#endif

namespace {

const int kModule = 0;
constexpr const char* kPanelClass = "StandInPanel";
constexpr int kWidth = 170, kHeight = 55;

struct TStandIn {
  TKelvoPlugObject Object;
  std::atomic<int32_t> Status{1};
  double Centre[2] = {};
  win::HWND Panel = nullptr;
};

TStandIn& Of(TKelvoPlugObject* Self) { return *reinterpret_cast<TStandIn*>(Self); }

const TPlugInfo kInfo = {1, "Stand-in", "StandIn", 0, 1, {}};

int32_t Clamp(int64_t Value) { return static_cast<int32_t>(std::clamp<int64_t>(Value, 0, 1)); }

void Dispose(TKelvoPlugObject* Self) {
  if (Of(Self).Panel != nullptr) win::DestroyWindow(Of(Self).Panel);
  delete &Of(Self);
}

intptr_t HostMessage(TKelvoPlugObject* Self, int32_t ID, int32_t, intptr_t Value) {
  TStandIn& s = Of(Self);
  if (ID == pmEditor) {
    if (s.Panel != nullptr) win::DestroyWindow(s.Panel);
    s.Panel = nullptr;
    auto parent = reinterpret_cast<win::HWND>(Value);
    if (Value != 0 && win::IsWindow(parent))
      s.Panel = win::CreateWindowEx(0, kPanelClass, "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, kWidth, kHeight, parent,
                                    &kModule);
    s.Object.EditorHandle = s.Panel;
  } else if (ID == pmEditorImage && Value != 0 && s.Panel != nullptr) {
    auto* image = reinterpret_cast<TKelvoEditorImage*>(Value);
    if (image->Width != 0) return 0;
    image->Width = std::clamp(image->MaxWidth, 0, kWidth);
    image->Height = std::clamp(image->MaxHeight, 0, kHeight);
    std::memset(image->Pixels, 0x80, static_cast<size_t>(image->Width) * image->Height * 3);
  } else if (ID == pmReset) {
    s.Centre[0] = s.Centre[1] = 0;
  }
  return 0;
}

void IdleHook(TKelvoPlugObject*) {}

void StreamState(TKelvoPlugObject* Self, TKelvoStream* Stream, bool Save) {
  TStandIn& s = Of(Self);
  int32_t words[2] = {1, s.Status.load()};
  if (Save) {
    Stream->Slots->Write(Stream, words, sizeof words, nullptr);
    return;
  }
  uint32_t count = 0;
  if (Stream->Slots->Read(Stream, words, sizeof words, &count) < 0 || count != sizeof words || words[0] > 1) return;
  s.Status.store(Clamp(words[1]));
}

void DescribeText(TKelvoPlugObject*, int32_t Section, int32_t Index, intptr_t, char* Buffer) {
  if (Section == 0 && Index == 0) std::strcpy(Buffer, "Status");
}

int32_t HostEvent(TKelvoPlugObject*, int32_t, int32_t) { return 0; }

int32_t ParamAccess(TKelvoPlugObject* Self, int32_t Index, int32_t Value, int32_t Flags) {
  TStandIn& s = Of(Self);
  if (Index != 0) {
#if STANDIN_FAULT == 2
    *static_cast<volatile int32_t*>(nullptr) = Value;  // as an unchecked index would
#endif
    return Value;
  }
  if (Flags & paNormalized) Value = static_cast<int32_t>(std::nearbyint(std::clamp(Value, 0, 65536) / 65536.0));
  if (Flags & paSet)
    s.Status.store(Value = Clamp(Value));
  else if (Flags & paGet)
    Value = s.Status.load();
  if ((Flags & paShowHint) && s.Object.Host != nullptr)
    s.Object.Host->Slots->ShowHint(s.Object.Host, s.Object.HostTag,
                                   s.Status.load() != 0 ? "Status: On" : "Status: Off");
  return Value;
}

void RenderEffect(TKelvoPlugObject* Self, const float* Source, float* Dest, int32_t Length) {
  TStandIn& s = Of(Self);
  if (Length <= 0) return;
#if STANDIN_FAULT == 1
  std::vector<float> copy(Source, Source + 2 * static_cast<size_t>(Length));
  Source = copy.data();
#endif
  if (s.Status.load() == 0) {
    if (Source != Dest) std::memmove(Dest, Source, 8 * static_cast<size_t>(Length));
    return;
  }
  for (int32_t i = 0; i < 2 * Length; ++i) {
    double& centre = s.Centre[i % 2];
    centre += 1e-4 * (Source[i] - centre);
    Dest[i] = static_cast<float>(Source[i] - centre);
  }
  for (double& centre : s.Centre)
    if (!std::isfinite(centre) || std::fabs(centre) < 1e-20) centre = 0;
}

// RenderEffect runs on the host's audio thread, every other slot on its user-interface
// thread; no slot keeps what the host passes beyond the call.
const TKelvoPlugSlots kSlots = {
    .Dispose = Dispose,
    .HostMessage = HostMessage,
    .IdleHook = IdleHook,
    .StreamState = StreamState,
    .DescribeText = DescribeText,
    .HostEvent = HostEvent,
    .ParamAccess = ParamAccess,
    .RenderEffect = RenderEffect,
    .Unused = {},
};

}  // namespace

#ifdef _WIN32
#define STANDIN_EXPORT extern "C" __declspec(dllexport)
#else
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

STANDIN_EXPORT TKelvoPlugObject* CreatePlugInstance(TKelvoHost* Host, TKelvoHostTag Tag) {
  static const bool registered = [] {
    win::WNDCLASS c;
    c.lpszClassName = kPanelClass;
    c.lpfnWndProc = win::DefWindowProc;
    c.hInstance = &kModule;
    return win::RegisterClass(c);
  }();
  (void)registered;
  auto* s = new TStandIn{};
#if STANDIN_FAULT == 4
  // Kept in a list that only grows, as a cache nobody trims.
  static void* kept = nullptr;
  char* block = new char[16384];
  std::memset(block, 1, 16384);
  std::memcpy(block, &kept, sizeof kept);
  kept = block;
#endif
  s->Object.Slots = &kSlots;
  s->Object.HostTag = Tag;
  s->Object.Info = &kInfo;
#if STANDIN_FAULT == 3
  std::memcpy(s->Object.Reserved + 128, &Host, sizeof Host);  // a field too few before it
#else
  s->Object.Host = Host;
#endif
  return &s->Object;
}
