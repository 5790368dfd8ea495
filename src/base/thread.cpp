// Worker thread base.
#include "base/thread.h"

#include <functional>
#include <system_error>

namespace velmora {

// Runs a subclass's Run on one std::thread; stopping is cooperative, so Join returns only after
// Run has noticed Running at 0 and returned.
CThread::~CThread() { Join(); }

void CThread::Join() {
  if (thread_.joinable()) {
    Running = 0;
    thread_.join();
    thread_id_ = 0xFFFFFFFFu;
  }
}

int32_t CThread::Start() {
  Join();
  // Set before the thread exists, or the body could see 0 and leave at once.
  Running = 1;
  try {
    thread_ = std::thread(&CThread::ThreadProc, this);
  } catch (const std::system_error&) {
    Running = 0;
    return 1;
  }
  thread_id_ = static_cast<uint32_t>(std::hash<std::thread::id>{}(thread_.get_id()));
  return 0;
}

int CThread::ThreadProc(CThread* self) {
  self->Run();
  return 0;
}

}  // namespace velmora
