// Module-wide state shared by every instance of the module: the plug-in helper (live
// instances, shown editors, the host's main window), the module's directory, and the
// calling thread's current plug-in. Made when the module loads, freed when it unloads;
// touched only on the user-interface thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/WinTypes.h"

class TNativeKelvoPlug;

struct TPlugHelper {
  win::HWND MainWindow = nullptr;               // host message 46's answer, latest instance
  std::vector<TNativeKelvoPlug*> Instances;     // live instances, in creation order
  std::vector<TNativeKelvoPlug*> ShownEditors;  // instances whose editor is shown
};

// Null only while the module loads or unloads.
TPlugHelper* PlugHelper();

// The directory of the module's file, with a trailing separator; empty when unknown.
const std::string& ModuleDirectory();

// Reports the progress of a long operation: Position of Total, or Total <= 0 for the caption alone.
using TProgressProc = void (*)(int Position, int Total);

// The calling thread's current plug-in and the progress callback that reports for it.
struct TCurrentPlug {
  TNativeKelvoPlug* Plug = nullptr;
  TProgressProc Progress = nullptr;
};

TCurrentPlug& CurrentPlug();

// The text shown with progress on the calling thread; empty unless set. It holds at most
// kProgressCaptionCapacity bytes of UTF-8: a longer text is cut at a character boundary.
constexpr size_t kProgressCaptionCapacity = 255;
std::string ProgressCaption();
void SetProgressCaption(std::string_view Text);

// Passes progress to the thread's current plug-in, if it has one.
void ReportProgress(int Position, int Total);
