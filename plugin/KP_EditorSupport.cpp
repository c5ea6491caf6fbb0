// Editors are shown in host windows the plug-in does not own, so hover hints cannot rely on
// the application's idle-time hint update; a per-frame tracker on the animation clock finds
// the control under the cursor instead, registered exactly while some editor is shown.
#include "plugin/KP_EditorSupport.h"

#include <algorithm>
#include <vector>

#include "controls/CommonQuickControls.h"
#include "controls/PaintGuards.h"
#include "controls/QuickControls.h"
#include "graphics/DIBmp.h"
#include "platform/services/AnimationClock.h"
#include "platform/services/ImageRoutines.h"
#include "platform/vcl/Forms.h"
#include "plugin/KP_NativePlug.h"
#include "plugin/KP_PlugHelper.h"

namespace {

void TrackHover(void*) {
  if (win::GetCapture() != nullptr) return;
  TPoint cursor;
  if (!win::GetCursorPos(cursor)) return;
  TControl* control = FindDragTarget(cursor, true);
  if (control == nullptr) return;
  TApplication* application = Application();
  application->SetHintControl(control);
  application->SetHint(control->Hint());
}

// The helper itself stands for the tracker's object: one tracker for the whole module.
void* TrackerObject() { return PlugHelper(); }

void ShowEditor(TNativeKelvoPlug& Plug) {
  TPlugHelper* helper = PlugHelper();
  TAnimationClock* clock = AnimationClock();
  if (helper->ShownEditors.empty() && clock != nullptr) clock->AddCallback(TrackHover, TrackerObject(), false);
  if (std::find(helper->ShownEditors.begin(), helper->ShownEditors.end(), &Plug) == helper->ShownEditors.end())
    helper->ShownEditors.push_back(&Plug);
  if (clock != nullptr) clock->Add<&TKelvoPlug::EditorTick>(static_cast<TKelvoPlug*>(&Plug), false);
}

void HideEditor(TNativeKelvoPlug& Plug) {
  TPlugHelper* helper = PlugHelper();
  TAnimationClock* clock = AnimationClock();
  if (clock != nullptr) clock->Remove<&TKelvoPlug::EditorTick>(static_cast<TKelvoPlug*>(&Plug));
  bool wasShown = !helper->ShownEditors.empty();
  std::erase(helper->ShownEditors, &Plug);
  if (wasShown && helper->ShownEditors.empty() && clock != nullptr) clock->RemoveCallback(TrackHover, TrackerObject());
}

bool IsQuickWindowed(TControl* Control) { return dynamic_cast<TQuickWinControl*>(Control) != nullptr; }

// The windowed control of the editor to paint: the one behind EditorHandle when it is a
// quick control, else its first child that is.
TWinControl* EditorControl(TNativeKelvoPlug& Plug) {
  TWinControl* control = FindControl(static_cast<win::HWND>(Plug.EditorHandle()));
  if (control == nullptr || IsQuickWindowed(control)) return control;
  for (int i = 0; i < control->ControlCount(); ++i)
    if (IsQuickWindowed(control->Controls(i))) return static_cast<TWinControl*>(control->Controls(i));
  return nullptr;
}

}  // namespace

intptr_t EditorHostMessage(TNativeKelvoPlug& Plug, int32_t ID, intptr_t Value) {
  if (PlugHelper() == nullptr) return 0;
  if (ID == pmEditor) {
    if (Value != 0)
      ShowEditor(Plug);
    else
      HideEditor(Plug);
  } else if (ID == pmEditorImage) {
    PaintEditorImage(Plug, reinterpret_cast<TKelvoEditorImage*>(Value));
  }
  return 0;
}

void PaintEditorImage(TNativeKelvoPlug& Plug, TKelvoEditorImage* Image) {
  if (Image == nullptr || Plug.EditorHandle() == nullptr || Image->Width != 0) return;
  TWinControl* control = EditorControl(Plug);
  if (control == nullptr) return;
  // A maximum of 0 or below paints nothing rather than rows of negative length.
  const bool empty = Image->MaxWidth <= 0 || Image->MaxHeight <= 0;
  const int width = empty ? 0 : std::max(0, std::min(control->Width(), Image->MaxWidth));
  const int height = empty ? 0 : std::max(0, std::min(control->Height(), Image->MaxHeight));
  // The size goes into the record only with the picture: a paint that fails leaves it as
  // the host gave it.
  auto answer = [&] {
    Image->Width = width;
    Image->Height = height;
  };
  if (width == 0 || height == 0 || Image->Pixels == nullptr) return answer();
  TScratchSurface scratch(width, height, false);
  scratch->SetClipRect(TRect{0, 0, width, height});
  // The list is otherwise brought up to date only by a paint message, which the host's
  // queue may not have delivered yet.
  EnsurePaintListValid(control);
  PaintWindowed(control, scratch->DC(), scratch.Get());
  // The record's rows run bottom up: its last row is the picture's first.
  const int64_t stride = static_cast<int64_t>(width) * 3;
  ipp::Copy32To24(scratch->Bits(), scratch->Stride(),
                  ipp::TImage{Image->Pixels + (height - 1) * stride, -stride, width, height});
  answer();
}

void ForgetEditor(TNativeKelvoPlug& Plug) {
  if (PlugHelper() == nullptr) return;
  HideEditor(Plug);
  if (TAnimationClock* clock = AnimationClock()) clock->RemoveObject(static_cast<TKelvoPlug*>(&Plug));
}

bool EditorContains(TNativeKelvoPlug& Plug, TControl* Control) {
  TComponent* form = Plug.EditorForm();
  if (form == nullptr || Control == nullptr) return false;
  if (Control->Owner() == form) return true;
  auto editor = static_cast<win::HWND>(Plug.EditorHandle());
  if (editor == nullptr) return false;
  auto* windowed = dynamic_cast<TWinControl*>(Control);
  if (windowed == nullptr) windowed = Control->Parent();
  if (windowed == nullptr || !windowed->HandleAllocated()) return false;
  win::HWND w = windowed->Handle();
  return w == editor || win::IsChild(editor, w);
}

void RouteApplicationHint(TObject*) {
  TPlugHelper* helper = PlugHelper();
  if (helper == nullptr || helper->ShownEditors.empty()) return;
  TApplication* application = Application();
  TControl* control = application->HintControl();
  TNativeKelvoPlug* found = nullptr;
  if (control != nullptr) {
    for (auto it = helper->ShownEditors.rbegin(); it != helper->ShownEditors.rend(); ++it)
      if ((*it)->Ready() && EditorContains(**it, control)) {
        found = *it;
        break;
      }
  }
  if (found != nullptr && !application->Hint().empty()) {
    if (auto* selector = dynamic_cast<TCustomSelector*>(control)) {
      int32_t index = found->ParamIndexOf(selector);
      if (index >= 0) {
        found->ParamAccess(index, selector->Value(), paShowHint);
        return;
      }
    }
  }
  TNativeKelvoPlug* target = found != nullptr ? found : helper->ShownEditors.front();
  target->ShowHintText(GetLongHint(application->Hint()), "");
}
