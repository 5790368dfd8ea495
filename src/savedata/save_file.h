// Reading and writing the player's files in the save folder: loose files only, never an archive
// entry; writes go to a temporary file beside the target that is then renamed over it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// Reads up to `capacity` bytes from the start of the loose file at `path` into `buffer`.
// 0 ok with `*read` (and the whole file's size in `*file_size`) set, 1 empty path, 2 the file
// cannot be opened or read.
int32_t ReadSaveFile(std::u16string_view path, void* buffer, uint32_t capacity, uint32_t* read,
                     uint32_t* file_size = nullptr);

// Writes `size` bytes as the whole file at `path` through WriteFileReplacing: first to `path` +
// ".tmp", flushed to the device, then renamed over `path` and the folder flushed. 0 ok, 1 empty path, 2 the temporary file cannot be created, 3 the write
// failed, 4 the rename failed. On a failure the previous file stays as it was and the temporary
// file is removed.
int32_t WriteSaveFile(std::u16string_view path, const void* data, uint32_t size);

// The name a damaged file at `path` is kept under: `path` + ".bad", or ".bad2", ".bad3", ... when
// that is taken by a file kept before.
std::u16string KeptFilePath(std::u16string_view path);
// Moves the damaged file at `path` aside (KeptFilePath) before anything can write over it, so that
// what the player may want back stays. A rename needs no room on the disk. The name it now has in
// `*kept`; false when it cannot be moved (it stays where it was).
bool KeepDamagedFile(std::u16string_view path, std::u16string* kept);

}  // namespace velmora
