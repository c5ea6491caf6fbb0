// Line layout of the font engine: accelerator prefixes, paragraphs, word wrap, ellipses,
// alignment and vertical placement, from the advances the font answers. Pure arithmetic,
// no rasterising.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TLayoutLine {
  std::u32string Text;
  double X = 0;         // left end of the pen
  double Baseline = 0;  // y of the baseline
  double Width = 0;     // sum of the advances
  int Underline = -1;   // index in Text of the accelerator character, -1 none
};

struct TLayoutBox {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct TLayoutMetrics {
  double Ascent = 0;      // above the baseline, positive
  double Descent = 0;     // below the baseline, positive
  double LineHeight = 0;  // baseline to baseline before YSpacing
};

// Advance of one character including the letter spacing.
using TAdvanceFunc = std::function<double(char32_t)>;

// UTF-16 (NUL-terminated or up to its size) to code points; lone surrogates become U+FFFD.
std::u32string DecodeUtf16(std::u16string_view Text);

// Removes accelerator marks: "&x" marks x, "&&" is one "&". Answers the marked index or -1.
int StripPrefix(std::u32string& Text);

std::vector<TLayoutLine> LayoutText(std::u32string_view Text, int Underline, uint32_t Flags, const TLayoutBox& Box,
                                    const TLayoutMetrics& Metrics, double YSpacing, const TAdvanceFunc& Advance);

// The box the lines' pens and line heights cover.
TLayoutBox LayoutExtent(const std::vector<TLayoutLine>& Lines, const TLayoutMetrics& Metrics);
