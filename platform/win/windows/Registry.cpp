// The settings store on Windows: the registry itself, under the same key names. The
// in-memory store of the tests is a volatile key of this process (gone when the session
// ends), standing in for both roots, so tests never touch the user's settings.
#include "platform/win/Registry.h"

#include "platform/win/windows/System.h"

#include <mutex>

#include "platform/win/windows/WideText.h"

namespace win {

namespace {

struct TStore {
  HKEY Roots[2] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
  DWORD Options = REG_OPTION_NON_VOLATILE;
};

std::mutex& Lock() {
  static std::mutex m;
  return m;
}

TStore& Store() {
  static TStore s;
  return s;
}

std::wstring VolatileBase() {
  // Volatile from the top: no key of the real store may sit below a volatile one.
  return L"Software\\Poise volatile settings\\" + std::to_wstring(GetCurrentProcessId());
}

void CloseRoots(TStore& s) {
  for (HKEY& root : s.Roots)
    if (root != HKEY_CURRENT_USER && root != HKEY_LOCAL_MACHINE) RegCloseKey(root);
  s = TStore{};
}

HKEY RootKey(TRegRoot Root) { return Store().Roots[Root == TRegRoot::CurrentUser ? 0 : 1]; }

// An open key, closed when it ends.
class TOpenKey {
 public:
  // Create: make the key when missing; either way it opens for writing too.
  TOpenKey(TRegRoot Root, const std::string& Key, bool Create, bool Write = false) {
    const std::wstring path = WideFromUtf8(Key);
    const REGSAM access = KEY_READ | (Create || Write ? KEY_WRITE : 0);
    LSTATUS status = Create ? RegCreateKeyExW(RootKey(Root), path.c_str(), 0, nullptr, Store().Options, access,
                                              nullptr, &FKey, nullptr)
                            : RegOpenKeyExW(RootKey(Root), path.c_str(), 0, access, &FKey);
    if (status != ERROR_SUCCESS) FKey = nullptr;
  }
  ~TOpenKey() {
    if (FKey) RegCloseKey(FKey);
  }
  TOpenKey(const TOpenKey&) = delete;
  TOpenKey& operator=(const TOpenKey&) = delete;
  HKEY Key() const { return FKey; }
  explicit operator bool() const { return FKey != nullptr; }

 private:
  HKEY FKey = nullptr;
};

// The raw value and its type; false when there is none.
bool ReadValue(TRegRoot Root, const std::string& Key, const std::string& Name, DWORD& Type, std::wstring* Text,
               DWORD* Integer) {
  TOpenKey key(Root, Key, false);
  if (!key) return false;
  const std::wstring name = WideFromUtf8(Name);
  DWORD size = 0;
  if (RegQueryValueExW(key.Key(), name.c_str(), nullptr, &Type, nullptr, &size) != ERROR_SUCCESS) return false;
  if (Type == REG_DWORD && Integer) {
    size = sizeof(DWORD);
    return RegQueryValueExW(key.Key(), name.c_str(), nullptr, &Type, reinterpret_cast<BYTE*>(Integer), &size) ==
           ERROR_SUCCESS;
  }
  if ((Type == REG_SZ || Type == REG_EXPAND_SZ) && Text) {
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key.Key(), name.c_str(), nullptr, &Type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
      return false;
    data.resize(size / sizeof(wchar_t));
    while (!data.empty() && data.back() == L'\0') data.pop_back();
    *Text = std::move(data);
  }
  return true;
}

bool WriteValue(TRegRoot Root, const std::string& Key, const std::string& Name, DWORD Type, const void* Data,
                size_t Size) {
  TOpenKey key(Root, Key, true);
  return key && RegSetValueExW(key.Key(), WideFromUtf8(Name).c_str(), 0, Type, static_cast<const BYTE*>(Data),
                               static_cast<DWORD>(Size)) == ERROR_SUCCESS;
}

// The names Enumerate gives for index 0, 1, ... until it fails; Capacity: the longest name
// the system allows for that kind, in characters.
template <class TEnumerate>
std::vector<std::string> EnumerateNames(TRegRoot Root, const std::string& Key, DWORD Capacity, TEnumerate Enumerate) {
  std::lock_guard g(Lock());
  std::vector<std::string> names;
  TOpenKey key(Root, Key, false);
  std::wstring name(Capacity, L'\0');
  for (DWORD i = 0; key; ++i) {
    DWORD length = Capacity;
    if (Enumerate(key.Key(), i, name.data(), &length) != ERROR_SUCCESS) break;
    names.push_back(Utf8FromWide(name.data(), length));
  }
  return names;
}

}  // namespace

bool RegKeyExists(TRegRoot Root, const std::string& Key) {
  std::lock_guard g(Lock());
  return static_cast<bool>(TOpenKey(Root, Key, false));
}

bool RegCreateKey(TRegRoot Root, const std::string& Key) {
  std::lock_guard g(Lock());
  return static_cast<bool>(TOpenKey(Root, Key, true));
}

bool RegDeleteKey(TRegRoot Root, const std::string& Key) {
  std::lock_guard g(Lock());
  // The key with everything under it, as the store's other form deletes it.
  return RegDeleteTreeW(RootKey(Root), WideFromUtf8(Key).c_str()) == ERROR_SUCCESS;
}

std::vector<std::string> RegSubKeyNames(TRegRoot Root, const std::string& Key) {
  return EnumerateNames(Root, Key, 256, [](HKEY Key, DWORD Index, wchar_t* Name, DWORD* Length) {
    return RegEnumKeyExW(Key, Index, Name, Length, nullptr, nullptr, nullptr, nullptr);
  });
}

std::vector<std::string> RegValueNames(TRegRoot Root, const std::string& Key) {
  return EnumerateNames(Root, Key, 16384, [](HKEY Key, DWORD Index, wchar_t* Name, DWORD* Length) {
    return RegEnumValueW(Key, Index, Name, Length, nullptr, nullptr, nullptr, nullptr);
  });
}

bool RegValueExists(TRegRoot Root, const std::string& Key, const std::string& Name) {
  std::lock_guard g(Lock());
  DWORD type = 0;
  return ReadValue(Root, Key, Name, type, nullptr, nullptr);
}

std::optional<int32_t> RegReadInteger(TRegRoot Root, const std::string& Key, const std::string& Name) {
  std::lock_guard g(Lock());
  DWORD type = 0, value = 0;
  if (!ReadValue(Root, Key, Name, type, nullptr, &value) || type != REG_DWORD) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::optional<std::string> RegReadString(TRegRoot Root, const std::string& Key, const std::string& Name) {
  std::lock_guard g(Lock());
  DWORD type = 0;
  std::wstring text;
  if (!ReadValue(Root, Key, Name, type, &text, nullptr) || (type != REG_SZ && type != REG_EXPAND_SZ))
    return std::nullopt;
  return Utf8FromWide(text);
}

bool RegWriteInteger(TRegRoot Root, const std::string& Key, const std::string& Name, int32_t Value) {
  std::lock_guard g(Lock());
  const DWORD value = static_cast<DWORD>(Value);
  return WriteValue(Root, Key, Name, REG_DWORD, &value, sizeof value);
}

bool RegWriteString(TRegRoot Root, const std::string& Key, const std::string& Name, const std::string& Value) {
  std::lock_guard g(Lock());
  const std::wstring text = WideFromUtf8(Value);
  return WriteValue(Root, Key, Name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

bool RegDeleteValue(TRegRoot Root, const std::string& Key, const std::string& Name) {
  std::lock_guard g(Lock());
  TOpenKey key(Root, Key, false, true);
  return key && RegDeleteValueW(key.Key(), WideFromUtf8(Name).c_str()) == ERROR_SUCCESS;
}

void UseMemorySettingsStore() {
  std::lock_guard g(Lock());
  TStore& s = Store();
  CloseRoots(s);
  const std::wstring base = VolatileBase();
  RegDeleteTreeW(HKEY_CURRENT_USER, base.c_str());
  const wchar_t* roots[2] = {L"\\HKEY_CURRENT_USER", L"\\HKEY_LOCAL_MACHINE"};
  for (int i = 0; i < 2; ++i) {
    HKEY key = nullptr;
    // Volatile all the way down: a volatile key holds only volatile keys.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, (base + roots[i]).c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS)
      s.Roots[i] = key;
  }
  s.Options = REG_OPTION_VOLATILE;
}

// The registry itself; there is no file to name.
void UseFileSettingsStore(const std::string&) {
  std::lock_guard g(Lock());
  CloseRoots(Store());
}

std::string SettingsStorePath() { return {}; }

}  // namespace win
