// Quick fonts: size rules, change notification, presets, file resolution through the font
// folders and the system table, and measuring through the engine.
#include "text/QuickFont.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "platform/services/HelperModule.h"
#include "platform/services/SystemFonts.h"

namespace {

bool EndsWith(const std::string& S, const std::string& Tail) {
  // The length test comes first because the subtraction would wrap round when Tail is longer than
  // S. An empty Tail matches every string.
  return S.size() >= Tail.size() && S.compare(S.size() - Tail.size(), Tail.size(), Tail) == 0;
}

struct TEventCounter {
  int Count = 0;
  // This replaces whatever handler the font had. The handler points at both the counter and the
  // font and stays in the font, so the font must not change again once the counter is gone.
  explicit TEventCounter(TQuickFont& F) {
    F.OnChange = [this, &F](TObject* Sender) {
      EXPECT_EQ(Sender, &F);
      ++Count;
    };
  }
};

TEST(QuickFont, Defaults) {
  TQuickFont f;
  EXPECT_EQ(f.Name(), "arial");
  // The default path is put together from the first font folder and the name; "arial" is not
  // looked up in the system table here, unlike a name given to SetName.
  EXPECT_EQ(f.FontPath(), FontFolders().front() + "arial.ttf");
  EXPECT_EQ(f.Height(), 16);
  EXPECT_FLOAT_EQ(f.Size(), 12);
  EXPECT_EQ(f.Aspect(), 1);
  EXPECT_EQ(f.Sharpness(), 1);
  EXPECT_EQ(f.Filter(), QFF_Default);
  EXPECT_EQ(f.Hinting(), QFH_Default);
  EXPECT_EQ(f.YSpacing(), 1.0);
  EXPECT_EQ(f.MaxXSpacing(), 8.0);
  // -1 means that no colour was chosen, which lets SyncWithFont fill one in later.
  EXPECT_EQ(f.Color(), -1);
  EXPECT_EQ(f.Descriptor().Reserved, 0);
  EXPECT_EQ(f.Descriptor().EngineFlags, 0u);
  // A font constructed with nullptr starts without a name, the state in which SyncWithFont takes
  // over everything from the platform font.
  TQuickFont controlFont(nullptr);
  EXPECT_EQ(controlFont.Name(), "");
}

TEST(QuickFont, SizeAndHeightRules) {
  struct Case {
    bool BySize;
    float Value, Height;
  } cases[] = {{true, 12, 16}, {true, 0, 1}, {true, -9, 12}, {true, 900, 1000},
               {false, -20, 20}, {false, 5000, 1000}, {false, 0.25f, 1}, {false, 10.5f, 10.5f}};
  // Size converts to height by 4/3 and both setters take the magnitude and hold the result within
  // 1 to 1000: size -9 gives 12, size 900 would give 1200 and stops at 1000, height 0.25 rises to
  // 1. Fractions in between are kept, as 10.5 shows.
  for (const Case& c : cases) {
    TQuickFont f;
    if (c.BySize)
      f.SetSize(c.Value);
    else
      f.SetHeight(c.Value);
    EXPECT_EQ(f.Height(), c.Height) << (c.BySize ? "Size " : "Height ") << c.Value;
  }
  TQuickFont f;
  f.SetHeight(11);
  // The height is what is stored and the size is worked out from it: 11 / 1.3333 = 8.25.
  EXPECT_FLOAT_EQ(f.Size(), static_cast<float>(11 / 1.3333333333333333));
}

TEST(QuickFont, SettersNotifyOnlyOnChange) {
  TQuickFont f;
  TEventCounter events(f);
  // These four pass the values a new font already has; size 12 counts as unchanged because it
  // converts to the stored height of 16.
  f.SetAspect(1);
  f.SetSharpness(1);
  f.SetFilter(QFF_Default);
  f.SetSize(12);
  EXPECT_EQ(events.Count, 0);
  f.SetWeight(0.5f);
  f.SetItalic(0.5f);
  f.SetHinting(QFH_None);
  EXPECT_EQ(events.Count, 3);
  f.SetAspect(std::numeric_limits<float>::quiet_NaN());
  f.SetAspect(std::numeric_limits<float>::quiet_NaN());  // a NaN always differs
  EXPECT_EQ(events.Count, 5);
  // The value is limited before it is compared. Comparing -3 itself with the stored 0 would raise
  // an event for nothing.
  f.SetWeightAspect(-3);  // becomes 0, as stored: no change
  EXPECT_EQ(f.WeightAspect(), 0);
  EXPECT_EQ(events.Count, 5);
  f.SetXSpacing(2);
  f.SetYOffset(1);
  EXPECT_EQ(events.Count, 5);  // plain fields
}

TEST(QuickFont, ColourNotifiesButKeepsTheEngineFont) {
  TQuickFont f;
  f.Acquire();
  ASSERT_NE(f.EngineFont(), nullptr);
  TEventCounter events(f);
  // The colour is stored as 0x00BBGGRR: 0x00123456 has red 0x56, green 0x34 and blue 0x12, so
  // ColorARGB gives 0xFF563412. Colour is not part of what the engine font is built from, so Dirty
  // stays false.
  f.SetColor(0x00123456);
  EXPECT_EQ(events.Count, 1);
  EXPECT_FALSE(f.Dirty());
  EXPECT_EQ(f.ColorARGB(), 0xFF563412u);
  f.SetWeight(1);
  EXPECT_TRUE(f.Dirty());
}

TEST(QuickFont, PresetsInOrder) {
  const char* names[] = {"P_SmallBold", "P_Small", "P_Tiny", "P_Tiny2", "P_Normal", "P_NormalLight", "P_NormalBold",
                         "P_Large", "P_LargeBold", "P_TitleBar", "P_LargeTitleBar", "P_DigitWheel", "P_Monospaced",
                         "P_CVGlyphs", "P_WebSymbols"};
  // The count holds only before RegisterPresetReplacesInItsSlot has run, since that test adds a
  // preset which stays for the rest of the process.
  ASSERT_EQ(PresetCount(), 15);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(Preset(i)->Name(), names[i]);
}

TEST(QuickFont, PresetValuesWithoutTheSystemUiFace) {
  struct Case {
    const char* Name;
    float Height, Weight, Aspect, Sharpness;
    double XSpacing;
    const char* File;
  } cases[] = {
      {"P_SmallBold", 9, 0.65f, 1, 1, double(0.65f), "/OpenSans-Regular.ttf"},
      {"P_Small", 9, 0.1f, 1, 1, 0.3, "/OpenSans-Regular.ttf"},
      {"P_Tiny", 7, 0.7f, 0.8f, 1.5f, 1.7, "tahoma.ttf"},
      {"P_Tiny2", 7, 0.7f, 0.9f, 1.5f, 1.7, "tahoma.ttf"},
      {"P_Normal", 11, -0.075f, 0.92f, 1, 0, "/OpenSans-Regular.ttf"},
      {"P_NormalLight", 11, -0.2f, 0.92f, 1, double(-0.2f), "/OpenSans-Regular.ttf"},
      {"P_NormalBold", 11, 0.5f, 0.96f, 1, 0.5, "/OpenSans-Regular.ttf"},
      {"P_Large", 13, -0.075f, 0.92f, 1, 0, "/OpenSans-Regular.ttf"},
      {"P_LargeBold", 13, 0.5f, 0.96f, 1, 0.5, "/OpenSans-Regular.ttf"},
      {"P_TitleBar", 11, 0.5f, 0.96f, 1, 0.5, "/OpenSans-Regular.ttf"},
      {"P_LargeTitleBar", 13, 0.5f, 0.96f, 1, 0.5, "/OpenSans-Regular.ttf"},
      {"P_DigitWheel", 18, 0.2f, 1, 1, double(0.2f), "/OpenSans-CondLight.ttf"},
      {"P_Monospaced", 11, 0, 1, 1, 0, "lucon.ttf"},
      {"P_CVGlyphs", 16, 0, 1, 1, 0, "CVGlyphsEx.cvfont"},
      {"P_WebSymbols", 16, 0, 1, 1, 0, "WebSymbols-Regular.otf"},
  };
  // The values are compared exactly, so a spacing taken over from a float weight is written as
  // double(0.65f) in the table, which is not the same number as 0.65. File names without a leading
  // slash match as a mere tail of the path.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TQuickFont* p = Preset(FindPreset(c.Name));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Height(), c.Height);
    EXPECT_EQ(p->Weight(), c.Weight);
    EXPECT_EQ(p->Aspect(), c.Aspect);
    EXPECT_EQ(p->Sharpness(), c.Sharpness);
    EXPECT_EQ(p->XSpacing(), c.XSpacing);
    EXPECT_EQ(p->YSpacing(), 1.0);
    EXPECT_TRUE(EndsWith(p->FontPath(), c.File)) << p->FontPath();
  }
  EXPECT_EQ(Preset(FindPreset("P_SmallBold"))->XSpacing(), 0.6499999761581421);
  // No tahoma.ttf is found on the system, so the path falls back to the first folder plus the file
  // name.
  EXPECT_EQ(Preset(FindPreset("P_Tiny"))->FontPath(), FontFolders().front() + "tahoma.ttf");
  for (auto [name, flags] : {std::pair{"P_CVGlyphs", 0x20u}, std::pair{"P_WebSymbols", 0x120u}}) {
    TQuickFont* p = Preset(FindPreset(name));
    EXPECT_EQ(p->EngineFlags(), flags);
    EXPECT_EQ(p->Filter(), QFF_Sharper);
    EXPECT_EQ(p->Hinting(), QFH_Internal);
  }
  EXPECT_EQ(Preset(FindPreset("P_Normal"))->EngineFlags(), 0u);
}

TEST(QuickFont, SetNameCopiesAPresetInItsOwnSpelling) {
  TQuickFont f;
  // Set before the counter is attached, so that this change is not counted among the events.
  f.SetColor(0x0000FF);
  TEventCounter events(f);
  f.SetName("p_normal");
  EXPECT_EQ(f.Name(), "P_Normal");
  EXPECT_EQ(f.Height(), 11);
  EXPECT_EQ(f.Aspect(), 0.92f);
  EXPECT_EQ(f.FontPath(), Preset(FindPreset("P_Normal"))->FontPath());
  EXPECT_EQ(f.Color(), 0x0000FF);  // colour is not part of a preset
  // Name, height, aspect and path all change, yet the copy is announced once, after which a
  // listener sees the finished font.
  EXPECT_EQ(events.Count, 1);
  // A preset can be restored from its name alone; any other name needs its values stored beside
  // it.
  EXPECT_FALSE(f.StoresCustomValues());
  f.SetName("Arial");
  EXPECT_TRUE(f.StoresCustomValues());
}

TEST(QuickFont, SetNameResolvesFacesAndFiles) {
  TQuickFont f;
  f.SetName("Arial");
  EXPECT_EQ(f.Name(), "Arial");
  // The face name goes through the system table, which answers with the file of a substitute face.
  EXPECT_TRUE(EndsWith(f.FontPath(), "/LiberationSans-Regular.ttf")) << f.FontPath();
  f.SetName("NoSuchFace");
  // Nothing matches, so the path is only composed and the file need not exist. Drawing and
  // measuring then use the default face.
  EXPECT_EQ(f.FontPath(), FontFolders().front() + "NoSuchFace.ttf");
  f.SetName("DejaVuSansMono");  // a bare file name found in one of the folders
  EXPECT_TRUE(EndsWith(f.FontPath(), "/dejavu/DejaVuSansMono.ttf")) << f.FontPath();
  f.SetName("/no/such/folder/DejaVuSans.ttf");  // missing path: the name is looked up
  EXPECT_TRUE(EndsWith(f.FontPath(), "/dejavu/DejaVuSans.ttf")) << f.FontPath();
}

TEST(QuickFont, MeasuredWidthsRoundUpToWholePixelsAndWholeOnesStay) {
  // Widths round up, so that text is never given less room than it needs: 10.2 becomes 11 and even
  // 1e-9 becomes 1. Rounding -0.3 up gives 0, and 1e12 stops at the largest int instead of
  // overflowing.
  for (auto [width, pixels] : std::vector<std::pair<double, int>>{
           {10.2, 11}, {11.0, 11}, {10.5, 11}, {12.0, 12}, {0.0, 0}, {1e-9, 1}, {-0.3, 0}, {1e12, 2147483647}})
    EXPECT_EQ(WholePixelWidth(width), pixels) << width;
}

// The table holds TrueType and OpenType files only, as the system lists them.
TEST(QuickFont, TheSystemFontTableHoldsOutlineFilesOnly) {
  // The extension is compared without regard to case and only in the last part of the path, so the
  // folder "/f.ttf" does not make "noext" a font.
  for (auto [file, taken] : std::vector<std::pair<const char*, bool>>{
           {"/f/DejaVuSans.ttf", true}, {"/f/Cambria.TTC", true}, {"/f/Web.otf", true}, {"/f/a.pfb", false},
           {"/f/a.pfa", false}, {"/f/a.t1", false}, {"/f/a.pcf.gz", false}, {"/f.ttf/noext", false}})
    EXPECT_EQ(IsTableFontFile(file), taken) << file;
  // With an empty table the loop below would pass without checking anything.
  ASSERT_FALSE(SystemFontTable().empty());
  for (const TFontRecord& r : SystemFontTable()) EXPECT_TRUE(IsTableFontFile(r.FileName)) << r.FileName;
}

TEST(QuickFont, FindSystemFontExactNearestAndAbsent) {
  struct Case {
    const char* Face;
    uint8_t Style;
    int Answer;
    const char* File;
    uint8_t FoundStyle;
  } cases[] = {
      {"Arial", 0, 1, "LiberationSans-Regular.ttf", 0},
      {"Arial", 3, 1, "LiberationSans-BoldItalic.ttf", 3},
      {"Open Sans Light", 1, 2, "OpenSans-LightItalic.ttf", 2},  // one style bit off beats two
      {"Open Sans Light", 3, 2, "OpenSans-Light.ttf", 0},        // no close one: the plain face
      {"Open Sans Extrabold", 0, 2, "OpenSans-ExtraBold.ttf", 1},
      {"open sans", 0, 0, "", 0},  // faces compare case-sensitively
      {"tahoma", 0, 0, "", 0},
  };
  // An answer of 1 means the face in the very style asked for, 2 the same face in another style,
  // and 0 no such face. FoundStyle tells the caller which style the file really has, so that the
  // rest can be imitated.
  for (const Case& c : cases) {
    std::string file;
    // No case expects 99, so a style that was never written shows up as a failure.
    uint8_t style = 99;
    EXPECT_EQ(FindSystemFont(c.Face, c.Style, file, style), c.Answer) << c.Face;
    // When nothing was found, file and style carry no answer and are not looked at.
    if (c.Answer) {
      EXPECT_TRUE(EndsWith(file, std::string("/") + c.File)) << c.Face << ": " << file;
      EXPECT_EQ(style, c.FoundStyle) << c.Face;
    }
  }
}

TEST(QuickFont, AssignFromPlatformFont) {
  struct Case {
    TPlatformFontInfo Font;
    const char* Name;
    float Height, Weight, Aspect;
  } cases[] = {
      {{"Tahoma", 7, 9, true, false, 0}, "P_SmallBold", 9, 0.65f, 1},
      {{"Tahoma", 8, -10, false, false, 0}, "P_Small", 9, 0.1f, 1},
      {{"Tahoma", 9, 12, false, false, 0}, "P_Normal", 11, -0.075f, 0.92f},
      {{"MS Sans Serif", 8, 20, true, false, 0}, "P_Normal", 11, -0.075f, 0.92f},
      {{"Arial", 9, 12, true, false, 0}, "P_NormalBold", 11, 0.5f, 0.96f},
      {{"Segoe UI", 9, 12, false, false, 0}, "segoeui", 13, 0, 0.96f},
      {{"Arial", 8, 10, false, false, 0}, "Arial", 9, 0, 0.96f},
      {{"Arial", 8, 14, true, true, 0}, "Arial", 14, 0.33333334f, 1},
  };
  // The height, taken as a magnitude, picks the Tahoma preset: 9 and -10 give the small ones, 12
  // the normal one. MS Sans Serif becomes P_Normal even when bold, while Arial turns into a preset
  // at 12 but keeps its own name at 10 and 14.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Font.Name + " " + std::to_string(c.Font.Height));
    TQuickFont f;
    TPlatformFontInfo info = c.Font;
    // The colour is set on a copy, as the table is const, and must come through on every path,
    // preset or not.
    info.Color = 0x00336699;
    f.AssignFromFont(info);
    EXPECT_EQ(f.Name(), c.Name);
    EXPECT_EQ(f.Height(), c.Height);
    EXPECT_EQ(f.Weight(), c.Weight);
    EXPECT_EQ(f.Aspect(), c.Aspect);
    EXPECT_EQ(f.Color(), 0x00336699);
  }
  TQuickFont italic;
  italic.AssignFromFont({"Arial", 8, 14, false, true, 0});
  // The table above has no column for the slant, so it is checked here: italic becomes a slant of
  // 0.5.
  EXPECT_EQ(italic.Italic(), 0.5f);
}

TEST(QuickFont, SyncWithFont) {
  TPlatformFontInfo info{"Tahoma", 8, 11, false, false, 0x00112233};
  TQuickFont f(nullptr);
  // The cast picks one of the overloads, since a bare nullptr would fit both pointer types. A null
  // font leaves everything as it was.
  f.SyncWithFont(static_cast<const TFont*>(nullptr));
  EXPECT_EQ(f.Name(), "");
  f.SyncWithFont(&info);
  EXPECT_EQ(f.Name(), "P_Normal");
  EXPECT_EQ(f.Color(), 0x00112233);
  TQuickFont named;
  named.SyncWithFont(&info);  // has a name: only its missing colour is taken
  EXPECT_EQ(named.Name(), "arial");
  EXPECT_EQ(named.Color(), 0x00112233);
  info.Color = 0x00445566;
  // The colour was filled in by the first call, so it is no longer missing and the new one is
  // ignored.
  named.SyncWithFont(&info);
  EXPECT_EQ(named.Color(), 0x00112233);
}

TEST(QuickFont, CopyFromTakesColourButNotTheEvent) {
  TQuickFont a, b;
  a.SetName("P_Large");
  a.SetColor(0x00ABCDEF);
  a.SetYOffset(1.5);
  // The counter hangs on b, the target. If the copy took over the empty handler of a as well, no
  // event would arrive and OnChange would end up empty.
  TEventCounter events(b);
  b.CopyFrom(a);
  EXPECT_EQ(events.Count, 1);
  EXPECT_EQ(b.Color(), 0x00ABCDEF);
  EXPECT_EQ(b.Name(), "P_Large");
  EXPECT_EQ(b.YOffset(), 1.5);
  // Comparing raw bytes covers every field of the descriptor, including any added later, and any
  // padding too.
  EXPECT_EQ(std::memcmp(&a.Descriptor(), &b.Descriptor(), sizeof(FontDescriptor)), 0);
  EXPECT_TRUE(b.OnChange);
}

TEST(QuickFont, RegisterPresetReplacesInItsSlot) {
  int before = PresetCount();
  // The font is handed to the preset list and not deleted here; mine is not touched again once its
  // successor is registered.
  auto* mine = new TQuickFont;
  mine->SetNameRaw("P_TestOnly");
  mine->SetHeight(33);
  RegisterPreset(mine);
  EXPECT_EQ(PresetCount(), before + 1);
  auto* again = new TQuickFont;
  // Only the case differs, and preset names compare without case, so this one takes over the slot.
  // Slots count from 0, which makes the index of the added preset equal to the old count.
  again->SetNameRaw("p_testonly");
  RegisterPreset(again);
  EXPECT_EQ(PresetCount(), before + 1);
  EXPECT_EQ(Preset(before), again);
}

TEST(QuickFont, AFileFoundOnlyInALaterFolderIsTakenFromThere) {
  std::string dir = std::string(POISE_BINARY_DIR) + "/test-fonts";
  std::filesystem::create_directories(dir);
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the font looks for it.
  std::ofstream(dir + "/OnlyHere.ttf") << "not really a font";
  // The folder goes to the end of the search list with a slash added, and it stays there for the
  // tests that follow.
  AddFontFolder(dir);
  EXPECT_EQ(FontFolders().back(), dir + "/");
  TQuickFont f;
  f.SetName("OnlyHere");
  EXPECT_EQ(f.FontPath(), dir + "/OnlyHere.ttf");
  double w = 0, h = 0;
  f.MeasureText("drawn with the default face", w, h, 0);  // an unreadable file falls back silently
  EXPECT_GT(w, 0);
}

TEST(QuickFont, AssignFromTheCanvasFont) {
  TFont font;
  font.SetName("Tahoma");
  font.SetHeight(9);
  font.SetStyle({TFontStyle::fsBold});
  font.SetColor(0x00010203);
  TQuickFont f;
  f.AssignFromFont(font);
  EXPECT_EQ(f.Name(), "P_SmallBold");
  EXPECT_EQ(f.Color(), 0x00010203);
  TQuickFont control(nullptr);
  control.SyncWithFont(&font);
  EXPECT_EQ(control.Name(), "P_SmallBold");
}

TEST(QuickFont, MeasuresWithTheEngine) {
  TQuickFont f;
  f.SetName("P_Normal");
  double w = 0, h = 0;
  EXPECT_GT(f.LineHeight(), 11);
  double height = f.MeasureText("STATUS", w, h, 0);
  EXPECT_EQ(height, h);
  EXPECT_GT(w, 25);
  EXPECT_LT(w, 60);
  double right = 0;
  // With the last argument at 1 the width is the one MeasureTextInt rounds up: 41.2 would become
  // 42. The height is rounded to the nearest whole number instead.
  f.MeasureText("STATUS", right, h, 0, 1);
  int wi = 0, hi = 0;
  f.MeasureTextInt("STATUS", wi, hi, 0);
  EXPECT_EQ(wi, static_cast<int>(std::ceil(right)));
  EXPECT_EQ(hi, static_cast<int>(std::nearbyint(h)));
  double w2 = 0;
  f.MeasureText("STATUS STATUS", w2, h, 0);
  // Two words and the space between them must be wider than twice one word.
  EXPECT_GT(w2, 2 * w);
  double lines = 0;
  f.MeasureText("A\nB", w2, lines, 0);
  // h still holds the height of the single line measured just before, so the second line must add
  // exactly one line height.
  EXPECT_NEAR(lines - h, f.LineHeight(), 1e-6);
}

TEST(QuickFont, SpacedLineHeightAddsAnOddAmount) {
  TQuickFont f;
  f.SetName("P_Normal");
  double h = f.LineHeight();
  for (float factor : {0.f, 0.4f, 1.f}) {
    int a = static_cast<int>(std::nearbyint(h));
    // Setting the lowest bit makes the added amount odd, for negative values too. With a line
    // height of 15, factor 0 adds -15 and gives 0, factor 0.4 adds 0 | 1 and gives 16, and factor
    // 1 rounds 37.5 to 38, adds 23 and gives 38.
    int expected = a + ((static_cast<int>(std::nearbyint(h * 2.5 * factor)) - a) | 1);
    EXPECT_EQ(f.SpacedLineHeight(factor), expected) << factor;
    EXPECT_EQ((f.SpacedLineHeight(factor) - a) & 1, 1);
  }
}

TEST(QuickFont, WithoutTheHelperModuleTextIsEmpty) {
  TQuickFont f;
  f.SetName("P_Normal");
  f.Acquire();
  ASSERT_NE(f.EngineFont(), nullptr);
  // Even a failed load drops the module in use, so engine fonts that came from it have to be let
  // go first; a pointer kept past that would dangle.
  EXPECT_FALSE(LoadHelperModule("/no/such/PoiseHelper.so"));
  EXPECT_EQ(f.EngineFont(), nullptr);  // taken away before the module went
  // Starting at 1 shows that the measuring really writes the zero and does not just leave the
  // variables alone.
  double w = 1, h = 1;
  EXPECT_EQ(f.MeasureText("STATUS", w, h, 0), 0);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(f.LineHeight(), 0);
  // The line height is 0 here, and 0 | 1 still adds one.
  EXPECT_EQ(f.SpacedLineHeight(1), 1);
  ASSERT_TRUE(LoadHelperModule(DefaultHelperModulePath()));
  // The same font object works again with no setter called, so it fetches a new engine font by
  // itself once a module is back.
  EXPECT_GT(f.LineHeight(), 0);
}

}  // namespace
