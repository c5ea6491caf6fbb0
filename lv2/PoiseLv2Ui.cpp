// The editor lives in a hidden top-level window of the window system that the presenter
// shows inside the host's window; the host's idle calls run its messages. No C++ exception
// leaves the library: every slot catches at its edge.
#include "lv2/PoiseLv2Ui.h"

#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "lv2/Lv2Support.h"
#include "lv2/PoiseLv2.h"
#include "platform/win/IdleHandlers.h"
#include "platform/win/ScreenMetrics.h"
#include "platform/win/Windows.h"
#include "platform/win/X11Presenter.h"
#include "tools/poise-host/HostWindow.h"

namespace {

// The host's scale for its user interface (ui:scaleFactor), or 0 when it states none.
float ScaleOf(const LV2_Feature* const* Features) {
  auto* map = static_cast<LV2_URID_Map*>(const_cast<void*>(FeatureData(Features, LV2_URID__map)));
  auto* options = static_cast<const LV2_Options_Option*>(FeatureData(Features, LV2_OPTIONS__options));
  if (!map || !options) return 0;
  const LV2_URID key = map->map(map->handle, LV2_UI__scaleFactor);
  const LV2_URID floatType = map->map(map->handle, "http://lv2plug.in/ns/ext/atom#Float");
  for (const LV2_Options_Option* o = options; o->key != 0; ++o)
    if (o->key == key && o->type == floatType && o->size == sizeof(float) && o->value)
      return *static_cast<const float*>(o->value);
  return 0;
}

}  // namespace

TPoiseLv2Ui::TPresenterUse::TPresenterUse() {
  std::string why;
  if (!win::StartX11Presenter(nullptr, why)) throw EHostError(why);
}

TPoiseLv2Ui::TPresenterUse::~TPresenterUse() { win::StopX11Presenter(); }

TPoiseLv2Ui::TPoiseLv2Ui(const char* BundlePath, LV2UI_Write_Function Write, LV2UI_Controller Controller,
                         const LV2_Feature* const* Features)
    : FModule(BundleModulePath(BundlePath)), FWrite(Write), FController(Controller) {
  const auto parent = reinterpret_cast<uintptr_t>(FeatureData(Features, LV2_UI__parent));
  if (parent == 0 || parent > UINT32_MAX) throw EHostError("the host gave no parent window (ui:parent)");
  // The module's editor scales with the screen's PPI where the module is new to the process;
  // where it was loaded already, its editor keeps the scale it started with.
  if (const float scale = ScaleOf(Features); scale >= 0.5f && scale <= 8.0f)
    win::SetScreenPPI(static_cast<int>(std::lround(96 * scale)));
  if (!Write) throw EHostError("the host gave no write function");
  FHost.OnParamChanged = [this](int32_t Index, int32_t Value) {
    if (Index != 0) return;
    const float status = Value != 0 ? 1.0f : 0.0f;
    FWrite(FController, TPoiseLv2::StatusPort, sizeof status, 0, &status);
  };
  FPlug = FModule.CreateInstance(FHost.Host(), reinterpret_cast<TKelvoHostTag>(this));
  try {
    FWindow = CreateHostWindow(0, 0, 100, 100, false);
    if (!FWindow) throw EHostError("the window system cannot make the editor's window");
    FPlug->Slots->HostMessage(FPlug, pmEditor, 0, reinterpret_cast<intptr_t>(FWindow));
    TRect editor;
    if (!FPlug->EditorHandle || !win::GetClientRect(static_cast<win::HWND>(FPlug->EditorHandle), editor))
      throw EHostError("the module showed no editor");
    win::SetWindowPos(FWindow, nullptr, 0, 0, editor.Width(), editor.Height(), win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    if (!win::PresentInX11Window(FWindow, static_cast<uint32_t>(parent)))
      throw EHostError("the parent window is not a window of the display");
    win::ShowWindow(FWindow, win::SW_SHOWNA);
    FWidget = win::X11WindowOf(FWindow);
    if (auto* resize = static_cast<const LV2UI_Resize*>(FeatureData(Features, LV2_UI__resize)))
      resize->ui_resize(resize->handle, editor.Width(), editor.Height());
  } catch (...) {
    FPlug->Slots->HostMessage(FPlug, pmEditor, 0, 0);
    FPlug->Slots->Dispose(FPlug);
    if (FWindow) win::DestroyWindow(FWindow);
    throw;
  }
}

TPoiseLv2Ui::~TPoiseLv2Ui() {
  try {
    FPlug->Slots->HostMessage(FPlug, pmEditor, 0, 0);
    FPlug->Slots->Dispose(FPlug);
  } catch (...) {
    std::fprintf(stderr, "Kelvo Poise: the module failed to free its editor: %s\n", Reason());
  }
  win::DestroyWindow(FWindow);
}

void TPoiseLv2Ui::PortEvent(uint32_t Port, uint32_t Size, uint32_t Format, const void* Buffer) {
  if (Port != TPoiseLv2::StatusPort || Format != 0 || Size != sizeof(float) || !Buffer) return;
  float value;
  std::memcpy(&value, Buffer, sizeof value);
  // A toggled port is on above zero, as the plug-in reads it.
  FPlug->Slots->ParamAccess(FPlug, 0, value > 0.0f ? 1 : 0, paSet | paUpdateControl);
}

bool TPoiseLv2Ui::Idle() {
  PumpHostMessages();
  win::RunIdleHandlers();
  return win::X11PresenterError().empty();
}

namespace {

// The host's user-interface thread. The answer is owned by the library and freed by Cleanup;
// null, with the reason on standard error, when the editor cannot be shown. Widget receives
// the X window that holds it.
LV2UI_Handle Instantiate(const LV2UI_Descriptor*, const char* PluginURI, const char* BundlePath,
                         LV2UI_Write_Function Write, LV2UI_Controller Controller, LV2UI_Widget* Widget,
                         const LV2_Feature* const* Features) {
  try {
    if (!PluginURI || std::strcmp(PluginURI, TPoiseLv2::URI) != 0) throw EHostError("the editor is for another plug-in");
    auto* ui = new TPoiseLv2Ui(BundlePath, Write, Controller, Features);
    if (Widget) *Widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(ui->Widget()));
    return ui;
  } catch (...) {
    std::fprintf(stderr, "Kelvo Poise: cannot show the editor: %s\n", Reason());
  }
  return nullptr;
}

// User-interface thread; Handle is invalid afterwards.
void Cleanup(LV2UI_Handle Handle) { delete static_cast<TPoiseLv2Ui*>(Handle); }

// User-interface thread; Buffer stays the host's.
void PortEvent(LV2UI_Handle Handle, uint32_t Port, uint32_t Size, uint32_t Format, const void* Buffer) {
  try {
    static_cast<TPoiseLv2Ui*>(Handle)->PortEvent(Port, Size, Format, Buffer);
  } catch (...) {
    std::fprintf(stderr, "Kelvo Poise: the editor missed a port change: %s\n", Reason());
  }
}

// User-interface thread; non-zero asks the host to close the editor.
int Idle(LV2UI_Handle Handle) {
  try {
    return static_cast<TPoiseLv2Ui*>(Handle)->Idle() ? 0 : 1;
  } catch (...) {
    std::fprintf(stderr, "Kelvo Poise: the editor stopped: %s\n", Reason());
  }
  return 1;
}

// Any thread; the answer is static.
const void* ExtensionData(const char* URI) {
  static const LV2UI_Idle_Interface idle = {Idle};
  return URI && std::strcmp(URI, LV2_UI__idleInterface) == 0 ? &idle : nullptr;
}

}  // namespace

// Discovery thread; the descriptor is static and outlives every editor.
extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t Index) {
  static const LV2UI_Descriptor descriptor = {
      .URI = TPoiseLv2Ui::URI,
      .instantiate = Instantiate,
      .cleanup = Cleanup,
      .port_event = PortEvent,
      .extension_data = ExtensionData,
  };
  return Index == 0 ? &descriptor : nullptr;
}
