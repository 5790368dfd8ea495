// The real program idling at a message wait (nothing moving but the click icon): CPU seconds per
// wall second of the whole process, with unchanged frames left out by the drawing device, beside
// the same run drawing every frame (VELMORA_DRAW_EVERY_FRAME=1). Each run starts the program on
// the idle game, brings it to the wait, then measures over a few seconds.
// Reaching the story takes clicks (past the splash and the title's Start), so the program runs in
// an X server of its own (Xvfb, clicked by xdotool) when both are installed; without them it runs
// on SDL's offscreen driver, which takes no input, and idles wherever start-up leaves it (the
// label says which).
// Beside it, the time from a termination signal to the program's exit (settings and system data
// written), offscreen.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using velmora::bench::Installed;
using velmora::bench::Stop;
using velmora::bench::XServer;
using velmora::bench::ProcessCpuSeconds;
using Clock = std::chrono::steady_clock;

constexpr auto kSettle = std::chrono::milliseconds(3000);  // the message's glyphs
constexpr auto kMeasure = std::chrono::seconds(4);
constexpr auto kClicking = std::chrono::seconds(10);       // past the splash and the title

// Runs a command line and returns its standard output.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

struct IdleRun {
  bool ok = false;
  std::string error;
  double cpu_per_wall = 0;         // the program
  double server_cpu_per_wall = 0;  // its X server, which does the presenting that the offscreen driver does in the program
};

// Starts the program on the idle game, brings it to its message wait and measures.
// Starts the program on the idle game with a data folder of its own (dir), its standard error
// written to `log`; offscreen when `display` is empty. The pid, or -1.
pid_t SpawnOnIdleGame(const velmora::test::TempDir& dir, const std::string& log, const std::string& display,
                      bool draw_every_frame) {
  fs::create_directories(dir.path() / "SaveData");
  std::ofstream(dir.path() / "registry") << "[Software\\Quillfen\\VLMR_DVD]\nDataDir=" << dir.str() << "\n";
  const pid_t pid = fork();
  if (pid == 0) {
    velmora::bench::PrepareChildEnvironment(VELMORA_IDLE_GAME_DIR, log, display, dir.path());
    if (draw_every_frame) setenv("VELMORA_DRAW_EVERY_FRAME", "1", 1);
    else unsetenv("VELMORA_DRAW_EVERY_FRAME");
    execl(VELMORA_GAME_BINARY, VELMORA_GAME_BINARY, static_cast<char*>(nullptr));
    _exit(122);
  }
  return pid;
}

IdleRun MeasureIdle(bool draw_every_frame, const std::string& display, pid_t server) {
  IdleRun run;
  velmora::test::TempDir dir;
  const std::string log = (dir.path() / "game.log").string();
  const pid_t pid = SpawnOnIdleGame(dir, log, display, draw_every_frame);
  if (pid < 0) {
    run.error = "fork failed";
    return run;
  }
  if (!display.empty()) {
    // Clicks where the title's Start item is, until the story has surely begun: a click skips
    // the splash, starts the story from the title, or moves a message on (the game repeats it).
    const std::string env = "DISPLAY=" + display + " ";
    std::string window;
    for (int i = 0; i < 600 && window.empty(); ++i) {
      window = Output(env + "xdotool search --name '^Velmora$' 2>/dev/null | head -1");
      while (!window.empty() && (window.back() == '\n' || window.back() == ' ')) window.pop_back();
      if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (window.empty()) {
      Stop(pid);
      run.error = "no window of the program appeared";
      return run;
    }
    const auto until = Clock::now() + kClicking;
    while (Clock::now() < until) {
      std::system((env + "xdotool mousemove --window " + window + " 660 258 click 1 >/dev/null 2>&1").c_str());
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  }
  std::this_thread::sleep_for(kSettle);
  const double cpu0 = ProcessCpuSeconds(pid);
  const double server0 = server > 0 ? ProcessCpuSeconds(server) : 0;
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(kMeasure);
  const double cpu1 = ProcessCpuSeconds(pid);
  const double server1 = server > 0 ? ProcessCpuSeconds(server) : 0;
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  // The program ends on SIGTERM as on an accepted close.
  Stop(pid);
  if (cpu0 < 0 || cpu1 < 0) {
    std::ifstream f(log);
    run.error = "the program ended early: " + std::string((std::istreambuf_iterator<char>(f)), {});
    return run;
  }
  run.ok = true;
  run.cpu_per_wall = (cpu1 - cpu0) / wall;
  run.server_cpu_per_wall = (server1 - server0) / wall;
  return run;
}

void BM_IdleMessageWait(benchmark::State& state) {
  IdleRun saving, every;
  // Reaching the message wait takes clicks: no server without xdotool.
  XServer x(Installed("xdotool"));
  for (auto _ : state) {
    saving = MeasureIdle(false, x.Display(), x.Pid());
    every = MeasureIdle(true, x.Display(), x.Pid());
    state.SetIterationTime(std::chrono::duration<double>(kMeasure).count() * 2);
  }
  if (!saving.ok || !every.ok) {
    state.SkipWithError((saving.ok ? every.error : saving.error).c_str());
    return;
  }
  state.counters["cpu_per_wall_saving"] = saving.cpu_per_wall;
  state.counters["cpu_per_wall_every_frame"] = every.cpu_per_wall;
  state.counters["times_lower"] = saving.cpu_per_wall > 0 ? every.cpu_per_wall / saving.cpu_per_wall : 0;
  const double with_server_saving = saving.cpu_per_wall + saving.server_cpu_per_wall;
  const double with_server_every = every.cpu_per_wall + every.server_cpu_per_wall;
  if (x.Pid() > 0) {
    state.counters["with_server_saving"] = with_server_saving;
    state.counters["with_server_every_frame"] = with_server_every;
    state.counters["with_server_times_lower"] = with_server_saving > 0 ? with_server_every / with_server_saving : 0;
  }
  char label[300];
  if (x.Pid() > 0)
    std::snprintf(label, sizeof label,
                  "Xvfb, at the message wait: the program %.1f %% of a core saving unchanged frames, %.1f %% drawing "
                  "every frame; with its X server %.1f %% and %.1f %%",
                  saving.cpu_per_wall * 100, every.cpu_per_wall * 100, with_server_saving * 100, with_server_every * 100);
  else
    std::snprintf(label, sizeof label,
                  "offscreen, where start-up idles: %.1f %% of a core saving unchanged frames, %.1f %% drawing every frame",
                  saving.cpu_per_wall * 100, every.cpu_per_wall * 100);
  state.SetLabel(label);
}
BENCHMARK(BM_IdleMessageWait)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Starts the program offscreen on the idle game, waits until start-up has read config.dat (the log
// line "Config >> "), then times SIGTERM to the exit, in which the program writes its settings and
// system data.
void BM_SignalToExit(benchmark::State& state) {
  for (auto _ : state) {
    velmora::test::TempDir dir;
    const std::string log = (dir.path() / "game.log").string();
    const pid_t pid = SpawnOnIdleGame(dir, log, "", false);
    if (pid < 0) {
      state.SkipWithError("fork failed");
      return;
    }
    bool started = false;
    for (int i = 0; i < 2000 && !started; ++i) {
      std::ifstream f(log);
      const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      started = text.find("Config >> ") != std::string::npos;
      if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!started) {
      Stop(pid);
      state.SkipWithError("the program did not finish its start-up");
      return;
    }
    const auto t0 = Clock::now();
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (Clock::now() - t0 > std::chrono::seconds(30)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        state.SkipWithError("the program did not end on SIGTERM");
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the program did not exit with status 0");
      return;
    }
  }
}
BENCHMARK(BM_SignalToExit)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
