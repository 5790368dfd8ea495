// Background writers: one thread per companion file, writing through a temporary file.
#include "files/async_file.h"

#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <thread>

#include "base/log.h"
#include "base/ustring.h"
#include "files/lzss.h"
#include "files/paths.h"

namespace velmora {

// Writes queued blocks on background threads so that the caller need not wait for the disk.
// AddData fills a writer's queue, Start takes a numbered turn for the target path and launches the
// thread, and Run waits for that turn, hands the queue to WriteBlocks and reports the result. The
// turns live in one table under a mutex that the writers share, and Busy tells other threads when
// a writer's queue may be touched again.
CAsyncFile SaveWriterPool[kSaveWriterCount];

namespace {

// Per path, writers take numbered turns when they start and write in that order.
struct PathTurns {
  uint64_t next = 0;
  uint64_t serving = 0;
  std::set<uint64_t> done;
};

struct Turns {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, PathTurns> paths;
  CAsyncFile::Hook hook;
};

Turns& T() {
  // Never destroyed: the pool's writers may still finish while the program exits.
  static Turns* t = new Turns;
  return *t;
}

uint64_t TakeTurn(const std::string& key) {
  Turns& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.paths[key].next++;
}

void WaitTurn(const std::string& key, uint64_t turn) {
  Turns& t = T();
  std::unique_lock<std::mutex> lock(t.mutex);
  t.changed.wait(lock, [&] { return t.paths[key].serving == turn; });
}

// Turns can finish out of order: a Start that fails gives up turn 4 while turn 3 is still writing.
// The 4 is then kept in `done`, and when 3 finishes, `serving` steps from 3 past 4 to 5.
void FinishTurn(const std::string& key, uint64_t turn) {
  Turns& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  PathTurns& p = t.paths[key];
  p.done.insert(turn);
  while (p.done.erase(p.serving) != 0) ++p.serving;
  // No turn is outstanding, so the entry goes and the next writer on this path begins at 0 again.
  // `p` refers to nothing after this.
  if (p.serving == p.next) t.paths.erase(key);
  t.changed.notify_all();
}

void CallHook(CAsyncFile& writer, int stage) {
  CAsyncFile::Hook hook;
  {
    Turns& t = T();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Copied under the lock and called after it, so a hook that blocks does not hold up the turns
    // of other paths.
    hook = t.hook;
  }
  if (hook) hook(writer, stage);
}

}  // namespace

void CAsyncFile::SetHookForTests(Hook hook) {
  Turns& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.hook = std::move(hook);
}

CAsyncFile::~CAsyncFile() {
  // The thread uses the members below: it is joined before they go.
  StopThread();
}

int32_t CAsyncFile::AddData(const void* data, uint32_t size, uint8_t pack) {
  if (!data || size == 0 || Busy) return 1;
  AsyncBlock block;
  try {
    block.Data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    block.Size = size;
    block.Pack = pack ? 1 : 0;
    Blocks.push_back(std::move(block));
  } catch (const std::bad_alloc&) {
    return 2;
  }
  return 0;
}

int32_t CAsyncFile::Start() {
  // Join a previous run first, so its turn is finished before this one is taken.
  Join();
  turn_key_ = DiskPath.empty() ? ResolveOnDisk(GetAbsolutePath(Path)) : DiskPath;
  turn_ = TakeTurn(turn_key_);
  // Set before the thread exists: Run clears it at its end, and a store made after the launch
  // could undo that.
  Busy = 1;
  if (CThread::Start() != 0) {
    Log(u"CAsyncFile::Start >> cannot start the writer for %s", Path);
    // The turn must be given up, or later writers on this path would wait for it forever.
    FinishTurn(turn_key_, turn_);
    Blocks.clear();
    LastResult = kAsyncNotStarted;
    if (Finish) Finish(kAsyncNotStarted);
    Finish = nullptr;
    DiskPath.clear();
    Busy = 0;
    return 1;
  }
  return 0;
}

void CAsyncFile::Run() {
  WaitTurn(turn_key_, turn_);
  CallHook(*this, 0);
  // Resolved again now: an earlier writer on this path may have created it.
  const int32_t result = WriteBlocks(DiskPath.empty() ? ResolveOnDisk(GetAbsolutePath(Path)) : DiskPath);
  if (Finish) Finish(result);
  CallHook(*this, 1);
  FinishTurn(turn_key_, turn_);
  Blocks.clear();
  Blocks.shrink_to_fit();
  Finish = nullptr;
  DiskPath.clear();
  LastResult = result;
  // Must stay last: once Busy is 0 another thread may queue blocks here, and any clearing done
  // after it would drop them.
  Busy = 0;
}

int32_t CAsyncFile::WriteBlocks(const std::string& final_disk) {
  const std::string temp_disk = final_disk + ".tmp";
  const std::u16string temp = Utf8ToUtf16(temp_disk);
  if (File.Open(temp, kFileWriteCreate) != 0) {
    Log(u"CAsyncFile::Run >> cannot open %s", temp_disk);
    return kAsyncOpenFailed;
  }
  bool ok = true;
  std::unique_ptr<LzssState> state;
  for (const AsyncBlock& block : Blocks) {
    if (!block.Pack) {
      ok = File.Write(block.Size, block.Data.data()) == 0;
    } else {
      if (!state) state.reset(new LzssState);
      std::vector<uint8_t> packed(LzssMaxPackedSize(block.Size));
      uint32_t n = 0;
      LzssEncode(block.Data.data(), packed.data(), block.Size, &n, *state);
      // Low byte first on every machine: n = 0x1234 is stored as 34 12 00 00.
      const uint8_t length[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                                 static_cast<uint8_t>(n >> 24)};
      ok = File.Write(4, length) == 0 && File.Write(n, packed.data()) == 0;
    }
    if (!ok) break;
    std::this_thread::yield();
  }
  // The bytes must reach the device before the rename makes them the real file.
  if (ok) ok = File.Flush() == 0;
  File.Close();
  if (!ok) {
    Log(u"CAsyncFile::Run >> write failed %s", temp_disk);
    std::remove(temp_disk.c_str());
    return kAsyncWriteFailed;
  }
  if (RenameIntoPlace(temp_disk, final_disk) != 0) {
    Log(u"CAsyncFile::Run >> cannot replace %s", final_disk);
    std::remove(temp_disk.c_str());
    return kAsyncRenameFailed;
  }
  return kAsyncWritten;
}

// Does not claim the writer: later calls can return the same one until its Busy is set.
CAsyncFile* FindIdleSaveWriter() {
  for (CAsyncFile& w : SaveWriterPool)
    if (!w.Busy) return &w;
  return nullptr;
}

}  // namespace velmora
