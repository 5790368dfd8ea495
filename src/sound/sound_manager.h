// The sound interface of the whole program: 16 channels in music, effect and voice groups, the
// sound-file names, volume percentages, fades stepped once per frame and the lowering of music and
// effects while a voice speaks. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "sound/sound.h"
#include "sound/sound_settings.h"
#include "sound/voice_table.h"

namespace velmora {

constexpr int32_t kBgmChannel = 0;
constexpr int32_t kSeAChannel = 2;
constexpr int32_t kSeBChannel = 3;
constexpr int32_t kSystemSeChannel = 4;
constexpr int32_t kVoiceChannelFirst = 5;
constexpr int32_t kVoiceSlots = 8;

// System sounds of the screens, played on channel 4.
constexpr int32_t kSystemSeQuickSaved = 10001;
constexpr int32_t kSystemSeCancel = 10002;
constexpr int32_t kSystemSeCursor = 10003;

// A channel's volume fade. Mode 0 none, 1 fade out, 2 fade in; Length in frames (0 or less counts
// as 1); Elapsed frames. Only channels 0, 2 and 3 are stepped; stage commands write 2 and 3.
struct SoundFade {
  int32_t Mode = 0;
  int32_t Length = 0;
  int32_t Elapsed = 0;
};

class CSoundManager {
 public:
  CSoundManager(std::shared_ptr<IAudioDevice> device, std::shared_ptr<ISoundEnvironment> environment,
                const SoundOptions& options = {});

  // 0 playing; 1 no sound; 2 the file does not open or the channel has no file name. Loops: -1
  // forever, n >= 1 plays the file n times.
  int32_t Play(int32_t channel, int32_t number, int32_t percent, int32_t loops);
  // 1 while effects are switched off, else Play on channel 2 or 3 at its percentage; a nonzero
  // loop flag loops forever, else once.
  int32_t PlaySeA(int32_t number, int32_t loop_flag);
  int32_t PlaySeB(int32_t number, int32_t loop_flag);
  int32_t PlaySeALoops(int32_t number, int32_t loops);
  int32_t PlaySeBLoops(int32_t number, int32_t loops);
  // 1 while voices are switched off (unless forced on for this call). Slot 0 to 7: channel 5 +
  // slot at the slot's percentage; below 0: the first voice channel not playing (channel 5 when
  // all are) at the voice volume. Played once; 2 for a slot above 7.
  int32_t PlayVoice(int32_t slot, int32_t number, bool force_on = false);
  void StopVoices();
  // The voices, both sound-effect channels and the music stopped (a return to the title, a
  // look-ahead run's screen).
  void StopStoryChannels();
  // Slot below 0: any voice channel.
  bool IsVoicePlaying(int32_t slot) const;
  // Direction 0 out, 1 in (which first sets the music to 0 %).
  void StartBgmFade(int32_t direction, int32_t frames);
  // 1 and no change while a fade runs on the channel; else the channel's volume.
  int32_t SetBgmVolume(int32_t percent);
  int32_t SetSeAVolume(int32_t percent);
  int32_t SetSeBVolume(int32_t percent);
  // Once per frame: fades, then ducking.
  void Update();

  // For the window's activation: music and both effect channels to 0 % and the voices stopped;
  // and back to their percentages from the settings and the scene.
  void SilenceForInactive();
  void RestoreVolumes();

  // The base percentage of channels 0, 2, 3 and 4 (the voice channels depend on the slot): what
  // fades and ducking work from. -1 for the others.
  int32_t BasePercent(int32_t channel) const;
  // "STR\STR00012.ogg" style names by channel group; empty for channels 13 to 15.
  static std::u16string SoundFileName(int32_t channel, int32_t number);
  static std::u16string_view SoundArchiveName(int32_t channel);

  ISoundEnvironment& Environment() { return *environment_; }

  // The channel operations of the sound thread, reached through the manager.
  void Stop(int32_t channel) { Sound.Stop(channel); }
  bool IsPlaying(int32_t channel) const { return Sound.IsPlaying(channel); }
  int32_t SetVolume(int32_t channel, int32_t percent) { return Sound.SetVolume(channel, percent); }
  int32_t SetVolumeMb(int32_t channel, int32_t millibels) { return Sound.SetVolumeMb(channel, millibels); }
  int32_t EndLoop(int32_t channel) { return Sound.EndLoop(channel); }
  bool HasSound() const { return Sound.HasSound(); }

  // The sound thread and its sixteen channels.
  CSound Sound;
  SoundFade Fades[kSoundChannels];
  uint8_t BgmDucked = 0;
  uint8_t SeADucked = 0;
  uint8_t SeBDucked = 0;
  // The speaking characters' voice lists (LoadVoiceTable).
  VoiceCharacterTable Voices;

 private:
  int32_t SetFadedChannelVolume(int32_t channel, int32_t percent);
  uint8_t* DuckFlag(int32_t channel);
  bool AnyVoicePlaying() const;
  bool DuckSwitch(int32_t channel, const SoundSettings& s) const;
  bool MayPlayAudibly(const SoundSettings& s) const;

  std::shared_ptr<ISoundEnvironment> environment_;
};

}  // namespace velmora
