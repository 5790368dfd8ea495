// System services of the program: the millisecond clock and sleep, message boxes, the screen
// saver switch, the single-instance lock, the program's path and the optical-disc test. Each is
// a small interface with a real implementation and a double for tests (system_fake.h).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velmora {

// A monotonic clock in milliseconds that wraps at 2^32, and a sleep of whole milliseconds.
class IClock {
 public:
  virtual ~IClock() = default;
  virtual uint32_t NowMs() = 0;
  virtual void Sleep(uint32_t ms) = 0;
};

// The steady clock of the system (thread-safe).
std::shared_ptr<IClock> CreateSystemClock();

// Message box types: one of the button sets, optionally with the error or the information icon.
constexpr uint32_t kBoxOk = 0x0;
constexpr uint32_t kBoxOkCancel = 0x1;
constexpr uint32_t kBoxIconError = 0x10;
constexpr uint32_t kBoxIconInformation = 0x40;
// The buttons a box returns; 0 when no box could be shown.
constexpr int32_t kBoxResultNone = 0;
constexpr int32_t kBoxResultOk = 1;
constexpr int32_t kBoxResultCancel = 2;

class IMessageBoxProvider {
 public:
  virtual ~IMessageBoxProvider() = default;
  // Shows a modal box and returns the button pressed. `owner` is the native window (null: none).
  virtual int32_t Show(const std::u16string& caption, const std::u16string& text, uint32_t type, void* owner) = 0;
};

// SDL's own message box (usable before and without the game's renderer).
std::shared_ptr<IMessageBoxProvider> CreateSdlMessageBoxProvider();

class IScreenSaver {
 public:
  virtual ~IScreenSaver() = default;
  virtual bool IsEnabled() = 0;
  virtual void SetEnabled(bool on) = 0;
};

// The screen saver switch of SDL's video subsystem (effective once video has started).
std::shared_ptr<IScreenSaver> CreateSdlScreenSaver();

// One running copy per user session: a lock file plus a local socket through which a second
// start asks the first to come to the front.
class ISingleInstance {
 public:
  virtual ~ISingleInstance() = default;
  // 0: this is the only copy (the lock is held while the object lives); 1: another copy runs and
  // has been asked to come to the front.
  virtual int32_t Acquire() = 0;
  // Called on a thread of the lock's own when a later start asks for the front; set it before
  // Acquire. It must be thread-safe (IWindowSystem::RequestBringToFront is).
  virtual void SetBringToFrontHandler(std::function<void()> handler) = 0;
};

// The files are `directory`/`name`.lock and `name`.sock. An empty directory means
// $VELMORA_INSTANCE_DIR, else $XDG_RUNTIME_DIR, else /tmp.
std::shared_ptr<ISingleInstance> CreateSingleInstance(const std::string& name, const std::string& directory = {});

// The full path of the program file; empty when the system cannot tell.
std::u16string GetProgramPath();

// SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C in a terminal) only raise a flag, which the
// window system turns into a Terminate message: the program then ends as after a confirmed quit.
void InstallTerminationSignals();
// True once for each signal received since the last call.
bool TakeTerminationRequest();
// A signal was received and not taken yet (it stays for the pump).
bool TerminationRequested();

// The folder lies on a CD or DVD file system (ISO 9660 or UDF).
bool IsOnOpticalDisc(const std::u16string& folder);

}  // namespace velmora
