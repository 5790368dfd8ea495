// The real program, headless (SDL's offscreen video, dummy audio), on the sample game: one copy
// at a time, a second start exits 1, a close request ends it with 0 and config.dat written; no
// display ends start-up with 1.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/ustring.h"
#include "savedata/system_data.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

struct Child {
  pid_t pid = -1;
  int err = -1;  // the program's standard error
  std::string output;
};

fs::path BinaryDir() { return test::BinaryDir(); }

Child Spawn(const fs::path& cwd, const std::vector<std::string>& env_changes) {
  int pipe_fds[2];
  EXPECT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  std::string program = (BinaryDir() / "bin" / "velmora").string();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], 2);
    if (chdir(cwd.c_str()) != 0) _exit(120);
    for (const std::string& e : env_changes) {
      size_t eq = e.find('=');
      if (eq == std::string::npos) unsetenv(e.c_str());
      else setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(121);
  }
  close(pipe_fds[1]);
  return {pid, pipe_fds[0], {}};
}

// Reads the program's standard error until `text` appears or it closes. The bound only keeps a
// broken build from hanging the test run.
bool ReadUntil(Child& c, const std::string& text) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  char buffer[4096];
  while (c.output.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd p{c.err, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    ssize_t n = read(c.err, buffer, sizeof buffer);
    if (n <= 0) return c.output.find(text) != std::string::npos;
    c.output.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// The exit code; -1 (after killing it) when the program has not ended within the bound.
int WaitExit(Child& c) {
  ReadUntil(c, "\x01never");  // drains standard error until the program closes it
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waitpid(c.pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, &status, 0);
      close(c.err);
      return -1;
    }
    usleep(10000);
  }
  close(c.err);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sample_ = BinaryDir() / "sample";
    if (!fs::exists(sample_ / "data5.pak")) GTEST_SKIP() << "the sample game is not built";
    // The save folder comes from the registry store: a data folder of the test's own.
    std::ofstream(dir_.path() / "registry") << "[Software\\Quillfen\\VLMR_DVD]\nDataDir=" << dir_.str() << "\n";
    fs::create_directories(dir_.path() / "SaveData");
    // The system data with the quit question switched off, so a close request ends the run.
    SystemDataBlock block;
    SetSystemDataDefaults(block);
    block.Confirm[7] = 0;
    ASSERT_EQ(SaveSystemData(block, Utf8ToUtf16((dir_.path() / "SaveData" / "save000.sav").string())), 0);
  }

  std::vector<std::string> Environment(const std::string& video = "offscreen") const {
    return {"SDL_VIDEODRIVER=" + video,
            "SDL_AUDIODRIVER=dummy",
            "VELMORA_INSTANCE_DIR=" + dir_.str(),
            "VELMORA_REGISTRY_FILE=" + (dir_.path() / "registry").string(),
            "XDG_CONFIG_HOME=" + dir_.str(),
            "DISPLAY",
            "WAYLAND_DISPLAY"};
  }

  test::TempDir dir_;
  fs::path sample_;
};

TEST_F(ProgramTest, RunsAsOneCopyAndEndsOnACloseRequest) {
  Child first = Spawn(sample_, Environment());
  // config.dat is read (and missing) at the end of start-up, once the window exists.
  ASSERT_TRUE(ReadUntil(first, "Config >> ")) << first.output;
  EXPECT_TRUE(fs::exists(dir_.path() / "__GAMESYSTEM__.sock"));

  Child second = Spawn(sample_, Environment());
  EXPECT_EQ(WaitExit(second), 1) << "a second copy asks the first to come forward and ends";
  EXPECT_EQ(second.output.find("Config >> "), std::string::npos) << "it never started";

  ASSERT_EQ(kill(first.pid, SIGTERM), 0);  // ends the run as an accepted quit
  EXPECT_EQ(WaitExit(first), 0) << first.output;
  EXPECT_EQ(fs::file_size(dir_.path() / "SaveData" / "config.dat"), 40u);
  EXPECT_EQ(fs::file_size(dir_.path() / "SaveData" / "save000.sav"), kSystemDataSize);
  EXPECT_EQ(first.output.find("初期化に失敗しました"), std::string::npos) << first.output;
}

// A termination signal ends the run as an accepted quit, even with the quit question switched on:
// both files written, exit status 0. A question would leave the program waiting, which the exit
// wait's bound catches; how fast it ends is measured by the idle benchmark (BM_SignalToExit).
TEST_F(ProgramTest, TerminationSignalsEndTheRunWithoutAsking) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SystemDataBlock block;
    SetSystemDataDefaults(block);
    ASSERT_EQ(block.Confirm[7], 1) << "the quit question is on by default";
    const fs::path save = dir_.path() / "SaveData" / "save000.sav";
    const fs::path config = dir_.path() / "SaveData" / "config.dat";
    ASSERT_EQ(SaveSystemData(block, Utf8ToUtf16(save.string())), 0);
    fs::last_write_time(save, fs::file_time_type::clock::now() - std::chrono::hours(1));
    const auto before = fs::last_write_time(save);
    fs::remove(config);

    Child c = Spawn(sample_, Environment());
    ASSERT_TRUE(ReadUntil(c, "Config >> ")) << c.output;
    ASSERT_EQ(kill(c.pid, sig), 0);
    EXPECT_EQ(WaitExit(c), 0) << "signal " << sig << "\n" << c.output;
    EXPECT_TRUE(fs::exists(config)) << "signal " << sig;
    EXPECT_GT(fs::last_write_time(save), before) << "signal " << sig;
  }
}

// No display: a video driver that does not exist, or no driver named and a display server that
// cannot be reached, where SDL would fall back to a windowless driver and the game would run
// unseen. Either way start-up fails with 1 and writes nothing.
TEST_F(ProgramTest, WithoutADisplayStartUpFailsWithOne) {
  std::vector<std::string> unreachable = Environment();
  unreachable[0] = "SDL_VIDEODRIVER";  // unset: SDL picks the driver itself
  unreachable.push_back("DISPLAY=:7391");  // no server there
  const struct {
    const char* name;
    std::vector<std::string> env;
    const char* logged;
  } cases[] = {
      {"a driver that does not exist", Environment("velmora-no-such-driver"), "SDL_InitSubSystem(VIDEO) failed"},
      {"a display that cannot be reached", unreachable, "no display could be opened"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    Child c = Spawn(sample_, t.env);
    EXPECT_EQ(WaitExit(c), 1) << c.output;
    EXPECT_NE(c.output.find("初期化に失敗しました"), std::string::npos) << c.output;
    EXPECT_NE(c.output.find(t.logged), std::string::npos) << c.output;
    EXPECT_FALSE(fs::exists(dir_.path() / "SaveData" / "config.dat"));
  }
}

// A game folder whose system.pak is missing or cut, or whose data4.pak counts more entries than
// it holds, starts with that told in the log, by the archive's name.
TEST_F(ProgramTest, AMissingOrCutArchiveIsLoggedAtTheStart) {
  const uintmax_t whole = fs::file_size(sample_ / "system.pak");
  const struct {
    const char* name;
    const char* archive;
    uintmax_t keep;       // bytes of the archive kept; 0: no such file
    uint32_t more_count;  // added to the archive's entry count
    const char* logged;
  } cases[] = {
      {"missing", "system.pak", 0, 0, "is missing or no archive"},
      {"cut in its records", "system.pak", 100, 0, "is cut short in its records"},
      {"cut in its data", "system.pak", whole - 1, 0, "is cut short: the data of"},
      {"a count past its records", "data4.pak", fs::file_size(sample_ / "data4.pak"), 3,
       "lists more entries than it holds"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const fs::path game = dir_.path() / "game";
    fs::remove_all(game);
    fs::create_directories(game);
    for (const auto& e : fs::directory_iterator(sample_))
      if (e.path().filename() != t.archive) fs::create_symlink(e.path(), game / e.path().filename());
    if (t.keep > 0) {
      fs::copy_file(sample_ / t.archive, game / t.archive);
      fs::resize_file(game / t.archive, t.keep);
    }
    if (t.more_count > 0) {
      std::fstream f(game / t.archive, std::ios::binary | std::ios::in | std::ios::out);
      uint8_t count[4] = {};
      f.seekg(4);
      f.read(reinterpret_cast<char*>(count), 4);
      const uint32_t raised = (count[0] | count[1] << 8 | count[2] << 16 | uint32_t{count[3]} << 24) + t.more_count;
      for (int i = 0; i < 4; ++i) count[i] = static_cast<uint8_t>(raised >> (8 * i));
      f.seekp(4);
      f.write(reinterpret_cast<const char*>(count), 4);
    }
    Child c = Spawn(game, Environment());
    EXPECT_TRUE(ReadUntil(c, t.logged)) << c.output;
    EXPECT_NE(c.output.find(std::string(t.archive) + " " + t.logged), std::string::npos) << c.output;
    kill(c.pid, SIGTERM);
    EXPECT_EQ(WaitExit(c), 0) << c.output;
  }
}

}  // namespace
}  // namespace velmora
