// Lines are laid out on doubles; only the rasteriser snaps to pixels. Word wrap breaks at
// spaces and inside a word only when the word alone is wider than the box; ellipses shorten
// a line until it and the ellipsis fit.
#include "platform/services/helper/TextLayout.h"

#include <algorithm>

#include "platform/services/HelperAbi.h"

namespace {

// Turns text into positioned lines. LayoutText cuts the text into paragraphs, optionally wraps and
// shortens them, then works out the block's height, its top and each line's start. DecodeUtf16 and
// StripPrefix prepare the text beforehand, and LayoutExtent measures the finished lines. Widths
// come from the caller's advance function, and an underlined character is carried as an index that
// is shifted or dropped whenever the text around it is cut.
constexpr char32_t kEllipsis = U'\u2026';

double Measure(std::u32string_view s, const TAdvanceFunc& Advance) {
  double w = 0;
  for (char32_t c : s) w += Advance(c);
  return w;
}

// Moves the underline index with the text: in two spaces followed by "ab", index 3 becomes 1. An
// index that falls outside what remains becomes -1.
void TrimSpaces(std::u32string& s, int& underline) {
  size_t end = s.find_last_not_of(U' ');
  s.erase(end == std::u32string::npos ? 0 : end + 1);
  size_t start = s.find_first_not_of(U' ');
  if (start == std::u32string::npos) start = s.size();
  s.erase(0, start);
  if (underline >= 0) underline -= static_cast<int>(start);
  if (underline < 0 || underline >= static_cast<int>(s.size())) underline = -1;
}

struct TPiece {
  std::u32string Text;
  int Underline = -1;
};

// Breaks one paragraph into lines no wider than Width.
void Wrap(const TPiece& Para, double Width, const TAdvanceFunc& Advance, std::vector<TPiece>& Out) {
  const std::u32string& s = Para.Text;
  // The count on entry shows at the end whether this paragraph has produced a line.
  size_t lineStart = 0, pos = 0, before = Out.size();
  double lineWidth = 0;
  auto emit = [&](size_t from, size_t to) {
    // An underline before this line comes out negative here, and TrimSpaces turns it into -1.
    TPiece p{s.substr(from, to - from), Para.Underline >= 0 ? Para.Underline - static_cast<int>(from) : -1};
    if (p.Underline >= static_cast<int>(p.Text.size())) p.Underline = -1;
    TrimSpaces(p.Text, p.Underline);
    Out.push_back(std::move(p));
  };
  while (pos < s.size()) {
    // The next word with the spaces before it.
    size_t wordEnd = pos;
    while (wordEnd < s.size() && s[wordEnd] == U' ') ++wordEnd;
    while (wordEnd < s.size() && s[wordEnd] != U' ') ++wordEnd;
    double w = Measure(std::u32string_view(s).substr(pos, wordEnd - pos), Advance);
    // The first word of a line is accepted whatever its width; otherwise a word too wide for the
    // box would be put off for ever.
    if (lineWidth + w <= Width || pos == lineStart) {
      if (lineWidth + w > Width) {
        // A word wider than the box on its own: break it between characters.
        size_t i = pos;
        double acc = lineWidth;
        for (; i < wordEnd; ++i) {
          double a = Advance(s[i]);
          // The test on i leaves at least one character on each line, even in a box narrower than
          // that. With Width 25 and advances of 10, "abcde" emits "ab" and "cd", and "e" stays on
          // the open line.
          if (acc + a > Width && i > lineStart) {
            emit(lineStart, i);
            lineStart = i;
            acc = 0;
          }
          acc += a;
        }
        lineWidth = acc;
      } else {
        lineWidth += w;
      }
      pos = wordEnd;
    } else {
      // The word does not fit: close the line before it and skip the spaces, then measure it
      // afresh. With Width 50 and advances of 10, "aaa bbb" gives "aaa" and restarts at index 4.
      emit(lineStart, pos);
      lineStart = pos;
      while (lineStart < s.size() && s[lineStart] == U' ') ++lineStart;
      pos = lineStart;
      lineWidth = 0;
    }
  }
  // An empty paragraph still yields one empty line, which keeps blank lines in the text. Trailing
  // spaces after a closed line add none.
  if (lineStart < s.size() || Out.size() == before) emit(lineStart, s.size());
}

// Shortens Line until it fits Width with an ellipsis at its end, start or middle.
void Ellipsize(TPiece& Line, double Width, uint32_t Flags, const TAdvanceFunc& Advance) {
  std::u32string& s = Line.Text;
  if (Measure(s, Advance) <= Width) return;
  double e = Advance(kEllipsis);
  // The cut shifts or removes characters, so the index would no longer point at the right one.
  Line.Underline = -1;
  if (Flags & textflags::PathEllipsis) {
    // Keep the last path component; cut the head before it from its end.
    size_t slash = s.find_last_of(U"/\\");
    // The slash stays with the tail; without one, the text is split in the middle. With Width 130
    // and advances of 10, "C:/docs/file.txt" keeps "C:/" and "/file.txt" around the ellipsis. The
    // tail loses characters from its front only after the head is used up.
    size_t tail = slash == std::u32string::npos ? s.size() / 2 : slash;
    std::u32string head = s.substr(0, tail), rest = s.substr(tail);
    double restWidth = Measure(rest, Advance);
    while (!head.empty() && Measure(head, Advance) + e + restWidth > Width) head.pop_back();
    while (head.empty() && !rest.empty() && e + Measure(rest, Advance) > Width) rest.erase(0, 1);
    s = head + kEllipsis + rest;
  } else if (Flags & textflags::StartEllipsis) {
    while (!s.empty() && Measure(s, Advance) + e > Width) s.erase(0, 1);
    s.insert(s.begin(), kEllipsis);
  } else {
    // Keeps characters while they and the ellipsis fit, then drops spaces left before it. A box
    // too narrow for even one leaves the ellipsis alone.
    double w = 0;
    size_t keep = 0;
    while (keep < s.size() && w + Advance(s[keep]) + e <= Width) w += Advance(s[keep++]);
    s.erase(keep);
    while (!s.empty() && s.back() == U' ') s.pop_back();
    s.push_back(kEllipsis);
  }
}

}  // namespace

// Stops at the first zero unit. A surrogate without its partner becomes U+FFFD.
std::u32string DecodeUtf16(std::u16string_view Text) {
  std::u32string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size() && Text[i] != 0; ++i) {
    char16_t c = Text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 && Text[i + 1] < 0xE000) {
      // Joins the pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      out.push_back(0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(Text[i + 1]) - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      out.push_back(0xFFFD);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Works in place, as the write position never passes the read position. "Save && E&xit" becomes
// "Save & Exit" and returns 8, the index of the x. Only the first mark counts, a lone & at the end
// is kept, and -1 means no mark.
int StripPrefix(std::u32string& Text) {
  int marked = -1;
  size_t w = 0;
  for (size_t r = 0; r < Text.size(); ++r) {
    if (Text[r] == U'&' && r + 1 < Text.size()) {
      ++r;
      if (Text[r] != U'&' && marked < 0) marked = static_cast<int>(w);
    }
    Text[w++] = Text[r];
  }
  Text.resize(w);
  return marked;
}

std::vector<TLayoutLine> LayoutText(std::u32string_view Text, int Underline, uint32_t Flags, const TLayoutBox& Box,
                                    const TLayoutMetrics& Metrics, double YSpacing, const TAdvanceFunc& Advance) {
  double boxWidth = Box.Right - Box.Left;
  std::vector<TPiece> pieces;
  size_t start = 0;
  // The test includes the end of the text, so "a" with a newline after it gives two lines and
  // empty text gives one.
  while (start <= Text.size()) {
    size_t nl = Text.find(U'\n', start);
    size_t end = nl == std::u32string_view::npos ? Text.size() : nl;
    size_t stop = end > start && Text[end - 1] == U'\r' ? end - 1 : end;
    TPiece para{std::u32string(Text.substr(start, stop - start)), -1};
    // The index covers the whole text; it is made relative to the paragraph that holds it.
    if (Underline >= static_cast<int>(start) && Underline < static_cast<int>(stop))
      para.Underline = Underline - static_cast<int>(start);
    for (char32_t& c : para.Text)
      if (c == U'\t') c = U' ';
    if (Flags & textflags::WordWrap)
      Wrap(para, boxWidth, Advance, pieces);
    else
      pieces.push_back(std::move(para));
    if (nl == std::u32string_view::npos) break;
    start = nl + 1;
  }
  if (Flags & (textflags::EndEllipsis | textflags::PathEllipsis)) {
    // Word-wrapped text only shortens its last visible line.
    if (Flags & textflags::WordWrap) {
      double lh = Metrics.LineHeight * YSpacing;
      // Counts whole lines but at least one: a box 50 high with a step of 20 shows 2. A step that
      // is not positive hides nothing.
      size_t visible = lh > 0 ? static_cast<size_t>(std::max(1.0, (Box.Bottom - Box.Top) / lh)) : pieces.size();
      if (visible < pieces.size()) {
        pieces.resize(visible);
        pieces.back().Text.push_back(kEllipsis);  // forces the cut below
      }
      // If the line still fits with the ellipsis just added, Ellipsize returns at once and that
      // ellipsis stays.
      if (!pieces.empty()) Ellipsize(pieces.back(), boxWidth, Flags, Advance);
    } else {
      for (TPiece& p : pieces) Ellipsize(p, boxWidth, Flags, Advance);
    }
  }

  double lineStep = Metrics.LineHeight * YSpacing;
  // One ascent, one descent and the steps between baselines: 12, 3 and a step of 17 make 49 for
  // three lines. In a box from 0 to 60, bottom alignment then starts at 11.
  double total = Metrics.Ascent + Metrics.Descent + lineStep * (static_cast<double>(pieces.size()) - 1);
  double top = Box.Top;
  switch (Flags & textflags::VertMask) {
    case textflags::VertBottom:
      top = Box.Bottom - total;
      break;
    case textflags::VertCentre:
      top = (Box.Top + Box.Bottom - total) / 2;
      break;
    // Centred on the capitals: the descent does not count.
    case textflags::VertCentreUpper:
      top = (Box.Top + Box.Bottom - (total - Metrics.Descent)) / 2;
      break;
    default:
      break;
  }

  std::vector<TLayoutLine> lines;
  lines.reserve(pieces.size());
  double baseline = top + Metrics.Ascent;
  for (TPiece& p : pieces) {
    TLayoutLine line;
    // Measured before the text is moved out of the piece on the next line.
    line.Width = Measure(p.Text, Advance);
    line.Text = std::move(p.Text);
    line.Underline = p.Underline;
    switch (Flags & textflags::AlignMask) {
      case textflags::AlignRight:
        line.X = Box.Right - line.Width;
        break;
      case textflags::AlignCentre:
        line.X = (Box.Left + Box.Right - line.Width) / 2;
        break;
      default:
        line.X = Box.Left;
        break;
    }
    if ((Flags & textflags::KeepInside) && (Flags & textflags::AlignMask) != textflags::AlignCentre) {
      // The left edge wins: a line wider than the box starts at Box.Left and runs over on the
      // right.
      line.X = std::max(Box.Left, std::min(line.X, Box.Right - line.Width));
    }
    line.Baseline = baseline;
    baseline += lineStep;
    lines.push_back(std::move(line));
  }
  return lines;
}

// Takes the widest reach of the lines, with the top from the first baseline and the bottom from
// the last, so Lines must be in top to bottom order. No lines give a box of zeros.
TLayoutBox LayoutExtent(const std::vector<TLayoutLine>& Lines, const TLayoutMetrics& Metrics) {
  if (Lines.empty()) return {};
  TLayoutBox b{Lines[0].X, Lines[0].Baseline - Metrics.Ascent, Lines[0].X + Lines[0].Width, 0};
  for (const TLayoutLine& l : Lines) {
    b.Left = std::min(b.Left, l.X);
    b.Right = std::max(b.Right, l.X + l.Width);
  }
  b.Bottom = Lines.back().Baseline + Metrics.Descent;
  return b;
}
