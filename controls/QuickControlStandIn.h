// Temporary: the editor's panel and form bases and the two reparenting operations, until
// the control framework's own panel and form classes land. Only the editor uses them; they
// go away with the switch-over.
#pragma once

#include <cstdint>

#include "controls/QuickControls.h"
#include "platform/vcl/Forms.h"

namespace standin {

// The composited panel as the editor uses it: a paint root with a colour fill behind its
// quick children, and the wheel sent to the control under the mouse.
class TWPControlForm : public TExtraQuickCustomControl {
 public:
  explicit TWPControlForm(TComponent* AOwner);
  void WndProc(TMessage& Message) override;

 protected:
  void Paint() override;

 private:
  bool FRoutingWheel = false;
};

class TPluginSupportForm : public TForm {
 public:
  explicit TPluginSupportForm(TComponent* AOwner);
};

void ParentToWindow(TWinControl* Control, win::HWND Window);
void ReparentTo(TWinControl* Control, win::HWND Window, TWinControl* Parent);

}  // namespace standin
