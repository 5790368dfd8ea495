// Loose-file reads and replace-by-rename writes of the save folder's files.
#include "savedata/save_file.h"

#include <cstdio>
#include <string>

#include "base/ustring.h"
#include "files/cfile.h"
#include "files/paths.h"

namespace velmora {

int32_t ReadSaveFile(std::u16string_view path, void* buffer, uint32_t capacity, uint32_t* read) {
  if (read) *read = 0;
  if (path.empty()) return 1;
  CFile file;
  // Mode 1 with no archive name: a loose file or nothing.
  if (file.Open(path, kFileRead, {}) != 0) return 2;
  if (file.InArchive) return 2;
  uint32_t count = 0;
  int32_t rc = file.Read(capacity, buffer, &count);
  file.Close();
  if (rc != 0) return 2;
  if (read) *read = count;
  return 0;
}

int32_t WriteSaveFile(std::u16string_view path, const void* data, uint32_t size) {
  if (path.empty()) return 1;
  std::u16string temp(path);
  temp += u".tmp";
  {
    CFile file;
    if (file.Open(temp, kFileWriteCreate, {}) != 0) return 2;
    int32_t rc = file.Write(size, data);
    // The write may sit in a buffer until it is flushed; a full disk shows only here.
    if (rc == 0 && file.Flush() != 0) rc = 2;
    file.Close();
    if (rc != 0) {
      DeleteFileIfExists(temp);
      return 3;
    }
  }
  std::string from = ResolveOnDisk(GetAbsolutePath(temp));
  std::string to = ResolveOnDisk(GetAbsolutePath(path));
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    DeleteFileIfExists(temp);
    return 4;
  }
  return 0;
}

}  // namespace velmora
