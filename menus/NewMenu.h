// A horizontal menu bar drawn by the library. It mirrors the top items of a menu as captions
// spread across its width; pressing or hovering one opens that item's children as a quick
// popup menu right below the bar, and the left and right keys move between the bar's menus
// while one is open. The bar never nests menus: switching closes one and posts the opening
// of the next.
#pragma once

#include <string>
#include <vector>

#include "controls/QuickControls.h"
#include "platform/vcl/Menus.h"

enum class TNewMenuStyle { CS_Normal, CS_OwnerDraw, CS_Sober, CS_Transparent };

// The bar's private message that opens an entry (word parameter: the entry's index).
constexpr win::UINT WM_OPENMENUENTRY = 1357;

struct TNewMenuEntry {
  TMenuItem* Item = nullptr;
  TLifeToken Life;
  int Left = 0, Right = 0;
  std::string Caption;  // upper case, without "&"
  bool Separator = false;
};

class TNewMenu : public TQuickCustomControl {
 public:
  explicit TNewMenu(TComponent* AOwner);
  ~TNewMenu() override;

  TNewMenuStyle Style() const { return FStyle; }
  void SetStyle(TNewMenuStyle Value);
  // Not owned; the bar reads its top items again when it is set.
  TPopupMenu* MirrorMenu() const { return FMirrorLife ? FMirrorMenu : nullptr; }
  void SetMirrorMenu(TPopupMenu* Value);
  TColor ExtraColor() const { return FExtraColor; }
  void SetExtraColor(TColor Value);

  const std::vector<TNewMenuEntry>& Entries() const { return FEntries; }
  int HotIndex() const { return FHot; }
  bool InMenu() const { return FInMenu; }

  void RebuildEntries();
  // FixedWidth < 0: each entry as wide as its caption.
  void LayoutEntries(int FixedWidth, int SeparatorWidth);
  // Answers whether the hot entry changed; a separator never becomes hot.
  bool SetHot(int Index);
  // Opens the hot entry's menu below the bar and runs it.
  void OpenHot();

  void WndProc(TMessage& Message) override;

  TNotifyEvent OnPopup;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  void Resize() override;

 private:
  void SwitchTo(int Index);

  TNewMenuStyle FStyle = TNewMenuStyle::CS_Normal;
  TPopupMenu* FMirrorMenu = nullptr;
  TLifeToken FMirrorLife;
  TColor FExtraColor = 0xFFFFFF;
  std::vector<TNewMenuEntry> FEntries;
  int FHot = -1;
  bool FInMenu = false;
};

// The bar whose menu is open (null when none).
TNewMenu* ActiveMenuBar();
