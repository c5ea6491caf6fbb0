// The panel, its wallpaper tiling and frame, the reparenting and wheel routing for foreign
// windows, and the form bases with their frame, hit test, size grid and snapping.
#include "controls/WPControl.h"

#include <algorithm>

#include "controls/QuickTouch.h"
#include "graphics/DIBColors.h"
#include "graphics/DIBPrimitives.h"
#include "platform/win/ScreenMetrics.h"

namespace {

// The product is widened to 64 bits, so large coordinates cannot overflow before the division. The
// result is cut toward zero: 5 scaled by 3/2 gives 7, and -5 gives -7. A zero divisor returns A
// unchanged.
int MulDivInt(int A, int M, int D) { return D ? static_cast<int>(static_cast<int64_t>(A) * M / D) : A; }

TRect ScaledRect(const TRect& R, int M, int D) {
  return TRect{MulDivInt(R.Left, M, D), MulDivInt(R.Top, M, D), MulDivInt(R.Right, M, D), MulDivInt(R.Bottom, M, D)};
}

uint32_t OpaquePixel(TColor C) { return ColorToPixel(ColorToRGB(C)); }

// The bands of one axis: calls Emit(source start, length, destination start) for each tile
// up to Limit (the smaller of the size and the clip's far edge).
template <class F>
void TileAxis(int Size, int BitmapSize, int Origin, int Near, int Far, int Limit, F Emit) {
  // With Size 100, BitmapSize 40, Origin 0, Near 5 and Far 10, the first tile is source 0 to 30 at
  // 0. The middle band, source 5 to 30, then repeats at 30 and 55 and is cut to 10 pixels at 80.
  // The far band, source 30 to 40, ends the axis at 90.
  int pos = 0;
  bool first = true;
  while (pos < Limit) {
    int src, len;
    if (first) {
      // A negative Origin starts inside the bitmap. With Origin -5 the first tile begins at source
      // column 5 and is 5 pixels shorter, so it still stops where the far band begins.
      src = -Origin;
      len = std::min(Size, BitmapSize + Origin) - Far;
      first = false;
    } else if (pos < Size - Far) {
      src = Near;
      len = std::min(Size - Far - pos, BitmapSize - Far - Near);
    } else {
      src = BitmapSize - Far;
      len = Far;
    }
    // Near and Far can use up the whole bitmap, leaving nothing to repeat. The jump to the far
    // band happens only while pos lies before it, so each pass advances or breaks and the loop
    // ends.
    if (len <= 0) {
      if (pos >= Size - Far) break;  // nothing left to draw
      pos = Size - Far;              // no repeatable band: go on with the far band
      continue;
    }
    Emit(src, len, pos);
    pos += len;
  }
}

}  // namespace

// Without a bitmap the colour is blended at FillAlpha, capped at 256 for full cover. A value below
// 1 leaves the surface untouched. FillAlpha plays no part once there is a bitmap.
void TWallpaperTiling::TileOnto(TDIB& Surface, int Width, int Height) const {
  if (!WallPaper || WallPaper->Empty()) {
    if (FillAlpha >= 1) FillRectAlpha(Surface, Surface.ClipRect(), OpaquePixel(Color), std::min(FillAlpha, 256));
    return;
  }
  TRect clip = Surface.ClipRect();
  int bw = WallPaper->Width(), bh = WallPaper->Height();
  // The outer pass picks the rows and the inner pass the columns. Bands that end before the clip
  // are skipped but still counted by TileAxis, so the pattern stays in place whatever part is
  // being repainted.
  TileAxis(Height, bh, Origin.Y, Border.Top, Border.Bottom, std::min(Height, clip.Bottom), [&](int sy, int h, int y) {
    if (y + h <= clip.Top || y < 0) return;
    TileAxis(Width, bw, Origin.X, Border.Left, Border.Right, std::min(Width, clip.Right), [&](int sx, int w, int x) {
      if (x + w <= clip.Left) return;
      WallPaper->CopyTo(Surface, x, y, Bounds(sx, sy, w, h));
    });
  });
}

// Tiles like the surface overload, but takes the clip from the DC and fills with the opaque colour
// when there is no bitmap. FillAlpha is not consulted here.
void TWallpaperTiling::TileOnto(win::HDC DC, int Width, int Height) const {
  TRect clip;
  win::GetClipBox(DC, &clip);
  if (!WallPaper || WallPaper->Empty()) {
    FillOpaque(DC, clip, ColorToRGB(Color));
    return;
  }
  int bw = WallPaper->Width(), bh = WallPaper->Height();
  TileAxis(Height, bh, Origin.Y, Border.Top, Border.Bottom, std::min(Height, clip.Bottom), [&](int sy, int h, int y) {
    if (y + h <= clip.Top) return;
    TileAxis(Width, bw, Origin.X, Border.Left, Border.Right, std::min(Width, clip.Right), [&](int sx, int w, int x) {
      if (x + w <= clip.Left) return;
      WallPaper->CopyToDC(DC, x, y, Bounds(sx, sy, w, h));
    });
  });
}

// ---- TWPControl ----------------------------------------------------------------------------------

TWPControl::TWPControl(TComponent* AOwner) : TExtraQuickCustomControl(AOwner) {
  SetControlStyle(ControlStyle() | csAcceptsControls | csOpaque);
  // Changes to the bitmap repaint the panel through this callback, which is why SetWallPaper has
  // no Invalidate of its own. It captures this, so the destructor clears it.
  FWallPaper.OnChange = [this](TObject*) { Invalidate(); };
  FParentShowHint = false;
  FShowHint = true;
  FColor = clWindow;
  FParentColor = true;
}

// The window is destroyed here, while FWallPaper and the other members still exist, because
// destroying it sends messages that can still arrive at this class's WndProc.
TWPControl::~TWPControl() {
  MarkDestroying();
  if (FParent) FParent->RemoveControl(this);
  DestroyHandle();
  FWallPaper.OnChange = nullptr;
}

// This border gives the edge bands of the bitmap that are not repeated. It does not change the
// client area; SetWindowBorder does that.
void TWPControl::SetBorder(const TRect& Value) {
  FTiling.Border = Value;
  Invalidate();
}

void TWPControl::SetWindowBorder(const TRect& Value) {
  if (Value == FWindowBorder) return;
  FWindowBorder = Value;
  // The client area starts inside the frame, so its tiling must start equally far inside the
  // bitmap. With a left border of 5, client column 0 shows bitmap column 5.
  FTiling.Origin = TPoint{-Value.Left, -Value.Top};
  // SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE, whose handler reads FWindowBorder, so the
  // field has to be set before this call. Without a handle there is nothing to refresh.
  if (HandleAllocated())
    win::SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                      win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE | win::SWP_FRAMECHANGED);
}

void TWPControl::SetWallPaper(TDIBmp* Value) { FWallPaper.Assign(Value); }

void TWPControl::CreateParams(TCreateParams& Params) {
  TExtraQuickCustomControl::CreateParams(Params);
  // With these class styles Windows would invalidate the whole client area on each size change,
  // which shows as flicker.
  Params.WindowClassStyle &= ~(win::CS_HREDRAW | win::CS_VREDRAW);
}

// Returns a copy that callers may alter, as PaintFrame does with Origin, without touching FTiling.
// Its WallPaper points at this panel's own bitmap, so the copy must not outlive the panel.
TWallpaperTiling TWPControl::Tiling() {
  TWallpaperTiling t = FTiling;
  t.WallPaper = &FWallPaper;
  t.Color = FColor;
  t.FillAlpha = FFillAlpha;
  return t;
}

void TWPControl::Paint() {
  // A handler replaces the background completely; nothing is tiled or filled before or after it.
  if (OnPaint) {
    OnPaint(this);
    return;
  }
  TWallpaperTiling t = Tiling();
  // A canvas backed by a DIB is drawn directly, which also honours FillAlpha. Otherwise the tiling
  // goes through the device context.
  if (TDIB* d = Canvas()->DIB())
    t.TileOnto(*d, FWidth, FHeight);
  else if (win::HDC dc = Canvas()->Handle())
    t.TileOnto(dc, FWidth, FHeight);
}

void TWPControl::PaintFrame() {
  if (!HandleAllocated()) return;
  // A window DC has its zero point at the outer corner of the window, frame included, so the
  // client rectangle has to be given in those coordinates. It must be released on the way out.
  win::HDC dc = win::GetWindowDC(FHandle);
  TRect client = Bounds(FWindowBorder.Left, FWindowBorder.Top, FWidth - FWindowBorder.Left - FWindowBorder.Right,
                        FHeight - FWindowBorder.Top - FWindowBorder.Bottom);
  // Leaves only the frame in the clip, so tiling the full window size below cannot draw over the
  // client area or the children in it.
  win::ExcludeClipRect(dc, client.Left, client.Top, client.Right, client.Bottom);
  TRect box;
  // When no part of the frame is visible, the tiling is skipped.
  if (win::GetClipBox(dc, &box) != win::NULLREGION) {
    TWallpaperTiling t = Tiling();
    t.Origin = TPoint{};  // frame and client area join seamlessly
    t.TileOnto(dc, FWidth, FHeight);
  }
  win::ReleaseDC(FHandle, dc);
}

void TWPControl::ChangeScale(int M, int D) {
  // The bands and the origin are measured in bitmap pixels, so they are scaled together with the
  // bitmap's DPI. Scaling only one of them would cut the edges at the wrong place. Without a
  // bitmap they stay as they are.
  if (M != D && !FWallPaper.Empty()) {
    TQuickControlCanvasEx* q = Canvas();
    FWallPaper.SetDPI(q && q->DisplayMetrics ? q->DisplayMetrics->PPI() : 96, 1);
    FTiling.Border = ScaledRect(FTiling.Border, M, D);
    FTiling.Origin = TPoint{MulDivInt(FTiling.Origin.X, M, D), MulDivInt(FTiling.Origin.Y, M, D)};
  }
  TExtraQuickCustomControl::ChangeScale(M, D);
}

// Runs before the panel takes its new size and moves or stretches the child forms that touch its
// edges, so they keep touching them. Maximized, aligned and non-snapping forms are left alone, and
// so is everything while snapping is suspended.
void TWPControl::FollowChildForms(const win::WINDOWPOS& Pos) {
  if (!(FOptions & wpSnapChildren) || SnappingSuspended() || (Pos.flags & win::SWP_NOSIZE)) return;
  // FWidth and FHeight still hold the old size at this point, so the difference to Pos is the
  // growth to pass on.
  int oldW = FWidth, oldH = FHeight;
  int dw = Pos.cx - oldW, dh = Pos.cy - oldH;
  if (!dw && !dh) return;
  int newW = oldW + dw, newH = oldH + dh;
  bool locked = false;
  // The loop walks a copy, since SetBounds on a child runs further code that could change the
  // panel's own list.
  const auto kids = FWinControls;
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    auto* f = dynamic_cast<TCustomWPForm*>(*it);
    if (!f || !f->ScreenSnap() || f->Align() != TAlign::alNone || f->Maximized()) continue;
    const TRect& mm = f->MinMax();
    // MinMax holds the minimum size in Left and Top and the maximum in Right and Bottom. Equal
    // pairs on both axes mean a fixed size, which may be moved but not stretched.
    bool resizable = !(mm.Left == mm.Right && mm.Top == mm.Bottom);
    bool stretch = resizable && !f->Captionized() && (f->Options() & wpSnapHResize);
    TRect r = f->BoundsRect();
    TRect was = r;
    // For a panel growing from 800 to 900, a stretching form at 0 to 300 becomes 0 to 400. One at
    // 500 to 800 becomes 500 to 900 when it stretches, and 600 to 900 when it does not.
    if (r.Left == 0 && stretch) r.Right += dw;
    else if (r.Right == oldW) {
      if (stretch) r.Right = newW;
      r.Offset(newW - r.Right, 0);
    }
    if (r.Top == 0 && stretch) r.Bottom += dh;
    else if (r.Bottom == oldH) {
      if (stretch) r.Bottom = newH;
      r.Offset(0, newH - r.Bottom);
    }
    if (r == was) continue;
    // Redrawing is switched off once, at the first form that really moves and asks for it. The
    // flag makes sure it is switched on again after the loop.
    if (!locked && (f->Options() & wpNoFlickerSizing) && HandleAllocated()) {
      win::SendMessage(FHandle, win::WM_SETREDRAW, 0, 0);
      locked = true;
    }
    const TRect& b = f->NCBorder();
    int fw = b.Left + b.Right, fh = b.Top + b.Bottom;
    // Rounds down to the grid counted from the minimum, then clamps. With minimum 100 and grid 8,
    // 213 becomes 212. A size of 90 becomes 92 and is then raised to 100. A maximum below the
    // minimum counts as the minimum, since clamp needs ordered bounds.
    auto snap = [](int size, int minimum, int maximum, int grid) {
      grid = std::max(grid, 1);
      size -= (size - minimum) % grid;
      return std::clamp(size, minimum, std::max(minimum, maximum));
    };
    // The limits and the grid apply to the size inside the frame, so the frame is taken off before
    // rounding and added again afterwards.
    int w = snap(r.Width() - fw, mm.Left, mm.Right, f->SizingSnap().X) + fw;
    int h = snap(r.Height() - fh, mm.Top, mm.Bottom, f->SizingSnap().Y) + fh;
    f->SetBounds(r.Left, r.Top, w, h);
  }
  if (locked) {
    win::SendMessage(FHandle, win::WM_SETREDRAW, 1, 0);
    // Switching redraw on does not repaint what changed meanwhile, so the panel and all its
    // children are invalidated explicitly.
    win::RedrawWindow(FHandle, nullptr, nullptr, win::RDW_INVALIDATE | win::RDW_ALLCHILDREN);
  }
}

void TWPControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case win::WM_ERASEBKGND:
      // Claims the erase as done, so the default background is not drawn first and then covered by
      // Paint.
      Message.Result = 1;
      return;
    case win::WM_NCCALCSIZE:
      {
        // The rectangle comes in as the window and goes out as the client area. What is cut off
        // here is the frame that PaintFrame fills.
        TRect& r = win::NCCalcSizeRect(Message.WParam, Message.LParam);
        r = TRect{r.Left + FWindowBorder.Left, r.Top + FWindowBorder.Top, r.Right - FWindowBorder.Right,
                  r.Bottom - FWindowBorder.Bottom};
      }
      Message.Result = 0;
      return;
    case win::WM_NCPAINT:
      // The base is not called, so no system frame is drawn, even when the border is empty.
      if (FWindowBorder != TRect{}) PaintFrame();
      Message.Result = 0;
      return;
    case win::WM_MOVE:
      TExtraQuickCustomControl::WndProc(Message);
      if (OnMove) OnMove(this);
      return;
    case win::WM_WINDOWPOSCHANGING:
      // The base handles the message first, so the child forms follow the size it leaves in the
      // structure.
      TExtraQuickCustomControl::WndProc(Message);
      if (auto* pos = reinterpret_cast<win::WINDOWPOS*>(Message.LParam)) FollowChildForms(*pos);
      return;
    default:
      TExtraQuickCustomControl::WndProc(Message);
  }
}

// ---- Routing for panels in foreign windows ------------------------------------------------------

void RouteWheelBroadcast(TWinControl* Self, TMessage& Message, bool& Routing) {
  if (Message.Result != 0 || Routing) return;
  // While some window holds the mouse, the wheel is swallowed without scrolling anything.
  if (win::GetCapture()) {
    Message.Result = 1;
    return;
  }
  // The target can pass the message up until it reaches Self again. The flag, kept by the caller
  // between calls, stops that second entry from routing it once more.
  Routing = true;
  TPoint pos = win::PointFromLParam(Message.LParam);
  TControl* c = FindDragTarget(pos, false);
  if (c && c != Self) Message.Result = c->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
  if (Message.Result == 0) {
    // The low word holds the keys and buttons, the high word the signed distance. It must be read
    // as signed: a notch toward the user is -120, which would read as 65416 otherwise.
    TShiftState shift = win::LoWord(static_cast<intptr_t>(Message.WParam));
    int delta = win::HiWordSigned(static_cast<intptr_t>(Message.WParam));
    Self->DoMouseWheel(shift, delta, pos);
  }
  Routing = false;
  Message.Result = 1;
}

// Calls DoMouseWheel directly on the control under the pointer. The return value tells whether the
// wheel is dealt with; on false the caller goes on to its inherited handler.
bool RouteRawWheel(TWinControl* Self, TMessage& Message) {
  (void)Self;
  if (Message.Result != 0) return true;
  if (win::GetCapture()) {
    Message.Result = 1;
    return true;
  }
  TPoint pos = win::PointFromLParam(Message.LParam);
  TShiftState shift = win::LoWord(static_cast<intptr_t>(Message.WParam));
  int delta = win::HiWordSigned(static_cast<intptr_t>(Message.WParam));
  if (TControl* c = FindDragTarget(pos, false))
    if (c->DoMouseWheel(shift, delta, pos)) Message.Result = 1;
  return Message.Result != 0;
}

// Meant to run after the inherited handling: a result already set means the key was used and must
// not reach the key events twice. The result becomes 1 only if the event method takes the key.
void OfferReflectedKey(TWinControl* Self, TMessage& Message) {
  if (Message.Result != 0) return;
  uint16_t key = static_cast<uint16_t>(Message.WParam);
  bool up = Message.Msg == CN_KEYUP || Message.Msg == CN_SYSKEYUP;
  bool taken = up ? Self->DoKeyUp(key, KeyboardShiftState()) : Self->DoKeyDown(key, KeyboardShiftState());
  Message.Result = taken ? 1 : 0;
}

TWPControlForm::TWPControlForm(TComponent* AOwner) : TWPControl(AOwner) { SetComposited(this, true); }

void TWPControlForm::MouseWheelHandler(TMessage& Message) {
  if (!RouteRawWheel(this, Message)) TWPControl::MouseWheelHandler(Message);
  // Reported as handled whatever came of it, because Windows would otherwise pass an unhandled
  // wheel message on to the parent window.
  Message.Result = 1;
}

void TWPControlForm::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case win::WM_KEYDOWN:
    case win::WM_KEYUP:
    case win::WM_SYSKEYDOWN:
    case win::WM_SYSKEYUP:
      TWPControl::WndProc(Message);
      // The panel sees the key first, then the foreign parent gets it too. A WParam of 0 after the
      // inherited handling stops the forwarding. IsWindow is asked at this point because handling
      // the key may have closed the parent.
      if (Message.WParam != 0 && FParentWindow && win::IsWindow(FParentWindow))
        win::SendMessage(FParentWindow, Message.Msg, Message.WParam, Message.LParam);
      return;
    case CN_KEYDOWN:
    case CN_KEYUP:
    case CN_SYSKEYDOWN:
    case CN_SYSKEYUP:
      TWPControl::WndProc(Message);
      OfferReflectedKey(this, Message);
      return;
    case CM_MOUSEWHEEL:
      RouteWheelBroadcast(this, Message, FRouting);
      return;
    default:
      TWPControl::WndProc(Message);
  }
}

// Moves a control into a foreign native window, or takes it out when Window is null. It is hidden
// before it is detached and shown only after it is attached, so it does not appear on its own in
// between.
void ParentToWindow(TWinControl* Control, win::HWND Window) {
  if (!Control) return;
  if (!Window) Control->Hide();
  Control->SetParent(nullptr);
  Control->SetParentWindow(Window);
  if (Window) Control->Show();
}

// Parent wins when both are given; Window is used only if Parent is null. Unlike ParentToWindow,
// this does not itself hide or show the control.
void ReparentTo(TWinControl* Control, win::HWND Window, TWinControl* Parent) {
  if (!Control) return;
  // A window left in a foreign native parent would stay there, shown, under its new platform
  // parent; it goes, and is made again in the parent's window when needed.
  if (Parent) Control->SetParentWindow(nullptr);
  Control->SetParent(Parent);
  if (!Parent) Control->SetParentWindow(Window);
}

// ---- TCustomWPForm ---------------------------------------------------------------------------------

bool& SnappingSuspended() {
  static bool suspended = false;
  return suspended;
}

TCustomWPForm::TCustomWPForm(TComponent* AOwner) : TForm(AOwner) {
  auto* c = new TQuickControlCanvasEx(this);
  c->QuickFlags = FQuickFlags;
  ReplaceCanvas(c);
  SetComposited(this, true);
  Touch().SetInteractiveGestures(igPressAndTap);
  Touch().SetInteractiveGestureOptions(igoParentPassthrough);
  SetSnapBuffer(8);
}

// The window goes while this class's part of the object is still alive, so the messages sent
// during its destruction find valid members.
TCustomWPForm::~TCustomWPForm() {
  MarkDestroying();
  if (FParent) FParent->RemoveControl(this);
  DestroyHandle();
}

void TCustomWPForm::SetQuickFlags(uint32_t Value) {
  FQuickFlags = Value;
  QuickCanvas()->QuickFlags = Value;
  UpdateWindowStyle();
}

// A form without qfSolid gets WS_EX_TRANSPARENT. With qfComposited, WS_CLIPCHILDREN is removed, so
// the form's own painting is not cut out around its child windows. Styles are written only when
// they differ. Without a handle nothing happens, and CreateWnd calls this again later.
void TCustomWPForm::UpdateWindowStyle() {
  if (!HandleAllocated()) return;
  intptr_t ex = win::GetWindowLongPtr(FHandle, win::GWL_EXSTYLE);
  intptr_t nextEx = (FQuickFlags & qfSolid) ? ex & ~intptr_t{win::WS_EX_TRANSPARENT} : ex | win::WS_EX_TRANSPARENT;
  if (nextEx != ex) win::SetWindowLongPtr(FHandle, win::GWL_EXSTYLE, nextEx);
  intptr_t st = win::GetWindowLongPtr(FHandle, win::GWL_STYLE);
  intptr_t next = (FQuickFlags & qfComposited) ? st & ~intptr_t{win::WS_CLIPCHILDREN} : st | win::WS_CLIPCHILDREN;
  if (next != st) win::SetWindowLongPtr(FHandle, win::GWL_STYLE, next);
  RegisterForTouch(this, true);
}

void TCustomWPForm::CreateWnd() {
  TForm::CreateWnd();
  UpdateWindowStyle();
}

void TCustomWPForm::RefreshFrame() {
  if (HandleAllocated())
    win::SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                      win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE | win::SWP_FRAMECHANGED);
}

// FNCBorder is the frame in force: FWindowBorder normally, FMaxBorder when the form is minimized
// or maximized. It is a copy, so this must run again, even with the same value, whenever either
// source changes.
void TCustomWPForm::SetBordered(bool Value) {
  FBordered = Value;
  FNCBorder = Value ? FWindowBorder : FMaxBorder;
}

void TCustomWPForm::SetWindowBorder(const TRect& Value) {
  // The old frame is saved before SetBordered replaces it, since the difference decides how much
  // the window grows.
  TRect old = FNCBorder;
  FWindowBorder = Value;
  SetBordered(FBordered);
  RefreshFrame();
  if (Maximized() || !HandleAllocated()) return;
  int dw = (FNCBorder.Left + FNCBorder.Right) - (old.Left + old.Right);
  int dh = (FNCBorder.Top + FNCBorder.Bottom) - (old.Top + old.Bottom);
  // Keeps the client size and the centre. If all four sides go from 4 to 6, dw is 4: the form
  // moves 2 pixels left and becomes 4 wider.
  if (dw || dh) SetBounds(FLeft - dw / 2, FTop - dh / 2, FWidth + dw, FHeight + dh);
}

void TCustomWPForm::SetMaximizedBorder(const TRect& Value) {
  FMaxBorder = Value;
  SetBordered(FBordered);
}

// Left and Top are the minimum inner size, Right and Bottom the maximum, which is capped at 8192
// scaled to the display. The caption size is reset to the minimum, so a smaller one has to be set
// after this call.
void TCustomWPForm::SetMinMax(const TRect& Value) {
  FMinMax = Value;
  TQuickControlCanvasEx* q = QuickCanvas();
  int limit = q && q->DisplayMetrics ? q->DisplayMetrics->Scaled(8192) : 8192;
  FMinMax.Right = std::min(FMinMax.Right, limit);
  FMinMax.Bottom = std::min(FMinMax.Bottom, limit);
  FCaptionSize = TPoint{FMinMax.Left, FMinMax.Top};
}

TRect TCustomWPForm::GetInnerRect() { return GetClientRect(); }

// Worked out from the current size rather than kept as a flag. With a caption height of 20 and a
// minimum of 100, an inner height of 20 counts as collapsed. It is false whenever the caption
// height is not below the minimum.
bool TCustomWPForm::Captionized() {
  return FCaptionSize.Y < FMinMax.Top && GetInnerRect().Height() <= FCaptionSize.Y;
}

// The native window decides once it exists; before that, only the requested window state is known.
bool TCustomWPForm::Maximized() { return HandleAllocated() ? win::IsZoomed(FHandle) : FWindowState == TWindowState::wsMaximized; }

// Keeps the last ordinary inner size for restoring. Collapsed, maximized and minimized sizes are
// refused, as they would overwrite the very size to return to.
void TCustomWPForm::RememberNormalSize() {
  if (!Captionized() && !Maximized() && !(HandleAllocated() && win::IsIconic(FHandle))) {
    TRect c = GetInnerRect();
    FSavedNormalSize = TPoint{c.Width(), c.Height()};
  }
}

void TCustomWPForm::SetCaptionized(bool Value, bool KeepRight) {
  if (Value == Captionized()) return;
  // The maximized state is left first, because that can switch FNCBorder, and the frame sums below
  // must belong to the normal frame.
  if (Maximized()) SetMaximized(false);
  int fw = FNCBorder.Left + FNCBorder.Right, fh = FNCBorder.Top + FNCBorder.Bottom;
  TPoint size;
  if (Value) {
    RememberNormalSize();
    size = FCaptionSize;
  } else {
    size = FSavedNormalSize;
  }
  int w = size.X + fw, h = size.Y + fh;
  // With FLeft 100, FWidth 300 and a new width of 200, KeepRight moves the left edge to 200, so
  // the right edge stays at 400.
  int left = KeepRight ? FLeft + FWidth - w : FLeft;
  SetBounds(left, FTop, w, h);
}

void TCustomWPForm::SetMaximized(bool Value) {
  if (Value == Maximized()) return;
  // The state change sends position messages that may call RememberNormalSize with passing sizes,
  // so the saved size is held here and put back at the end.
  TPoint keep = FSavedNormalSize;
  bool child = FParent && Visible() && FParent->HandleAllocated();
  // The parent's redraw is off during the change, so intermediate states are not shown. The calls
  // below switch it on again and repaint at once.
  if (child) win::SendMessage(FParent->Handle(), win::WM_SETREDRAW, 0, 0);
  SetWindowState(Value ? TWindowState::wsMaximized : TWindowState::wsNormal);
  if (child) {
    win::SendMessage(FParent->Handle(), win::WM_SETREDRAW, 1, 0);
    win::RedrawWindow(FParent->Handle(), nullptr, nullptr,
                      win::RDW_INVALIDATE | win::RDW_FRAME | win::RDW_ALLCHILDREN | win::RDW_UPDATENOW);
  }
  FSavedNormalSize = keep;
}

// Keeps a part of the form within reach. In a parent 800 wide, a form 300 wide may have its left
// edge from -268 to 768, so at least 32 pixels stay inside. The top may go 16 pixels above the
// edge.
void TCustomWPForm::KeepOnScreen(int& Left, int& Top, int Width, int Height) {
  (void)Height;
  if (FParent) {
    TRect c = FParent->ClientRect();
    // The max keeps the bounds ordered when the area is very small; clamp is undefined if the
    // lower bound exceeds the upper.
    Left = std::clamp(Left, 32 - Width, std::max(32 - Width, c.Width() - 32));
    Top = std::clamp(Top, -16, std::max(-16, c.Height() - 16));
    return;
  }
  // Builds one rectangle around the work areas of all monitors. With monitors of unequal size it
  // also covers spots that no monitor shows.
  TRect desk;
  for (int i = 0; i < win::MonitorCount(); ++i) {
    TRect w = win::GetMonitorInfo(i).WorkArea;
    desk = i == 0 ? w
                  : TRect{std::min(desk.Left, w.Left), std::min(desk.Top, w.Top), std::max(desk.Right, w.Right),
                          std::max(desk.Bottom, w.Bottom)};
  }
  Left = std::clamp(Left, desk.Left - Width + 32, std::max(desk.Left - Width + 32, desk.Right - 32));
  Top = std::clamp(Top, desk.Top - 16, std::max(desk.Top - 16, desk.Bottom - 16));
}

void TCustomWPForm::ShowNoActivate() {
  // ShowCommand reads this flag, so it is set only for the duration of the call that shows the
  // form.
  FNoActivate = true;
  SetVisible(true);
  FNoActivate = false;
}

int TCustomWPForm::ShowCommand() {
  if (!FNoActivate) return TForm::ShowCommand();
  switch (FWindowState) {
    case TWindowState::wsMinimized: return win::SW_SHOWMINNOACTIVE;
    // Windows has no show command that maximizes without activating, so a maximized form is
    // activated even here.
    case TWindowState::wsMaximized: return win::SW_SHOWMAXIMIZED;
    default: return win::SW_SHOWNOACTIVATE;
  }
}

void TCustomWPForm::FocusAsChild() {
  if (FQuickFlags & qfNoChildFocus) return;
  // Names the TWinControl version explicitly, so SetFocus overrides in form classes are bypassed.
  if (FParent && Visible() && CanFocus()) TWinControl::SetFocus();
}

// X and Y count from the window's outer corner. The vertical strips are tested first, then the
// sides, and corners come from closeness to an end of the strip. Without a frame, or when aligned,
// everything is client area.
win::LRESULT TCustomWPForm::HitTest(int X, int Y) {
  if (!FBordered || FAlign != TAlign::alNone) return win::HTCLIENT;
  const TRect& b = FNCBorder;
  int w = FWidth, h = FHeight;
  win::LRESULT r;
  // With a fixed height the top and bottom strips count as client area here.
  if (FMinMax.Top == FMinMax.Bottom)
    r = win::HTCLIENT;
  else if (Y < b.Top)
    r = win::HTTOP;
  else if (Y < h - b.Bottom)
    r = win::HTCLIENT;
  else
    r = win::HTBOTTOM;
  // With a fixed width no side or corner code may be returned, so the vertical result stands.
  if (FMinMax.Left == FMinMax.Right) return r;
  if (r == win::HTCLIENT) {
    if (X < b.Left)
      r = win::HTLEFT;
    else if (X >= w - b.Right)
      r = win::HTRIGHT;
    if (r != win::HTCLIENT) {
      // Corners reach along the side by a third of the height, at most 13 pixels. A height of 300
      // gives 13, a height of 30 gives 10, which leaves a middle part for plain sideways sizing.
      int e = std::min(h / 3, 13);
      bool left = r == win::HTLEFT;
      if (Y < e)
        r = left ? win::HTTOPLEFT : win::HTTOPRIGHT;
      else if (Y >= h - b.Bottom + b.Top - e)
        r = left ? win::HTBOTTOMLEFT : win::HTBOTTOMRIGHT;
    }
    return r;
  }
  // The same rule along the top and bottom strips, measured by the width.
  int d = std::min(w / 3, 13);
  bool top = r == win::HTTOP;
  if (X < d) return top ? win::HTTOPLEFT : win::HTBOTTOMLEFT;
  if (X >= w - d) return top ? win::HTTOPRIGHT : win::HTBOTTOMRIGHT;
  return r;
}

// Takes and returns outer sizes. The lower bound is the caption size and not the minimum, as a
// collapsed form would otherwise be forced open. With a frame of 8, a caption width of 100 and a
// maximum of 500, widths from 108 to 508 pass. A form fixed on both axes is left alone.
void TCustomWPForm::ConstrainSize(int& Width, int& Height) {
  bool fixed = FMinMax.Left == FMinMax.Right && FMinMax.Top == FMinMax.Bottom;
  if (fixed) return;
  const TRect& b = FNCBorder;
  int fw = b.Left + b.Right, fh = b.Top + b.Bottom;
  Width = std::clamp(Width, fw + FCaptionSize.X, std::max(fw + FCaptionSize.X, fw + FMinMax.Right));
  Height = std::clamp(Height, fh + FCaptionSize.Y, std::max(fh + FCaptionSize.Y, fh + FMinMax.Bottom));
}

bool TCustomWPForm::CanResize(int& NewWidth, int& NewHeight) {
  ConstrainSize(NewWidth, NewHeight);
  return TForm::CanResize(NewWidth, NewHeight);
}

namespace {

// These tell which edges a sizing mode drags; a corner mode drags two. Mode 0, which SnapRect uses
// for a move, matches none of them.
bool MovesLeft(int m) { return m == WMSZ_LEFT || m == WMSZ_TOPLEFT || m == WMSZ_BOTTOMLEFT; }
bool MovesTop(int m) { return m == WMSZ_TOP || m == WMSZ_TOPLEFT || m == WMSZ_TOPRIGHT; }
bool MovesRight(int m) { return m == WMSZ_RIGHT || m == WMSZ_TOPRIGHT || m == WMSZ_BOTTOMRIGHT; }
bool MovesBottom(int m) { return m == WMSZ_BOTTOM || m == WMSZ_BOTTOMLEFT || m == WMSZ_BOTTOMRIGHT; }

// Just under half the int range, so a rectangle reaching from -kFar to kFar, or one grown by the
// snap distance, still fits in an int.
constexpr int kFar = 1073741823;

// Rounds the part of Size beyond Minimum to a multiple of Step, halves up, never below 0.
int RoundToGrid(int Size, int Minimum, int Step) {
  int extra = Size - Minimum;
  // With Minimum 100 and Step 8, a size of 105 has 5 extra and becomes 108, while 103 falls back
  // to 100. Step must not be 0.
  int n = (extra + Step / 2) / Step;
  if (extra < 0) n = 0;
  return Minimum + std::max(0, n * Step);
}

}  // namespace

// Adjusts a proposed rectangle in place: limits first, then snapping to neighbours and area edges,
// limits again, then rounding to the size grid. A move, Mode 0, uses only the snapping and keeps
// its size.
void TCustomWPForm::SnapRect(int Mode, TRect& Rect) {
  // Keeps the size within the constraints by moving only the dragged edges.
  auto constrain = [&] {
    int w = Rect.Width(), h = Rect.Height();
    ConstrainSize(w, h);
    if (MovesLeft(Mode)) Rect.Left = Rect.Right - w; else Rect.Right = Rect.Left + w;
    if (MovesTop(Mode)) Rect.Top = Rect.Bottom - h; else Rect.Bottom = Rect.Top + h;
  };
  if (Mode != 0) constrain();
  // GetKeyState is negative while a key is down, so holding Alt turns the snapping off.
  if (ScreenSnap() && win::GetKeyState(win::VK_MENU) >= 0) {
    // Distances are measured from O, which never changes, while W collects the snapped edges. A
    // snap to one candidate therefore does not alter how far away the next one seems.
    TRect o = Rect;
    TRect w = Rect;
    // These are the distances still to beat. Each successful snap lowers its own, so the nearest
    // target on each axis wins.
    int bx = SnapBuffer(), by = SnapBuffer();
    std::vector<TRect> candidates;
    for (int i = 0; i < Screen()->FormCount(); ++i) {
      TCustomForm* f = Screen()->Forms(i);
      // Only visible forms with the same parent that take part in snapping count as neighbours.
      if (f == this || !f->Visible() || f->Parent() != FParent || !f->ScreenSnap()) continue;
      if (f->HandleAllocated() && win::IsZoomed(f->Handle())) continue;
      candidates.push_back(f->BoundsRect());
    }
    TRect area = FParent ? FParent->ClientRect() : win::GetMonitorInfo(win::MonitorFromRect(Rect)).WorkArea;
    // The area's edges are given as four huge neighbours lying just outside it. With the area
    // starting at 0, a form whose left edge is at 5 snaps to the right edge of the first one, at
    // 0, by the same rule as for a real form.
    candidates.push_back(TRect{-kFar, area.Top, area.Left, area.Bottom});
    candidates.push_back(TRect{area.Left, -kFar, area.Right, area.Top});
    candidates.push_back(TRect{area.Right, area.Top, kFar, area.Bottom});
    candidates.push_back(TRect{area.Left, area.Bottom, area.Right, kFar});
    // A move translates W; sizing puts only a dragged edge onto its target, so an edge that
    // stays can neither snap nor be carried along.
    bool moving = Mode == 0;
    // Puts Edge (one of Low, High) onto Target when O's edge at From is nearer than Best.
    auto snap = [&](int From, int Target, int& Edge, bool Moves, int& Best, int& Low, int& High) {
      if (!(moving || Moves) || std::abs(From - Target) >= Best) return false;
      Best = std::abs(From - Target);
      int d = Target - Edge;
      // D is taken from the current edge in W, not from O, because an earlier candidate may
      // already have moved it.
      if (moving) Low += d, High += d; else Edge = Target;
      return true;
    };
    auto snapX = [&](int From, int Target, int& Edge, bool Moves) { return snap(From, Target, Edge, Moves, bx, w.Left, w.Right); };
    auto snapY = [&](int From, int Target, int& Edge, bool Moves) { return snap(From, Target, Edge, Moves, by, w.Top, w.Bottom); };
    bool left = MovesLeft(Mode), top = MovesTop(Mode), right = MovesRight(Mode), bottom = MovesBottom(Mode);
    for (const TRect& r : candidates) {
      // Only neighbours within snapping distance on both axes count. A form in line with this one
      // but far away does not attract it.
      TRect grown{r.Left - bx, r.Top - by, r.Right + bx, r.Bottom + by};
      if (IntersectRect(o, grown).IsEmpty()) continue;
      bool side = snapX(o.Left, r.Right, w.Left, left);
      // The call stands before the || so it runs even when the left edge has already snapped.
      side = snapX(o.Right, r.Left, w.Right, right) || side;
      // Once the forms stand side by side, their top and bottom edges may line up as well. The
      // block below does the same for forms on top of each other.
      if (side) {
        snapY(o.Top, r.Top, w.Top, top);
        snapY(o.Bottom, r.Bottom, w.Bottom, bottom);
      }
      bool stacked = snapY(o.Top, r.Bottom, w.Top, top);
      stacked = snapY(o.Bottom, r.Top, w.Bottom, bottom) || stacked;
      if (stacked) {
        snapX(o.Left, r.Left, w.Left, left);
        snapX(o.Right, r.Right, w.Right, right);
      }
    }
    if (moving) {
      Rect = w;
    } else {
      // With a size step above 1 the grid decides the width, so the snapped edge is dropped on
      // that axis.
      if (SnapStepX() == 1) {
        if (left) Rect.Left = w.Left;
        if (right) Rect.Right = w.Right;
      }
      if (SnapStepY() == 1) {
        if (top) Rect.Top = w.Top;
        if (bottom) Rect.Bottom = w.Bottom;
      }
      // Snapping can push the size past the limits, so they are applied again.
      constrain();
    }
  }
  if (Mode != 0) {
    const TRect& b = FNCBorder;
    int fw = b.Left + b.Right, fh = b.Top + b.Bottom;
    // A purely sideways drag leaves the height alone. Rounding would lift a collapsed form to its
    // minimum height, as the grid starts there.
    if (Mode != WMSZ_LEFT && Mode != WMSZ_RIGHT) {
      int h = RoundToGrid(Rect.Height() - fh, FMinMax.Top, SnapStepY()) + fh;
      if (MovesBottom(Mode)) Rect.Bottom = Rect.Top + h; else Rect.Top = Rect.Bottom - h;
    }
    if (Mode != WMSZ_TOP && Mode != WMSZ_BOTTOM) {
      int w = RoundToGrid(Rect.Width() - fw, FMinMax.Left, SnapStepX()) + fw;
      if (MovesRight(Mode)) Rect.Right = Rect.Left + w; else Rect.Left = Rect.Right - w;
    }
  }
}

// Gives the inner bounds the form has, or would have when restored, and returns 2 if it is
// maximized and 0 otherwise. SetNormalBounds takes the same kind of rectangle.
int TCustomWPForm::GetNormalBounds(TRect& B) {
  if (Maximized()) {
    win::WINDOWPLACEMENT p;
    win::GetWindowPlacement(FHandle, p);
    const TRect& n = p.rcNormalPosition;
    // FNCBorder holds the maximized frame in this state, so the normal frame is taken off instead.
    B = TRect{n.Left + FWindowBorder.Left, n.Top + FWindowBorder.Top, n.Right - FWindowBorder.Right,
              n.Bottom - FWindowBorder.Bottom};
    return 2;
  }
  // A collapsed form reports the size it will open to, at its present position.
  TPoint size = Captionized() ? FSavedNormalSize : TPoint{GetInnerRect().Width(), GetInnerRect().Height()};
  B = Bounds(FLeft + FNCBorder.Left, FTop + FNCBorder.Top, size.X, size.Y);
  return 0;
}

// Takes inner bounds and adds the frame: X 100 with a left border of 4 puts the window at 96. The
// largest int as X or Y keeps the present position on that axis.
void TCustomWPForm::SetClientBounds(int X, int Y, int Width, int Height) {
  int left = X == 2147483647 ? FLeft : X - FNCBorder.Left;
  int top = Y == 2147483647 ? FTop : Y - FNCBorder.Top;
  SetBounds(left, top, Width + FNCBorder.Left + FNCBorder.Right, Height + FNCBorder.Top + FNCBorder.Bottom);
}

void TCustomWPForm::SetNormalBounds(const TRect& B) {
  if (Maximized()) {
    win::WINDOWPLACEMENT p;
    win::GetWindowPlacement(FHandle, p);
    p.rcNormalPosition = TRect{B.Left - FWindowBorder.Left, B.Top - FWindowBorder.Top, B.Right + FWindowBorder.Right,
                               B.Bottom + FWindowBorder.Bottom};
    win::SetWindowPlacement(FHandle, p);
    return;
  }
  // The form stays collapsed: it moves, but the new size is only stored for when it is opened.
  if (Captionized()) {
    FSavedNormalSize = TPoint{B.Width(), B.Height()};
    SetClientBounds(B.Left, B.Top, GetInnerRect().Width(), GetInnerRect().Height());
    return;
  }
  SetClientBounds(B.Left, B.Top, B.Width(), B.Height());
}

void TCustomWPForm::SetZOrder(bool TopMost) {
  TForm::SetZOrder(TopMost);
  InvalidatePaintList(this);
}

void TCustomWPForm::AlignControls(TControl* AControl, TRect& Rect) {
  TForm::AlignControls(AControl, Rect);
  InvalidatePaintList(this);
}

void TCustomWPForm::ChangeScale(int M, int D) {
  if (M == D) return;
  // Alignment waits until the size, limits and frame agree again; every path from here must reach
  // EnableAlign.
  DisableAlign();
  FControlState |= csPaintCopy;
  int left = FLeft, top = FTop;
  TForm::ChangeScale(M, D);
  // Puts back the position from before the inherited scaling, so the form scales in place.
  SetBounds(left, top, FWidth, FHeight);
  // The MinMax setter resets the caption size: scale the one the form had, once.
  TPoint caption = FCaptionSize;
  SetMinMax(ScaledRect(FMinMax, M, D));
  // Goes through the setter, which also resizes the window, so the client area keeps its scaled
  // size.
  SetWindowBorder(ScaledRect(FWindowBorder, M, D));
  FCaptionSize = TPoint{MulDivInt(caption.X, M, D), MulDivInt(caption.Y, M, D)};
  SetSnapBuffer(MulDivInt(SnapBuffer(), M, D));
  SetBordered(FBordered);
  FControlState &= ~csPaintCopy;
  EnableAlign();
}

void TCustomWPForm::MouseWheelHandler(TMessage& Message) {
  if (Message.Result != 0) return;
  // Without wpWheelOnCapture, a captured mouse swallows the wheel. Otherwise the control under the
  // pointer is tried first, and the inherited handler gets what it leaves.
  if ((FOptions & wpWheelOnCapture) || !win::GetCapture()) {
    TPoint pos = win::PointFromLParam(Message.LParam);
    TShiftState shift = win::LoWord(static_cast<intptr_t>(Message.WParam));
    int delta = win::HiWordSigned(static_cast<intptr_t>(Message.WParam));
    if (TControl* c = FindDragTarget(pos, false))
      if (c->DoMouseWheel(shift, delta, pos)) Message.Result = 1;
  } else {
    Message.Result = 1;
  }
  if (Message.Result == 0) TForm::MouseWheelHandler(Message);
}

void TCustomWPForm::WindowPosChanging(win::WINDOWPOS& Pos) {
  // The coordinates mean nothing when the flags tell Windows to ignore them, so the current values
  // are filled in for KeepOnScreen to work with.
  if (Pos.flags & win::SWP_NOMOVE) Pos.x = FLeft, Pos.y = FTop;
  if (Pos.flags & win::SWP_NOSIZE) Pos.cx = FWidth, Pos.cy = FHeight;
  if (SnappingSuspended()) return;
  KeepOnScreen(Pos.x, Pos.y, Pos.cx, Pos.cy);
  bool bordered = !(HandleAllocated() && (win::IsIconic(FHandle) || win::IsZoomed(FHandle)));
  if (bordered != FBordered) {
    SetBordered(bordered);
    // The client area moves inside the window when the frame changes. The old pixels must
    // therefore not be copied, and Windows has to ask for the client rectangle again.
    Pos.flags |= win::SWP_NOCOPYBITS | win::SWP_FRAMECHANGED;
  }
}

void TCustomWPForm::WndProc(TMessage& Message) {
  if (IsTouchMessage(Message.Msg) && HandleTouchMessage(this, Message, [] {})) return;
  switch (Message.Msg) {
    case win::WM_PAINT:
      PaintWindowed(this, reinterpret_cast<win::HDC>(Message.WParam), nullptr);
      return;
    case win::WM_ERASEBKGND:
      Message.Result = 1;
      return;
    case win::WM_NCCALCSIZE:
      if (FBordered) {
        TRect& r = win::NCCalcSizeRect(Message.WParam, Message.LParam);
        r = TRect{r.Left + FNCBorder.Left, r.Top + FNCBorder.Top, r.Right - FNCBorder.Right, r.Bottom - FNCBorder.Bottom};
      }
      Message.Result = 0;
      return;
    case win::WM_NCHITTEST: {
      TPoint p = win::PointFromLParam(Message.LParam);
      TRect r;
      win::GetWindowRect(FHandle, r);
      // A point outside belongs to no part of the form. Inside, a form without qfSolid answers
      // HTTRANSPARENT, which sends the mouse to the window of the same thread below it.
      if (!r.Contains(p)) {
        Message.Result = win::HTNOWHERE;
        return;
      }
      if (!(FQuickFlags & qfSolid)) {
        Message.Result = win::HTTRANSPARENT;
        return;
      }
      Message.Result = HitTest(p.X - r.Left, p.Y - r.Top);
      return;
    }
    case win::WM_GETMINMAXINFO: {
      auto* mm = reinterpret_cast<win::MINMAXINFO*>(Message.LParam);
      int fw = FNCBorder.Left + FNCBorder.Right, fh = FNCBorder.Top + FNCBorder.Bottom;
      // The caption size is the lower limit here too; with the minimum size instead, Windows would
      // not let the form collapse.
      mm->ptMinTrackSize = TPoint{fw + FCaptionSize.X, fh + FCaptionSize.Y};
      mm->ptMaxTrackSize = TPoint{fw + FMinMax.Right, fh + FMinMax.Bottom};
      return;
    }
    case win::WM_SIZING: {
      auto* r = reinterpret_cast<TRect*>(Message.LParam);
      TRect before = *r;
      SnapRect(static_cast<int>(Message.WParam), *r);
      if ((r->Width() != FWidth || r->Height() != FHeight) && FParent && (FOptions & wpNoFlickerSizing) &&
          FParent->HandleAllocated()) {
        win::SendMessage(FParent->Handle(), win::WM_SETREDRAW, 0, 0);
        // Posted rather than sent, so the parent's redraw comes back only after Windows has
        // applied the new rectangle.
        win::PostMessage(FHandle, WM_UNLOCKPARENT, 0, 0);
      }
      (void)before;
      Message.Result = 1;
      return;
    }
    case win::WM_MOVING:
      if (auto* r = reinterpret_cast<TRect*>(Message.LParam)) SnapRect(0, *r);
      Message.Result = 1;
      return;
    case WM_UNLOCKPARENT:
      if (FParent && FParent->HandleAllocated()) {
        win::SendMessage(FParent->Handle(), win::WM_SETREDRAW, 1, 0);
        win::RedrawWindow(FParent->Handle(), nullptr, nullptr,
                          win::RDW_INVALIDATE | win::RDW_ALLCHILDREN | win::RDW_UPDATENOW);
      }
      return;
    case win::WM_WINDOWPOSCHANGING:
      // Position and frame are settled before the inherited handler and Windows see the structure.
      if (auto* pos = reinterpret_cast<win::WINDOWPOS*>(Message.LParam)) WindowPosChanging(*pos);
      TForm::WndProc(Message);
      return;
    case win::WM_WINDOWPOSCHANGED:
      RememberNormalSize();
      TForm::WndProc(Message);
      return;
    case win::WM_SETCURSOR:
      if (win::LoWordSigned(Message.LParam) == win::HTERROR && reinterpret_cast<win::HWND>(Message.WParam) == FHandle) {
        win::SetCursor(win::IDC_ARROW);
        Message.Result = 1;
        return;
      }
      break;
    case win::WM_SHOWWINDOW:
      if (Message.WParam && FBordered && FWindowBorder != TRect{} && IsTopLevel() && !(FOptions & wpNoBorderAnimOnShow))
        FBorderAnimPending = true;
      break;
    case CM_CONTROLCHANGE:
      if (auto* child = reinterpret_cast<TControl*>(Message.WParam)) InvalidateOutside(child);
      InvalidatePaintList(this);
      return;
    case CM_VISIBLECHANGED:
      TForm::WndProc(Message);
      InvalidatePaintList(this);
      return;
    default:
      break;
  }
  TForm::WndProc(Message);
}

// ---- TPluginSupportForm ----------------------------------------------------------------------------

TPluginSupportForm::TPluginSupportForm(TComponent* AOwner) : TCustomWPForm(AOwner) {
  // A minimum of 0 lets the surrounding window shrink the form as far as it likes.
  SetMinMax(TRect{0, 0, 8192, 8192});
  FBorderStyle = TFormBorderStyle::bsNone;
  SetOldCreateOrder(false);
  SetScaled(false);
  SetScreenSnap(false);
  SetPixelsPerInch(96);
}

// Inside a foreign window with no active control of its own, the form hands the focus to that
// window instead of keeping it.
void TPluginSupportForm::SetFocus() {
  if (FParentWindow && !FActiveControl) {
    win::SetFocus(FParentWindow);
    return;
  }
  TCustomWPForm::SetFocus();
}

// Deliberately empty: the inherited version clamps to the desktop when there is no FParent, which
// would shift a form placed inside a foreign window.
void TPluginSupportForm::KeepOnScreen(int& Left, int& Top, int Width, int Height) {
  (void)Left;
  (void)Top;
  (void)Width;
  (void)Height;
}

void TPluginSupportForm::Paint() {
  if (TDIB* d = QuickCanvas()->DIB()) FillRectAlpha(*d, GetClientRect(), OpaquePixel(FColor), 256);
}

void TPluginSupportForm::MouseWheelHandler(TMessage& Message) {
  if (!RouteRawWheel(this, Message)) TCustomWPForm::MouseWheelHandler(Message);
  Message.Result = 1;
}

void TPluginSupportForm::WndProc(TMessage& Message) {
  if (Message.Msg >= CN_KEYDOWN && Message.Msg <= CN_KEYLAST) {
    win::HWND focus = win::GetFocus();
    // Offers the key to the focused control of this program first, and a nonzero answer ends the
    // matter. The test against FHandle prevents the form from sending the message to itself
    // without end.
    if (focus && focus != FHandle && FindControl(focus)) {
      win::LRESULT r = win::SendMessage(focus, Message.Msg, Message.WParam, Message.LParam);
      if (r != 0) {
        Message.Result = r;
        return;
      }
    }
  }
  switch (Message.Msg) {
    case CM_DIALOGKEY:
      // Each direct child gets the key; an answer neither stops the loop nor becomes the result.
      for (int i = 0; i < ControlCount(); ++i) Controls(i)->Perform(CM_DIALOGKEY, Message.WParam, Message.LParam);
      return;
    case CN_KEYDOWN:
    case CN_KEYUP:
    case CN_SYSKEYDOWN:
    case CN_SYSKEYUP:
      TCustomWPForm::WndProc(Message);
      OfferReflectedKey(this, Message);
      return;
    case CM_MOUSEWHEEL:
      RouteWheelBroadcast(this, Message, FRouting);
      return;
    default:
      TCustomWPForm::WndProc(Message);
  }
}

// ---- TUnpaintedWPForm ----------------------------------------------------------------------------

namespace {

TWeakRef<TCustomForm> gCurrentForm;
win::HHOOK gMouseHook = nullptr;
// Who installed the hook, compared by its owner only (it unhooks before it is freed).
TUnpaintedWPForm* gHookOwner = nullptr;

// Marks the form as active when its frame is pressed with the right button. Windows that lead to
// no TCustomWPForm are ignored, and the event goes on to the next hook in every case.
win::LRESULT MarkOnNonClientRightPress(int Code, win::WPARAM WParam, win::LPARAM LParam) {
  if (Code == win::HC_ACTION && WParam == win::WM_NCRBUTTONDOWN) {
    auto* m = reinterpret_cast<win::MOUSEHOOKSTRUCT*>(LParam);
    if (auto* form = dynamic_cast<TCustomWPForm*>(GetParentForm(FindControl(m->hwnd)))) form->MarkActive();
  }
  return win::CallNextHookEx(gMouseHook, Code, WParam, LParam);
}

}  // namespace

TCustomForm* CurrentWPForm() { return gCurrentForm.Get(); }

bool& SingleInstanceActive() {
  static bool active = false;
  return active;
}

// Does nothing unless this form installed the hook, so another form that is deactivated or freed
// cannot remove it.
void TUnpaintedWPForm::Unhook() {
  if (gHookOwner != this) return;
  win::UnhookWindowsHookEx(gMouseHook);
  gMouseHook = nullptr;
  gHookOwner = nullptr;
}

TUnpaintedWPForm::~TUnpaintedWPForm() {
  MarkDestroying();
  Unhook();
  SetCaptionControl(nullptr);
}

// The old control is released before the new one is registered, so setting the same control twice
// leaves one registration. The new control takes over the caption at once.
void TUnpaintedWPForm::SetCaptionControl(TControl* Value) {
  if (FCaptionControl) FCaptionControl->RemoveFreeNotification(this);
  FCaptionControl = Value;
  if (Value) {
    Value->FreeNotification(this);
    Value->SetCaption(Caption());
  }
}

void TUnpaintedWPForm::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomWPForm::Notification(AComponent, Operation);
  // The control is being freed, so the pointer is cleared before a later caption change can use
  // it.
  if (Operation == TOperation::opRemove && AComponent == FCaptionControl) FCaptionControl = nullptr;
}

void TUnpaintedWPForm::BecomeActiveChild() {
  if (!FParent || (FQuickFlags & qfNoChildFocus)) return;
  FocusAsChild();
  if (TCustomForm* f = GetParentForm(FParent)) f->SetActiveControl(this);
}

void TUnpaintedWPForm::DoShow() {
  TCustomWPForm::DoShow();
  gCurrentForm = this;
  BecomeActiveChild();
}

void TUnpaintedWPForm::DoHide() {
  TCustomWPForm::DoHide();
  // Another form may have been shown since; then it remains the current one.
  if (gCurrentForm.Get() == this) gCurrentForm = {};
  if (!FParent) return;
  const auto& siblings = FParent->WindowedChildren();
  // Goes through the siblings from the end and focuses the first one that is visible and can take
  // focus. The loop stops right after that, so a list changed by the focus move is not walked
  // further.
  for (auto it = siblings.rbegin(); it != siblings.rend(); ++it)
    if (*it != this && (*it)->Visible() && (*it)->CanFocus()) {
      (*it)->SetFocus();
      break;
    }
}

int TUnpaintedWPForm::ShowModal() {
  // The style is not set back after the modal run.
  if (FFormStyle == TFormStyle::fsStayOnTop) SetFormStyle(TFormStyle::fsNormal);
  return TCustomWPForm::ShowModal();
}

void TUnpaintedWPForm::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case win::WM_MOUSEACTIVATE:
      TCustomWPForm::WndProc(Message);
      BecomeActiveChild();
      return;
    case CM_TEXTCHANGED:
      if (FCaptionControl) FCaptionControl->SetCaption(Caption());
      break;
    case win::WM_ACTIVATE:
      if (win::LoWord(static_cast<intptr_t>(Message.WParam)) == win::WA_INACTIVE) {
        Unhook();
      } else if (SingleInstanceActive() && (FFormOptions & 1) && !gMouseHook) {
        gMouseHook = win::SetWindowsHookEx(win::WH_MOUSE, MarkOnNonClientRightPress, PlatformInstance(), 0);
        gHookOwner = this;
      }
      break;
    default:
      break;
  }
  TCustomWPForm::WndProc(Message);
}

// ---- TWPForm -----------------------------------------------------------------------------------

void TWPForm::SetBorder(const TRect& Value) {
  FBorder = Value;
  Invalidate();
}

// The form refers to the given bitmap instead of filling one of its own, as TWPControl does. Both
// client area and frame are refreshed, since both are tiled from it.
void TWPForm::SetBmp(TDIBmp* Value) {
  FBmp = Value;
  Invalidate();
  RefreshFrame();
}

void TWPForm::Paint() {
  win::HDC dc = Canvas()->Handle();
  if (dc) {
    if ((FOptions & wpPlainBackground) || !FBmp) {
      TRect box;
      win::GetClipBox(dc, &box);
      FillOpaque(dc, box, ColorToRGB(FColor));
    } else {
      TWallpaperTiling t;
      t.WallPaper = FBmp;
      t.Border = FNCBorder;
      // Starts the bitmap where the frame ends, as in TWPControl: a left border of 5 begins the
      // client area at bitmap column 5.
      t.Origin = TPoint{-FWindowBorder.Left, -FWindowBorder.Top};
      t.Color = FColor;
      t.TileOnto(dc, ClientWidth(), ClientHeight());
    }
  }
  // Comes last, so whatever the inherited method draws lies over the background.
  TUnpaintedWPForm::Paint();
}

void TWPForm::PaintFrame() {
  if (!HandleAllocated() || FNCBorder == TRect{}) return;
  FBorderAnimPending = false;
  win::HDC dc = win::GetWindowDC(FHandle);
  TRect client = Bounds(FNCBorder.Left, FNCBorder.Top, FWidth - FNCBorder.Left - FNCBorder.Right,
                        FHeight - FNCBorder.Top - FNCBorder.Bottom);
  // Keeps the fills below, which cover the whole window, off the client area.
  win::ExcludeClipRect(dc, client.Left, client.Top, client.Right, client.Bottom);
  if (FBmp && !FBmp->Empty()) {
    TWallpaperTiling t;
    t.WallPaper = FBmp;
    t.Border = FBorder;
    t.Color = FColor;
    t.TileOnto(dc, FWidth, FHeight);
  } else {
    TShadeColors shades;
    MakeShades(shades, ColorToRGB(FColor), 86);
    TRect r = Bounds(0, 0, FWidth, FHeight);
    // Each fill covers all but a one-pixel rim of the one before. What remains is a black outline,
    // a light line at the left and top, a dark line at the right and bottom, and the form colour
    // within.
    FillOpaque(dc, r, clBlack);
    r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    FillOpaque(dc, r, shades.Light);
    FillOpaque(dc, TRect{r.Left + 1, r.Top + 1, r.Right, r.Bottom}, shades.Dark);
    FillOpaque(dc, TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}, ColorToRGB(FColor));
  }
  win::ReleaseDC(FHandle, dc);
}

void TWPForm::WndProc(TMessage& Message) {
  // Handled completely here, so the inherited handler draws no frame of its own over this one.
  if (Message.Msg == win::WM_NCPAINT) {
    PaintFrame();
    Message.Result = 0;
    return;
  }
  TUnpaintedWPForm::WndProc(Message);
}
