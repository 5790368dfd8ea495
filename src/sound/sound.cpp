// The sound thread and its mailbox.
#include "sound/sound.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "base/log.h"

namespace velmora {

namespace {
// The longest wait of the sound thread between two passes.
constexpr std::chrono::milliseconds kPassInterval{10};
}  // namespace
namespace {

std::mutex& HandlerMutex() {
  static std::mutex m;
  return m;
}
SoundMessageHandler& Handler() {
  static SoundMessageHandler h;
  return h;
}

void ShowSoundMessage(std::u16string_view text, std::u16string_view caption) {
  Log(u"CSound::CSound >> %s", text);
  SoundMessageHandler h;
  {
    std::lock_guard<std::mutex> lock(HandlerMutex());
    h = Handler();
  }
  if (h) h(text, caption);
}

}  // namespace

void SetSoundMessageHandler(SoundMessageHandler handler) {
  std::lock_guard<std::mutex> lock(HandlerMutex());
  Handler() = std::move(handler);
}

CSound::CSound(std::shared_ptr<IAudioDevice> device, const SoundOptions& options)
    : device_(std::move(device)), options_(options) {
  if (device_ && Init() != 0)
    ShowSoundMessage(u"OggVorbisの初期化に失敗しました。\n現在の環境ではサウンド再生ができません。", u"DirectSoundの初期化");
}

CSound::~CSound() { StopThread(); }

int32_t CSound::Init() {
  if (!device_) return 1;
  StopThread();
  for (auto& s : streams_) {
    s = std::make_shared<OggStream>(device_);
    s->SetHalfSize(kOggHalfSize);
    s->SetStagingCapacity(kOggStagingCapacity);
  }
  for (auto& c : Commands) {
    c.Channel.store(0);
    c.Command.store(0);
  }
  if (options_.FailThreadStart || Start() != 0) {
    // Without the thread no request could ever be carried out: release everything and run silent.
    Join();
    DestroyStreams();
    return 1;
  }
  ready_.store(true, std::memory_order_release);
  return 0;
}

void CSound::DestroyStreams() {
  for (auto& s : streams_) s.reset();
}

void CSound::StopThread() {
  ready_.store(false, std::memory_order_release);
  Running = 0;
  Wake();
  Join();
  DestroyStreams();
}

void CSound::Run() {
  while (Running.load(std::memory_order_acquire)) {
    for (int32_t n = 0; n < kSoundChannels; ++n) {
      streams_[n]->Update();
      int32_t command = Commands[n].Command.load(std::memory_order_acquire);
      if (command != 0) {
        int32_t channel = Commands[n].Channel.load(std::memory_order_relaxed);
        if (ValidChannel(channel)) {
          if (command == 1) {
            // A file that is no Ogg Vorbis stream (garbage, cut before its headers) plays nothing.
            if (streams_[channel]->Open() != 0)
              Log(u"CSound::Run >> OggStream::Openで失敗 %s", open_names_[channel]);
            streams_[n]->Update();  // the first refill is not delayed a pass
          } else if (command == 2) {
            streams_[channel]->Close();
          }
        }
        Commands[n].Command.store(0, std::memory_order_release);
      }
    }
    passes_.fetch_add(1, std::memory_order_acq_rel);
    WaitForWork();
  }
}

bool CSound::AnyStreamOpen() const {
  for (const auto& s : streams_)
    if (s->IsOpen()) return true;
  return false;
}

void CSound::WaitForWork() {
  // Between passes the thread waits for a request rather than polling: a buffer half lasts a
  // third of a second or more, so while a stream is open a pass every 10 ms refills in time, and
  // a request wakes the thread at once. With every stream closed only a request can give it
  // work, so it sleeps until one comes. (Polling every millisecond cost an idle game about 2 % of
  // a core; every 10 ms with nothing playing, about 100 wake-ups a second.)
  const bool playing = AnyStreamOpen();
  std::unique_lock<std::mutex> lock(wake_mutex_);
  const auto woken = [this] { return wake_ || !Running.load(std::memory_order_acquire); };
  if (playing)
    wake_cv_.wait_for(lock, kPassInterval, woken);
  else
    wake_cv_.wait(lock, woken);
  wake_ = false;
}

void CSound::Wake() const {
  {
    std::lock_guard<std::mutex> lock(wake_mutex_);
    wake_ = true;
  }
  wake_cv_.notify_one();
}

void CSound::PostCommand(int32_t channel, int32_t command) {
  SoundCommand& slot = Commands[channel];
  while (slot.Command.load(std::memory_order_acquire) != 0) {
    if (!Running.load()) return;
    std::this_thread::yield();
  }
  slot.Channel.store(channel, std::memory_order_relaxed);
  for (int32_t& r : slot.Reserved) r = 0;
  slot.Command.store(command, std::memory_order_release);
  Wake();
  while (slot.Command.load(std::memory_order_acquire) != 0) {
    // A thread that has ended never answers; the request is dropped instead of waiting forever.
    if (!Running.load()) {
      slot.Command.store(0);
      return;
    }
    std::this_thread::yield();
  }
}

int32_t CSound::Open(std::u16string_view path, int32_t channel, std::u16string_view archive, int32_t loops) {
  if (!HasSound()) return 1;
  if (path.empty() || !ValidChannel(channel)) return 1;
  OggStream& stream = *streams_[channel];
  if (stream.IsOpen()) PostCommand(channel, 2);
  {
    std::lock_guard<std::mutex> lock(stream.Mutex());
    Files[channel].Close();
    if (Files[channel].Open(path, kFileRead, archive) != 0) {
      Log(u"CSound::Open >> ファイルがオープンできません %s", path);
      return 2;
    }
  }
  stream.SetHalfSize(kOggHalfSize);
  stream.SetStagingCapacity(kOggStagingCapacity);
  if (stream.SetSource(&Files[channel], loops) != 0) return 1;
  open_names_[channel] = std::u16string(path);
  if (Files[channel].InArchive) open_names_[channel] += u" (" + std::u16string(archive) + u")";
  PostCommand(channel, 1);
  return 0;
}

void CSound::Stop(int32_t channel) {
  if (!HasSound() || !ValidChannel(channel)) return;
  OggStream& stream = *streams_[channel];
  if (stream.IsOpen()) PostCommand(channel, 2);
  std::lock_guard<std::mutex> lock(stream.Mutex());
  Files[channel].Close();
}

bool CSound::IsPlaying(int32_t channel) const {
  if (!HasSound() || !ValidChannel(channel)) return false;
  return streams_[channel]->IsOpen();
}

int32_t CSound::PercentToMillibels(int32_t percent) {
  if (percent <= 0) return kAudioVolumeMin;
  if (percent >= 100) return 0;
  // 2000 x log10(percent / 100), written so that whole powers of ten come out exact.
  return static_cast<int32_t>(2000.0 * (std::log10(static_cast<double>(percent)) - 2.0));
}

int32_t CSound::SetVolume(int32_t channel, int32_t percent) {
  return SetVolumeMb(channel, PercentToMillibels(percent));
}

int32_t CSound::SetVolumeMb(int32_t channel, int32_t millibels) {
  if (!HasSound() || !ValidChannel(channel)) return 1;
  while (Commands[channel].Command.load(std::memory_order_acquire) != 0 && Running.load()) std::this_thread::yield();
  return streams_[channel]->SetVolumeMb(millibels);
}

int32_t CSound::EndLoop(int32_t channel) {
  if (!HasSound() || !ValidChannel(channel)) return 1;
  while (Commands[channel].Command.load(std::memory_order_acquire) != 0 && Running.load()) std::this_thread::yield();
  streams_[channel]->EndLoop();
  return 0;
}

int32_t CSound::GetVolumeMb(int32_t channel) const {
  if (!HasSound() || !ValidChannel(channel)) return kAudioVolumeMin;
  return streams_[channel]->VolumeMb();
}

void CSound::WaitForPasses(uint32_t passes) const {
  if (!HasSound()) return;
  const uint64_t target = passes_.load(std::memory_order_acquire) + passes + 1;
  while (passes_.load(std::memory_order_acquire) < target && Running.load()) {
    Wake();
    std::this_thread::yield();
  }
}

const OggStream* CSound::Stream(int32_t channel) const {
  if (!HasSound() || !ValidChannel(channel)) return nullptr;
  return streams_[channel].get();
}

}  // namespace velmora
