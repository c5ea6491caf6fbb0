/*
 * Fetches the system's text for an error code, converts it to UTF-8 and trims it to one line,
 * falling back to the number.
 */
#include "tools/poise-host/windows/SystemError.h"

#include <windows.h>

#include "platform/win/windows/WideText.h"

std::string SystemErrorText(unsigned long Code) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     Code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string why = length != 0 ? win::Utf8FromWide(text, length) : std::string();
  if (text != nullptr) LocalFree(text);
  // Line breaks become blanks first, so the trimming below gets past them to the full stop.
  for (char& c : why)
    if (c == '\r' || c == '\n') c = ' ';
  while (!why.empty() && (why.back() == ' ' || why.back() == '.')) why.pop_back();
  return why.empty() ? "error " + std::to_string(Code) : why;
}
