// The termination signals as a flag that the window system's pump reads.
#include <atomic>
#include <csignal>

#include "platform/system.h"

namespace velmora {
namespace {

// Lock-free, so the handler may touch it.
std::atomic<int> g_termination{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnTerminationSignal(int) { g_termination.store(1, std::memory_order_relaxed); }

}  // namespace

void InstallTerminationSignals() {
  struct sigaction action = {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}

bool TakeTerminationRequest() { return g_termination.exchange(0, std::memory_order_relaxed) != 0; }

bool TerminationRequested() { return g_termination.load(std::memory_order_relaxed) != 0; }

}  // namespace velmora
