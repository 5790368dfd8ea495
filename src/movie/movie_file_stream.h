// The byte stream a movie is read from: one movie file (a loose file or an archive entry) behind
// a lock of its own, with the position the reader thread seeks to.
#pragma once
#include <cstdint>
#include <string_view>

#include "base/critical_section.h"
#include "files/cfile.h"
#include "platform/movie_player.h"

namespace velmora {

class CMovieFileStream final : public IMovieStream {
 public:
  CMovieFileStream() = default;
  ~CMovieFileStream() override;
  CMovieFileStream(const CMovieFileStream&) = delete;
  CMovieFileStream& operator=(const CMovieFileStream&) = delete;

  // Opens the file for streaming (the loose file first, else the archive's entry; an empty
  // archive name means the loose file only). 0 ok, else CFile::Open's result (the stream stays
  // empty). Size := the file's size.
  int32_t Open(std::u16string_view name, std::u16string_view archive);
  // Closes the file; Size := 0, Position := 0.
  void Close();

  // S_OK (0) for 0 <= position <= Size, else S_FALSE (1).
  int32_t SetPointer(int64_t position) override;
  // Up to `bytes` from Position, cut at the end of the file or entry. 0 (S_OK) with the count;
  // 1 (E_FAIL) when the file cannot be read.
  int32_t Read(uint8_t* buffer, int32_t bytes, bool aligned, int32_t* read) override;
  // The file size, also the available size.
  int64_t Size(int64_t* available) override;
  int32_t Alignment() override { return 1; }
  void Lock() override { lock_.Lock(); }
  void Unlock() override { lock_.Unlock(); }

  const CFile& File() const { return file_; }

  int64_t FileSize = 0;  // the stream's Size field
  int64_t Position = 0;

 private:
  CCriticalSection lock_;
  CFile file_;
};

}  // namespace velmora
