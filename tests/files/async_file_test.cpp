// Background writers: the file layout, refusals, failures, and writers sharing a path.
#include "files/async_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "base/ustring.h"
#include "files/lzss.h"
#include "files/pack_fixture.h"
#include "files/paths.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using test::Bytes;
namespace fs = std::filesystem;

// Runs background writers against a temporary folder and checks the bytes they leave there. Each
// test queues blocks with AddData, sets Path and Busy, calls Start, and reads results only after
// Join. Blocks land in the file in queue order: a raw block as its bare bytes, a packed one as a
// four-byte length and an LZSS stream. The tests of a shared path depend on writers taking turns,
// and the base directory, test hook and writer pool are process-wide state that has to be put
// back.
Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// Reads a little-endian length, so bytes 10 27 00 00 (hex) give 10000. The top byte is widened to
// unsigned before its shift, since a value of 0x80 or more would otherwise reach the sign bit of
// an int. Callers make sure that four bytes exist at the offset.
uint32_t U32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

Bytes Unpack(const Bytes& stream, size_t at, uint32_t n, uint32_t size) {
  auto state = std::make_unique<LzssState>();
  Bytes out(size);
  // Result 0 means that all size bytes were produced; a stream that ends early gives 2. EXPECT is
  // used because ASSERT cannot return from a function that has a value to return.
  EXPECT_EQ(LzssDecode(out.data(), stream.data() + at, n, *state, size), 0);
  return out;
}

// Starts a writer as a save does and waits for it.
void RunWriter(CAsyncFile& w, const std::u16string& path) {
  w.Path = path;
  w.Busy = 1;
  ASSERT_EQ(w.Start(), 0);
  w.Join();
}

class AsyncFileTest : public ::testing::Test {
 protected:
  void SetUp() override { SetBaseDirectory(Utf8ToUtf16(dir_.str())); }
  // The hook can capture a test's locals by reference, so it must not outlive the test.
  void TearDown() override { CAsyncFile::SetHookForTests(nullptr); }
  test::TempDir dir_;
};

TEST_F(AsyncFileTest, RawThenPackedBlockLayout) {
  const Bytes raw = {1, 2, 3, 4};
  Bytes text;
  while (text.size() < 5792) for (char c : std::string("backlog line ")) text.push_back(static_cast<uint8_t>(c));
  // The 13-character phrase overshoots: 446 copies make 5798 bytes, and the last 6 are cut.
  text.resize(5792);
  CAsyncFile w;
  ASSERT_EQ(w.AddData(raw.data(), 4, 0), 0);
  ASSERT_EQ(w.AddData(text.data(), 5792, 1), 0);
  RunWriter(w, u"save001.dat");
  EXPECT_EQ(w.LastResult, kAsyncWritten);
  EXPECT_EQ(w.Busy, 0);
  EXPECT_TRUE(w.Blocks.empty());
  const Bytes out = test::ReadBytes(dir_.path() / "save001.dat");
  ASSERT_GE(out.size(), 8u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), raw);
  const uint32_t n = U32(out, 4);
  // Four raw bytes, four length bytes and n stream bytes account for the whole file, so nothing
  // may follow the last block.
  ASSERT_EQ(out.size(), 8u + n);
  EXPECT_LT(n, 5792u);
  EXPECT_EQ(Unpack(out, 8, n, 5792), text);
  EXPECT_FALSE(fs::exists(dir_.path() / "save001.dat.tmp"));
}

TEST_F(AsyncFileTest, IncompressibleBlockIsWrittenWhole) {
  const Bytes data = Random(10000, 7);
  CAsyncFile w;
  ASSERT_EQ(w.AddData(data.data(), 10000, 1), 0);
  RunWriter(w, u"r.dat");
  const Bytes out = test::ReadBytes(dir_.path() / "r.dat");
  const uint32_t n = U32(out, 0);
  // The worst case is all literals, with one flag byte for every eight: 10000 / 8 = 1250 extra
  // bytes.
  EXPECT_LE(n, 10000u + 1250u);
  ASSERT_EQ(out.size(), 4u + n);
  EXPECT_EQ(Unpack(out, 4, n, 10000), data);
}

TEST_F(AsyncFileTest, AddDataRefusals) {
  CAsyncFile w;
  const uint8_t b = 1;
  EXPECT_EQ(w.AddData(nullptr, 1, 0), 1);
  EXPECT_EQ(w.AddData(&b, 0, 0), 1);
  w.Busy = 1;
  EXPECT_EQ(w.AddData(&b, 1, 0), 1);
  w.Busy = 0;
  EXPECT_EQ(w.AddData(&b, 1, 0), 0);
  // One block shows that the three refused calls queued nothing.
  EXPECT_EQ(w.Blocks.size(), 1u);
}

TEST_F(AsyncFileTest, OpenFailureIsLoggedAndLeavesTheWriterIdle) {
  test::LogCapture log;
  const uint8_t b = 1;
  CAsyncFile w;
  ASSERT_EQ(w.AddData(&b, 1, 0), 0);
  RunWriter(w, u"no/such/folder/save.dat");
  EXPECT_EQ(w.LastResult, kAsyncOpenFailed);
  EXPECT_EQ(w.Busy, 0);
  // A failed run drops its blocks too, so the data has to be added again before the next start.
  EXPECT_TRUE(w.Blocks.empty());
  EXPECT_TRUE(log.Contains(u"CAsyncFile::Run >> cannot open")) << log.Dump();
  // The writer can be used again.
  ASSERT_EQ(w.AddData(&b, 1, 0), 0);
  RunWriter(w, u"ok.dat");
  EXPECT_EQ(w.LastResult, kAsyncWritten);
}

TEST_F(AsyncFileTest, WriteFailureKeepsThePreviousFile) {
  // A file size limit makes the writes fail (EFBIG) as a full disk would.
  test::WriteBytes(dir_.path() / "save002.dat", test::Text("previous save"));
  test::LogCapture log;
  const Bytes big = Random(200000, 3);
  CAsyncFile w;
  ASSERT_EQ(w.AddData(big.data(), static_cast<uint32_t>(big.size()), 0), 0);
  struct sigaction ignore = {}, old_action = {};
  // The default action of SIGXFSZ ends the process; ignoring it lets the write return an error
  // instead.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old_action);
  rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  // Only the soft limit is lowered, because a process without privileges can raise it again up to
  // the untouched hard limit.
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  RunWriter(w, u"save002.dat");
  // The limit is lifted before the signal action returns, so that no write can meet the small
  // limit with the fatal default in place.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &old_action, nullptr);
  EXPECT_EQ(w.LastResult, kAsyncWriteFailed);
  EXPECT_TRUE(log.Contains(u"CAsyncFile::Run >> write failed")) << log.Dump();
  EXPECT_EQ(test::ReadBytes(dir_.path() / "save002.dat"), test::Text("previous save"));
  EXPECT_FALSE(fs::exists(dir_.path() / "save002.dat.tmp"));
}

TEST_F(AsyncFileTest, SecondWriterOnAPathWaitsForTheFirst) {
  // The first writer is held inside its turn; the second, started meanwhile on the same path
  // (in another case, as the file exists), must not begin until the first has finished.
  test::WriteBytes(dir_.path() / "save003.dat", test::Text("old"));
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::vector<std::string> events;
  CAsyncFile first, second;
  CAsyncFile::SetHookForTests([&](CAsyncFile& w, int stage) {
    std::unique_lock<std::mutex> lock(m);
    events.push_back(std::string(&w == &first ? "first" : "second") + (stage == 0 ? " begins" : " ends"));
    cv.notify_all();
    // Waiting releases the mutex, so a second writer that began out of turn could still record its
    // event and spoil the expected order.
    if (&w == &first && stage == 0) cv.wait(lock, [&] { return release; });
  });
  const Bytes a = test::Text("first save"), b = test::Text("second save");
  ASSERT_EQ(first.AddData(a.data(), static_cast<uint32_t>(a.size()), 0), 0);
  ASSERT_EQ(second.AddData(b.data(), static_cast<uint32_t>(b.size()), 0), 0);
  first.Path = u"save003.dat";
  first.Busy = 1;
  ASSERT_EQ(first.Start(), 0);
  {
    std::unique_lock<std::mutex> lock(m);
    // The second writer may start only once the first has its turn; the predicate also covers an
    // event recorded before this wait.
    cv.wait(lock, [&] { return !events.empty(); });
  }
  second.Path = u"SAVE003.dat";
  second.Busy = 1;
  ASSERT_EQ(second.Start(), 0);
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
    cv.notify_all();
  }
  second.Join();
  first.Join();
  EXPECT_EQ(events, (std::vector<std::string>{"first begins", "first ends", "second begins", "second ends"}));
  EXPECT_EQ(test::ReadBytes(dir_.path() / "save003.dat"), b);
}

TEST_F(AsyncFileTest, WritersOnAPathFinishInStartOrder) {
  // Many writers started one after another on one path: the last one started is what stays,
  // however their threads are scheduled.
  std::vector<std::unique_ptr<CAsyncFile>> writers;
  for (int i = 0; i < 8; ++i) {
    // Each writer lives on the heap, so its address stays fixed while the vector grows around
    // running threads.
    auto w = std::make_unique<CAsyncFile>();
    const Bytes data = test::Text("save " + std::to_string(i));
    ASSERT_EQ(w->AddData(data.data(), static_cast<uint32_t>(data.size()), static_cast<uint8_t>(i % 2)), 0);
    w->Path = u"save004.dat";
    w->Busy = 1;
    ASSERT_EQ(w->Start(), 0);
    writers.push_back(std::move(w));
  }
  for (auto& w : writers) w->Join();
  for (auto& w : writers) EXPECT_EQ(w->LastResult, kAsyncWritten);
  const Bytes out = test::ReadBytes(dir_.path() / "save004.dat");
  ASSERT_GE(out.size(), 4u);
  // Odd writers pack their block, so the last one, number 7, leaves a length and a stream that
  // unpacks to the 6 bytes of "save 7".
  EXPECT_EQ(Unpack(out, 4, U32(out, 0), 6), test::Text("save 7"));
}

TEST_F(AsyncFileTest, PoolHandsOutIdleWriters) {
  ASSERT_EQ(FindIdleSaveWriter(), &SaveWriterPool[0]);
  SaveWriterPool[0].Busy = 1;
  SaveWriterPool[1].Busy = 1;
  EXPECT_EQ(FindIdleSaveWriter(), &SaveWriterPool[2]);
  for (auto& w : SaveWriterPool) w.Busy = 1;
  EXPECT_EQ(FindIdleSaveWriter(), nullptr);
  // The pool outlives this test, and a writer left busy would not be handed out again.
  for (auto& w : SaveWriterPool) w.Busy = 0;
}

}  // namespace
}  // namespace velmora
