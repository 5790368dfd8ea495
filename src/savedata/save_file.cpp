// Loose-file reads and replace-by-rename writes of the save folder's files.
#include "savedata/save_file.h"

#include "files/cfile.h"
#include "files/paths.h"

namespace velmora {

// Reads and writes whole save files by path and finds a free name for a damaged one, turning the
// results of the file layer into small return codes. The outputs of a read are zeroed first, so
// they are 0 on every failure.
int32_t ReadSaveFile(std::u16string_view path, void* buffer, uint32_t capacity, uint32_t* read,
                     uint32_t* file_size) {
  if (read) *read = 0;
  if (file_size) *file_size = 0;
  if (path.empty()) return 1;
  CFile file;
  // Mode 1 with no archive name: a loose file or nothing.
  if (file.Open(path, kFileRead, {}) != 0) return 2;
  if (file.InArchive) return 2;
  const uint32_t size = file.Size;
  uint32_t count = 0;
  int32_t rc = file.Read(capacity, buffer, &count);
  file.Close();
  if (rc != 0) return 2;
  if (read) *read = count;
  if (file_size) *file_size = size;
  return 0;
}

int32_t WriteSaveFile(std::u16string_view path, const void* data, uint32_t size) {
  if (path.empty()) return 1;
  // The codes move up by one because 1 already means an empty path here.
  switch (WriteFileReplacing(path, data, size)) {
    case 0: return 0;
    case 1: return 2;
    case 2: return 3;
    default: return 4;
  }
}

std::u16string KeptFilePath(std::u16string_view path) {
  std::u16string kept(path);
  kept += u".bad";
  // With ".bad" and ".bad2" taken, the result is ".bad3"; the search ends at ".bad999".
  for (int n = 2; n < 1000 && FileExists(kept); ++n) {
    kept = std::u16string(path) + u".bad";
    for (char c : std::to_string(n)) kept += static_cast<char16_t>(c);
  }
  return kept;
}

bool KeepDamagedFile(std::u16string_view path, std::u16string* kept) {
  *kept = KeptFilePath(path);
  // `*kept` is already filled here, so a caller can log the intended name even when the rename
  // fails.
  return RenameIntoPlace(ResolveOnDisk(GetAbsolutePath(path)), ResolveOnDisk(GetAbsolutePath(*kept))) == 0;
}

}  // namespace velmora
