// The instance is created once per session and disposed before the module is unloaded.
#include "tools/poise-host/HostSession.h"

#include <algorithm>

#include "tools/poise-host/MemoryStream.h"

THostSession::THostSession(const std::string& ModulePath) : FOwnModule(std::make_unique<TPlugModule>(ModulePath)) {
  FPlug = FOwnModule->CreateInstance(FHost.Host(), 1);
  // A copy, so calls recorded later do not mix with those made during construction.
  FConstructionCalls = FHost.Calls;
}

// FOwnModule stays null here, so ending the session leaves the caller's module loaded.
THostSession::THostSession(const TPlugModule& Module) {
  FPlug = Module.CreateInstance(FHost.Host(), 1);
  FConstructionCalls = FHost.Calls;
}

// Runs before any member is destroyed, so the plug-in can still reach its host and its code while
// it is disposed.
THostSession::~THostSession() { FPlug->Slots->Dispose(FPlug); }

int32_t THostSession::Param(int32_t Index) { return FPlug->Slots->ParamAccess(FPlug, Index, 0, paGet); }

void THostSession::SetParam(int32_t Index, int32_t Value) {
  FPlug->Slots->ParamAccess(FPlug, Index, Value, paSet | paUpdateControl);
}

std::string THostSession::ParamName(int32_t Index) {
  char buffer[1024] = {};
  FPlug->Slots->DescribeText(FPlug, 0, Index, 0, buffer);
  // Guarantees an end for the string: at most 1023 characters come back, and an untouched buffer
  // gives an empty name.
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

std::string THostSession::ParamHint(int32_t Index) {
  // The hint comes back as a recorded host call, not as a result. Searching from the old count
  // keeps an earlier hint from being returned; without a new one the result is empty.
  size_t before = FHost.Calls.size();
  FPlug->Slots->ParamAccess(FPlug, Index, 0, paShowHint);
  for (size_t i = before; i < FHost.Calls.size(); ++i)
    if (FHost.Calls[i].Kind == THostCall::ShowHint) return FHost.Calls[i].Text;
  return {};
}

void THostSession::LoadState(const std::vector<uint8_t>& Bytes) {
  TMemoryStream stream(Bytes);
  FPlug->Slots->StreamState(FPlug, stream.Stream(), false);
}

std::vector<uint8_t> THostSession::SaveState() {
  TMemoryStream stream;
  FPlug->Slots->StreamState(FPlug, stream.Stream(), true);
  return stream.Bytes();
}

void THostSession::SetSampleRate(int Rate) { FPlug->Slots->HostMessage(FPlug, pmSampleRate, 0, Rate); }

void THostSession::Render(const float* In, float* Out, int64_t Frames, int Block) {
  // Block must be positive, or done would not advance. With 1000 frames and Block 512 the calls
  // get 512 and 488 frames, the second starting 1024 floats in, as each frame is two floats.
  for (int64_t done = 0; done < Frames;) {
    const int n = static_cast<int>(std::min<int64_t>(Block, Frames - done));
    FPlug->Slots->RenderEffect(FPlug, In + 2 * done, Out + 2 * done, n);
    done += n;
  }
}
