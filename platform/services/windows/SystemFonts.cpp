// The font table on Windows is the system's: the machine's and then the user's font lists in
// the registry, in the system's order, whose value names give the face with its style
// ("Arial Bold Italic (TrueType)") and whose data the file, bare names living in the fonts
// folder. Only TrueType and OpenType files are listed.
#include "platform/services/SystemFonts.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/win/windows/WideText.h"

namespace {

const wchar_t kFontTable[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

std::wstring WindowsFonts() {
  wchar_t dir[MAX_PATH];
  const UINT length = GetWindowsDirectoryW(dir, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(dir, length) + L"\\Fonts" : std::wstring();
}

std::wstring UserFonts() {
  wchar_t dir[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", dir, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(dir, length) + L"\\Microsoft\\Windows\\Fonts" : std::wstring();
}

bool IsDirectory(const std::wstring& Path) {
  const DWORD attributes = GetFileAttributesW(Path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool EndsWith(const std::wstring& Text, const std::wstring& End) {
  return Text.size() >= End.size() && Text.compare(Text.size() - End.size(), End.size(), End) == 0;
}

std::wstring Trimmed(const std::wstring& Text) {
  const size_t first = Text.find_first_not_of(L' ');
  return first == std::wstring::npos ? std::wstring() : Text.substr(first, Text.find_last_not_of(L' ') - first + 1);
}

// The faces a value names, each with its style words taken off into its style: the name
// without its kind in brackets, split at each "&" where one file holds several families
// ("Cambria & Cambria Math (TrueType)").
std::vector<std::pair<std::wstring, uint8_t>> FacesOf(std::wstring Name) {
  if (size_t bracket = Name.rfind(L" ("); bracket != std::wstring::npos && EndsWith(Name, L")")) Name.resize(bracket);
  std::vector<std::pair<std::wstring, uint8_t>> faces;
  for (size_t start = 0; start <= Name.size();) {
    const size_t end = std::min(Name.find(L'&', start), Name.size());
    std::wstring face = Trimmed(Name.substr(start, end - start));
    uint8_t style = 0;
    for (bool again = true; again;) {
      again = false;
      for (auto [word, bit] : {std::pair{L" Italic", 2}, {L" Oblique", 2}, {L" Bold", 1}})
        if (EndsWith(face, word)) {
          face.resize(face.size() - wcslen(word));
          style |= static_cast<uint8_t>(bit);
          again = true;
        }
    }
    if (!face.empty()) faces.emplace_back(face, style);
    start = end + 1;
  }
  return faces;
}

void ReadTable(HKEY Root, const std::wstring& Folder, std::vector<TSystemFontFile>& Out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(Root, kFontTable, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  wchar_t name[16384], data[MAX_PATH * 2];
  for (DWORD i = 0;; ++i) {
    DWORD nameLength = 16384, dataSize = sizeof data - sizeof(wchar_t), type = 0;
    const LSTATUS status =
        RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS || type != REG_SZ) continue;
    data[dataSize / sizeof(wchar_t)] = L'\0';
    std::wstring file = data;
    if (file.empty() || !IsTableFontFile(win::Utf8FromWide(file))) continue;
    if (file.find_first_of(L"\\/:") == std::wstring::npos) file = Folder + L"\\" + file;
    for (const auto& [face, style] : FacesOf(std::wstring(name, nameLength)))
      Out.push_back({win::Utf8FromWide(face), win::Utf8FromWide(file), style});
  }
  RegCloseKey(key);
}

}  // namespace

std::vector<TSystemFontFile> SystemFontFiles() {
  std::vector<TSystemFontFile> out;
  const std::wstring fonts = WindowsFonts();
  ReadTable(HKEY_LOCAL_MACHINE, fonts, out);
  ReadTable(HKEY_CURRENT_USER, UserFonts(), out);
  return out;
}

std::vector<std::string> SystemFontDirectories() {
  std::vector<std::string> out;
  for (const std::wstring& dir : {WindowsFonts(), UserFonts()})
    if (!dir.empty() && IsDirectory(dir)) out.push_back(win::Utf8FromWide(dir));
  return out;
}
