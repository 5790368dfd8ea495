// The program clock.
#include "app/timer.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace velmora {
namespace {

// Holds the process-wide clock behind an atomic pointer. GetTime and Sleep load it without taking
// the lock, while SetClock changes it under the mutex. The first call through Slot builds the slot
// together with its system clock.
struct ClockSlot {
  std::mutex mutex;
  std::vector<std::shared_ptr<IClock>> kept;  // every clock ever installed
  std::shared_ptr<IClock> system = CreateSystemClock();
  // Must stay declared after system: members are initialised in declaration order and this one
  // takes system's pointer.
  std::atomic<IClock*> current{system.get()};
};

ClockSlot& Slot() {
  static ClockSlot* slot = new ClockSlot();  // never destroyed: threads may read it at exit
  return *slot;
}

}  // namespace

uint32_t CTimer::GetTime() { return Slot().current.load(std::memory_order_acquire)->NowMs(); }

void CTimer::Sleep(uint32_t ms) { Slot().current.load(std::memory_order_acquire)->Sleep(ms); }

void CTimer::SetClock(std::shared_ptr<IClock> clock) {
  ClockSlot& s = Slot();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!clock) {
    s.current.store(s.system.get(), std::memory_order_release);
    return;
  }
  // Stored before the raw pointer is published, so a clock that readers can load already has a
  // lasting owner.
  s.kept.push_back(clock);
  s.current.store(clock.get(), std::memory_order_release);
}

}  // namespace velmora
