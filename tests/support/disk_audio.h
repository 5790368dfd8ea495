// SDL's disk audio driver in place of the output for one test: while the object lives, an audio
// device opened by the program writes what it plays to a file (in real time), which the test reads
// back as 16-bit samples. The dummy driver is back once it is gone.
#pragma once
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace velmora::test {

class DiskAudioCapture {
 public:
  explicit DiskAudioCapture(std::string path) : path_(std::move(path)) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
  }
  ~DiskAudioCapture() {
    unsetenv("SDL_DISKAUDIOFILE");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  DiskAudioCapture(const DiskAudioCapture&) = delete;
  DiskAudioCapture& operator=(const DiskAudioCapture&) = delete;

  const std::string& Path() const { return path_; }

  // Waits until the file holds `bytes`: the bound (some 20 s) only guards against a stalled
  // driver, nothing is timed. false when it never did.
  bool WaitForBytes(uintmax_t bytes) const {
    for (int i = 0; i < 2000; ++i) {
      std::error_code ec;
      if (std::filesystem::file_size(path_, ec) >= bytes && !ec) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // What was captured, as little-endian 16-bit samples (read once the device is closed).
  std::vector<int16_t> Samples() const {
    std::ifstream in(path_, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                                              (static_cast<uint8_t>(bytes[2 * i + 1]) << 8)));
    return samples;
  }

 private:
  std::string path_;
};

}  // namespace velmora::test
