// The touch engine driven by touches injected into the window system: per-control lists,
// unchanged touches, destroyed controls, and the stand-in's own touch behaviour.
#include "touch/TouchTools.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/vcl/Forms.h"
#include "tools/poise-host/HostWindow.h"

namespace {

// A windowless control that takes touch and notes every delivery.
struct TTouchPad : TGraphicControl {
  explicit TTouchPad(TComponent* AOwner) : TGraphicControl(AOwner) {}
  ~TTouchPad() override { MarkDestroying(); }
  void WndProc(TMessage& Message) override {
    if (Message.Msg != CM_TOUCH) return TGraphicControl::WndProc(Message);
    Message.Result = 1;
    if (Message.WParam != TouchDeliver) return;
    // The records are copied, since the tests look at them after later frames have changed or
    // emptied the engine's own list.
    std::vector<TTouchRecord> group;
    for (int i = 0; i < TouchEngine()->TouchCount(); ++i) group.push_back(TouchEngine()->TouchAt(i));
    Deliveries.push_back(group);
    // Stays the last statement: a handler may free this pad, so no member may be used after it
    // returns.
    if (OnTouch) OnTouch();
  }
  std::vector<std::vector<TTouchRecord>> Deliveries;
  std::function<void()> OnTouch;
};

// A windowed panel whose window hands its touch messages to the engine.
struct TTouchPanel : TCustomControl {
  explicit TTouchPanel(TComponent* AOwner) : TCustomControl(AOwner) {}
  void WndProc(TMessage& Message) override {
    if (Message.Msg == win::WM_TOUCH) {
      // Taken before the engine runs, because a touch handler may free this panel. If it did, the
      // method must leave without using the panel again, and that includes the inherited WndProc.
      const TLifeToken life = LifeToken();
      TouchEngine()->ProcessTouchMessage(this, Message);
      if (!life.Alive()) return;
    }
    TCustomControl::WndProc(Message);
  }
};

class TouchEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::ResetInputState();
    FHost = CreateHostWindow(0, 0, 300, 200);
    FPanel = std::make_unique<TTouchPanel>(nullptr);
    FPanel->SetControlStyle(FPanel->ControlStyle() | csAcceptsControls);
    FPanel->SetBounds(0, 0, 300, 200);
    FPanel->SetParentWindow(FHost);
    // Without this registration the primary contact arrives as mouse input instead of touches, as
    // a later test shows by taking it back.
    ASSERT_TRUE(win::RegisterTouchWindow(FPanel->Handle(), 0));
    // The left pad covers x 10 to 109 and the right one x 150 to 249, both y 10 to 109, so a touch
    // at 120, 150 hits neither.
    FLeft = Pad(10, 10);
    FRight = Pad(150, 10);
    Application()->ProcessMessages();
  }
  // Pads go before the panel that is their parent, and the panel before the host window it sits
  // in. A pointer that a test has already reset or released is null here, and resetting it again
  // does nothing.
  void TearDown() override {
    FLeft.reset();
    FRight.reset();
    FPanel.reset();
    win::DestroyWindow(FHost);
    Application()->ProcessMessages();
  }
  // The caller owns the pad although the panel is its parent. Freeing the panel frees its children
  // too, so a test that does this must first release the pads' pointers.
  std::unique_ptr<TTouchPad> Pad(int X, int Y) {
    auto p = std::make_unique<TTouchPad>(nullptr);
    p->SetBounds(X, Y, 100, 100);
    p->SetParent(FPanel.get());
    return p;
  }
  // One call is one injected frame, and the messages are pumped before it returns, so a test can
  // check the deliveries on the next line.
  void Frame(const std::vector<win::TTouchPoint>& Points) {
    win::InjectTouchFrame(Points);
    Application()->ProcessMessages();
  }
  static win::TTouchPoint Down(uint32_t Id, double X, double Y) { return {Id, win::TouchAction::Down, X, Y}; }
  static win::TTouchPoint Move(uint32_t Id, double X, double Y) { return {Id, win::TouchAction::Move, X, Y}; }
  static win::TTouchPoint Up(uint32_t Id, double X, double Y) { return {Id, win::TouchAction::Up, X, Y}; }

  win::HWND FHost = nullptr;
  std::unique_ptr<TTouchPanel> FPanel;
  std::unique_ptr<TTouchPad> FLeft, FRight;
};

// The left pad's corner is at 10, 10, so 20.25 - 10 gives 10.25 and 30.5 - 10 gives 20.5. Only the
// first touch is captured, and a touch injected without a contact area reports a width of -1.
TEST_F(TouchEngineTest, TwoFingersOnOneControlComeTogether) {
  Frame({Down(1, 20.25, 30.5), Down(2, 60, 70)});
  ASSERT_EQ(FLeft->Deliveries.size(), 1u);
  const std::vector<TTouchRecord>& g = FLeft->Deliveries[0];
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].ID, 1u);
  EXPECT_FLOAT_EQ(g[0].X, 10.25f);  // the pad's client pixels with the fraction
  EXPECT_FLOAT_EQ(g[0].Y, 20.5f);
  EXPECT_TRUE(g[0].Captured());
  EXPECT_FALSE(g[1].Captured());
  EXPECT_TRUE(g[0].IsDown() && g[1].IsDown());
  EXPECT_EQ(g[0].Width, -1);
  EXPECT_TRUE(FRight->Deliveries.empty());
}

// Finger 2, on the right pad, lies between the left pad's fingers 1 and 3 in the frame. Equal
// controls in records 0 and 1 therefore show that the engine groups by control instead of keeping
// the input order.
TEST_F(TouchEngineTest, FingersOnTwoControlsGiveOneCallEach) {
  Frame({Down(1, 20, 30), Down(2, 160, 30), Down(3, 40, 30)});
  ASSERT_EQ(FLeft->Deliveries.size(), 1u);
  ASSERT_EQ(FRight->Deliveries.size(), 1u);
  EXPECT_EQ(FLeft->Deliveries[0].size(), 2u);
  EXPECT_EQ(FRight->Deliveries[0].size(), 1u);
  // The list keeps each control's touches together.
  const auto& r = TouchEngine()->Records();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].Control, r[1].Control);
}

TEST_F(TouchEngineTest, DownsBecomeMovesAndUpsLeave) {
  Frame({Down(1, 20, 30)});
  Frame({Move(1, 25, 30)});
  Frame({Move(1, 25, 30)});  // did not move: nothing to tell
  Frame({Up(1, 25, 30)});
  ASSERT_EQ(FLeft->Deliveries.size(), 3u);
  const TTouchRecord& moved = FLeft->Deliveries[1][0];
  EXPECT_FALSE(moved.IsDown());
  EXPECT_TRUE(moved.Flags & win::TOUCHEVENTF_MOVE);
  EXPECT_TRUE(moved.Captured());
  EXPECT_TRUE(FLeft->Deliveries[2][0].IsUp());
  EXPECT_TRUE(TouchEngine()->Records().empty());
}

TEST_F(TouchEngineTest, AnUnchangedTouchRidesAlongWithAChangedOne) {
  Frame({Down(1, 20, 30), Down(2, 60, 30)});
  Frame({Move(1, 20, 30), Move(2, 61, 30)});
  ASSERT_EQ(FLeft->Deliveries.size(), 2u);
  ASSERT_EQ(FLeft->Deliveries[1].size(), 2u);
  EXPECT_TRUE(FLeft->Deliveries[1][0].Flags & tfUnchanged);
  EXPECT_FALSE(FLeft->Deliveries[1][1].Flags & tfUnchanged);
}

TEST_F(TouchEngineTest, TheSameTouchTwiceInOneMessageIsDeliveredTwice) {
  Frame({Down(1, 20, 30), Move(1, 30, 30)});
  ASSERT_EQ(FLeft->Deliveries.size(), 2u);
  EXPECT_TRUE(FLeft->Deliveries[0][0].IsDown());
  EXPECT_FLOAT_EQ(FLeft->Deliveries[1][0].X, 20);
}

TEST_F(TouchEngineTest, ADestroyedControlLosesItsRecords) {
  Frame({Down(1, 20, 30), Down(2, 160, 30)});
  FLeft.reset();
  Frame({Move(1, 22, 30), Move(2, 162, 30)});
  ASSERT_EQ(FRight->Deliveries.size(), 2u);
  ASSERT_EQ(TouchEngine()->Records().size(), 1u);
  EXPECT_EQ(TouchEngine()->Records()[0].ID, 2u);
}

TEST_F(TouchEngineTest, AControlFreedWhileItHandlesTouchesIsLeftAlone) {
  // The left pad frees the right one from its handler: the right one's turn never comes.
  FLeft->OnTouch = [this] { FRight.reset(); };
  // Freeing the right pad takes its record out of the list while the engine is still delivering,
  // which leaves only the left pad's.
  Frame({Down(1, 20, 30), Down(2, 160, 30)});
  EXPECT_EQ(FLeft->Deliveries.size(), 1u);
  EXPECT_EQ(TouchEngine()->Records().size(), 1u);
}

TEST_F(TouchEngineTest, AWindowFreedByATouchIsNotTouchedAgain) {
  // The same touch twice in one message: its first delivery frees the window (and with it
  // the pads, its children) before the engine reads the next input.
  int deliveries = 0;
  // The releases come first because freeing the panel also frees the pads, and the pointers would
  // free them a second time. FPanel.reset() must be last: this lambda is stored in the left pad,
  // so its captures are gone once the panel has been freed.
  FLeft->OnTouch = [this, &deliveries] {
    ++deliveries;
    (void)FLeft.release();
    (void)FRight.release();
    FPanel.reset();
  };
  Frame({Down(1, 20, 30), Move(1, 30, 30), Down(2, 60, 30)});
  EXPECT_EQ(deliveries, 1);
  EXPECT_TRUE(TouchEngine()->Records().empty());
}

TEST_F(TouchEngineTest, TouchesOutsideAnyTouchControlAreDropped) {
  Frame({Down(1, 120, 150)});  // on the panel, which takes no touch: dropped at once
  EXPECT_TRUE(TouchEngine()->Records().empty());
  Frame({Move(1, 20, 30), Up(1, 20, 30)});  // nor does it land on a pad it moves onto
  EXPECT_TRUE(TouchEngine()->Records().empty());
  EXPECT_TRUE(FLeft->Deliveries.empty());
}

TEST_F(TouchEngineTest, ContactAreasArriveInPixels) {
  win::TTouchPoint p = Down(1, 20, 30);
  p.ContactWidth = 8.5, p.ContactHeight = 6;
  Frame({p});
  ASSERT_EQ(FLeft->Deliveries.size(), 1u);
  EXPECT_FLOAT_EQ(FLeft->Deliveries[0][0].Width, 8.5f);
  EXPECT_FLOAT_EQ(FLeft->Deliveries[0][0].Height, 6);
  Frame({Up(1, 20, 30)});
}

TEST_F(TouchEngineTest, BadHandlesAreIgnoredAndHandlesClose) {
  TMessage m{win::WM_TOUCH, 2, 123456789, 0};
  TouchEngine()->ProcessTouchMessage(FPanel.get(), m);
  EXPECT_TRUE(TouchEngine()->Records().empty());
  win::TOUCHINPUT t[1];
  EXPECT_FALSE(win::GetTouchInputInfo(123456789, 1, t, sizeof t[0]));
  EXPECT_FALSE(win::GetTouchInputInfo(1, 1, t, 7));
}

TEST_F(TouchEngineTest, WindowsNotRegisteredGetThePrimaryContactAsTheMouse) {
  ASSERT_TRUE(win::UnregisterTouchWindow(FPanel->Handle()));
  int downs = 0;
  FLeft->OnMouseDown = [&](TObject*, TMouseButton B, TShiftState, int X, int Y) {
    downs += B == TMouseButton::mbLeft && X == 10 && Y == 20;
  };
  Frame({Down(1, 20, 30), Down(2, 40, 30)});
  Frame({Up(1, 20, 30), Up(2, 40, 30)});
  EXPECT_EQ(downs, 1);
  EXPECT_TRUE(FLeft->Deliveries.empty());
}

TEST(TouchHitTesting, ProximityToABox) {
  const TRect box{100, 100, 140, 120};
  // The contact is a square of 2 * Half + 1 pixels around the point, right and bottom exclusive.
  // With Half 6, y 124 starts at row 118 and overlaps the box, whose last row is 119; y 125 still
  // reaches row 119, and y 130 starts at 124 and misses it.
  auto input = [](int X, int Y, int Half) {
    win::TOUCH_HIT_TESTING_INPUT in{};
    in.point = TPoint{X, Y};
    in.boundingBox = TRect{X - Half, Y - Half, X + Half + 1, Y + Half + 1};
    return in;
  };
  win::TOUCH_HIT_TESTING_PROXIMITY_EVALUATION e{};
  win::TOUCH_HIT_TESTING_INPUT in = input(110, 110, 6);
  ASSERT_TRUE(win::EvaluateProximityToRect(&box, &in, &e));
  EXPECT_EQ(e.score, 0);
  EXPECT_EQ(e.adjustedPoint, (TPoint{110, 110}));
  in = input(120, 124, 6);  // below the box, the contact reaching into it
  ASSERT_TRUE(win::EvaluateProximityToRect(&box, &in, &e));
  EXPECT_GT(e.score, 0);
  EXPECT_LE(e.score, win::TOUCH_HIT_TESTING_PROXIMITY_FARTHEST);
  EXPECT_EQ(e.adjustedPoint, (TPoint{120, 119}));
  const uint16_t nearer = e.score;
  in = input(120, 125, 6);
  ASSERT_TRUE(win::EvaluateProximityToRect(&box, &in, &e));
  EXPECT_GT(e.score, nearer);
  in = input(120, 130, 6);  // out of reach
  EXPECT_FALSE(win::EvaluateProximityToRect(&box, &in, &e));
  // It has no width, so it is refused even for a contact right on its corner.
  const TRect empty{5, 5, 5, 9};
  in = input(5, 5, 6);
  EXPECT_FALSE(win::EvaluateProximityToRect(&empty, &in, &e));
}

TEST(TouchSupport, ModesFromTheDigitizer) {
  // An integrated touch digitizer that reports 1 contact still yields MaxTouches 2, while the
  // pen's 1 stays 1. With the fourth value at 1, the integrated touch digitizer drops from mode 2
  // to 0 but keeps its 10 touches.
  struct Case {
    win::TDigitizer Digitizer;
    int Mode, MaxTouches;
  } cases[] = {
      {{}, 0, 0},
      {{win::NID_INTEGRATED_TOUCH | win::NID_READY, 1, false, 0, false}, 2, 2},
      {{win::NID_INTEGRATED_TOUCH, 10, false, 0, false}, 2, 10},
      {{win::NID_INTEGRATED_TOUCH, 10, false, 1, false}, 0, 10},
      {{win::NID_EXTERNAL_PEN, 1, false, 1, false}, 1, 1},
      {{0, 0, true, 1, false}, 1, 0},
  };
  for (const Case& c : cases) {
    win::SetDigitizer(c.Digitizer);
    InitTouchSupport();
    EXPECT_TRUE(TouchSupport().Available);
    EXPECT_EQ(TouchSupport().Mode, c.Mode) << c.Digitizer.Digitizer;
    EXPECT_EQ(TouchSupport().MaxTouches, c.MaxTouches) << c.Digitizer.Digitizer;
  }
  // Touch support is global state, so the default digitizer is put back and read again for the
  // tests that follow.
  win::SetDigitizer({});
  InitTouchSupport();
}

TEST(TouchSupport, UIModeSwitchesTheSizesAndTellsTheLayersAbove) {
  std::vector<std::pair<int, bool>> told;
  // The hook holds a reference to a local vector, so it must be taken off again before the test
  // returns.
  SetTouchModeHook([&](int Mode, bool Quiet) { told.emplace_back(Mode, Quiet); });
  SetTouchUIMode(1, false);
  EXPECT_EQ(TouchSizes().First, -1);
  EXPECT_EQ(TouchSizes().Second, 79);
  SetTouchUIMode(1, false);  // no change, nothing told
  SetTouchUIMode(0, true);
  EXPECT_EQ(TouchSizes().First, 1);
  EXPECT_EQ(TouchSizes().Second, 59);
  SetTouchModeHook(nullptr);
  EXPECT_EQ(told, (std::vector<std::pair<int, bool>>{{1, false}, {0, true}}));
}

}  // namespace
