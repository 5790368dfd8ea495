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
// The lower-casing of one unit that ToLower and the case-insensitive matches use: ASCII, Latin-1,
// Greek, Cyrillic and the full-width Latin letters.
char16_t ToLowerChar(char16_t c);

// The program's folder, without a trailing separator.
void SetProgramFolder(std::u16string_view folder);
std::u16string GetProgramFolder();
// The registry key and value names of the directory settings.
inline constexpr const char* kDirectorySettingsKey = "Software\\Quillfen\\VLMR_DVD";
inline constexpr const char* kDataDirValue = "DataDir";
inline constexpr const char* kSaveDirValue = "SaveDir";
// 0 no data folder registered, 1 otherwise; fills the data and save folders (read through the
// registry store, platform/registry.h). Values of any length are read whole.
int32_t ReadDirectorySettings();
std::u16string GetDataDirectory();
std::u16string GetSaveDirectory();
// The save folder ending in "/": the save folder setting, read from the registry store first
// when it is still unknown, created when missing. Empty when no save folder is known.
std::u16string GetSaveDir();

}  // namespace velmora
