// Pictures with text against their goldens. The Linux build drew the goldens' text, so
// there a picture is its golden within 1 (golden::Compare). The Windows build's glyphs are
// the system's outlines through another rasteriser: there it is the golden but for the text
// inside its boxes (TextTolerance.h), and the figures and failures are the test's own.
#pragma once

#include <string>
#include <vector>

#include "tests/support/GoldenImage.h"
#include "tests/support/TextTolerance.h"

namespace golden {

// The editor's captions, each with two pixels of its background around the ink both builds
// draw (measured at 96 PPI: 3.8 % of the picture differs, 38 % of the boxes, ink within 6 %;
// at 192 PPI: 2.3 %, 23 %, ink within 4 %).
inline const std::vector<texttolerance::TTextBox> kEditorTextBoxes96 = {
    {"STATUS", 90, 8, 135, 19}, {"Off", 26, 17, 48, 28}, {"On", 26, 31, 44, 42}};
inline const std::vector<texttolerance::TTextBox> kEditorTextBoxes192 = {
    {"STATUS", 180, 16, 270, 38}, {"Off", 52, 34, 96, 56}, {"On", 52, 62, 88, 84}};

inline texttolerance::TPixels Colours(const TPicture& P) {
  texttolerance::TPixels p{P.Width, P.Height, {}};
  for (uint32_t pixel : P.Pixels) p.Pixels.push_back(pixel & 0xFFFFFF);
  return p;
}

// Empty when Actual is its golden as the build can draw it. Only the Windows build needs
// the boxes; its pictures are opaque.
inline std::string CompareText(const std::string& Name, const TPicture& Actual,
                               [[maybe_unused]] const std::vector<texttolerance::TTextBox>& Boxes) {
#ifdef _WIN32
  const std::string goldenPath = std::string(POISE_SOURCE_DIR) + "/tests/golden/" + Name + ".png";
  TPicture expected;
  if (!ReadPng(goldenPath, expected)) return "no golden " + goldenPath;
  texttolerance::ExpectTextRasteriserOnly(Name, Colours(Actual), Colours(expected), Boxes);
  return "";
#else
  return Compare(Name, Actual);
#endif
}

// The boxes of the text in Picture where it differs from NoText, the same picture without it.
inline std::vector<texttolerance::TTextBox> InkBoxes(const std::string& Name, const TPicture& Picture,
                                                     const TPicture& NoText) {
  return texttolerance::InkBoxes(Name, Colours(Picture), Colours(NoText));
}

}  // namespace golden
