#include "tools/poise-host/InfoCommand.h"

#include <cstdio>

#include "tools/poise-host/CommandLine.h"
#include "tools/poise-host/HostSession.h"

namespace {

// A parameter's name as a host shows it: the raw name without its leading hint codes
// ("^b^aStatus" is shown as "Status").
std::string ShownName(std::string Raw) {
  // A code is "^" and one letter; "^^", "^_" and "^`" open a run that ends at the next "^".
  while (Raw.size() > 1 && Raw[0] == '^') {
    const char kind = Raw[1];
    Raw.erase(0, 2);
    if (kind == '^' || kind == '_' || kind == '`') {
      const size_t end = Raw.find('^');
      if (end != std::string::npos) Raw.erase(0, end + 1);
    }
  }
  return Raw;
}

}  // namespace

int RunInfoCommand(const std::vector<std::string>& Args, const std::string& DefaultModule) {
  std::string module = DefaultModule;
  for (size_t i = 0; i < Args.size(); ++i) {
    if (Args[i] != "--module") throw EHostError(Args[i].rfind("-", 0) == 0 ? "unknown option " + Args[i] + " for info; try poise-host --help"
                                                  : "info takes no file names");
    module = OptionValue(Args, i);
  }
  THostSession session(module);
  const TPlugInfo* info = session.Plug()->Info;
  std::printf("module:      %s\n", module.c_str());
  std::printf("long name:   %s\n", info->LongName);
  std::printf("short name:  %s\n", info->ShortName);
  std::printf("version:     %d\n", info->Version);
  std::printf("flags:       0x%08X\n", static_cast<unsigned>(info->InfoFlags));
  std::printf("parameters:  %d\n", info->ParamCount);
  for (int32_t i = 0; i < info->ParamCount; ++i) {
    const std::string raw = session.ParamName(i);
    std::printf("parameter %d: %s (raw name \"%s\") = %d (%s)\n", i, ShownName(raw).c_str(), raw.c_str(), session.Param(i),
                session.ParamHint(i).c_str());
  }
  std::printf("host messages while constructing:");
  for (const THostCall& call : session.ConstructionCalls())
    if (call.Kind == THostCall::Message) std::printf(" %d", call.ID);
  std::printf("\n");
  return 0;
}
