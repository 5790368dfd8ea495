// A test audio device: the same mixer with no SDL and no real time. Tests pull its output by hand,
// choose its capabilities and make any of its steps fail.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_mixer.h"

namespace velmora {

class VirtualAudioDevice final : public IAudioDevice {
 public:
  // The device step that fails, in the order of use.
  enum class Step { None, Create, GetCaps, CooperativeLevel, CreatePrimary, SetFormat, PlayPrimary };

  struct Config {
    AudioCaps Caps;
    Step FailStep = Step::None;
    // Output rate and channels the "hardware" runs at; 0 keeps the primary format's.
    uint32_t OutputRate = 0;
    uint32_t OutputChannels = 0;
  };

  VirtualAudioDevice();
  explicit VirtualAudioDevice(const Config& config);

  int32_t Create() override;
  int32_t GetCaps(AudioCaps& caps) override;
  int32_t SetCooperativeLevel(const void* window) override;
  int32_t CreatePrimaryBuffer() override;
  int32_t SetPrimaryFormat(const AudioFormat& format) override;
  int32_t PlayPrimary() override;
  AudioFormat PrimaryFormat() const override;
  AudioFormat OutputFormat() const override;
  std::shared_ptr<IAudioBuffer> CreateBuffer(const AudioBufferDesc& desc) override;
  void Release() override;

  // Mixes `frames` output frames, as the audio callback would (silence before the primary plays).
  std::vector<uint8_t> Pull(uint32_t frames);
  // The same, for a 16-bit output, as samples.
  std::vector<int16_t> PullS16(uint32_t frames);

  // Buffers created and not yet released, oldest first.
  std::vector<std::shared_ptr<IAudioBuffer>> LiveBuffers() const;
  size_t LiveBufferCount() const { return mixer_.BufferCount(); }
  bool Released() const { return released_; }
  bool PrimaryPlaying() const { return primary_playing_; }

  // Faults injected into new and existing buffers.
  std::atomic<uint8_t> FailCreateBuffer{0};
  const std::shared_ptr<AudioFaults> Faults = std::make_shared<AudioFaults>();

 private:
  Config config_;
  AudioMixer mixer_;
  bool created_ = false;
  bool primary_ = false;
  std::atomic<bool> primary_playing_{false};
  bool released_ = false;
  AudioFormat primary_format_;
  AudioFormat output_format_;
  mutable std::mutex list_mutex_;
  std::vector<std::weak_ptr<IAudioBuffer>> created_buffers_;
};

}  // namespace velmora
