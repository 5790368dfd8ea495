// One open loose file or PACK archive entry, streamed or read whole.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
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
  // Writes buffered bytes through to the device (fsync). 0 ok, 1 not open, 2 failed.
  int32_t Flush();
  // Makes a streamed loose file end after its first `size` bytes for Read, Seek and Size, so
  // that a trailer its reader has taken off stays out of the readers that follow. 0 ok, 1 not
  // open or an archive entry, 2 larger than the file.
  int32_t LimitTo(uint32_t size);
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
  uint8_t limited_ = 0;  // LimitTo: Size is the end of the file
};

std::u16string GetFileName(std::u16string_view path);
std::u16string GetExtension(std::u16string_view path);
bool FileExists(std::u16string_view path);
// 0 done (also when missing), 1 empty path, 2 the delete failed.
int32_t DeleteFileIfExists(std::u16string_view path);
// Files of the player's data are put in place in three steps: the new bytes go to a temporary
// file beside the target, which is flushed to the device (CFile::Flush, WriteSyncedFile);
// RenameIntoPlace renames it over the target and flushes the folder, so that the rename itself
// survives a power loss. At no instant, whenever the machine stops, does the name stand for an
// empty or half-written file.

// Writes a whole file of the player's data that way: "<path>.tmp", then renamed over the path.
// 0 written, 1 the temporary file cannot be opened (or an empty path), 2 a write or the flush
// failed, 3 the rename failed. The old file is untouched on every failure.
int32_t WriteFileReplacing(std::u16string_view path, const void* data, uint32_t size);
// Creates or truncates the file at the path on disk `disk`, writes `size` bytes and flushes them
// to the device. 0 written; 1 it cannot be created; 2 a write or the flush failed (the file is
// removed again).
int32_t WriteSyncedFile(const std::string& disk, const void* data, uint32_t size);
// Renames the flushed file `from` over `to` (paths on disk) and flushes the folder of `to`.
// 0 in place (a folder that cannot be flushed is logged); 1 the rename failed and `from` is as it
// was.
int32_t RenameIntoPlace(const std::string& from, const std::string& to);

// Tests: each step above as it is done, with the path on disk it concerns: a file's bytes reached
// the device, a file was renamed over `path`, the folder of `path` was flushed.
enum ReplaceStep : int { kReplaceSynced = 0, kReplaceRenamed = 1, kReplaceFolderSynced = 2 };
void SetReplaceHookForTests(std::function<void(int step, const std::string& path)> hook);

// Tests: asked before each step of writing a file of the player's data (the path on disk it
// concerns: the file created, written or flushed, or the target of a rename); true makes that
// step fail as the system call would.
enum FileFault : int { kFaultCreate = 0, kFaultWrite = 1, kFaultSync = 2, kFaultRename = 3 };
void SetFileFaultHookForTests(std::function<bool(int fault, const std::string& path)> hook);

}  // namespace velmora
