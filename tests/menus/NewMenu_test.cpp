// The menu bar: entries spread over its width, the left and right keys stepping between its
// menus, and the pointer switching menus while one is open; a picture of the bar.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "menus/GlassForm.h"
#include "menus/NewMenu.h"
#include "menus/QuickPopup.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Input.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/MenuDriver.h"
#include "tools/poise-host/HostWindow.h"

namespace {

// The bar mirrors a popup menu whose top-level items become its entries. Tests open an entry with
// Open and tell which menu is showing by the caption that Shown returns.
class NewMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::ResetInputState();
    Host = CreateHostWindow(0, 0, 400, 200);
    Menu = std::make_unique<TQuickPopupMenu>(nullptr);
    for (const char* top : {"&File", "-", "&Edit", "&View"}) {
      auto* item = new TQuickMenuItem(nullptr);
      item->SetCaption(top);
      Menu->Items()->Add(item);
      // The separator gets no child, but it still takes entry index 1. The entries that have a
      // menu are therefore 0, 2 and 3.
      if (top[0] == '-') continue;
      auto* child = new TQuickMenuItem(nullptr);
      // The caption keeps the top item's ampersand, as in "In &File", and the tests compare
      // against that form.
      child->SetCaption(std::string("In ") + top);
      item->Add(child);
    }
    Bar = std::make_unique<TNewMenu>(nullptr);
    Bar->SetBounds(0, 0, 300, 24);
    Bar->SetColor(0xB9C2C7);
    Bar->QuickFont()->SetColor(0x202020);
    Bar->SetParentWindow(Host);
    // The bar gets a plain pointer while the fixture keeps ownership, which is why TearDown frees
    // the bar before the menu.
    Bar->SetMirrorMenu(Menu.get());
    Driver = std::make_unique<TMenuDriver>(Host);
    Application()->ProcessMessages();
  }
  void TearDown() override {
    Driver.reset();
    Bar.reset();
    Menu.reset();
    win::DestroyWindow(Host);
    Application()->ProcessMessages();
  }
  // Posts the opening of an entry and runs the steps inside the menus that follow.
  void Open(int Entry, std::vector<std::function<void()>> Steps) {
    // The steps are queued before the message is posted, because the entry's menu runs inside
    // ProcessMessages and plays them there. Entry is an index into Bar->Entries(), separator
    // included.
    Driver->Queue(std::move(Steps));
    win::PostMessage(Bar->Handle(), WM_OPENMENUENTRY, static_cast<win::WPARAM>(Entry), 0);
    Application()->ProcessMessages();
  }
  // The caption of the open menu's first item ("" when none is open).
  static std::string Shown() {
    TQuickPopupMenu* m = RunningQuickMenu();
    if (!m || m->WindowCount() == 0) return "";
    return m->Windows(0)->Items()[0].Item->Caption();
  }

  win::HWND Host = nullptr;
  std::unique_ptr<TQuickPopupMenu> Menu;
  std::unique_ptr<TNewMenu> Bar;
  std::unique_ptr<TMenuDriver> Driver;
};

TEST_F(NewMenuTest, EntriesShareTheSpareWidthWithTheFirstEdgeMovedRight) {
  ASSERT_EQ(Bar->Entries().size(), 4u);
  // The bar drops the accelerator mark and shows the caption in capitals.
  EXPECT_EQ(Bar->Entries()[0].Caption, "FILE");
  Bar->LayoutEntries(50, 0);  // 3 x 50 and a separator of 0: 150 spare, 37.5 each
  std::vector<int> edges;
  for (const TNewMenuEntry& e : Bar->Entries()) edges.push_back(e.Right);
  // Equal shares alone would put the right edges at 87.5, 125, 212.5 and 300. The expected layout
  // has the first at 91 and the third at 209, while the separator and the last entry end where the
  // shares put them.
  EXPECT_EQ(edges, (std::vector<int>{91, 125, 209, 300}));
  // Entries leave no gap: the separator begins where the first entry ends.
  EXPECT_EQ(Bar->Entries()[1].Left, 91);
}

TEST_F(NewMenuTest, TheRightKeyWrapsAndSkipsSeparators) {
  std::vector<std::string> shown;
  // The arrows go to the bar itself and not to the open popup, since the bar does the stepping
  // between menus.
  auto right = [this] { Bar->Perform(win::WM_KEYDOWN, win::VK_RIGHT, 0); };
  auto left = [this] { Bar->Perform(win::WM_KEYDOWN, win::VK_LEFT, 0); };
  auto record = [&] { shown.push_back(Shown()); };
  // From entry 3, right wraps to 0, left wraps back to 3, and left again goes to 2. Recording is a
  // step of its own because the old menu has to close and the next one open in between.
  Open(3, {record, right, record, left, record, left, record});
  EXPECT_EQ(shown, (std::vector<std::string>{"In &View", "In &File", "In &View", "In &Edit"}));
  EXPECT_EQ(Bar->HotIndex(), -1);
  EXPECT_EQ(RunningQuickMenu(), nullptr);
}

TEST_F(NewMenuTest, HoveringAnotherEntryWhileAMenuIsOpenSwitchesAtOnce) {
  std::vector<std::string> shown;
  auto record = [&] { shown.push_back(Shown()); };
  // The middle of the Edit entry, turned into screen coordinates because injected mouse input uses
  // those.
  const TPoint edit = Bar->ClientToScreen(TPoint{(Bar->Entries()[2].Left + Bar->Entries()[2].Right) / 2, 10});
  // The clock is not stepped between the move and the second record, so the switch may not depend
  // on a delay.
  Open(0, {record, [&] { win::InjectMouseMove(edit); }, record});
  EXPECT_EQ(shown, (std::vector<std::string>{"In &File", "In &Edit"}));
}

TEST_F(NewMenuTest, TheBarWithItsHotEntry) {
  std::string result = "no menu";
  Open(2, {[] {}, [&] {
             win::BackingImage image;
             win::GetBackingImage(Host, image);
             // The bar sits at the host's top left corner, so its 300 by 24 pixels are cut from
             // the host's image. Rows are found with the image's own width, because the host is
             // wider than the bar, and the top byte is forced to FF so that it cannot differ from
             // the golden.
             golden::TPicture p{300, 24, {}};
             for (int y = 0; y < 24; ++y)
               for (int x = 0; x < 300; ++x) p.Pixels.push_back(image.Bits[y * image.Width + x] | 0xFF000000);
             result = golden::Compare("menu_bar", p);
           }});
  EXPECT_EQ(result, "");
}

}  // namespace
