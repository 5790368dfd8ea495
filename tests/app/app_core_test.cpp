// Start-up of the application object: every check with its code and box, the owned objects in
// their order, config.dat and the window's placement, and the shutdown.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <functional>

#include "app_harness.h"
#include "files/async_file.h"

namespace velmora {
namespace {

using test::AppHarness;

// Drives the application object through Initialize, Run and Finalize on fake windows, devices and
// message boxes, and judges it by return codes and by what the fakes recorded. A test first puts
// its faults or stored settings into a harness and only then starts the application, because
// start-up reads them. The start-up tests go from failed checks to a good start, window placement
// and the screen saver; the shutdown tests look at what Finalize and Run leave behind.
struct StartupCase {
  const char* name;
  std::function<void(AppHarness&)> setup;
  int32_t code;
  const char16_t* text;  // null: no box
  uint32_t type;
  bool owned;  // the box belongs to the main window
};

// Each case gets a new harness, so one fault is tested at a time and the box list starts empty.
// The boxes of codes 1 to 3 have no owner; those of codes 6 to 10 belong to the main window, whose
// own failure is code 4.
TEST(AppStartup, EachFailedCheckEndsWithItsCodeAndBox) {
  const StartupCase cases[] = {
      {"system too old", [](AppHarness& h) { h.os_code = 4; }, 1, kStartupTextOs, kBoxOk | kBoxIconError, false},
      {"started from a disc", [](AppHarness& h) { h.on_disc = true; }, 2, kStartupTextCdRom, kBoxOk | kBoxIconError,
       false},
      {"24-bit desktop", [](AppHarness& h) { h.windows->BitsPerPixel = 24; }, 3, kStartupTextDepth,
       kBoxOk | kBoxIconError, false},
      {"8-bit desktop", [](AppHarness& h) { h.windows->BitsPerPixel = 8; }, 3, kStartupTextDepth,
       kBoxOk | kBoxIconError, false},
      {"no display", [](AppHarness& h) { h.windows->FailVideo = true; }, 3, kStartupTextDepth,
       kBoxOk | kBoxIconError, false},
      {"no window", [](AppHarness& h) { h.windows->FailCreate = true; }, 4, nullptr, 0, false},
      {"no drawing device", [](AppHarness& h) { h.devices->Direct3DResult = 4; }, 6, kStartupTextDirect3D, kBoxOk,
       true},
      {"no sound, declined",
       [](AppHarness& h) {
         // A sound failure alone does not end start-up: the next test gets 0 with the same result
         // 2. The Cancel answer is what turns it into code 7.
         h.devices->DirectSoundResult = 2;
         h.boxes->Answers = {kBoxResultCancel};
       },
       7, kStartupTextDirectSound, kBoxOkCancel, true},
      {"no input", [](AppHarness& h) { h.input->OpenResult = 1; }, 8, kStartupTextDirectInput, kBoxOk, true},
      {"small textures", [](AppHarness& h) { h.devices->MaxHeight = 512; }, 9, kStartupTextTextureSize, kBoxOk, true},
      {"no texture format", [](AppHarness& h) { h.devices->AnyTextureFormat = false; }, 10, kStartupTextFormats,
       kBoxOk, true},
      {"no surface format", [](AppHarness& h) { h.devices->AnySurfaceFormat = false; }, 10, kStartupTextFormats,
       kBoxOk, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    c.setup(h);
    CAppCore& app = h.Make();
    EXPECT_EQ(app.Initialize(), c.code);
    if (c.text) {
      ASSERT_EQ(h.boxes->Shown.size(), 1u);
      EXPECT_EQ(h.boxes->Shown[0].Caption, u"エラー");
      EXPECT_EQ(h.boxes->Shown[0].Text, c.text);
      EXPECT_EQ(h.boxes->Shown[0].Type, c.type);
      EXPECT_EQ(h.boxes->Shown[0].HadOwner, c.owned);
    } else {
      EXPECT_TRUE(h.boxes->Shown.empty());
    }
    EXPECT_FALSE(h.windows->Called("Show")) << "a failed start-up never shows the window";
    // Finalize has to cope with a start-up that stopped at any of these points. The check for
    // config.dat comes after it, because a good run writes the file there.
    app.Finalize();
    EXPECT_FALSE(std::filesystem::exists(h.ConfigFile())) << "no record, nothing written";
  }
}

TEST(AppStartup, SupportedDepthsStartAndSoundMayBeLeftOut) {
  const struct {
    uint32_t depth;
    int32_t sound_result;
  } cases[] = {{16, 0}, {32, 0}, {32, 2}};
  // The third case fails the sound device but scripts no answer, so the fake's default answer has
  // to let start-up go on. The one box shown proves that the question was asked.
  for (const auto& c : cases) {
    AppHarness h;
    h.windows->BitsPerPixel = c.depth;
    h.devices->DirectSoundResult = c.sound_result;
    CAppCore& app = h.Make();
    EXPECT_EQ(app.Initialize(), 0) << c.depth << " bits, sound " << c.sound_result;
    // Going on without sound is the OK button of its box.
    EXPECT_EQ(h.boxes->Shown.size(), c.sound_result ? 1u : 0u);
    EXPECT_TRUE(h.windows->Visible);
  }
}

// Run cleans up by itself: the test calls no Finalize, yet the drawing device is released once,
// even though its initialisation failed. The result is a plain 1, where Initialize tells the
// checks apart by code.
TEST(AppStartup, AFailedRunLogsAndReturnsOne) {
  AppHarness h;
  h.devices->Direct3DResult = 1;
  CAppCore& app = h.Make();
  EXPECT_EQ(app.Run(), 1);
  EXPECT_TRUE(h.log.Contains(u"初期化に失敗しました"));
  EXPECT_EQ(h.parts->Count("main loop"), 0);
  EXPECT_EQ(h.devices->Count("ReleaseDirect3D"), 1);
  // The window made before the failure is closed by the destructor without a question.
  h.app.reset();
  EXPECT_EQ(h.parts->Confirms, 0);
  EXPECT_FALSE(h.windows->Alive);
}

TEST(AppStartup, OwnedObjectsAreMadeAndDeletedInOrder) {
  AppHarness h;
  CAppCore& app = h.Make();
  ASSERT_EQ(app.Initialize(), 0);
  EXPECT_NE(app.SoundManager, nullptr);
  EXPECT_NE(app.Input, nullptr);
  EXPECT_NE(app.Config, nullptr);
  EXPECT_NE(app.VisualSlots, nullptr);
  EXPECT_NE(app.TextManager, nullptr);
  EXPECT_NE(app.Movie, nullptr);
  ASSERT_NE(app.FrameTimer, nullptr);
  EXPECT_EQ(app.FrameTimer->Interval, kFrameInterval);
  const std::vector<std::string> made = {"create sound", "create slots", "create text", "create movie", "init text",
                                         "clear parts"};
  // The whole list is compared, so an extra, missing or swapped call fails too. Input, Config and
  // FrameTimer leave no entry, as they are not made through the parts.
  EXPECT_EQ(h.parts->Events, made);
  // The hooks: the application first, then the window, then the mouse.
  ASSERT_EQ(app.Window.Hooks.size(), 3u);
  EXPECT_EQ(app.Window.Hooks[0], &app);
  EXPECT_EQ(app.Window.Hooks[1], &app.Window);
  EXPECT_EQ(app.Window.Hooks[2], &app.Input->Mouse);

  h.parts->Events.clear();
  app.Finalize();
  // Deletion follows the order of creation, not the reverse.
  const std::vector<std::string> deleted = {"delete sound", "delete slots", "delete text", "delete movie"};
  EXPECT_EQ(h.parts->Events, deleted);
  EXPECT_EQ(app.Input, nullptr);
  EXPECT_EQ(app.Config, nullptr);
  EXPECT_EQ(app.FrameTimer, nullptr);
  // The mouse is a member of Input, which is gone now; a hook left in the list would point at a
  // dead object.
  EXPECT_EQ(app.Window.Hooks.size(), 2u) << "the mouse left the hook list";
}

TEST(AppStartup, RunningOutOfMemoryUndoesOnlyWhatWasMade) {
  AppHarness h;
  // The fake records a creation before it throws, so "create text" is listed though no text object
  // exists, and no "delete text" may follow. Initialize takes back the sound and the slots itself,
  // without a call to Finalize.
  h.parts->FailCreating = "text";
  CAppCore& app = h.Make();
  EXPECT_EQ(app.Initialize(), 8);
  // Missing input ends with code 8 as well; there a box is shown, here none.
  EXPECT_TRUE(h.boxes->Shown.empty()) << "no box for an allocation failure";
  const std::vector<std::string> events = {"create sound", "create slots", "create text", "delete sound",
                                           "delete slots"};
  EXPECT_EQ(h.parts->Events, events);
  EXPECT_EQ(app.SoundManager, nullptr);
  EXPECT_EQ(app.Input, nullptr);
  EXPECT_EQ(app.Config, nullptr);
  EXPECT_EQ(app.VisualSlots, nullptr);
  EXPECT_EQ(app.FrameTimer, nullptr);
  EXPECT_EQ(app.Window.Hooks.size(), 2u);
}

TEST(AppStartup, WithoutConfigTheWindowOpensWindowedAtTheOrigin) {
  AppHarness h;
  CAppCore& app = h.Start();
  EXPECT_TRUE(h.windows->Visible);
  EXPECT_FALSE(h.windows->Fullscreen);
  EXPECT_EQ(app.Windowed, 1);
  EXPECT_EQ(h.windows->Rect, (ScreenRect{0, 0, 800, 600}));
  EXPECT_EQ(h.windows->Title, "Velmora");
  EXPECT_EQ(app.Window.CreateParams.ClassName, u"QAV_WINDOW");
  EXPECT_TRUE(h.windows->Called("SetTextInput 0")) << "the input method is off for the game window";
  app.Finalize();
  EXPECT_EQ(std::filesystem::file_size(h.ConfigFile()), 40u) << "written at the end";
}

TEST(AppStartup, AMissingOrShortConfigOpensWindowedAtTheOrigin) {
  // All three lengths are below the 40 bytes of a full record. With 0 the file exists but is
  // empty.
  for (size_t bytes : {0u, 2u, 4u}) {
    AppHarness h;
    std::filesystem::create_directories(h.dir.path() / "SaveData");
    std::ofstream(h.ConfigFile(), std::ios::binary).write("\0\0\0\0", static_cast<std::streamsize>(bytes));
    CAppCore& app = h.Start();
    EXPECT_EQ(h.windows->Rect, (ScreenRect{0, 0, 800, 600})) << bytes << " bytes";
    EXPECT_EQ(app.Windowed, 1) << bytes << " bytes";
  }
}

TEST(AppStartup, TheWindowIsPlacedFromConfig) {
  struct Case {
    int32_t x, y;
    uint8_t fullscreen;
    ScreenRect rect;  // where the window ends up
  };
  // The size stays 800 by 600, so x -700 puts the right edge at 100 and leaves a strip 100 pixels
  // wide in view, while x -900 puts it at -100 and the window goes back to the origin.
  const Case cases[] = {
      {300, 200, 0, {300, 200, 1100, 800}},
      {1800, 1000, 0, {1800, 1000, 2600, 1600}},  // partly on screen: kept
      {-700, 50, 0, {-700, 50, 100, 650}},
      {5000, 5000, 0, {0, 0, 800, 600}},          // off every screen: brought back
      {-900, 0, 0, {0, 0, 800, 600}},
      {300, 200, 1, {0, 0, 800, 600}},            // full screen
  };
  for (const auto& c : cases) {
    AppHarness h;
    Config stored;
    stored.WindowX = c.x;
    stored.WindowY = c.y;
    stored.Fullscreen = c.fullscreen;
    h.WriteConfig(stored);
    CAppCore& app = h.Start();
    EXPECT_EQ(h.windows->Rect, c.rect) << c.x << "," << c.y;
    EXPECT_EQ(h.windows->Fullscreen, c.fullscreen == 1);
    EXPECT_EQ(app.Windowed, c.fullscreen ? 0 : 1);
    if (c.fullscreen) {
      EXPECT_EQ(app.Config->WindowX, 300) << "the windowed position is kept for the way back";
      EXPECT_EQ(h.windows->ExStyle & kExStyleTopmost, kExStyleTopmost);
      EXPECT_EQ(h.windows->Style & kStylePopup, kStylePopup);
    }
  }
}

// ScreenSaverWasOn lets Finalize restore the user's setting. Starting from on, the fake counts two
// changes, off and on again; starting from off it counts none, so a disabled screen saver is not
// switched on at the end.
TEST(AppStartup, ScreenSaverIsOffWhileRunningAndBackAfter) {
  for (bool enabled : {true, false}) {
    AppHarness h;
    h.screen_saver->Enabled = enabled;
    CAppCore& app = h.Start();
    EXPECT_FALSE(h.screen_saver->Enabled);
    EXPECT_EQ(app.ScreenSaverWasOn, enabled ? 1 : 0);
    app.Finalize();
    EXPECT_EQ(h.screen_saver->Enabled, enabled);
    EXPECT_EQ(h.screen_saver->Changes, enabled ? 2 : 0);
  }
}

TEST(AppShutdown, DevicesAreReleasedOnceAndFullScreenIsLeft) {
  AppHarness h;
  CAppCore& app = h.Start();
  app.ToFullscreen();
  ASSERT_TRUE(h.windows->Fullscreen);
  app.Finalize();
  // The second call must find nothing left to release, so the counts below stay at 1.
  app.Finalize();
  EXPECT_EQ(h.devices->Count("ReleaseDirect3D"), 1);
  EXPECT_EQ(h.devices->Count("ReleaseDirectSound"), 1);
  EXPECT_FALSE(h.windows->Fullscreen) << "the display mode is restored";
}

TEST(AppShutdown, SavesInTheBackgroundAreFinishedBeforeTheEnd) {
  AppHarness h;
  CAppCore& app = h.Start();
  // The writer may not write until the devices are being released, that is inside Finalize.
  std::mutex mutex;
  std::condition_variable cv;
  bool released = false;
  // Stage 0 holds the writer back until ReleaseDirect3D, called from Finalize, sets the flag. If
  // Finalize waited for the writer before that release, both would wait for each other; if it did
  // not wait at all, Busy could still be 1 when it returns.
  CAsyncFile::SetHookForTests([&](CAsyncFile&, int stage) {
    if (stage != 0) return;
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return released; });
  });
  h.devices->OnReleaseDirect3D = [&] {
    // Setting the flag under the mutex keeps the writer from missing the wake-up between its test
    // and its sleep.
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    cv.notify_all();
  };
  CAsyncFile* writer = FindIdleSaveWriter();
  ASSERT_NE(writer, nullptr);
  const char data[] = "companion";
  ASSERT_EQ(writer->AddData(data, sizeof data, 0), 0);
  writer->Path = Utf8ToUtf16((h.dir.path() / "save001.dat").string());
  // The caller marks the writer busy before Start; the mark is back to 0 once the write has ended.
  writer->Busy = 1;
  ASSERT_EQ(writer->Start(), 0);
  app.Finalize();
  EXPECT_EQ(writer->Busy.load(), 0) << "finished before Finalize returned";
  EXPECT_EQ(writer->LastResult.load(), kAsyncWritten);
  EXPECT_TRUE(std::filesystem::exists(h.dir.path() / "save001.dat"));
  // The hook is static and its lambda refers to locals of this test, so it has to go before they
  // do.
  CAsyncFile::SetHookForTests(nullptr);
}

TEST(AppShutdown, ANormalRunEndsWithZeroAndWritesConfig) {
  AppHarness h;
  h.parts->MainLoop = [&] {
    // The player quits from a menu: no question, the window goes, the frame step ends.
    h.app->Close();
    EXPECT_FALSE(h.app->Update());
  };
  CAppCore& app = h.Make();
  h.windows->Queue({MsgKind::ActivateApp, 1});
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(h.parts->Count("main loop"), 1);
  EXPECT_EQ(h.parts->Confirms, 0);
  EXPECT_TRUE(std::filesystem::exists(h.ConfigFile()));
}

}  // namespace
}  // namespace velmora
