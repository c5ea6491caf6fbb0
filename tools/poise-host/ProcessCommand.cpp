// Every path is checked and every output opened before the module renders a frame, so that
// a mistake (a state file named as the output, an unwritable --save-state) fails before
// anything the user had is replaced.
#include "tools/poise-host/ProcessCommand.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "tools/poise-host/BatchProcess.h"
#include "tools/poise-host/CommandLine.h"
#include "tools/poise-host/FilePaths.h"
#include "tools/poise-host/FileProcess.h"
#include "tools/poise-host/HostSystem.h"
#include "tools/poise-host/Plot.h"
#include "tools/poise-host/ProgressBar.h"

namespace {

// A saved state is 8 bytes; anything near this is no state of ours.
constexpr size_t kStateLimit = 64 * 1024;

// Files means two things: with OutDir empty it holds exactly IN and OUT, with OutDir set it holds
// one or more INs. ParseProcess enforces this, together with the rule that SaveState and Plot go
// only with a single pair.
struct TProcessOptions {
  std::vector<std::string> Files;
  std::string Module, SaveState, OutDir;
  int Jobs = 0;  // 0: one per core
  TProcessSettings Settings;
  TPlotOptions Plot;
};

TProcessOptions ParseProcess(const std::vector<std::string>& Args, const std::string& DefaultModule) {
  TProcessOptions o;
  o.Module = DefaultModule;
  for (size_t i = 0; i < Args.size(); ++i) {
    // Bound before any value is taken, so the messages below still name the option and not its
    // value.
    const std::string& a = Args[i];
    auto value = [&] { return OptionValue(Args, i); };
    // Both callers pass limits that fit an int (65536 and 1024), so the cast after the range check
    // loses nothing.
    auto number = [&](long long Min, long long Max, const char* What) {
      const std::string text = value();
      long long v = 0;
      if (!ParseWholeNumber(text, Min, Max, v))
        throw EHostError(a + " takes " + What + " from " + std::to_string(Min) + " to " + std::to_string(Max) + ", not \"" +
                         text + "\"");
      return static_cast<int>(v);
    };
    // Known options are tried first, then whatever else begins with '-' is refused. A lone "-" has
    // size 1 and so passes as a file name.
    if (a == "--module") o.Module = value();
    else if (a == "--state") o.Settings.StatePath = value();
    else if (a == "--save-state") o.SaveState = value();
    else if (a == "--out-dir") o.OutDir = value();
    else if (a == "--block") o.Settings.Block = number(1, 65536, "a whole number of frames");
    else if (a == "--jobs") o.Jobs = number(1, 1024, "a whole number of files at a time");
    else if (a == "--off") o.Settings.Off = true;
    else if (a == "--float") o.Settings.Float = true;
    else if (a == "--plot") o.Plot.Path = value();
    else if (a == "--plot-size") ParsePlotSize(value(), o.Plot);
    else if (a.size() > 1 && a[0] == '-') throw EHostError("unknown option " + a + " for process; try poise-host --help");
    else o.Files.push_back(a);
  }
  // The combinations are judged after the loop because options may come in any order.
  if (o.Plot.Path.empty() && o.Plot.SizeGiven) throw EHostError("--plot-size needs --plot FILE.png");
  if (o.OutDir.empty()) {
    if (o.Files.size() != 2) throw EHostError("process needs IN and OUT, or IN... --out-dir DIR");
    // 0 can only mean that --jobs was not given, since number() refuses anything below 1.
    if (o.Jobs != 0) throw EHostError("--jobs goes with --out-dir");
  } else {
    if (o.Files.empty()) throw EHostError("process --out-dir needs at least one IN");
    if (!o.SaveState.empty()) throw EHostError("--save-state saves one instance's state and cannot go with --out-dir");
    if (!o.Plot.Path.empty()) throw EHostError("--plot draws one file and cannot go with --out-dir");
  }
  return o;
}

// Relies on Files holding two entries, which ParseProcess guarantees when OutDir is empty.
int ProcessOne(const TProcessOptions& o) {
  const std::string &in = o.Files[0], &out = o.Files[1];
  if (!o.SaveState.empty() && SameFile(o.SaveState, in)) throw EHostError("--save-state " + o.SaveState + " would overwrite IN");
  if (!o.SaveState.empty() && SameFile(o.SaveState, out))
    throw EHostError("--save-state " + o.SaveState + " would overwrite OUT");
  const std::string& state = o.Settings.StatePath;
  if (!state.empty() && SameFile(state, out)) throw EHostError("OUT " + out + " would overwrite the --state file");
  // The plot is compared with each of the other four paths. Options that were not given are empty
  // and skipped.
  for (const std::string* file : {&in, &out, &o.Settings.StatePath, &o.SaveState})
    if (!o.Plot.Path.empty() && !file->empty() && SameFile(o.Plot.Path, *file))
      throw EHostError("--plot " + o.Plot.Path + " would overwrite " + *file);
  TFileProcess file(in, out, o.Settings);
  std::optional<TPlotRecorder> recorder;
  if (!o.Plot.Path.empty()) {
    // A negative frame count is passed on as 0. The observer holds the recorder by reference, so
    // the recorder has to stay alive through Run.
    recorder.emplace(file.Rate(), file.Channels(), std::max<int64_t>(file.Frames(), 0));
    file.Observers.push_back([&](const float* In, const float* Out, int64_t Frames) { recorder->Add(In, Out, Frames); });
  }
  std::optional<TTemporaryFile> stateOut;
  // Opened before the session is made, so that an unwritable path fails before any rendering.
  if (!o.SaveState.empty()) stateOut.emplace(o.SaveState);
  THostSession session(o.Module);
  file.SetUp(session);
  {
    // The inner scope ends the bar, whose destructor clears its line, before PrintFigures writes
    // anything.
    TProgressBar progress;
    file.Run(session, [&](int64_t Done) { progress.Update(Done, file.Frames()); });
  }
  if (stateOut) {
    // Taken after Run, so it holds the instance's state at the end of the file and not the one it
    // started from.
    const std::vector<uint8_t> state = session.SaveState();
    stateOut->WriteAll(state.data(), state.size());
  }
  // The plot before OUT is put in place: a plot that cannot be written leaves OUT as it was.
  if (recorder)
    WritePlot(o.Plot.Path, *recorder, Utf8FromPath(PathFromUtf8(in).filename()), o.Plot.Width, o.Plot.Height);
  // OUT goes first: if this raises, stateOut is destroyed uncommitted and the old state file
  // stays.
  file.Commit();
  if (stateOut) stateOut->Commit();
  PrintFigures(file);
  return 0;
}

}  // namespace

int RunProcessCommand(const std::vector<std::string>& Args, const std::string& DefaultModule) {
  TProcessOptions o = ParseProcess(Args, DefaultModule);
  // Read once, before the two ways part, so a batch hands the same bytes to all its files.
  if (!o.Settings.StatePath.empty()) o.Settings.State = ReadBytes(o.Settings.StatePath, kStateLimit);
  if (o.OutDir.empty()) return ProcessOne(o);
  return ProcessBatch(o.Files, o.OutDir, o.Jobs != 0 ? o.Jobs : AvailableCores(), o.Settings, o.Module);
}
