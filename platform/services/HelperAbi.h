// The binary interface between the library and its separately loaded helper module, which
// carries the font engine and the animation clock. Both sides compile this header; the
// records keep their packed layouts so that either side can be replaced on its own.
#pragma once

#include <cstddef>
#include <cstdint>

// What the engine builds a font from. Packed, little-endian, 36 bytes.
#pragma pack(push, 1)
struct FontDescriptor {
  int32_t Reserved;
  float Height;        // pixel height, 1..1000
  float Aspect;        // width-to-height proportion of the glyphs, 1 = natural
  float Weight;        // stroke weight added in pixels; negative thins
  float WeightAspect;  // share of the weight applied vertically, >= 0
  float Italic;        // slant, 0 upright
  float Sharpness;     // edge contrast, 1 normal
  int16_t Filter;      // TQFFilter ordinal
  int16_t Hinting;     // TQFHinting ordinal
  uint32_t EngineFlags;
};

// One text call, filled by the caller on its stack; the engine may write the rectangle
// back. Packed, little-endian, 100 bytes.
struct TextRequest {
  int32_t Reserved;
  uint8_t* Bits;  // pixel at the clip's top-left; unused when measuring
  int32_t Stride;
  int32_t ClipWidth;
  int32_t ClipHeight;
  double Left;  // relative to the clip's left edge
  double Top;   // relative to the clip's top edge moved up by the font's YOffset
  double Right;
  double Bottom;
  const char16_t* Text;  // NUL-terminated
  uint32_t Colour;       // 0xAARRGGBB, not premultiplied
  int32_t Opacity;       // 256 = the colour's own alpha
  uint32_t Flags;
  double XSpacing;
  double YSpacing;
  double MaxXSpacing;
};
#pragma pack(pop)

static_assert(sizeof(FontDescriptor) == 36);
static_assert(offsetof(FontDescriptor, Filter) == 28 && offsetof(FontDescriptor, EngineFlags) == 32);
static_assert(sizeof(TextRequest) == 100);
static_assert(offsetof(TextRequest, Bits) == 4 && offsetof(TextRequest, Left) == 24);
static_assert(offsetof(TextRequest, Text) == 56 && offsetof(TextRequest, Flags) == 72);
static_assert(offsetof(TextRequest, MaxXSpacing) == 92);

// Text layout flags of TextRequest.Flags.
namespace textflags {
constexpr uint32_t AlignMask = 0x3;  // 0 left, 1 right, 2 centred
constexpr uint32_t AlignRight = 0x1;
constexpr uint32_t AlignCentre = 0x2;
constexpr uint32_t VertMask = 0x38;  // 0 or 8 top, 16 bottom, 24 centred, 32 centred high
constexpr uint32_t VertBottom = 0x10;
constexpr uint32_t VertCentre = 0x18;
constexpr uint32_t VertCentreUpper = 0x20;
constexpr uint32_t EndEllipsis = 0x40;
constexpr uint32_t StartEllipsis = 0x80;  // with EndEllipsis: the ellipsis goes first
constexpr uint32_t PathEllipsis = 0x100;
constexpr uint32_t WordWrap = 0x800;
constexpr uint32_t NoPrefix = 0x8000;  // "&" is text, not an accelerator mark
constexpr uint32_t ClipToRect = 0x40000;
constexpr uint32_t MeasureOnly = 0x80000;
constexpr uint32_t ReturnLayout = 0x100000;  // write back the layout box of the lines
constexpr uint32_t ReturnInk = 0x200000;     // write back the box of the drawn pixels
constexpr uint32_t KeepInside = 0x2000000;   // shift lines that overhang the rectangle back in
}  // namespace textflags

// The font metrics record; the library reads only LineHeight.
struct TEngineFontMetrics {
  float Ascent;
  float Descent;
  float LineGap;
  float LineHeight;  // byte 12: distance between baselines in pixels
};
static_assert(offsetof(TEngineFontMetrics, LineHeight) == 12);

// A rasterised font, shared by reference. Every slot is called on the user-interface thread
// and receives its own object first.
struct TEngineFont;
struct TEngineFontSlots {
  // Drops the caller's reference; the object may be gone afterwards.
  void (*Release)(TEngineFont* Self);
  void* Unused1;
  void* Unused2;
  // Lays out and draws (or measures) Request->Text; the engine reads the request only
  // during the call and may write its rectangle back.
  void (*RenderText)(TEngineFont* Self, TextRequest* Request);
  // Fills at least sizeof(TEngineFontMetrics) bytes the caller owns.
  void (*GetMetrics)(TEngineFont* Self, TEngineFontMetrics* Metrics);
};
struct TEngineFont {
  const TEngineFontSlots* Slots;
};

// A per-frame callback: Code(Object), identified by the pair for removal.
using TAnimCallback = void (*)(void* Object);

// The animation clock, one per process, owned by the helper module until it is unloaded.
// Every slot is called on the user-interface thread, and every callback runs there.
struct TAnimTimer;
struct TAnimTimerSlots {
  // Milliseconds between frames.
  double (*FrameInterval)(TAnimTimer* Self);
  // 1 when added (after one immediate step when StepNow), 2 when the pair was registered
  // already (then no immediate step), 0 when it could not be added (out of memory).
  int (*AddCallback)(TAnimTimer* Self, TAnimCallback Code, void* Object, int StepNow);
  void (*RemoveCallback)(TAnimTimer* Self, TAnimCallback Code, void* Object);
  void (*RemoveObject)(TAnimTimer* Self, void* Object);
  // Starts the frames again at once after a pause (a window became visible).
  void (*Wake)(TAnimTimer* Self);
  void (*SetSmoothing)(TAnimTimer* Self, int Factor);
  int (*Smoothing)(TAnimTimer* Self);
  // Runs one frame when it is due by the monotonic clock; the message loop calls it when
  // its queue has run empty. Answers the milliseconds until the next frame, -1 when no
  // callback is registered.
  double (*Pump)(TAnimTimer* Self);
  // Hand stepping for tests: a fixed frame interval (> 0) stops the real-time frames, and
  // Step runs one frame at once; an interval <= 0 returns to real time.
  void (*SetFixedInterval)(TAnimTimer* Self, double Milliseconds);
  void (*Step)(TAnimTimer* Self);
  int (*CallbackCount)(TAnimTimer* Self);
};
struct TAnimTimer {
  const TAnimTimerSlots* Slots;
};

// The module's exports, resolved by name. Called on the user-interface thread.
extern "C" {
// A new reference to the font for Path (NUL-terminated, 8-bit) and *Descriptor, never null:
// a missing or unreadable file gets the engine's default face, and a font that cannot be
// made at all one that draws nothing. Release it through slot 0.
using TFontCacheAcquireFont = TEngineFont* (*)(const char* Path, const FontDescriptor* Descriptor);
// Frees cached fonts that nobody references.
using TFontCacheCleanUp = void (*)();
// Fills Stats[0..Count) with: fonts alive, glyphs cached, glyph-cache hits, misses.
using TFontCacheGetStats = void (*)(int64_t* Stats, int Count);
using TAcquireSharedThreadBank = void* (*)();
// The process's animation clock, owned by the module; null when it cannot be made.
using TAcquireSharedAnimTimer = TAnimTimer* (*)();
}

inline constexpr const char* kHelperExportNames[] = {
    "FontCache_AcquireFont", "FontCache_CleanUp", "FontCache_GetStats",
    "AcquireSharedThreadBank", "AcquireSharedAnimTimer"};
