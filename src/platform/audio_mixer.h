// The software mixer behind both audio devices: secondary buffers resampled to the output format,
// attenuated and summed. The real device runs it in SDL's audio callback; the virtual device runs
// it when a test pulls output.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio.h"

namespace velmora {

// Faults a test device injects into its buffers.
struct AudioFaults {
  std::atomic<uint8_t> FailLock{0};
  std::atomic<uint8_t> FailNotify{0};
  std::atomic<uint8_t> FailVolume{0};
};

class MixerBuffer;

class AudioMixer {
 public:
  explicit AudioMixer(const AudioFormat& output = AudioFormat{});
  ~AudioMixer();
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  // Output must be 8 or 16 bits and 1 to 8 channels at a rate above 0; 1 otherwise.
  int32_t SetOutputFormat(const AudioFormat& output);
  AudioFormat OutputFormat() const;

  // A buffer mixed into this mixer's output until it is released. Null for a bad description
  // (8 or 16 bits, 1 to 8 channels, rate 100 to 200,000, a size of at least one frame).
  std::shared_ptr<IAudioBuffer> CreateBuffer(const AudioBufferDesc& desc,
                                             std::shared_ptr<AudioFaults> faults = nullptr);

  // Renders `bytes` of output (whole frames; a partial frame at the end is silence). False when
  // no buffer was heard: none played anything but silence or moved a cursor with notifications,
  // so the output is silence and nothing waits on it.
  bool Mix(uint8_t* out, uint32_t bytes);

  // Called (on the playing thread, outside the mixer's lock) each time a buffer starts playing,
  // so a device that stopped asking for output while all was silent asks again.
  void SetStartListener(std::function<void()> listener);

  // Buffers alive now.
  size_t BufferCount() const;

 private:
  friend class MixerBuffer;
  struct Core;
  std::shared_ptr<Core> core_;
};

}  // namespace velmora
