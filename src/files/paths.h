// The start-up folder, path resolution and the save folder from the registry store.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// On Linux "\" and "/" both separate and paths are kept with "/"; a path is absolute when it
// starts with "/".
void InitBaseDirectory();
void SetBaseDirectory(std::u16string_view path);
std::u16string GetBaseDirectory();
std::u16string JoinBaseDirectory(std::u16string_view path);
std::u16string GetAbsolutePath(std::u16string_view path);
// Resolves an absolute path on disk: exact first, then each component matched without regard to
// case. Returns the path as found, or the given path when nothing matches.
std::string ResolveOnDisk(std::u16string_view absolute_path);
std::u16string RemoveFileSpec(std::u16string_view path);
bool DirectoryExists(std::u16string_view path);
// 0 exists or created (with every missing parent), 1 empty path, 2 failed.
int32_t CreateDirectoryIfMissing(std::u16string_view path);
void ToLower(std::u16string& text);

// The program's folder, without a trailing separator.
void SetProgramFolder(std::u16string_view folder);
std::u16string GetProgramFolder();
// 0 no data folder registered, 1 otherwise; fills the data and save folders.
int32_t ReadDirectorySettings();
std::u16string GetDataDirectory();
std::u16string GetSaveDirectory();

}  // namespace velmora
