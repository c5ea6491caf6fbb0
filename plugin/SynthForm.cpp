// The editor form's resource, written out as the code that builds it.
#include "plugin/SynthForm.h"

#include "plugin/SynthRes.h"
#include "plugin/TestPlug.h"

namespace {

// A part of the form as its resource makes it: owned by the form, read as a stream is
// read (no auto sizing or font syncing until everything is set).
template <class T>
T* Part(TComponent* Form, const char* Name) {
  // Form must be the owner: the constructor ends the loading state by walking the form's own
  // components, so a part owned elsewhere would never get its Loaded call.
  T* part = new T(Form);
  part->BeginLoading();
  part->SetName(Name);
  return part;
}

}  // namespace

TSynthEditorForm::TSynthEditorForm(TComponent* AOwner) : TPluginSupportForm(AOwner) {
  BeginLoading();
  SetName("SynthForm");
  SetBorderStyle(TFormBorderStyle::bsNone);
  SetBorderIcons(0);
  SetCaption("SynthForm");
  SetClientWidth(170);
  SetClientHeight(55);
  SetColor(clBlack);
  Font()->SetName("MS Sans Serif");
  Font()->SetHeight(-11);
  SetPosition(TPosition::poDefault);
  SetScaled(false);
  SetPixelsPerInch(96);
  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };

  SynthPanel = Part<TWPControlForm>(this, "SynthPanel");
  SynthPanel->SetBounds(0, 0, 170, 55);
  SynthPanel->SetNoFlicker(true);
  SynthPanel->SetTransparent(false);
  SynthPanel->SetColor(0x3B3731);
  SynthPanel->SetParentColor(false);
  SynthPanel->SetParentShowHint(true);
  SynthPanel->SetParent(this);

  DrawTimer = Part<TQuickTimer>(this, "DrawTimer");
  DrawTimer->SetInterval(25);
  DrawTimer->SetResolution(-1);
  DrawTimer->SetNoOverflow(true);
  DrawTimer->SetEnabled(false);

  StatusBevel = Part<TVectorBevel>(this, "StatusBevel");
  StatusBevel->SetBounds(5, 5, 160, 45);
  StatusBevel->SetStyle(VB_PlainRounded);
  StatusBevel->SetColor(0x46433C);
  StatusBevel->SetParent(SynthPanel);

  X2Label = Part<TQuickLabel>(this, "X2Label");
  X2Label->SetTag(1);
  X2Label->SetBounds(59, 5, 106, 16);
  X2Label->SetStyle(QL_RoundedSubtle);
  X2Label->SetAlignment(taCenter);
  X2Label->SetOptions(loVCenter | loNoFlicker | loNoClicks | loNoMoveUp | loHCenter);
  X2Label->SetCaption("STATUS");
  X2Label->SetColor(0x534D44);
  X2Label->SetEnabled(false);
  X2Label->SetParentColor(false);
  X2Label->SetParentFont(false);
  TQuickFont* caption = X2Label->QuickFont();
  caption->SetName("Arial");
  caption->SetHeight(9.0f);
  caption->SetAspect(1.0f);
  caption->SetWeight(0.5f);
  caption->SetSharpness(1.0f);
  caption->SetXSpacing(0.65);
  caption->SetYSpacing(1.0);
  caption->SetMaxXSpacing(8.0);
  caption->SetColor(0xB7B0A2);
  X2Label->SetParent(SynthPanel);

  StatusCheckBox = Part<TSwitchSelector>(this, "StatusCheckBox");
  // The tag is the parameter index: FormCreate files the switch under it, and ParamValueChange
  // passes it to the host and the effect.
  StatusCheckBox->SetTag(0);
  StatusCheckBox->SetBounds(11, 14, 41, 28);
  StatusCheckBox->SetCursor(crHandPoint);
  StatusCheckBox->SetHint("|^b^aStatus");
  StatusCheckBox->SetNumCols(1);
  StatusCheckBox->SetNumRows(2);
  // This is also the effect's starting value, since TTestPlug's constructor copies it from the
  // control into its parameter store.
  StatusCheckBox->SetValue(1);
  StatusCheckBox->SetDefaultValue(1);
  StatusCheckBox->SetCaptions({"Off", "On"});
  // Hooked up after SetValue, so setting the initial value cannot reach the handler.
  StatusCheckBox->OnChange = [this](TObject* Sender) { ParamValueChange(Sender); };
  StatusCheckBox->SetTransparent(true);
  StatusCheckBox->SetParentFont(false);
  StatusCheckBox->QuickFont()->SetName("P_SmallBold");
  StatusCheckBox->QuickFont()->SetColor(0xC3BFB9);
  StatusCheckBox->SetBorderColor(0x161616);
  StatusCheckBox->SetParent(SynthPanel);

  // The parts finish loading before the form does, and AfterConstruction comes last because
  // FormCreate needs the finished parts and their parents.
  for (int i = 0; i < ComponentCount(); ++i) Components(i)->Loaded();
  Loaded();
  AfterConstruction();
}

// Runs inside the form's constructor, when PlugLink is still null, so nothing here may use the
// plug-in.
void TSynthEditorForm::FormCreate(TObject*) {
  StatusCheckBox->SetPopupMenu(EnsureSynthResModule()->WheelMenu);
  SynthPanel->SetQuickFlags(SynthPanel->QuickFlags() | qfNoFlicker);
  // Sized before the scan, so that an index without a selector keeps its null, which
  // TTestPlug::ParamControl passes on to its callers.
  ParamControls.assign(TTestPlug::ParamCount, nullptr);
  for (int i = 0; i < SynthPanel->ControlCount(); ++i) {
    TControl* c = SynthPanel->Controls(i);
    auto* selector = dynamic_cast<TCustomSelector*>(c);
    // With ParamCount 1 only tag 0 is taken; -1 or 1 would fall outside the vector. If two
    // selectors shared a tag, the later one would win.
    if (selector != nullptr && c->Tag() >= 0 && c->Tag() < TTestPlug::ParamCount) ParamControls[c->Tag()] = selector;
  }
  ApplyDisplayMetrics(this);
}

void TSynthEditorForm::ParamValueChange(TObject* Sender) {
  auto* control = dynamic_cast<TCustomSelector*>(Sender);
  if (control == nullptr || PlugLink == nullptr) return;
  const auto index = static_cast<int32_t>(control->Tag());
  // Read once, before the host is called, so the host and the effect get the same value even if
  // the control moves during that call.
  const int32_t value = control->Value();
  TKelvoHost* host = PlugLink->Host();
  if (host != nullptr && host->Slots != nullptr && host->Slots->ParamChanged != nullptr)
    host->Slots->ParamChanged(host, PlugLink->HostTag(), index, value);
  // The value is the plain 0 or 1, so paNormalized must stay out: it would scale 1 as 1/65536 of
  // the range and round it to 0. paSet stores the value before paShowHint reads it back for the
  // text, and paUpdateControl sets the control with Notify false, so that this handler is not
  // asked to run again.
  PlugLink->ParamAccess(index, value, paSet | paShowHint | paUpdateControl);
}
