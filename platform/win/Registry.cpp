// The settings store: a tree of keys kept in memory and, for the file-backed store, written
// through to a text file in the registry-export style ("[root\key]", then "name"=dword:hex
// or "name"="text"), synced and replaced atomically so neither a crash nor a power loss
// leaves half a file.
#include "platform/win/Registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace win {

namespace {

// Keeps two trees of named keys and typed values in one process-wide store behind a single mutex.
// Public calls take the lock first, then reach the tree through Root, which loads the file on
// first use; the helpers rely on that lock and must not call back into the public functions, since
// the mutex is not recursive. Changes are made in memory and then the whole file is rewritten, so
// a false answer from a write can leave the new value in memory only. Names are matched in lower
// case and kept in their first spelling.
std::string Lower(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

struct TValue {
  std::string Name;
  bool IsString = false;
  int32_t Integer = 0;
  std::string Text;
};

// A key owns its subkeys, so erasing one frees everything below it. Pointers to a key stay good
// while others are added or removed.
struct TKey {
  std::string Name;
  std::map<std::string, std::unique_ptr<TKey>> Keys;  // by lower-case name
  std::map<std::string, TValue> Values;               // by lower-case name
};

// Loaded also marks the memory store, whose Path stays empty; without it Root would choose a
// default file.
struct TStore {
  TKey Roots[2];
  std::string Path;  // empty: in memory
  bool Loaded = false;
};

std::mutex& Lock() {
  static std::mutex m;
  return m;
}

TStore& Store() {
  static TStore s;
  return s;
}

const char* RootName(int i) { return i == 0 ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE"; }

// An unset and an empty variable count alike: with no XDG_CONFIG_HOME and HOME=/home/u the base is
// /home/u/.config, and without either it is /tmp/.config.
std::string DefaultPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home && *home ? home : "/tmp") / ".config";
  }
  return (base / "Poise" / "registry.txt").string();
}

// Empty parts are dropped, so "\A//B\" gives A and B. An empty key gives no parts, which Find
// answers with the root itself.
std::vector<std::string> SplitKey(const std::string& key) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : key) {
    if (c == '\\' || c == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// With create set, each missing level is added in the spelling asked for and the result is never
// null; otherwise the first missing level ends the walk.
TKey* Find(TKey& root, const std::string& key, bool create) {
  TKey* k = &root;
  for (const std::string& part : SplitKey(key)) {
    auto it = k->Keys.find(Lower(part));
    if (it == k->Keys.end()) {
      if (!create) return nullptr;
      auto child = std::make_unique<TKey>();
      child->Name = part;
      it = k->Keys.emplace(Lower(part), std::move(child)).first;
    }
    k = it->second.get();
  }
  return k;
}

// Line breaks are escaped wherever a name or text is written, so every line of the file is
// one key or one value whatever they hold.
std::string Quote(const std::string& s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '\n') {
      r += "\\n";
    } else if (c == '\r') {
      r += "\\r";
    } else {
      if (c == '\\' || c == '"') r += '\\';
      r += c;
    }
  }
  return r + "\"";
}

// Reads a quoted string at s[i]; i ends after the closing quote.
bool Unquote(const std::string& s, size_t& i, std::string& out) {
  if (i >= s.size() || s[i] != '"') return false;
  out.clear();
  for (++i; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      ++i;
      return true;
    }
    // The character after a backslash is taken literally unless it is n or r, so an escaped quote
    // does not end the string.
    if (c == '\\' && i + 1 < s.size()) {
      c = s[++i];
      if (c == 'n') c = '\n';
      if (c == 'r') c = '\r';
    }
    out += c;
  }
  return false;
}

// Key paths are written bare, separated by "\", so their escape is "/", which no key name
// can hold (it separates keys too): "/n" and "/r" stand for the line breaks.
std::string EscapeKeyName(const std::string& s) {
  std::string r;
  for (char c : s) r += c == '\n' ? "/n" : c == '\r' ? "/r" : std::string(1, c);
  return r;
}

std::string UnescapeKeyPath(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    // Any other slash passes through unchanged and later separates keys in SplitKey.
    if (s[i] == '/' && i + 1 < s.size() && (s[i + 1] == 'n' || s[i + 1] == 'r'))
      r += s[++i] == 'n' ? '\n' : '\r';
    else
      r += s[i];
  }
  return r;
}

// A key that has only subkeys gets no line of its own: loading the path of a child creates it
// again.
void WriteKey(std::ostream& os, const TKey& k, const std::string& path) {
  if (!k.Values.empty()) {
    os << '[' << path << "]\n";
    for (const auto& [lower, v] : k.Values) {
      os << Quote(v.Name) << '=';
      if (v.IsString) {
        os << Quote(v.Text) << '\n';
      } else {
        char buf[16];
        // Written as the unsigned bit pattern: -1 becomes ffffffff, and Load casts it back to -1.
        std::snprintf(buf, sizeof buf, "%08x", static_cast<uint32_t>(v.Integer));
        os << "dword:" << buf << '\n';
      }
    }
    os << '\n';
  } else if (k.Keys.empty() && &k != &Store().Roots[0] && &k != &Store().Roots[1]) {
    os << '[' << path << "]\n\n";  // keep empty keys
  }
  for (const auto& [lower, child] : k.Keys) WriteKey(os, *child, path + "\\" + EscapeKeyName(child->Name));
}

bool WriteAll(int fd, const std::string& text) {
  // A write may take only part of the text, so the loop goes on from what was done. An interrupted
  // call is repeated; a result of zero counts as failure, or the loop might never end.
  for (size_t done = 0; done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// False when the file could not be replaced; the old file then stays as it was.
bool Save() {
  TStore& s = Store();
  if (s.Path.empty()) return true;
  std::ostringstream os;
  for (int i = 0; i < 2; ++i) WriteKey(os, s.Roots[i], RootName(i));
  std::filesystem::path folder = std::filesystem::path(s.Path).parent_path();
  // A bare file name has no parent, yet the folder must have a name to be opened for the sync
  // below.
  if (folder.empty()) folder = ".";
  std::error_code ec;
  // An error here is not checked: if the folder is missing, opening the temporary file fails and
  // reports it.
  std::filesystem::create_directories(folder, ec);
  // Placed beside the target because a rename cannot cross file systems; the process id keeps two
  // processes from writing the same temporary file.
  std::string tmp = s.Path + ".tmp" + std::to_string(getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // Synced before the rename, or a power loss could leave the new name on an empty file.
  bool ok = WriteAll(fd, os.str()) && ::fsync(fd) == 0;
  // Close comes first in the test so that the descriptor is released even after a failed write.
  ok = ::close(fd) == 0 && ok;
  if (ok) {
    std::filesystem::rename(tmp, s.Path, ec);
    ok = !ec;
  }
  if (!ok) {
    std::filesystem::remove(tmp, ec);
    return false;
  }
  // The rename itself lasts once the folder is synced; not every file system can.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

void Load() {
  TStore& s = Store();
  // Set before reading, so a missing file counts as an empty store and is not tried again on each
  // call.
  s.Loaded = true;
  if (s.Path.empty()) return;
  std::ifstream is(s.Path);
  if (!is) return;
  std::string line;
  // The key that value lines belong to; null before the first header and under an unknown root,
  // where values are skipped.
  TKey* cur = nullptr;
  while (std::getline(is, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      std::string path = UnescapeKeyPath(line.substr(1, line.size() - 2));
      // "HKEY_CURRENT_USER\A\B" splits into the root and "A\B"; with no separator the rest is
      // empty and the root itself is meant.
      size_t sep = path.find('\\');
      std::string root = path.substr(0, sep);
      std::string rest = sep == std::string::npos ? "" : path.substr(sep + 1);
      int r = root == RootName(0) ? 0 : root == RootName(1) ? 1 : -1;
      cur = r < 0 ? nullptr : Find(s.Roots[r], rest, true);
      continue;
    }
    if (!cur) continue;
    size_t i = 0;
    TValue v;
    // Lines that do not parse are passed over and so are absent from the next save.
    if (!Unquote(line, i, v.Name) || i >= line.size() || line[i] != '=') continue;
    ++i;
    if (line.compare(i, 6, "dword:") == 0) {
      v.Integer = static_cast<int32_t>(std::strtoul(line.c_str() + i + 6, nullptr, 16));
    } else if (Unquote(line, i, v.Text)) {
      v.IsString = true;
    } else {
      continue;
    }
    // When a name occurs twice under a key, the later line wins, spelling included.
    cur->Values[Lower(v.Name)] = v;
  }
}

TKey& Root(TRegRoot r) {
  TStore& s = Store();
  if (!s.Loaded) {
    if (s.Path.empty()) s.Path = DefaultPath();
    Load();
  }
  return s.Roots[r == TRegRoot::CurrentUser ? 0 : 1];
}

// The pointer leads into the tree, so callers copy the value out before releasing the lock.
const TValue* FindValue(TRegRoot root, const std::string& key, const std::string& name) {
  TKey* k = Find(Root(root), key, false);
  if (!k) return nullptr;
  auto it = k->Values.find(Lower(name));
  return it == k->Values.end() ? nullptr : &it->second;
}

// Replaces the whole value, type included, and creates the key if needed. Writing "COLOR" over
// "Color" keeps the name "Color".
bool WriteValue(TRegRoot root, const std::string& key, TValue v) {
  TKey* k = Find(Root(root), key, true);
  std::string lower = Lower(v.Name);
  auto it = k->Values.find(lower);
  if (it != k->Values.end()) v.Name = it->second.Name;  // the first spelling stays
  k->Values[lower] = std::move(v);
  return Save();
}

}  // namespace

bool RegKeyExists(TRegRoot Root_, const std::string& Key) {
  std::lock_guard g(Lock());
  return Find(Root(Root_), Key, false) != nullptr;
}

bool RegCreateKey(TRegRoot Root_, const std::string& Key) {
  std::lock_guard g(Lock());
  Find(Root(Root_), Key, true);
  return Save();
}

// Removes the key with all its subkeys. A root cannot be deleted, as its path has no parts.
bool RegDeleteKey(TRegRoot Root_, const std::string& Key) {
  std::lock_guard g(Lock());
  std::vector<std::string> parts = SplitKey(Key);
  if (parts.empty()) return false;
  std::string leaf = parts.back();
  parts.pop_back();
  std::string parentPath;
  // For "A\B\C" the parent path becomes "A\B\"; SplitKey ignores the trailing separator.
  for (const auto& p : parts) parentPath += p + "\\";
  TKey* parent = Find(Root(Root_), parentPath, false);
  if (!parent || parent->Keys.erase(Lower(leaf)) == 0) return false;
  return Save();
}

// Names come in the order of their lower-case forms; a missing key gives an empty list.
std::vector<std::string> RegSubKeyNames(TRegRoot Root_, const std::string& Key) {
  std::lock_guard g(Lock());
  std::vector<std::string> names;
  if (TKey* k = Find(Root(Root_), Key, false))
    for (const auto& [lower, child] : k->Keys) names.push_back(child->Name);
  return names;
}

std::vector<std::string> RegValueNames(TRegRoot Root_, const std::string& Key) {
  std::lock_guard g(Lock());
  std::vector<std::string> names;
  if (TKey* k = Find(Root(Root_), Key, false))
    for (const auto& [lower, v] : k->Values) names.push_back(v.Name);
  return names;
}

bool RegValueExists(TRegRoot Root_, const std::string& Key, const std::string& Name) {
  std::lock_guard g(Lock());
  return FindValue(Root_, Key, Name) != nullptr;
}

// No conversion between types: a string value answers nothing here, even if it holds digits.
std::optional<int32_t> RegReadInteger(TRegRoot Root_, const std::string& Key, const std::string& Name) {
  std::lock_guard g(Lock());
  const TValue* v = FindValue(Root_, Key, Name);
  if (!v || v->IsString) return std::nullopt;
  return v->Integer;
}

std::optional<std::string> RegReadString(TRegRoot Root_, const std::string& Key, const std::string& Name) {
  std::lock_guard g(Lock());
  const TValue* v = FindValue(Root_, Key, Name);
  if (!v || !v->IsString) return std::nullopt;
  return v->Text;
}

bool RegWriteInteger(TRegRoot Root_, const std::string& Key, const std::string& Name, int32_t Value) {
  std::lock_guard g(Lock());
  TValue v;
  v.Name = Name;
  v.Integer = Value;
  return WriteValue(Root_, Key, std::move(v));
}

bool RegWriteString(TRegRoot Root_, const std::string& Key, const std::string& Name, const std::string& Value) {
  std::lock_guard g(Lock());
  TValue v;
  v.Name = Name;
  v.IsString = true;
  v.Text = Value;
  return WriteValue(Root_, Key, std::move(v));
}

// The key stays even when its last value goes; WriteKey then keeps it as an empty key.
bool RegDeleteValue(TRegRoot Root_, const std::string& Key, const std::string& Name) {
  std::lock_guard g(Lock());
  TKey* k = Find(Root(Root_), Key, false);
  if (!k || k->Values.erase(Lower(Name)) == 0) return false;
  return Save();
}

void UseMemorySettingsStore() {
  std::lock_guard g(Lock());
  TStore& s = Store();
  s = TStore{};
  // Keeps Root from choosing the default path and reading its file.
  s.Loaded = true;
}

void UseFileSettingsStore(const std::string& Path) {
  std::lock_guard g(Lock());
  TStore& s = Store();
  s = TStore{};
  s.Path = Path.empty() ? DefaultPath() : Path;
  Load();
}

std::string SettingsStorePath() {
  std::lock_guard g(Lock());
  TStore& s = Store();
  // Before first use this answers the path Root would choose, without loading it. An empty answer
  // means the memory store.
  if (!s.Loaded && s.Path.empty()) return DefaultPath();
  return s.Path;
}

}  // namespace win
