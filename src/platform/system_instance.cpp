// The single-instance lock: an exclusive lock on a file (released by the system when the process
// ends, however it ends) and a local socket on which the running copy listens; a later start
// that finds the lock taken connects to the socket, which asks the running copy to come forward.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/log.h"
#include "platform/system.h"

namespace velmora {
namespace {

std::string DefaultDirectory() {
  if (const char* d = std::getenv("VELMORA_INSTANCE_DIR"); d && *d) return d;
  if (const char* d = std::getenv("XDG_RUNTIME_DIR"); d && *d) return d;
  return "/tmp";
}

bool MakeAddress(const std::string& path, sockaddr_un* out) {
  std::memset(out, 0, sizeof *out);
  out->sun_family = AF_UNIX;
  if (path.size() >= sizeof out->sun_path) return false;
  std::memcpy(out->sun_path, path.data(), path.size());
  return true;
}

class SingleInstance final : public ISingleInstance {
 public:
  SingleInstance(const std::string& name, const std::string& directory) {
    std::string dir = directory.empty() ? DefaultDirectory() : directory;
    lock_path_ = dir + "/" + name + ".lock";
    socket_path_ = dir + "/" + name + ".sock";
  }

  ~SingleInstance() override {
    if (listener_.joinable()) {
      char c = 0;
      if (write(stop_pipe_[1], &c, 1) < 0) {
      }
      listener_.join();
    }
    if (listen_fd_ >= 0) {
      close(listen_fd_);
      unlink(socket_path_.c_str());
    }
    if (stop_pipe_[0] >= 0) close(stop_pipe_[0]);
    if (stop_pipe_[1] >= 0) close(stop_pipe_[1]);
    if (lock_fd_ >= 0) close(lock_fd_);  // releases the lock
  }

  void SetBringToFrontHandler(std::function<void()> handler) override {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
  }

  int32_t Acquire() override {
    if (lock_fd_ >= 0) return 0;
    int fd = open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      // Without a lock file the copy cannot tell whether it is alone; it runs.
      Log(u"SingleInstance::Acquire >> cannot open %s (%s)", lock_path_, std::strerror(errno));
      return 0;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      AskRunningCopy();
      return 1;
    }
    lock_fd_ = fd;
    Listen();
    return 0;
  }

 private:
  void AskRunningCopy() {
    sockaddr_un addr;
    if (!MakeAddress(socket_path_, &addr)) return;
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return;
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      // The running copy may close the connection before reading: no SIGPIPE for that.
      const char request[] = "front\n";
      if (send(s, request, sizeof request - 1, MSG_NOSIGNAL) < 0) {
      }
    }
    close(s);
  }

  void Listen() {
    sockaddr_un addr;
    if (!MakeAddress(socket_path_, &addr)) return;
    unlink(socket_path_.c_str());  // left behind by a copy that did not end cleanly
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) return;
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 4) != 0 ||
        pipe2(stop_pipe_, O_CLOEXEC) != 0) {
      close(s);
      return;
    }
    listen_fd_ = s;
    listener_ = std::thread([this] { Serve(); });
  }

  // Every connection is one request to come forward.
  void Serve() {
    for (;;) {
      pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      if (fds[0].revents & POLLIN) {
        int c = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        close(c);
        std::function<void()> handler;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          handler = handler_;
        }
        if (handler) handler();
      }
    }
  }

  std::string lock_path_;
  std::string socket_path_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::thread listener_;
  std::mutex mutex_;
  std::function<void()> handler_;
};

}  // namespace

std::shared_ptr<ISingleInstance> CreateSingleInstance(const std::string& name, const std::string& directory) {
  return std::make_shared<SingleInstance>(name, directory);
}

}  // namespace velmora
