// The movie byte stream over CFile.
#include "movie/movie_file_stream.h"

#include <cstdio>
#include <mutex>

namespace velmora {

// Serves one movie's bytes, from a loose file or an archive entry, under a single lock: Open sets
// the size, SetPointer moves Position, and Read seeks there afresh and moves it on by what it got.
CMovieFileStream::~CMovieFileStream() { Close(); }

int32_t CMovieFileStream::Open(std::u16string_view name, std::u16string_view archive) {
  std::lock_guard<CCriticalSection> guard(lock_);
  file_.Close();
  Position = 0;
  const int32_t result = file_.Open(name, kFileRead, archive);
  FileSize = result == 0 ? static_cast<int64_t>(file_.Size) : 0;
  return result;
}

void CMovieFileStream::Close() {
  std::lock_guard<CCriticalSection> guard(lock_);
  file_.Close();
  FileSize = 0;
  Position = 0;
}

int32_t CMovieFileStream::SetPointer(int64_t position) {
  std::lock_guard<CCriticalSection> guard(lock_);
  // The end itself is a valid position; a read from there succeeds with a count of 0.
  if (position < 0 || position > FileSize) return 1;
  Position = position;
  return 0;
}

int32_t CMovieFileStream::Read(uint8_t* buffer, int32_t bytes, bool /*aligned*/, int32_t* read) {
  // Every way out leaves the lock, a failed read included.
  std::lock_guard<CCriticalSection> guard(lock_);
  if (read) *read = 0;
  int64_t n = bytes < 0 ? 0 : bytes;
  // The count is cut to what remains: with FileSize 1000 and Position 900, a request for 200 bytes
  // reads 100.
  if (Position >= FileSize) n = 0;
  else if (n > FileSize - Position) n = FileSize - Position;
  if (n == 0) return 0;
  if (!buffer || !file_.Handle) return 1;
  // Position counts from the start of the entry: 100 in an entry at offset 5000 seeks to 5100.
  const int64_t at = Position + (file_.InArchive ? static_cast<int64_t>(file_.ArchiveOffset) : 0);
  if (::fseeko(file_.Handle, static_cast<off_t>(at), SEEK_SET) != 0) return 1;
  uint32_t got = 0;
  if (file_.Read(static_cast<uint32_t>(n), buffer, &got) != 0) return 1;
  Position += got;
  if (read) *read = static_cast<int32_t>(got);
  return 0;
}

int64_t CMovieFileStream::Size(int64_t* available) {
  std::lock_guard<CCriticalSection> guard(lock_);
  if (available) *available = FileSize;
  return FileSize;
}

}  // namespace velmora
