// The base of the worker classes: a start operation, a virtual body and a joining destructor.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

namespace velmora {

class CThread {
 public:
  CThread() = default;
  virtual ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // 0 started, 1 creating the thread failed. A thread that still runs is stopped and joined first.
  int32_t Start();
  // Asks the body to stop (Running := 0) and joins it.
  void Join();
  bool HasThread() const { return thread_.joinable(); }
  uint32_t ThreadId() const { return thread_id_; }

  // The thread is wanted; every thread body loops while it is 1.
  std::atomic<uint8_t> Running{0};

 protected:
  virtual void Run() = 0;
  // Subclass destructors call this before their own members go away.
  void StopThread() { Join(); }

 private:
  static int ThreadProc(CThread* self);
  std::thread thread_;
  uint32_t thread_id_ = 0xFFFFFFFFu;
};

}  // namespace velmora
