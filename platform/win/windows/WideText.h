// UTF-8 text of the portable code to and from the UTF-16 the system's wide calls take.
#pragma once

#include <string>

namespace win {

// Bytes that are not UTF-8 become U+FFFD, as the system's own conversion makes them.
std::wstring WideFromUtf8(const std::string& Text);
std::string Utf8FromWide(const wchar_t* Text, size_t Length);
inline std::string Utf8FromWide(const std::wstring& Text) { return Utf8FromWide(Text.data(), Text.size()); }

}  // namespace win
