// UTF-8 and UTF-16 through the system's converters.
#include "platform/win/windows/WideText.h"

#include "platform/win/windows/System.h"

#include <climits>

namespace win {

std::wstring WideFromUtf8(const std::string& Text) {
  // The converters take int lengths and treat a length of zero as an error.
  if (Text.empty() || Text.size() > INT_MAX) return {};
  const int size = static_cast<int>(Text.size());
  // The first call counts, the second fills. With the length given, no terminator is added and
  // embedded nulls survive.
  const int length = MultiByteToWideChar(CP_UTF8, 0, Text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Text.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8FromWide(const wchar_t* Text, size_t Length) {
  if (Length == 0 || Length > INT_MAX) return {};
  const int size = static_cast<int>(Length);
  // Length counts UTF-16 units: a surrogate pair is two of them and becomes four bytes here.
  const int length = WideCharToMultiByte(CP_UTF8, 0, Text, size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Text, size, text.data(), length, nullptr, nullptr);
  return text;
}

}  // namespace win
