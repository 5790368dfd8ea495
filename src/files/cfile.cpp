// CFile over loose files (found by exact name, then without regard to case) and PACK entries.
#include "files/cfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "base/log.h"
#include "base/ustring.h"
#include "files/lzss.h"
#include "files/pack_archive.h"
#include "files/paths.h"

namespace velmora {

// Gives callers one object for a file that may lie loose on disk or inside an archive, and
// replaces files by way of a flushed temporary. Open and Load try the loose file first and then
// look in an archive through FindEntry. Open keeps the stream in Handle for Read, Write and Seek,
// while Load passes it to LoadBody, which fills Data and closes it. A replacement runs
// WriteSyncedFile and then RenameIntoPlace, and that order is what protects the old file. The test
// hooks are shared by all threads under one mutex.
const char16_t* const BgmArchiveName = u"data0.pak";
const char16_t* const SeArchiveName = u"data1.pak";
const char16_t* const VoiceArchiveName = u"data2.pak";
const char16_t* const MovieArchiveName = u"data3.pak";
const char16_t* const PictureArchiveName = u"data4.pak";
const char16_t* const ReloadArchiveName = u"data4.pak";
const char16_t* const ScriptArchiveName = u"data5.pak";
const char16_t* const SearchArchiveName = u"data5.pak";
const char16_t* const MaskArchiveName = u"system.pak";
const char16_t* const RuleArchiveName = u"system.pak";

namespace {

// Lets the writing paths skip the mutex and the copy of the hook while no fault hook is set.
std::atomic<bool> fault_armed{false};
bool Faulty(int fault, const std::string& path);

// Opens a regular file as the mode says; null when it cannot (a folder counts as missing).
std::FILE* OpenDisk(const std::string& disk, uint32_t mode, uint64_t* size) {
  int flags;
  const char* how;
  switch (mode & 0xF) {
    case 1: flags = O_RDONLY; how = "rb"; break;
    case 2: flags = O_WRONLY; how = "wb"; break;
    case 3: flags = O_RDWR; how = "r+b"; break;
    default: return nullptr;
  }
  if ((mode & 0xF) != 1 && Faulty(kFaultCreate, disk)) return nullptr;
  // 0x10 wins when both bits are set. Mode 0x22 has access 2 and bit 0x20, so it opens for writing
  // with O_CREAT | O_TRUNC.
  if (mode & 0x10)
    flags |= O_CREAT;
  else if (mode & 0x20)
    flags |= O_CREAT | O_TRUNC;
  const int fd = ::open(disk.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  struct stat st;
  // Opening a folder read-only succeeds, so the type has to be checked. Asking the descriptor
  // rather than the path makes sure that the object checked is the one opened.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // fdopen does not truncate, even with "wb"; only O_TRUNC above decides whether old bytes are
  // dropped.
  std::FILE* f = ::fdopen(fd, how);
  if (!f) {
    ::close(fd);
    return nullptr;
  }
  if (size) *size = static_cast<uint64_t>(st.st_size);
  return f;
}

bool FileSize(std::FILE* f, uint64_t& size) {
  struct stat st;
  if (::fstat(::fileno(f), &st) != 0) return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

// Finds `entry` in the archive at the absolute path `archive_abs`. On success the archive is open
// (positioned after the records read) and its size known.
int32_t FindEntry(std::u16string_view archive_abs, std::u16string_view entry, std::FILE*& file,
                  uint64_t& archive_size, PackEntryInfo& found) {
  // The stream belongs to the caller only when 0 is returned; on every failure it is closed here
  // and `file` is null.
  file = OpenDisk(ResolveOnDisk(archive_abs), 1, &archive_size);
  if (!file) return 1;
  int32_t count = 0;
  bool swapped = false;
  if (ReadPackHeader(file, count, swapped) == 0) {
    std::u16string want(entry);
    ToLower(want);
    for (int32_t i = 0; i < count; ++i) {
      uint8_t record[kPackEntrySize];
      // A directory that ends early counts as an entry not found, not as a separate error.
      if (std::fread(record, 1, sizeof record, file) != sizeof record) break;
      PackEntryInfo info = DecodePackEntry(record, swapped);
      std::u16string name = info.Name;
      ToLower(name);
      if (name == want) {
        found = std::move(info);
        return 0;
      }
    }
  }
  std::fclose(file);
  file = nullptr;
  return 1;
}

// The archive and entry that stand for a loose path: with no archive name, the path's folder
// with ".pak" in place of its trailing separator and the rest of the path; otherwise the named
// archive and the path's file name.
bool ChooseArchive(std::u16string_view absolute, std::u16string_view path, std::u16string_view archive,
                   std::u16string& archive_abs, std::u16string& entry) {
  // With the folder "/g/bgm/" and the path "/g/bgm/a.ogg", the entry is "a.ogg" and the archive
  // "/g/bgm.pak".
  if (archive.empty()) {
    std::u16string folder = RemoveFileSpec(absolute);
    // A folder of one character would leave nothing in front of ".pak" once its separator is taken
    // off.
    if (folder.size() < 2) return false;
    entry = std::u16string(absolute.substr(folder.size()));
    folder.pop_back();
    archive_abs = folder + u".pak";
  } else {
    archive_abs = GetAbsolutePath(archive);
    // Folders in the path are dropped here: "bgm/a.ogg" is looked up as "a.ogg" in a named
    // archive.
    entry = GetFileName(path);
  }
  return !entry.empty();
}

struct ReplaceHook {
  std::mutex mutex;
  std::function<void(int, const std::string&)> hook;
  std::function<bool(int, const std::string&)> fault;
};

ReplaceHook& TheReplaceHook() {
  // Never destroyed: a background writer may still put a file in place while the program exits.
  static ReplaceHook* hook = new ReplaceHook;
  return *hook;
}

void ReportStep(int step, const std::string& path) {
  std::function<void(int, const std::string&)> hook;
  {
    ReplaceHook& h = TheReplaceHook();
    std::lock_guard<std::mutex> lock(h.mutex);
    // The hook runs on a copy outside the lock, so it may itself set or clear the hooks without a
    // deadlock.
    hook = h.hook;
  }
  if (hook) hook(step, path);
}

bool Faulty(int fault, const std::string& path) {
  if (!fault_armed) return false;
  std::function<bool(int, const std::string&)> hook;
  {
    ReplaceHook& h = TheReplaceHook();
    std::lock_guard<std::mutex> lock(h.mutex);
    hook = h.fault;
  }
  return hook && hook(fault, path);
}

// Bytes of a stdio stream through to the device. A file system that cannot sync (EINVAL) has
// nothing more to give.
bool SyncStream(std::FILE* f, const std::string& disk) {
  if (Faulty(kFaultSync, disk)) return false;
  // fsync covers only what the kernel already holds, so the stdio buffer has to be emptied first.
  if (std::fflush(f) != 0) return false;
  return ::fsync(::fileno(f)) == 0 || errno == EINVAL;
}

}  // namespace

CFile::~CFile() {
  Close();
  Path.clear();
}

void CFile::Empty() {
  Close();
  Path.clear();
}

// Path is kept; Empty is the variant that clears it too. Pointers are nulled as they are released,
// so a second call does nothing.
void CFile::Close() {
  if (Handle) std::fclose(Handle);
  Handle = nullptr;
  delete[] Data;
  Data = nullptr;
  Size = 0;
  InArchive = 0;
  ArchiveOffset = 0;
  last_was_write_ = 0;
  limited_ = 0;
}

// `path` and `archive` must not view this object's own Path, since Empty clears it before they are
// used. A failed call has still closed whatever was open before, except when `path` is empty.
int32_t CFile::Open(std::u16string_view path, uint32_t mode, std::u16string_view archive) {
  if (path.empty()) return 1;
  Empty();
  const std::u16string absolute = GetAbsolutePath(path);
  uint64_t size = 0;
  if (std::FILE* f = OpenDisk(ResolveOnDisk(absolute), mode, &size)) {
    // Size has 32 bits, so 4294967295 bytes is the largest length accepted.
    if (size > UINT32_MAX) {
      std::fclose(f);
      return 2;
    }
    Handle = f;
    Path = std::u16string(path);
    Size = static_cast<uint32_t>(size);
    return 0;
  }
  if (mode != kFileRead) return 1;
  std::u16string archive_abs, entry;
  if (!ChooseArchive(absolute, path, archive, archive_abs, entry)) return 1;
  std::FILE* f = nullptr;
  uint64_t archive_size = 0;
  PackEntryInfo info;
  if (FindEntry(archive_abs, entry, f, archive_size, info) != 0) return 1;
  // Streaming reads the data as they are stored, so a packed entry cannot be streamed.
  if (info.IsPacked() || !PackEntryIsSane(info, archive_size) ||
      ::fseeko(f, static_cast<off_t>(info.Offset), SEEK_SET) != 0) {
    std::fclose(f);
    return 1;
  }
  Handle = f;
  // Path becomes the name as the archive spells it, not the path the caller gave.
  Path = info.Name;
  Size = info.UnpackedSize;
  InArchive = 1;
  ArchiveOffset = info.Offset;
  return 0;
}

int32_t CFile::Load(std::u16string_view path, std::u16string_view archive) {
  if (path.empty()) return 1;
  Empty();
  const std::u16string absolute = GetAbsolutePath(path);
  uint64_t size = 0;
  if (std::FILE* f = OpenDisk(ResolveOnDisk(absolute), kFileRead, &size)) {
    if (size > UINT32_MAX) {
      std::fclose(f);
      return 2;
    }
    Path = std::u16string(path);
    // Set before LoadBody, which takes the length of the buffer from Size. Passing the same number
    // as the stored length marks the bytes as not packed.
    Size = static_cast<uint32_t>(size);
    return LoadBody(f, Size);
  }
  std::u16string archive_abs, entry;
  if (!ChooseArchive(absolute, path, archive, archive_abs, entry)) return 1;
  return LoadFromArchive(archive_abs, entry);
}

int32_t CFile::LoadEntry(std::u16string_view archive, std::u16string_view entry) {
  Empty();
  if (archive.empty() || entry.empty()) return 1;
  return LoadFromArchive(GetAbsolutePath(archive), entry);
}

int32_t CFile::LoadFromArchive(std::u16string_view archive_abs, std::u16string_view entry) {
  std::FILE* f = nullptr;
  uint64_t archive_size = 0;
  PackEntryInfo info;
  if (FindEntry(archive_abs, entry, f, archive_size, info) != 0) return 1;
  // FindEntry leaves the stream just behind the matching record, so it has to be moved to the
  // entry's data.
  if (::fseeko(f, static_cast<off_t>(info.Offset), SEEK_SET) != 0) {
    std::fclose(f);
    return 1;
  }
  // An entry that reaches past the end of the archive, or claims more than its stream can
  // unpack to, is a truncated or corrupt archive: the read cannot succeed.
  if (!PackEntryIsSane(info, archive_size)) {
    std::fclose(f);
    return 4;
  }
  Path = info.Name;
  Size = info.UnpackedSize;
  return LoadBody(f, info.StoredSize());
}

// Takes over `file` and closes it on every path, so callers must not touch it afterwards. Size
// must already hold the unpacked length.
int32_t CFile::LoadBody(std::FILE* file, uint32_t stored) {
  // Added in 64 bits: a Size of 0xFFFFFFF0 plus 32 would wrap to 16 in 32 bits.
  const uint64_t alloc = uint64_t{Size} + 32;
  Data = new (std::nothrow) uint8_t[alloc];
  if (!Data) {
    std::fclose(file);
    Empty();
    return 3;
  }
  // Equal lengths mean the bytes are stored as they are. 5000 stored for a Size of 5000 is read
  // straight into Data; 3000 stored for 5000 goes through the scratch buffer and LzssDecode.
  if (stored == Size) {
    if (Size != 0 && std::fread(Data, 1, Size, file) != Size) {
      std::fclose(file);
      Empty();
      return 4;
    }
  } else {
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[stored]);
    if (!scratch) {
      std::fclose(file);
      Empty();
      return 3;
    }
    if (std::fread(scratch.get(), 1, stored, file) != stored) {
      std::fclose(file);
      Empty();
      return 4;
    }
    std::unique_ptr<LzssState> state(new LzssState);
    // 1 (nothing to unpack) is a whole empty entry; 2 is a stream that ends too early.
    if (LzssDecode(Data, scratch.get(), stored, *state, Size) == 2) {
      std::fclose(file);
      Empty();
      return 4;
    }
  }
  if (std::fclose(file) != 0) {
    Empty();
    return 5;
  }
  // A whole load leaves no stream, so Read, Write and Seek answer 1 after it and the bytes are
  // taken from Data.
  Handle = nullptr;
  return 0;
}

int32_t CFile::Read(uint32_t count, void* buffer, uint32_t* read) {
  if (read) *read = 0;
  if (!Handle) return 1;
  if (InArchive || limited_) {
    const off_t at = ::ftello(Handle);
    if (at < 0) return 2;
    // Outside the entry (or past the limit) nothing is left to read.
    const int64_t pos = static_cast<int64_t>(at) - static_cast<int64_t>(InArchive ? ArchiveOffset : 0);
    // With Size 100 and the position at 90, a request for 25 bytes is cut to 10; at 100 or beyond,
    // nothing is left.
    const uint64_t left = (pos < 0 || pos > static_cast<int64_t>(Size)) ? 0 : Size - static_cast<uint64_t>(pos);
    if (count > left) count = static_cast<uint32_t>(left);
  }
  // The end of the data is a success with *read at 0, and a short read is a success too. Callers
  // that need every byte must compare *read with their count.
  if (count == 0) return 0;
  if (!buffer) return 2;
  if (last_was_write_) {
    ::fseeko(Handle, 0, SEEK_CUR);
    last_was_write_ = 0;
  }
  const size_t n = std::fread(buffer, 1, count, Handle);
  if (read) *read = static_cast<uint32_t>(n);
  if (n < count && std::ferror(Handle)) {
    // The error mark of a stream stays set until cleared and would make a later short read look
    // like a failure.
    std::clearerr(Handle);
    return 2;
  }
  return 0;
}

// Size keeps the length found when the file was opened; writing does not raise it.
int32_t CFile::Write(uint32_t count, const void* buffer) {
  if (!Handle) return 1;
  if (InArchive) return 2;
  if (count == 0) return 0;
  if (!buffer) return 2;
  // An update stream also needs a positioning call between a read and a write. Moving by 0
  // provides it without changing the position, and a run of writes does it only once.
  if (!last_was_write_) {
    ::fseeko(Handle, 0, SEEK_CUR);
    last_was_write_ = 1;
  }
  // Testing the flag first spares the conversion of Path on ordinary writes.
  if (fault_armed && Faulty(kFaultWrite, Utf16ToUtf8(Path))) return 2;
  if (std::fwrite(buffer, 1, count, Handle) != count) return 2;
  return 0;
}

int32_t CFile::Seek(uint64_t position) {
  if (!Handle) return 1;
  uint64_t limit = Size;
  uint64_t base = 0;
  if (InArchive) {
    base = ArchiveOffset;
  } else if (!limited_) {
    // Bytes still in the stdio buffer are not part of the length fstat reports, so they are pushed
    // out before measuring.
    std::fflush(Handle);
    if (!FileSize(Handle, limit)) return 2;
  }
  // The limit itself is allowed and stands for the end of the data.
  if (position > limit) return 2;
  // An entry at offset 4096 and position 10 give 4106 in the archive.
  if (::fseeko(Handle, static_cast<off_t>(base + position), SEEK_SET) != 0) return 2;
  last_was_write_ = 0;
  return 0;
}

uint64_t CFile::Tell() const {
  if (!Handle) return 0;
  const off_t at = ::ftello(Handle);
  if (at < 0) return 0;
  const uint64_t base = InArchive ? ArchiveOffset : 0;
  // Returns 0 when the stream stands before the entry, so the subtraction cannot wrap.
  return static_cast<uint64_t>(at) >= base ? static_cast<uint64_t>(at) - base : 0;
}

int32_t CFile::Flush() {
  if (!Handle) return 1;
  if (!SyncStream(Handle, Utf16ToUtf8(Path))) return 2;
  ReportStep(kReplaceSynced, Utf16ToUtf8(Path));
  return 0;
}

// Can only shorten: after a limit of 80, asking for 90 returns 2 because Size is already 80. The
// file on disk is unchanged, and Close lifts the limit.
int32_t CFile::LimitTo(uint32_t size) {
  if (!Handle || InArchive) return 1;
  if (size > Size) return 2;
  Size = size;
  limited_ = 1;
  return 0;
}

// From a source that is only streamed, the copy gets the path, size and archive fields but no
// Data. Running out of memory leaves the copy empty without a result code, so callers have to look
// at Data.
void CFile::CopyFrom(const CFile& source) {
  if (&source == this) return;
  Empty();
  // The copy owns its data; an open handle is never shared between two objects.
  Path = source.Path;
  InArchive = source.InArchive;
  ArchiveOffset = source.ArchiveOffset;
  if (source.Data) {
    Data = new (std::nothrow) uint8_t[uint64_t{source.Size} + 32];
    if (!Data) {
      Empty();
      return;
    }
    std::memcpy(Data, source.Data, uint64_t{source.Size} + 32);
  }
  Size = source.Size;
}

std::u16string CFile::GetFileName() const { return velmora::GetFileName(Path); }

// Both separators count, so "a/b\c.txt" gives "c.txt"; a path that ends in a separator gives an
// empty name.
std::u16string GetFileName(std::u16string_view path) {
  for (size_t i = path.size(); i > 0; --i)
    if (path[i - 1] == u'/' || path[i - 1] == u'\\') return std::u16string(path.substr(i));
  return std::u16string(path);
}

// The dot is left out: "a.tar.gz" gives "gz". A name without a dot and one that ends in a dot both
// give an empty string.
std::u16string GetExtension(std::u16string_view path) {
  const size_t dot = path.rfind(u'.');
  if (dot == std::u16string_view::npos) return {};
  return std::u16string(path.substr(dot + 1));
}

// The test is a real open for reading, so a folder or a file that may not be read counts as
// missing.
bool FileExists(std::u16string_view path) {
  if (path.empty()) return false;
  std::FILE* f = OpenDisk(ResolveOnDisk(GetAbsolutePath(path)), kFileRead, nullptr);
  if (!f) return false;
  std::fclose(f);
  return true;
}

int32_t DeleteFileIfExists(std::u16string_view path) {
  if (path.empty()) return 1;
  const std::string disk = ResolveOnDisk(GetAbsolutePath(path));
  struct stat st;
  // lstat looks at a link itself, as unlink does: a link whose target is gone is still found and
  // removed.
  if (::lstat(disk.c_str(), &st) != 0) return 0;
  return ::unlink(disk.c_str()) == 0 ? 0 : 2;
}

int32_t WriteFileReplacing(std::u16string_view path, const void* data, uint32_t size) {
  if (path.empty() || (size != 0 && !data)) return 1;
  const std::string final_disk = ResolveOnDisk(GetAbsolutePath(path));
  const std::string temp_disk = final_disk + ".tmp";
  if (const int32_t rc = WriteSyncedFile(temp_disk, data, size); rc != 0) return rc;
  if (RenameIntoPlace(temp_disk, final_disk) != 0) {
    ::unlink(temp_disk.c_str());
    return 3;
  }
  return 0;
}

int32_t WriteSyncedFile(const std::string& disk, const void* data, uint32_t size) {
  if (disk.empty() || (size != 0 && !data)) return 1;
  std::FILE* f = OpenDisk(disk, kFileWriteCreate, nullptr);
  if (!f) return 1;
  // Size 0 skips the write but still goes through the flush, so an empty file is made durable too.
  bool ok = size == 0 || (!Faulty(kFaultWrite, disk) && std::fwrite(data, 1, size, f) == size);
  ok = ok && SyncStream(f, disk);
  // fclose stands on the left so that the stream is closed even when an earlier step failed.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    ::unlink(disk.c_str());
    return 2;
  }
  ReportStep(kReplaceSynced, disk);
  return 0;
}

int32_t RenameIntoPlace(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty() || Faulty(kFaultRename, to) || std::rename(from.c_str(), to.c_str()) != 0) return 1;
  ReportStep(kReplaceRenamed, to);
  // The rename is an entry of the folder: until the folder reaches the device, a power loss may
  // bring back the old entry or none.
  const size_t slash = to.rfind('/');
  // "/a/b.sav" gives "/a", "/b.sav" gives "/", and a bare "b.sav" gives ".".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = fd >= 0 && (::fsync(fd) == 0 || errno == EINVAL);
  if (fd >= 0) ::close(fd);
  if (synced) ReportStep(kReplaceFolderSynced, to);
  else Log(u"RenameIntoPlace >> cannot flush the folder %s", folder);
  // Still 0 when the folder flush failed: the new file already has its name, and `from` no longer
  // exists for a caller to clean up.
  return 0;
}

void SetReplaceHookForTests(std::function<void(int step, const std::string& path)> hook) {
  ReplaceHook& h = TheReplaceHook();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.hook = std::move(hook);
}

void SetFileFaultHookForTests(std::function<bool(int fault, const std::string& path)> hook) {
  ReplaceHook& h = TheReplaceHook();
  std::lock_guard<std::mutex> lock(h.mutex);
  // Changed under the same lock as the hook; an empty function turns the fault checks off again.
  fault_armed = static_cast<bool>(hook);
  h.fault = std::move(hook);
}

}  // namespace velmora
