// The real audio device: SDL's audio output running the mixer in its callback.
#include <SDL.h>

#include "platform/audio.h"
#include "platform/audio_mixer.h"

namespace velmora {
namespace {

class SdlAudioDevice final : public IAudioDevice {
 public:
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
    want.userdata = &mixer_;
    SDL_AudioSpec have{};
    // The sample format stays ours (SDL converts it); rate and channels may differ and are
    // recorded, the mixer resampling to them.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (device_ == 0) return 1;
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
  static void SDLCALL Callback(void* user, Uint8* stream, int len) {
    if (len > 0) static_cast<AudioMixer*>(user)->Mix(stream, static_cast<uint32_t>(len));
  }

  void CloseOutput() {
    if (device_ != 0) {
      SDL_CloseAudioDevice(device_);  // waits for a running callback
      device_ = 0;
    }
  }

  AudioMixer mixer_;
  bool initialised_ = false;
  bool primary_ = false;
  SDL_AudioDeviceID device_ = 0;
  AudioFormat primary_format_;
  AudioFormat output_format_;
};

}  // namespace

std::shared_ptr<IAudioDevice> CreateSdlAudioDevice() { return std::make_shared<SdlAudioDevice>(); }

}  // namespace velmora
