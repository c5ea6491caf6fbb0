// Plots of what the filter did to a file: per channel the envelope of the input (grey) and
// of the output (colour), the offset the filter tracked (input minus output), time and
// amplitude axes and a legend with the file name and the before/after figures. The
// recorder sees the audio block by block as it streams and keeps a fixed-size envelope, so
// a plot of hours of audio costs no more memory than one of a second.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TDIB;

class TPlotRecorder {
 public:
  // Buckets kept at the most; a plot is at most this many pixels wide.
  static constexpr int kBuckets = 8192;

  // Channels: those of the file (1 or 2; a mono file still comes as stereo pairs). Total:
  // the frames to come when known, else 0.
  TPlotRecorder(int Rate, int Channels, int64_t TotalFrames = 0);

  // One block: Frames interleaved stereo frames before (In) and after (Out) the plug-in.
  void Add(const float* In, const float* Out, int64_t Frames);

  struct TBucket {
    float InMin, InMax, OutMin, OutMax;
    double CentreSum;  // the sum of input minus output
  };
  struct TFigures {
    double MeanBefore, MeanAfter, RmsBefore, RmsAfter;
  };

  int Rate() const { return FRate; }
  int Channels() const { return FChannels; }
  int64_t Frames() const { return FFrames; }
  int64_t Span() const { return FSpan; }  // frames per bucket
  int BucketCount() const { return static_cast<int>(FBuckets[0].size()); }
  const TBucket& Bucket(int Channel, int Index) const { return FBuckets[Channel][static_cast<size_t>(Index)]; }
  TFigures Figures(int Channel) const;

 private:
  void Halve();

  int FRate, FChannels;
  int64_t FSpan = 1, FFrames = 0;
  int64_t FInBucket = 0;  // frames in the last bucket
  std::vector<TBucket> FBuckets[2];
  double FSum[2][2] = {}, FSquares[2][2] = {};  // [channel][before, after]
};

struct TPlotOptions {
  std::string Path;  // empty: no plot
  int Width = 1200, Height = 600;
  bool SizeGiven = false;
};

// Reads "WxH" into Options; raises EHostError for sizes a plot cannot have.
void ParsePlotSize(const std::string& Text, TPlotOptions& Options);

// The picture (32-bit, opaque) of Recorder's audio, titled with Name.
std::unique_ptr<TDIB> DrawPlot(const TPlotRecorder& Recorder, const std::string& Name, int Width, int Height);

// Draws and writes the plot as a PNG file; raises EHostError when it cannot be written.
void WritePlot(const std::string& Path, const TPlotRecorder& Recorder, const std::string& Name, int Width, int Height);
