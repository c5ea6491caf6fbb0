// The editor form of the Poise effect: a 170 x 55 panel with a rounded bevel, the
// "STATUS" caption and the Off/On switch of parameter 0. The host embeds the panel
// (SynthPanel) in its own window; every change of the switch goes to the host and the
// effect through the form's plug-in link.
#pragma once

#include <vector>

#include "controls/CommonQuickControls.h"
#include "controls/QuickTimers.h"
#include "controls/WPControl.h"

class TNativeKelvoPlug;

class TSynthEditorForm : public TPluginSupportForm {
 public:
  // Builds the form from its resource values and runs FormCreate.
  explicit TSynthEditorForm(TComponent* AOwner);

  // The form's parts, owned by the form.
  TWPControlForm* SynthPanel = nullptr;
  TQuickTimer* DrawTimer = nullptr;  // never started
  TQuickLabel* X2Label = nullptr;
  TSwitchSelector* StatusCheckBox = nullptr;
  TVectorBevel* StatusBevel = nullptr;

  // The instance that owns this form; set right after the form is made.
  TNativeKelvoPlug* PlugLink = nullptr;
  // The editor control of each parameter, by parameter index (null where none).
  std::vector<TCustomSelector*> ParamControls;

  void FormCreate(TObject* Sender);
  // The switch's OnChange: tells the host, then stores the value and shows its hint.
  void ParamValueChange(TObject* Sender);
};
