// The sound device: creation with the capability fallbacks, and the silence buffer.
#include "app/direct_sound.h"

#include <cstring>

#include "base/log.h"

namespace velmora {

CDirectSound::~CDirectSound() { Release(); }

void CDirectSound::UseAudioDevice(std::shared_ptr<IAudioDevice> device) { chosen_ = std::move(device); }

void CDirectSound::Release() {
  silence_.reset();
  primary_ = false;
  // Called explicitly because chosen_ may still hold the device, in which case dropping device_
  // alone would not shut it down.
  if (device_) device_->Release();
  device_.reset();
  obtained_ = AudioFormat{0, 0, 0};
}

int32_t CDirectSound::Initialize(const void* window) {
  Release();
  // Set afresh on each call, since an earlier run may have lowered them to suit its device.
  Rate = 44100;
  Channels = 2;
  Bits = 16;
  std::shared_ptr<IAudioDevice> device = chosen_ ? chosen_ : CreateSdlAudioDevice();
  // A failed step releases the half-made device whole: the sound thread then sees no device.
  auto fail = [&](const char16_t* text, int32_t code) {
    Log(text);
    device->Release();
    return code;
  };
  if (device->Create() != 0) return fail(u"DirectSound >> DirectSoundCreateで失敗", 2);
  AudioCaps caps;
  if (device->GetCaps(caps) != 0) return fail(u"DirectSound >> GetCapsで失敗", 3);
  if (device->SetCooperativeLevel(window) != 0) return fail(u"DirectSound >> SetCooperativeLevelで失敗", 4);
  if (device->CreatePrimaryBuffer() != 0) return fail(u"DirectSound >> CreateSoundBuffer[Primary]で失敗", 5);
  // The wished format is lowered to what the device offers: a maximum rate of 22050 turns 44100
  // into 22050. Bits and channels fall back in the same way, and fail only when the lesser form is
  // missing too.
  if (caps.MaxSecondaryRate < Rate) Rate = caps.MaxSecondaryRate;
  if (Bits == 16 && !caps.Primary16Bit) {
    if (!caps.Primary8Bit) return fail(u"DirectSound >> Caps error (bits)", 6);
    Bits = 8;
  }
  if (Channels == 2 && !caps.PrimaryStereo) {
    if (!caps.PrimaryMono) return fail(u"DirectSound >> Caps error (channel)", 7);
    Channels = 1;
  }
  if (device->SetPrimaryFormat(AudioFormat{Rate, Channels, Bits}) != 0) return fail(u"DirectSound >> SetFormatで失敗", 8);
  if (device->PlayPrimary() != 0) return fail(u"DirectSound >> PrimaryBuffer Play Failed", 9);
  // Stored only after every step has passed, so a failed Initialize leaves device_ null.
  device_ = device;
  primary_ = true;
  obtained_ = device->OutputFormat();
  // The result is ignored: the device counts as ready even without the silence buffer.
  CreateNoiseBuffer();
  return 0;
}

int32_t CDirectSound::CreateNoiseBuffer() {
  silence_.reset();
  if (!device_) {
    Log(u"DirectSound >> NoiseBuffer Create Failed");
    return 1;
  }
  AudioBufferDesc desc;
  desc.Format = AudioFormat{Rate, Channels, Bits};
  desc.Bytes = 65536;
  desc.Flags = kAudioBufferStatic | kAudioBufferGlobalFocus;
  auto buffer = device_->CreateBuffer(desc);
  if (!buffer) {
    Log(u"DirectSound >> NoiseBuffer Create Failed");
    return 1;
  }
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // The locked region may come back in two pieces, so both are filled, the second only if present.
  if (buffer->Lock(0, desc.Bytes, &p1, &n1, &p2, &n2) != 0) {
    Log(u"DirectSound >> NoiseBuffer Lock Failed");
    return 3;
  }
  // The silent value of the format: 8-bit samples are unsigned, so zero bytes would be a full
  // negative offset under everything else that plays.
  const int fill = Bits == 8 ? 0x80 : 0;
  std::memset(p1, fill, n1);
  if (p2 && n2) std::memset(p2, fill, n2);
  if (buffer->Unlock() != 0) {
    Log(u"DirectSound >> NoiseBuffer Unlock Failed");
    return 4;
  }
  if (buffer->Play(true) != 0) {
    Log(u"DirectSound >> NoiseBuffer Play Failed");
    return 5;
  }
  // Kept only once it is playing; an earlier return drops the buffer and leaves silence_ null.
  silence_ = buffer;
  return 0;
}

}  // namespace velmora
