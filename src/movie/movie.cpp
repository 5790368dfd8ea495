// The full-screen movie player.
#include "movie/movie.h"

#include <cmath>
#include <new>

#include "app/direct_sound.h"
#include "base/log.h"
#include "files/paths.h"
#include "movie/movie_com.h"
#include "movie/movie_screen.h"
#include "platform/movie_player.h"

namespace velmora {

int32_t MoviePercentToMillibels(int32_t percent) {
  if (percent <= 0) return kAudioVolumeMin;
  if (percent >= 100) return kAudioVolumeMax;
  return static_cast<int32_t>(2000.0 * std::log10(static_cast<double>(percent) / 100.0));
}

CMovie::CMovie() { MovieComAddRef(); }

CMovie::~CMovie() {
  Stop();
  MovieComRelease();
  stream_.Close();
}

void CMovie::UseAudioDevice(std::shared_ptr<IAudioDevice> device, bool set) {
  audio_ = std::move(device);
  audio_chosen_ = set;
}

std::shared_ptr<IAudioDevice> CMovie::AudioDevice() const {
  if (audio_chosen_) return audio_;
  return CDirectSound::GetInstance()->GetDevice();
}

int32_t CMovie::Play(const std::u16string& name) {
  Stop();
  name_ = name;
  state_ = kOpening;
  ended_ = false;
  std::u16string extension = GetExtension(name);
  ToLower(extension);
  MovieContainer container = MovieContainer::Probe;
  if (!MovieContainerForExtension(extension, &container)) {
    Log(u"CMovie::Play >> フォーマットが不明です");
    return 1;
  }
  // A file that does not open leaves the stream empty; the player then cannot read it (3).
  stream_.Open(name, MovieArchiveName);
  try {
    screen_ = std::make_unique<CMovieScreen>();
    player_ = std::make_unique<MoviePlayer>();
  } catch (const std::bad_alloc&) {
    screen_.reset();
    player_.reset();
    return 2;
  }
  const int32_t opened = player_->Open(&stream_, container, screen_.get(), AudioDevice());
  if (opened == 4) return 2;
  if (opened != 0) {
    Log(u"CMovie::Play >> ムービーを開けません (%s)", name);
    return 3;
  }
  RegisterMsgHook(this);
  hooked_ = true;
  // Decoding starts with the clock standing; IsPlaying runs it once the first picture is on the
  // screen, so a main thread slower than the movie still shows it.
  if (player_->Pause() != 0) return 4;
  running_ = false;
  screen_->RequestRepaint();
  state_ = kPlaying;
  return 0;
}

void CMovie::Stop() {
  if (state_ == kIdle) return;
  state_ = kStopping;
  // The player's threads are joined before the stream's file is closed.
  if (player_) player_->Stop();
  player_.reset();
  screen_.reset();
  stream_.Close();
  state_ = kIdle;
  if (hooked_) UnregisterMsgHook(this);
  hooked_ = false;
}

bool CMovie::IsPlaying() {
  if (state_ != kPlaying || !player_ || ended_) return false;
  MovieEvent event = MovieEvent::None;
  if (player_->GetEvent(&event)) {
    if (event == MovieEvent::Complete || event == MovieEvent::UserAbort || event == MovieEvent::ErrorAbort) {
      ended_ = true;
      if (player_->EndedAtACut()) Log(u"CMovie::IsPlaying >> ムービーが途中で切れています (%s)", name_);
      return false;
    }
    return true;
  }
  // The clock runs from the first present of the first picture (or at once when none will come;
  // a screen that cannot draw does not hold the movie up). Asked before the present, so a frame
  // that arrives in between waits for the next call rather than running unseen.
  const bool cued = !running_ && player_->Cued();
  // Clicks on the movie reach the game window as they are: the movie is drawn inside it.
  if (screen_) screen_->Present();
  if (cued) {
    if (player_->Run() != 0) {
      ended_ = true;
      Log(u"CMovie::IsPlaying >> ムービーを再生できません (%s)", name_);
      return false;
    }
    running_ = true;
  }
  return true;
}

int32_t CMovie::SetVolume(int32_t percent) {
  if (state_ == kIdle) return 1;
  if (!player_ || !player_->IsOpen() || !player_->HasAudio()) return 2;
  switch (player_->SetVolume(MoviePercentToMillibels(percent))) {
    case 0: return 0;
    case 2: return 2;
    case 3: return 3;
    default: return 5;
  }
}

intptr_t CMovie::OnMessage(const WindowMessage& message) {
  if (state_ != kPlaying) return 0;
  if (message.Kind == MsgKind::Paint && screen_) screen_->RequestRepaint();
  return 0;
}

}  // namespace velmora
