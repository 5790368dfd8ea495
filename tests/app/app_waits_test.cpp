// The engine waits and the full-screen movie call, on the test clock.
#include <gtest/gtest.h>

#include "app/engine_waits.h"
#include "app_harness.h"
#include "platform/key_codes.h"

namespace velmora {
namespace {

using test::AppHarness;

TEST(EngineWaits, ClickOrTimeoutLastsOneAndAHalfSeconds) {
  for (uint32_t start : {1000u, 0xFFFFFC00u}) {  // also across the wrap of the clock
    AppHarness h;
    h.clock->Set(start);
    h.Start();
    uint32_t t0 = h.clock->NowMs();
    WaitClickOrTimeout();
    // Unsigned subtraction keeps the span right across the wrap: 0xFFFFFC00 lies 1024 ms before
    // it, so a 1500 ms wait ends with the clock near 476.
    uint32_t spent = h.clock->NowMs() - t0;
    EXPECT_GE(spent, 1500u) << std::hex << start;
    // The wait can end only on a frame, so it may overrun by up to one frame of about 17 ms; 1500
    // ms at that pace gives the 90 ticks expected below.
    EXPECT_LT(spent, 1500u + 17u) << std::hex << start;
    EXPECT_GE(h.parts->Ticks, 90);
  }
}

TEST(EngineWaits, ClickOrTimeoutEndsEarly) {
  struct Case {
    const char* name;
    std::function<void(AppHarness&)> act;  // done before the first frame
    bool early;
  };
  const Case cases[] = {
      {"decide", [](AppHarness& h) { h.input->Keyboard->Press(kKeyReturn); }, true},
      {"skip held", [](AppHarness& h) { h.input->Keyboard->Press(kKeyLeftControl); }, true},
      {"skip mode", [](AppHarness& h) { h.parts->Skip = true; }, true},
      {"left click", [](AppHarness& h) { h.windows->Queue({MsgKind::LButtonDown}); }, true},
      {"wheel backward", [](AppHarness& h) { h.windows->Queue({MsgKind::MouseWheel, 0, 0, 0, -120}); }, true},
      {"wheel forward", [](AppHarness& h) { h.windows->Queue({MsgKind::MouseWheel, 0, 0, 0, 120}); }, false},
      {"right click", [](AppHarness& h) { h.windows->Queue({MsgKind::RButtonDown}); }, false},
  };
  for (const auto& c : cases) {
    // A fresh harness for each case starts Ticks at zero and leaves no key held from the case
    // before.
    AppHarness h;
    h.Start();
    // The input is queued or pressed before the wait begins, so its first frame is the one that
    // picks it up.
    c.act(h);
    WaitClickOrTimeout();
    if (c.early) EXPECT_EQ(h.parts->Ticks, 1) << c.name << ": ends after the first frame";
    else EXPECT_GE(h.parts->Ticks, 90) << c.name << ": runs to its end";
  }
}

TEST(EngineWaits, ClosingEndsEveryWaitWithinAFrame) {
  const struct {
    const char* name;
    std::function<void()> wait;
  } cases[] = {{"click or timeout", [] { WaitClickOrTimeout(); }},
               {"half second", [] { WaitHalfSecond(); }},
               {"movie", [] { PlayMovie(3); }}};
  for (const auto& c : cases) {
    AppHarness h;
    h.Start();
    // Only the movie case uses this; 1000 frames keep it from ending by itself before the fifth
    // tick.
    h.parts->MovieFramesLeft = 1000;
    // The window closes inside the fifth tick, so a count still at 5 afterwards shows that no
    // further frame ran.
    h.parts->OnTick = [&] {
      if (h.parts->Ticks == 5) h.app->Close();
    };
    c.wait();
    EXPECT_EQ(h.parts->Ticks, 5) << c.name;
  }
}

TEST(EngineWaits, HalfASecond) {
  AppHarness h;
  // 256 ms before the wrap, so the half second ends about 244 ms past it.
  h.clock->Set(0xFFFFFF00u);
  h.Start();
  uint32_t t0 = h.clock->NowMs();
  WaitHalfSecond();
  uint32_t spent = h.clock->NowMs() - t0;
  EXPECT_GE(spent, 500u);
  EXPECT_LT(spent, 517u);
}

TEST(PlayMovie, PlaysUntilItEndsOrIsSkipped) {
  AppHarness h;
  CAppCore& app = h.Start();
  SystemData.BgmVolume = 70;
  h.parts->MovieFramesLeft = 5;
  // Checked from inside the ticks, because the cursor is back by the time PlayMovie returns.
  h.parts->OnTick = [&] { EXPECT_EQ(app.Window.CursorShown, 0) << "hidden while it plays"; };
  PlayMovie(12);
  ASSERT_EQ(h.parts->MoviesPlayed.size(), 1u);
  EXPECT_EQ(h.parts->MoviesPlayed[0], u"MOV\\MOV00012.mpg");
  EXPECT_EQ(h.parts->MovieVolume, 70) << "the movie follows the music volume";
  EXPECT_EQ(h.parts->Ticks, 5);
  EXPECT_EQ(h.parts->MovieStops, 1);
  EXPECT_EQ(app.Window.CursorShown, 1) << "shown again afterwards";

  h.parts->OnTick = nullptr;
  h.parts->MovieFramesLeft = 100;
  // The counters run on from the first movie: one frame makes 5 ticks into 6, and one more stop
  // makes 2.
  h.input->Keyboard->Press(kKeyReturn);
  PlayMovie(1);
  EXPECT_EQ(h.parts->Ticks, 6) << "decide skips it";
  EXPECT_EQ(h.parts->MovieStops, 2);
}

TEST(PlayMovie, AMissingMovieStopsAtOnceAndABackgroundWindowShowsNone) {
  AppHarness h;
  CAppCore& app = h.Start();
  // With no frames left the movie is over before a tick can run, yet it is still stopped once.
  h.parts->MovieFramesLeft = 0;
  PlayMovie(7);
  EXPECT_EQ(h.parts->Ticks, 0);
  EXPECT_EQ(h.parts->MovieStops, 1);
  app.Window.Active = 0;
  PlayMovie(1);
  // The one entry is the call for movie 7; the background call adds neither a movie nor a stop.
  EXPECT_EQ(h.parts->MoviesPlayed.size(), 1u) << "not shown in the background";
  EXPECT_EQ(h.parts->MovieStops, 1);
}

}  // namespace
}  // namespace velmora
