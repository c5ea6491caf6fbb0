// Temporary: the least of the windowless quick control base that the selector, label and
// bevel need, until the control framework's own base lands. Only CommonQuickControls uses
// it; it goes away with the switch-over.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/DIBmp.h"
#include "graphics/QuickDispMetrics.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "text/QuickFont.h"

namespace standin {

constexpr uint32_t qfNoFlicker = 0x1, qfRegionRects = 0x2, qfDIBOnly = 0x4, qfTransparent = 0x8, qfSolid = 0x200;

inline TControl*& CaptureOwner() {
  static TControl* owner = nullptr;
  return owner;
}

class TQuickGraphicControl : public TGraphicControl {
 public:
  explicit TQuickGraphicControl(TComponent* AOwner)
      : TGraphicControl(AOwner), FFont(std::make_unique<TQuickFont>(this)) {}
  ~TQuickGraphicControl() override {
    if (CaptureOwner() == this) CaptureOwner() = nullptr;
  }

  void SetBoundsKeepAnchors(int ALeft, int ATop, int AWidth, int AHeight) { SetBounds(ALeft, ATop, AWidth, AHeight); }
  bool Loading() const { return ComponentState() & (csLoading | csReading); }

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

  using TGraphicControl::Paint;
  void DoPaint() { Paint(); }

  void ChangeScale(int M, int D) override {
    if (!ParentFont() && M != D) {
      float h = std::clamp(std::abs(FFont->Height() * M / static_cast<float>(D)), 1.0f, 1000.0f);
      if (h != FFont->Height()) FFont->SetHeight(h);
    }
    TGraphicControl::ChangeScale(M, D);
  }

  // R in control coordinates; tests read what was invalidated.
  void InvalidateRect(const TRect& R) { Invalidated.push_back(R); }
  void Invalidate() override {
    InvalidateRect(TRect{0, 0, Width(), Height()});
    TGraphicControl::Invalidate();
  }
  std::vector<TRect> Invalidated;

  void CaptureFor() {
    SetMouseCapture(true);
    CaptureOwner() = this;
  }
  void ReleaseCaptureFor() {
    if (CaptureOwner() != this) return;
    CaptureOwner() = nullptr;
    SetMouseCapture(false);
  }
  void DirectHint(const std::string& Text) {
    Application()->SetHintControl(this);
    Application()->SetHint(Text);
  }

 protected:
  virtual void TextChanged() { Invalidate(); }
  void WndProc(TMessage& Message) override {
    if (Message.Msg == CM_HITTEST) {
      Message.Result = Solid() ? win::HTCLIENT : 0;
      return;
    }
    TGraphicControl::WndProc(Message);
    if (Message.Msg == CM_TEXTCHANGED || Message.Msg == CM_FONTCHANGED) TextChanged();
  }

 private:
  uint32_t FQuickFlags = 0x600;
  std::unique_ptr<TQuickFont> FFont;
  TDIB* FDIB = nullptr;
  const TDispMetrics* FMetrics = &DefaultDispMetrics();
};

// Paints Root's background and its windowless quick children, back to front, into Dib at
// (0, 0); the stand-in for the composited pipeline.
void PaintControlTree(TWinControl& Root, TDIB& Dib);

// The composited panel as the editor uses it: a colour fill behind quick children.
class TWPControlForm : public TCustomControl {
 public:
  explicit TWPControlForm(TComponent* AOwner);
  uint32_t QuickFlags() const { return FQuickFlags; }
  void SetQuickFlags(uint32_t V) { FQuickFlags = V; }
  void SetTransparent(bool V) { SetQuickFlags(V ? FQuickFlags | qfTransparent : FQuickFlags & ~qfTransparent); }
  void SetNoFlicker(bool V) { SetQuickFlags(V ? FQuickFlags | qfNoFlicker : FQuickFlags & ~qfNoFlicker); }
  TDIB* DIB() const { return FDIB; }
  void SetDIB(TDIB* V) { FDIB = V; }
  void PaintWindow(win::HDC DC) override;
  void Paint() override;
  // The wheel goes to the control under the mouse, not to the focused one.
  void WndProc(TMessage& Message) override;

 private:
  uint32_t FQuickFlags = 0x200 | 0x10 | qfNoFlicker;
  TDIB* FDIB = nullptr;
  bool FRoutingWheel = false;
};

class TPluginSupportForm : public TForm {
 public:
  explicit TPluginSupportForm(TComponent* AOwner);
};

void ParentToWindow(TWinControl* Control, win::HWND Window);
void ReparentTo(TWinControl* Control, win::HWND Window, TWinControl* Parent);
void ApplyDisplayMetrics(TWinControl* Control);

}  // namespace standin
