// The helper module on Windows: the system's glyph outlines through the same engine lay
// text out exactly as FreeType does on Linux (the figures below are the Linux build's) and
// draw it within a pixel of it; only the rasterised edges differ. Runs under Wine, whose
// drive Z: is the Linux root with Debian's font packages.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/services/HelperAbi.h"

namespace {

const std::string kFonts = "Z:/usr/share/fonts/truetype/";

// Loads the module for one test and unloads it at the end, so every font or clock taken from it
// must be done with before this object goes. Module is null when loading fails, which each test
// checks first.
struct THelper {
  HMODULE Module = LoadLibraryW(L"PoiseHelper.dll");
  template <class T>
  T Export(const char* Name) const {
    // The step through void* keeps compilers such as GCC from warning about a cast between unlike
    // function types.
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(Module, Name)));
  }
  ~THelper() {
    if (Module) FreeLibrary(Module);
  }
};

struct TCase {
  const char* File;
  float Height;
  float Weight;
  float LineHeight;
  double Width;             // the layout box of the text
  // The ink box in the drawn picture, which includes the origin of 2: in the first case 2 +
  // 156.041 is about 158, the right edge.
  int InkLeft, InkTop, InkRight, InkBottom;
  double Mass;              // the summed coverage, in pixels
};

// Measured on Linux with FreeType (light hinting) for the text below.
const TCase kCases[] = {
    {"open-sans/OpenSans-Regular.ttf", 11, 0, 15, 156.041, 2, 6, 158, 14, 318.3},
    {"open-sans/OpenSans-Regular.ttf", 24, 0.6f, 33, 340.453, 3, 10, 343, 28, 1755.2},
    {"open-sans/OpenSans-CondLight.ttf", 13.5f, 0, 18, 131.131, 2, 7, 133, 17, 235.1},
    {"liberation2/LiberationSans-Regular.ttf", 9, 0, 10, 131.559, 2, 4, 134, 11, 233.3},
    {"liberation2/LiberationSans-Bold.ttf", 24, 0.6f, 28, 364.137, 2, 6, 367, 24, 2666.7},
};
const char16_t* const kText = u"STATUS Kelvo Poise 0.25 &Reset";

FontDescriptor Descriptor(float Height, float Weight) {
  FontDescriptor d{};
  d.Height = Height;
  d.Aspect = 1;
  d.Weight = Weight;
  d.Sharpness = 1;
  d.Filter = 1;
  d.Hinting = 1;
  return d;
}

TEST(FontEngine, LaysOutAsOnLinuxAndDrawsWithinAPixel) {
  THelper helper;
  ASSERT_NE(helper.Module, nullptr);
  for (const char* name : kHelperExportNames) EXPECT_NE(GetProcAddress(helper.Module, name), nullptr) << name;
  auto acquire = helper.Export<TFontCacheAcquireFont>("FontCache_AcquireFont");
  // Comes after the export checks, so these run even where the fonts are out of reach.
  if (GetFileAttributesA((kFonts + kCases[0].File).c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "the Linux font packages are not reachable as " << kFonts;
  for (const TCase& c : kCases) {
    SCOPED_TRACE(std::string(c.File) + " " + std::to_string(c.Height));
    FontDescriptor d = Descriptor(c.Height, c.Weight);
    TEngineFont* font = acquire((kFonts + c.File).c_str(), &d);
    TEngineFontMetrics metrics{};
    font->Slots->GetMetrics(font, &metrics);
    EXPECT_EQ(metrics.LineHeight, c.LineHeight);

    // The rectangle is both input and output: 400 is the room offered, and after the call Right -
    // Left is the width of the layout. No Bits are set, as nothing is drawn.
    TextRequest measure{};
    measure.Text = kText;
    measure.Right = 400;
    measure.Bottom = 60;
    measure.Flags = textflags::MeasureOnly | textflags::ReturnLayout;
    font->Slots->RenderText(font, &measure);
    EXPECT_NEAR(measure.Right - measure.Left, c.Width, 0.001);

    // Opaque black under white text makes a pixel's low byte its coverage, 0 to 255, which the sum
    // below turns into pixels: two at half coverage count as about one.
    std::vector<uint32_t> pixels(400 * 60, 0xFF000000);
    TextRequest draw{};
    draw.Text = kText;
    draw.Bits = reinterpret_cast<uint8_t*>(pixels.data());
    draw.Stride = 400 * 4;
    draw.ClipWidth = 400;
    draw.ClipHeight = 60;
    draw.Left = 2;
    draw.Top = 2;
    draw.Right = 398;
    draw.Bottom = 58;
    draw.Colour = 0xFFFFFFFF;
    draw.Opacity = 256;
    draw.Flags = textflags::ReturnInk;
    font->Slots->RenderText(font, &draw);
    EXPECT_NEAR(draw.Left, c.InkLeft, 1);
    EXPECT_NEAR(draw.Top, c.InkTop, 1);
    EXPECT_NEAR(draw.Right, c.InkRight, 1);
    EXPECT_NEAR(draw.Bottom, c.InkBottom, 1);
    double mass = 0;
    for (uint32_t p : pixels) mass += (p & 0xFF) / 255.0;
    EXPECT_NEAR(mass, c.Mass, c.Mass * 0.1);
    font->Slots->Release(font);
  }
}

TEST(FontEngine, AFileThatCannotBeReadGetsTheDefaultFace) {
  THelper helper;
  ASSERT_NE(helper.Module, nullptr);
  auto acquire = helper.Export<TFontCacheAcquireFont>("FontCache_AcquireFont");
  FontDescriptor d = Descriptor(16, 0);
  // The first path names no file and the last one a text file that is no font, so a failed read
  // and a failed parse must both end in a usable face.
  for (const char* path : {"Z:/nowhere/none.ttf", "", "Z:/etc/hostname"}) {
    TEngineFont* font = acquire(path, &d);
    ASSERT_NE(font, nullptr);
    TEngineFontMetrics metrics{};
    font->Slots->GetMetrics(font, &metrics);
    EXPECT_GT(metrics.LineHeight, 10) << path;
    font->Slots->Release(font);
  }
}

TEST(FontEngine, TheAnimationClockStepsByHand) {
  THelper helper;
  ASSERT_NE(helper.Module, nullptr);
  TAnimTimer* clock = helper.Export<TAcquireSharedAnimTimer>("AcquireSharedAnimTimer")();
  int frames = 0;
  // The test waits for no real time: each Step call runs the callback once, so two calls make two
  // frames.
  clock->Slots->SetFixedInterval(clock, 16);
  EXPECT_EQ(clock->Slots->AddCallback(clock, [](void* count) { ++*static_cast<int*>(count); }, &frames, 0), 1);
  clock->Slots->Step(clock);
  clock->Slots->Step(clock);
  EXPECT_EQ(frames, 2);
  // The pointer given as callback data is also the key for removal. It is taken off here because
  // frames is a local that the shared clock must not keep.
  clock->Slots->RemoveObject(clock, &frames);
  EXPECT_EQ(clock->Slots->CallbackCount(clock), 0);
}

}  // namespace
