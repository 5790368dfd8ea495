// One open loose file or PACK archive entry, streamed or read whole.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace velmora {

// Open modes: the low 4 bits give the access (1 read, 2 write, 3 read and write); 0x10 opens or
// creates, else 0x20 creates or truncates, else the file must exist.
constexpr uint32_t kFileRead = 1;
constexpr uint32_t kFileWriteCreate = 0x22;

// The archive-name globals.
extern const char16_t* const BgmArchiveName;      // data0.pak
extern const char16_t* const SeArchiveName;       // data1.pak
extern const char16_t* const VoiceArchiveName;    // data2.pak
extern const char16_t* const MovieArchiveName;    // data3.pak
extern const char16_t* const PictureArchiveName;  // data4.pak
extern const char16_t* const ReloadArchiveName;   // data4.pak
extern const char16_t* const ScriptArchiveName;   // data5.pak
extern const char16_t* const SearchArchiveName;   // data5.pak
extern const char16_t* const MaskArchiveName;     // system.pak
extern const char16_t* const RuleArchiveName;     // system.pak

class CFile {
 public:
  CFile() = default;
  ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // 0 ok, 1 failed, 2 reading the size failed. Only mode exactly 1 falls back to an archive,
  // and a packed entry (or one whose data lie outside the archive) is refused for streaming.
  // Writing creates missing files but not missing folders.
  int32_t Open(std::u16string_view path, uint32_t mode, std::u16string_view archive = {});
  // 0 ok, 1 not found, 2 size, 3 no memory, 4 a read failed (also a packed entry that does not
  // unpack, an entry whose data lie outside the archive, and a packed entry whose unpacked size
  // its stream cannot produce), 5 closing failed. Data holds Size + 32 bytes (the spare 32 are
  // not cleared). Every failure leaves the object empty.
  int32_t Load(std::u16string_view path, std::u16string_view archive = {});
  // Load of the entry named `entry` (matched without regard to case, the first equal name wins)
  // straight from `archive`, without looking for a loose file. Results as Load.
  int32_t LoadEntry(std::u16string_view archive, std::u16string_view entry);
  // 0 ok, 1 not open, 2 the read failed. For an archive entry the count is limited to the bytes
  // left in the entry.
  int32_t Read(uint32_t count, void* buffer, uint32_t* read = nullptr);
  // 0 ok, 1 not open, 2 archive entry or the write failed.
  int32_t Write(uint32_t count, const void* buffer);
  // Positions a streamed file relative to the start of the file or entry. 0 ok, 1 not open,
  // 2 outside the file or entry.
  int32_t Seek(uint64_t position);
  // Position relative to the start of the file or entry.
  uint64_t Tell() const;
  void Close();
  // Writes buffered bytes through to the disk. 0 ok, 1 not open, 2 failed.
  int32_t Flush();
  // Copies a whole-file load (never an open handle).
  void CopyFrom(const CFile& source);
  std::u16string GetFileName() const;

  std::u16string Path;
  uint32_t Size = 0;
  uint8_t* Data = nullptr;
  std::FILE* Handle = nullptr;
  uint8_t InArchive = 0;
  uint32_t ArchiveOffset = 0;

 private:
  int32_t LoadFromArchive(std::u16string_view archive_abs, std::u16string_view entry);
  int32_t LoadBody(std::FILE* file, uint32_t stored);
  void Empty();
  // The stdio stream needs a seek between a write and a read.
  uint8_t last_was_write_ = 0;
};

std::u16string GetFileName(std::u16string_view path);
std::u16string GetExtension(std::u16string_view path);
bool FileExists(std::u16string_view path);
// 0 done (also when missing), 1 empty path, 2 the delete failed.
int32_t DeleteFileIfExists(std::u16string_view path);
// Writes a whole file of the player's data: to "<path>.tmp" first, renamed over the path only when
// every byte is written and flushed, so a crash or a full disk never leaves a half-written file.
// 0 written, 1 the temporary file cannot be opened (or an empty path), 2 a write failed, 3 the
// rename failed. The old file is untouched on every failure.
int32_t WriteFileReplacing(std::u16string_view path, const void* data, uint32_t size);

}  // namespace velmora
