// velmora-lzss: packs a file into an LZSS stream, or unpacks one (the stream carries no size, so
// unpacking is told it).
//   velmora-lzss pack IN OUT
//   velmora-lzss unpack IN OUT SIZE
// Errors go to standard error; the exit code is 0 on success, 1 when something failed, 2 for
// wrong arguments.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "files/lzss.h"

using namespace velmora;

namespace {

int Usage() {
  std::fprintf(stderr, "usage: velmora-lzss pack IN OUT\n       velmora-lzss unpack IN OUT SIZE\n");
  return 2;
}

// A buffer of exactly `size` bytes, not cleared: every byte is written before it is read. A large
// one is mapped in huge pages where the system allows it, so filling it costs few page faults.
class Buffer {
 public:
  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() { Free(); }

  bool Make(size_t n) {
    Free();
    size = n;
    if (n >= kHuge) {
      mapped_ = (n + kHuge - 1) / kHuge * kHuge + kHuge;  // room to align the start
      void* m = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (m == MAP_FAILED) {
        mapped_ = 0;
        return false;
      }
      map_ = static_cast<uint8_t*>(m);
      const uintptr_t at = reinterpret_cast<uintptr_t>(map_);
      bytes = map_ + ((kHuge - at % kHuge) % kHuge);
      const size_t usable = mapped_ - static_cast<size_t>(bytes - map_);
      ::madvise(bytes, usable, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
      // Faulted in by one call up front instead of page by page while decoding (older kernels
      // refuse it, and the pages then come on first touch as usual).
      ::madvise(bytes, usable, MADV_POPULATE_WRITE);
#endif
      return true;
    }
    owned_.reset(new (std::nothrow) uint8_t[n ? n : 1]);
    bytes = owned_.get();
    return bytes != nullptr;
  }
  // The file's bytes mapped read-only in place of a copy; false when it cannot be mapped.
  bool Map(int fd, size_t n) {
    Free();
    if (n == 0) return Make(0);
    void* m = ::mmap(nullptr, n, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (m == MAP_FAILED) return false;
    map_ = static_cast<uint8_t*>(m);
    mapped_ = n;
    bytes = map_;
    size = n;
    return true;
  }

  uint8_t* bytes = nullptr;
  size_t size = 0;

 private:
  static constexpr size_t kHuge = size_t{2} << 20;
  void Free() {
    if (map_) ::munmap(map_, mapped_);
    map_ = nullptr;
    mapped_ = 0;
    owned_.reset();
    bytes = nullptr;
    size = 0;
  }
  std::unique_ptr<uint8_t[]> owned_;
  uint8_t* map_ = nullptr;
  size_t mapped_ = 0;
};

// The whole file, mapped (or read straight into one buffer of its size when it cannot be).
bool ReadFile(const char* path, Buffer& out) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const size_t size = ok ? static_cast<size_t>(st.st_size) : 0;
  if (ok && !out.Map(fd, size)) {
    ok = out.Make(size);
    size_t done = 0;
    while (ok && done < size) {
      const ssize_t n = ::read(fd, out.bytes + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ok = false;
      else done += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  return ok;
}

// Writes the buffer itself (no copy through a stream buffer).
bool WriteFile(const char* path, const uint8_t* data, size_t size) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  return (::close(fd) == 0) && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  const std::string verb = argv[1];
  Buffer in;
  auto state = std::make_unique<LzssState>();
  if (verb == "pack" && argc == 4) {
    if (!ReadFile(argv[2], in)) {
      std::fprintf(stderr, "velmora-lzss: cannot read %s\n", argv[2]);
      return 1;
    }
    if (in.size > UINT32_MAX) {
      std::fprintf(stderr, "velmora-lzss: %s is larger than 4 GiB\n", argv[2]);
      return 1;
    }
    Buffer out;
    if (!out.Make(LzssMaxPackedSize(in.size))) {
      std::fprintf(stderr, "velmora-lzss: out of memory\n");
      return 1;
    }
    uint32_t n = 0;
    // An empty input packs to an empty stream.
    if (in.size != 0) LzssEncode(in.bytes, out.bytes, static_cast<uint32_t>(in.size), &n, *state);
    if (!WriteFile(argv[3], out.bytes, n)) {
      std::fprintf(stderr, "velmora-lzss: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  if (verb == "unpack" && argc == 5) {
    errno = 0;
    char* end = nullptr;
    const unsigned long long size = std::strtoull(argv[4], &end, 0);
    if (errno != 0 || end == argv[4] || *end != 0 || argv[4][0] == '-' || size > UINT32_MAX) {
      std::fprintf(stderr, "velmora-lzss: bad size %s\n", argv[4]);
      return 2;
    }
    if (!ReadFile(argv[2], in)) {
      std::fprintf(stderr, "velmora-lzss: cannot read %s\n", argv[2]);
      return 1;
    }
    // Each stream byte yields at most 9 bytes: a larger size cannot be right.
    if (size > uint64_t{in.size} * 9) {
      std::fprintf(stderr, "velmora-lzss: %s is too short to unpack to %llu bytes\n", argv[2], size);
      return 1;
    }
    // Unpacked straight into the one buffer that is written out.
    Buffer out;
    if (!out.Make(static_cast<size_t>(size))) {
      std::fprintf(stderr, "velmora-lzss: out of memory\n");
      return 1;
    }
    if (size != 0 &&
        LzssDecode(out.bytes, in.bytes, in.size, *state, static_cast<uint32_t>(size)) != 0) {
      std::fprintf(stderr, "velmora-lzss: the stream in %s ends after %u of %llu bytes\n", argv[2], state->OutputCount,
                   size);
      return 1;
    }
    if (!WriteFile(argv[3], out.bytes, out.size)) {
      std::fprintf(stderr, "velmora-lzss: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  return Usage();
}
