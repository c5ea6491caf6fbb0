// The editor lives in a child window of a top-level host window; input is injected at
// screen positions through the window system and the queue is pumped after every step.
// Animation is made deterministic by fixing the clock's frame interval: "wait" and "hover"
// advance it by whole frames.
#include "tools/poise-host/EditorCommand.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>

#include "platform/services/HelperAbi.h"
#include "platform/win/Input.h"
#include "platform/win/ScreenMetrics.h"
#include "platform/win/Windows.h"
#include "tools/poise-host/CommandLine.h"
#include "tools/poise-host/HostWindow.h"
#include "tools/poise-host/LiveEditor.h"
#include "tools/poise-host/PlugModule.h"
#include "tools/poise-host/PngFile.h"
#include "tools/poise-host/RecordingHost.h"

namespace {

constexpr double kFrameMs = 16;

struct TStep {
  std::string Word;
  std::string Argument;
  std::vector<int> Numbers;
};

struct TEditorOptions {
  std::string Module;
  std::string Png;
  int PPI = 0;
  int MaxWidth = -1, MaxHeight = -1;  // -1: the editor's own size
  bool Window = false;  // then handed to a person on the display once the steps ran
  std::vector<TStep> Steps;
};

bool ParseInt(const std::string& Text, int& Value) {
  long long v = 0;
  if (!ParseWholeNumber(Text, INT32_MIN, INT32_MAX, v)) return false;
  Value = static_cast<int>(v);
  return true;
}

// "a,b,c" into numbers; false unless exactly Count whole numbers.
bool ParseList(const std::string& Text, char Separator, size_t Count, std::vector<int>& Numbers) {
  Numbers.clear();
  std::stringstream in(Text);
  std::string part;
  while (std::getline(in, part, Separator)) {
    int v = 0;
    if (!ParseInt(part, v)) return false;
    Numbers.push_back(v);
  }
  return Numbers.size() == Count && (Text.empty() || Text.back() != Separator);
}

// The words and what each takes: a point, a point and a wheel delta, or one number.
size_t ArgumentCount(const std::string& Word) {
  if (Word == "click" || Word == "middle" || Word == "right" || Word == "hover") return 2;
  if (Word == "wheel") return 3;
  if (Word == "wait" || Word == "set") return 1;
  return 0;
}

std::string Describe(const TStep& Step) { return Step.Word + " " + Step.Argument; }

TEditorOptions ParseEditor(const std::vector<std::string>& Args, const std::string& DefaultModule) {
  TEditorOptions o;
  o.Module = DefaultModule;
  std::vector<std::string> tokens;
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& a = Args[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= Args.size()) throw EHostError(a + " needs a value");
      return Args[++i];
    };
    if (a == "--module") {
      o.Module = value();
    } else if (a == "--png") {
      o.Png = value();
    } else if (a == "--window") {
      o.Window = true;
    } else if (a == "--ppi") {
      std::string v = value();
      if (!ParseInt(v, o.PPI) || o.PPI < 24 || o.PPI > 960)
        throw EHostError("--ppi takes pixels per inch from 24 to 960, not \"" + v + "\"");
    } else if (a == "--size") {
      std::string v = value();
      std::vector<int> n;
      if (!ParseList(v, 'x', 2, n) || n[0] < 0 || n[1] < 0)
        throw EHostError("--size takes WIDTHxHEIGHT in pixels, such as 170x55, not \"" + v + "\"");
      o.MaxWidth = n[0], o.MaxHeight = n[1];
    } else if (a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9')) {
      throw EHostError("unknown option " + a + " for editor; try poise-host --help");
    } else {
      // A step may come as one argument ("click 20,18") or as several.
      std::stringstream words(a);
      std::string w;
      while (words >> w) tokens.push_back(w);
    }
  }
  for (size_t i = 0; i < tokens.size(); ++i) {
    TStep step{tokens[i], "", {}};
    const size_t count = ArgumentCount(step.Word);
    const std::string where = "step " + std::to_string(o.Steps.size() + 1);
    if (count == 0)
      throw EHostError(where + ": unknown word \"" + step.Word +
                       "\" (click, middle, right, wheel, hover, wait and set are known)");
    if (i + 1 >= tokens.size()) throw EHostError(where + ": " + step.Word + " needs " + (count == 1 ? "a number" : "X,Y"));
    step.Argument = tokens[++i];
    if (!ParseList(step.Argument, ',', count, step.Numbers))
      throw EHostError(where + " (" + Describe(step) + "): " + step.Word + " takes " +
                       (count == 3 ? "X,Y,DELTA" : count == 2 ? "X,Y" : "one whole number"));
    if (step.Word == "wait" && step.Numbers[0] < 0)
      throw EHostError(where + " (" + Describe(step) + "): a wait cannot be negative");
    // The wheel message carries the delta in 16 bits, and 0 is no turn at all.
    if (step.Word == "wheel" && (step.Numbers[2] == 0 || step.Numbers[2] < -32767 || step.Numbers[2] > 32767))
      throw EHostError(where + " (" + Describe(step) + "): a wheel delta is a whole number from -32767 to 32767, not 0");
    o.Steps.push_back(step);
  }
  return o;
}

std::string Line(const THostCall& Call) {
  switch (Call.Kind) {
    case THostCall::ParamChanged:
      return "ParamChanged index=" + std::to_string(Call.Index) + " value=" + std::to_string(Call.Value);
    case THostCall::ShowHint:
      return "ShowHint \"" + Call.Text + "\"";
    case THostCall::Message:
      break;
  }
  std::string line = "Message id=" + std::to_string(Call.ID) + " index=" + std::to_string(Call.Index);
  // The status message carries text; its value is only where the text was.
  if (Call.ID == hmStatusText) return line + " text=\"" + Call.Text + "\"";
  return line + " value=" + std::to_string(Call.Value);
}

// The process's animation clock, as the plug-in's helper module shares it; null without it.
TAnimTimer* SharedClock(const std::string& ModulePath) {
  std::string dir = ModulePath.substr(0, ModulePath.find_last_of('/') + 1);
  void* helper = dlopen((dir + "PoiseHelper.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (helper == nullptr) return nullptr;
  auto acquire = reinterpret_cast<TAcquireSharedAnimTimer>(dlsym(helper, "AcquireSharedAnimTimer"));
  TAnimTimer* clock = acquire != nullptr ? acquire() : nullptr;
  dlclose(helper);  // the plug-in keeps it loaded
  return clock;
}

// Disposes the instance, then closes the window, whatever ends the session.
struct TEditorSession {
  TPlugModule Module;
  TRecordingHost Host;
  win::HWND Window = nullptr;
  TKelvoPlugObject* Plug = nullptr;
  size_t Printed = 0;

  explicit TEditorSession(const std::string& Path) : Module(Path) {}
  ~TEditorSession() {
    if (Plug != nullptr) {
      Plug->Slots->HostMessage(Plug, pmEditor, 0, 0);
      Plug->Slots->Dispose(Plug);
    }
    if (Window != nullptr) win::DestroyWindow(Window);
  }
  // A live message loop tells the plug-in of every idle moment; a run of them is one line.
  void PrintCalls() {
    for (; Printed < Host.Calls.size(); ++Printed) {
      const THostCall& call = Host.Calls[Printed];
      const bool idle = call.Kind == THostCall::Message && call.ID == hmIdle;
      if (!idle || !LastWasIdle) std::printf("%s\n", Line(call).c_str());
      LastWasIdle = idle;
    }
    std::fflush(stdout);
  }
  bool LastWasIdle = false;
};

}  // namespace

int RunEditorCommand(const std::vector<std::string>& Args, const std::string& DefaultModule) {
  TEditorOptions o = ParseEditor(Args, DefaultModule);
  std::optional<TLiveDisplay> display;
  if (o.Window) display.emplace();
  if (o.PPI != 0) win::SetScreenPPI(o.PPI);
  TEditorSession s(o.Module);
  s.Window = CreateHostWindow(0, 0, 100, 100);
  if (s.Window == nullptr) throw EHostError("cannot make the host window");
  s.Plug = s.Module.CreateInstance(s.Host.Host(), 1);
  s.PrintCalls();
  s.Plug->Slots->HostMessage(s.Plug, pmEditor, 0, reinterpret_cast<intptr_t>(s.Window));
  auto editor = static_cast<win::HWND>(s.Plug->EditorHandle);
  TRect bounds;
  if (editor == nullptr || !win::GetClientRect(editor, bounds)) throw EHostError("the plug-in showed no editor");
  win::SetWindowPos(s.Window, nullptr, 0, 0, bounds.Width(), bounds.Height(), win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  win::SetActiveWindow(s.Window);
  win::SetFocus(editor);
  PumpHostMessages();
  s.PrintCalls();

  TAnimTimer* clock = SharedClock(o.Module);
  if (clock != nullptr) clock->Slots->SetFixedInterval(clock, kFrameMs);
  auto frames = [&](int Count) {
    for (int i = 0; i < Count && clock != nullptr; ++i) {
      clock->Slots->Step(clock);
      PumpHostMessages();
    }
  };

  for (size_t i = 0; i < o.Steps.size(); ++i) {
    const TStep& step = o.Steps[i];
    const std::string where = "step " + std::to_string(i + 1) + " (" + Describe(step) + ")";
    TPoint screen{};
    if (ArgumentCount(step.Word) >= 2) {
      const int x = step.Numbers[0], y = step.Numbers[1];
      if (x < 0 || y < 0 || x >= bounds.Width() || y >= bounds.Height())
        throw EHostError(where + ": " + std::to_string(x) + "," + std::to_string(y) + " lies outside the " +
                         std::to_string(bounds.Width()) + " x " + std::to_string(bounds.Height()) + " editor");
      screen = TPoint{x, y};
      win::ClientToScreen(editor, screen);
    }
    if ((step.Word == "hover" || step.Word == "wait") && clock == nullptr)
      throw EHostError(where + ": there is no animation clock (PoiseHelper.so beside the module)");
    if (step.Word == "click") {
      win::InjectClick(win::MouseButton::Left, screen);
    } else if (step.Word == "middle") {
      win::InjectClick(win::MouseButton::Middle, screen);
    } else if (step.Word == "right") {
      win::InjectClick(win::MouseButton::Right, screen);
    } else if (step.Word == "wheel") {
      win::InjectMouseWheel(step.Numbers[2], screen);
    } else if (step.Word == "hover") {
      win::SetCursorPos(screen.X, screen.Y);
      PumpHostMessages();
      frames(1);
    } else if (step.Word == "wait") {
      frames(static_cast<int>(std::ceil(step.Numbers[0] / kFrameMs)));
    } else if (step.Word == "set") {
      s.Plug->Slots->ParamAccess(s.Plug, 0, step.Numbers[0], paSet | paUpdateControl);
    }
    PumpHostMessages();
    s.PrintCalls();
  }

  if (!o.Png.empty()) {
    // The editor never paints more than its own size, whatever the host would take.
    TKelvoEditorImage image{};
    image.MaxWidth = o.MaxWidth >= 0 ? std::min(o.MaxWidth, bounds.Width()) : bounds.Width();
    image.MaxHeight = o.MaxHeight >= 0 ? std::min(o.MaxHeight, bounds.Height()) : bounds.Height();
    std::vector<uint8_t> pixels(static_cast<size_t>(image.MaxWidth) * image.MaxHeight * 3);
    image.Pixels = pixels.data();
    s.Plug->Slots->HostMessage(s.Plug, pmEditorImage, 0, reinterpret_cast<intptr_t>(&image));
    s.PrintCalls();
    if (image.Width <= 0 || image.Height <= 0) throw EHostError("the editor gave an empty picture; nothing written");
    // The record holds blue, green, red from the bottom row up.
    const size_t stride = static_cast<size_t>(image.Width) * 3;
    WriteRgbPng(o.Png, image.Width, image.Height, [&](int Y, uint8_t* RGB) {
      const uint8_t* bgr = image.Pixels + (image.Height - 1 - Y) * stride;
      for (size_t i = 0; i < stride; i += 3) {
        RGB[i] = bgr[i + 2];
        RGB[i + 1] = bgr[i + 1];
        RGB[i + 2] = bgr[i];
      }
    });
    std::printf("Image width=%d height=%d file=%s\n", image.Width, image.Height, o.Png.c_str());
  }
  if (clock != nullptr) clock->Slots->SetFixedInterval(clock, 0);
  if (o.Window) RunLiveEditor(s.Window, [&] { s.PrintCalls(); });
  return 0;
}
