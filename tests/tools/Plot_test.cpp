// Plots: the recorder's fixed-size envelope against the samples it saw, and pictures of the
// demo (through poise-host, as a user gets it) and of three hours of audio.
#include "tools/poise-host/Plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

#include "graphics/DIBmp.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/PoiseHostRun.h"

namespace {

// Three hours at 1 kHz, made and fed block by block: noise on an offset that wanders, and
// after it the same minus a slowly tracked centre.
void FeedThreeHours(TPlotRecorder& Recorder, std::vector<float>* Left = nullptr) {
  constexpr int kRate = 1000;
  // This makes 10,800,000 frames: 164 full blocks and a last one of 52,096, which is why n is
  // computed anew for each block.
  constexpr int64_t kFrames = int64_t(3) * 3600 * kRate, kBlock = 65536;
  // The fixed seed repeats the same noise in each call, which the stored plot depends on. Drawing
  // the numbers in another order would change the picture too.
  std::mt19937 random(3);
  std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
  // Kept outside the block loop, so that the tracked centre runs on across block borders without a
  // jump.
  double centre[2] = {};
  std::vector<float> in(2 * kBlock), out(2 * kBlock);
  for (int64_t done = 0; done < kFrames; done += kBlock) {
    const int64_t n = std::min(kBlock, kFrames - done);
    for (int64_t i = 0; i < n; ++i) {
      const double hours = static_cast<double>(done + i) / kRate / 3600;
      for (int c = 0; c < 2; ++c) {
        const float x = static_cast<float>((c == 0 ? 0.3 : -0.2) * std::sin(2.1 * hours + c) + noise(random));
        // The centre moves by 1/5000 of the remaining distance each frame, so it follows with a
        // lag of about 5000 frames, or 5 seconds at this rate. The slow wander gets tracked and
        // the noise mostly does not.
        centre[c] += 2e-4 * (x - centre[c]);
        in[2 * i + c] = x;
        out[2 * i + c] = static_cast<float>(x - centre[c]);
        // The very float that is fed in is kept, so the minima and maxima can later be compared
        // for equality.
        if (Left != nullptr && c == 0) Left->push_back(x);
      }
    }
    Recorder.Add(in.data(), out.data(), n);
  }
}

TEST(PlotRecorder, HoursOfAudioFitAFixedEnvelopeThatKeepsTheExtremes) {
  TPlotRecorder recorder(1000, 2);  // the length not known beforehand
  std::vector<float> left;
  FeedThreeHours(recorder, &left);
  ASSERT_EQ(recorder.Frames(), static_cast<int64_t>(left.size()));
  EXPECT_LE(recorder.BucketCount(), TPlotRecorder::kBuckets);
  // Merging neighbours halves a full set of buckets, so after a long recording more than half
  // should be in use.
  EXPECT_GT(recorder.BucketCount(), TPlotRecorder::kBuckets / 2);
  // A power of two shares no bit with the number below it: 8 & 7 is 0, but 12 & 11 is 8.
  EXPECT_EQ(recorder.Span() & (recorder.Span() - 1), 0);  // spans double
  for (int b : {0, 1, recorder.BucketCount() / 2, recorder.BucketCount() - 1}) {
    const auto first = left.begin() + b * recorder.Span();
    // The last bucket may be only partly filled, and a full span from its start could run past the
    // end of the samples.
    const auto last = b == recorder.BucketCount() - 1 ? left.end() : first + recorder.Span();
    EXPECT_EQ(recorder.Bucket(0, b).InMin, *std::min_element(first, last)) << b;
    EXPECT_EQ(recorder.Bucket(0, b).InMax, *std::max_element(first, last)) << b;
  }
  double sum = 0, squares = 0;
  // Squaring in double keeps the reference sums accurate enough for the 1e-9 tolerance over
  // millions of samples.
  for (float x : left) sum += x, squares += double(x) * x;
  EXPECT_NEAR(recorder.Figures(0).MeanBefore, sum / left.size(), 1e-9);
  EXPECT_NEAR(recorder.Figures(0).RmsBefore, std::sqrt(squares / left.size()), 1e-9);
}

// With the length known the buckets cover it from the start, without merging.
TEST(PlotRecorder, AKnownLengthSetsTheSpan) {
  TPlotRecorder recorder(48000, 1, 100000);
  // The recorder is fed interleaved stereo, so 100,000 frames need twice as many floats.
  std::vector<float> in(2 * 100000, 0.5f), out(in.size(), 0.25f);
  recorder.Add(in.data(), out.data(), 100000);
  // The division rounds up; rounded down, the buckets could fall short of the last frames.
  EXPECT_EQ(recorder.Span(), (100000 + TPlotRecorder::kBuckets - 1) / TPlotRecorder::kBuckets);
  // 0.25 is exact in binary and so is its sum over a span, which allows a comparison without
  // tolerance.
  EXPECT_EQ(recorder.Bucket(0, 0).CentreSum, 0.25 * recorder.Span());
  EXPECT_NEAR(recorder.Figures(0).MeanAfter, 0.25, 1e-12);
}

TEST(Plot, ThreeHoursStayReadable) {
  TPlotRecorder recorder(1000, 2);
  FeedThreeHours(recorder);
  // The golden also fixes the title and the size given here, besides the samples from
  // FeedThreeHours.
  EXPECT_EQ(golden::Compare("plot_three_hours", golden::PictureOf(*DrawPlot(recorder, "three-hours.flac", 1200, 600))),
            "");
}

// Nothing, one frame and fewer frames than columns all draw, at the smallest size too.
TEST(Plot, ShortAndEmptyInputsDraw) {
  for (int64_t frames : {0, 1, 100}) {
    TPlotRecorder recorder(44100, 2, frames);
    // The extra 2 floats keep the buffers non-empty when there are no frames.
    std::vector<float> in(2 * static_cast<size_t>(frames) + 2, 0.5f), out(in.size(), 0.1f);
    recorder.Add(in.data(), out.data(), frames);
    auto dib = DrawPlot(recorder, "short.wav", 320, 200);
    EXPECT_EQ(dib->Width(), 320);
    // The corner must be opaque white, which shows that the background gets painted even when
    // there is nothing to plot.
    EXPECT_EQ(*dib->Pixel32(0, 0), 0xFFFFFFFFu);
  }
}

class PlotCommandTest : public PoiseHostRunTest {};

TEST_F(PlotCommandTest, DemoDrawsItsPlot) {
  TRun run = Run("demo --out d");
  ASSERT_EQ(run.Status, 0) << run.Err;
  golden::TPicture picture;
  ASSERT_TRUE(golden::ReadPng(At("d/demo.png").string(), picture));
  EXPECT_EQ(golden::Compare("plot_demo", picture), "");
  EXPECT_NE(run.Out.find("demo.png"), std::string::npos);
}

TEST_F(PlotCommandTest, ProcessPlotsAtTheSizeAskedAndRefusesBadOnes) {
  // The demo is run first because it makes the input file that all the calls below use.
  ASSERT_EQ(Run("demo --out d").Status, 0);
  TRun run = Run("process d/demo-in.wav out.wav --plot p.png --plot-size 640x300");
  ASSERT_EQ(run.Status, 0) << run.Err;
  golden::TPicture picture;
  ASSERT_TRUE(golden::ReadPng(At("p.png").string(), picture));
  EXPECT_EQ(picture.Width, 640);
  EXPECT_EQ(picture.Height, 300);
  for (const char* arguments :
       {"process d/demo-in.wav o.wav --plot-size 640x300", "process d/demo-in.wav o.wav --plot x.png --plot-size 10x10",
        "process d/demo-in.wav o.wav --plot x.png --plot-size 640",
        "process d/demo-in.wav o.wav --plot x.png --plot-size 640x300x",
        "process d/demo-in.wav o.wav --plot nodir/x.png", "process d/demo-in.wav o.wav --plot",
        "process d/demo-in.wav --out-dir o --plot x.png",
        // A plot over the audio it shows.
        "process d/demo-in.wav o.wav --plot d/../d/demo-in.wav", "process d/demo-in.wav o.wav --plot o.wav",
        "process d/demo-in.wav out.wav --plot ./out.wav"}) {
    // Each call must fail with one line. The rows cover a size without a plot, malformed or too
    // small sizes, a missing folder or value, a plot combined with a batch, and a plot aimed at
    // the audio itself.
    run = Run(arguments);
    EXPECT_EQ(run.Status, 1) << arguments;
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << arguments << ": " << run.Err;
    EXPECT_FALSE(std::filesystem::exists(At("x.png"))) << arguments;
  }
  // Only the results of the two good runs remain: no o.wav, and no folder o from the batch row.
  EXPECT_EQ(Files(), (std::vector<std::string>{"d", "out.wav", "p.png"}));
  golden::TPicture notAPicture;
  // If a refused plot had replaced the audio after all, these files would now read as PNGs. The
  // paths d/../d/demo-in.wav and ./out.wav name them in another spelling, so comparing the text of
  // the paths would not be enough.
  EXPECT_FALSE(golden::ReadPng(At("out.wav").string(), notAPicture));
  EXPECT_FALSE(golden::ReadPng(At("d/demo-in.wav").string(), notAPicture));
}

}  // namespace
