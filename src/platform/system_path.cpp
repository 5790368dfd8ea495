// The program's path and the optical-disc test.
#include <sys/vfs.h>
#include <unistd.h>

#include <string>

#include "base/ustring.h"
#include "platform/system.h"

namespace velmora {

// Gives an empty string when the link cannot be read, so a caller has to check for that before
// using the result.
std::u16string GetProgramPath() {
  std::string buffer(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink neither adds a terminator nor reports truncation, so a result that fills all 4096
  // bytes may be cut off and counts as a failure.
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
  buffer.resize(static_cast<size_t>(n));
  return Utf8ToUtf16(buffer);
}

bool IsOnOpticalDisc(const std::u16string& folder) {
  constexpr long kIso9660Magic = 0x9660;
  constexpr long kUdfMagic = 0x15013346;
  std::string path = Utf16ToUtf8(folder);
  if (path.empty()) return false;
  struct statfs info {};
  // statfs describes the file system holding the folder, so a directory deep inside a mounted disc
  // matches too.
  if (statfs(path.c_str(), &info) != 0) return false;
  long type = static_cast<long>(info.f_type);
  return type == kIso9660Magic || type == kUdfMagic;
}

}  // namespace velmora
