// poise-host: loads the Poise module through its exported function, as a host does, and
// runs audio files through it from the command line.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "tools/poise-host/AudioFile.h"
#include "tools/poise-host/EditorCommand.h"
#include "tools/poise-host/HostSession.h"

namespace {

const char kUsage[] =
    "usage: poise-host info [--module PATH]\n"
    "       poise-host process IN OUT [--off] [--block N] [--state FILE] [--save-state FILE] [--float]\n"
    "                                 [--module PATH]\n"
    "       poise-host demo [--out DIR] [--module PATH]\n"
    "       poise-host editor [--ppi N] [--png FILE] [--size WxH] [--module PATH] [STEP...]\n"
    "\n"
    "  info     what the module says about itself and the host messages it sent\n"
    "  process  removes the DC offset of IN (any file libsndfile reads, mono or stereo) into OUT,\n"
    "           in the same format; --off copies instead, --block sets the frames per call\n"
    "           (1 to 65536, default 512), --state loads a saved state first, --save-state saves\n"
    "           it afterwards, --float writes 32-bit float samples\n"
    "  demo     a 440 Hz tone with a DC offset, before and after, in poise-demo/ (or --out DIR)\n"
    "  editor   shows the editor in a host window and plays the STEPs on it, printing every call\n"
    "           the plug-in makes into the host: click X,Y / middle X,Y / right X,Y (a click of\n"
    "           that button), wheel X,Y,DELTA (120 is one notch away from the user), hover X,Y,\n"
    "           wait MS (advances the animation clock), set VALUE (the host sets the parameter);\n"
    "           X,Y are editor pixels at --ppi N (default 96); --png FILE writes the editor's\n"
    "           picture, at most --size WxH (default the editor's size)\n"
    "\n"
    "The module is KelvoPlug_x64.so beside poise-host unless --module names another.\n";

struct TOptions {
  std::string Command;
  std::vector<std::string> Files;
  std::string Module = TPlugModule::BesideProgram();
  std::string OutDir = "poise-demo";
  std::string State, SaveState;
  bool Off = false;
  bool Float = false;
  int Block = 512;
};

int ParseBlock(const std::string& Text) {
  size_t used = 0;
  long value = 0;
  try {
    value = std::stol(Text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != Text.size() || value < 1 || value > 65536)
    throw EHostError("--block takes a whole number of frames from 1 to 65536, not \"" + Text + "\"");
  return static_cast<int>(value);
}

TOptions Parse(int argc, char** argv) {
  TOptions o;
  if (argc < 2) throw EHostError("no command given; try poise-host --help");
  o.Command = argv[1];
  auto value = [&](int& i) -> std::string {
    if (i + 1 >= argc) throw EHostError(std::string(argv[i]) + " needs a value");
    return argv[++i];
  };
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--module") o.Module = value(i);
    else if (a == "--out" && o.Command == "demo") o.OutDir = value(i);
    else if (a == "--state" && o.Command == "process") o.State = value(i);
    else if (a == "--save-state" && o.Command == "process") o.SaveState = value(i);
    else if (a == "--block" && o.Command == "process") o.Block = ParseBlock(value(i));
    else if (a == "--off" && o.Command == "process") o.Off = true;
    else if (a == "--float" && o.Command == "process") o.Float = true;
    else if (a.size() > 1 && a[0] == '-') throw EHostError("unknown option " + a + " for " + o.Command + "; try poise-host --help");
    else o.Files.push_back(a);
  }
  const size_t files = o.Command == "process" ? 2 : 0;
  if (o.Command != "info" && o.Command != "process" && o.Command != "demo")
    throw EHostError("unknown command " + o.Command + "; try poise-host --help");
  if (o.Files.size() != files)
    throw EHostError(o.Command == "process" ? "process needs IN and OUT" : o.Command + " takes no file names");
  return o;
}

struct TChannelStats {
  double Mean = 0, Rms = 0;
};

TChannelStats Stats(const std::vector<float>& Stereo, int Channel) {
  const size_t frames = Stereo.size() / 2;
  double sum = 0, squares = 0;
  for (size_t i = 0; i < frames; ++i) {
    double x = Stereo[2 * i + Channel];
    sum += x;
    squares += x * x;
  }
  return frames == 0 ? TChannelStats{} : TChannelStats{sum / frames, std::sqrt(squares / frames)};
}

void PrintTable(const TAudio& In, const std::vector<float>& Out, double Seconds) {
  std::printf("%-8s %12s %12s %12s %12s\n", "channel", "DC before", "DC after", "RMS before", "RMS after");
  const char* names[2] = {In.Channels == 1 ? "mono" : "left", "right"};
  for (int c = 0; c < In.Channels; ++c) {
    TChannelStats before = Stats(In.Stereo, c), after = Stats(Out, c);
    std::printf("%-8s %+12.6f %+12.6f %12.6f %12.6f\n", names[c], before.Mean, after.Mean, before.Rms, after.Rms);
  }
  const double duration = static_cast<double>(In.Frames()) / In.Rate;
  if (Seconds > 0) std::printf("speed: %.0f x real time (%.2f s of audio in %.1f ms)\n", duration / Seconds, duration, 1e3 * Seconds);
}

// Processes In into OutPath and prints the table; the output keeps In's channel count.
void Process(THostSession& Session, const TAudio& In, const std::string& OutPath, int Format, int Block) {
  TAudio out = In;
  double seconds = Session.Render(In.Rate, In.Stereo.data(), out.Stereo.data(), In.Frames(), Block);
  WriteAudio(OutPath, out, Format);
  PrintTable(In, out.Stereo, seconds);
}

int Info(const TOptions& o) {
  THostSession session(o.Module);
  const TPlugInfo* info = session.Plug()->Info;
  std::printf("module:      %s\n", o.Module.c_str());
  std::printf("long name:   %s\n", info->LongName);
  std::printf("short name:  %s\n", info->ShortName);
  std::printf("version:     %d\n", info->Version);
  std::printf("flags:       0x%08X\n", static_cast<unsigned>(info->InfoFlags));
  std::printf("parameters:  %d\n", info->ParamCount);
  for (int32_t i = 0; i < info->ParamCount; ++i)
    std::printf("parameter %d: \"%s\" = %d (%s)\n", i, session.ParamName(i).c_str(), session.Param(i), session.ParamHint(i).c_str());
  std::printf("host messages while constructing:");
  for (const THostCall& call : session.ConstructionCalls())
    if (call.Kind == THostCall::Message) std::printf(" %d", call.ID);
  std::printf("\n");
  return 0;
}

int ProcessCommand(const TOptions& o) {
  TAudio in = ReadAudio(o.Files[0]);
  THostSession session(o.Module);
  if (!o.State.empty()) session.LoadState(ReadBytes(o.State));
  if (o.Off) session.SetParam(0, 0);
  Process(session, in, o.Files[1], o.Float ? FloatFormatOf(in.Format) : in.Format, o.Block);
  if (!o.SaveState.empty()) WriteBytes(o.SaveState, session.SaveState());
  return 0;
}

int Demo(const TOptions& o) {
  constexpr int kRate = 48000, kFrames = 3 * kRate;
  TAudio tone;
  tone.Rate = kRate;
  tone.Channels = 2;
  tone.Format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  tone.Stereo.resize(2 * kFrames);
  for (int i = 0; i < kFrames; ++i) {
    const double s = 0.5 * std::sin(2 * std::numbers::pi * 440.0 * i / kRate);
    tone.Stereo[2 * i] = static_cast<float>(s + 0.25);
    tone.Stereo[2 * i + 1] = static_cast<float>(s - 0.15);
  }
  std::error_code error;
  std::filesystem::create_directories(o.OutDir, error);
  if (error) throw EHostError("cannot make " + o.OutDir + ": " + error.message());
  const std::string in = (std::filesystem::path(o.OutDir) / "demo-in.wav").string();
  const std::string out = (std::filesystem::path(o.OutDir) / "demo-out.wav").string();
  THostSession session(o.Module);
  WriteAudio(in, tone, tone.Format);
  std::printf("A 440 Hz tone at 0.5 with DC offsets +0.25 (left) and -0.15 (right), 3 s at 48 kHz:\n");
  Process(session, ReadAudio(in), out, tone.Format, 512);
  std::printf("wrote %s and %s\n", in.c_str(), out.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  try {
    if (argc >= 2 && std::string(argv[1]) == "editor")
      return RunEditorCommand(std::vector<std::string>(argv + 2, argv + argc), TPlugModule::BesideProgram());
    TOptions o = Parse(argc, argv);
    if (o.Command == "info") return Info(o);
    if (o.Command == "process") return ProcessCommand(o);
    return Demo(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "poise-host: %s\n", e.what());
    return 1;
  }
}
