// UTF-8 to the engine's UTF-16, malformed input included.
#include "platform/services/TextSource.h"

#include <gtest/gtest.h>

namespace {

// Runs a table of UTF-8 inputs through the converter and compares the whole UTF-16 result.
// Malformed bytes become U+FFFD and decoding goes on behind them: a sequence cut short gives one
// mark per byte, while a complete but forbidden one gives a single mark.
TEST(ToEngineText, DecodesUtf8AndMarksWhatIsMalformed) {
  struct Case {
    const char* Name;
    std::string_view In;
    std::u16string Out;
  } cases[] = {
      {"ascii", "Gain", u"Gain"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\xD83D\xDE00"},
      {"cut short at the end", "a\xE2\x82", u"a\uFFFD\uFFFD"},
      {"bad continuation", "\xC3(", u"\uFFFD("},
      {"stray continuation", "\x80x", u"\uFFFDx"},
      {"overlong NUL", std::string_view("\xC0\x80z", 3), u"\uFFFDz"},
      {"overlong slash", "\xE0\x80\xAF", u"\uFFFD"},
      {"surrogate", "\xED\xA0\x80", u"\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToEngineText(c.In), c.Out) << c.Name;
}

}  // namespace
