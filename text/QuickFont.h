// TQuickFont: the vector font description every control owns (face file, pixel height,
// shaping values), the named preset fonts, face-name resolution through the system font
// table, and measuring. Rasterising is the font engine's, reached through the helper
// module; without the module text measures as empty and draws nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/HelperAbi.h"
#include "platform/services/TextSource.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/WinTypes.h"

enum TQFFilter : int16_t {
  QFF_None,
  QFF_Default,
  QFF_Sharper,
  QFF_Smoother,
  QFF_Greyscale,
  QFF_Blur,
  QFF_LightShadow,
  QFF_StrongShadow,
  QFF_Glow,
  QFF_OutGlow
};

enum TQFHinting : int16_t { QFH_None, QFH_Default, QFH_Light, QFH_Internal, QFH_LCD };

// One entry of the system font table.
struct TFontRecord {
  std::string Face;
  std::string FileName;  // as the system lists it (a full path here)
  uint8_t Style = 0;     // bit 0 bold, bit 1 italic, bit 2 underline, bit 3 strikeout
};
using TFontArray = std::vector<TFontRecord>;

// What AssignFromFont reads from a platform font (TFont, or its values on their own).
struct TPlatformFontInfo {
  std::string Name;
  int Size = 0;    // points
  int Height = 0;  // pixels, may be negative
  bool Bold = false;
  bool Italic = false;
  TColor Color = 0;
};

class TQuickFont : public TPersistent, public TTextSource {
 public:
  TQuickFont();
  // A control's font: Name stays empty until SyncWithFont gives it a platform font. The
  // owner is not kept.
  explicit TQuickFont(TComponent* OwnerControl);
  ~TQuickFont() override;
  TQuickFont(const TQuickFont&) = delete;
  TQuickFont& operator=(const TQuickFont&) = delete;

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value);
  // The resolved file handed to the engine.
  const std::string& FontPath() const { return FFontPath; }

  float Height() const { return FDescriptor.Height; }
  void SetHeight(float Value);
  float Size() const { return static_cast<float>(FDescriptor.Height / 1.3333333333333333); }
  void SetSize(float Value);
  float Aspect() const { return FDescriptor.Aspect; }
  void SetAspect(float Value);
  float Weight() const { return FDescriptor.Weight; }
  void SetWeight(float Value);
  float WeightAspect() const { return FDescriptor.WeightAspect; }
  void SetWeightAspect(float Value);
  float Italic() const { return FDescriptor.Italic; }
  void SetItalic(float Value);
  float Sharpness() const { return FDescriptor.Sharpness; }
  void SetSharpness(float Value);
  TQFFilter Filter() const { return static_cast<TQFFilter>(FDescriptor.Filter); }
  void SetFilter(TQFFilter Value);
  TQFHinting Hinting() const { return static_cast<TQFHinting>(FDescriptor.Hinting); }
  void SetHinting(TQFHinting Value);
  uint32_t EngineFlags() const { return FDescriptor.EngineFlags; }
  const FontDescriptor& Descriptor() const { return FDescriptor; }

  // Read at every text call; setting them notifies nobody.
  double XSpacing() const { return FXSpacing; }
  void SetXSpacing(double Value) { FXSpacing = Value; }
  double YSpacing() const { return FYSpacing; }
  void SetYSpacing(double Value) { FYSpacing = Value; }
  double MaxXSpacing() const { return FMaxXSpacing; }
  void SetMaxXSpacing(double Value) { FMaxXSpacing = Value; }
  double YOffset() const override { return FYOffset; }
  void SetYOffset(double Value) { FYOffset = Value; }

  // -1 (0xFFFFFFFF): no colour of its own, the control's font colour applies.
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  // Color as a 32-bit pixel value, opaque.
  uint32_t ColorARGB() const;

  TNotifyEvent OnChange;

  void SetDefaults();
  // Name, font path, descriptor, spacing and offset; then Changed. Not colour or event.
  void CopySettings(const TQuickFont& Source);
  void CopyFrom(const TQuickFont& Source);
  void Assign(TPersistent* Source) override;
  void AssignFromFont(const TPlatformFontInfo& Font);
  void AssignFromFont(const TFont& Font);
  // Null: nothing; empty Name: AssignFromFont; else takes the colour when it has none.
  void SyncWithFont(const TPlatformFontInfo* Font);
  void SyncWithFont(const TFont* Font);
  // True when form streaming writes the shaping values (Name is not a preset name).
  bool StoresCustomValues() const;

  // Brings the engine font up to date when dirty.
  void Acquire();
  bool Dirty() const { return FDirty; }
  // The acquired engine font, null without the helper module or before first use.
  TEngineFont* EngineFont() const { return FEngineFont; }
  // Drops the engine font; the next text call acquires it again.
  void ReleaseEngineFont();

  // Line height in pixels from the engine, 0 without it.
  float LineHeight();
  int SpacedLineHeight(float Factor);
  // Options bit 0: Width is the right edge rather than right - left. Returns Height.
  double MeasureText(std::u16string_view Text, double& Width, double& Height, uint32_t Flags, uint32_t Options = 0);
  double MeasureText(std::string_view Text, double& Width, double& Height, uint32_t Flags, uint32_t Options = 0);
  // Width rounded up to whole pixels (see WholePixelWidth), height to the nearest.
  void MeasureTextInt(std::string_view Text, int& Width, int& Height, uint32_t Flags);
  // One engine call: fills the spacing values, acquires when dirty. Nothing without an
  // engine font.
  bool RenderText(TextRequest& Request) override;

  // For the preset builders: sets engine flags and the file without any event.
  void SetEngineFlagsRaw(uint32_t Flags) { FDescriptor.EngineFlags = Flags; }
  void SetNameRaw(const std::string& Value) { FName = Value; }
  // File resolution of F (no extension: ".ttf"; no folder: the first font folder; then
  // the folders from the last to the first); Changed when the path differs.
  void ResolveFile(const std::string& F);

 private:
  void Changed();
  template <class T>
  void SetValue(T& Field, T Value);

  TEngineFont* FEngineFont = nullptr;
  bool FDirty = true;
  std::string FName;
  std::string FFontPath;
  FontDescriptor FDescriptor{};
  double FXSpacing = 0;
  double FYSpacing = 1.0;
  double FMaxXSpacing = 8.0;
  double FYOffset = 0;
  TColor FColor = -1;
};

// Module-wide state, built on first use: font folders (each ending in the path
// separator: the system's font folders, then "Artwork/Fonts" of the shared folder named by
// "Shared DLLs" under "Software\Corvina\Shared\Paths"), the system font table and the presets.
const std::vector<std::string>& FontFolders();
void AddFontFolder(const std::string& Path);
// The pixels a measured width takes: a fraction rounds up, a whole width stays (adding
// just under a half and rounding would turn an exact odd width such as 11 into 12).
int WholePixelWidth(double Width);
const TFontArray& SystemFontTable();
// 0 not found, 1 exact, 2 nearest (then File and FoundStyle are the entry's).
int FindSystemFont(const std::string& Face, uint8_t Style, std::string& File, uint8_t& FoundStyle);
// Index in the preset list or -1; case-insensitive.
int FindPreset(const std::string& Name);
int PresetCount();
TQuickFont* Preset(int Index);
// Takes ownership; a preset of the same name is destroyed and replaced in its slot.
void RegisterPreset(TQuickFont* Font);
// Destroys the presets (they hold engine fonts); the next use builds them again.
void FreePresets();
