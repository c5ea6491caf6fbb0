// One audio file through one plug-in instance, streamed: read, filtered and written a
// block at a time under the output's temporary name, with the before and after figures
// gathered on the way, so that a file of any length takes the same few buffers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/poise-host/AudioFile.h"
#include "tools/poise-host/HostSession.h"
#include "tools/poise-host/TemporaryFile.h"

// What process does to each file besides filtering it.
struct TProcessSettings {
  bool Off = false;    // bypass
  bool Float = false;  // write 32-bit float samples
  int Block = 512;     // frames per RenderEffect call
  std::string StatePath;       // the saved state's file, or empty for none
  std::vector<uint8_t> State;  // read from it, and loaded into each instance first
};

// Each channel's offset (mean) and RMS before and after, added up as blocks go by.
class TFigures {
 public:
  // Interleaved stereo input and output of one block.
  void Add(const float* In, const float* Out, int64_t Frames);
  int64_t Frames() const { return FFrames; }
  double Mean(bool After, int Channel) const;
  double Rms(bool After, int Channel) const;

 private:
  struct TSums {
    double Sum = 0, Squares = 0;
  };
  TSums FSums[2][2];  // [after][channel]
  int64_t FFrames = 0;
};

// Sees every block of a file as it goes by: the interleaved stereo input, the plug-in's
// output for it (a mono file's channel twice in both) and the frame count.
using TBlockObserver = std::function<void(const float* In, const float* Out, int64_t Frames)>;

class TFileProcess {
 public:
  // Opens In and makes Out's temporary file in the format OUT's name asks for, and reads
  // no audio yet, so every mistake shows before any work; raises EHostError.
  TFileProcess(const std::string& In, const std::string& Out, const TProcessSettings& Settings);

  const std::string& InPath() const { return FInPath; }
  const std::string& OutPath() const { return FOutPath; }
  int Rate() const { return FReader.Rate(); }
  int Channels() const { return FReader.Channels(); }
  // The input's length in frames, or -1 when it does not say.
  int64_t Frames() const { return FReader.Frames(); }

  // Tells Session the rate and applies the settings; on the user-interface thread.
  void SetUp(THostSession& Session) const;

  // The block loop: streams the whole file through Session, feeds Figures and every
  // observer, and calls Progress with the frames done after each block. On the thread
  // that renders; raises EHostError when reading or writing fails.
  void Run(THostSession& Session, const std::function<void(int64_t Done)>& Progress = {});
  // Completes the output and puts it in place; raises EHostError.
  void Commit();

  std::vector<TBlockObserver> Observers;
  const TFigures& Figures() const { return FFigures; }
  // Wall time of Run.
  double Seconds() const { return FSeconds; }

 private:
  std::string FInPath, FOutPath;
  TProcessSettings FSettings;
  TAudioReader FReader;
  int FFormat;  // chosen before the output file is made
  TTemporaryFile FOutput;
  TAudioWriter FWriter;
  TFigures FFigures;
  double FSeconds = 0;
};

// The table process prints for one file: each channel's offset and RMS before and after,
// and the speed.
void PrintFigures(const TFileProcess& File);
