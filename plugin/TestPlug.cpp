// The effect's host slots. Rendering reads Status once per block and then either filters
// or copies; it never allocates and never locks, so the audio thread cannot stall on it.
#include "plugin/TestPlug.h"

#include <cmath>
#include <cstring>
#include <string>

#include "platform/services/SignalRoutines.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Windows.h"

namespace {

constexpr int32_t kStateVersion = 1;
constexpr float kDamping = 0.96f;

float CoefficientAt(const TAudioRenderer& Renderer) { return static_cast<float>(Renderer.RateRatio() * 4.567e-6); }

// Rounds half to even, whatever rounding mode the host left the processor in.
int32_t RoundHalfEven(double Value) {
  double down = std::floor(Value);
  double rest = Value - down;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(down, 2.0) != 0.0)) down += 1.0;
  return static_cast<int32_t>(down);
}

void PutLittleEndian(uint8_t* Bytes, int32_t Value) {
  auto v = static_cast<uint32_t>(Value);
  for (int i = 0; i < 4; ++i) Bytes[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t GetLittleEndian(const uint8_t* Bytes) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Bytes[i]) << (8 * i);
  return static_cast<int32_t>(v);
}

// True when the stream reports success and delivered all 4 bytes; Value is set only then.
bool ReadWord(TKelvoStream* Stream, int32_t& Value) {
  uint8_t bytes[4] = {};
  uint32_t count = 0;
  if (Stream->Slots->Read(Stream, bytes, sizeof bytes, &count) != 0 || count != sizeof bytes) return false;
  Value = GetLittleEndian(bytes);
  return true;
}

// Status is Off (0) or On (1); any other value the host or a state gives means On.
int32_t StatusValue(int32_t Value) { return Value != 0 ? 1 : 0; }

void WriteWord(TKelvoStream* Stream, int32_t Value) {
  uint8_t bytes[4];
  PutLittleEndian(bytes, Value);
  Stream->Slots->Write(Stream, bytes, sizeof bytes, nullptr);
}

}  // namespace

const TPlugInfo TTestPlug::PlugInfo = {
    .Version = 1,
    .LongName = "Kelvo Poise",
    .ShortName = "Poise",
    .InfoFlags = 0x00400000,
    .ParamCount = ParamCount,
    .Reserved = {},
};

TTestPlug::TTestPlug(TKelvoHost* Host, TKelvoHostTag Tag)
    : TNativeKelvoPlug(Host, Tag, &TKelvoPlugSlotsOf<TTestPlug>::Table),
      FPlans(CoefficientAt(*Renderer()), kDamping) {
  SetInfo(&PlugInfo);
  FFilter.Coefficient = CoefficientAt(*Renderer());
  FFilter.Damping = kDamping;
  FEditor = new TSynthEditorForm(nullptr);
  SetEditorForm(FEditor);
  FEditor->PlugLink = this;
  // The values stored in the form are the initial values.
  for (int32_t i = 0; i < ParamCount && i < 1; ++i)
    if (TCustomSelector* control = ParamControl(i)) FParamValues[i].store(control->Value());
  for (int32_t i = 0; i < ParamCount; ++i) ParamAccess(i, ParamAccess(i, 0, paGet), paSet | paUpdateControl);
  SendHostMessage(hmCreated, 0, 1);
}

TCustomSelector* TTestPlug::ParamControl(int32_t Index) const {
  if (FEditor == nullptr || Index < 0 || static_cast<size_t>(Index) >= FEditor->ParamControls.size()) return nullptr;
  return FEditor->ParamControls[Index];
}

// The audio thread may be inside a block: the new plan waits for the next one.
void TTestPlug::UpdateCoefficients() { FPlans.Offer(CoefficientAt(*Renderer()), kDamping); }

intptr_t TTestPlug::HostMessage(int32_t ID, int32_t Index, intptr_t Value) {
  // A parent that is not a live window (never one, or destroyed by the host already) shows
  // nothing and leaves the editor where it is.
  if (ID == pmEditor && Value != 0 && !win::IsWindow(reinterpret_cast<win::HWND>(Value))) return 0;
  if (intptr_t result = TNativeKelvoPlug::HostMessage(ID, Index, Value)) return result;
  switch (ID) {
    case pmEditor:
      // Into the host's window, or back into the editor's own form.
      if (Value != 0)
        ParentToWindow(FEditor->SynthPanel, reinterpret_cast<win::HWND>(Value));
      else
        ReparentTo(FEditor->SynthPanel, nullptr, FEditor);
      SetEditorHandle(FEditor->SynthPanel->Handle());
      break;
    case pmReset:
      FResetPending.store(true, std::memory_order_relaxed);
      break;
    case pmSampleRate:
      if (Value > 0 && Value <= INT32_MAX) Renderer()->SetSampleRate(static_cast<int32_t>(Value));
      UpdateCoefficients();
      break;
    default:
      break;
  }
  return 0;
}

void TTestPlug::StreamState(TKelvoStream* Stream, bool Save) {
  if (Stream == nullptr || Stream->Slots == nullptr) return;
  if (Save) {
    if (Stream->Slots->Write == nullptr) return;
    WriteWord(Stream, kStateVersion);
    WriteWord(Stream, FParamValues[0].load());
    return;
  }
  if (Stream->Slots->Read == nullptr) return;
  // A state that does not arrive whole changes nothing.
  int32_t version = 0;
  if (!ReadWord(Stream, version) || version > kStateVersion) return;
  int32_t status = 0;
  if (!ReadWord(Stream, status)) return;
  FParamValues[0].store(StatusValue(status));
  for (int32_t i = 0; i < ParamCount; ++i) ParamAccess(i, ParamAccess(i, 0, paGet), paSet | paUpdateControl);
}

void TTestPlug::DescribeText(int32_t Section, int32_t Index, intptr_t, char* Buffer) {
  TCustomSelector* control = ParamControl(Index);
  if (Section != 0 || control == nullptr || Buffer == nullptr) return;
  std::string name = GetLongHint(control->Hint());
  std::memcpy(Buffer, name.data(), name.size());
  Buffer[name.size()] = '\0';
}

int32_t TTestPlug::ParamAccess(int32_t Index, int32_t Value, int32_t Flags) {
  TCustomSelector* control = ParamControl(Index);
  if (control == nullptr) return Value;
  if (Flags & paNormalized)
    Value = RoundHalfEven(Value / 65536.0 * (control->Max() - control->Min())) + control->Min();
  if (Index == 0 && (Flags & (paSet | paUpdateControl))) Value = StatusValue(Value);
  if (Flags & paSet)
    FParamValues[Index].store(Value);
  else if (Flags & paGet)
    Value = FParamValues[Index].load();
  if (Flags & paUpdateControl) control->SetValueEx(Value, false);
  if ((Flags & paShowHint) && Index == 0)
    ShowHintText(FParamValues[Index].load() != 0 ? "On" : "Off", StripHintCodes(GetLongHint(control->Hint())) + ": ");
  return Value;
}

void TTestPlug::RenderEffect(const float* Source, float* Dest, int32_t Length) {
  if (Length <= 0 || Source == nullptr || Dest == nullptr) return;
  if (FParamValues[0].load(std::memory_order_relaxed) != 0) {
    // Plan and reset are taken up here only, so that no block mixes two plans.
    const TDCFilterPlan& plan = FPlans.Take();
    if (FResetPending.load(std::memory_order_relaxed) && FResetPending.exchange(false, std::memory_order_relaxed))
      ResetDCFilter(FFilter);
    FFilter.Coefficient = plan.Coefficient;
    FFilter.Damping = plan.Damping;
    ProcessDCFilter(FFilter, &plan, Source, Dest, Length);
  } else if (Source != Dest)
    ippsCopy_64s(reinterpret_cast<const int64_t*>(Source), reinterpret_cast<int64_t*>(Dest), Length);
}
