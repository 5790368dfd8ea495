// One Ogg Vorbis file streamed through a looping two-half sound buffer: decoded in small pieces on
// the sound thread as the play cursor passes each half, looped by rewinding the file.
#pragma once
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio.h"

namespace velmora {

class CFile;

constexpr uint32_t kOggHalfSize = 65536;
constexpr uint32_t kOggStagingCapacity = 1048576;
constexpr uint32_t kOggChunkSize = 4096;

class OggStream {
 public:
  // Without a device the stream only logs and every Open fails.
  explicit OggStream(std::shared_ptr<IAudioDevice> device);
  ~OggStream();
  OggStream(const OggStream&) = delete;
  OggStream& operator=(const OggStream&) = delete;

  // Main thread, stream closed. The staging capacity is kept at least one half and 16 KiB.
  void SetHalfSize(uint32_t bytes);
  void SetStagingCapacity(uint32_t bytes);
  // 0; 1 without a file or when the staging buffer cannot be allocated. Loops: -1 forever, n >= 1
  // passes.
  int32_t SetSource(CFile* file, int32_t loops);

  // 0 playing; 1 the stream stays closed (not Ogg Vorbis, broken headers, no buffer), with every
  // state and buffer it made released.
  int32_t Open();
  void Close();
  // Once per pass of the sound thread: refills the half just played, closes after the last sound.
  void Update();

  bool IsOpen() const { return open_.load(std::memory_order_acquire) != 0; }

  // Any thread. Stored for the next start and applied at once while open; these hold the stream's
  // lock, so they never meet a stream closing itself.
  int32_t SetVolumeMb(int32_t millibels);
  // The pass being decoded is the last.
  void EndLoop();

  int32_t VolumeMb() const;
  int32_t LoopCount() const;
  uint64_t Written() const;
  uint64_t Played() const;
  AudioFormat BufferFormat() const;
  // Test hook: moves both byte counters forward, as after a very long run.
  void AdvanceCountersForTest(uint64_t bytes);

  // The lock shared by Update, Close and the setters; the owner also holds it while it closes the
  // stream's file.
  std::mutex& Mutex() const { return mutex_; }

 private:
  int32_t OpenLocked();
  void CloseLocked();
  void ReleaseDecoder();
  uint32_t ReadChunk();
  void FillHalf(uint32_t half);
  uint32_t Read(uint8_t* destination, uint32_t n);
  uint32_t Decode(uint8_t* destination, uint32_t room, bool& full);
  void Rewind();

  std::shared_ptr<IAudioDevice> device_;
  mutable std::mutex mutex_;

  std::vector<uint8_t> staging_;
  uint32_t staged_ = 0;
  uint32_t staged_offset_ = 0;
  uint32_t staging_capacity_ = kOggStagingCapacity;
  // Byte counters are 64-bit so that a stream running for hours never wraps them.
  uint64_t consumed_ = 0;
  uint32_t length_ = 0;
  uint32_t half_size_ = kOggHalfSize;
  uint64_t written_ = 0;
  uint64_t played_ = 0;
  uint32_t last_cursor_ = 0;
  std::shared_ptr<IAudioBuffer> buffer_;
  std::atomic<uint8_t> open_{0};
  int32_t loops_ = 0;
  int32_t volume_ = 0;
  int32_t pan_ = 0;
  CFile* file_ = nullptr;

  ogg_sync_state sync_{};
  ogg_stream_state stream_{};
  ogg_page page_{};
  ogg_packet packet_{};
  vorbis_info info_{};
  vorbis_comment comment_{};
  vorbis_dsp_state dsp_{};
  vorbis_block block_{};
  bool sync_init_ = false, stream_init_ = false, info_init_ = false, dsp_init_ = false, block_init_ = false;
  uint32_t channels_ = 0;
  uint32_t rate_ = 0;
  // Header packets of a rewound pass still to pass over.
  int32_t skip_headers_ = 0;
  // Bytes of sound decoded since the last rewind; a pass that yields nothing is not looped again.
  uint64_t pass_output_ = 0;
  // The last page read ends the stream; the file's cut is in the log.
  bool last_page_ends_ = false;
  bool cut_told_ = false;
};

}  // namespace velmora
