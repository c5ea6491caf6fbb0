// A host object that answers the plug-in's calls from a table and records every call, in
// order: what poise-host prints and what the module tests check.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/KelvoHost.h"

struct THostCall {
  enum TKind { Message, ParamChanged, ShowHint };
  TKind Kind = Message;
  TKelvoHostTag Tag = 0;
  int32_t ID = 0;      // Message only
  int32_t Index = 0;   // Message and ParamChanged
  intptr_t Value = 0;  // Message and ParamChanged
  std::string Text;    // ShowHint, and Message 22's status text
};

class TRecordingHost {
 public:
  TRecordingHost();
  TRecordingHost(const TRecordingHost&) = delete;
  TRecordingHost& operator=(const TRecordingHost&) = delete;

  // What to pass to CreatePlugInstance; lives as long as this host.
  TKelvoHost* Host() { return &FBinary.Object; }
  void SetAppWindow(void* Window) { FBinary.Object.AppWindow = Window; }
  // Message 29's answer; the host keeps the text.
  void SetInfoText(const std::string& Text);

  // Message's answers by ID; unlisted IDs answer 0.
  std::map<int32_t, intptr_t> Answers;
  // Message 18's answers for every parameter, by item number; past the end it answers 0.
  std::vector<TKelvoHostMenuItem> ParamMenuItems;
  // Runs for each Message after it is recorded; may throw to fail the plug-in's call.
  std::function<void(int32_t ID)> OnMessage;
  std::vector<THostCall> Calls;

  // The IDs of the recorded Message calls, in order.
  std::vector<int32_t> MessageIDs() const;

 private:
  static TRecordingHost& Of(TKelvoHost* Host);
  static intptr_t Message(TKelvoHost* Self, TKelvoHostTag Tag, int32_t ID, int32_t Index, intptr_t Value);
  static void ParamChanged(TKelvoHost* Self, TKelvoHostTag Tag, int32_t Index, int32_t Value);
  static void ShowHint(TKelvoHost* Self, TKelvoHostTag Tag, const char* Text);

  struct TBinary {
    TKelvoHost Object;
    TRecordingHost* Self;
  };
  TBinary FBinary{};
  std::string FInfoText;
};
