// The bar's entries keep tokens of their items, so a menu changed behind the bar's back
// shows nothing stale and opens nothing freed.
#include "menus/NewMenu.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "graphics/DIBColors.h"
#include "graphics/DIBPrimitives.h"
#include "graphics/DIBShapes.h"
#include "menus/GlassForm.h"
#include "menus/QuickPopup.h"

namespace {

// Lays out a menu's visible top items as entries across the bar's width, paints them, and turns
// mouse and arrow input into a request to open one of them. Input handlers open nothing
// themselves: they go through SwitchTo, which closes the running popup and posts WM_OPENMENUENTRY,
// and WndProc then marks the entry hot and runs its menu. FInMenu and the active-bar globals are
// set just for the length of that run. Life tokens guard the bar, the mirrored menu and its items,
// as they can be freed while a popup or an event handler runs.
TNewMenu* gActiveBar = nullptr;
TLifeToken gActiveBarLife;

// The three weights add up to 65536, so this is the colour's grey level times Amount / 256,
// rounded. Mid grey 0x808080 with -72 gives 128 * -72 / 256 = -36, so a dark colour is shifted
// less than a light one.
int Shaded(TColor C, int Amount) {
  const int64_t luminance = int64_t(C & 0xFF) * 19595 + int64_t((C >> 8) & 0xFF) * 38470 + int64_t((C >> 16) & 0xFF) * 7471;
  return static_cast<int>(std::lround(static_cast<double>(luminance) * Amount / 16777216.0));
}

}  // namespace

TNewMenu* ActiveMenuBar() { return gActiveBarLife ? gActiveBar : nullptr; }

TNewMenu::TNewMenu(TComponent* AOwner) : TQuickCustomControl(AOwner) {
  SetQuickFlags(FQuickFlags | qfNoFlicker | qfDIBOnly);
  SetTabStop(true);
}

TNewMenu::~TNewMenu() {
  MarkDestroying();
  if (gActiveBar == this) gActiveBar = nullptr;
}

void TNewMenu::SetStyle(TNewMenuStyle Value) {
  FStyle = Value;
  SetTransparent(Value == TNewMenuStyle::CS_Transparent);
  Invalidate();
}

void TNewMenu::SetMirrorMenu(TPopupMenu* Value) {
  FMirrorMenu = Value;
  // The token must be in place before RebuildEntries, which reads the menu through MirrorMenu()
  // and gets null without a live token.
  FMirrorLife = Value ? Value->LifeToken() : TLifeToken();
  RebuildEntries();
}

void TNewMenu::SetExtraColor(TColor Value) {
  FExtraColor = Value;
  Invalidate();
}

void TNewMenu::RebuildEntries() {
  FEntries.clear();
  // The old hot index refers to the list just cleared. Hidden items are skipped below, so an
  // entry's index can differ from its item's index in the menu.
  FHot = -1;
  if (TPopupMenu* menu = MirrorMenu()) {
    TMenuItem* root = menu->Items();
    for (int i = 0; i < root->Count(); ++i) {
      TMenuItem* item = root->Items(i);
      if (!item->Visible()) continue;
      TNewMenuEntry e;
      e.Item = item;
      e.Life = item->LifeToken();
      e.Separator = item->IsLine();
      for (char c : item->Caption())
        if (c != '&') e.Caption += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      FEntries.push_back(e);
    }
  }
  LayoutEntries(-1, 0);
}

void TNewMenu::LayoutEntries(int FixedWidth, int SeparatorWidth) {
  const int count = static_cast<int>(FEntries.size());
  if (count == 0) return;
  std::vector<int> widths;
  int sum = 0;
  for (TNewMenuEntry& e : FEntries) {
    int w = SeparatorWidth;
    if (!e.Separator) {
      double tw = 0, th = 0;
      if (FixedWidth >= 0)
        w = FixedWidth;
      else {
        QuickFont()->MeasureText(e.Caption, tw, th, 0);
        w = static_cast<int>(std::ceil(tw));
      }
    }
    widths.push_back(w);
    sum += w;
  }
  // Each entry, separators included, gets an equal share of the room left over; the share is
  // negative when the captions are wider than the bar.
  const double spare = static_cast<double>(FWidth - sum) / count;
  const int three = DefaultDispMetrics().Scaled(3);
  double running = 0;
  int left = 0;
  for (int i = 0; i < count; ++i) {
    // Halves to even, as the library rounds.
    int right = static_cast<int>(std::nearbyint(widths[static_cast<size_t>(i)] + spare + running));
    // The running sum keeps fractions and ignores the nudges below, so rounding errors do not pile
    // up. With a width of 300, captions of 50, 70 and 60 and a nudge of 3, spare is 40 and the
    // right edges are 93, 197 and 300.
    running += widths[static_cast<size_t>(i)] + spare;
    if (i == 0) right += three;
    if (i == count - 2) right -= three;
    FEntries[static_cast<size_t>(i)].Left = left;
    FEntries[static_cast<size_t>(i)].Right = right;
    left = right;
  }
}

bool TNewMenu::SetHot(int Index) {
  if (Index == FHot) return false;
  // A refused index leaves the current entry hot; a negative one passes and clears it.
  if (Index >= 0 && (Index >= static_cast<int>(FEntries.size()) || FEntries[static_cast<size_t>(Index)].Separator))
    return false;
  FHot = Index;
  Invalidate();
  return true;
}

void TNewMenu::OpenHot() {
  // A mirrored menu of another class still shows its captions, but opens nothing.
  auto* menu = dynamic_cast<TQuickPopupMenu*>(MirrorMenu());
  if (FHot < 0 || !menu) return;
  const TNewMenuEntry& e = FEntries[static_cast<size_t>(FHot)];
  TMenuItem* item = e.Life ? e.Item : nullptr;
  if (!item) return;
  // One thin line above the bar's bottom edge, so the popup overlaps the line that closes the hot
  // tab.
  const TPoint at = ClientToScreen(TPoint{e.Left, FHeight - DefaultDispMetrics().ThinLineWidth()});
  menu->StartPopup(at.X, at.Y, this, item);
}

void TNewMenu::SwitchTo(int Index) {
  // Closing comes first and the opening is posted, not called, because WndProc ignores the message
  // while FInMenu is still set.
  CloseRunningQuickMenu();
  if (HandleAllocated()) win::PostMessage(Handle(), WM_OPENMENUENTRY, static_cast<win::WPARAM>(Index), 0);
}

void TNewMenu::WndProc(TMessage& Message) {
  if (Message.Msg == WM_OPENMENUENTRY) {
    if (FInMenu) return;
    TLifeToken life = LifeToken();
    gActiveBar = this;
    gActiveBarLife = life;
    FInMenu = true;
    SetHot(static_cast<int>(Message.WParam));
    OpenHot();
    // The bar may have been freed while the menu ran, so no field may be touched before this
    // check.
    if (!life) return;
    FInMenu = false;
    gActiveBar = nullptr;
    SetHot(-1);
    return;
  }
  TQuickCustomControl::WndProc(Message);
}

void TNewMenu::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TQuickCustomControl::MouseDown(Button, Shift, X, Y);
  // A press counts as a move, so the entry under the mouse opens without waiting for one.
  MouseMove(Shift, X, Y);
}

void TNewMenu::MouseMove(TShiftState Shift, int X, int Y) {
  TQuickCustomControl::MouseMove(Shift, X, Y);
  const bool captured = HandleAllocated() && win::GetCapture() == Handle();
  if (!captured && !FInMenu) return;
  TLifeToken life = LifeToken();
  if (OnPopup) OnPopup(this);
  // The handler may have freed the bar or rebuilt its entries, so both are looked at only after it
  // returns.
  if (!life || X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return;
  int index = -1;
  // Entries run left to right, so the last one starting at or before X is the one under the mouse.
  for (int i = 0; i < static_cast<int>(FEntries.size()); ++i)
    if (FEntries[static_cast<size_t>(i)].Left <= X) index = i;
  if (index < 0 || index == FHot || FEntries[static_cast<size_t>(index)].Separator) return;
  // With a menu open the hot entry is left alone: WndProc clears it when that menu ends and sets
  // the new one from the posted message.
  if (!FInMenu) SetHot(index);
  SwitchTo(index);
}

void TNewMenu::KeyDown(uint16_t& Key, TShiftState Shift) {
  TQuickCustomControl::KeyDown(Key, Shift);
  if ((Key != win::VK_LEFT && Key != win::VK_RIGHT) || FEntries.empty()) return;
  const int n = static_cast<int>(FEntries.size());
  const int step = Key == win::VK_LEFT ? -1 : 1;
  // With nothing hot, right starts before the first entry and left wraps from 0 to the last.
  int index = FHot < 0 ? (step > 0 ? -1 : 0) : FHot;
  for (int tries = 0; tries < n; ++tries) {
    // Adding n keeps the remainder from going negative: with 4 entries, left from 0 gives (-1 + 4)
    // % 4 = 3.
    index = ((index + step) % n + n) % n;
    if (!FEntries[static_cast<size_t>(index)].Separator) break;
  }
  // Reached with a separator only when all entries are separators.
  if (FEntries[static_cast<size_t>(index)].Separator) return;
  SwitchTo(index);
}

void TNewMenu::Resize() {
  TQuickCustomControl::Resize();
  LayoutEntries(-1, 0);
}

void TNewMenu::Paint() {
  TDIB* d = Canvas()->DIB();
  if (!d) return;
  const TRect r{0, 0, FWidth, FHeight};
  const TColor dark = AddToColor(FColor, Shaded(FColor, -72));
  if (FStyle != TNewMenuStyle::CS_Transparent) FillGradientV(*d, r, ColorToPixel(dark), ColorToPixel(FColor), 256, 0);
  const TQuickMenuProp& look = DefaultMenuLook();
  const int thin = DefaultDispMetrics().ThinLineWidth();
  for (int i = 0; i < static_cast<int>(FEntries.size()); ++i) {
    const TNewMenuEntry& e = FEntries[static_cast<size_t>(i)];
    if (e.Separator) {
      const int x = (e.Left + e.Right) / 2, inset = static_cast<int>(std::lround(FHeight / 3.0));
      FillRectAlpha(*d, TRect{x, inset, x + 1, FHeight - inset}, ColorToPixel(dark), 256);
      continue;
    }
    TColor text = QuickFont()->Color();
    if (i == FHot) {
      // The hot entry is a tab that joins the open menu below it.
      const TRect tab{e.Left, 0, e.Right, FHeight};
      if (FStyle == TNewMenuStyle::CS_Transparent) {
        FrameRectAlpha(*d, tab, ColorToPixel(look.FrameColor), 256, look.BorderWidth);
      } else {
        const TColor fill = AddToColor(FColor, Shaded(FColor, -88));
        // The whole tab is filled with the frame colour first; the fills after it cover the inside
        // and leave the frame showing at the sides.
        FillRoundRect(*d, tab, look.BorderWidth, ColorToPixel(look.FrameColor), 256, true, true, false, false);
        FillRectAlpha(*d, TRect{tab.Left + look.BorderWidth, tab.Top + thin, tab.Right - look.BorderWidth, tab.Bottom},
                      ColorToPixel(fill), 256);
        FillRectAlpha(*d, TRect{tab.Left + look.BorderWidth, tab.Top, tab.Right - look.BorderWidth, tab.Top + thin},
                      ColorToPixel(MixColors(fill, look.FrameColor, 128)), 256);
        FillRectAlpha(*d, TRect{tab.Left, tab.Bottom - thin, tab.Right, tab.Bottom}, ColorToPixel(look.FrameColor), 256);
      }
      text = FExtraColor;
    }
    TRect box{e.Left, 0, e.Right, FHeight};
    DrawTextInRect(*d, *QuickFont(), e.Caption, box, 34, ColorToPixel(text), 272);
  }
}
