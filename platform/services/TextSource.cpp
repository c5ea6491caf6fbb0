// Text arrives as UTF-8 from the controls; malformed sequences become U+FFFD rather than
// being dropped, so that a bad caption still shows where it is bad.
#include "platform/services/TextSource.h"

std::u16string ToEngineText(std::string_view Utf8) {
  std::u16string out;
  out.reserve(Utf8.size());
  for (size_t i = 0; i < Utf8.size();) {
    unsigned char c = static_cast<unsigned char>(Utf8[i]);
    char32_t cp = 0xFFFD;
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > Utf8.size()) {
      ++i;
    } else {
      cp = n == 1 ? c : c & (0x7F >> n);
      bool ok = true;
      for (size_t k = 1; k < n; ++k) {
        unsigned char d = static_cast<unsigned char>(Utf8[i + k]);
        if ((d & 0xC0) != 0x80) ok = false;
        cp = (cp << 6) | (d & 0x3F);
      }
      // Overlong forms are malformed too: one could smuggle in a NUL that ends the text.
      static constexpr char32_t kShortest[5] = {0, 0, 0x80, 0x800, 0x10000};
      if (!ok || cp < kShortest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;
      i += ok ? n : 1;
    }
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}
