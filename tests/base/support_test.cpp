// Singletons across threads, CThread restarts, the version table and the modal dialog loop.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "base/singleton.h"
#include "base/dialog.h"
#include "base/dialog_double.h"
#include "base/os_version.h"
#include "base/thread.h"

namespace velmora {
namespace {

// Atomic because, if the singleton failed, several constructors would raise it at the same time.
std::atomic<int> g_constructed{0};

class CCounted : public singleton<CCounted> {
 public:
  CCounted() {
    ++g_constructed;
    // Give a racing thread every chance to construct a second one.
    for (int i = 0; i < 100; ++i) std::this_thread::yield();
  }
};

TEST(Singleton, OneInstanceAcrossThreads) {
  constexpr int kThreads = 16;
  // A gate: the threads spin until it opens, so that they reach GetInstance as close together as
  // possible.
  std::atomic<bool> go{false};
  std::vector<CCounted*> seen(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      // Each thread writes only its own slot and the vector never grows, so no lock is needed; the
      // joins below make the writes visible to the test.
      seen[i] = CCounted::GetInstance().get();
    });
  go = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(g_constructed, 1);
  for (CCounted* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(CCounted::GetInstance().get(), seen[0]);
  EXPECT_EQ(g_constructed, 1);
}

class CLoopingWorker : public CThread {
 public:
  // The thread has to end here. By the time the base destructor runs, this class's counters and
  // its Run are already gone, and a body still looping would use them.
  ~CLoopingWorker() override { StopThread(); }
  std::atomic<int> started{0};
  std::atomic<int> finished{0};

 protected:
  void Run() override {
    ++started;
    while (Running) std::this_thread::yield();
    ++finished;
  }
};

TEST(Thread, RestartStopsAndJoinsTheRunningThread) {
  CLoopingWorker w;
  EXPECT_FALSE(w.HasThread());
  // All bits set is the id reported while there is no thread.
  EXPECT_EQ(w.ThreadId(), 0xFFFFFFFFu);
  ASSERT_EQ(w.Start(), 0);
  while (w.started != 1) std::this_thread::yield();
  ASSERT_EQ(w.Start(), 0);  // the first body saw Running drop and ended before this returned
  // Checked without waiting: had Start not joined the first body, this could still be 0.
  EXPECT_EQ(w.finished, 1);
  EXPECT_EQ(w.Running, 1);
  while (w.started != 2) std::this_thread::yield();
  // The body loops until Running drops, so Join has to lower it as well as wait, or it would never
  // return.
  w.Join();
  EXPECT_EQ(w.finished, 2);
  EXPECT_EQ(w.Running, 0);
  EXPECT_FALSE(w.HasThread());
}

TEST(OsVersion, Classification) {
  using P = OsPlatform;
  struct Case {
    const char* what;
    OsVersionQuery q;
    int32_t code;
  };
  // Minor versions matter, and for 6.0 so does the workstation flag: the same numbers give 8 for a
  // workstation and 9 for a server.
  auto nt = [](int32_t major, int32_t minor, bool workstation = true) {
    return OsVersionQuery{true, P::Nt, major, minor, 0, workstation};
  };
  auto w9x = [](int32_t major, int32_t minor) { return OsVersionQuery{true, P::Windows9x, major, minor, 0, true}; };
  const Case cases[] = {
      {"query failed", OsVersionQuery{}, 0},
      {"Win32s", OsVersionQuery{true, P::Win32s, 3, 10, 0, true}, 0},
      {"95", w9x(4, 0), 2},
      {"98", w9x(4, 10), 3},
      {"Me", w9x(4, 90), 4},
      {"another 9x", w9x(4, 50), 0},
      {"NT 3.51", nt(3, 51), 1},
      {"NT 4", nt(4, 0), 1},
      {"2000", nt(5, 0), 5},
      {"XP", nt(5, 1), 6},
      {"5.2", nt(5, 2), 0},
      {"Vista", nt(6, 0), 8},
      {"Server 2008", nt(6, 0, false), 9},
      {"7", nt(6, 1), 9},
      {"8", nt(6, 2), 9},
      {"10 and 11", nt(10, 0), 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyOsVersion(c.q), c.code) << c.what;
    // Codes below 5 are refused, which takes in the unknown 0 as well as the older systems at 1 to
    // 4.
    const bool supported = c.code >= 5;
    EXPECT_EQ(OsCodeIsSupported(c.code), supported) << c.what;
  }
}

TEST(OsVersion, ThisBuildPassesTheStartUpCheck) {
  auto v = COSVersion::GetInstance();
  EXPECT_EQ(v->OsCode, 9);
  EXPECT_TRUE(OsCodeIsSupported(v->OsCode));
  EXPECT_EQ(v->IsNt, 1);
  EXPECT_EQ(v.get(), COSVersion::GetInstance().get());
  // Build keeps only the low 16 bits of the number, so 0x12345678 becomes 0x5678.
  COSVersion big(OsVersionQuery{true, OsPlatform::Nt, 6, 1, 0x12345678u, true});
  EXPECT_EQ(big.Build, 0x5678);
  COSVersion failed{OsVersionQuery{}};
  EXPECT_EQ(failed.OsCode, 0);
  EXPECT_EQ(failed.Major, 0);
  EXPECT_EQ(failed.IsNt, 0);
}

// Ends with the id of the control that was used.
class COkDialog : public CDialog {
 public:
  int inits = 0;
  // Returning true marks a message as handled; the rest go to the base class.
  bool OnMessage(uint32_t message, uint64_t wparam, int64_t lparam) override {
    if (message == kDialogInit) {
      ++inits;
      // Done during initialisation, so the window is moved before it is first shown.
      CenterWindow();
      return true;
    }
    if (message == kDialogCommand) {
      EndDialog(static_cast<int32_t>(wparam));
      return true;
    }
    return CDialog::OnMessage(message, wparam, lparam);
  }
};

TEST(Dialog, ModalLoopRunsUntilTheDialogEnds) {
  auto service = std::make_shared<CScriptedDialogService>();
  // The owner's client area has its centre at (500, 350). Half of the 200 x 100 dialog is taken
  // off, which gives the 400 300 in the expected move.
  service->ClientRects[5] = {100, 50, 900, 650};
  service->Rects[100] = {0, 0, 200, 100};
  service->Queue({0, kDialogUser, 0, 0});  // something the dialog ignores
  service->Queue({0, kDialogCommand, 7, 0});
  service->Queue({0, kDialogCommand, 9, 0});  // never reached: the loop ended
  COkDialog d;
  d.Instance = service;
  EXPECT_EQ(d.DoModal(5, 123), 7);
  EXPECT_EQ(d.inits, 1);
  EXPECT_EQ(d.Owner, 5u);
  EXPECT_EQ(d.DialogInstance, 0x1000u + 100);
  EXPECT_EQ(d.Hwnd, 0u);
  EXPECT_EQ(d.Running, 0);
  EXPECT_TRUE(service->Enabled[5]);
  // The order matters: the owner is enabled and activated before the dialog is destroyed. On
  // Windows, destroying it while the owner is still disabled would hand the activation to some
  // other window.
  EXPECT_EQ(service->Calls, (std::vector<std::string>{"enable 5 0", "create 123", "move 100 400 300", "show 100",
                                                      "enable 5 1", "activate 5", "destroy 100", "quit"}));
}

TEST(Dialog, NothingShownWithoutAServiceOrWhenCreationFails) {
  COkDialog none;
  EXPECT_EQ(none.DoModal(5, 123), 0);
  auto service = std::make_shared<CScriptedDialogService>();
  service->FailCreate = true;
  COkDialog d;
  d.Instance = service;
  // A result left from earlier must not come back when creation fails: DoModal returns 0, not 3.
  d.Result = 3;
  EXPECT_EQ(d.DoModal(5, 123), 0);
  EXPECT_TRUE(service->Enabled[5]);  // the owner has its input back
  EXPECT_EQ(d.Running, 0);
}

TEST(Dialog, CentresOnTheScreenWithoutOwnerAndEndsOnDestruction) {
  auto service = std::make_shared<CScriptedDialogService>();
  service->Rects[100] = {0, 0, 300, 200};
  {
    COkDialog d;
    d.Instance = service;
    // Created directly, without the modal loop. Owner 0 means there is no client area to centre
    // on, so the 1920 x 1080 screen is used: 810 across and 440 down.
    ASSERT_NE(service->CreateDialog(1, 0, &d), 0u);
    EXPECT_EQ(service->Rects[100].Left, (1920 - 300) / 2);
    EXPECT_EQ(service->Rects[100].Top, (1080 - 200) / 2);
    EXPECT_EQ(d.Hwnd, 100u);
  }
  // The dialog has left its scope while the service is still held here, so the calls made by its
  // destructor can be read.
  EXPECT_EQ(service->Calls.back(), "quit");  // the destructor destroyed the window
  EXPECT_EQ(service->Calls[service->Calls.size() - 2], "destroy 100");
}

}  // namespace
}  // namespace velmora
