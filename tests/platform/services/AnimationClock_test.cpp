// The animation clock stepped by hand (order, removal from inside callbacks) and the
// real-time frames its window receives.
#include "platform/services/AnimationClock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/HelperModule.h"
#include "platform/win/IdleHandlers.h"
#include "platform/win/Windows.h"

namespace {

// Steps one shared animation clock by hand and through the message loop, and checks who is called,
// in which order and on which thread. Recorders append their name to a log owned by the fixture,
// so a test can compare a whole call sequence at once; their flags make a callback remove itself,
// remove another or throw in the middle of a frame. The fixture sets a fixed interval before each
// test, and tests that want real-time frames set it back to 0. The clock outlives the fixture, so
// whatever a test registers must be taken off again.
struct TRecorder {
  std::string Name;
  std::vector<std::string>* Log;
  int Steps = 0;
  TAnimationClock* Clock = nullptr;
  TRecorder* Victim = nullptr;
  bool RemoveSelf = false;
  bool Throws = false;

  // Counting and logging come first, so a step that then throws or removes itself still leaves its
  // trace.
  void Step() {
    ++Steps;
    Log->push_back(Name);
    if (Throws) throw std::runtime_error("frame fails");
    if (RemoveSelf) Clock->Remove<&TRecorder::Step>(this);
    if (Victim) Clock->RemoveObject(Victim);
  }
  void Other() { Log->push_back(Name + "'"); }
};

class AnimationClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock = AnimationClock();
    ASSERT_NE(Clock, nullptr) << "the helper module beside the tests was not found";
    Clock->SetFixedInterval(10);
    for (TRecorder* r : {&A, &B, &C}) r->Clock = Clock;
  }
  void TearDown() override {
    // The recorders die with the fixture while the clock would still hold their addresses.
    for (TRecorder* r : {&A, &B, &C}) Clock->RemoveObject(r);
    Clock->SetFixedInterval(0);
  }
  TRecorder Make(const char* Name) { return TRecorder{Name, &Log, 0, Clock}; }

  TAnimationClock* Clock = nullptr;
  std::vector<std::string> Log;
  // Must stay below Clock, which Make reads. It is still null here, so SetUp fills in each
  // recorder's Clock later.
  TRecorder A = Make("A"), B = Make("B"), C = Make("C");
};

TEST_F(AnimationClockTest, FixedIntervalIsTheFrameInterval) {
  EXPECT_DOUBLE_EQ(Clock->FrameInterval(), 10);
  Clock->SetFixedInterval(0);
  EXPECT_NEAR(Clock->FrameInterval(), 1000.0 / 60, 1e-9);
}

TEST_F(AnimationClockTest, AddStepsAtOnceOnlyWhenNew) {
  EXPECT_EQ(Clock->Add<&TRecorder::Step>(&A, true), 1);
  EXPECT_EQ(A.Steps, 1);
  // The result counts the Adds of this object and method, not the callbacks: A gets 1, then 2, and
  // B starts at 1 again. Three Adds thus leave two callbacks, and A still steps once per frame.
  EXPECT_EQ(Clock->Add<&TRecorder::Step>(&A, true), 2);  // already there: no immediate step
  EXPECT_EQ(A.Steps, 1);
  EXPECT_EQ(Clock->Add<&TRecorder::Step>(&B, false), 1);
  EXPECT_EQ(B.Steps, 0);
  EXPECT_EQ(Clock->CallbackCount(), 2);
  Clock->Step();
  EXPECT_EQ(A.Steps, 2);
  EXPECT_EQ(B.Steps, 1);
}

TEST_F(AnimationClockTest, CallbacksRunInRegistrationOrderAndAreIdentifiedByPair) {
  Clock->Add<&TRecorder::Step>(&B, false);
  Clock->Add<&TRecorder::Step>(&A, false);
  Clock->Add<&TRecorder::Other>(&A, false);  // same object, other method: a second callback
  Clock->Step();
  EXPECT_EQ(Log, (std::vector<std::string>{"B", "A", "A'"}));
  Clock->Remove<&TRecorder::Step>(&A);
  Log.clear();
  Clock->Step();
  EXPECT_EQ(Log, (std::vector<std::string>{"B", "A'"}));
  Clock->RemoveObject(&A);
  Clock->RemoveObject(&B);
  EXPECT_EQ(Clock->CallbackCount(), 0);
}

TEST_F(AnimationClockTest, CallbacksMayRemoveThemselvesAndLaterOnes) {
  A.RemoveSelf = true;
  B.Victim = &C;  // e.g. B destroys C's owner during the frame
  Clock->Add<&TRecorder::Step>(&A, false);
  Clock->Add<&TRecorder::Step>(&B, false);
  Clock->Add<&TRecorder::Step>(&C, false);
  Clock->Step();
  // A removes itself and B still gets its turn; B then removes C before C's turn, so C is never
  // logged.
  EXPECT_EQ(Log, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(Clock->CallbackCount(), 1);
  Clock->Step();
  EXPECT_EQ(Log, (std::vector<std::string>{"A", "B", "B"}));
}

TEST_F(AnimationClockTest, AFrameThatThrowsIsDroppedAndTheOthersRun) {
  A.Throws = true;
  Clock->Add<&TRecorder::Step>(&A, false);
  Clock->Add<&TRecorder::Step>(&B, false);
  EXPECT_NO_THROW(Clock->Step());
  // The second frame shows that a throwing callback stays registered: A logs and throws again, and
  // B follows it both times.
  EXPECT_NO_THROW(Clock->Step());
  EXPECT_EQ(Log, (std::vector<std::string>{"A", "B", "A", "B"}));
  EXPECT_EQ(Clock->CallbackCount(), 2);
}

TEST_F(AnimationClockTest, HandSteppedClockIgnoresRealTime) {
  Clock->Add<&TRecorder::Step>(&A, false);
  EXPECT_EQ(Clock->Pump(), -1);
  win::RunIdleHandlers();
  EXPECT_EQ(A.Steps, 0);
}

TEST_F(AnimationClockTest, RealTimeFramesArriveThroughTheMessageLoop) {
  Clock->SetFixedInterval(0);
  std::thread::id stepThread;
  struct TProbe {
    std::thread::id* Id;
    int Steps = 0;
    void Step() {
      *Id = std::this_thread::get_id();
      ++Steps;
    }
  } probe{&stepThread};
  Clock->Add<&TProbe::Step>(&probe, false);
  win::MSG msg;
  // The count is checked after each dispatch, so ending on exactly 3 also shows that no single
  // message ran several frames. The limit of 1000 keeps unrelated messages from looping forever.
  for (int i = 0; i < 1000 && probe.Steps < 3 && win::GetMessage(msg, nullptr, 0, 0); ++i) win::DispatchMessage(msg);
  EXPECT_EQ(probe.Steps, 3);
  EXPECT_EQ(stepThread, std::this_thread::get_id());  // frames run on the thread that owns the clock
  // The probe is a local that TearDown knows nothing of, so it has to come off before the test
  // returns.
  Clock->RemoveObject(&probe);
}

TEST_F(AnimationClockTest, PumpAnswersTheWaitUntilTheNextFrame) {
  Clock->SetFixedInterval(0);
  EXPECT_EQ(Clock->Pump(), -1);  // nothing registered
  Clock->Add<&TRecorder::Step>(&A, false);
  double wait = Clock->Pump();
  EXPECT_GE(wait, 0);
  EXPECT_LE(wait, 1000.0 / 60);
  Clock->Wake();  // the next frame is due at once
  Clock->Pump();
  EXPECT_EQ(A.Steps, 1);
}

TEST_F(AnimationClockTest, SmoothingFactorDefaultsTo128) {
  EXPECT_EQ(Clock->Smoothing(), 128);
  Clock->SetSmoothing(64);
  EXPECT_EQ(Clock->Smoothing(), 64);
  // TearDown does not restore the smoothing, and the clock is shared with later tests.
  Clock->SetSmoothing(128);
}

}  // namespace
