// The engine's line layout on a fixed advance: alignment, wrapping, ellipses and prefixes.
#include "platform/services/helper/TextLayout.h"

#include <gtest/gtest.h>

#include "platform/services/HelperAbi.h"

namespace {

// Every character 10 wide, spaces 5, the ellipsis 6; ascent 8, descent 2, lines 12 apart.
double Advance(char32_t C) { return C == U' ' ? 5 : C == U'\u2026' ? 6 : 10; }
const TLayoutMetrics kMetrics{8, 2, 12};

std::vector<TLayoutLine> Layout(std::u32string_view Text, uint32_t Flags, TLayoutBox Box = {0, 0, 100, 100}) {
  return LayoutText(Text, -1, Flags, Box, kMetrics, 1.0, Advance);
}

TEST(TextLayout, AlignsEachLine) {
  struct Case {
    uint32_t Flags;
    double X;
  } cases[] = {{0, 0}, {textflags::AlignRight, 70}, {textflags::AlignCentre, 35}};
  for (const Case& c : cases) {
    auto lines = Layout(U"abc", c.Flags);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].X, c.X) << c.Flags;
    EXPECT_EQ(lines[0].Width, 30);
  }
}

TEST(TextLayout, PlacesLinesVertically) {
  struct Case {
    uint32_t Flags;
    // The baseline lies one ascent, 8, below the top of the block. At the bottom that top is 100 -
    // 22 = 78, and centred it is 78 / 2 = 39.
    double FirstBaseline;
  } cases[] = {{0, 8}, {8, 8}, {textflags::VertBottom, 100 - 22 + 8}, {textflags::VertCentre, 39 + 8},
               {textflags::VertCentreUpper, 40 + 8}};
  for (const Case& c : cases) {
    auto lines = Layout(U"a\nb", c.Flags);  // two lines: 8 + 12 + 2 = 22 high
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Baseline, c.FirstBaseline) << c.Flags;
    EXPECT_EQ(lines[1].Baseline - lines[0].Baseline, 12);
  }
}

TEST(TextLayout, WrapsAtSpacesAndInsideLongWords) {
  // "aaa bbb" takes 30 + 5 + 30 = 65 of the 70; adding " ccc" would make 100. The space at the
  // break belongs to neither line.
  auto lines = Layout(U"aaa bbb ccc", textflags::WordWrap, {0, 0, 70, 100});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Text, U"aaa bbb");
  EXPECT_EQ(lines[1].Text, U"ccc");
  // Without a space to break at, the word is cut where it stops fitting: four characters take 40
  // of 45, a fifth would need 50, so ten split into 4, 4 and 2.
  lines = Layout(U"abcdefghij", textflags::WordWrap, {0, 0, 45, 100});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].Text, U"abcd");
  EXPECT_EQ(lines[2].Text, U"ij");
  lines = Layout(U"a\n\nb", textflags::WordWrap);
  EXPECT_EQ(lines.size(), 3u);  // an empty paragraph keeps its line
}

TEST(TextLayout, EllipsesShortenToTheBox) {
  // The ellipsis takes 6 of the 50, which leaves 44 and so room for four characters, 46 in all.
  auto end = Layout(U"abcdefgh", textflags::EndEllipsis, {0, 0, 50, 100});
  EXPECT_EQ(end[0].Text, U"abcd\u2026");
  EXPECT_LE(end[0].Width, 50);
  auto start = Layout(U"abcdefgh", textflags::EndEllipsis | textflags::StartEllipsis, {0, 0, 50, 100});
  EXPECT_EQ(start[0].Text, U"\u2026efgh");
  // The path is 90 wide. The last separator and the name after it are kept and the cut falls
  // before them: 20 + 6 + 40 = 66 fits into 70.
  auto path = Layout(U"ab/cd/efg", textflags::PathEllipsis, {0, 0, 70, 100});
  EXPECT_EQ(path[0].Text, U"ab\u2026/efg");
  auto fits = Layout(U"abc", textflags::EndEllipsis, {0, 0, 50, 100});
  EXPECT_EQ(fits[0].Text, U"abc");
  // Two lines are 22 high and fit into 24; a third would need 34.
  auto wrapped = Layout(U"aaa bbb ccc ddd eee", textflags::WordWrap | textflags::EndEllipsis, {0, 0, 70, 24});
  ASSERT_EQ(wrapped.size(), 2u);  // two lines fit; the last one visible ends in the ellipsis
  EXPECT_EQ(wrapped[1].Text.back(), U'\u2026');
}

TEST(TextLayout, KeepInsideShiftsOverhangingLinesBack) {
  // The text is 60 wide in a box of 50, so flush right alone would start it at -10.
  auto lines = Layout(U"abcdef", textflags::AlignRight | textflags::KeepInside, {0, 0, 50, 100});
  EXPECT_EQ(lines[0].X, 0);
  lines = Layout(U"abcdef", textflags::AlignCentre | textflags::KeepInside, {0, 0, 50, 100});
  EXPECT_EQ(lines[0].X, -5);  // centred text is never shifted
}

TEST(TextLayout, PrefixesMarkTheAcceleratorCharacter) {
  std::u32string s = U"&Reset && go";
  // The result is an index into the stripped text, or -1 when nothing is marked. A doubled
  // ampersand becomes a single one and marks nothing, and one with no character after it stays as
  // it is.
  EXPECT_EQ(StripPrefix(s), 0);
  EXPECT_EQ(s, U"Reset & go");
  s = U"Sa&ve";
  EXPECT_EQ(StripPrefix(s), 2);
  EXPECT_EQ(s, U"Save");
  s = U"trailing&";
  EXPECT_EQ(StripPrefix(s), -1);
  EXPECT_EQ(s, U"trailing&");
}

TEST(TextLayout, DecodesSurrogatePairsAndLoneHalves) {
  EXPECT_EQ(DecodeUtf16(u"a\U0001F600b"), U"a\U0001F600b");
  std::u16string lone = u"x";
  lone.push_back(0xD800);
  lone.push_back(u'y');
  // The lone half becomes one U+FFFD, and the character after it is not swallowed.
  EXPECT_EQ(DecodeUtf16(lone), U"x\uFFFDy");
}

TEST(TextLayout, ExtentCoversPensAndLineBoxes) {
  auto lines = Layout(U"ab\nabcd", textflags::AlignCentre);
  TLayoutBox e = LayoutExtent(lines, kMetrics);
  // Centred, "ab" spans 40 to 60 and "abcd" 30 to 70; the extent is the union of both.
  EXPECT_EQ(e.Left, 30);
  EXPECT_EQ(e.Right, 70);
  EXPECT_EQ(e.Top, 0);
  EXPECT_EQ(e.Bottom, 22);
}

}  // namespace
