// The host object's slots find their recorder through the pointer stored behind the
// object the plug-in sees.
#include "tools/poise-host/RecordingHost.h"

TRecordingHost::TRecordingHost() {
  // One table serves every recorder, since the functions in it are static and hold no recorder of
  // their own.
  static const TKelvoHostSlots slots = {
      .Message = Message,
      .ParamChanged = ParamChanged,
      .ShowHint = ShowHint,
  };
  FBinary.Object.Slots = &slots;
  // Object is TBinary's first member, so the pointer the plug-in passes back is also a pointer to
  // the whole TBinary. Of relies on that to reach Self; a member placed before Object would break
  // it.
  FBinary.Self = this;
}

void TRecordingHost::SetInfoText(const std::string& Text) {
  FInfoText = Text;
  // Assigned anew each time, since changing the string may move its characters.
  Answers[hmHostInfo] = reinterpret_cast<intptr_t>(FInfoText.c_str());
}

std::vector<int32_t> TRecordingHost::MessageIDs() const {
  std::vector<int32_t> ids;
  for (const THostCall& call : Calls)
    if (call.Kind == THostCall::Message) ids.push_back(call.ID);
  return ids;
}

TRecordingHost& TRecordingHost::Of(TKelvoHost* Host) { return *reinterpret_cast<TBinary*>(Host)->Self; }

intptr_t TRecordingHost::Message(TKelvoHost* Self, TKelvoHostTag Tag, int32_t ID, int32_t Index, intptr_t Value) {
  TRecordingHost& host = Of(Self);
  THostCall call{THostCall::Message, Tag, ID, Index, Value, {}};
  if (ID == hmStatusText && Value != 0) call.Text = reinterpret_cast<const char*>(Value);
  host.Calls.push_back(call);
  if (host.OnMessage) host.OnMessage(ID);
  // Answered from ParamMenuItems and never from Answers. The plug-in gets a pointer into the
  // vector, so resizing the vector afterwards would leave that pointer dangling.
  if (ID == hmParamMenuItem)
    return Value >= 0 && static_cast<size_t>(Value) < host.ParamMenuItems.size()
               ? reinterpret_cast<intptr_t>(&host.ParamMenuItems[Value])
               : 0;
  auto answer = host.Answers.find(ID);
  return answer != host.Answers.end() ? answer->second : 0;
}

void TRecordingHost::ParamChanged(TKelvoHost* Self, TKelvoHostTag Tag, int32_t Index, int32_t Value) {
  Of(Self).Calls.push_back({THostCall::ParamChanged, Tag, 0, Index, Value, {}});
}

void TRecordingHost::ShowHint(TKelvoHost* Self, TKelvoHostTag Tag, const char* Text) {
  Of(Self).Calls.push_back({THostCall::ShowHint, Tag, 0, 0, 0, Text != nullptr ? Text : ""});
}
