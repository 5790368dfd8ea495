// The full-screen movie player: one movie file of the movie archive played over the whole game
// window, its frames drawn by the drawing device on the main thread and its sound in the mixer.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "app/msg_hook.h"
#include "movie/movie_file_stream.h"
#include "platform/audio.h"

namespace velmora {

class MoviePlayer;
class CMovieScreen;

class CMovie final : public IWinMsgHook {
 public:
  // States.
  static constexpr int32_t kIdle = 0;
  static constexpr int32_t kStopping = 1;
  static constexpr int32_t kPlaying = 2;
  static constexpr int32_t kOpening = 4;

  CMovie();
  ~CMovie();
  CMovie(const CMovie&) = delete;
  CMovie& operator=(const CMovie&) = delete;

  // 0 playing; 1 an extension not in the media type table ("フォーマットが不明です"); 2 the
  // source could not be made (no memory); 3 the movie cannot be read or decoded (also a file
  // that does not open); 4 it does not run. A failed play stays in state 4 until Stop.
  int32_t Play(const std::u16string& name);
  // Stops and releases everything; nothing when idle.
  void Stop();
  // State 2: takes the next movie event without waiting and draws the newest frame; the movie's
  // clock starts at the call that draws its first frame. False once the movie completed or
  // aborted, and in every other state.
  bool IsPlaying();
  // Percent to millibels as for sound channels. 0 set; 1 idle; 2 no sound; 3 an invalid
  // volume; 5 any other failure.
  int32_t SetVolume(int32_t percent);
  // While playing: a repaint draws the movie's frame again (the message goes on).
  intptr_t OnMessage(const WindowMessage& message) override;

  int32_t State() const { return state_; }
  const std::u16string& Name() const { return name_; }
  // The sound device movies play on (default: the program's sound device; null: no sound).
  void UseAudioDevice(std::shared_ptr<IAudioDevice> device, bool set = true);

 private:
  std::shared_ptr<IAudioDevice> AudioDevice() const;

  std::u16string name_;
  int32_t state_ = kIdle;
  CMovieFileStream stream_;
  std::unique_ptr<CMovieScreen> screen_;
  std::unique_ptr<MoviePlayer> player_;
  bool ended_ = false;
  bool running_ = false;  // the player's clock runs
  bool hooked_ = false;
  bool audio_chosen_ = false;
  std::shared_ptr<IAudioDevice> audio_;
};

// Millibels for a percent: 0 or less -10,000; 100 or more 0; else 2000 x log10(percent / 100)
// truncated.
int32_t MoviePercentToMillibels(int32_t percent);

}  // namespace velmora
