// What the benchmarks that run the real program share: whether a tool is installed, a child's
// environment before it runs the program, its CPU time, stopping it, and an X server of its own
// (Xvfb) for the program's window.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

namespace velmora::bench {

inline bool Installed(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// In a forked child, before it runs the program: the working folder `folder`, standard error
// written to `log`, the video driver (offscreen when `display` is empty, else X11 on that
// display), the dummy audio driver, and the program's instance folder, registry file and
// configuration home in `data`. The child ends with 120 when it cannot enter the folder, 121
// when it cannot write the log.
inline void PrepareChildEnvironment(const char* folder, const std::string& log, const std::string& display,
                                    const std::filesystem::path& data) {
  if (chdir(folder) != 0) _exit(120);
  if (!freopen(log.c_str(), "w", stderr)) _exit(121);
  if (display.empty()) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
  } else {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("DISPLAY", display.c_str(), 1);
  }
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("VELMORA_INSTANCE_DIR", data.c_str(), 1);
  setenv("VELMORA_REGISTRY_FILE", (data / "registry").c_str(), 1);
  setenv("XDG_CONFIG_HOME", data.c_str(), 1);
}

// User plus system CPU seconds of every thread of a process so far; negative when it is gone.
inline double ProcessCpuSeconds(pid_t pid) {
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

// Ends a child with SIGTERM, and with SIGKILL when it has not ended after 10 seconds.
inline void Stop(pid_t pid) {
  using Clock = std::chrono::steady_clock;
  kill(pid, SIGTERM);
  int status = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// An X server of its own for the program; Display() is empty when none could be started.
class XServer {
 public:
  // None is started when `wanted` is false.
  explicit XServer(bool wanted = true) {
    if (!wanted || !Installed("Xvfb")) return;
    // The server picks a free display and writes its number to the pipe.
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      if (!freopen("/dev/null", "w", stderr)) _exit(121);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(122);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XServer() {
    if (pid_ > 0) Stop(pid_);
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& Display() const { return display_; }
  pid_t Pid() const { return display_.empty() ? -1 : pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace velmora::bench
