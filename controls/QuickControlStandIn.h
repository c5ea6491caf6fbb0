// Temporary: the least of the windowless quick control base that the selector, label and
// bevel need, until the control framework's own base lands. Only CommonQuickControls uses
// it; it goes away with the switch-over.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/DIBmp.h"
#include "graphics/QuickDispMetrics.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/WinTypes.h"
#include "text/QuickFont.h"

namespace standin {

enum class TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };

struct TShiftState {
  bool Shift = false, Alt = false, Ctrl = false, Left = false, Right = false, Middle = false;
};

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

constexpr uint32_t qfNoFlicker = 0x1, qfRegionRects = 0x2, qfDIBOnly = 0x4, qfTransparent = 0x8, qfSolid = 0x200;

class TQuickGraphicControl;

// The control holding the mouse capture (null when none).
inline TQuickGraphicControl*& CaptureControl() {
  static TQuickGraphicControl* control = nullptr;
  return control;
}

// Where DirectHint sends its text (tests listen here).
inline std::function<void(TQuickGraphicControl*, const std::string&)>& DirectHintHook() {
  static std::function<void(TQuickGraphicControl*, const std::string&)> hook;
  return hook;
}

class TQuickGraphicControl : public TComponent {
 public:
  explicit TQuickGraphicControl(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TQuickFont>(this)) {}

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
    FLeft = ALeft, FTop = ATop, FWidth = AWidth, FHeight = AHeight;
    Resize();
  }
  void SetBoundsKeepAnchors(int ALeft, int ATop, int AWidth, int AHeight) { SetBounds(ALeft, ATop, AWidth, AHeight); }

  bool Visible() const { return FVisible; }
  void SetVisible(bool V) { FVisible = V; }
  bool Showing() const { return FShowing && FVisible; }
  void SetShowing(bool V) { FShowing = V; }
  bool Loading() const { return FLoading; }
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& V) { FHint = V; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool V) { FEnabled = V; }
  TColor Color() const { return FColor; }
  void SetColor(TColor V) { FColor = V; Invalidate(); }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& V) { FCaption = V; TextChanged(); }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool V) { FParentFont = V; }

  uint32_t QuickFlags() const { return FQuickFlags; }
  void SetQuickFlags(uint32_t V) { FQuickFlags = V; }
  bool Transparent() const { return FQuickFlags & qfTransparent; }
  void SetTransparent(bool V) { SetQuickFlags(V ? FQuickFlags | qfTransparent : FQuickFlags & ~qfTransparent); }
  bool NoFlicker() const { return FQuickFlags & qfNoFlicker; }
  void SetNoFlicker(bool V) { SetQuickFlags(V ? FQuickFlags | qfNoFlicker : FQuickFlags & ~qfNoFlicker); }
  bool Solid() const { return FQuickFlags & qfSolid; }
  void SetSolid(bool V) { SetQuickFlags(V ? FQuickFlags | qfSolid : FQuickFlags & ~qfSolid); }

  TQuickFont* QuickFont() const { return FFont.get(); }

  // The surface while painting; tests set it.
  TDIB* DIB() const { return FDIB; }
  void SetDIB(TDIB* V) { FDIB = V; }
  const TDispMetrics& DispMetrics() const { return *FMetrics; }
  void SetDispMetrics(const TDispMetrics* V) { FMetrics = V; }

  virtual void Paint() {}
  virtual void Invalidate() { InvalidateRect(TRect{0, 0, FWidth, FHeight}); }
  // R in control coordinates; tests read what was invalidated.
  void InvalidateRect(const TRect& R) { Invalidated.push_back(R); }
  std::vector<TRect> Invalidated;

  // Capture for this control, remembered as taken by it.
  void SetCapture() { CaptureControl() = this; }
  void ReleaseCapture() {
    if (CaptureControl() == this) CaptureControl() = nullptr;
  }
  void DirectHint(const std::string& Text) {
    if (DirectHintHook()) DirectHintHook()(this, Text);
  }

  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
  }
  virtual void MouseMove(TShiftState Shift, int X, int Y) {
    if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
  }
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
  }
  virtual bool DoMouseWheel(TShiftState, int, TPoint) { return false; }

  TMouseEvent OnMouseDown, OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnResize;

 protected:
  virtual void Resize() {
    if (OnResize) OnResize(this);
  }
  virtual void TextChanged() { Invalidate(); }

 private:
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  bool FVisible = true, FShowing = false, FLoading = false, FEnabled = true, FParentFont = true;
  std::string FHint, FCaption;
  TColor FColor = clWindow;
  uint32_t FQuickFlags = 0x600;
  std::unique_ptr<TQuickFont> FFont;
  TDIB* FDIB = nullptr;
  const TDispMetrics* FMetrics = &DefaultDispMetrics();
};

}  // namespace standin
