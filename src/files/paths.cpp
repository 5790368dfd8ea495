// The start-up folder, path resolution against it, folder helpers and the directory settings.
#include "files/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "base/ustring.h"
#include "platform/registry.h"

namespace velmora {
namespace {

// Keeps the process's base, program, data and save folders in one state under a mutex, and turns
// the caller's paths into disk paths. A path is first made absolute against the base folder, then
// ResolveOnDisk matches it to the names on disk without regard to case. The base folder falls back
// to the working directory on first use. The data and save folders are empty until
// ReadDirectorySettings runs, which GetSaveDir does itself when needed. Getters return copies, so
// nothing refers to the state once the lock is released.
struct PathState {
  std::mutex mutex;
  std::u16string base_directory;
  std::u16string program_folder;
  std::u16string data_directory;
  std::u16string save_directory;
};

PathState& S() {
  // Never destroyed: writer threads may resolve paths while the program exits.
  static PathState* s = new PathState;
  return *s;
}

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

std::u16string Slashes(std::u16string_view path) {
  std::u16string out(path);
  for (char16_t& c : out)
    if (c == u'\\') c = u'/';
  return out;
}

// Folds unit by unit, so the length never changes and two names match only when they have equally
// many UTF-16 units.
std::u16string FoldCase(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = ToLowerChar(c);
  return out;
}

// Uses lstat, so a symbolic link counts as existing even when its target does not.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::string JoinComponent(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The entry of `folder` whose name equals `name` without regard to case; the first in byte order
// when several do, so the choice does not depend on the directory's order.
bool FindNoCase(const std::string& folder, std::u16string_view name, std::string& found) {
  // An empty folder is the start of a relative path, hence the current directory.
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
  const std::u16string want = FoldCase(name);
  bool any = false;
  while (dirent* e = ::readdir(dir)) {
    std::string_view n(e->d_name);
    if (n == "." || n == "..") continue;
    if (FoldCase(Utf8ToUtf16(n)) != want) continue;
    if (!any || n < found) found = std::string(n);
    any = true;
  }
  ::closedir(dir);
  return any;
}

// Linux keeps a link to the running executable here; its parent is the program's folder. Empty
// when the link cannot be read.
std::u16string ProgramFolderFallback() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return Utf8ToUtf16(exe.parent_path().string());
}

}  // namespace

void InitBaseDirectory() {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (!ec) SetBaseDirectory(Utf8ToUtf16(cwd.string()));
}

// The stored folder ends in a slash, which lets JoinBaseDirectory simply append. An empty path
// leaves the old folder in force.
void SetBaseDirectory(std::u16string_view path) {
  if (path.empty()) return;
  std::u16string base = Slashes(path);
  if (base.back() != u'/') base.push_back(u'/');
  PathState& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.base_directory = std::move(base);
}

std::u16string GetBaseDirectory() {
  {
    PathState& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.base_directory.empty()) return s.base_directory;
  }
  // The lock above is already released here: SetBaseDirectory takes the same mutex, which is not
  // recursive, and would deadlock. If the working directory cannot be read, the result stays
  // empty.
  InitBaseDirectory();
  PathState& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.base_directory;
}

std::u16string JoinBaseDirectory(std::u16string_view path) { return GetBaseDirectory() + Slashes(path); }

std::u16string GetAbsolutePath(std::u16string_view path) {
  if (!path.empty() && IsSeparator(path.front())) return Slashes(path);
  return JoinBaseDirectory(path);
}

// Tries the path as given first, so an exact name costs one lstat and no folder is listed.
// Otherwise it walks the components and corrects the case of each. With only /g/data on disk,
// /g/DATA/New.bin gives /g/data/New.bin: DATA is matched, New.bin is kept, and a new file lands in
// the existing folder.
std::string ResolveOnDisk(std::u16string_view absolute_path) {
  const std::u16string path = Slashes(absolute_path);
  const std::string exact = Utf16ToUtf8(path);
  if (exact.empty() || Exists(exact)) return exact;

  // The parts are views into `path`, which must stay unchanged while they are used. Empty parts
  // are dropped, so doubled slashes collapse.
  std::vector<std::u16string_view> parts;
  std::u16string_view rest(path);
  while (!rest.empty()) {
    size_t slash = rest.find(u'/');
    std::u16string_view part = rest.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::u16string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::string current = path.front() == u'/' ? "/" : "";
  bool lost = false;  // once a component matches nothing, the rest is kept as given
  for (std::u16string_view part : parts) {
    const std::string part8 = Utf16ToUtf8(part);
    const std::string next = JoinComponent(current, part8);
    // The dot names are taken literally, as FindNoCase skips them and would report them as lost.
    if (!lost && !Exists(next) && part != u"." && part != u"..") {
      std::string found;
      if (FindNoCase(current, part, found)) {
        current = JoinComponent(current, found);
        continue;
      }
      lost = true;
    }
    current = next;
  }
  // Splitting dropped a trailing slash; it is put back so that a folder path keeps its form.
  if (path.back() == u'/' && (current.empty() || current.back() != '/')) current.push_back('/');
  return current;
}

// Keeps the separator: "data/pic/a.op2" gives "data/pic/", and a bare file name gives an empty
// string.
std::u16string RemoveFileSpec(std::u16string_view path) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsSeparator(path[i - 1])) return std::u16string(path.substr(0, i));
  return {};
}

// Unlike Exists, this follows symbolic links, so a link to a folder counts as one.
bool DirectoryExists(std::u16string_view path) {
  if (path.empty()) return false;
  struct stat st;
  const std::string disk = ResolveOnDisk(GetAbsolutePath(path));
  return ::stat(disk.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int32_t CreateDirectoryIfMissing(std::u16string_view path) {
  if (path.empty()) return 1;
  const std::string disk = ResolveOnDisk(GetAbsolutePath(path));
  std::error_code ec;
  if (std::filesystem::is_directory(disk, ec)) return 0;
  std::filesystem::create_directories(disk, ec);
  // The outcome is judged by looking again, not by the error code, so a folder that someone else
  // made in the meantime is also a success.
  return std::filesystem::is_directory(disk, ec) ? 0 : 2;
}

char16_t ToLowerChar(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c;
  // In these ranges (Latin-1, Greek, Cyrillic, full-width Latin) the small letter lies 0x20
  // higher: U+0410 becomes U+0430. The two exclusions are the multiplication sign and an
  // unassigned code. U+0400 to U+040F lie 0x50 below theirs, so U+0401 becomes U+0451.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) ||
      (c >= 0x410 && c <= 0x42F) || (c >= 0xFF21 && c <= 0xFF3A))
    return static_cast<char16_t>(c + 0x20);
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 0x50);
  return c;
}

void ToLower(std::u16string& text) {
  for (char16_t& c : text) c = ToLowerChar(c);
}

// Stored without a trailing slash, because ReadDirectorySettings appends "/SaveData". An empty
// folder brings back the executable's own.
void SetProgramFolder(std::u16string_view folder) {
  std::u16string f = Slashes(folder);
  if (!f.empty() && f.back() == u'/') f.pop_back();
  PathState& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.program_folder = std::move(f);
}

std::u16string GetProgramFolder() {
  {
    PathState& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.program_folder.empty()) return s.program_folder;
  }
  return ProgramFolderFallback();
}

// Returns 1 when a data folder is configured, else 0 with the data folder left empty. A failed
// read counts as an empty value. A data folder "/g/v/" without a save folder gives "/g/v" and
// "/g/v/SaveData".
int32_t ReadDirectorySettings() {
  std::string data, save;
  if (RegistryReadString(kDirectorySettingsKey, kDataDirValue, data) != 0) data.clear();
  if (RegistryReadString(kDirectorySettingsKey, kSaveDirValue, save) != 0) save.clear();
  std::u16string data_dir = Utf8ToUtf16(data);
  std::u16string save_dir = Utf8ToUtf16(save);
  int32_t result = 0;
  if (data_dir.empty()) {
    // Without a data folder the save folder is always the program's, whatever "SaveDir" holds.
    save_dir = GetProgramFolder() + u"/SaveData";
  } else {
    if (IsSeparator(data_dir.back())) data_dir.pop_back();
    if (save_dir.empty()) save_dir = data_dir + u"/SaveData";
    result = 1;
  }
  // Locked only now: GetProgramFolder above takes the same mutex. Both folders change under one
  // lock.
  PathState& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.data_directory = std::move(data_dir);
  s.save_directory = std::move(save_dir);
  return result;
}

std::u16string GetDataDirectory() {
  PathState& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.data_directory;
}

std::u16string GetSaveDirectory() {
  PathState& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.save_directory;
}

// Returns the save folder with a trailing separator, ready for a file name, and creates it if
// missing. The result of the creation is not reported, so a caller learns of a failure only when
// it uses the folder.
std::u16string GetSaveDir() {
  std::u16string folder = GetSaveDirectory();
  if (folder.empty()) {
    ReadDirectorySettings();
    folder = GetSaveDirectory();
  }
  if (folder.empty()) return {};
  if (folder.back() != u'/' && folder.back() != u'\\') folder.push_back(u'/');
  CreateDirectoryIfMissing(folder);
  return folder;
}

}  // namespace velmora
