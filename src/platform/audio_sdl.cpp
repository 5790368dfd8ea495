// The real audio device: SDL's audio output running the mixer in its callback. While no buffer
// plays the output is paused, so nothing is mixed; the next buffer that starts resumes it before
// its first samples are due, and the pause only follows a whole mixed period of silence, so
// neither a start nor the end of a sound is cut.
#include <SDL.h>

#include <atomic>
#include <memory>

#include "platform/audio.h"
#include "platform/audio_mixer.h"

namespace velmora {
namespace {

class SdlAudioDevice final : public IAudioDevice {
 public:
  SdlAudioDevice() {
    // The listener holds only the output's state, which buffers outliving the device keep alive.
    mixer_.SetStartListener([output = output_] { Resume(*output); });
  }
  ~SdlAudioDevice() override { Release(); }

  int32_t Create() override {
    if (initialised_) return 0;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 1;
    initialised_ = true;
    return 0;
  }

  int32_t GetCaps(AudioCaps& caps) override {
    if (!initialised_) return 1;
    // SDL converts any PCM format we ask for, so every primary format is available.
    caps = AudioCaps{};
    return 0;
  }

  int32_t SetCooperativeLevel(const void*) override { return initialised_ ? 0 : 1; }

  int32_t CreatePrimaryBuffer() override {
    if (!initialised_) return 1;
    primary_ = true;
    return 0;
  }

  int32_t SetPrimaryFormat(const AudioFormat& format) override {
    if (!primary_ || (format.Bits != 8 && format.Bits != 16) || format.Channels < 1 || format.Channels > 8 ||
        format.Rate == 0)
      return 1;
    CloseOutput();
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format.Rate);
    want.format = format.Bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(format.Channels);
    want.samples = 1024;
    want.callback = &SdlAudioDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The sample format stays ours (SDL converts it); rate and channels may differ and are
    // recorded, the mixer resampling to them.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (device_ == 0) return 1;
    output_->device = device_;
    AudioFormat obtained{static_cast<uint32_t>(have.freq), have.channels, format.Bits};
    if (obtained.Channels > 8 || mixer_.SetOutputFormat(obtained) != 0) {
      CloseOutput();
      return 1;
    }
    primary_format_ = format;
    output_format_ = obtained;
    return 0;
  }

  int32_t PlayPrimary() override {
    if (device_ == 0) return 1;
    output_->started = true;
    SDL_PauseAudioDevice(device_, 0);
    return 0;
  }

  AudioFormat PrimaryFormat() const override { return primary_format_; }
  AudioFormat OutputFormat() const override { return output_format_; }

  std::shared_ptr<IAudioBuffer> CreateBuffer(const AudioBufferDesc& desc) override {
    if (!primary_) return nullptr;
    return mixer_.CreateBuffer(desc);
  }

  void Release() override {
    CloseOutput();
    primary_ = false;
    if (initialised_) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      initialised_ = false;
    }
  }

 private:
  // What the threads that start buffers need of the output.
  struct OutputState {
    std::atomic<SDL_AudioDeviceID> device{0};
    std::atomic<bool> started{false};  // the primary buffer plays: the output runs unless silent
  };

  static void SDLCALL Callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlAudioDevice*>(user);
    if (len <= 0) return;
    // All silent: SDL plays silence itself until a buffer starts. SDL holds the device's
    // (recursive) lock around this call, and a start resumes under that lock, so a start that
    // comes meanwhile resumes after this pause.
    if (!self->mixer_.Mix(stream, static_cast<uint32_t>(len))) SDL_PauseAudioDevice(self->device_, 1);
  }

  // A buffer started: the output runs again (once the primary buffer plays at all).
  static void Resume(const OutputState& output) {
    const SDL_AudioDeviceID device = output.device;
    if (device != 0 && output.started) SDL_PauseAudioDevice(device, 0);
  }

  void CloseOutput() {
    if (device_ != 0) {
      output_->started = false;
      output_->device = 0;
      SDL_CloseAudioDevice(device_);  // waits for a running callback
      device_ = 0;
    }
  }

  AudioMixer mixer_;
  bool initialised_ = false;
  bool primary_ = false;
  std::shared_ptr<OutputState> output_ = std::make_shared<OutputState>();
  // Written before the output runs and after it stopped; read by its callback.
  SDL_AudioDeviceID device_ = 0;
  AudioFormat primary_format_;
  AudioFormat output_format_;
};

}  // namespace

std::shared_ptr<IAudioDevice> CreateSdlAudioDevice() { return std::make_shared<SdlAudioDevice>(); }

}  // namespace velmora
