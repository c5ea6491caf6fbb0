// poise-host.exe editor under Wine: the scripts the Linux build plays print the same lines
// here, and the editor's picture is the Linux golden but where the text rasteriser draws:
// glyph outlines come from the system here and from FreeType there, and their hinting puts
// stems and edges a pixel apart at these sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/vcl/PngImage.h"
#include "platform/vcl/Streams.h"
#include "tests/support/EditorScripts.h"
// The system's headers after ours: they make macros of names our headers declare.
#include <windows.h>

namespace {

struct TRun {
  DWORD Status = 1;
  std::string Out;  // standard output and error, line ends as '\n'
};

std::wstring Wide(const std::string& Text) { return std::wstring(Text.begin(), Text.end()); }

std::filesystem::path ProgramFolder() {
  wchar_t file[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, file, MAX_PATH);
  return std::filesystem::path(std::wstring(file, length)).parent_path();
}

// poise-host.exe beside this program, run in Folder with "editor" and Arguments.
TRun RunEditor(const std::vector<std::string>& Arguments, const std::filesystem::path& Folder) {
  std::wstring command = L"\"" + (ProgramFolder() / L"poise-host.exe").wstring() + L"\" editor";
  for (const std::string& a : Arguments) command += L" \"" + Wide(a) + L"\"";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE reader = nullptr, writer = nullptr;
  TRun run;
  if (!CreatePipe(&reader, &writer, &inherit, 0)) return run;
  SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = start.hStdError = writer;
  PROCESS_INFORMATION process{};
  const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      Folder.wstring().c_str(), &start, &process);
  CloseHandle(writer);
  if (started) {
    // The pipe never ends while the desktop process that poise-host may start holds the
    // handle it inherited: what is in it is read until poise-host itself has ended.
    auto drain = [&] {
      DWORD waiting = 0, n = 0;
      char buffer[4096];
      while (PeekNamedPipe(reader, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0 &&
             ReadFile(reader, buffer, std::min<DWORD>(waiting, sizeof buffer), &n, nullptr) && n > 0)
        run.Out.append(buffer, n);
    };
    while (WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) drain();
    drain();
    GetExitCodeProcess(process.hProcess, &run.Status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(reader);
  std::erase(run.Out, '\r');
  return run;
}

class HostEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    FFolder = ProgramFolder() / (std::string("host-editor-") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(FFolder);
    std::filesystem::create_directories(FFolder);
  }
  void TearDown() override { std::filesystem::remove_all(FFolder); }
  std::filesystem::path FFolder;
};

TEST_F(HostEditor, TheScriptsPrintTheLinuxBuildsLines) {
  for (const char* name : kEditorScripts) {
    const TEditorScript script = ReadEditorScript(name);
    ASSERT_FALSE(script.Arguments.empty()) << name;
    const TRun r = RunEditor(script.Arguments, FFolder);
    EXPECT_EQ(r.Status, 0u) << name;
    EXPECT_EQ(r.Out, script.Expected) << name;
  }
}

// Pixels 0x00RRGGBB, row by row; empty when the file cannot be read.
struct TPixels {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t At(int X, int Y) const { return Pixels[static_cast<size_t>(Y) * Width + X]; }
};

TPixels ReadPicture(const std::string& Path) {
  TPixels p;
  try {
    TFileStream file(Path, TFileMode::fmOpenRead);
    TPngImage png;
    png.LoadFromStream(file);
    const int channels = png.HasAlpha() ? 4 : 3;
    p.Width = png.Width(), p.Height = png.Height();
    for (int y = 0; y < p.Height; ++y) {
      const uint8_t* row = png.Scanline(y);
      for (int x = 0; x < p.Width; ++x, row += channels)
        p.Pixels.push_back(uint32_t{row[2]} << 16 | uint32_t{row[1]} << 8 | row[0]);
    }
  } catch (const std::exception& e) {
    ADD_FAILURE() << Path << ": " << e.what();
  }
  return p;
}

int Difference(uint32_t A, uint32_t B) {
  int d = 0;
  for (int shift = 0; shift < 24; shift += 8)
    d = std::max(d, std::abs(static_cast<int>((A >> shift) & 0xFF) - static_cast<int>((B >> shift) & 0xFF)));
  return d;
}

int Brightness(uint32_t P) { return static_cast<int>((P >> 16 & 0xFF) + (P >> 8 & 0xFF) + (P & 0xFF)); }

// The editor's captions at 96 PPI, each with two pixels of its background around the ink
// both builds draw. Left, top, right, bottom; right and bottom exclusive.
struct TTextBox {
  const char* Text;
  int Left, Top, Right, Bottom;
  bool Contains(int X, int Y) const { return X >= Left && X < Right && Y >= Top && Y < Bottom; }
};
constexpr TTextBox kTextBoxes[] = {{"STATUS", 90, 8, 135, 19}, {"Off", 26, 17, 48, 28}, {"On", 26, 31, 44, 42}};

// Limits. Outside the captions both builds draw with the same code: nothing may differ
// there by more than the 1 that a golden may be off elsewhere. Inside, a stem or edge that
// the hinting puts a pixel apart turns full coverage into none: any pixel may then differ
// by up to the caption's own contrast against its background, but by no more. Such moves
// leave the amount of ink alike; a missing, doubled, bolder or other text does not, so each
// caption's ink (its brightness above the background, summed) stays within 15 % of the
// Linux build's. And at most 5 % of the picture may differ: the captions' boxes are 10 % of
// it, so at least half of their pixels agree (measured: 3.8 % of the picture, 38 % of the
// boxes, ink within 6 %).
constexpr double kMostDifferingShare = 0.05;
constexpr double kInkTolerance = 0.15;

TEST_F(HostEditor, ThePictureIsTheLinuxGoldenButForTheTextsRasteriser) {
  for (const TEditorPicture& c : kEditorPictures) {
    std::vector<std::string> arguments;
    if (*c.Steps) arguments.push_back(c.Steps);
    arguments.insert(arguments.end(), {"--png", "p.png"});
    const TRun r = RunEditor(arguments, FFolder);
    ASSERT_EQ(r.Status, 0u) << c.Steps << ": " << r.Out;
    const TPixels windows = ReadPicture((FFolder / "p.png").string());
    const TPixels linux = ReadPicture(std::string(POISE_SOURCE_DIR) + "/tests/golden/" + c.Golden + ".png");
    ASSERT_EQ(windows.Width, linux.Width);
    ASSERT_EQ(windows.Height, linux.Height);
    ASSERT_FALSE(linux.Pixels.empty());

    int differing = 0, largest = 0, outside = 0;
    int left = windows.Width, top = windows.Height, right = 0, bottom = 0;
    for (int y = 0; y < windows.Height; ++y)
      for (int x = 0; x < windows.Width; ++x) {
        const int d = Difference(windows.At(x, y), linux.At(x, y));
        if (d == 0) continue;
        ++differing;
        largest = std::max(largest, d);
        left = std::min(left, x), top = std::min(top, y), right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
        const bool inText = std::any_of(std::begin(kTextBoxes), std::end(kTextBoxes),
                                        [&](const TTextBox& b) { return b.Contains(x, y); });
        if (!inText && d > 1) ++outside;
      }
    const double share = static_cast<double>(differing) / (windows.Width * windows.Height);
    std::printf("%s after \"%s\": %d of %d pixels differ (%.2f %%), the largest by %d, within %d,%d-%d,%d; "
                "outside the captions %d\n",
                c.Golden, c.Steps, differing, windows.Width * windows.Height, share * 100, largest, left, top, right,
                bottom, outside);
    EXPECT_EQ(outside, 0) << c.Golden;
    EXPECT_LE(share, kMostDifferingShare) << c.Golden;

    for (const TTextBox& b : kTextBoxes) {
      const uint32_t background = linux.At(b.Left, b.Top);
      int contrast = 0, worst = 0;
      long inkWindows = 0, inkLinux = 0;
      for (int y = b.Top; y < b.Bottom; ++y)
        for (int x = b.Left; x < b.Right; ++x) {
          contrast = std::max(contrast, Difference(linux.At(x, y), background));
          worst = std::max(worst, Difference(windows.At(x, y), linux.At(x, y)));
          inkWindows += Brightness(windows.At(x, y)) - Brightness(background);
          inkLinux += Brightness(linux.At(x, y)) - Brightness(background);
        }
      const double ink = static_cast<double>(inkWindows) / static_cast<double>(inkLinux);
      std::printf("  \"%s\": largest difference %d against a contrast of %d, ink %.3f of the Linux build's\n", b.Text,
                  worst, contrast, ink);
      EXPECT_LE(worst, contrast) << c.Golden << " " << b.Text;
      EXPECT_NEAR(ink, 1.0, kInkTolerance) << c.Golden << " " << b.Text;
    }
    std::fflush(stdout);
  }
}

}  // namespace
