// The registry store over a key-value text file, and its in-memory double.
#include "platform/registry.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

namespace velmora {
namespace {

// Keeps string values by key and name, either in a text file that is read whole on each call or in
// a map in memory. The file store parses the text into Line records and walks them, tracking which
// section it is in; a write changes or adds one value and puts the other lines back, comments
// included. The free functions choose the store under Global's mutex and use it after that lock is
// released, while FileMutex guards the file work. Case folding touches ASCII letters only, so
// other UTF-8 bytes must match exactly.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

std::string LowerKey(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Refuses names that would not read back as written: ParseLines trims blanks, cuts a value's name
// at the first "=", and takes a leading "#" or ";" for a comment. The empty test must come first
// because front() needs a character.
bool ValidName(std::string_view s, bool is_key) {
  if (s.empty() || HasLineBreak(s)) return false;
  if (is_key) return s.find(']') == std::string_view::npos && Trim(s) == s;
  return s.find('=') == std::string_view::npos && s.front() != '[' && s.front() != '#' && s.front() != ';' &&
         Trim(s) == s;
}

// A parsed line: a section header, a value, or anything else kept as it is.
struct Line {
  enum class Kind { Other, Section, Value } kind = Kind::Other;
  std::string text;     // the whole line as read
  std::string section;  // Section: the key
  std::string name;     // Value: the name
  std::string value;    // Value: the value
};

std::vector<Line> ParseLines(const std::string& content) {
  std::vector<Line> lines;
  std::istringstream in(content);
  std::string raw;
  while (std::getline(in, raw)) {
    // Dropping "\r" lets files with CRLF line ends parse alike; after a write they have "\n"
    // alone.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    Line line;
    line.text = raw;
    std::string_view t = Trim(raw);
    // Headers are tested before "=", so "[a=b]" is a section and not a value.
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      line.kind = Line::Kind::Section;
      line.section = std::string(Trim(t.substr(1, t.size() - 2)));
    } else if (!t.empty() && t.front() != '#' && t.front() != ';') {
      // Only the name is trimmed: "a = b=c" gives the name "a" and the value " b=c", its leading
      // space kept. A line without "=" stays Other.
      size_t eq = raw.find('=');
      if (eq != std::string::npos) {
        line.kind = Line::Kind::Value;
        line.name = std::string(Trim(std::string_view(raw).substr(0, eq)));
        line.value = raw.substr(eq + 1);
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

bool ReadWholeFile(const std::string& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  content = ss.str();
  return true;
}

// A null store means the file store, and an empty path means the default file.
struct Global {
  std::mutex mutex;
  std::shared_ptr<IRegistryStore> store;
  std::string path;
};

Global& G() {
  // Never destroyed: threads may still ask while the program exits.
  static Global* g = new Global;
  return *g;
}

// One writer at a time within the process.
std::mutex& FileMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

}  // namespace

int32_t CFileRegistryStore::ReadString(std::string_view key, std::string_view name, std::string& value) {
  std::lock_guard<std::mutex> lock(FileMutex());
  std::string content;
  if (!ReadWholeFile(path_, content)) return 1;
  // Values above the first header belong to no key and are not found. A key may have several
  // sections; the first match in file order wins, and `value` is untouched when nothing matches.
  bool in_key = false;
  for (const Line& line : ParseLines(content)) {
    if (line.kind == Line::Kind::Section) {
      in_key = EqualNoCase(line.section, key);
    } else if (in_key && line.kind == Line::Kind::Value && EqualNoCase(line.name, name)) {
      value = line.value;
      return 0;
    }
  }
  return 1;
}

int32_t CFileRegistryStore::WriteString(std::string_view key, std::string_view name, std::string_view value) {
  if (!ValidName(key, true) || !ValidName(name, false) || HasLineBreak(value)) return 1;
  // Held from the read to the rename, so that two threads writing different values cannot each
  // save a copy lacking the other's.
  std::lock_guard<std::mutex> lock(FileMutex());
  std::string content;
  // The result is ignored because a missing file leaves the content empty, and the write then
  // starts a new file.
  ReadWholeFile(path_, content);
  std::vector<Line> lines = ParseLines(content);
  std::string new_line = std::string(name) + "=" + std::string(value);
  bool in_key = false, done = false;
  size_t key_end = lines.size();  // where a value of a found key without the name goes
  bool key_found = false;
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    Line& line = lines[i];
    if (line.kind == Line::Kind::Section) {
      // For "[A]", "x=1", a blank line and "[B]", writing y under A sets key_end to 3; stepping
      // back over the blank makes it 2, so y lands right below x.
      if (in_key) key_end = i;
      in_key = EqualNoCase(line.section, key);
      if (in_key) {
        key_found = true;
        key_end = lines.size();
      }
    } else if (in_key && line.kind == Line::Kind::Value && EqualNoCase(line.name, name)) {
      // The name keeps the spelling it already has.
      line.text = line.name + "=" + std::string(value);
      // Stopping at the first match changes the same line that ReadString would return.
      done = true;
    }
  }
  if (!done) {
    // The kind can stay Other, since only the text is written out.
    Line l;
    l.text = new_line;
    if (key_found) {
      // Keep the value beside the others of its key, before trailing blank lines.
      size_t at = key_end;
      while (at > 0 && lines[at - 1].kind == Line::Kind::Other && Trim(lines[at - 1].text).empty()) --at;
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), l);
    } else {
      Line header;
      header.text = "[" + std::string(key) + "]";
      lines.push_back(header);
      lines.push_back(l);
    }
  }
  std::string out;
  for (const Line& line : lines) out += line.text + "\n";

  std::error_code ec;
  std::filesystem::path target(path_);
  // The error is not examined here: if the folder is missing, opening the temporary file fails and
  // 2 is returned.
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  std::string temp = path_ + ".tmp";
  {
    // The new text goes to a neighbouring file first, so a failed write leaves the old file whole.
    // The block closes the stream before the rename.
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    if (!f) return 2;
    f << out;
    // Flushing before the test brings out errors, such as a full disk, that buffering would hide
    // until the close.
    f.flush();
    if (!f) {
      f.close();
      std::filesystem::remove(temp, ec);
      return 2;
    }
  }
  std::filesystem::rename(temp, target, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return 2;
  }
  return 0;
}

struct CMemoryRegistryStore::Impl {
  std::mutex mutex;
  std::map<std::pair<std::string, std::string>, std::string> values;
};

int32_t CMemoryRegistryStore::ReadString(std::string_view key, std::string_view name, std::string& value) {
  // The map is made by the first write, so a new store simply has no values.
  if (!impl_) return 1;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->values.find({LowerKey(key), LowerKey(name)});
  if (it == impl_->values.end()) return 1;
  value = it->second;
  return 0;
}

int32_t CMemoryRegistryStore::WriteString(std::string_view key, std::string_view name, std::string_view value) {
  if (!ValidName(key, true) || !ValidName(name, false) || HasLineBreak(value)) return 1;
  if (!impl_) impl_ = std::make_shared<Impl>();
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->values[{LowerKey(key), LowerKey(name)}] = std::string(value);
  return 0;
}

std::string DefaultRegistryFilePath() {
  const char* over = std::getenv("VELMORA_REGISTRY_FILE");
  if (over && *over) return over;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // A relative XDG_CONFIG_HOME is passed over as if unset. With HOME unset or empty too, the base
  // becomes "./.config".
  if (xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.config";
  }
  return base + "/velmora/registry";
}

std::shared_ptr<IRegistryStore> GetRegistryStore() {
  Global& g = G();
  std::lock_guard<std::mutex> lock(g.mutex);
  if (g.store) return g.store;
  // A new file store is made per call; it holds only its path, so nothing is lost, and changes to
  // the path or environment take effect at the next call.
  return std::make_shared<CFileRegistryStore>(g.path.empty() ? DefaultRegistryFilePath() : g.path);
}

void SetRegistryStore(std::shared_ptr<IRegistryStore> store) {
  Global& g = G();
  std::lock_guard<std::mutex> lock(g.mutex);
  g.store = std::move(store);
}

void SetRegistryFilePath(std::string path) {
  Global& g = G();
  std::lock_guard<std::mutex> lock(g.mutex);
  g.path = std::move(path);
}

// Reports the file path even while an explicitly set store is the one in use.
std::string GetRegistryFilePath() {
  Global& g = G();
  std::lock_guard<std::mutex> lock(g.mutex);
  return g.path.empty() ? DefaultRegistryFilePath() : g.path;
}

int32_t RegistryReadString(std::string_view key, std::string_view name, std::string& value) {
  // The returned pointer keeps the store alive through the call even if another thread replaces it
  // meanwhile.
  return GetRegistryStore()->ReadString(key, name, value);
}

int32_t RegistryWriteString(std::string_view key, std::string_view name, std::string_view value) {
  return GetRegistryStore()->WriteString(key, name, value);
}

}  // namespace velmora
