// The settings store, with the registry's semantics: a tree of keys under two roots, key
// and value names compared without regard to case (and kept as first written), named
// integer and string values. The store normally lives in a file under the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config, then "Poise/registry.txt"),
// written through on every change; tests switch to an in-memory store. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win {

enum class TRegRoot { CurrentUser, LocalMachine };

// Keys are paths separated by "\" ("Software\Corvina\Shared\General").
// The calls that change the store answer false when the file store could not be written;
// the change is kept in memory and written with the next change that succeeds.
bool RegKeyExists(TRegRoot Root, const std::string& Key);
bool RegCreateKey(TRegRoot Root, const std::string& Key);
// Deletes the key with all its subkeys and values; false also when it did not exist.
bool RegDeleteKey(TRegRoot Root, const std::string& Key);
std::vector<std::string> RegSubKeyNames(TRegRoot Root, const std::string& Key);
std::vector<std::string> RegValueNames(TRegRoot Root, const std::string& Key);

bool RegValueExists(TRegRoot Root, const std::string& Key, const std::string& Name);
// Nothing when the key or value is missing or holds the other type.
std::optional<int32_t> RegReadInteger(TRegRoot Root, const std::string& Key, const std::string& Name);
std::optional<std::string> RegReadString(TRegRoot Root, const std::string& Key, const std::string& Name);
// Creates the key when needed; replaces a value of either type.
bool RegWriteInteger(TRegRoot Root, const std::string& Key, const std::string& Name, int32_t Value);
bool RegWriteString(TRegRoot Root, const std::string& Key, const std::string& Name, const std::string& Value);
// False also when the value did not exist.
bool RegDeleteValue(TRegRoot Root, const std::string& Key, const std::string& Name);

// An empty in-memory store (tests). Nothing is read from or written to disk after this.
void UseMemorySettingsStore();
// The file-backed store; an empty Path means the default file. The file is read now.
void UseFileSettingsStore(const std::string& Path = {});
// The file the store writes, empty for the in-memory store.
std::string SettingsStorePath();

}  // namespace win
