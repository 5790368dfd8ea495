// System services: the single-instance lock (two copies in one process stand in for two
// processes: the lock is per open file), the program path and the optical-disc test.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "base/ustring.h"
#include "platform/system.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

// Checks that one copy of the program gets the lock, that later copies are turned away after
// asking the first to come forward, and that the remaining system services give sensible answers.
// The handler given to the first copy adds to a counter here, and the test waits on that counter.
// A mutex guards the count, so the handler may run on another thread than the test.
class FrontRequests {
 public:
  void Add() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    cv_.notify_all();
  }
  // Waits for the n-th request; the bound only keeps a broken build from hanging.
  bool WaitFor(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is tested before sleeping, so a request that came earlier is not missed. The
    // count is a running total: the second request is awaited with 2.
    return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return count_ >= n; });
  }
  int Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_ = 0;
};

TEST(SingleInstance, ASecondCopyAsksTheFirstToComeForward) {
  test::TempDir dir;
  // Declared before the instances so that it outlives them, since the handler keeps a reference to
  // it.
  FrontRequests requests;
  auto first = CreateSingleInstance("__GAMESYSTEM__", dir.str());
  // Set before Acquire, so the handler is in place before a second copy can ask.
  first->SetBringToFrontHandler([&] { requests.Add(); });
  ASSERT_EQ(first->Acquire(), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "__GAMESYSTEM__.sock"));

  auto second = CreateSingleInstance("__GAMESYSTEM__", dir.str());
  EXPECT_EQ(second->Acquire(), 1);
  EXPECT_TRUE(requests.WaitFor(1));
  auto third = CreateSingleInstance("__GAMESYSTEM__", dir.str());
  EXPECT_EQ(third->Acquire(), 1);
  EXPECT_TRUE(requests.WaitFor(2));

  // Once the first copy has gone, the next start runs.
  first.reset();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "__GAMESYSTEM__.sock"));
  // The second and third copies are still alive here, so a copy that was turned away must not hold
  // the lock.
  auto fourth = CreateSingleInstance("__GAMESYSTEM__", dir.str());
  EXPECT_EQ(fourth->Acquire(), 0);
}

TEST(SingleInstance, ASocketLeftByACrashedCopyIsReplaced) {
  test::TempDir dir;
  std::ofstream(dir.path() / "__GAMESYSTEM__.sock") << "stale";
  FrontRequests requests;
  auto first = CreateSingleInstance("__GAMESYSTEM__", dir.str());
  first->SetBringToFrontHandler([&] { requests.Add(); });
  ASSERT_EQ(first->Acquire(), 0);
  auto second = CreateSingleInstance("__GAMESYSTEM__", dir.str());
  EXPECT_EQ(second->Acquire(), 1);
  EXPECT_TRUE(requests.WaitFor(1));
}

TEST(SingleInstance, AnUnusableFolderLetsTheProgramRun) {
  test::LogCapture log;
  auto only = CreateSingleInstance("__GAMESYSTEM__", "/nonexistent-folder-for-velmora-tests");
  // The result is the same 0 as for a lock that was won; only the log tells the two apart.
  EXPECT_EQ(only->Acquire(), 0);
  EXPECT_TRUE(log.Contains(u"SingleInstance::Acquire >> cannot open"));
}

TEST(SystemServices, ProgramPathAndOpticalDisc) {
  std::u16string path = GetProgramPath();
  EXPECT_NE(path.find(u"velmora_platform_system_tests"), std::u16string::npos) << Utf16ToUtf8(path);
  test::TempDir dir;
  EXPECT_FALSE(IsOnOpticalDisc(Utf8ToUtf16(dir.str())));
  EXPECT_FALSE(IsOnOpticalDisc(u""));
}

TEST(SystemServices, TheClockMovesForwardAndSleeps) {
  auto clock = CreateSystemClock();
  uint32_t a = clock->NowMs();
  clock->Sleep(2);
  // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFFF to 1 gives 2.
  EXPECT_GE(clock->NowMs() - a, 2u);
}

}  // namespace
}  // namespace velmora
