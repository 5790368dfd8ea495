// Exec to the first drawn frame: the real program started on the sample game beside a bare SDL
// program (window, OpenGL renderer, target texture, one present) in the same run. Each program
// writes a line to the descriptor named by VELMORA_FIRST_FRAME_FD at its first present; the time
// runs from just before the fork to that line. The two are started in turn, several times each,
// and the medians are compared; beside the wall time, the CPU time each spent by then (user and
// system, every thread), which a busy machine disturbs less.
// They run in an X server of their own (Xvfb) when it is installed, else on SDL's offscreen
// driver (the label says which). Sound goes to SDL's dummy driver, so no machine's sound server
// is measured.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using velmora::bench::Stop;
using velmora::bench::XServer;
using velmora::bench::ProcessCpuSeconds;

constexpr int kRuns = 9;                        // of each program
constexpr int kGiveUpMs = 60000;                // a start-up that never shows a frame

struct Start {
  bool ok = false;
  double ms = 0;
  double cpu_ms = 0;
  std::string error;
};

// Starts `binary` in `folder` and waits for its first-frame line; the program is then ended.
Start TimeToFirstFrame(const char* binary, const char* folder, const std::string& display) {
  Start start;
  velmora::test::TempDir dir;
  fs::create_directories(dir.path() / "SaveData");
  std::ofstream(dir.path() / "registry") << "[Software\\Quillfen\\VLMR_DVD]\nDataDir=" << dir.str() << "\n";
  const std::string log = (dir.path() / "stderr.log").string();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    start.error = "pipe failed";
    return start;
  }
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    // The write end alone crosses the exec.
    const int writer = dup(fds[1]);
    if (writer < 0) _exit(120);
    velmora::bench::PrepareChildEnvironment(folder, log, display, dir.path());
    setenv("VELMORA_FIRST_FRAME_FD", std::to_string(writer).c_str(), 1);
    execl(binary, binary, static_cast<char*>(nullptr));
    _exit(122);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    start.error = "fork failed";
    return start;
  }
  std::string line;
  const auto give_up = t0 + std::chrono::milliseconds(kGiveUpMs);
  while (line.find('\n') == std::string::npos) {
    const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(give_up - Clock::now()).count());
    if (left <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, left) <= 0) continue;
    char buffer[64];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;  // every write end closed: the program ended without a frame
    line.append(buffer, static_cast<size_t>(n));
  }
  const auto t1 = Clock::now();
  start.cpu_ms = 1000.0 * ProcessCpuSeconds(pid);
  close(fds[0]);
  Stop(pid);
  if (line.find('\n') == std::string::npos) {
    std::ifstream f(log);
    start.error = std::string(binary) + " showed no frame: " + std::string((std::istreambuf_iterator<char>(f)), {});
    return start;
  }
  start.ok = true;
  start.ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
  if (start.cpu_ms < 0) start.cpu_ms = 0;
  return start;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_ExecToFirstFrame(benchmark::State& state) {
  XServer x;
  std::vector<double> bare, game, bare_cpu, game_cpu;
  for (auto _ : state) {
    // One of each in turn, so a change in the machine's load falls on both alike.
    for (int i = 0; i < kRuns; ++i) {
      const Start b = TimeToFirstFrame(VELMORA_BARE_BINARY, VELMORA_BENCH_DIR, x.Display());
      const Start g = TimeToFirstFrame(VELMORA_GAME_BINARY, VELMORA_SAMPLE_GAME_DIR, x.Display());
      if (!b.ok || !g.ok) {
        state.SkipWithError((b.ok ? g.error : b.error).c_str());
        return;
      }
      bare.push_back(b.ms);
      game.push_back(g.ms);
      bare_cpu.push_back(b.cpu_ms);
      game_cpu.push_back(g.cpu_ms);
    }
    state.SetIterationTime(Median(game) / 1000);
  }
  const double bare_ms = Median(bare), game_ms = Median(game);
  state.counters["bare_ms"] = bare_ms;
  state.counters["game_ms"] = game_ms;
  state.counters["ratio"] = bare_ms > 0 ? game_ms / bare_ms : 0;
  const double bare_cpu_ms = Median(bare_cpu), game_cpu_ms = Median(game_cpu);
  state.counters["bare_cpu_ms"] = bare_cpu_ms;
  state.counters["game_cpu_ms"] = game_cpu_ms;
  state.counters["cpu_ratio"] = bare_cpu_ms > 0 ? game_cpu_ms / bare_cpu_ms : 0;
  char label[200];
  std::snprintf(label, sizeof label, "%s, median of %d: the game %.0f ms, a bare SDL program %.0f ms",
                x.Display().empty() ? "offscreen" : "Xvfb", kRuns, game_ms, bare_ms);
  state.SetLabel(label);
}
BENCHMARK(BM_ExecToFirstFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
