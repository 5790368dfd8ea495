// A headless application for tests: the application object over the fake window system, fake
// input devices, scripted message boxes, a fake screen saver, fake devices, recording parts and
// a clock that moves only by the frame timer's sleeps.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/app_core.h"
#include "app/frame_timer.h"
#include "app/input_manager.h"
#include "app/timer.h"
#include "base/ustring.h"
#include "files/paths.h"
#include "platform/input_fake.h"
#include "platform/registry.h"
#include "platform/system_fake.h"
#include "platform/window_fake.h"
#include "savedata/config.h"
#include "savedata/system_data.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace velmora::test {

// Devices that record their calls and fail on request.
class FakeDevices : public IAppDevices {
 public:
  // A result of 0 means success. The defaults of all these fields let an untouched harness start
  // without a box.
  int32_t Direct3DResult = 0;
  int32_t DirectSoundResult = 0;
  uint32_t MaxWidth = 4096;
  uint32_t MaxHeight = 4096;
  bool AnyTextureFormat = true;
  bool AnySurfaceFormat = true;
  int32_t RestoreResult = 0;
  int32_t FindModeResult = 0;
  // Lets a test run code at the moment of the release, in the middle of the shutdown.
  std::function<void()> OnReleaseDirect3D;
  std::vector<std::string> Calls;
  int32_t Count(const std::string& call) const {
    int32_t n = 0;
    for (const auto& c : Calls) n += c == call;
    return n;
  }

  int32_t InitializeDirect3D(void*) override {
    // Recorded before the result is given, so a call that fails is counted as well.
    Calls.push_back("InitializeDirect3D");
    return Direct3DResult;
  }
  uint32_t MaxTextureWidth() override { return MaxWidth; }
  uint32_t MaxTextureHeight() override { return MaxHeight; }
  // The format number is ignored: a test can refuse all texture formats or all surface formats,
  // but not a single one.
  bool IsFormatSupported(int32_t, bool surface) override { return surface ? AnySurfaceFormat : AnyTextureFormat; }
  int32_t RestoreDevice() override {
    Calls.push_back("RestoreDevice");
    return RestoreResult;
  }
  int32_t GetDesktopMode() override {
    Calls.push_back("GetDesktopMode");
    return 0;
  }
  int32_t FindDisplayMode() override { return FindModeResult; }
  void SetDeviceLost() override { Calls.push_back("SetDeviceLost"); }
  void ReleaseDirect3D() override {
    Calls.push_back("ReleaseDirect3D");
    if (OnReleaseDirect3D) OnReleaseDirect3D();
  }
  int32_t InitializeDirectSound(void*) override {
    Calls.push_back("InitializeDirectSound");
    return DirectSoundResult;
  }
  void ReleaseDirectSound() override { Calls.push_back("ReleaseDirectSound"); }
};

// The parts above the frame: each owned object is a distinct dummy address (never used), each
// call is recorded; a chosen creation can run out of memory.
class RecordingParts : public IAppParts {
 public:
  // One list for creations, deletions and other calls whose order matters; renders, ticks and the
  // like are only counted.
  std::vector<std::string> Events;
  std::string FailCreating;  // "sound", "slots", "text" or "movie": that creation throws bad_alloc
  bool Quit = true;          // the answer of the quit question
  std::function<void()> WhileConfirming;
  bool Movie = false;        // the full-screen movie plays
  bool Skip = false;
  int32_t Renders = 0;
  int32_t Redraws = 0;
  int32_t Ticks = 0;
  int32_t SoundUpdates = 0;
  int32_t Confirms = 0;
  int32_t Farewells = 0;
  std::vector<std::u16string> MoviesPlayed;
  int32_t MovieVolume = -1;
  int32_t MovieFramesLeft = 0;  // MovieIsPlaying answers true this many times
  int32_t MovieStops = 0;
  std::function<void()> MainLoop;
  std::function<void()> OnTick;

  int32_t Count(const std::string& e) const {
    int32_t n = 0;
    for (const auto& x : Events) n += x == e;
    return n;
  }

  template <typename T>
  T* Make(const std::string& name, char* storage) {
    // Recorded before the throw: with FailCreating "text" the list gets "create text" and then
    // bad_alloc is thrown.
    Events.push_back("create " + name);
    if (FailCreating == name) throw std::bad_alloc();
    // Behind the address is one char and no T, so the pointer may be compared and handed back but
    // not dereferenced.
    return reinterpret_cast<T*>(storage);
  }
  CSoundManager* CreateSoundManager() override { return Make<CSoundManager>("sound", &sound_); }
  CVisualSlots* CreateVisualSlots() override { return Make<CVisualSlots>("slots", &slots_); }
  CTextManager* CreateTextManager() override { return Make<CTextManager>("text", &text_); }
  CMovie* CreateMovie() override { return Make<CMovie>("movie", &movie_); }
  // Nothing is freed, because the address is that of a member of this object.
  void DeleteSoundManager(CSoundManager*) override { Events.push_back("delete sound"); }
  void DeleteVisualSlots(CVisualSlots*) override { Events.push_back("delete slots"); }
  void DeleteTextManager(CTextManager*) override { Events.push_back("delete text"); }
  void DeleteMovie(CMovie*) override { Events.push_back("delete movie"); }
  void InitializeText(CTextManager*) override { Events.push_back("init text"); }
  void ClearPartsTable() override { Events.push_back("clear parts"); }
  void RenderFrame() override { ++Renders; }
  void RedrawFrame() override { ++Redraws; }
  void ScriptFrameTick() override {
    // Counted first, so OnTick sees the number of the tick it runs in.
    ++Ticks;
    if (OnTick) OnTick();
  }
  void SoundUpdate(CSoundManager*) override { ++SoundUpdates; }
  bool MoviePlaying() override { return Movie; }
  void SilenceForInactive(CSoundManager*) override { Events.push_back("silence"); }
  void RestoreVolumes(CSoundManager*) override { Events.push_back("restore volumes"); }
  void PlayFarewellVoice() override { ++Farewells; }
  bool ConfirmQuit() override {
    // Confirms already includes the open question when the callback runs, and Quit is read after
    // it, so the callback can still change the answer.
    ++Confirms;
    if (WhileConfirming) WhileConfirming();
    return Quit;
  }
  bool SkipModeOn() override { return Skip; }
  int32_t MoviePlay(const std::u16string& name) override {
    MoviesPlayed.push_back(name);
    return 0;
  }
  void MovieSetVolume(int32_t percent) override { MovieVolume = percent; }
  // Tests the old value, then lowers it: a start of 2 answers true, true, false. Below zero the
  // answer stays false until a test sets the count again.
  bool MovieIsPlaying() override { return MovieFramesLeft-- > 0; }
  void MovieStop() override { ++MovieStops; }
  void RunMainLoop() override {
    Events.push_back("main loop");
    if (MainLoop) MainLoop();
  }

 private:
  char sound_ = 0, slots_ = 0, text_ = 0, movie_ = 0;
};

// Owns the fakes and the application built on them. Both sides share the fakes, so a test can
// change or read them before, during and after a run. The registry path, the clock, SystemData and
// TheApp are process-wide, so two harnesses must not be alive at the same time.
class AppHarness {
 public:
  AppHarness() {
    SetRegistryFilePath((dir.path() / "registry").string());
    CTimer::SetClock(clock);
    // SystemData outlives a test, so values left by an earlier one are overwritten here.
    SetSystemDataDefaults(SystemData);
  }
  ~AppHarness() {
    // The application goes first, while its shutdown can still use this harness's clock and
    // registry path.
    app.reset();
    CTimer::SetClock(nullptr);
    SetRegistryFilePath({});
  }

  AppEnvironment Environment() {
    AppEnvironment env;
    env.Windows = windows;
    env.Input = input;
    env.MessageBoxes = boxes;
    env.ScreenSaver = screen_saver;
    env.Devices = devices;
    env.Parts = parts;
    std::u16string program = Utf8ToUtf16((dir.path() / "velmora").string());
    env.ProgramPath = [program] { return program; };
    // This lambda and the next read the harness's fields when called, so on_disc and os_code may
    // still be changed after Make, up to the check itself.
    env.OnOpticalDisc = [this](const std::u16string&) { return on_disc; };
    env.OsCode = [this] { return os_code; };
    // The working directory belongs to the whole test process, so it is left alone.
    env.ChangeWorkingDirectory = false;
    return env;
  }

  CAppCore& Make() {
    // On a second call the new application is constructed before the old one is deleted.
    app = std::make_unique<CAppCore>(Environment());
    TheApp = app.get();
    return *app;
  }
  // Made and initialised; the start-up activation has been pumped.
  CAppCore& Start() {
    CAppCore& a = Make();
    // EXPECT and not ASSERT: a failed ASSERT returns without a value, and this function has to
    // return a reference.
    EXPECT_EQ(a.Initialize(), 0) << log.Dump();
    EXPECT_TRUE(a.PumpMessages());
    return a;
  }

  std::u16string SaveFolder() const { return Utf8ToUtf16((dir.path() / "SaveData").string()) + u"/"; }
  std::string ConfigFile() const { return (dir.path() / "SaveData" / "config.dat").string(); }
  void WriteConfig(const Config& c) {
    // Call this before Start: the application reads the file during start-up, and the folder may
    // not exist yet.
    std::filesystem::create_directories(dir.path() / "SaveData");
    ASSERT_EQ(Config::Save(c, Utf8ToUtf16(ConfigFile())), 0);
  }

  // Queues a message as the desktop would and runs one frame.
  bool Frame(const std::vector<WindowMessage>& messages = {}) {
    for (const auto& m : messages) windows->Queue(m);
    return app->Update();
  }

  // The first member is destroyed last, so the folder outlives everything that may write into it.
  TempDir dir;
  LogCapture log;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(1000);
  std::shared_ptr<FakeWindowSystem> windows = std::make_shared<FakeWindowSystem>();
  std::shared_ptr<FakeInputSystem> input = std::make_shared<FakeInputSystem>();
  std::shared_ptr<ScriptedMessageBoxes> boxes = std::make_shared<ScriptedMessageBoxes>();
  std::shared_ptr<FakeScreenSaver> screen_saver = std::make_shared<FakeScreenSaver>();
  std::shared_ptr<FakeDevices> devices = std::make_shared<FakeDevices>();
  std::shared_ptr<RecordingParts> parts = std::make_shared<RecordingParts>();
  bool on_disc = false;
  // A value that passes the system check; the start-up tests use 4 to fail it.
  int32_t os_code = 9;
  std::unique_ptr<CAppCore> app;
};

}  // namespace velmora::test
