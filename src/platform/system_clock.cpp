// The steady millisecond clock and sleep.
#include <chrono>
#include <thread>

#include "platform/system.h"

namespace velmora {
namespace {

class SystemClock final : public IClock {
 public:
  uint32_t NowMs() override {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    // The clock wraps at 2^32 ms, as every reader of it expects.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms.count()));
  }
  void Sleep(uint32_t ms) override {
    if (ms) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

}  // namespace

std::shared_ptr<IClock> CreateSystemClock() { return std::make_shared<SystemClock>(); }

}  // namespace velmora
