// The real program idling at a message wait (nothing moving but the click icon), headless on
// SDL's offscreen OpenGL driver: CPU seconds per wall second of the whole process, with unchanged
// frames left out by the drawing device, beside the same run drawing every frame
// (VELMORA_DRAW_EVERY_FRAME=1). Each run starts the program on the idle game, lets it reach the
// wait, then measures over a few seconds.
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

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kSettle = std::chrono::milliseconds(2500);  // start-up and the message's glyphs
constexpr auto kMeasure = std::chrono::seconds(4);

// User plus system CPU seconds of every thread of the process so far; negative when it is gone.
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  // Fields after the name start at the state (3rd); utime and stime are the 14th and 15th.
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct IdleRun {
  bool ok = false;
  std::string error;
  double cpu_per_wall = 0;
};

// Starts the program on the idle game, waits for its message wait and measures.
IdleRun MeasureIdle(bool draw_every_frame) {
  IdleRun run;
  velmora::test::TempDir dir;
  fs::create_directories(dir.path() / "SaveData");
  std::ofstream(dir.path() / "registry") << "[Software\\Quillfen\\VLMR_DVD]\nDataDir=" << dir.str() << "\n";
  const std::string log = (dir.path() / "game.log").string();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(VELMORA_IDLE_GAME_DIR) != 0) _exit(120);
    if (!freopen(log.c_str(), "w", stderr)) _exit(121);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("VELMORA_INSTANCE_DIR", dir.str().c_str(), 1);
    setenv("VELMORA_REGISTRY_FILE", (dir.path() / "registry").c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.str().c_str(), 1);
    if (draw_every_frame) setenv("VELMORA_DRAW_EVERY_FRAME", "1", 1);
    else unsetenv("VELMORA_DRAW_EVERY_FRAME");
    execl(VELMORA_GAME_BINARY, VELMORA_GAME_BINARY, static_cast<char*>(nullptr));
    _exit(122);
  }
  if (pid < 0) {
    run.error = "fork failed";
    return run;
  }
  std::this_thread::sleep_for(kSettle);
  const double cpu0 = ProcessCpuSeconds(pid);
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(kMeasure);
  const double cpu1 = ProcessCpuSeconds(pid);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  // The program ends on SIGTERM as on an accepted close.
  kill(pid, SIGTERM);
  int status = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (cpu0 < 0 || cpu1 < 0) {
    std::ifstream f(log);
    run.error = "the program ended early: " + std::string((std::istreambuf_iterator<char>(f)), {});
    return run;
  }
  run.ok = true;
  run.cpu_per_wall = (cpu1 - cpu0) / wall;
  return run;
}

void BM_IdleMessageWait(benchmark::State& state) {
  IdleRun saving, every;
  for (auto _ : state) {
    saving = MeasureIdle(false);
    every = MeasureIdle(true);
    state.SetIterationTime(std::chrono::duration<double>(kMeasure).count() * 2);
  }
  if (!saving.ok || !every.ok) {
    state.SkipWithError((saving.ok ? every.error : saving.error).c_str());
    return;
  }
  state.counters["cpu_per_wall_saving"] = saving.cpu_per_wall;
  state.counters["cpu_per_wall_every_frame"] = every.cpu_per_wall;
  state.counters["times_lower"] = saving.cpu_per_wall > 0 ? every.cpu_per_wall / saving.cpu_per_wall : 0;
  char label[160];
  std::snprintf(label, sizeof label, "%.1f %% of a core saving unchanged frames, %.1f %% drawing every frame",
                saving.cpu_per_wall * 100, every.cpu_per_wall * 100);
  state.SetLabel(label);
}
BENCHMARK(BM_IdleMessageWait)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
