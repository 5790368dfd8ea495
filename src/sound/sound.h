// The sound thread: sixteen stream channels kept filled by a worker thread, with open and close
// requests handed over through a one-slot-per-channel mailbox. Every request is synchronous.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/thread.h"
#include "files/cfile.h"
#include "platform/audio.h"
#include "sound/ogg_stream.h"

namespace velmora {

constexpr int32_t kSoundChannels = 16;

// A mailbox slot. Command: 0 idle, 1 open and start, 2 close. The main thread writes a slot only
// while it is idle; the sound thread carries it out and sets it back to 0.
struct SoundCommand {
  std::atomic<int32_t> Channel{0};
  std::atomic<int32_t> Command{0};
  int32_t Reserved[4] = {0, 0, 0, 0};
};

// How the sound code shows a message box (main thread only); by default it is only logged. The
// application sets it to its own box.
using SoundMessageHandler = std::function<void(std::u16string_view text, std::u16string_view caption)>;
void SetSoundMessageHandler(SoundMessageHandler handler);

struct SoundOptions {
  // Test hook: behave as when the sound thread cannot be started.
  bool FailThreadStart = false;
};

// Final: its thread starts in the constructor, so no derived part may still be under construction
// (or already destroyed) while the thread runs. The sound manager embeds one.
class CSound final : public CThread {
 public:
  // A null device means no sound for the whole run: every request then reports 1 or false.
  explicit CSound(std::shared_ptr<IAudioDevice> device, const SoundOptions& options = {});
  ~CSound() override;

  // 0; 1 when the thread does not start (the streams are released again: no sound).
  int32_t Init();
  // Ends the thread, then closes and destroys the streams.
  void StopThread();

  // 0 started; 1 no sound, empty path, bad channel or the stream refused the file; 2 the file does
  // not open ("ファイルがオープンできません").
  int32_t Open(std::u16string_view path, int32_t channel, std::u16string_view archive, int32_t loops);
  // Closes the stream when it is open, then the channel's file.
  void Stop(int32_t channel);
  // The stream is open (it closes itself when its data has played out).
  bool IsPlaying(int32_t channel) const;
  // Percent 0 to 100 as millibels (0 or less: -10,000; 100 or more: 0).
  int32_t SetVolume(int32_t channel, int32_t percent);
  int32_t SetVolumeMb(int32_t channel, int32_t millibels);
  // The current pass is the last one: the file plays to its end and the stream closes.
  int32_t EndLoop(int32_t channel);

  static int32_t PercentToMillibels(int32_t percent);

  // True when the device exists and the thread runs.
  bool HasSound() const { return ready_.load(std::memory_order_acquire); }
  // The volume stored for a channel's stream (-10,000 when there is no sound).
  int32_t GetVolumeMb(int32_t channel) const;
  // Waits until the sound thread has completed `passes` more whole passes over the channels; at
  // once without sound. Lets tests wait for the thread without clocks.
  void WaitForPasses(uint32_t passes) const;
  // Test access to a channel's stream (null without sound).
  const OggStream* Stream(int32_t channel) const;

  SoundCommand Commands[kSoundChannels];
  CFile Files[kSoundChannels];

 protected:
  void Run() override;

 private:
  void PostCommand(int32_t channel, int32_t command);
  bool ValidChannel(int32_t channel) const { return channel >= 0 && channel < kSoundChannels; }
  void DestroyStreams();
  // Ends the thread's wait between passes at once (a request, or a test asking for passes).
  void Wake() const;
  // The thread's wait between passes: at most a pass interval while a stream is open, else
  // until a request.
  void WaitForWork();
  bool AnyStreamOpen() const;

  std::shared_ptr<IAudioDevice> device_;
  SoundOptions options_;
  std::array<std::shared_ptr<OggStream>, kSoundChannels> streams_;
  // The file each channel's open request names (and its archive), for the line of its failure.
  // Written by the main thread before the request, read by the sound thread while it runs it.
  std::array<std::u16string, kSoundChannels> open_names_;
  std::atomic<bool> ready_{false};
  std::atomic<uint64_t> passes_{0};
  mutable std::mutex wake_mutex_;
  mutable std::condition_variable wake_cv_;
  mutable bool wake_ = false;
};

}  // namespace velmora
