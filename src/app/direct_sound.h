// The one sound device of the program: the output, its primary format and a looping buffer of
// silence that plays for the whole run. When it cannot be made the program runs without sound.
#pragma once
#include <cstdint>
#include <memory>

#include "base/singleton.h"
#include "platform/audio.h"

namespace velmora {

class CDirectSound : public singleton<CDirectSound> {
 public:
  ~CDirectSound() override;

  // Chooses the device the next Initialize uses (tests pass a virtual device); without one
  // Initialize makes the SDL device. Kept across Release.
  void UseAudioDevice(std::shared_ptr<IAudioDevice> device);

  // 0 ready; 2 creating the device, 3 reading its capabilities, 4 the cooperative level, 5 the
  // primary buffer, 6 no 16- or 8-bit primary format, 7 no stereo or mono primary format, 8
  // setting the format, 9 playing the primary buffer failed. On failure everything made so far is
  // released, so the caller may go on without sound.
  int32_t Initialize(const void* window);
  // 0; 1 create, 3 lock, 4 unlock, 5 play failed (start-up ignores it).
  int32_t CreateNoiseBuffer();
  // Releases the silence buffer, the primary buffer and the device, in this order.
  void Release();

  // The device the sound streams make their buffers on; null means no sound for the whole run.
  std::shared_ptr<IAudioDevice> GetDevice() const { return device_; }
  // What the output really runs at (the rate and channels SDL obtained).
  AudioFormat ObtainedFormat() const { return obtained_; }
  bool HasNoiseBuffer() const { return silence_ != nullptr; }

  // The primary and silence buffers' format.
  uint32_t Rate = 44100;
  uint32_t Channels = 2;
  uint32_t Bits = 16;

 private:
  friend class singleton<CDirectSound>;
  CDirectSound() = default;

  std::shared_ptr<IAudioDevice> chosen_;
  std::shared_ptr<IAudioDevice> device_;
  bool primary_ = false;
  std::shared_ptr<IAudioBuffer> silence_;
  AudioFormat obtained_{0, 0, 0};
};

}  // namespace velmora
