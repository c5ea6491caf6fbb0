// The DC filter against its defining recurrence and the sample-rate state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "audio/DCFilterReference.h"
#include "audio/SoundProcs.h"

namespace {

TDCFilter FilterAt(int Rate) {
  TDCFilter filter{};
  filter.Coefficient = static_cast<float>(44100.0 / Rate * 4.567e-6);
  filter.Damping = 0.96f;
  return filter;
}

std::vector<float> Constant(int Frames, float Value) { return std::vector<float>(2 * static_cast<size_t>(Frames), Value); }

// Noise around an offset, with a jump in the offset halfway, and a stretch of silence.
std::vector<float> Program(int Frames, unsigned Seed) {
  std::mt19937 random(Seed);
  std::uniform_real_distribution<float> noise(-0.6f, 0.6f);
  std::vector<float> samples(2 * static_cast<size_t>(Frames));
  for (int i = 0; i < Frames; ++i) {
    float offset = i < Frames / 2 ? 0.3f : -0.45f;
    bool quiet = i > Frames * 3 / 4 && i < Frames * 7 / 8;
    samples[2 * i] = quiet ? 0.0f : offset + noise(random);
    samples[2 * i + 1] = quiet ? 0.0f : -offset * 0.5f + noise(random) * 0.01f;
  }
  return samples;
}

// Within one unit in the last place of the reference, or within 1e-12 where it is tiny.
bool CloseToReference(float Actual, float Expected) {
  if (Actual == Expected) return true;
  if (std::fabs(static_cast<double>(Actual) - Expected) <= 1e-12) return true;
  return std::nextafter(Expected, Actual) == Actual;
}

// Every test of the filter runs with each block kernel the processor has.
class DCFilter : public testing::TestWithParam<TDCFilterKernel> {
 protected:
  void SetUp() override {
    FWidest = DCFilterKernel();
    if (!SetDCFilterKernel(GetParam())) GTEST_SKIP() << "the processor lacks this kernel";
  }
  void TearDown() override { SetDCFilterKernel(FWidest); }

 private:
  TDCFilterKernel FWidest{};
};

std::string KernelName(const testing::TestParamInfo<TDCFilterKernel>& Info) {
  static const char* const names[] = {"Avx512", "Avx2", "Plain"};
  return names[static_cast<int>(Info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kernels, DCFilter,
                         testing::Values(TDCFilterKernel::Avx512, TDCFilterKernel::Avx2, TDCFilterKernel::Plain),
                         KernelName);

TEST_P(DCFilter, ConstantOffsetDecays) {
  TDCFilter filter = FilterAt(44100);
  std::vector<float> in = Constant(200000, 0.5f), out(in.size());
  ProcessDCFilter(filter, in.data(), out.data(), 200000);
  EXPECT_EQ(out[0], 0.49999770522117615f);
  EXPECT_EQ(out[1], out[0]);
  EXPECT_NEAR(out[2 * 8760], 0.184, 0.002);
  EXPECT_NEAR(out[2 * 50000], 0.0016, 0.0002);
  EXPECT_LT(std::fabs(out[2 * 199999]), 1e-10);
}

TEST_P(DCFilter, SilenceStaysExactlyZero) {
  TDCFilter filter = FilterAt(44100);
  std::vector<float> in = Constant(4096, 0.0f), out(in.size(), 1.0f);
  ProcessDCFilter(filter, in.data(), out.data(), 4096);
  EXPECT_EQ(out, in);
  for (const TDCChannel& c : filter.Channels) {
    EXPECT_EQ(c.Centre, 0.0);
    EXPECT_EQ(c.Velocity, 0.0);
  }
}

TEST_P(DCFilter, TinyStateIsFlushedAtTheEndOfTheBlock) {
  // Without spring or damping one sample of silence gives y = 2 Start and v = Start.
  struct {
    double Start, Centre, Velocity;
  } cases[] = {{1e-8, 0, 0},
               {-1e-8, 0, 0},
               {5.9604644775390625e-08, 2 * 5.9604644775390625e-08, 0},
               {1e-7, 2e-7, 1e-7},
               {-1e-7, -2e-7, -1e-7}};
  for (const auto& c : cases) {
    TDCFilter filter{};
    filter.Damping = 1.0f;
    filter.Channels[0] = {c.Start, c.Start};
    float in[2] = {0, 0}, out[2];
    ProcessDCFilter(filter, in, out, 1);
    EXPECT_EQ(filter.Channels[0].Centre, c.Centre) << c.Start;
    EXPECT_EQ(filter.Channels[0].Velocity, c.Velocity) << c.Start;
  }
}

TEST_P(DCFilter, InPlaceEqualsSeparateBuffers) {
  TDCFilter a = FilterAt(44100), b = FilterAt(44100);
  std::vector<float> in = Program(5000, 1), out(in.size()), inPlace = in;
  ProcessDCFilter(a, in.data(), out.data(), 5000);
  ProcessDCFilter(b, inPlace.data(), inPlace.data(), 5000);
  EXPECT_EQ(out, inPlace);
}

// A plan only saves work: made for these coefficients it changes nothing, made for others
// it is not used.
TEST_P(DCFilter, PlansGiveTheSameOutput) {
  TDCFilter plain = FilterAt(44100), planned = FilterAt(44100), stale = FilterAt(44100);
  TDCFilterPlan plan, other;
  PrepareDCFilter(planned, plan);
  PrepareDCFilter(FilterAt(96000), other);
  std::vector<float> in = Program(3001, 4), a(in.size()), b(in.size()), c(in.size());
  ProcessDCFilter(plain, in.data(), a.data(), 3001);
  ProcessDCFilter(planned, &plan, in.data(), b.data(), 3001);
  ProcessDCFilter(stale, &other, in.data(), c.data(), 3001);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
}

TEST_P(DCFilter, EmptyBlocksTouchNothing) {
  TDCFilter filter = FilterAt(44100);
  filter.Channels[1] = {0.25, 1e-3};
  TDCFilter before = filter;
  float in[2] = {1, 1}, out[2] = {7, 7};
  for (int frames : {0, -1, -65536}) ProcessDCFilter(filter, in, out, frames);
  EXPECT_EQ(std::memcmp(&filter, &before, sizeof filter), 0);
  EXPECT_EQ(out[0], 7);
}

// One bad sample would otherwise leave the state not finite, and every later output NaN.
TEST_P(DCFilter, NonFiniteStateResetsTheWholeState) {
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
    TDCFilter filter = FilterAt(44100), fresh = FilterAt(44100);
    std::vector<float> in = Program(512, 2), out(in.size()), expected(in.size());
    in[101] = bad;  // the right channel only; the left is reset with it
    ProcessDCFilter(filter, in.data(), out.data(), 512);
    for (const TDCChannel& c : filter.Channels) {
      EXPECT_EQ(c.Centre, 0.0);
      EXPECT_EQ(c.Velocity, 0.0);
    }
    in[101] = 0.0f;
    ProcessDCFilter(filter, in.data(), out.data(), 512);
    ProcessDCFilter(fresh, in.data(), expected.data(), 512);
    EXPECT_EQ(out, expected) << bad;
  }
}

// Every placement of the block boundaries, several rates: each sample within the rule,
// and the state between blocks following the reference's.
TEST_P(DCFilter, MatchesTheLongDoubleReference) {
  struct {
    int Rate, Block;
  } cases[] = {{44100, 1},   {44100, 3},    {44100, 13},  {48000, 16},   {44100, 64},
               {48000, 512}, {96000, 4096}, {8000, 777},  {44100, 65536}};
  for (const auto& c : cases) {
    const int frames = 70000;
    TDCFilter fast = FilterAt(c.Rate), plain = FilterAt(c.Rate), reference = FilterAt(c.Rate);
    std::vector<float> in = Program(frames, static_cast<unsigned>(c.Rate + c.Block)), out(in.size()), expected(in.size());
    std::vector<float> plainOut(in.size());
    for (int start = 0; start < frames; start += c.Block) {
      int n = std::min(c.Block, frames - start);
      ProcessDCFilter(fast, in.data() + 2 * start, out.data() + 2 * start, n);
      ProcessDCFilterPlain(plain, in.data() + 2 * start, plainOut.data() + 2 * start, n);
      ProcessDCFilterReference(reference, in.data() + 2 * start, expected.data() + 2 * start, n);
    }
    size_t identical = 0;
    for (size_t i = 0; i < in.size(); ++i) {
      ASSERT_TRUE(CloseToReference(out[i], expected[i]))
          << "rate " << c.Rate << " block " << c.Block << " sample " << i << ": " << out[i] << " vs " << expected[i];
      ASSERT_TRUE(CloseToReference(plainOut[i], expected[i])) << "plain, sample " << i;
      identical += out[i] == expected[i];
    }
    EXPECT_GT(identical, in.size() * 9 / 10);
    for (int ch = 0; ch < 2; ++ch) EXPECT_NEAR(fast.Channels[ch].Centre, reference.Channels[ch].Centre, 1e-12);
  }
}

// A constant offset decays to outputs far below a float's resolution of the input: there
// the 1e-12 rule is the one that holds.
TEST_P(DCFilter, TinyOutputsStayCloseToTheReference) {
  const int frames = 250000;
  for (int block : {512, 13, 1}) {  // whole steps only, a short last step, short steps only
    TDCFilter fast = FilterAt(44100), reference = FilterAt(44100);
    std::vector<float> in = Constant(frames, 0.5f), out(in.size()), expected(in.size());
    for (int start = 0; start < frames; start += block) {
      int n = std::min(block, frames - start);
      ProcessDCFilter(fast, in.data() + 2 * start, out.data() + 2 * start, n);
      ProcessDCFilterReference(reference, in.data() + 2 * start, expected.data() + 2 * start, n);
    }
    for (size_t i = 0; i < in.size(); ++i)
      ASSERT_TRUE(CloseToReference(out[i], expected[i])) << "block " << block << " sample " << i;
    // With short blocks the velocity is flushed at every block's end, so the decay slows.
    if (block == 512) {
      EXPECT_LT(std::fabs(out.back()), 1e-10);
    }
  }
}

// However many plans are offered between two takes, the next take gets the newest, and a
// take with nothing new offered keeps the plan it had.
TEST(DCFilterPlanExchange, TakesTheNewestPlan) {
  TDCFilterPlanExchange exchange(1.0f, 0.5f);
  EXPECT_EQ(exchange.Take().Coefficient, 1.0f);
  const TDCFilterPlan* held = &exchange.Take();
  for (float g : {2.0f, 3.0f, 4.0f, 5.0f}) exchange.Offer(g, 0.5f);
  EXPECT_EQ(held->Coefficient, 1.0f);  // not written while held
  EXPECT_EQ(exchange.Take().Coefficient, 5.0f);
  EXPECT_EQ(exchange.Take().Coefficient, 5.0f);
  exchange.Offer(6.0f, 0.25f);
  const TDCFilterPlan& plan = exchange.Take();
  EXPECT_EQ(plan.Coefficient, 6.0f);
  EXPECT_EQ(plan.Damping, 0.25f);
  TDCFilterPlan fresh;
  PrepareDCFilter(6.0f, 0.25f, fresh);
  EXPECT_EQ(std::memcmp(plan.Wide, fresh.Wide, sizeof fresh.Wide), 0);
  EXPECT_EQ(std::memcmp(plan.Lanes, fresh.Lanes, sizeof fresh.Lanes), 0);
}

TEST(AudioRenderer, FieldsFollowTheRate) {
  TAudioRenderer renderer;
  EXPECT_EQ(renderer.SampleRate(), 44100);
  EXPECT_EQ(renderer.RateRatio(), 1.0);
  renderer.SetSampleRate(48000);
  EXPECT_EQ(renderer.SampleRate(), 48000);
  EXPECT_DOUBLE_EQ(renderer.RateRatio(), 0.91875);
  EXPECT_DOUBLE_EQ(renderer.RateRatio() * 4.567e-6, 4.19593125e-6);
  EXPECT_DOUBLE_EQ(renderer.SamplePeriod(), 1.0 / 48000);
  EXPECT_DOUBLE_EQ(renderer.AngularStep(), 6.283185307179586 / 48000);
  EXPECT_FLOAT_EQ(renderer.NyquistLimit(), 48000 * 0.4999f);
  EXPECT_FLOAT_EQ(renderer.MsUnit(), 0.00091875f);
  EXPECT_FLOAT_EQ(renderer.MsUnit10(), 0.0091875f);
  EXPECT_FLOAT_EQ(renderer.MsUnit32768(), 0.00091875f * 32768);
  EXPECT_NEAR(std::pow(renderer.Smooth15(), 15 * 48.0), 0.01, 1e-4);
  TAudioRenderer copy(&renderer);
  EXPECT_EQ(copy.SampleRate(), 48000);
}

TEST(AudioRenderer, RatesOfZeroOrLessAreIgnored) {
  TAudioRenderer renderer;
  renderer.SetSampleRate(0);
  renderer.SetSampleRate(-48000);
  EXPECT_EQ(renderer.SampleRate(), 44100);
  EXPECT_EQ(renderer.RateRatio(), 1.0);
}

}  // namespace
