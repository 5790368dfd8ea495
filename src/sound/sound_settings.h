// What the sound manager reads from the rest of the program: the player's sound settings, the
// script's scene volumes and whether the window is active. The application answers from its
// system data, interpreter state and window; tests use StaticSoundEnvironment.
#pragma once
#include <cstdint>

namespace velmora {

// The sound fields of the system data, with their defaults.
struct SoundSettings {
  uint16_t BgmVolume = 50;
  uint16_t SeVolume = 50;
  uint16_t VoiceVolume = 50;
  uint8_t DuckBgm = 1;
  uint8_t DuckSe = 1;
  uint8_t BgmOn = 1;
  uint8_t SeOn = 1;
  uint8_t VoiceOn = 1;
  uint8_t CharacterVoiceOn[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  uint16_t CharacterVoiceVolume[8] = {100, 100, 100, 100, 100, 100, 100, 100};
  uint8_t SoundInBackground = 0;
  uint8_t SystemVoiceCharacter = 0;
};

// The script's volume percents of the music and the two effect channels (100 after a reset).
struct SceneVolumes {
  uint8_t SceneBgmVolume = 100;
  uint8_t SceneSeAVolume = 100;
  uint8_t SceneSeBVolume = 100;
};

class ISoundEnvironment {
 public:
  virtual ~ISoundEnvironment() = default;
  // Read where they are used, every time: settings are never cached by the sound code.
  virtual void ReadSoundSettings(SoundSettings& settings) const = 0;
  virtual void ReadSceneVolumes(SceneVolumes& volumes) const = 0;
  virtual bool IsWindowActive() const = 0;
  // A random number for the voice sets of the system voices.
  virtual uint32_t NextRandom() = 0;
};

// Plain fields, for tests and for running before the real settings exist.
class StaticSoundEnvironment : public ISoundEnvironment {
 public:
  void ReadSoundSettings(SoundSettings& settings) const override { settings = Settings; }
  void ReadSceneVolumes(SceneVolumes& volumes) const override { volumes = Scene; }
  bool IsWindowActive() const override { return Active != 0; }
  uint32_t NextRandom() override {
    if (RandomValues.Count > 0) return RandomValues.Values[RandomValues.Next++ % RandomValues.Count];
    seed_ = seed_ * 1103515245u + 12345u;
    return seed_ >> 16;
  }

  SoundSettings Settings;
  SceneVolumes Scene;
  uint8_t Active = 1;
  // Values NextRandom hands out in turn (tests); none: a small generator.
  struct {
    uint32_t Values[16] = {};
    uint32_t Count = 0;
    uint32_t Next = 0;
  } RandomValues;

 private:
  uint32_t seed_ = 1;
};

}  // namespace velmora
