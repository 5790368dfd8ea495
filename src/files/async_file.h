// Background writers of save companion files, and the pool of eight.
//
// A save takes an idle writer (FindIdleSaveWriter), queues its blocks with AddData, sets Path,
// sets Busy := 1 and calls Start. The writer's thread writes the blocks to "<Path>.tmp", flushes
// it to the device and puts it in place over Path (RenameIntoPlace) only when every write
// succeeded, so a failed or interrupted save never leaves a half-written file. Writers started on
// the same path write in the order they were started: a later one waits for the earlier one to
// finish.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/thread.h"
#include "files/cfile.h"

namespace velmora {

struct AsyncBlock {
  std::vector<uint8_t> Data;  // the queue's own copy
  uint32_t Size = 0;
  uint8_t Pack = 0;  // 1: written as a u32 length and an LZSS stream; 0: written as it is
};

// LastResult of a writer.
enum AsyncFileResult : int32_t {
  kAsyncWritten = 0,
  kAsyncOpenFailed = 1,
  kAsyncWriteFailed = 2,
  kAsyncRenameFailed = 3,
  kAsyncNotStarted = 4,
};

class CAsyncFile : public CThread {
 public:
  CAsyncFile() = default;
  ~CAsyncFile() override;

  // 0 queued, 1 refused (null data, size 0, or Busy set), 2 no memory.
  int32_t AddData(const void* data, uint32_t size, uint8_t pack);
  // Takes this writer's turn on Path, then starts the thread (joining a previous one first).
  // 0 started, 1 creating the thread failed (the queue is dropped and Busy cleared).
  int32_t Start();

  CFile File;
  std::u16string Path;
  // The path on disk when the caller has worked it out already; empty: Path is resolved when the
  // writer starts and again when its turn comes. Cleared after the run.
  std::string DiskPath;
  // Called on the writer's thread with the run's result (AsyncFileResult) once the file is in
  // place or has failed, before the next writer's turn on the path and before Busy is cleared.
  // Cleared after the run.
  std::function<void(int32_t result)> Finish;
  std::atomic<uint8_t> Busy{0};
  std::vector<AsyncBlock> Blocks;
  // The outcome of the last run (AsyncFileResult); kAsyncNotStarted before the first.
  std::atomic<int32_t> LastResult{kAsyncNotStarted};

  // Tests: called on the writer's thread with stage 0 when its turn on the path has come (before
  // anything is written) and stage 1 when it has finished (before the next writer's turn).
  using Hook = std::function<void(CAsyncFile& writer, int stage)>;
  static void SetHookForTests(Hook hook);

 protected:
  void Run() override;

 private:
  int32_t WriteBlocks(const std::string& final_disk);
  std::string turn_key_;
  uint64_t turn_ = 0;
};

constexpr int kSaveWriterCount = 8;
extern CAsyncFile SaveWriterPool[kSaveWriterCount];
// The first writer of the pool whose Busy is 0, or null.
CAsyncFile* FindIdleSaveWriter();

}  // namespace velmora
