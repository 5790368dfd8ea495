// The frame timer.
#include "app/frame_timer.h"

#include "app/timer.h"

namespace velmora {

void CFrameTimer::Init() {
  Fps = 60;
  LastTime = CTimer::GetTime();
  Interval = kFrameInterval;
  Accumulator = 0;
}

void CFrameTimer::Wait() {
  uint32_t now = CTimer::GetTime();
  Accumulator = (Accumulator & 0xFFFFu) + Interval;
  uint32_t whole = Accumulator >> 16;
  // A clock reading before LastTime wraps to a huge elapsed time: it resynchronises below.
  uint32_t elapsed = now - LastTime;
  if (elapsed < whole) {
    CTimer::Sleep(whole - elapsed);
    LastTime += whole;
    SkipDraw = 0;
    return;
  }
  uint32_t late = elapsed - whole;
  if (late >= kFrameResyncLate) late = 0;
  SkipDraw = late >= 3 * whole ? 1 : 0;
  LastTime = now - late;
}

}  // namespace velmora
