// The one millisecond clock of the program (frame pacing, waits, captions, save times): a
// singleton over the platform clock, which tests replace with a clock they drive.
#pragma once
#include <cstdint>
#include <memory>

#include "base/singleton.h"
#include "platform/system.h"

namespace velmora {

class CTimer : public singleton<CTimer> {
 public:
  ~CTimer() override = default;

  // Milliseconds, wrapping at 2^32: compare times only as differences (now - start >= n).
  static uint32_t GetTime();
  // Sleeps through the same clock (a test clock advances instead of sleeping).
  static void Sleep(uint32_t ms);
  // Replaces the clock for every caller (tests); null puts the system clock back. A replaced
  // clock is kept alive until the process ends, so a reader on another thread never sees it freed.
  static void SetClock(std::shared_ptr<IClock> clock);

  // The system's timer resolution was raised (never needed here: the clock is already in
  // milliseconds), and the timer's period limits.
  uint8_t PeriodSet = 0;
  uint32_t PeriodMin = 1;
  uint32_t PeriodMax = 1000000;

 private:
  friend class singleton<CTimer>;
  CTimer() = default;
};

}  // namespace velmora
