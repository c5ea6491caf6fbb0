// Pictures of menu windows and vector forms, checked against goldens: every kind of item in
// one window, a window flowing into columns, and a vector form active and inactive.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controls/Numb.h"
#include "controls/VectorForm.h"
#include "graphics/QuickDispMetrics.h"
#include "menus/GlassForm.h"
#include "menus/QuickPopup.h"
#include "platform/services/AnimationClock.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Registry.h"
#include "platform/win/ScreenMetrics.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/MenuDriver.h"
#include "tools/poise-host/HostWindow.h"

namespace {

// What a top-level window shows, from its backing image.
golden::TPicture WindowPicture(win::HWND Window) {
  // An empty picture comes back when the window has no backing image, so callers that compare two
  // pictures with each other must check for empty pixels first.
  win::BackingImage image;
  golden::TPicture p;
  if (!win::GetBackingImage(Window, image)) return p;
  p.Width = image.Width, p.Height = image.Height;
  p.Pixels.assign(image.Bits, image.Bits + size_t(image.Width) * image.Height);
  return p;
}

// Each test fills Menu through Add and takes its picture while the menu is open. Popup holds the
// caller until the menu closes, so the picture has to come from a step that Driver plays inside
// the menu's loop.
class MenuPicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::ResetInputState();
    Host = CreateHostWindow(0, 0, 100, 100);
    Menu = std::make_unique<TQuickPopupMenu>(nullptr);
    Driver = std::make_unique<TMenuDriver>(Host);
  }
  // The driver goes first, then the menu, and the host window it was made with last. The closing
  // ProcessMessages dispatches what the destruction left in the queue, so the next test does not
  // receive it.
  void TearDown() override {
    Driver.reset();
    Menu.reset();
    win::DestroyWindow(Host);
    Application()->ProcessMessages();
  }
  TQuickMenuItem* Add(const std::string& Caption, TMenuItem* Parent = nullptr) {
    // The item has no owner component. It is added to the given parent item, or to the menu's root
    // when Parent is null, and the raw pointer returned is for setting properties.
    auto* item = new TQuickMenuItem(nullptr);
    item->SetCaption(Caption);
    (Parent ? Parent : Menu->Items())->Add(item);
    return item;
  }
  // Opens the menu, highlights Down presses worth of items and compares the root window.
  std::string Compare(const std::string& Name, int Downs) {
    // The failure text stands until the last step replaces it. If the menu never opens or the step
    // never runs, the caller's comparison with "" fails with this message.
    std::string result = "the menu did not open";
    std::vector<std::function<void()>> steps;
    for (int i = 0; i < Downs; ++i)
      steps.push_back([] { RunningQuickMenu()->HandleKey(win::MSG{nullptr, win::WM_KEYDOWN, win::VK_DOWN, 0, 0, {}}); });
    steps.push_back([] {});  // one empty turn, so the highlight has painted
    // The steps hold result by reference, which works because Popup and ProcessMessages both run
    // before this function returns. Windows(0) is the root window, so an open sub-menu would not
    // be in the picture.
    steps.push_back([&] { result = golden::Compare(Name, WindowPicture(Menu->Windows(0)->Handle())); });
    Driver->Queue(steps);
    Menu->Popup(20, 20);
    Application()->ProcessMessages();
    return result;
  }

  win::HWND Host = nullptr;
  std::unique_ptr<TQuickPopupMenu> Menu;
  std::unique_ptr<TMenuDriver> Driver;
};

TEST_F(MenuPicturesTest, EveryKindOfItem) {
  Add("&Undo")->SetShortCutText("Ctrl+Z");
  Add("Paste")->SetEnabled(false);
  Add("-");
  TQuickMenuItem* wrap = Add("&Wrap lines");
  wrap->SetAutoCheck(true);
  wrap->SetChecked(true);
  // Auto-check without a check, beside the checked item above, so that the golden holds both
  // states.
  Add("Show ruler")->SetAutoCheck(true);
  Add("-Size");
  for (const char* c : {"Small", "Large"}) Add(c)->SetRadioItem(true);
  Menu->Items()->Items(7)->SetChecked(true);
  // The index packs two halves: 0x2605 in the upper 16 bits and all ones in the lower, giving
  // 0x2605FFFF, which still fits a positive int.
  Add("Favourite")->SetImageIndex(static_cast<int>((0x2605u << 16) | 0xFFFFu));
  TQuickMenuItem* more = Add("More");
  // The child makes More a parent item. It is not itself in the picture, since just the root
  // window is compared.
  Add("Inside", more);
  Add("&Default action")->SetDefault(true);
  // With no Down presses nothing is highlighted by key, so the items appear in their resting look.
  EXPECT_EQ(Compare("menu_items", 0), "");
}

TEST_F(MenuPicturesTest, BreaksMakeColumns) {
  for (int i = 1; i <= 9; ++i) {
    TQuickMenuItem* item = Add("Item " + std::to_string(i));
    // Breaks before items 4 and 7 split the nine into 1 to 3, 4 to 6 and 7 to 9, one break of each
    // kind.
    if (i == 4) item->SetBreak(TMenuBreak::mbBreak);
    if (i == 7) item->SetBreak(TMenuBreak::mbBarBreak);
  }
  // The first Down lands on Item 1, so five presses highlight Item 5, in the middle of the second
  // column.
  EXPECT_EQ(Compare("menu_columns", 5), "");
  EXPECT_EQ(Menu->WindowCount(), 0);
}

TEST_F(MenuPicturesTest, AMenuTallerThanASmallDesktopFlowsIntoColumnsAndScrollsSideways) {
  win::TMonitorInfo small;
  small.Bounds = small.WorkArea = TRect{0, 0, 240, 160};
  // The monitor list outlives the test, so ResetScreenMetrics has to put it back below once the
  // menu has closed.
  win::SetMonitors({small});
  for (int i = 1; i <= 30; ++i) Add("Entry number " + std::to_string(i));
  std::string result = "the menu did not open";
  // Each starting value fails its own check at the end, so a step that never ran cannot pass as a
  // result.
  int columns = 0, knob = 0, offset = -1;
  bool bar = false;
  Driver->Queue({[] {},
                 [&] {
                   TQuickPopupMenuWindow* w = Menu->Windows(0);
                   columns = w->ColumnCount();
                   bar = w->ScrollBar->Visible();
                   knob = w->ScrollBar->KnobLength();
                   result = golden::Compare("menu_scrolling", WindowPicture(w->Handle()));
                   // Moving to the last item scrolls its column into view.
                   RunningQuickMenu()->HandleKey(win::MSG{nullptr, win::WM_KEYDOWN, 0x23, 0, 0, {}});
                   // The bar eases there on the clock.
                   if (TAnimationClock* clock = AnimationClock()) {
                     // 200 steps of 16 ms give the bar 3.2 s of clock time without waiting for
                     // real time. The offset is read one turn later, when the bar has come to
                     // rest.
                     clock->SetFixedInterval(16);
                     for (int i = 0; i < 200; ++i) clock->Step();
                     clock->SetFixedInterval(0);
                   }
                 },
                 [&] { offset = Menu->Windows(0)->ScrollOffset(); }});
  Menu->Popup(5, 5);
  Application()->ProcessMessages();
  win::ResetScreenMetrics();
  EXPECT_EQ(result, "");
  EXPECT_GT(columns, 2);
  EXPECT_TRUE(bar);
  EXPECT_GT(knob, 0);
  EXPECT_LE(knob, 128);
  EXPECT_GT(offset, 0);
}

TEST_F(MenuPicturesTest, AtTheHighestAnimationLevelItemsSlideInAndSettleToTheStillLook) {
  TAnimationClock* clock = AnimationClock();
  if (!clock) GTEST_SKIP() << "no animation clock";
  for (int i = 1; i <= 8; ++i) Add("Item " + std::to_string(i));
  // Each call opens the menu afresh, steps the clock Frames times, lets one empty turn pass for
  // painting and then takes the picture. With Frames at 0 it shows the menu as it first appears.
  auto picture = [&](int Frames) {
    golden::TPicture p;
    Driver->Queue({[&] {
                     for (int i = 0; i < Frames; ++i) clock->Step();
                   },
                   [] {}, [&] { p = WindowPicture(Menu->Windows(0)->Handle()); }});
    Menu->Popup(20, 20);
    Application()->ProcessMessages();
    return p;
  };
  auto animationLevel = [](int Level) {
    // Writing the setting is not enough: InitDisplayMetrics has to run afterwards for the new
    // level to be picked up.
    win::RegWriteInteger(win::TRegRoot::CurrentUser, "Software\\Corvina\\Shared\\General", "Fancy animations", Level);
    InitDisplayMetrics();
  };
  // This comes before the first write in animationLevel, so the test's levels go to the memory
  // store.
  win::UseMemorySettingsStore();
  clock->SetFixedInterval(16);
  // Taken before animationLevel is first called, this is the reference for the look without
  // sliding.
  const golden::TPicture still = picture(0);
  animationLevel(3);
  // The two pictures come from two separate openings, in this order: one with no frames stepped,
  // one after 150 frames of 16 ms, which is 2.4 s.
  const golden::TPicture first = picture(0), settled = picture(150);
  // The level and the interval are set back before the checks, because a failing ASSERT leaves the
  // test at once.
  animationLevel(2);
  clock->SetFixedInterval(0);
  // Two empty pictures would compare equal, so the settled check below means something only if
  // this one holds.
  ASSERT_FALSE(still.Pixels.empty());
  EXPECT_NE(first.Pixels, still.Pixels);
  EXPECT_EQ(settled.Pixels, still.Pixels);
}

// A vector form with its active level set by the test.
class TLevelForm : public TVectorForm {
 public:
  using TVectorForm::TVectorForm;
  // This sets the field alone and requests no repaint. The caller has to invalidate the form and
  // dispatch messages before the new level shows.
  void SetLevels(float Active) { FActiveLevel = Active; }
};

TEST_F(MenuPicturesTest, AVectorFormActiveAndInactive) {
  TLevelForm form(nullptr);
  form.SetBorderStyle(TFormBorderStyle::bsNone);
  form.SetColor(0x5A5550);
  form.SetBounds(0, 0, 120, 60);
  form.Show();
  Application()->ProcessMessages();
  // The levels are the test's: the focus effect stops running on its own.
  if (TAnimationClock* clock = AnimationClock()) clock->RemoveObject(&form);
  for (float active : {1.0f, 0.0f}) {
    form.SetLevels(active);
    form.Invalidate();
    // Dispatches the repaint that Invalidate asked for; without it the picture would still show
    // the previous level.
    Application()->ProcessMessages();
    const golden::TPicture p = WindowPicture(form.Handle());
    EXPECT_EQ(golden::Compare(active > 0 ? "vector_form_active" : "vector_form_inactive", p), "");
    // Inactive: four levels lighter per channel than Color inside the frame.
    if (active == 0 && !p.Pixels.empty()) {
      // The index is the form's centre: row 30 of 60, column 60 of 120. SetColor takes blue in the
      // high byte and the pixel has red there, so 0x5A5550 means red 50, green 55, blue 5A, and
      // four more on each gives 54, 59, 5E.
      EXPECT_EQ(p.Pixels[30 * 120 + 60] & 0xFFFFFF, 0x54595Eu);
    }
  }
}

}  // namespace
