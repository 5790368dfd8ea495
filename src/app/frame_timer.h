// The frame timer: 60 frames a second with the interval kept in 16.16 fixed point, so the
// fraction of a millisecond that one frame cannot sleep is owed to the next.
#pragma once
#include <cstdint>

namespace velmora {

// 1000 / 60 ms with 16 fraction bits, truncated (16.66666 ms).
constexpr uint32_t kFrameInterval = 0x10AAAA;
// A frame this late (in ms) or later drops the delay instead of catching up.
constexpr uint32_t kFrameResyncLate = 100;

class CFrameTimer {
 public:
  uint32_t Fps = 0;
  uint32_t LastTime = 0;     // ms: when the previous frame was scheduled to end
  uint32_t Interval = 0;     // 16.16 ms
  uint32_t Accumulator = 0;  // 16.16; only the fraction is carried from frame to frame
  uint8_t SkipDraw = 0;      // the frame that just ended was so late that the next one does not draw

  void Init();
  // Ends the frame: sleeps for what is left of it, or, when the frame ran late, keeps the
  // cadence (less than 100 ms late; three intervals or more also skip the next drawing) or
  // restarts the schedule from now (100 ms or more). All arithmetic wraps in 32 bits.
  void Wait();
};

}  // namespace velmora
