// The frame timer: the 16.16 cadence, the skip-draw rule for late frames and the resync.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/frame_timer.h"
#include "app/timer.h"
#include "platform/system_fake.h"

namespace velmora {
namespace {

class FrameTimerTest : public ::testing::Test {
 protected:
  void SetUp() override { CTimer::SetClock(clock_); }
  void TearDown() override { CTimer::SetClock(nullptr); }
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>(1000);
};

TEST_F(FrameTimerTest, SixtyFramesASecondWithoutDrift) {
  CFrameTimer timer;
  timer.Init();
  EXPECT_EQ(timer.Fps, 60u);
  EXPECT_EQ(timer.Interval, 0x10AAAAu);
  EXPECT_EQ(timer.LastTime, 1000u);
  std::vector<uint32_t> sleeps;
  clock_->OnSleep = [&](uint32_t ms) { sleeps.push_back(ms); };
  for (int i = 0; i < 3600; ++i) timer.Wait();
  const std::vector<uint32_t> start = {16, 17, 16, 17, 17, 16, 17, 17};
  ASSERT_GE(sleeps.size(), start.size());
  EXPECT_EQ(std::vector<uint32_t>(sleeps.begin(), sleeps.begin() + 8), start);
  EXPECT_EQ(clock_->NowMs() - 1000u, 59999u) << "3,600 frames take 59,999 ms";
  EXPECT_EQ(timer.SkipDraw, 0);
}

struct LateCase {
  uint32_t work_ms;      // time the first frame took before its Wait
  uint8_t skip_draw;     // the next frame draws nothing
  uint32_t late_kept;    // LastTime = now - late_kept (0: the schedule restarts from now)
};

TEST_F(FrameTimerTest, LateFramesKeepTheCadenceSkipDrawingOrResync) {
  const LateCase cases[] = {
      {10, 0, 0},     // on time: sleeps the rest (checked below)
      {40, 0, 24},    // under three intervals late
      {63, 0, 47},
      {64, 1, 48},    // exactly three intervals: the next frame skips drawing
      {70, 1, 54},
      {115, 1, 99},
      {116, 0, 0},    // 100 ms late: the delay is dropped
      {150, 0, 0},
  };
  for (const auto& c : cases) {
    clock_->Set(1000);
    CFrameTimer timer;
    timer.Init();
    clock_->Advance(c.work_ms);
    timer.Wait();
    EXPECT_EQ(timer.SkipDraw, c.skip_draw) << c.work_ms << " ms";
    if (c.work_ms < 16) {
      EXPECT_EQ(clock_->NowMs(), 1016u) << "slept to the end of the frame";
      EXPECT_EQ(timer.LastTime, 1016u);
    } else {
      EXPECT_EQ(timer.LastTime, clock_->NowMs() - c.late_kept) << c.work_ms << " ms";
    }
  }
}

TEST_F(FrameTimerTest, ALateFrameIsCaughtUpByTheFollowingOnes) {
  CFrameTimer timer;
  timer.Init();
  clock_->Advance(40);  // 24 ms late
  timer.Wait();
  uint32_t before = clock_->SleptMs;
  timer.Wait();  // 17 due, 24 - 16 = 8 owed: no sleep
  EXPECT_EQ(clock_->SleptMs, before);
  timer.Wait();  // back on schedule: sleeps again
  EXPECT_GT(clock_->SleptMs, before);
  EXPECT_EQ(timer.SkipDraw, 0);
}

TEST_F(FrameTimerTest, AClockBehindTheScheduleResynchronises) {
  CFrameTimer timer;
  timer.Init();
  clock_->Set(900);  // before LastTime: the difference wraps to a huge value
  timer.Wait();
  EXPECT_EQ(timer.LastTime, 900u);
  EXPECT_EQ(timer.SkipDraw, 0);
  EXPECT_EQ(clock_->SleepCount, 0u);
}

TEST_F(FrameTimerTest, TheClockWrapDoesNotStallTheFrames) {
  clock_->Set(0xFFFFFFF0u);
  CFrameTimer timer;
  timer.Init();
  std::vector<uint32_t> sleeps;
  clock_->OnSleep = [&](uint32_t ms) { sleeps.push_back(ms); };
  for (int i = 0; i < 6; ++i) timer.Wait();
  for (uint32_t s : sleeps) EXPECT_TRUE(s == 16 || s == 17) << s;
  EXPECT_EQ(sleeps.size(), 6u);
  EXPECT_LT(clock_->NowMs(), 200u) << "passed the wrap";
}

}  // namespace
}  // namespace velmora
