// The application object: the one per module that stands for the running program. It
// knows the application window, answers which window is the main form, carries the
// current hint text and runs the idle notification of the user-interface thread.
#pragma once

#include <functional>
#include <string>

#include "platform/vcl/Classes.h"
#include "platform/win/WinTypes.h"

// Handle arrives as the platform's own answer and may be replaced.
using TGetHandleEvent = std::function<void(TObject* Sender, win::HWND& Handle)>;
// Done arrives true; a handler that wants to be called again at once sets it false.
using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;

class TApplication : public TComponent {
 public:
  // Hooks the idle notification of the calling thread, which must be the user-interface
  // thread; the application is freed on that thread too.
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;

  // The application window (a host's window when the application lives in a plug-in).
  win::HWND Handle() const { return FHandle; }
  void SetHandle(win::HWND Value) { FHandle = Value; }

  bool MainFormOnTaskBar() const { return FMainFormOnTaskBar; }
  void SetMainFormOnTaskBar(bool Value) { FMainFormOnTaskBar = Value; }

  // The window that stands for the main form: 0 unless OnGetMainFormHandle names one.
  win::HWND MainFormHandle();

  // Setting a different text raises OnHint.
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value);

  // Whether the idle notification updates Hint from the control under the mouse; a
  // plug-in that tracks the mouse itself switches it off.
  bool UpdateHintAtIdle() const { return FUpdateHintAtIdle; }
  void SetUpdateHintAtIdle(bool Value) { FUpdateHintAtIdle = Value; }

  // Runs when the thread's message queue has run empty.
  void Idle();

  TGetHandleEvent OnGetMainFormHandle;
  TNotifyEvent OnHint;
  TIdleEvent OnIdle;

 private:
  int FIdleHandler = 0;
  win::HWND FHandle = nullptr;
  bool FMainFormOnTaskBar = false;
  bool FUpdateHintAtIdle = true;
  std::string FHint;
};

// The module's application object, made on first use and freed when the module unloads.
TApplication* Application();

// The parts of a control's hint "short|long": the text before the first "|" (all of it
// without one) and the text after it (all of it without one).
std::string GetShortHint(const std::string& Hint);
std::string GetLongHint(const std::string& Hint);
