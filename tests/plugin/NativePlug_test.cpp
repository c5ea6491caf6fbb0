// The plug-in classes from inside the module: the base's helpers, the module-wide state
// and the application hooks an instance sets.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <thread>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "plugin/KP_PlugHelper.h"
#include "plugin/TestPlug.h"
#include "tools/poise-host/RecordingHost.h"

namespace {

// Frees the instance through its slot, as the host does.
struct TPlugDeleter {
  // unique_ptr calls this only for a non-null pointer, so Plug needs no check. The default deleter
  // would bypass the Dispose slot.
  void operator()(TTestPlug* Plug) const { Plug->Object()->Slots->Dispose(Plug->Object()); }
};
using TPlugPtr = std::unique_ptr<TTestPlug, TPlugDeleter>;

// The instance is built on the host's own object, so the tests declare the host before the plug:
// locals are destroyed in reverse order, and the plug goes first.
TPlugPtr Make(TRecordingHost& Host, TKelvoHostTag Tag) { return TPlugPtr(new TTestPlug(Host.Host(), Tag)); }

TEST(StripHintCodes, RemovesLeadingCodes) {
  struct {
    // Stripping stops at the first plain character, so the second code of "^bA^b" stays. "^`a^"
    // goes as one piece up to its closing caret, and the "b" after it then protects "^c". A lone
    // caret has no character after it and is kept.
    const char *In, *Out;
  } cases[] = {{"^b^aStatus", "Status"}, {"Status", "Status"}, {"^", "^"},          {"^_x^Name", "Name"},
               {"^^abc", "abc"},         {"^`a^b^cX", "b^cX"},     {"", ""},           {"^bA^b", "A^b"}};
  for (const auto& c : cases) EXPECT_EQ(StripHintCodes(c.In), c.Out) << c.In;
}

TEST(NativePlug, ProgressGoesToTheCurrentPlugIn) {
  TRecordingHost host;
  TPlugPtr plug = Make(host, 4);
  SetProgressCaption("Saving");
  // Drops what construction and the caption sent, so that the last call below can only come from
  // ReportProgress.
  host.Calls.clear();
  struct {
    int Position, Total;
    // The letter after "^." runs from 'a' to 'u' in twenty steps: 5 of 10 is step 10, 'k'.
    // Positions outside the range are held at its ends, and a total of zero or less gives the
    // caption without a code.
    const char* Text;
  } cases[] = {{5, 10, "^.kSaving"}, {20, 10, "^.uSaving"}, {-3, 10, "^.aSaving"}, {0, 0, "Saving"}, {7, -1, "Saving"}};
  for (const auto& c : cases) {
    ReportProgress(c.Position, c.Total);
    ASSERT_FALSE(host.Calls.empty());
    EXPECT_EQ(host.Calls.back().ID, hmStatusText);
    EXPECT_EQ(host.Calls.back().Tag, 4);
    EXPECT_EQ(host.Calls.back().Text, c.Text);
  }
  // The caption belongs to the thread, not to the plug, so it would stay set for the next test on
  // this thread.
  SetProgressCaption("");
}

// Each thread has its own caption, and a thread that gets an ended thread's id starts empty.
TEST(NativePlug, TheProgressCaptionBelongsToItsThread) {
  SetProgressCaption("Main");
  std::thread::id endedId;
  // The join makes endedId readable here without a race, and it ends the thread, without which its
  // id could not be given out again.
  std::thread([&] {
    SetProgressCaption("Busy");
    endedId = std::this_thread::get_id();
  }).join();
  bool reused = false;
  // Whether an id is reused is up to the system, hence several attempts. The empty caption is
  // expected of every new thread, reused id or not.
  for (int attempt = 0; attempt < 20 && !reused; ++attempt)
    std::thread([&] {
      reused = std::this_thread::get_id() == endedId;
      EXPECT_EQ(ProgressCaption(), "") << attempt;
    }).join();
  EXPECT_EQ(ProgressCaption(), "Main");
  // Cleared before the skip, because GTEST_SKIP returns from the test.
  SetProgressCaption("");
  if (!reused) GTEST_SKIP() << "no thread got an ended thread's id";
}

TEST(NativePlug, ALongCaptionIsCutAtACharacterBoundary) {
  // Leaves room for exactly one more byte. The two-byte accent does not fit and is dropped whole,
  // while of "ab" below the 'a' still fits, so the capacity counts text bytes only.
  std::string text(kProgressCaptionCapacity - 1, 'x');
  SetProgressCaption(text + "\u00e9tude");  // the two bytes of the accent straddle the end
  EXPECT_EQ(ProgressCaption(), text);
  SetProgressCaption(text + "ab");
  EXPECT_EQ(ProgressCaption(), text + "a");
  SetProgressCaption("");
}

TEST(NativePlug, CurrentPlugInFollowsTheLiveInstances) {
  TRecordingHost host;
  TPlugPtr first = Make(host, 1);
  TPlugPtr second = Make(host, 2);
  // The newest instance is the current one; disposing of an older one must not change that.
  EXPECT_EQ(CurrentPlug().Plug, second.get());
  first.reset();
  EXPECT_EQ(CurrentPlug().Plug, second.get());
  EXPECT_EQ(PlugHelper()->Instances, std::vector<TNativeKelvoPlug*>{second.get()});
  second.reset();
  // Nothing may keep pointing at the last instance once it is freed.
  EXPECT_EQ(CurrentPlug().Plug, nullptr);
  EXPECT_EQ(CurrentPlug().Progress, nullptr);
  EXPECT_TRUE(PlugHelper()->Instances.empty());
}

TEST(NativePlug, HooksTheApplication) {
  TRecordingHost host;
  // Two different made-up values, so that an exchange of the two handles would fail the test.
  host.Answers[hmMainWindow] = 0x1234;
  host.SetAppWindow(reinterpret_cast<void*>(0x5678));
  TPlugPtr plug = Make(host, 1);
  TApplication* application = Application();
  EXPECT_EQ(application->MainFormHandle(), reinterpret_cast<win::HWND>(0x1234));
  EXPECT_EQ(application->Handle(), reinterpret_cast<win::HWND>(0x5678));
  EXPECT_TRUE(application->MainFormOnTaskBar());
  EXPECT_FALSE(application->UpdateHintAtIdle());
}

TEST(NativePlug, KeepsWhatTheHostAnswered) {
  TRecordingHost host;
  int pathManager = 0;
  // Only the address matters: it has to come back unchanged from the path manager below.
  host.Answers[hmPathManager] = reinterpret_cast<intptr_t>(&pathManager);
  host.SetInfoText("Host 2.5");
  TPlugPtr plug = Make(host, 1);
  // Changed after construction, so the old text below shows that the plug took its own copy.
  host.SetInfoText("changed later");
  EXPECT_EQ(plug->HostInfoText(), "Host 2.5");
  EXPECT_EQ(plug->PathManager()->HostPathManager(), &pathManager);
  EXPECT_EQ(plug->SideInputs()->HostCode(), 72);
  EXPECT_EQ(plug->SideOutputs()->HostCode(), 73);
  EXPECT_TRUE(plug->SideInputs()->Items().empty());
  EXPECT_TRUE(plug->Ready());
  EXPECT_EQ(plug->GetStorageName(), "Kelvo Poise\\");
  EXPECT_EQ(plug->ParamIndexOf(plug->ParamControl(0)), 0);
  // A control that belongs to no parameter gives -1, which cannot be mistaken for an index.
  EXPECT_EQ(plug->ParamIndexOf(nullptr), -1);
}

TEST(NativePlug, HintsRouteThroughTheFirstShownEditor) {
  TRecordingHost host;
  TPlugPtr plug = Make(host, 9);
  host.Calls.clear();
  Application()->SetHint("short|long text");
  EXPECT_TRUE(host.Calls.empty());  // no editor shown
  // Entered by hand, so the routing is tested without opening an editor window.
  PlugHelper()->ShownEditors.push_back(plug.get());
  // Only the part after the bar reaches the host, and its new wording ties the call to this hint.
  Application()->SetHint("short|other text");
  ASSERT_EQ(host.Calls.size(), 1u);
  EXPECT_EQ(host.Calls[0].Kind, THostCall::ShowHint);
  EXPECT_EQ(host.Calls[0].Text, "other text");
  // Disposed of while still listed as shown: it has to leave the list, or the next hint would go
  // to a freed instance.
  plug.reset();
  EXPECT_TRUE(PlugHelper()->ShownEditors.empty());
  Application()->SetHint("");
}

TEST(TestPlug, CoefficientsFollowTheSampleRate) {
  TRecordingHost host;
  TPlugPtr plug = Make(host, 1);
  EXPECT_EQ(plug->Filter().Coefficient, 4.567e-6f);
  // These are the bits of 0.96f, compared as an integer so that the match is exact.
  EXPECT_EQ(std::bit_cast<uint32_t>(plug->Filter().Damping), 0x3F75C28Fu);
  // The audio thread takes new coefficients up at the start of its next block.
  float frame[2] = {0, 0};
  plug->HostMessage(pmSampleRate, 0, 88200);
  EXPECT_EQ(plug->Filter().Coefficient, 4.567e-6f);
  plug->RenderEffect(frame, frame, 1);
  // The coefficient scales inversely with the rate: 4.567e-6 * 44100 / 88200 = 2.2835e-6.
  EXPECT_EQ(plug->Filter().Coefficient, 2.2835e-6f);
  plug->HostMessage(pmSampleRate, 0, 0);  // ignored: the rate stays 88200
  // Another block is needed here, since a wrongly accepted rate of 0 would show only after
  // rendering.
  plug->RenderEffect(frame, frame, 1);
  EXPECT_EQ(plug->Filter().Coefficient, 2.2835e-6f);
  EXPECT_EQ(plug->Renderer()->SampleRate(), 88200);
}

TEST(TestPlug, UpdateControlMovesTheSwitchQuietly) {
  TRecordingHost host;
  TPlugPtr plug = Make(host, 1);
  TCustomSelector* control = plug->ParamControl(0);
  EXPECT_EQ(control->Value(), 1);
  int changes = 0;
  // Counts over both calls below; setting the parameter from code must not look like a change made
  // in the control.
  control->OnChange = [&](TObject*) { ++changes; };
  plug->ParamAccess(0, 0, paSet | paUpdateControl);
  EXPECT_EQ(control->Value(), 0);
  plug->ParamAccess(0, 1, paSet);
  EXPECT_EQ(control->Value(), 0);  // without paUpdateControl the switch stays
  EXPECT_EQ(plug->ParamValue(0), 1);
  EXPECT_EQ(changes, 0);
}

TEST(PlugHelper, KnowsTheModuleDirectory) {
#ifdef _WIN32
  const char separator = '\\';  // as the system writes its paths
#else
  const char separator = '/';
#endif
  EXPECT_FALSE(ModuleDirectory().empty());
  EXPECT_EQ(ModuleDirectory().back(), separator);
}

TEST(NativePlug, ParamMenuItemsFollowTheFixedItems) {
  TRecordingHost host;
  TPlugPtr plug = Make(host, 3);
  host.ParamMenuItems = {{"Learn", 0}, {nullptr, 2}, {"Off", 1}};
  TPopupMenu menu(nullptr);
  for (const char* caption : {"&Reset", "-"}) {
    auto* item = new TMenuItem(nullptr);
    item->SetCaption(caption);
    menu.Items()->Add(item);
  }
  int clicks = 0;
  const TNotifyEvent onClick = [&](TObject*) { ++clicks; };
  AddParamMenuItems(*plug, menu.Items(), 0, 2, onClick);
  // Rebuilding removes the host's earlier items first.
  host.ParamMenuItems.pop_back();
  AddParamMenuItems(*plug, menu.Items(), 0, 2, onClick);

  TMenuItem* root = menu.Items();
  // Two fixed items and the two the host still offers. Had the first build's three stayed, there
  // would be seven.
  ASSERT_EQ(root->Count(), 4);
  EXPECT_EQ(root->Items(0)->Caption(), "&Reset");
  // The separator is hidden but still counts as an item, so the host's items start at index 2.
  EXPECT_FALSE(root->Items(1)->Visible());
  struct {
    const char* Caption;
    intptr_t Tag;
    bool Checked, Enabled;
  } expected[] = {{"Learn", 0, false, true}, {"", 1, true, true}};
  for (int i = 0; i < 2; ++i) {
    TMenuItem* item = root->Items(2 + i);
    EXPECT_EQ(item->Caption(), expected[i].Caption);
    // The tag is the host's item number, counted from 0, and not the position in the menu.
    EXPECT_EQ(item->Tag(), expected[i].Tag);
    EXPECT_EQ(item->Checked(), expected[i].Checked);
    EXPECT_EQ(item->Enabled(), expected[i].Enabled);
  }
  root->Items(3)->Click();
  EXPECT_EQ(clicks, 1);
  // The click ran only the handler. The last call is still the question that ended the rebuild,
  // after items 0 and 1 had been answered.
  EXPECT_EQ(host.Calls.back().ID, hmParamMenuItem);
  EXPECT_EQ(host.Calls.back().Index, 0);
  EXPECT_EQ(host.Calls.back().Value, 2);  // the item number that answered 0
}

}  // namespace
