// The sound manager.
#include "sound/sound_manager.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "base/log.h"

namespace velmora {

// Chooses files and volumes for the sound channels and, through Update, moves fades and ducking
// along. A play request becomes a file name and an archive by channel and number, takes its volume
// from the settings and scene read through environment_, and ends in Sound.Open. Fades and the
// duck flags carry state from call to call. Play resets its channel's fade, so StartBgmFade has to
// come after it. Fade lengths count calls of Update, not time.
CSoundManager::CSoundManager(std::shared_ptr<IAudioDevice> device, std::shared_ptr<ISoundEnvironment> environment,
                             const SoundOptions& options)
    : Sound(std::move(device), options), environment_(std::move(environment)) {
  if (!environment_) environment_ = std::make_shared<StaticSoundEnvironment>();
}

// Number 42 on channel 0 gives STR\STR00042.ogg. A channel outside the three groups gives an empty
// name, which Sound.Open refuses, so Play returns 2. SoundArchiveName splits the channels the same
// way and must be kept in step.
std::u16string CSoundManager::SoundFileName(int32_t channel, int32_t number) {
  const char* format = nullptr;
  if (channel == 0 || channel == 1) format = "STR\\STR%05d.ogg";
  else if (channel >= 2 && channel <= 4) format = "_SE\\_SE%05d.ogg";
  else if (channel >= kVoiceChannelFirst && channel < kVoiceChannelFirst + kVoiceSlots) format = "VCE\\VCE%05d.ogg";
  if (!format) return {};
  char name[48];
  std::snprintf(name, sizeof name, format, number);
  return std::u16string(name, name + std::char_traits<char>::length(name));
}

std::u16string_view CSoundManager::SoundArchiveName(int32_t channel) {
  if (channel == 0 || channel == 1) return BgmArchiveName;
  if (channel >= 2 && channel <= 4) return SeArchiveName;
  if (channel >= kVoiceChannelFirst && channel < kVoiceChannelFirst + kVoiceSlots) return VoiceArchiveName;
  return {};
}

// Multiplies before dividing, so settings of 80 and a scene volume of 50 give 40 in whole numbers.
// Channels without a base level, the voices among them, give -1.
int32_t CSoundManager::BasePercent(int32_t channel) const {
  SoundSettings s;
  SceneVolumes v;
  environment_->ReadSoundSettings(s);
  environment_->ReadSceneVolumes(v);
  switch (channel) {
    case kBgmChannel: return s.BgmVolume * v.SceneBgmVolume / 100;
    case kSeAChannel: return s.SeVolume * v.SceneSeAVolume / 100;
    case kSeBChannel: return s.SeVolume * v.SceneSeBVolume / 100;
    case kSystemSeChannel: return s.SeVolume;
    default: return -1;
  }
}

uint8_t* CSoundManager::DuckFlag(int32_t channel) {
  switch (channel) {
    case kBgmChannel: return &BgmDucked;
    case kSeAChannel: return &SeADucked;
    case kSeBChannel: return &SeBDucked;
    default: return nullptr;
  }
}

bool CSoundManager::DuckSwitch(int32_t channel, const SoundSettings& s) const {
  return channel == kBgmChannel ? s.DuckBgm == 1 : s.DuckSe == 1;
}

bool CSoundManager::MayPlayAudibly(const SoundSettings& s) const {
  return environment_->IsWindowActive() || s.SoundInBackground != 0;
}

bool CSoundManager::AnyVoicePlaying() const {
  for (int32_t c = kVoiceChannelFirst; c < kVoiceChannelFirst + kVoiceSlots; ++c)
    if (IsPlaying(c)) return true;
  return false;
}

int32_t CSoundManager::Play(int32_t channel, int32_t number, int32_t percent, int32_t loops) {
  if (!HasSound()) return 1;
  if (channel < 0 || channel >= kSoundChannels) return 2;
  SoundSettings s;
  environment_->ReadSoundSettings(s);
  Stop(channel);
  // A music or effect channel started while a voice speaks starts lowered, and a duck flag left
  // from its previous sound never keeps it loud.
  int32_t start = percent;
  if (uint8_t* ducked = DuckFlag(channel)) {
    *ducked = 0;
    if (MayPlayAudibly(s) && DuckSwitch(channel, s) && AnyVoicePlaying()) {
      start = percent * 60 / 100;
      *ducked = 1;
    }
  }
  // The stream stores this volume while closed and applies it as it opens, so the sound starts at
  // the right level. A lowered start at 80 percent is 80 * 60 / 100 = 48.
  SetVolume(channel, start);
  Fades[channel].Mode = 0;
  std::u16string name = SoundFileName(channel, number);
  if (Sound.Open(name, channel, SoundArchiveName(channel), loops) != 0) {
    if (uint8_t* ducked = DuckFlag(channel)) *ducked = 0;
    return 2;
  }
  if (!MayPlayAudibly(s)) SetVolume(channel, 0);
  return 0;
}

int32_t CSoundManager::PlaySeA(int32_t number, int32_t loop_flag) { return PlaySeALoops(number, loop_flag ? -1 : 1); }
int32_t CSoundManager::PlaySeB(int32_t number, int32_t loop_flag) { return PlaySeBLoops(number, loop_flag ? -1 : 1); }

int32_t CSoundManager::PlaySeALoops(int32_t number, int32_t loops) {
  SoundSettings s;
  environment_->ReadSoundSettings(s);
  // Returning before Play leaves a sound already on the channel running.
  if (s.SeOn == 0) return 1;
  return Play(kSeAChannel, number, BasePercent(kSeAChannel), loops);
}

int32_t CSoundManager::PlaySeBLoops(int32_t number, int32_t loops) {
  SoundSettings s;
  environment_->ReadSoundSettings(s);
  if (s.SeOn == 0) return 1;
  return Play(kSeBChannel, number, BasePercent(kSeBChannel), loops);
}

// A slot from 0 up has its own channel and scales the voice volume by its character's. A negative
// slot takes the first idle voice channel at the plain voice volume; when all are busy, the first
// one is cut off and reused.
int32_t CSoundManager::PlayVoice(int32_t slot, int32_t number, bool force_on) {
  SoundSettings s;
  environment_->ReadSoundSettings(s);
  if (s.VoiceOn == 0 && !force_on) return 1;
  if (slot >= kVoiceSlots) return 2;
  if (slot >= 0) {
    int32_t percent = s.CharacterVoiceVolume[slot] * s.VoiceVolume / 100;
    return Play(kVoiceChannelFirst + slot, number, percent, 1);
  }
  int32_t channel = kVoiceChannelFirst;
  for (int32_t c = kVoiceChannelFirst; c < kVoiceChannelFirst + kVoiceSlots; ++c) {
    if (!IsPlaying(c)) {
      channel = c;
      break;
    }
  }
  return Play(channel, number, s.VoiceVolume, 1);
}

void CSoundManager::StopVoices() {
  for (int32_t c = kVoiceChannelFirst; c < kVoiceChannelFirst + kVoiceSlots; ++c) Stop(c);
}

void CSoundManager::StopStoryChannels() {
  StopVoices();
  for (int32_t c : {kSeAChannel, kSeBChannel, kBgmChannel}) Stop(c);
}

bool CSoundManager::IsVoicePlaying(int32_t slot) const {
  if (slot < 0) return AnyVoicePlaying();
  if (slot >= kVoiceSlots) return false;
  return IsPlaying(kVoiceChannelFirst + slot);
}

// Direction 0 becomes mode 1, a fade out, and direction 1 becomes mode 2, a fade in. The fade in
// is silenced here so that nothing is heard at full level before the next Update.
void CSoundManager::StartBgmFade(int32_t direction, int32_t frames) {
  Fades[kBgmChannel].Mode = direction + 1;
  Fades[kBgmChannel].Length = frames;
  Fades[kBgmChannel].Elapsed = 0;
  if (direction == 1) SetVolume(kBgmChannel, 0);
}

// Returns 1 while a fade runs on a playing channel, since the fade sets the volume itself and
// would overwrite this one.
int32_t CSoundManager::SetFadedChannelVolume(int32_t channel, int32_t percent) {
  if (!HasSound()) return 1;
  // A fade whose channel has ended by itself is over; only a fade on a playing channel blocks.
  if (Fades[channel].Mode != 0) {
    if (IsPlaying(channel)) return 1;
    Fades[channel].Mode = 0;
  }
  return SetVolume(channel, percent);
}

int32_t CSoundManager::SetBgmVolume(int32_t percent) { return SetFadedChannelVolume(kBgmChannel, percent); }
int32_t CSoundManager::SetSeAVolume(int32_t percent) { return SetFadedChannelVolume(kSeAChannel, percent); }
int32_t CSoundManager::SetSeBVolume(int32_t percent) { return SetFadedChannelVolume(kSeBChannel, percent); }

void CSoundManager::SilenceForInactive() {
  SetBgmVolume(0);
  SetSeAVolume(0);
  SetSeBVolume(0);
  // Voices are stopped, not lowered, so RestoreVolumes has no level to bring back for them.
  StopVoices();
}

void CSoundManager::RestoreVolumes() {
  SetBgmVolume(BasePercent(kBgmChannel));
  SetSeAVolume(BasePercent(kSeAChannel));
  SetSeBVolume(BasePercent(kSeBChannel));
}

void CSoundManager::Update() {
  if (!HasSound()) return;
  SoundSettings s;
  environment_->ReadSoundSettings(s);
  const bool audible = MayPlayAudibly(s);
  for (int32_t c : {kBgmChannel, kSeAChannel, kSeBChannel}) {
    SoundFade& f = Fades[c];
    // 64 bits hold the product of base and elapsed below even when Elapsed has reached its limit.
    const int64_t base = BasePercent(c);
    if (f.Elapsed < std::numeric_limits<int32_t>::max()) ++f.Elapsed;
    if (f.Mode == 0) continue;
    if (!IsPlaying(c)) {
      // The channel ended by itself: its fade is over.
      f.Mode = 0;
      continue;
    }
    if (!audible) {
      if (f.Mode == 1) {  // a fade out ends at once; a fade in waits
        Stop(c);
        f.Mode = 0;
      }
      continue;
    }
    // A length of 0 or less would divide by zero or turn the fade around.
    const int64_t length = f.Length <= 0 ? 1 : f.Length;
    const int64_t elapsed = f.Elapsed;
    int64_t v = 0;
    // With base 80 and length 30, the first update of a fade out gives 80 * 29 / 30 = 77 and the
    // 30th gives 0. The 31st gives -2, which stops the channel. Division truncates toward zero, so
    // a low base ends later: base 10 over 100 updates first falls below 0 at update 110, silent
    // since the volume reached 0.
    if (f.Mode == 1) v = base * (length - elapsed) / length;
    else v = base * elapsed / length;
    if (base == 0 && elapsed >= length) {
      // At a base of 0 % the volume never leaves 0: end the fade when its time is up.
      if (f.Mode == 1) Stop(c);
      else SetVolume(c, 0);
      f.Mode = 0;
    } else if (v >= 0 && v <= base) {
      SetVolume(c, static_cast<int32_t>(v));
    } else if (f.Mode == 1 && v < 0) {
      Stop(c);
      f.Mode = 0;
    } else if (f.Mode == 2 && v > base) {
      f.Mode = 0;
      SetVolume(c, static_cast<int32_t>(base));
    } else {
      f.Mode = 0;
    }
  }

  // Ducking waits while the sound is meant to be silent, as it would raise a channel set to 0.
  if (!audible) return;
  const bool voice = AnyVoicePlaying();
  for (int32_t c : {kBgmChannel, kSeAChannel, kSeBChannel}) {
    uint8_t& ducked = *DuckFlag(c);
    const bool on = DuckSwitch(c, s);
    const bool playing = IsPlaying(c);
    if (voice && on) {
      // The flag lets the volume be lowered once, when the voice begins, and not again on each
      // update.
      if (playing && !ducked) {
        SetVolume(c, BasePercent(c) * 60 / 100);
        ducked = 1;
      }
    } else if (ducked) {
      // No voice any more, or the switch went off during the voice: back to the base level.
      if (playing) SetVolume(c, BasePercent(c));
      ducked = 0;
    }
    // A channel that has ended drops its flag, so its next sound is not taken for one already
    // lowered.
    if (!playing) ducked = 0;
  }
}

}  // namespace velmora
