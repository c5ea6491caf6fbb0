// The editor lives in a child window of a top-level host window; input is injected at
// screen positions through the window system and the queue is pumped after every step.
// Animation is made deterministic by fixing the clock's frame interval: "wait" and "hover"
// advance it by whole frames.
//
// A popup menu of the plug-in runs a modal loop of its own. While it is open the remaining
// steps run from the window system's idle notification, one per empty queue, without
// pumping: the menu's loop takes the input they inject.
#include "tools/poise-host/EditorCommand.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>

#include "platform/services/HelperAbi.h"
#include "platform/win/Input.h"
#include "platform/win/Modules.h"
#include "platform/win/ScreenMetrics.h"
#include "platform/win/Windows.h"
#include "tools/poise-host/CommandLine.h"
#include "tools/poise-host/HostIdle.h"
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
  std::string Screen;
  std::vector<std::string> HostItems;  // "*" first: checked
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

// The words and what each takes: a point, a point and a wheel delta, one number, or a word
// (TextArgument).
constexpr size_t TextArgument = 100;
size_t ArgumentCount(const std::string& Word) {
  if (Word == "click" || Word == "middle" || Word == "right" || Word == "hover") return 2;
  if (Word == "wheel") return 3;
  if (Word == "wait" || Word == "set") return 1;
  if (Word == "pick" || Word == "key") return TextArgument;
  return 0;
}

// The host's codes of message 23 for each key name: its own control codes for the arrows,
// Return and Escape, and 0x10000 plus the virtual key for the others.
bool KeyCode(const std::string& Name, int32_t& Code) {
  static const std::pair<const char*, int32_t> kNames[] = {
      {"up", 13},         {"down", 14},         {"left", 42},          {"right", 43},
      {"return", 10},     {"escape", 11},       {"home", 0x10024},     {"end", 0x10023},
      {"pageup", 0x10021}, {"pagedown", 0x10022}};
  for (const auto& [name, code] : kNames)
    if (Name == name) {
      Code = code;
      return true;
    }
  if (Name.size() == 1 && std::isalnum(static_cast<unsigned char>(Name[0]))) {
    Code = 0x10000 + std::toupper(static_cast<unsigned char>(Name[0]));
    return true;
  }
  return false;
}

std::string Describe(const TStep& Step) { return Step.Word + " " + Step.Argument; }

TEditorOptions ParseEditor(const std::vector<std::string>& Args, const std::string& DefaultModule) {
  TEditorOptions o;
  o.Module = DefaultModule;
  std::vector<std::string> tokens;
  bool wholeNext = false;
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& a = Args[i];
    auto value = [&] { return OptionValue(Args, i); };
    if (a == "--module") {
      o.Module = value();
    } else if (a == "--png") {
      o.Png = value();
    } else if (a == "--window") {
      o.Window = true;
    } else if (a == "--screen") {
      o.Screen = value();
    } else if (a == "--host-items") {
      std::stringstream in(value());
      std::string item;
      while (std::getline(in, item, ',')) o.HostItems.push_back(item);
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
    } else if (!tokens.empty() && ArgumentCount(tokens.back()) == TextArgument && wholeNext) {
      // "pick" then "Clear automation": the whole argument is the caption.
      tokens.push_back(a);
      wholeNext = false;
    } else {
      // A step may come as one argument ("click 20,18", "pick Clear automation") or as several.
      std::stringstream words(a);
      std::string w;
      while (words >> w) {
        tokens.push_back(w);
        if (ArgumentCount(w) == TextArgument) {
          std::string rest;
          std::getline(words >> std::ws, rest);
          if (!rest.empty()) tokens.push_back(rest);
          wholeNext = rest.empty();
          break;
        }
      }
    }
  }
  for (size_t i = 0; i < tokens.size(); ++i) {
    TStep step{tokens[i], "", {}};
    const size_t count = ArgumentCount(step.Word);
    const std::string where = "step " + std::to_string(o.Steps.size() + 1);
    if (count == 0)
      throw EHostError(where + ": unknown word \"" + step.Word +
                       "\" (click, middle, right, wheel, hover, wait, set, pick and key are known)");
    if (i + 1 >= tokens.size())
      throw EHostError(where + ": " + step.Word + " needs " +
                       (count == TextArgument ? (step.Word == "key" ? "a key name" : "an item's caption")
                        : count == 1          ? "a number"
                                              : "X,Y"));
    step.Argument = tokens[++i];
    if (count == TextArgument) {
      int32_t code = 0;
      if (step.Word == "key" && !KeyCode(step.Argument, code))
        throw EHostError(where + " (" + Describe(step) +
                         "): key takes up, down, left, right, return, escape, home, end, pageup, pagedown or a "
                         "letter");
      o.Steps.push_back(step);
      continue;
    }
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

#ifdef _WIN32
constexpr const char* kPathSeparators = "/\\";
#else
constexpr const char* kPathSeparators = "/";
#endif

// The helper module beside the plug-in, loaded for the host too so that its shared animation
// clock can be stepped by hand before the editor first shows; null without it.
win::HMODULE LoadHelperBeside(const std::string& ModulePath) {
  std::string dir = ModulePath.substr(0, ModulePath.find_last_of(kPathSeparators) + 1);
  return win::LoadLibrary(dir + "PoiseHelper" + win::kModuleSuffix);
}

// The process's animation clock, as the helper module shares it; null without it.
TAnimTimer* SharedClock(win::HMODULE Helper) {
  if (Helper == nullptr) return nullptr;
  auto acquire = reinterpret_cast<TAcquireSharedAnimTimer>(win::GetProcAddress(Helper, "AcquireSharedAnimTimer"));
  return acquire != nullptr ? acquire() : nullptr;
}

// A menu window of the plug-in as the window system shows it: its text lists the visible
// items, one a line, "left,top,right,bottom enabled checked caption" in screen pixels.
struct TMenuLine {
  TRect Bounds;
  bool Enabled = false, Checked = false;
  std::string Caption;
};

std::vector<TMenuLine> MenuLines(win::HWND Menu) {
  std::vector<TMenuLine> lines;
  std::stringstream in(win::GetWindowText(Menu));
  std::string line;
  while (std::getline(in, line)) {
    TMenuLine m;
    int e = 0, c = 0, used = 0;
    if (std::sscanf(line.c_str(), "%d,%d,%d,%d %d %d %n", &m.Bounds.Left, &m.Bounds.Top, &m.Bounds.Right,
                    &m.Bounds.Bottom, &e, &c, &used) < 6)
      continue;
    m.Enabled = e != 0, m.Checked = c != 0;
    m.Caption = line.substr(static_cast<size_t>(used));
    lines.push_back(m);
  }
  return lines;
}

// The visible top-level windows, topmost first.
std::vector<win::HWND> TopLevelWindows() {
  std::vector<win::HWND> out;
  for (win::HWND w = win::GetTopWindow(nullptr); w != nullptr; w = win::GetWindow(w, win::GW_HWNDNEXT))
    if (win::IsWindowVisible(w)) out.push_back(w);
  return out;
}

// The plug-in's menu windows have a class of that name (with the platform's style suffix).
// A chosen item fading out lets clicks through: it is no menu any more.
bool IsMenuWindow(win::HWND Window) {
  return win::GetClassName(Window).rfind("TQuickPopupMenuWindow", 0) == 0 &&
         !(win::GetWindowLongPtr(Window, win::GWL_EXSTYLE) & win::WS_EX_TRANSPARENT);
}

// The topmost open menu window, or null.
win::HWND OpenMenu() {
  for (win::HWND w : TopLevelWindows())
    if (IsMenuWindow(w)) return w;
  return nullptr;
}

// The client area of a window in screen coordinates: the host window's frame, where the
// window system gives it one, is no part of the picture.
TRect ScreenClientRect(win::HWND Window) {
  TRect r;
  win::GetClientRect(Window, r);
  TPoint origin{0, 0};
  win::ClientToScreen(Window, origin);
  return TRect{origin.X, origin.Y, origin.X + r.Width(), origin.Y + r.Height()};
}

// Writes the desktop within the union of the host window's client area and the open menu
// windows; answers the size written.
TPoint WriteScreen(const std::string& Path, win::HWND Host) {
  TRect area = ScreenClientRect(Host);
  for (win::HWND w : TopLevelWindows()) {
    TRect r;
    if (!IsMenuWindow(w) || !win::GetWindowRect(w, r)) continue;
    area = TRect{std::min(area.Left, r.Left), std::min(area.Top, r.Top), std::max(area.Right, r.Right),
                 std::max(area.Bottom, r.Bottom)};
  }
  WriteRgbPng(Path, area.Width(), area.Height(), [&](int Y, uint8_t* RGB) {
    for (int x = 0; x < area.Width(); ++x) {
      const uint32_t p = win::GetScreenPixel(TPoint{area.Left + x, area.Top + Y});
      RGB[x * 3] = (p >> 16) & 0xFF, RGB[x * 3 + 1] = (p >> 8) & 0xFF, RGB[x * 3 + 2] = p & 0xFF;
    }
  });
  return TPoint{area.Width(), area.Height()};
}

// Disposes the instance, then closes the window, whatever ends the session.
struct TEditorSession {
  TPlugModule Module;
  TRecordingHost Host;
  win::HWND Window = nullptr;
  TKelvoPlugObject* Plug = nullptr;
  size_t Printed = 0;
  std::optional<THostIdle> Idle;
  win::HMODULE Helper = nullptr;  // the host's own hold on it, let go after the plug-in's

  explicit TEditorSession(const std::string& Path) : Module(Path) {}
  ~TEditorSession() {
    Idle.reset();
    if (Plug != nullptr) {
      Plug->Slots->HostMessage(Plug, pmEditor, 0, 0);
      Plug->Slots->Dispose(Plug);
    }
    if (Window != nullptr) win::DestroyWindow(Window);
    if (Helper != nullptr) win::FreeLibrary(Helper);
  }
  // A live message loop tells the plug-in of every idle moment; a run of them is one line.
  // The script's steps are no such loop: the stand-in's pumping between them has no idle
  // moment, and the system's queue runs empty between them whenever it may, so idle moments
  // are printed from the live loop only.
  void PrintCalls() {
    for (; Printed < Host.Calls.size(); ++Printed) {
      const THostCall& call = Host.Calls[Printed];
      const bool idle = call.Kind == THostCall::Message && call.ID == hmIdle;
      // A menu's loop idles at every empty queue: none of that is an event of the user's.
      if (!idle || (Live && !(LastWasIdle || MenuIdle))) std::printf("%s\n", Line(call).c_str());
      LastWasIdle = idle;
    }
    std::fflush(stdout);
  }
  bool Live = false;
  bool LastWasIdle = false;
  // True from a menu's first idle moment until the step that opened it has been printed.
  bool MenuIdle = false;
};

void PrintMenu(win::HWND Menu) {
  int index = 0;
  for (const TMenuLine& m : MenuLines(Menu))
    std::printf("MenuItem index=%d text=\"%s\" enabled=%d checked=%d\n", index++, m.Caption.c_str(), m.Enabled ? 1 : 0,
                m.Checked ? 1 : 0);
  std::fflush(stdout);
}

}  // namespace

int RunEditorCommand(const std::vector<std::string>& Args, const std::string& DefaultModule) {
  TEditorOptions o = ParseEditor(Args, DefaultModule);
  std::optional<TLiveDisplay> display;
  if (o.Window) display.emplace();
#ifdef _WIN32
  // The module has a window layer of its own there, which reads the system's screen.
  if (o.PPI != 0) throw EHostError("--ppi is not in the Windows build: the system's screen sets the editor's scale");
#else
  if (o.PPI != 0) win::SetScreenPPI(o.PPI);
#endif
  TEditorSession s(o.Module);
  for (const std::string& item : o.HostItems) {
    const bool checked = !item.empty() && item[0] == '*';
    // The strings live in o for the whole session.
    s.Host.ParamMenuItems.push_back(TKelvoHostMenuItem{item.c_str() + (checked ? 1 : 0), checked ? 2u : 0u});
  }
  s.Window = CreateHostWindow(0, 0, 100, 100);
  if (s.Window == nullptr) throw EHostError("cannot make the host window");
  s.Plug = s.Module.CreateInstance(s.Host.Host(), 1);
  s.PrintCalls();
  // Stepped by hand from before the editor shows: a frame of real time during the opening
  // would track the pointer wherever an earlier program left it (the system's pointer is
  // the whole desktop's) and report a hover no step made.
  s.Helper = LoadHelperBeside(o.Module);
  TAnimTimer* clock = SharedClock(s.Helper);
  if (clock != nullptr) clock->Slots->SetFixedInterval(clock, kFrameMs);
  s.Plug->Slots->HostMessage(s.Plug, pmEditor, 0, reinterpret_cast<intptr_t>(s.Window));
  auto editor = static_cast<win::HWND>(s.Plug->EditorHandle);
  TRect bounds;
  if (editor == nullptr || !win::GetClientRect(editor, bounds)) throw EHostError("the plug-in showed no editor");
  // The editor fills the host's client area, whatever frame the window system gives the window.
  TRect outer, inner;
  win::GetWindowRect(s.Window, outer);
  win::GetClientRect(s.Window, inner);
  win::SetWindowPos(s.Window, nullptr, 0, 0, bounds.Width() + outer.Width() - inner.Width(),
                    bounds.Height() + outer.Height() - inner.Height(), win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  // Nor may the pointer start over a control: the editor would show it hovered.
  win::GetWindowRect(s.Window, outer);
  win::SetCursorPos(outer.Right + 8, outer.Bottom + 8);
  win::SetActiveWindow(s.Window);
  win::SetFocus(editor);
  PumpHostMessages();
  s.PrintCalls();

  // Pumping is left to the menu's loop while a menu is open.
  auto frames = [&](int Count, bool Pump) {
    for (int i = 0; i < Count && clock != nullptr; ++i) {
      clock->Slots->Step(clock);
      if (Pump) PumpHostMessages();
    }
  };

  size_t next = 0;
  bool screenWritten = false;
  auto writeScreen = [&] {
    if (o.Screen.empty() || screenWritten) return;
    screenWritten = true;
    const TPoint size = WriteScreen(o.Screen, s.Window);
    std::printf("Screen width=%d height=%d file=%s\n", size.X, size.Y, o.Screen.c_str());
  };
  auto perform = [&](const TStep& step, const std::string& where, bool InMenu) {
    TPoint screen{};
    if (ArgumentCount(step.Word) == 2 || ArgumentCount(step.Word) == 3) {
      const int x = step.Numbers[0], y = step.Numbers[1];
      if (x < 0 || y < 0 || x >= bounds.Width() || y >= bounds.Height())
        throw EHostError(where + ": " + std::to_string(x) + "," + std::to_string(y) + " lies outside the " +
                         std::to_string(bounds.Width()) + " x " + std::to_string(bounds.Height()) + " editor");
      screen = TPoint{x, y};
      win::ClientToScreen(editor, screen);
    }
    if ((step.Word == "hover" || step.Word == "wait") && clock == nullptr)
      throw EHostError(where + ": there is no animation clock (PoiseHelper" + win::kModuleSuffix +
                       " beside the module)");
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
      if (!InMenu) PumpHostMessages();
      frames(1, !InMenu);
    } else if (step.Word == "wait") {
      frames(static_cast<int>(std::ceil(step.Numbers[0] / kFrameMs)), !InMenu);
    } else if (step.Word == "set") {
      s.Plug->Slots->ParamAccess(s.Plug, 0, step.Numbers[0], paSet | paUpdateControl);
    } else if (step.Word == "key") {
      int32_t code = 0;
      KeyCode(step.Argument, code);
      const intptr_t answer = s.Plug->Slots->HostMessage(s.Plug, pmMenuKey, code, 1);
      s.PrintCalls();
      std::printf("Key name=%s answer=%ld\n", step.Argument.c_str(), static_cast<long>(answer));
    } else if (step.Word == "pick") {
      win::HWND menu = OpenMenu();
      if (menu == nullptr) throw EHostError(where + ": no menu is open (a right click opens it)");
      std::string shown;
      for (const TMenuLine& m : MenuLines(menu)) {
        if (m.Caption == step.Argument) {
          const TPoint at{(m.Bounds.Left + m.Bounds.Right) / 2, (m.Bounds.Top + m.Bounds.Bottom) / 2};
          win::InjectMouseMove(at);
          win::InjectClick(win::MouseButton::Left, at);
          return;
        }
        shown += (shown.empty() ? "\"" : ", \"") + m.Caption + "\"";
      }
      throw EHostError(where + ": the menu shows no item \"" + step.Argument + "\" (it shows " + shown + ")");
    }
  };

  // Runs inside the menu's loop: an exception must not travel through the plug-in's frames,
  // so it is kept and raised again once the loop has returned.
  std::exception_ptr failure;
  win::HWND listed = nullptr;
  bool handedOver = false;  // to a person, with --window: the menus they open are theirs
  s.Idle.emplace([&] {
    win::HWND menu = OpenMenu();
    if (menu == nullptr) return;
    s.MenuIdle = true;
    try {
      if (menu != listed) {
        listed = menu;
        s.PrintCalls();
        PrintMenu(menu);
      }
      if (handedOver) return;
      if (failure == nullptr && next < o.Steps.size()) {
        const TStep& step = o.Steps[next];
        const std::string where = "step " + std::to_string(next + 1) + " (" + Describe(step) + ")";
        ++next;
        perform(step, where, true);
        s.PrintCalls();
        // Wakes the menu's loop for the next step even when the step queued nothing.
        win::PostMessage(s.Window, win::WM_NULL, 0, 0);
        return;
      }
      writeScreen();
    } catch (...) {
      if (failure == nullptr) failure = std::current_exception();
    }
    // Nothing more to play: the menu closes as the host's Escape closes it, a level at a time.
    s.Plug->Slots->HostMessage(s.Plug, pmMenuKey, 11, 1);
    win::PostMessage(s.Window, win::WM_NULL, 0, 0);
  });

  while (next < o.Steps.size() && failure == nullptr) {
    const TStep& step = o.Steps[next];
    const std::string where = "step " + std::to_string(next + 1) + " (" + Describe(step) + ")";
    ++next;
    perform(step, where, false);
    PumpHostMessages();
    s.PrintCalls();
    s.MenuIdle = false;
  }
  if (failure != nullptr) std::rethrow_exception(failure);
  writeScreen();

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
  if (o.Window) {
    handedOver = true;
    s.Live = true;
    RunLiveEditor(s.Window, [&] { s.PrintCalls(); });
  }
  return 0;
}
