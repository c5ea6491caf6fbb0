// The recorder keeps at most kBuckets buckets per channel. With the length known, a bucket
// spans total / kBuckets frames from the start; without it, buckets start one frame wide
// and, whenever they run out, neighbours merge and the span doubles. Either way each
// bucket holds the extremes and the tracked-offset sum of its frames, and the renderer
// gathers buckets into pixel columns.
#include "tools/poise-host/Plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "graphics/DIBPrimitives.h"
#include "graphics/DIBShapes.h"
#include "graphics/DIBmp.h"
#include "text/QuickFont.h"
#include "tools/poise-host/PlugModule.h"
#include "tools/poise-host/PngFile.h"

namespace {

// The neutral start for Merge: any finite sample replaces these extremes. A minimum above the
// maximum also marks a column without samples, which DrawChannel's span skips.
constexpr TPlotRecorder::TBucket kEmptyBucket = {INFINITY, -INFINITY, INFINITY, -INFINITY, 0};

void Merge(TPlotRecorder::TBucket& Into, const TPlotRecorder::TBucket& B) {
  Into.InMin = std::min(Into.InMin, B.InMin);
  Into.InMax = std::max(Into.InMax, B.InMax);
  Into.OutMin = std::min(Into.OutMin, B.OutMin);
  Into.OutMax = std::max(Into.OutMax, B.OutMax);
  Into.CentreSum += B.CentreSum;
}

}  // namespace

TPlotRecorder::TPlotRecorder(int Rate, int Channels, int64_t TotalFrames)
    : FRate(std::max(Rate, 1)), FChannels(std::clamp(Channels, 1, 2)) {
  // Rounded up so that the known length fits: 10000 frames give a span of 2 and 5000 buckets. If
  // more frames arrive than announced, Add falls back on Halve.
  if (TotalFrames > 0) FSpan = std::max<int64_t>(1, (TotalFrames + kBuckets - 1) / kBuckets);
  for (auto& buckets : FBuckets) buckets.reserve(kBuckets);
}

// Merges pairs in place; the write index i / 2 never overtakes the read index i. Both channels
// shrink together, because FInBucket and FSpan are shared.
void TPlotRecorder::Halve() {
  for (auto& buckets : FBuckets) {
    for (size_t i = 0; i < buckets.size(); i += 2) {
      TBucket b = buckets[i];
      if (i + 1 < buckets.size()) Merge(b, buckets[i + 1]);
      buckets[i / 2] = b;
    }
    buckets.resize((buckets.size() + 1) / 2);
  }
  // An odd count leaves the last bucket part-filled at the new span.
  FInBucket = FFrames - (static_cast<int64_t>(FBuckets[0].size()) - 1) * 2 * FSpan;
  // Doubled only after FInBucket was worked out from the old span. With 8192 full buckets of one
  // frame, 4096 remain and FInBucket is 8192 - 4095 * 2 = 2, a full bucket at the new span.
  FSpan *= 2;
}

// Cuts the block into runs that end at bucket borders, so the result does not depend on how the
// caller divides the audio into blocks, apart from rounding in the sums.
void TPlotRecorder::Add(const float* In, const float* Out, int64_t Frames) {
  for (int64_t done = 0; done < Frames;) {
    if (FBuckets[0].empty() || FInBucket == FSpan) {
      if (static_cast<int>(FBuckets[0].size()) == kBuckets) Halve();
      if (FBuckets[0].empty() || FInBucket == FSpan) {
        // Both vectors grow even for a mono file, which keeps their sizes equal; BucketCount and
        // Halve read the size from channel 0 alone.
        for (auto& buckets : FBuckets) buckets.push_back(kEmptyBucket);
        FInBucket = 0;
      }
    }
    // The run of frames that falls into the last bucket, channel by channel.
    const int64_t n = std::min(Frames - done, FSpan - FInBucket);
    for (int c = 0; c < FChannels; ++c) {
      TBucket& b = FBuckets[c].back();
      float inMin = b.InMin, inMax = b.InMax, outMin = b.OutMin, outMax = b.OutMax;
      double in = 0, out = 0, inSquares = 0, outSquares = 0;
      for (int64_t i = done; i < done + n; ++i) {
        const float x = In[2 * i + c], y = Out[2 * i + c];
        // With this argument order a NaN sample fails the comparison and leaves the extremes as
        // they were. It still reaches the sums, so the tracked offset and the figures become NaN.
        inMin = std::min(inMin, x);
        inMax = std::max(inMax, x);
        outMin = std::min(outMin, y);
        outMax = std::max(outMax, y);
        in += x;
        out += y;
        inSquares += static_cast<double>(x) * x;
        outSquares += static_cast<double>(y) * y;
      }
      b = {inMin, inMax, outMin, outMax, b.CentreSum + (in - out)};
      FSum[c][0] += in;
      FSum[c][1] += out;
      FSquares[c][0] += inSquares;
      FSquares[c][1] += outSquares;
    }
    FInBucket += n;
    FFrames += n;
    done += n;
  }
}

// The RMS is taken about zero, not about the mean, so an offset counts in it: a constant 0.5 has
// mean 0.5 and RMS 0.5. Without frames all four figures are zero.
TPlotRecorder::TFigures TPlotRecorder::Figures(int Channel) const {
  if (FFrames == 0) return {};
  const double n = static_cast<double>(FFrames);
  return {FSum[Channel][0] / n, FSum[Channel][1] / n, std::sqrt(FSquares[Channel][0] / n),
          std::sqrt(FSquares[Channel][1] / n)};
}

void ParsePlotSize(const std::string& Text, TPlotOptions& Options) {
  int w = 0, h = 0;
  char end = 0;
  // The extra %c catches trailing text: "1200x600" converts two fields and passes, "1200x600p"
  // converts three and is refused. Options is written only after the checks, so a refused text
  // leaves it unchanged.
  if (std::sscanf(Text.c_str(), "%dx%d%c", &w, &h, &end) != 2 || w < 320 || h < 200 || w > TPlotRecorder::kBuckets ||
      h > 8192)
    throw EHostError("--plot-size takes WIDTHxHEIGHT in pixels from 320x200 to 8192x8192, such as 1200x600, not \"" +
                     Text + "\"");
  Options.Width = w;
  Options.Height = h;
  Options.SizeGiven = true;
}

namespace {

// Colours are 0xAARRGGBB, the order in which WritePlot takes them apart.
constexpr uint32_t kBackground = 0xFFFFFFFF;
constexpr uint32_t kPanel = 0xFFF7F7F5;
constexpr uint32_t kGrid = 0xFFE2E2DE;
constexpr uint32_t kAxis = 0xFF8A8A86;
constexpr uint32_t kText = 0xFF30302E;
constexpr uint32_t kBefore = 0xFFB9B9B6;
constexpr uint32_t kAfter = 0xFF2F6FC0;
constexpr uint32_t kCentre = 0xFFE0701C;

// Tick steps of 1, 2 and 5 times a power of ten, or whole minutes and hours for time.
double NiceStep(double Range, int Count, bool Time) {
  // The smallest step of the series that is not below Range / Count: a range of 2 with 5 steps
  // gives 0.4, power 0.1 and so 0.5. Range must be above zero for the logarithm; both callers see
  // to that.
  const double rough = Range / std::max(Count, 1);
  // Starting at 45 rather than 60 makes steps between the two round up to a minute instead of 50
  // seconds. Beyond 12 hours the powers of ten take over again.
  if (Time && rough > 45) {
    for (double s : {60.0, 120.0, 300.0, 600.0, 900.0, 1200.0, 1800.0, 3600.0, 7200.0, 10800.0, 21600.0, 43200.0})
      if (s >= rough) return s;
  }
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= rough) return m * power;
  return 10 * power;
}

// A tick's label with as many decimals as its step needs; far from 1 in exponent form.
std::string Number(double Value, double Step) {
  char text[48];
  // Ticks are made by repeated addition, so the one at zero may be a tiny remainder, which could
  // print as "-0.0".
  Value = std::fabs(Value) < Step / 1e6 ? 0.0 : Value;
  if (Step >= 1e5 || Step < 1e-4) {
    std::snprintf(text, sizeof text, "%.3g", Value);
    return text;
  }
  // A step of 0.05 gives 1.3, rounded up to 2 decimals. The 1e-9 keeps rounding error in the
  // logarithm from adding a decimal to steps such as 0.1.
  const int decimals = Step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(Step) - 1e-9));
  std::snprintf(text, sizeof text, "%.*f", decimals, Value);
  return text;
}

std::string Signed(double Value) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.6f", Value);
  return text;
}

std::string Unsigned(double Value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", Value);
  return text;
}

// Holds the picture by reference, so the picture must outlive it; one font serves both measuring
// and drawing.
struct TPainter {
  TDIB& Dib;
  TQuickFont Font;

  explicit TPainter(TDIB& D) : Dib(D) {
    Font.SetName("Arial");
    Font.SetHeight(12);
  }
  void Text(const std::string& S, double X, double Y, uint32_t Flags, uint32_t Colour = kText) {
    DrawTextAt(Dib, Font, S, X, Y, Flags | textflags::NoPrefix, Colour, 256);
  }
  double TextWidth(const std::string& S) {
    double w = 0, h = 0;
    // Measured with the same NoPrefix flag that Text draws with, so the width matches the drawn
    // label.
    Font.MeasureText(S, w, h, textflags::NoPrefix);
    return w;
  }
  void Fill(int L, int T, int R, int B, uint32_t Colour) { FillRectAlpha(Dib, TRect{L, T, R, B}, Colour, 256); }
  // Y is the middle of the row: the box reaches 5 pixels above and below it, and the label starts
  // 5 pixels after the 14 pixel box.
  void Swatch(double X, double Y, uint32_t Colour, const std::string& Label) {
    Fill(static_cast<int>(X), static_cast<int>(Y) - 5, static_cast<int>(X) + 14, static_cast<int>(Y) + 5, Colour);
    Text(Label, X + 19, Y, textflags::VertCentre);
  }
};

// One channel's panel: grid, envelopes, tracked offset and the amplitude ticks.
void DrawChannel(TPainter& P, const TPlotRecorder& R, int Channel, const TRect& Area,
                 const std::vector<double>& TimeTicks, double Seconds) {
  const int columns = Area.Width();
  const int64_t frames = R.Frames();
  // Each column's buckets, gathered once for the scale and again for drawing.
  std::vector<TPlotRecorder::TBucket> column(static_cast<size_t>(columns), kEmptyBucket);
  std::vector<double> centre(static_cast<size_t>(columns), NAN);
  float peak = 0;
  for (int x = 0; x < columns && frames > 0; ++x) {
    // With 10 frames in 4 columns, column 1 takes frames 2 to 4. With fewer frames than columns
    // last would fall below first, so max keeps one frame and neighbouring columns repeat it.
    const int64_t first = x * frames / columns, last = std::max(first, (x + 1) * frames / columns - 1);
    const int b0 = static_cast<int>(first / R.Span());
    const int b1 = std::min(static_cast<int>(last / R.Span()), R.BucketCount() - 1);
    int64_t counted = 0;
    double sum = 0;
    for (int b = b0; b <= b1; ++b) {
      Merge(column[x], R.Bucket(Channel, b));
      // The last bucket may be part-filled: 10 frames at span 4 leave 2 in bucket 2. Dividing by
      // the full span would pull the tracked offset towards zero there. A bucket on a column
      // border counts in both columns.
      const int64_t n = std::min<int64_t>(R.Span(), frames - b * R.Span());
      counted += n;
      sum += R.Bucket(Channel, b).CentreSum;
    }
    centre[x] = counted > 0 ? sum / counted : NAN;
    const auto& c = column[x];
    // Infinities are left out of the scale, since one of them would make the bound infinite and
    // every row meaningless.
    for (float v : {c.InMin, c.InMax, c.OutMin, c.OutMax})
      if (std::isfinite(v)) peak = std::max(peak, std::fabs(v));
  }
  const double step = NiceStep(peak > 0 ? 2.0 * peak : 2.0, std::max(2, Area.Height() / 50), false);
  // The bound is the first tick at or above the peak: a peak of 0.8 with step 0.5 gives 1.0. The
  // 1e-9 stops a peak that lies on a tick from gaining another step, and silence gets one step
  // each way.
  const double bound = std::max(step, std::ceil(peak / step - 1e-9) * step);
  // +bound maps to the top edge, zero to the middle and -bound to the bottom edge.
  auto rowOf = [&](double V) { return Area.Top + (bound - V) / (2 * bound) * Area.Height(); };

  P.Fill(Area.Left, Area.Top, Area.Right, Area.Bottom, kPanel);
  for (double t : TimeTicks) {
    // The same rounding as for the tick marks in DrawPlot, so grid lines and marks meet.
    const int x = Area.Left + static_cast<int>(std::lround(t / Seconds * columns));
    P.Fill(x, Area.Top, x + 1, Area.Bottom, kGrid);
  }
  // Half a step of slack keeps the top tick when the additions overshoot bound slightly.
  for (double v = -bound; v <= bound + step / 2; v += step) {
    // -bound lands on Area.Bottom, one row past the panel, hence the clamp.
    const int y = std::clamp(static_cast<int>(std::lround(rowOf(v))), Area.Top, Area.Bottom - 1);
    P.Fill(Area.Left, y, Area.Right, y + 1, std::fabs(v) < step / 2 ? kAxis : kGrid);
    P.Fill(Area.Left - 4, y, Area.Left, y + 1, kAxis);
    P.Text(Number(v, step), Area.Left - 7, y, textflags::AlignRight | textflags::VertCentre);
  }
  // Envelopes: a span from the column's lowest to its highest sample, at least a pixel.
  // Samples beyond every tick (infinities among them) are cut at the panel's edge.
  auto span = [&](int X, float Low, float High, uint32_t Colour, int Alpha) {
    // Written as a negation so that NaN is refused along with the empty bucket's reversed
    // extremes.
    if (!(Low <= High)) return;
    const double top = std::clamp(rowOf(High), double(Area.Top), Area.Bottom - 1.0);
    const double bottom = std::max(std::clamp(rowOf(Low), double(Area.Top), double(Area.Bottom)), top + 1);
    FillRectF(P.Dib, static_cast<float>(Area.Left + X), static_cast<float>(top), static_cast<float>(Area.Left + X + 1),
              static_cast<float>(bottom), Colour, Alpha, 0);
  };
  TRect clip = Area;
  P.Dib.SetClipRect(clip);
  for (int x = 0; x < columns; ++x) span(x, column[x].InMin, column[x].InMax, kBefore, 256);
  // Drawn over the input at a lower alpha, so that the grey below still shows through.
  for (int x = 0; x < columns; ++x) span(x, column[x].OutMin, column[x].OutMax, kAfter, 216);
  if (TVectorRenderer* r = P.Dib.Renderer()) {
    r->BeginPath();
    bool open = false;
    for (int x = 0; x < columns; ++x) {
      // Columns without a finite offset are skipped, and the line runs straight on to the next
      // finite one.
      if (!std::isfinite(centre[x])) continue;
      const double px = Area.Left + x + 0.5, py = rowOf(centre[x]);
      if (open) {
        r->LineTo(px, py);
      } else {
        r->MoveTo(px, py);
        open = true;
      }
    }
    r->SetLineColor(kCentre);
    r->SetStroke(2.0, 0);
    r->DrawPath(1);
  }
  // The clip has to go before DrawPlot continues, or the next panel, the axis labels and the tick
  // marks would be cut to this panel.
  P.Dib.ResetClipRect();
  FrameRectAlpha(P.Dib, Area, kAxis, 256, 1);
  const char* names[2] = {R.Channels() == 1 ? "mono" : "left", "right"};
  P.Text(names[Channel], Area.Left + 8, Area.Top + 6, 0);
}

}  // namespace

// Lays out from the top: legend, one panel per channel, then the shared time axis. The caller owns
// the picture.
std::unique_ptr<TDIB> DrawPlot(const TPlotRecorder& Recorder, const std::string& Name, int Width, int Height) {
  auto dib = std::make_unique<TDIB>(Width, Height, 32, true);
  TPainter p(*dib);
  p.Fill(0, 0, Width, Height, kBackground);
  const int channels = Recorder.Channels();
  constexpr int kLine = 17, kLeft = 72, kRight = 20, kBottom = 44, kGap = 14;
  // For stereo this is 12 + 17 * 3 + 8 = 71: the title row, two rows of figures and a gap.
  const int top = 12 + kLine * (1 + channels) + 8;
  // The legend: the file's name and what the colours mean, then each channel's figures.
  p.Text(Name, kLeft, 12, 0);
  double x = Width - kRight;
  const std::pair<uint32_t, const char*> keys[] = {{kCentre, "offset tracked"}, {kAfter, "after"}, {kBefore, "before"}};
  for (auto [colour, label] : keys) {
    // The keys are placed from the right edge leftwards, so they read before, after, offset
    // tracked. 19 is the label's distance from its swatch and 18 the space between entries.
    x -= p.TextWidth(label) + 19 + 18;
    p.Swatch(x, 12 + kLine / 2.0, colour, label);
  }
  const char* names[2] = {channels == 1 ? "mono" : "left", "right"};
  for (int c = 0; c < channels; ++c) {
    const TPlotRecorder::TFigures f = Recorder.Figures(c);
    const std::string line = std::string(names[c]) + ":  DC " + Signed(f.MeanBefore) + " \u2192 " +
                             Signed(f.MeanAfter) + "    RMS " + Unsigned(f.RmsBefore) + " \u2192 " +
                             Unsigned(f.RmsAfter);
    p.Text(line, kLeft, 12 + kLine * (1 + c), 0);
  }
  // Time ticks: whole steps of a second (or of minutes for long files).
  const double seconds = std::max(static_cast<double>(Recorder.Frames()) / Recorder.Rate(), 1e-3);
  const int plotWidth = Width - kLeft - kRight;
  const double step = NiceStep(seconds, std::max(2, plotWidth / 110), true);
  std::vector<double> ticks;
  for (double t = 0; t <= seconds * (1 + 1e-9); t += step) ticks.push_back(t);
  // A stereo plot 600 high gives (600 - 71 - 44 - 14) / 2 = 235 rows per panel; the odd row left
  // over goes below the axis.
  const int panelHeight = (Height - top - kBottom - kGap * (channels - 1)) / channels;
  for (int c = 0; c < channels; ++c) {
    const int y = top + c * (panelHeight + kGap);
    DrawChannel(p, Recorder, c, TRect{kLeft, y, kLeft + plotWidth, y + panelHeight}, ticks, seconds);
  }
  // Worked out from the rounded panel height, so the marks touch the last panel: 71 + 470 + 14 =
  // 555 in that example.
  const int axis = top + channels * panelHeight + kGap * (channels - 1);
  for (double t : ticks) {
    const int tx = kLeft + static_cast<int>(std::lround(t / seconds * plotWidth));
    p.Fill(tx, axis, tx + 1, axis + 4, kAxis);
    p.Text(Number(t, step), tx, axis + 7, textflags::AlignCentre);
  }
  p.Text("time (s)", kLeft + plotWidth, axis + 24, textflags::AlignRight);
  return dib;
}

void WritePlot(const std::string& Path, const TPlotRecorder& Recorder, const std::string& Name, int Width, int Height) {
  const std::unique_ptr<TDIB> dib = DrawPlot(Recorder, Name, Width, Height);
  WriteRgbPng(Path, Width, Height, [&](int Y, uint8_t* RGB) {
    for (int x = 0; x < Width; ++x) {
      // Alpha is dropped, as the picture is opaque: 0xFF2F6FC0 becomes the bytes 2F, 6F, C0.
      const uint32_t p = *dib->Pixel32(x, Y);
      RGB[3 * x] = static_cast<uint8_t>(p >> 16);
      RGB[3 * x + 1] = static_cast<uint8_t>(p >> 8);
      RGB[3 * x + 2] = static_cast<uint8_t>(p);
    }
  });
}
