// The editor inside a host window: clicks, middle clicks and the wheel on the switch reach
// the host and the effect; hover hints; two editors apart; the picture of message 35.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "graphics/QuickDispMetrics.h"
#include "platform/services/AnimationClock.h"
#include "platform/vcl/Forms.h"
#include "plugin/KP_EditorSupport.h"
#include "plugin/KP_PlugHelper.h"
#include "plugin/TestPlug.h"
#include "menus/GlassForm.h"
#include "plugin/SynthRes.h"
#include "tests/support/TextGolden.h"
#include "tests/support/MenuDriver.h"
#include "tools/poise-host/HostWindow.h"
#include "tools/poise-host/RecordingHost.h"

namespace {

// The instance is released through the Dispose entry of its own Slots table, not with delete. The
// unique_ptr skips this for a null pointer, so resetting an already released TPlugPtr does
// nothing.
struct TPlugDeleter {
  void operator()(TTestPlug* Plug) const { Plug->Object()->Slots->Dispose(Plug->Object()); }
};
using TPlugPtr = std::unique_ptr<TTestPlug, TPlugDeleter>;

// A host window with an instance whose editor is shown in it at screen position (X, Y).
struct TOpenEditor {
  // The window comes first because its handle is the value passed with pmEditor. Pumping the queue
  // and clearing the recorded calls come last, so a test sees only what its own actions cause.
  TOpenEditor(TKelvoHostTag Tag, int X, int Y) {
    Window = CreateHostWindow(X, Y, 400, 200);
    Plug.reset(new TTestPlug(Host.Host(), Tag));
    Plug->HostMessage(pmEditor, 0, reinterpret_cast<intptr_t>(Window));
    Application()->ProcessMessages();
    Host.Calls.clear();
  }
  // The instance goes before the window, so its editor never outlives the parent it is shown in.
  // Tests that have already reset Plug still pass through here without a second disposal.
  ~TOpenEditor() {
    Plug.reset();
    win::DestroyWindow(Window);
  }
  // An editor pixel in screen coordinates.
  TPoint At(int X, int Y) const {
    // ClientToScreen converts p in place, relative to the editor's own window and not the host's,
    // so Plug must still be alive and its editor window must exist.
    TPoint p{X, Y};
    win::ClientToScreen(static_cast<win::HWND>(Plug->EditorHandle()), p);
    return p;
  }
  // Only parameter changes and hints are turned into text. Other kinds, such as the messages sent
  // while a menu opens, are dropped, so tests about those read Host.Calls directly. A change reads
  // as tag, index, value: "ParamChanged 7 0 0".
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    for (const THostCall& c : Host.Calls) {
      if (c.Kind == THostCall::ParamChanged)
        out.push_back("ParamChanged " + std::to_string(c.Tag) + " " + std::to_string(c.Index) + " " +
                      std::to_string(c.Value));
      else if (c.Kind == THostCall::ShowHint)
        out.push_back("ShowHint " + std::to_string(c.Tag) + " \"" + c.Text + "\"");
    }
    return out;
  }

  // Declared before Plug and therefore destroyed after it: the instance is built on Host.Host()
  // and may still call it while being disposed of.
  TRecordingHost Host;
  win::HWND Window = nullptr;
  TPlugPtr Plug;
};

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::ResetInputState();
    // The clock can be null. Tests that depend on it skip themselves, and the others run without
    // it.
    Clock = AnimationClock();
    if (Clock) Clock->SetFixedInterval(16);
  }
  void TearDown() override {
    // Fades are finished while the fixed interval still applies. The hint is then cleared and the
    // queue pumped, so neither reaches the next test.
    FinishMenuFades(Clock);
    if (Clock) Clock->SetFixedInterval(0);
    Application()->SetHint("");
    Application()->ProcessMessages();
  }
  // The stand-in delivers injected input at once, the system through its queue, which a
  // loaded machine may fill seconds later: dispatches until Done, for ten seconds at most.
  static void DispatchUntil(const std::function<bool()>& Done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // One pass runs before Done is first asked, so a condition that is true from the start still
    // gets the queue dispatched once. Reaching the time limit is not reported here; the caller's
    // own expectations then fail.
    Application()->ProcessMessages();
    while (!Done() && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Application()->ProcessMessages();
    }
  }
  // Without a condition, a click gets a single dispatch pass. A right click runs the menu's loop
  // inside that pass, so the steps queued on a TMenuDriver have run by the time this returns.
  static void Click(win::MouseButton Button, TPoint P, const std::function<bool()>& Done = [] { return true; }) {
    win::InjectClick(Button, P);
    DispatchUntil(Done);
  }
  // Moving the cursor is not enough: the hover tracker is a callback of the animation clock, so
  // one step is made by hand after the messages are dispatched.
  void Hover(TPoint P) {
    win::SetCursorPos(P.X, P.Y);
    Application()->ProcessMessages();
    if (Clock) Clock->Step();
  }
  TAnimationClock* Clock = nullptr;
};

// Editor pixels at 96 PPI: the switch's "Off" row, its "On" row, the bevel beside it.
constexpr TPoint kOff{20, 18}, kOn{20, 36}, kBevel{100, 40};

TEST_F(EditorTest, ClickingOffTellsTheHostAndStopsTheFilter) {
  TOpenEditor e(7, 100, 100);
  // One click gives two calls, the change and its hint, so waiting for the first alone could
  // compare too early.
  Click(win::MouseButton::Left, e.At(kOff.X, kOff.Y), [&] { return e.Calls().size() >= 2; });
  EXPECT_EQ(e.Calls(), (std::vector<std::string>{"ParamChanged 7 0 0", "ShowHint 7 \"Status: Off\""}));
  EXPECT_EQ(e.Plug->ParamValue(0), 0);
  // The host, the stored parameter and the control are checked apart, since each could hold a
  // different state.
  EXPECT_EQ(e.Plug->Editor()->StatusCheckBox->Value(), 0);
  // Off copies the input unchanged.
  float in[4] = {0.5f, -0.25f, 0.125f, 1.0f}, out[4] = {};
  // The count is 2 for arrays of four floats, so each counted sample takes two values.
  e.Plug->RenderEffect(in, out, 2);
  EXPECT_EQ(std::vector<float>(out, out + 4), std::vector<float>(in, in + 4));
}

TEST_F(EditorTest, AMiddleClickReturnsToOnWithTheSameNotifications) {
  TOpenEditor e(3, 100, 100);
  // Without paShowHint this sets Off silently: the comparison below finds nothing but the two
  // calls of the middle click.
  e.Plug->ParamAccess(0, 0, paSet | paUpdateControl);
  // The click lands on the "Off" row and still ends at On, so a middle click resets the switch
  // whatever row is under it.
  Click(win::MouseButton::Middle, e.At(kOff.X, kOff.Y), [&] { return e.Calls().size() >= 2; });
  EXPECT_EQ(e.Calls(), (std::vector<std::string>{"ParamChanged 3 0 1", "ShowHint 3 \"Status: On\""}));
  EXPECT_EQ(e.Plug->ParamValue(0), 1);
}

TEST_F(EditorTest, TheWheelStepsTheSwitch) {
  TOpenEditor e(5, 100, 100);
  // Windows delivers wheel messages to the window with the focus, so the editor takes it before
  // the wheel is turned.
  win::SetFocus(static_cast<win::HWND>(e.Plug->EditorHandle()));
  win::InjectMouseWheel(1, e.At(kOn.X, kOn.Y));  // away from the user: down to Off
  DispatchUntil([&] { return e.Calls().size() >= 2; });
  EXPECT_EQ(e.Plug->ParamValue(0), 0);
  win::InjectMouseWheel(-1, e.At(kOn.X, kOn.Y));
  // The calls are not cleared between the two turns, so the second one is complete at four: two
  // from Off and two from On.
  DispatchUntil([&] { return e.Calls().size() >= 4; });
  EXPECT_EQ(e.Plug->ParamValue(0), 1);
  EXPECT_EQ(e.Calls(), (std::vector<std::string>{"ParamChanged 5 0 0", "ShowHint 5 \"Status: Off\"",
                                                  "ParamChanged 5 0 1", "ShowHint 5 \"Status: On\""}));
}

TEST_F(EditorTest, TwoEditorsNeverReachEachOther) {
  // Each editor has its own recording host. The first window spans 0 to 400 across and the second
  // starts at 500, so a click on one cannot land on the other.
  TOpenEditor a(1, 0, 0), b(2, 500, 300);
  Click(win::MouseButton::Left, b.At(kOff.X, kOff.Y), [&] { return b.Calls().size() >= 2; });
  EXPECT_TRUE(a.Calls().empty());
  EXPECT_EQ(b.Calls(), (std::vector<std::string>{"ParamChanged 2 0 0", "ShowHint 2 \"Status: Off\""}));
  EXPECT_EQ(a.Plug->ParamValue(0), 1);
  EXPECT_EQ(b.Plug->ParamValue(0), 0);
  EXPECT_EQ(a.Plug->Editor()->PlugLink, a.Plug.get());
}

TEST_F(EditorTest, HoveringTheSwitchShowsItsValueAndTheBevelItsEmptyHint) {
  if (!Clock) GTEST_SKIP() << "no animation clock";
  TOpenEditor e(4, 100, 100);
  Hover(e.At(kOn.X, kOn.Y));
  EXPECT_EQ(e.Calls(), (std::vector<std::string>{"ShowHint 4 \"Status: On\""}));
  // Cleared so that the next comparison holds only what leaving the switch causes: an empty hint,
  // which is a call of its own and not silence.
  e.Host.Calls.clear();
  Hover(e.At(kBevel.X, kBevel.Y));
  EXPECT_EQ(e.Calls(), (std::vector<std::string>{"ShowHint 4 \"\""}));
}

TEST_F(EditorTest, HintsGoThroughTheEditorThatHoldsTheControl) {
  if (!Clock) GTEST_SKIP() << "no animation clock";
  TOpenEditor a(1, 0, 0), b(2, 500, 300);
  // The second editor is the one hovered, because a hint that simply went to the first shown
  // editor would arrive at a and be caught.
  Hover(b.At(kOn.X, kOn.Y));
  EXPECT_TRUE(a.Calls().empty());
  EXPECT_EQ(b.Calls(), (std::vector<std::string>{"ShowHint 2 \"Status: On\""}));
  // A control outside every editor: its plain long hint through the first shown editor.
  TCustomControl outside(nullptr);
  outside.SetBounds(0, 0, 50, 50);
  // The bar separates the short hint from the long one, so "somewhere else" is the part expected
  // at the host.
  outside.SetHint("Elsewhere|somewhere else");
  Application()->SetHintControl(&outside);
  Application()->SetHint(outside.Hint());
  EXPECT_EQ(a.Calls(), (std::vector<std::string>{"ShowHint 1 \"somewhere else\""}));
  // The control is a local of this test, so the application must let go of it before it is
  // destroyed.
  Application()->SetHintControl(nullptr);
}

TEST_F(EditorTest, TheHoverTrackerRunsExactlyWhileAnEditorIsShown) {
  if (!Clock) GTEST_SKIP() << "no animation clock";
  // Other callbacks may already be registered, so every count below is relative to this one.
  int before = Clock->CallbackCount();
  {
    TOpenEditor a(1, 0, 0);
    EXPECT_EQ(Clock->CallbackCount(), before + 2);  // the tracker and the instance's tick
    TOpenEditor b(2, 500, 300);
    // The second editor adds only its own tick, as the tracker is shared: one tracker and two
    // ticks make 3.
    EXPECT_EQ(Clock->CallbackCount(), before + 3);
    b.Plug->HostMessage(pmEditor, 0, reinterpret_cast<intptr_t>(b.Window));  // shown again: still once
    EXPECT_EQ(PlugHelper()->ShownEditors.size(), 2u);
    EXPECT_EQ(Clock->CallbackCount(), before + 3);
    // A zero parent takes the editor back from the host window. Its tick stops, while the tracker
    // goes on for b, which leaves 2 callbacks.
    a.Plug->HostMessage(pmEditor, 0, 0);
    EXPECT_EQ(PlugHelper()->ShownEditors, std::vector<TNativeKelvoPlug*>{b.Plug.get()});
    // Taken back into its own form, the panel keeps a window of its own.
    EXPECT_EQ(a.Plug->Editor()->SynthPanel->Parent(), a.Plug->Editor());
    EXPECT_EQ(a.Plug->EditorHandle(), a.Plug->Editor()->SynthPanel->Handle());
    EXPECT_EQ(Clock->CallbackCount(), before + 2);
  }
  // Both instances are gone at the end of the block, and with the last shown editor the tracker
  // goes too.
  EXPECT_EQ(Clock->CallbackCount(), before);
  EXPECT_TRUE(PlugHelper()->ShownEditors.empty());
}

TEST_F(EditorTest, TheImageTakesAtMostTheMaximumSize) {
  TOpenEditor e(1, 0, 0);
  // A picture of 100 x 20 pixels at 3 bytes each takes 6000 bytes. The 16 behind them are a guard
  // that must keep its 0xAB.
  std::vector<uint8_t> pixels(6000 + 16, 0xAB);
  TKelvoEditorImage image{pixels.data(), 100, 20, 0, 0, 0};
  e.Plug->HostMessage(pmEditorImage, 0, reinterpret_cast<intptr_t>(&image));
  // The panel is 170 pixels wide at 96 PPI, so the width of 100 is the limit at work and not the
  // editor's own size.
  EXPECT_EQ(image.Width, 100);
  EXPECT_EQ(image.Height, 20);
  // The panel's colour 0x3B3731 (blue 0x3B first) at the bottom-left corner of the picture.
  EXPECT_EQ(pixels[0], 0x3B);
  EXPECT_EQ(pixels[1], 0x37);
  EXPECT_EQ(pixels[2], 0x31);
  EXPECT_EQ(std::count(pixels.begin() + 6000, pixels.end(), 0xAB), 16);
  // A few picture bytes may happen to equal the filler, so the check allows some; 100 or more
  // would mean that part of the area was not painted.
  EXPECT_LT(std::count(pixels.begin(), pixels.begin() + 6000, 0xAB), 100);
}

TEST_F(EditorTest, TheImageIsLeftAloneUnlessAsked) {
  TOpenEditor e(1, 0, 0);
  std::vector<uint8_t> pixels(64, 0xAB);
  // The first three cases have a zero or negative limit and must leave both sizes at 0. In the
  // last the limits are good, but Width already holds 7, which marks the record as not asking, so
  // 7 and 0 stay.
  struct {
    int32_t MaxWidth, MaxHeight, Width, WantWidth, WantHeight;
  } cases[] = {{0, 20, 0, 0, 0}, {100, -5, 0, 0, 0}, {-1, -1, 0, 0, 0}, {100, 20, 7, 7, 0}};
  for (const auto& c : cases) {
    TKelvoEditorImage image{pixels.data(), c.MaxWidth, c.MaxHeight, 0, c.Width, 0};
    e.Plug->HostMessage(pmEditorImage, 0, reinterpret_cast<intptr_t>(&image));
    EXPECT_EQ(image.Width, c.WantWidth);
    EXPECT_EQ(image.Height, c.WantHeight);
  }
  // The buffer has 64 bytes where a picture of 100 x 20 needs 6000, so a request that was wrongly
  // served would write far past it.
  EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xAB), 64);
  // Without an editor window the record stays as it is.
  TRecordingHost host;
  TPlugPtr hidden(new TTestPlug(host.Host(), 9));
  TKelvoEditorImage image{pixels.data(), 100, 20, 0, 0, 0};
  hidden->HostMessage(pmEditorImage, 0, reinterpret_cast<intptr_t>(&image));
  EXPECT_EQ(image.Width, 0);
}

// Asks for the picture through pmEditorImage and turns its bottom-up rows of blue, green, red
// bytes into top-down 0xFFRRGGBB pixels for the golden comparison. If the request is refused, the
// sizes stay 0 and the picture is empty.
golden::TPicture EditorPicture(TTestPlug& Plug) {
  std::vector<uint8_t> pixels(400 * 200 * 3);
  TKelvoEditorImage image{pixels.data(), 400, 200, 0, 0, 0};
  Plug.HostMessage(pmEditorImage, 0, reinterpret_cast<intptr_t>(&image));
  golden::TPicture p;
  p.Width = image.Width;
  p.Height = image.Height;
  for (int y = 0; y < p.Height; ++y) {
    // Rows are packed without padding. In a picture of 170 x 55, the top row y = 0 is the last one
    // stored and starts at 54 * 170 * 3 = 27540.
    const uint8_t* row = pixels.data() + size_t(p.Height - 1 - y) * p.Width * 3;
    for (int x = 0; x < p.Width; ++x)
      p.Pixels.push_back(0xFF000000u | uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x]);
  }
  return p;
}

TEST_F(EditorTest, TheHostWindowShowsWhatTheImageShows) {
  TOpenEditor e(1, 0, 0);
  Click(win::MouseButton::Left, e.At(kOff.X, kOff.Y));
  golden::TPicture image = EditorPicture(*e.Plug);
  win::BackingImage screen;
  // Asserted rather than expected, because the loop below indexes screen.Bits.
  ASSERT_TRUE(win::GetBackingImage(e.Window, screen));
  TPoint origin = e.At(0, 0);
  TRect window;
  win::GetWindowRect(e.Window, window);
  int differing = 0;
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x) {
      // The backing image starts at the window's outer corner and the picture at the editor's
      // client origin, so the difference between the two is added to each row and column.
      uint32_t shown = screen.Bits[(origin.Y - window.Top + y) * screen.Width + origin.X - window.Left + x];
      // The top byte is masked off: EditorPicture sets it to 0xFF, and the screen's value there
      // has no bearing on the colour. Counting gives one result instead of a failure for each
      // pixel.
      differing += (shown & 0xFFFFFF) != (image.Pixels[size_t(y) * image.Width + x] & 0xFFFFFF);
    }
  EXPECT_EQ(differing, 0);
}

void EditorGolden(int PPI) {
  MainDispMetrics();  // the start-up configuration first, so that it does not undo ours
  ConfigureDisplayMetrics(PPI, PPI, PPI, PPI, PPI);
  {
    // The editor lives in an inner block, so it is created and destroyed under the same metrics,
    // before 96 PPI is restored.
    TOpenEditor e(1, 0, 0);
    // The design width of 170 scales with the resolution: 170 at 96 PPI, 340 at 192.
    ASSERT_EQ(e.Plug->Editor()->SynthPanel->Width(), 170 * PPI / 96);
    const std::string size = std::to_string(PPI);
    const auto& boxes = PPI == 96 ? golden::kEditorTextBoxes96 : golden::kEditorTextBoxes192;
    EXPECT_EQ(golden::CompareText("editor_on_" + size, EditorPicture(*e.Plug), boxes), "");
    e.Plug->ParamAccess(0, 0, paSet | paUpdateControl);
    EXPECT_EQ(golden::CompareText("editor_off_" + size, EditorPicture(*e.Plug), boxes), "");
  }
  // Later tests give their click points in 96 PPI pixels and depend on this.
  ConfigureDisplayMetrics(96, 96, 96, 96, 96);
}

TEST_F(EditorTest, PicturesAt96PPI) { EditorGolden(96); }
TEST_F(EditorTest, PicturesAt192PPI) { EditorGolden(192); }

// The picture is what the editor shows now, whatever the host's queue still holds.
TEST_F(EditorTest, TheImageIsCurrentBeforeTheHostPumpsItsQueue) {
  // TOpenEditor is not used here because its constructor pumps the queue, which is just what this
  // test must not do.
  TRecordingHost host;
  win::HWND window = CreateHostWindow(0, 0, 400, 200);
  {
    TPlugPtr plug(new TTestPlug(host.Host(), 1));
    plug->HostMessage(pmEditor, 0, reinterpret_cast<intptr_t>(window));
    EXPECT_EQ(golden::CompareText("editor_on_96", EditorPicture(*plug), golden::kEditorTextBoxes96), "");
    // No messages are dispatched between this change and the next picture, so the picture itself
    // has to bring the painting up to date.
    plug->ParamAccess(0, 0, paSet | paUpdateControl);
    EXPECT_EQ(golden::CompareText("editor_off_96", EditorPicture(*plug), golden::kEditorTextBoxes96), "");
  }
  win::DestroyWindow(window);
  // Never shown: the host asks for a picture of the editor in its own form.
  TPlugPtr preview(new TTestPlug(host.Host(), 2));
  preview->HostMessage(pmEditor, 0, 0);
  EXPECT_EQ(golden::CompareText("editor_on_96", EditorPicture(*preview), golden::kEditorTextBoxes96), "");
}

// Taken back, the editor leaves the host's window and still gives its picture, e.g. for a
// preview the host shows elsewhere.
TEST_F(EditorTest, TakenBackTheEditorLeavesTheHostWindowAndStillPaints) {
  TOpenEditor e(1, 0, 0);
  e.Plug->HostMessage(pmEditor, 0, 0);
  auto editor = static_cast<win::HWND>(e.Plug->EditorHandle());
  ASSERT_TRUE(win::IsWindow(editor));
  // Taking the editor back keeps its window alive but makes it neither a child of the host window
  // nor visible.
  EXPECT_FALSE(win::IsChild(e.Window, editor));
  EXPECT_FALSE(win::IsWindowVisible(editor));
  // The value changes while the editor is hidden. The pictures before and after the queue is
  // pumped, and after showing it again, must all be Off.
  e.Plug->ParamAccess(0, 0, paSet | paUpdateControl);
  EXPECT_EQ(golden::CompareText("editor_off_96", EditorPicture(*e.Plug), golden::kEditorTextBoxes96), "");
  Application()->ProcessMessages();
  EXPECT_EQ(golden::CompareText("editor_off_96", EditorPicture(*e.Plug), golden::kEditorTextBoxes96), "");
  // And shown again, it is back in the host's window.
  e.Plug->HostMessage(pmEditor, 0, reinterpret_cast<intptr_t>(e.Window));
  EXPECT_TRUE(win::IsChild(e.Window, static_cast<win::HWND>(e.Plug->EditorHandle())));
  EXPECT_EQ(golden::CompareText("editor_off_96", EditorPicture(*e.Plug), golden::kEditorTextBoxes96), "");
}

TEST_F(EditorTest, AParentThatIsNoWindowLeavesTheEditorAsItWas) {
  const int callbacks = Clock ? Clock->CallbackCount() : 0;
  TRecordingHost host;
  TPlugPtr plug(new TTestPlug(host.Host(), 1));
  // 0x1234 stands for a handle that belongs to no window. The message answers 0, and neither the
  // list of shown editors, the panel's parent nor the clock's callbacks change.
  EXPECT_EQ(plug->HostMessage(pmEditor, 0, 0x1234), 0);
  EXPECT_TRUE(PlugHelper()->ShownEditors.empty());
  EXPECT_EQ(plug->Editor()->SynthPanel->Parent(), plug->Editor());
  if (Clock) {
    EXPECT_EQ(Clock->CallbackCount(), callbacks);
  }
}

// Any Status other than 0 is On: stored, named and drawn so.
TEST_F(EditorTest, ANonZeroStatusIsOnEverywhere) {
  TOpenEditor e(6, 0, 0);
  // Starting from Off makes the following On a real change and not the state the instance began
  // with.
  e.Plug->ParamAccess(0, 0, paSet | paUpdateControl);
  // The value -3 is turned into 1 on the way in, and the call returns the stored value. paShowHint
  // brings the hint, but setting by this route sends no ParamChanged.
  EXPECT_EQ(e.Plug->ParamAccess(0, -3, paSet | paShowHint | paUpdateControl), 1);
  EXPECT_EQ(e.Plug->ParamValue(0), 1);
  EXPECT_EQ(e.Plug->Editor()->StatusCheckBox->Value(), 1);
  EXPECT_EQ(e.Calls(), (std::vector<std::string>{"ShowHint 6 \"Status: On\""}));
  EXPECT_EQ(golden::CompareText("editor_on_96", EditorPicture(*e.Plug), golden::kEditorTextBoxes96), "");
}


// ---- The switch's popup menu ---------------------------------------------------------------

// The captions the menu's root window shows, in order ("*" before a checked one, "~" before
// a disabled one).
std::vector<std::string> ShownItems() {
  std::vector<std::string> out;
  TQuickPopupMenu* menu = RunningQuickMenu();
  if (!menu || menu->WindowCount() == 0) return out;
  for (const TMenuWindowItem& r : menu->Windows(0)->Items())
    if (r.Visible() && r.Live())
      out.push_back(std::string(r.Item->Checked() ? "*" : "") + (r.Item->Enabled() ? "" : "~") + r.Item->Caption());
  return out;
}

// The key goes straight to the running menu, past the queue and the focus. RunningQuickMenu() is
// dereferenced unchecked, so call this only from a step that runs while a menu is open.
void MenuKey(uint32_t Key) { RunningQuickMenu()->HandleKey(win::MSG{nullptr, win::WM_KEYDOWN, Key, 0, 0, {}}); }

TEST_F(EditorTest, TheMenuShowsResetAndTheHostsItemsRebuiltAtEachOpening) {
  TOpenEditor e(4, 100, 100);
  TMenuDriver driver(e.Window);
  std::vector<std::string> shown;
  // The step is queued before the click, because the menu's loop holds the click until the menu
  // closes.
  driver.Queue({[&] { shown = ShownItems(); }});
  Click(win::MouseButton::Right, e.At(kOff.X, kOff.Y));
  // Without host items the separator stays hidden.
  EXPECT_EQ(shown, std::vector<std::string>{"&Reset"});
  std::vector<int32_t> ids = e.Host.MessageIDs();
  std::erase(ids, hmIdle);  // the menu's loop idles while it waits
  // A host with no items is asked once, and that single request ends the listing.
  EXPECT_EQ(ids, std::vector<int32_t>{hmParamMenuItem});

  // The number beside each caption gives its state: 0 is plain, 2 shows as checked ("*") and 1 as
  // disabled ("~").
  e.Host.ParamMenuItems = {{"Learn", 0}, {"Clear automation", 2}, {"Locked", 1}};
  driver.Queue({[&] { shown = ShownItems(); }});
  Click(win::MouseButton::Right, e.At(kOff.X, kOff.Y));
  EXPECT_EQ(shown, (std::vector<std::string>{"&Reset", "Learn", "*Clear automation", "~Locked"}));
  // With one item left, the third opening must not show the two entries of the second.
  e.Host.ParamMenuItems.resize(1);
  driver.Queue({[&] { shown = ShownItems(); }});
  Click(win::MouseButton::Right, e.At(kOff.X, kOff.Y));
  EXPECT_EQ(shown, (std::vector<std::string>{"&Reset", "Learn"}));
  EXPECT_TRUE(e.Calls().empty());
}

TEST_F(EditorTest, ResetFromTheMenuReturnsToOnWithTheSameNotificationsAsAClick) {
  TOpenEditor e(3, 100, 100);
  e.Plug->ParamAccess(0, 0, paSet | paUpdateControl);
  TMenuDriver driver(e.Window);
  // The first Down highlights "&Reset", the only entry without host items, and Return chooses it.
  driver.Queue({[] { MenuKey(win::VK_DOWN); }, [] { MenuKey(win::VK_RETURN); }});
  Click(win::MouseButton::Right, e.At(kOff.X, kOff.Y));
  EXPECT_EQ(e.Calls(), (std::vector<std::string>{"ParamChanged 3 0 1", "ShowHint 3 \"Status: On\""}));
  EXPECT_EQ(e.Plug->ParamValue(0), 1);
}

// A window that appears under a still pointer gets a move from the system at that point.
TEST_F(EditorTest, APointerThatStaysWhereTheMenuOpenedLeavesTheKeyboardsHighlight) {
  TOpenEditor e(3, 100, 100);
  const TPoint at = e.At(kOff.X, kOff.Y);
  TMenuDriver driver(e.Window);
  int highlighted = NoItem;
  // The move is injected at the very point of the click, so the pointer has not really moved and
  // must not take the highlight from entry 0.
  driver.Queue({[] { MenuKey(win::VK_DOWN); }, [&] { win::InjectMouseMove(at); },
                [&] { highlighted = RunningQuickMenu()->Windows(0)->Highlighted(); }});
  Click(win::MouseButton::Right, at);
  EXPECT_EQ(highlighted, 0);
}

TEST_F(EditorTest, TwoEditorsShareOneMenuAndAHostItemReachesTheClickedInstance) {
  TOpenEditor a(11, 100, 100), b(22, 400, 100);
  b.Host.ParamMenuItems = {{"Learn", 0}};
  // Both switches refer to the same menu object, so the choice has to be routed by the switch that
  // was clicked.
  EXPECT_EQ(a.Plug->Editor()->StatusCheckBox->PopupMenu(), b.Plug->Editor()->StatusCheckBox->PopupMenu());
  TMenuDriver driver(b.Window);
  // Two Downs pass "&Reset" and reach "Learn"; Return then chooses it.
  driver.Queue({[] { MenuKey(win::VK_DOWN); }, [] { MenuKey(win::VK_DOWN); }, [] { MenuKey(win::VK_RETURN); }});
  Click(win::MouseButton::Right, b.At(kOff.X, kOff.Y));
  // Asserted because back() on an empty vector is undefined.
  ASSERT_FALSE(b.Host.Calls.empty());
  const THostCall& chosen = b.Host.Calls.back();
  auto chose = [](const THostCall& c) { return c.Kind == THostCall::Message && c.ID == hmEditorItemChosen; };
  EXPECT_EQ(chosen.Tag, 22);
  EXPECT_EQ(chosen.ID, hmEditorItemChosen);
  EXPECT_EQ(chosen.Index, 0);
  EXPECT_EQ(chosen.Value, 0);
  EXPECT_TRUE(a.Calls().empty());
  // The raw calls are searched here, since Calls() leaves out messages and would hide a misrouted
  // choice.
  EXPECT_TRUE(std::none_of(a.Host.Calls.begin(), a.Host.Calls.end(), chose));
}

TEST_F(EditorTest, MenuKeysFromTheHostAnswerOnlyWhileAMenuIsOpen) {
  TOpenEditor e(5, 100, 100);
  EXPECT_EQ(e.Plug->HostMessage(pmMenuKey, 14, 1), 0);
  TMenuDriver driver(e.Window);
  // Each starts at the opposite of its expected answer, so a step that never ran fails the test.
  intptr_t down = 0, unknown = 1;
  driver.Queue({[&] { down = e.Plug->HostMessage(pmMenuKey, 14, 1); },
                [&] { unknown = e.Plug->HostMessage(pmMenuKey, 99, 1); },
                [&] { e.Plug->HostMessage(pmMenuKey, 10, 1); }});
  Click(win::MouseButton::Right, e.At(kOff.X, kOff.Y));
  EXPECT_EQ(down, 1);
  EXPECT_EQ(unknown, 0);
  EXPECT_EQ(RunningQuickMenu(), nullptr);
  EXPECT_EQ(e.Plug->HostMessage(pmMenuKey, 14, 1), 0);
}

TEST_F(EditorTest, AnEditorFreedWhileItsMenuIsOpenLeavesNothingBehind) {
  auto e = std::make_unique<TOpenEditor>(6, 100, 100);
  TMenuDriver driver(e->Window);
  // The instance is freed between two keys, while the menu's loop is still running, so Return
  // reaches a menu whose editor is gone.
  driver.Queue({[] { MenuKey(win::VK_DOWN); }, [&] { e->Plug.reset(); }, [] { MenuKey(win::VK_RETURN); }});
  Click(win::MouseButton::Right, e->At(kOff.X, kOff.Y));
  // The shared menu outlives the editor and must not keep a pointer to the freed switch.
  EXPECT_EQ(SynthResModule()->WheelMenu->PopupComponent(), nullptr);
  EXPECT_TRUE(e->Calls().empty());
}

TEST_F(EditorTest, AHostThatDisposesOfTheInstanceWhileListingItsItemsLeavesAnEmptyMenu) {
  auto e = std::make_unique<TOpenEditor>(8, 100, 100);
  e->Host.ParamMenuItems = {{"Learn", 0}, {"Clear automation", 0}};
  e->Host.OnMessage = [&](int32_t ID) {
    // The instance disappears in the middle of its own request for items. unique_ptr clears its
    // pointer before it runs the deleter, so a message arriving during the disposal finds Plug
    // null and does not dispose twice.
    if (ID == hmParamMenuItem && e->Plug) e->Plug.reset();
  };
  TMenuDriver driver(e->Window);
  std::vector<std::string> shown;
  driver.Queue({[&] { shown = ShownItems(); }, [] { MenuKey(win::VK_DOWN); }, [] { MenuKey(win::VK_RETURN); }});
  Click(win::MouseButton::Right, e->At(kOff.X, kOff.Y));
  EXPECT_EQ(e->Plug, nullptr);
  // The two host items must not both be listed; one entry at most is accepted.
  EXPECT_LE(shown.size(), 1u);
  EXPECT_EQ(RunningQuickMenu(), nullptr);
}

// The desktop over the host window and the open menu windows.
golden::TPicture ScreenPicture(win::HWND Host) {
  TRect area;
  win::GetWindowRect(Host, area);
  if (TQuickPopupMenu* m = RunningQuickMenu())
    for (int i = 0; i < m->WindowCount(); ++i) {
      const TRect r = m->Windows(i)->BoundsRect();
      area = TRect{std::min(area.Left, r.Left), std::min(area.Top, r.Top), std::max(area.Right, r.Right),
                   std::max(area.Bottom, r.Bottom)};
    }
  golden::TPicture p{area.Width(), area.Height(), {}};
  for (int y = area.Top; y < area.Bottom; ++y)
    for (int x = area.Left; x < area.Right; ++x) p.Pixels.push_back(win::GetScreenPixel(TPoint{x, y}) | 0xFF000000);
  return p;
}

void MenuGolden(int PPI) {
  MainDispMetrics();
  ConfigureDisplayMetrics(PPI, PPI, PPI, PPI, PPI);
  {
    TOpenEditor e(1, 0, 0);
    e.Host.ParamMenuItems = {{"Learn", 0}, {"Clear automation", 2}, {"Locked", 1}};
    // The host window is cut to the editor's size, 170 x 55 at 96 PPI and 340 x 110 at 192, so
    // that no bare window area enters the picture.
    win::SetWindowPos(e.Window, nullptr, 0, 0, 170 * PPI / 96, 55 * PPI / 96, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    TMenuDriver driver(e.Window);
    // This text stays if the second step never runs, and the expectation then fails with it as the
    // reason.
    std::string result = "the menu did not open";
    // The first step highlights an entry and the second takes the picture while the menu is still
    // open.
    driver.Queue({[] { MenuKey(win::VK_DOWN); },
                  [&] { result = golden::Compare("editor_menu_" + std::to_string(PPI), ScreenPicture(e.Window)); }});
    // This is the "Off" point scaled by hand: (20, 18) becomes (40, 36) at 192 PPI. The fixture's
    // Click is protected and out of reach of a free function.
    win::InjectClick(win::MouseButton::Right, e.At(20 * PPI / 96, 18 * PPI / 96));
    Application()->ProcessMessages();
    EXPECT_EQ(result, "");
  }
  ConfigureDisplayMetrics(96, 96, 96, 96, 96);
}

TEST_F(EditorTest, TheOpenMenuAt96PPI) { MenuGolden(96); }
TEST_F(EditorTest, TheOpenMenuAt192PPI) { MenuGolden(192); }

}  // namespace
