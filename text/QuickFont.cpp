// Fonts hold one engine font each and drop it whenever their description changes. Every
// live font is known to the module, so that unloading the helper module first takes the
// engine fonts away from all of them.
#include "text/QuickFont.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <tuple>
#include <unordered_set>

#include "platform/services/HelperModule.h"
#include "platform/services/SystemFonts.h"
#include "platform/win/Registry.h"

namespace {

constexpr char kSeparator = '/';
// Measure clears these bits from the caller's flags before they reach the engine.
constexpr uint32_t kMeasureFlagsDropped = 0x2DFB;

// One instance serves the whole program. Presets owns its fonts, while Live only points at fonts,
// presets included, so that DropEngineFonts can reach them. FoldersReady covers both Folders and
// Table, which are filled together.
struct TFontModule {
  std::vector<std::string> Folders;
  TFontArray Table;
  std::vector<TQuickFont*> Presets;
  std::unordered_set<TQuickFont*> Live;
  bool FoldersReady = false;
  bool PresetsReady = false;
  // Set while BuildPresets runs. FindPreset is called during the build and would otherwise start a
  // second one.
  bool BuildingPresets = false;
};

void DropEngineFonts();

// Never destroyed: fonts freed by other static destructors still unregister here.
TFontModule& Module() {
  // The initialiser runs once, so the unload hook is registered once. The font constructor calls
  // Module(), so the hook is in place before a font can acquire anything.
  static TFontModule* m = [] {
    auto* m = new TFontModule;
    AddHelperUnloadHook(DropEngineFonts);
    return m;
  }();
  return *m;
}

// The library's shared folder with a trailing separator, empty when none is configured.
std::string SharedFolder() {
  const char* key = "Software\\Corvina\\Shared\\Paths";
  std::string folder = win::RegReadString(win::TRegRoot::CurrentUser, key, "Shared DLLs").value_or("");
  // The per-user value wins. The machine-wide one is read when the first is missing or empty.
  if (folder.empty()) folder = win::RegReadString(win::TRegRoot::LocalMachine, key, "Shared DLLs").value_or("");
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder.push_back(kSeparator);
  return folder;
}

TFontModule& ModuleWithFolders() {
  TFontModule& m = Module();
  if (!m.FoldersReady) {
    m.FoldersReady = true;
    for (const std::string& d : SystemFontDirectories()) m.Folders.push_back(d + kSeparator);
    // Folders must not stay empty: SetDefaults and ResolveFile call Folders.front() without
    // checking. With no system folders and TMPDIR unset or empty, the list starts with "/tmp/".
    if (m.Folders.empty()) {
      const char* tmp = std::getenv("TMPDIR");
      m.Folders.push_back(std::string(tmp && *tmp ? tmp : "/tmp") + kSeparator);
    }
    std::string shared = SharedFolder();
    // Appended after the system folders, so the backward search in ResolveFile reaches this folder
    // before them.
    if (!shared.empty()) m.Folders.push_back(shared + "Artwork" + kSeparator + "Fonts" + kSeparator);
    for (const TSystemFontFile& f : SystemFontFiles()) m.Table.push_back({f.Face, f.File, f.Style});
  }
  return m;
}

// The error_code overload turns a file system error into false instead of an exception.
bool FileExists(const std::string& Path) {
  std::error_code error;
  return std::filesystem::is_regular_file(Path, error);
}

// Index of the first character after the last slash of either kind. "a/b.ttf" gives 2; a bare name
// gives 0, which ResolveFile takes to mean that no folder was given.
size_t NameStart(const std::string& Path) {
  size_t slash = Path.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}

std::string Upper(std::string S) {
  // The cast to unsigned char is required: toupper is undefined for negative char values other
  // than EOF.
  for (char& c : S) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return S;
}

// Counts the bold and italic bits only: style 3 gives 2, style 4 (underline) gives 0.
int BitCount2(uint8_t Style) { return (Style & 1) + ((Style >> 1) & 1); }

bool SameBits(float A, float B) { return A == B; }  // NaN never equals: a NaN is always stored

void BuildPresets();

}  // namespace

// ---- TQuickFont ----

TQuickFont::TQuickFont() {
  Module().Live.insert(this);
  SetDefaults();
}

// Only the name is cleared, as the mark SyncWithFont tests for. The path and descriptor keep their
// defaults, so the font can be used before it is synchronised.
TQuickFont::TQuickFont(TComponent* /*OwnerControl*/) : TQuickFont() { FName.clear(); }

TQuickFont::~TQuickFont() {
  ReleaseEngineFont();
  // Without this, DropEngineFonts would later call into a destroyed font.
  Module().Live.erase(this);
}

// Clearing the pointer makes a repeated call harmless. FDirty is left alone because Acquire also
// checks for a null engine font.
void TQuickFont::ReleaseEngineFont() {
  if (FEngineFont) FEngineFont->Slots->Release(FEngineFont);
  FEngineFont = nullptr;
}

// The old engine font stays held until the next Acquire, so a run of setter calls costs one
// acquisition, though each change raises its own event.
void TQuickFont::Changed() {
  FDirty = true;
  if (OnChange) OnChange(this);
}

// Setting an equal value stops here: the engine font stays current and OnChange is not raised.
template <class T>
void TQuickFont::SetValue(T& Field, T Value) {
  if constexpr (std::is_floating_point_v<T>) {
    if (SameBits(Field, Value)) return;
  } else {
    if (Field == Value) return;
  }
  Field = Value;
  Changed();
}

// The sign is dropped and the result kept within 1 to 1000: -13 becomes 13, and 0 becomes 1.
void TQuickFont::SetHeight(float Value) { SetValue(FDescriptor.Height, std::clamp(std::fabs(Value), 1.f, 1000.f)); }

void TQuickFont::SetSize(float Value) {
  // Points to pixels at 4/3: size 9 gives height 12, and -12 gives 16.
  double h = std::fabs(static_cast<double>(Value) * 4 / 3);
  SetValue(FDescriptor.Height, static_cast<float>(std::clamp(h, 1.0, 1000.0)));
}

void TQuickFont::SetAspect(float Value) { SetValue(FDescriptor.Aspect, Value); }
void TQuickFont::SetWeight(float Value) { SetValue(FDescriptor.Weight, Value); }
// Negative values become 0, and so does NaN, because the comparison is false for it.
void TQuickFont::SetWeightAspect(float Value) { SetValue(FDescriptor.WeightAspect, Value > 0 ? Value : 0.f); }
void TQuickFont::SetItalic(float Value) { SetValue(FDescriptor.Italic, Value); }
void TQuickFont::SetSharpness(float Value) { SetValue(FDescriptor.Sharpness, Value); }
void TQuickFont::SetFilter(TQFFilter Value) { SetValue(FDescriptor.Filter, static_cast<int16_t>(Value)); }
void TQuickFont::SetHinting(TQFHinting Value) { SetValue(FDescriptor.Hinting, static_cast<int16_t>(Value)); }

// Colour is not part of the descriptor given to AcquireFont, so listeners are told but the engine
// font stays valid.
void TQuickFont::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  if (OnChange) OnChange(this);
}

// Swaps the lowest and third bytes, keeps the second and forces the top one to FF: 0x00112233
// becomes 0xFF332211. The "no colour" value -1 comes out as opaque white, so callers that care
// must test Color() first.
uint32_t TQuickFont::ColorARGB() const {
  uint32_t c = static_cast<uint32_t>(FColor);
  return (c & 0x0000FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu) | 0xFF000000u;
}

// Writes the fields directly, so no OnChange is raised; FDirty alone makes the next Acquire fetch
// a new engine font. The vertical offset and engine flags keep their values.
void TQuickFont::SetDefaults() {
  FName = "arial";
  FFontPath = ModuleWithFolders().Folders.front() + "arial.ttf";
  FDescriptor.Height = 16;  // Size 12
  FDescriptor.Aspect = 1;
  FDescriptor.Weight = 0;
  FDescriptor.WeightAspect = 0;
  FDescriptor.Italic = 0;
  FDescriptor.Sharpness = 1;
  FDescriptor.Filter = QFF_Default;
  FDescriptor.Hinting = QFH_Default;
  FXSpacing = 0;
  FYSpacing = 1.0;
  FMaxXSpacing = 8.0;
  FColor = -1;
  FDirty = true;
}

// Apart from self-copying, this raises OnChange even when the values are equal. The engine font is
// not shared: this object acquires its own.
void TQuickFont::CopySettings(const TQuickFont& Source) {
  if (&Source == this) return;
  FName = Source.FName;
  FFontPath = Source.FFontPath;
  FDescriptor = Source.FDescriptor;
  FXSpacing = Source.FXSpacing;
  FYSpacing = Source.FYSpacing;
  FMaxXSpacing = Source.FMaxXSpacing;
  FYOffset = Source.FYOffset;
  Changed();
}

void TQuickFont::CopyFrom(const TQuickFont& Source) {
  // Set before CopySettings so that the single event raised there already sees the new colour.
  FColor = Source.FColor;
  CopySettings(Source);
}

void TQuickFont::Assign(TPersistent* Source) {
  // The cast also yields null for a null Source, so both that and a foreign type go to the base
  // class.
  if (auto* font = dynamic_cast<TQuickFont*>(Source)) {
    CopyFrom(*font);
    return;
  }
  TPersistent::Assign(Source);
}

void TQuickFont::ResolveFile(const std::string& F) {
  const std::vector<std::string>& folders = ModuleWithFolders().Folders;
  std::string file = F;
  size_t nameStart = NameStart(file);
  // The search for a dot starts at the file name, so a dot in a folder does not count as an
  // extension: "/a.b/arial" becomes "/a.b/arial.ttf".
  if (file.find('.', nameStart) == std::string::npos) file += ".ttf";
  std::string bare = file.substr(nameStart);
  std::string path = nameStart == 0 ? folders.front() + file : file;
  if (!FileExists(path)) {
    // Fallback when no folder has the file: the path then points into the first folder although
    // nothing is there. Given folders A, B and C, a bare "x" is tried as A/x.ttf, then in C, B and
    // A, and ends as A/x.ttf if all fail. A missing full path is searched for by its file name
    // alone.
    std::string found = folders.front() + bare;
    for (size_t i = folders.size(); i-- > 0;) {
      if (FileExists(folders[i] + bare)) {
        found = folders[i] + bare;
        break;
      }
    }
    path = found;
  }
  if (path != FFontPath) {
    FFontPath = path;
    Changed();
  }
}

// Names are tried as a preset, then as a system face, then as a file name, so a preset hides a
// system face of the same name. A preset replaces height and shaping too, so a caller wanting
// another height must set it afterwards.
void TQuickFont::SetName(const std::string& Value) {
  if (Value.empty()) {
    FName.clear();
    return;
  }
  int preset = FindPreset(Value);
  if (preset >= 0) {
    CopySettings(*Preset(preset));
    return;
  }
  std::string file = Value;
  std::string found;
  uint8_t style = 0;
  // Any non-zero result is accepted, so the nearest style will do when the face has no plain
  // entry.
  if (FindSystemFont(Value, 0, found, style) != 0) file = found;
  ResolveFile(file);
  FName = Value;
}

void TQuickFont::AssignFromFont(const TPlatformFontInfo& F) {
  // Starting from defaults keeps earlier shaping values from mixing with the new font's.
  SetDefaults();
  SetName(F.Name);
  SetSize(static_cast<float>(F.Size));
  SetHeight(static_cast<float>(std::abs(F.Height)));
  if (F.Bold)
    SetWeight(0.33333334f);
  else
    SetAspect(0.96f);
  if (F.Italic) SetItalic(0.5f);
  // Read once, before a preset can replace the height. The tests below use F.Name because SetName
  // may have changed the font's own name. Their order matters: bold Tahoma at 9 must be caught
  // before the general "up to 10" case. Tahoma with Height -11 gives h = 11 and so takes P_Normal,
  // which also replaces the weight, aspect and italic set above.
  float h = Height();
  if (F.Name == "Tahoma" && h == 9 && F.Bold) {
    SetName("P_SmallBold");
  } else if (F.Name == "Tahoma" && h <= 10) {
    SetName("P_Small");
  } else if ((F.Name == "Tahoma" && h <= 12) || F.Name == "MS Sans Serif") {
    SetName("P_Normal");
  } else if (F.Name == "Arial" && h <= 12 && F.Bold) {
    SetName("P_NormalBold");
  } else {
    if (F.Name == "Segoe UI") SetName("segoeui");
    if (Height() == 10)
      SetHeight(9);
    else if (Height() == 12)
      SetHeight(13);
  }
  // Needed after the presets too, since SetName does not copy their colour.
  SetColor(F.Color);
}

namespace {

TPlatformFontInfo InfoOf(const TFont& F) {
  return {F.Name(), F.Size(), F.Height(), F.Style().Contains(TFontStyle::fsBold),
          F.Style().Contains(TFontStyle::fsItalic), F.Color()};
}

}  // namespace

void TQuickFont::AssignFromFont(const TFont& F) { AssignFromFont(InfoOf(F)); }

void TQuickFont::SyncWithFont(const TFont* F) {
  if (!F) return;
  TPlatformFontInfo info = InfoOf(*F);
  SyncWithFont(&info);
}

void TQuickFont::SyncWithFont(const TPlatformFontInfo* F) {
  if (!F) return;
  if (FName.empty())
    AssignFromFont(*F);
  else if (FColor == -1)
    SetColor(F->Color);
}

bool TQuickFont::StoresCustomValues() const { return FindPreset(FName) < 0; }

void TQuickFont::Acquire() {
  // A failed acquisition clears FDirty but leaves the pointer null, so the next call tries again
  // and picks up a helper module that has become available since.
  if (!FDirty && FEngineFont) return;
  ReleaseEngineFont();
  if (const THelperModule* m = HelperModule()) FEngineFont = m->AcquireFont(FFontPath.c_str(), &FDescriptor);
  FDirty = false;
}

float TQuickFont::LineHeight() {
  Acquire();
  if (!FEngineFont) return 0;
  TEngineFontMetrics metrics{};
  FEngineFont->Slots->GetMetrics(FEngineFont, &metrics);
  return metrics.LineHeight;
}

// The extra space beyond the rounded line height is forced odd by the | 1. With a height of 12 and
// Factor 1, spaced is 30, the extra 18 becomes 19 and the result is 31. Without an engine font the
// result is 1, not 0.
int TQuickFont::SpacedLineHeight(float Factor) {
  double h = LineHeight();
  int a = static_cast<int>(std::nearbyint(h));
  int spaced = static_cast<int>(std::nearbyint(h * 2.5 * Factor));
  return a + ((spaced - a) | 1);
}

bool TQuickFont::RenderText(TextRequest& Request) {
  Acquire();
  if (!FEngineFont) return false;
  // The caller's spacing values are overwritten on each call, which is why the spacing setters
  // need not mark the font dirty.
  Request.XSpacing = FXSpacing;
  Request.YSpacing = FYSpacing;
  Request.MaxXSpacing = FMaxXSpacing;
  FEngineFont->Slots->RenderText(FEngineFont, &Request);
  return true;
}

namespace {

// The rectangle the engine measures Text to, all zero without an engine.
TextRequest Measure(TQuickFont& Font, const std::u16string& Text, uint32_t Flags) {
  TextRequest r{};
  // Starts with a very large rectangle that the engine call replaces with the measured one.
  // Without an engine font it has to be zeroed by hand below.
  r.Right = r.Bottom = 1048576;
  // The request borrows the text buffer. After returning, callers may read the rectangle but
  // should not follow Text, which can belong to a temporary.
  r.Text = Text.c_str();
  uint32_t f = (Flags & (textflags::ReturnLayout | textflags::ReturnInk)) ? Flags : Flags | textflags::ReturnLayout;
  // MeasureOnly is added after the mask, so the mask cannot remove it.
  r.Flags = (f & ~kMeasureFlagsDropped) | textflags::MeasureOnly;
  Font.Acquire();
  if (!Font.EngineFont()) {
    r.Right = r.Bottom = 0;
    return r;
  }
  Font.RenderText(r);
  return r;
}

}  // namespace

double TQuickFont::MeasureText(std::u16string_view Text, double& Width, double& Height, uint32_t Flags,
                               uint32_t Options) {
  // A string_view need not end in a null character, and Measure passes on a plain pointer, so the
  // text is copied first.
  std::u16string text(Text);
  TextRequest r = Measure(*this, text, Flags);
  // With Left 2 and Right 40, the width is 40 when bit 0 is set and 38 otherwise.
  Width = (Options & 1) ? r.Right : r.Right - r.Left;
  Height = r.Bottom - r.Top;
  return Height;
}

double TQuickFont::MeasureText(std::string_view Text, double& Width, double& Height, uint32_t Flags,
                               uint32_t Options) {
  return MeasureText(ToEngineText(Text), Width, Height, Flags, Options);
}

void TQuickFont::MeasureTextInt(std::string_view Text, int& Width, int& Height, uint32_t Flags) {
  TextRequest r = Measure(*this, ToEngineText(Text), Flags);
  // Takes the right edge, as MeasureText does with option bit 0, so space left of the text counts
  // towards the width.
  Width = WholePixelWidth(r.Right);
  Height = static_cast<int>(std::nearbyint(r.Bottom));
}

// ---- Module ----

const std::vector<std::string>& FontFolders() { return ModuleWithFolders().Folders; }

// The separator is required because paths are built by plain concatenation; an empty Path becomes
// "/". The new folder is last and so comes first in ResolveFile's backward search. Fonts already
// resolved keep their paths.
void AddFontFolder(const std::string& Path) {
  std::string p = Path;
  if (p.empty() || (p.back() != '/' && p.back() != '\\')) p.push_back(kSeparator);
  ModuleWithFolders().Folders.push_back(p);
}

int WholePixelWidth(double Width) {
  // NaN has to be caught first, since clamp would let it through and converting it to int is
  // undefined. The clamp does the same job for values outside the int range.
  if (std::isnan(Width)) return 0;
  return static_cast<int>(std::clamp(std::ceil(Width), -2147483648.0, 2147483647.0));
}

const TFontArray& SystemFontTable() { return ModuleWithFolders().Table; }

// Face is compared case-sensitively. When nothing matches, File and FoundStyle are left untouched.
int FindSystemFont(const std::string& Face, uint8_t Style, std::string& File, uint8_t& FoundStyle) {
  const TFontArray& table = SystemFontTable();
  std::vector<const TFontRecord*> collected;
  for (const TFontRecord& r : table) {
    if (r.Face != Face) continue;
    if (r.Style == Style) {
      File = r.FileName;
      FoundStyle = r.Style;
      return 1;
    }
    collected.push_back(&r);
  }
  if (collected.empty()) return 0;
  const TFontRecord* best = nullptr;
  int bestDiff = 1 << 30;
  for (const TFontRecord* r : collected) {
    // Compares how many of bold and italic are set, not which: a request for bold accepts an
    // italic entry with difference 0. The strict comparison keeps the first entry on a tie.
    int diff = std::abs(BitCount2(r->Style) - BitCount2(Style));
    if (diff < bestDiff) {
      bestDiff = diff;
      best = r;
    }
  }
  // With no equal count, an entry that is neither bold nor italic is preferred. Asking for bold
  // when only plain and bold italic exist gives two differences of 1, and plain wins whatever the
  // table order.
  if (bestDiff > 0) {
    for (const TFontRecord* r : collected)
      if ((r->Style & 3) == 0) best = r;
  }
  File = best->FileName;
  FoundStyle = best->Style;
  return 2;
}

int FindPreset(const std::string& Name) {
  TFontModule& m = Module();
  // During a build the search runs over the presets registered so far, which is how one preset can
  // copy an earlier one.
  if (!m.PresetsReady && !m.BuildingPresets) BuildPresets();
  std::string upper = Upper(Name);
  for (size_t i = 0; i < m.Presets.size(); ++i)
    if (Upper(m.Presets[i]->Name()) == upper) return static_cast<int>(i);
  return -1;
}

int PresetCount() {
  // Called only for its side effect of building the presets.
  FindPreset("");
  return static_cast<int>(Module().Presets.size());
}

// Does not build the presets itself, so call FindPreset or PresetCount first.
TQuickFont* Preset(int Index) {
  TFontModule& m = Module();
  return Index >= 0 && Index < static_cast<int>(m.Presets.size()) ? m.Presets[Index] : nullptr;
}

void RegisterPreset(TQuickFont* Font) {
  if (!Font) return;
  TFontModule& m = Module();
  std::string upper = Upper(Font->Name());
  for (TQuickFont*& slot : m.Presets) {
    if (Upper(slot->Name()) == upper) {
      // Registering the same object again must not delete it. Reusing the slot keeps the indexes
      // of the other presets valid.
      if (slot != Font) delete slot;
      slot = Font;
      return;
    }
  }
  m.Presets.push_back(Font);
}

void FreePresets() {
  TFontModule& m = Module();
  std::vector<TQuickFont*> presets;
  // The list is emptied before the fonts die, so Preset cannot hand out one being destroyed.
  // Pointers and indexes obtained earlier become invalid.
  presets.swap(m.Presets);
  for (TQuickFont* f : presets) delete f;
  m.PresetsReady = false;
}

namespace {

// Releasing does not alter Live, so the loop is valid. The fonts stay registered and acquire again
// at their next use.
void DropEngineFonts() {
  for (TQuickFont* f : Module().Live) {
    f->ReleaseEngineFont();
  }
}

bool PresetFileExists(const std::string& F) {
  for (const std::string& folder : ModuleWithFolders().Folders)
    if (FileExists(folder + F)) return true;
  return false;
}

// The order matters: SetName copies everything from CopyOf, which must already be registered, and
// the later calls override the name, height and file. The raw setter is used because SetName would
// try to look the new name up.
TQuickFont* NewPreset(const char* Name, const char* CopyOf, float Height, const std::string& File) {
  auto* f = new TQuickFont;
  if (CopyOf) f->SetName(CopyOf);
  f->SetNameRaw(Name);
  f->SetHeight(Height);
  f->ResolveFile(File);
  return f;
}

void BuildPresets() {
  TFontModule& m = Module();
  m.BuildingPresets = true;
  const bool segoe = PresetFileExists("segoeui.ttf");
  const std::string ui = segoe ? "segoeui" : "OpenSans-Regular";
  auto add = [](TQuickFont* f) { RegisterPreset(f); return f; };
  // Makes the extra letter spacing equal to the weight, so a negative weight also tightens the
  // text.
  auto boldSpacing = [](TQuickFont* f, float w) { f->SetWeight(w); f->SetXSpacing(f->Weight()); };

  boldSpacing(add(NewPreset("P_SmallBold", nullptr, 9, ui)), 0.65f);
  TQuickFont* f = add(NewPreset("P_Small", nullptr, 9, ui));
  f->SetWeight(0.1f);
  f->SetXSpacing(segoe ? 0.1 : 0.3);
  f = add(NewPreset("P_Tiny", nullptr, 7, segoe ? "segoeui" : "tahoma"));
  f->SetSharpness(1.5f);
  f->SetAspect(0.8f);
  f->SetWeight(segoe ? 1.0f : 0.7f);
  f->SetXSpacing(segoe ? 2.0 : 1.7);
  // Copies P_Tiny after its tuning, so sharpness, weight and spacing carry over and only the
  // aspect differs.
  add(NewPreset("P_Tiny2", "P_Tiny", 7, segoe ? "segoeui" : "tahoma"))->SetAspect(0.9f);
  f = add(NewPreset("P_Normal", nullptr, 11, ui));
  if (!segoe) {
    f->SetWeight(-0.075f);
    f->SetAspect(0.92f);
  }
  const bool light = PresetFileExists("segoeuisl.ttf");
  f = NewPreset("P_NormalLight", "P_Normal", 11, light ? "segoeuisl" : ui);
  // Without the light face, the normal one is thinned with a negative weight, replacing the values
  // copied from P_Normal.
  if (!light) boldSpacing(f, -0.2f);
  add(f);
  f = NewPreset("P_NormalBold", nullptr, 11, ui);
  boldSpacing(f, 0.5f);
  if (!segoe) f->SetAspect(0.96f);
  add(f);
  add(NewPreset("P_Large", "P_Normal", 13, ui));
  add(NewPreset("P_LargeBold", "P_NormalBold", 13, ui));
  f = NewPreset("P_TitleBar", nullptr, 11, ui);
  boldSpacing(f, 0.5f);
  if (!segoe) f->SetAspect(0.96f);
  add(f);
  add(NewPreset("P_LargeTitleBar", "P_TitleBar", 13, ui));
  boldSpacing(add(NewPreset("P_DigitWheel", nullptr, 18, "OpenSans-CondLight")), 0.2f);
  add(NewPreset("P_Monospaced", nullptr, 11, segoe ? "consola" : "lucon"));
  for (auto [name, file, flags] : {std::tuple{"P_CVGlyphs", "CVGlyphsEx.cvfont", 0x20u},
                                   std::tuple{"P_WebSymbols", "WebSymbols-Regular.otf", 0x120u}}) {
    f = NewPreset(name, nullptr, 16, file);
    // The flags are added to those already set. The raw setter does not mark the font dirty, which
    // is enough here because a new font is dirty already.
    f->SetEngineFlagsRaw(f->EngineFlags() | flags);
    f->SetFilter(QFF_Sharper);
    f->SetHinting(QFH_Internal);
    add(f);
  }
  m.BuildingPresets = false;
  m.PresetsReady = true;
}

}  // namespace
