// The platform's graphics classes: colours, fonts, pens and brushes as persistent objects
// that announce their changes, the canvas that draws through a device context, and the
// abstract graphic every picture class (the library's surfaces) derives from.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Streams.h"
#include "platform/win/DeviceContext.h"
#include "platform/win/GlobalMemory.h"
#include "platform/win/WinTypes.h"

// Plain colours and system colours (top byte 0xFF, the system colour index in the low byte).
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clScrollBar = static_cast<TColor>(0xFF000000);
constexpr TColor clBackground = static_cast<TColor>(0xFF000001);
constexpr TColor clWindow = static_cast<TColor>(0xFF000005);
constexpr TColor clWindowText = static_cast<TColor>(0xFF000008);
constexpr TColor clHighlight = static_cast<TColor>(0xFF00000D);
constexpr TColor clHighlightText = static_cast<TColor>(0xFF00000E);
constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);
constexpr TColor clBtnShadow = static_cast<TColor>(0xFF000010);
constexpr TColor clGrayText = static_cast<TColor>(0xFF000011);
constexpr TColor clBtnText = static_cast<TColor>(0xFF000012);
constexpr TColor clBtnHighlight = static_cast<TColor>(0xFF000014);
constexpr TColor clInfoText = static_cast<TColor>(0xFF000017);
constexpr TColor clInfoBk = static_cast<TColor>(0xFF000018);

// A system colour becomes its current plain value; plain colours pass unchanged.
TColor ColorToRGB(TColor Color);

// The system's fills, frames, lines and set pixels leave the fourth byte of a 32-bit pixel
// 0, and so do its copies from sources of other depths. Where the target is a 32-bit section
// whose alpha matters afterwards (a surface that is blended or composited), MakeOpaque sets
// that byte to 255 for the pixels of R (logical, clipped as the context clips its drawing,
// turned round when inverted), keeping their colour; other targets are left alone. The
// canvas does this after each of its drawing calls; code drawing through a raw context calls
// it, or FillOpaque in place of the plain fill.
void MakeOpaque(win::HDC DC, const TRect& R);
void FillOpaque(win::HDC DC, const TRect& R, TColor Color);

// Base of fonts, pens and brushes: OnChange(this) follows every effective change.
class TGraphicsObject : public TPersistent {
 public:
  TNotifyEvent OnChange;

 protected:
  virtual void Changed();
};

enum class TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };

// A set of font styles; bit n is the style declared n-th.
class TFontStyles {
 public:
  constexpr TFontStyles() = default;
  constexpr TFontStyles(std::initializer_list<TFontStyle> Styles) {
    for (TFontStyle s : Styles) FBits |= Bit(s);
  }
  static constexpr TFontStyles FromBits(uint8_t Bits) { TFontStyles r; r.FBits = Bits & 15; return r; }
  constexpr bool Contains(TFontStyle S) const { return (FBits & Bit(S)) != 0; }
  constexpr void Include(TFontStyle S) { FBits |= Bit(S); }
  constexpr void Exclude(TFontStyle S) { FBits &= static_cast<uint8_t>(~Bit(S)); }
  constexpr uint8_t Bits() const { return FBits; }
  friend constexpr bool operator==(TFontStyles, TFontStyles) = default;

 private:
  static constexpr uint8_t Bit(TFontStyle S) { return static_cast<uint8_t>(1u << static_cast<unsigned>(S)); }
  uint8_t FBits = 0;
};

// A platform font description. Height in pixels (negative: character height without
// internal leading, as the platform means it); Size in points at PixelsPerInch.
class TFont : public TGraphicsObject {
 public:
  TFont();  // "Tahoma", 8 points at the screen's PPI, clWindowText

  void Assign(TPersistent* Source) override;

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value);
  int Height() const { return FHeight; }
  void SetHeight(int Value);
  int Size() const;
  void SetSize(int Value);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  // Changing it keeps Height (the size in points follows).
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int Value);

 private:
  std::string FName;
  int FHeight;
  TFontStyles FStyle;
  TColor FColor = clWindowText;
  int FPixelsPerInch;
};

enum class TBrushStyle : uint8_t { bsSolid, bsClear };

class TBrush : public TGraphicsObject {
 public:
  void Assign(TPersistent* Source) override;
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle Value);

 private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = TBrushStyle::bsSolid;
};

enum class TPenStyle : uint8_t { psSolid, psClear };

class TPen : public TGraphicsObject {
 public:
  void Assign(TPersistent* Source) override;
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  int Width() const { return FWidth; }
  void SetWidth(int Value);
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle Value);

 private:
  TColor FColor = clBlack;
  int FWidth = 1;
  TPenStyle FStyle = TPenStyle::psSolid;
};

class TGraphic;

// What a context needs before it is drawn through (a clip, an origin), set up only when
// someone does: a painter binds many canvases whose controls never touch the context.
class TCanvasSetup {
 public:
  virtual void Prepare(win::HDC DC) = 0;

 protected:
  ~TCanvasSetup() = default;
};

// Draws through a device context it does not own. Without a handle every drawing call does
// nothing. OnChanging runs before and OnChange after each drawing call. What the calls draw
// is opaque in a 32-bit target (see MakeOpaque), except the pixels of sloped lines, whose
// fourth byte stays as the system leaves it.
class TCanvas : public TPersistent {
 public:
  TCanvas();
  ~TCanvas() override;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // Asking for the handle runs a pending setup first: whoever draws through the raw context
  // sees it as prepared.
  win::HDC Handle() const {
    if (FSetup) RunSetup();
    return FHandle;
  }
  // Does not take ownership; null unbinds.
  void SetHandle(win::HDC Value) { SetHandle(Value, nullptr); }
  // Binds Value with Setup pending: it runs once, on the first request for the handle or
  // drawing call. Setup must stay alive while it is pending.
  void SetHandle(win::HDC Value, TCanvasSetup* Setup);
  // The bound context and its pending setup as they are, running nothing: for rebinding
  // the canvas afterwards.
  win::HDC BoundHandle() const { return FHandle; }
  TCanvasSetup* PendingSetup() const { return FSetup; }
  bool HandleAllocated() const { return FHandle != nullptr; }

  TFont* Font() { return &FFont; }
  TBrush* Brush() { return &FBrush; }
  TPen* Pen() { return &FPen; }
  uint32_t CopyMode() const { return FCopyMode; }
  void SetCopyMode(uint32_t Value) { FCopyMode = Value; }
  TPoint PenPos() const { return FPenPos; }
  void SetPenPos(TPoint Value);
  TRect ClipRect() const;

  void FillRect(const TRect& R);
  void FrameRect(const TRect& R);
  void Rectangle(const TRect& R);
  void MoveTo(int X, int Y);
  void LineTo(int X, int Y);
  TColor Pixel(int X, int Y) const;
  void SetPixel(int X, int Y, TColor Color);
  // The graphic at (X, Y) in its own size.
  void Draw(int X, int Y, TGraphic* Graphic);
  // Copies Source's pixels in SourceRect into Dest (scaled to nearest pixels when sizes differ).
  void CopyRect(const TRect& Dest, TCanvas* Source, const TRect& SourceRect);

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  virtual void Changing();
  virtual void Changed();

 private:
  // Brush and pen objects are made from TBrush and TPen and selected into the context only
  // when a drawing call needs them, so binding a canvas that never draws with them is free.
  // Drawing calls require them after Changing, whose listener may bind another context.
  void RequireBrush();
  void RequirePen();
  void ReleaseTools();
  void RunSetup() const;

  win::HDC FHandle = nullptr;
  mutable TCanvasSetup* FSetup = nullptr;
  TFont FFont;
  TBrush FBrush;
  TPen FPen;
  uint32_t FCopyMode = win::SRCCOPY;
  TPoint FPenPos;
  win::HBRUSH FBrushHandle = nullptr;  // owned; null for a clear brush
  win::HPEN FPenHandle = nullptr;      // owned
  bool FBrushValid = false;            // FBrushHandle is made from FBrush as it is now
  bool FPenValid = false;
  win::HBRUSH FOldBrush = nullptr;
  win::HPEN FOldPen = nullptr;
};

// A picture: something with a size that can draw itself onto a canvas.
class TGraphic : public TPersistent {
 public:
  bool Empty() const { return GetEmpty(); }
  int Width() const { return GetWidth(); }
  int Height() const { return GetHeight(); }
  void SetWidth(int Value) { DoSetWidth(Value); }
  void SetHeight(int Value) { DoSetHeight(Value); }
  virtual void SetSize(int AWidth, int AHeight);
  win::HPALETTE Palette() { return GetPalette(); }
  void SetPalette(win::HPALETTE Value) { DoSetPalette(Value); }
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  bool Modified() const { return FModified; }
  void SetModified(bool Value);
  bool PaletteModified() const { return FPaletteModified; }
  void SetPaletteModified(bool Value) { FPaletteModified = Value; }

  // Draws into Rect of ACanvas.
  virtual void Draw(TCanvas* ACanvas, const TRect& Rect) = 0;

  // Files and streams in the graphic's own format. The file operations go through a
  // TFileStream (a saved file appears complete or not at all); the stream ones raise the
  // platform's errors (EInvalidGraphic for bytes that are not such a picture).
  virtual void LoadFromFile(const std::string& FileName);
  virtual void SaveToFile(const std::string& FileName);
  virtual void LoadFromStream(TStream& Stream) = 0;
  virtual void SaveToStream(TStream& Stream) = 0;
  // Clipboard data: a block of global memory the caller keeps owning (load) or receives
  // (save). The base supports no format (EInvalidGraphic).
  virtual void LoadFromClipboardFormat(win::UINT Format, win::HGLOBAL Data, win::HPALETTE Palette);
  virtual void SaveToClipboardFormat(win::UINT& Format, win::HGLOBAL& Data, win::HPALETTE& Palette);
  // Form streaming: the stored picture is the binary property "Data" (ReadData/WriteData).
  virtual void DefineProperties(TFiler* Filer);

  TNotifyEvent OnChange;

 protected:
  // Sets Modified and raises OnChange.
  virtual void Changed(TObject* Sender);
  virtual bool GetEmpty() const = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  virtual void DoSetWidth(int Value) = 0;
  virtual void DoSetHeight(int Value) = 0;
  virtual win::HPALETTE GetPalette() { return nullptr; }
  virtual void DoSetPalette(win::HPALETTE Value) { (void)Value; }
  // The picture as a form stores it; the base keeps the stream format.
  virtual void ReadData(TStream& Stream) { LoadFromStream(Stream); }
  virtual void WriteData(TStream& Stream) { SaveToStream(Stream); }

 private:
  bool FTransparent = false;
  bool FModified = false;
  bool FPaletteModified = false;
};
