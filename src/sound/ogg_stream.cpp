// Ogg Vorbis streaming into a two-half looping buffer.
#include "sound/ogg_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/log.h"
#include "files/cfile.h"

namespace velmora {

// Decodes an Ogg Vorbis file to 16-bit PCM and keeps a looping two-half sound buffer supplied with
// it. SetSource allocates the staging buffer, Open parses the headers, fills half 0 and starts
// playing, and Update refills the halves as they are played. Data goes from ReadChunk through the
// Ogg layers and Decode into staging, then through Read and FillHalf into the sound buffer.
// Closing or a failed Open frees staging, so the next Open needs a new SetSource. The private
// methods expect mutex_ to be held.
OggStream::OggStream(std::shared_ptr<IAudioDevice> device) : device_(std::move(device)) {
  if (!device_) Log(u"OggStream >> DirectSound not intialize");
}

OggStream::~OggStream() { Close(); }

// Call this before SetStagingCapacity, which measures its minimum against half_size_, and both
// before SetSource, which allocates by that capacity. A size under 4096 is ignored and the old one
// stays.
void OggStream::SetHalfSize(uint32_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (open_.load() || bytes < 4096) return;
  half_size_ = bytes;
}

void OggStream::SetStagingCapacity(uint32_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (open_.load()) return;
  // A refill asks for at most one half; the room beyond it lets a decoding step always progress.
  staging_capacity_ = std::max(bytes, half_size_ + 16384);
}

int32_t OggStream::SetSource(CFile* file, int32_t loops) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!file || open_.load()) return 1;
  file_ = file;
  length_ = file->Size;
  loops_ = loops;
  consumed_ = 0;
  try {
    staging_.assign(staging_capacity_, 0);
  } catch (const std::bad_alloc&) {
    staging_.clear();
    staging_.shrink_to_fit();
    return 1;
  }
  staged_ = staged_offset_ = 0;
  return 0;
}

int32_t OggStream::Open() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (open_.load()) CloseLocked();
  int32_t r = OpenLocked();
  if (r != 0) {
    // Everything made on the way is released: decoder states, buffer, notifications, staging.
    buffer_.reset();
    ReleaseDecoder();
    staging_.clear();
    staging_.shrink_to_fit();
    staged_ = staged_offset_ = 0;
    open_.store(0, std::memory_order_release);
  }
  return r;
}

// A file of 10000 bytes comes as 4096, 4096 and 1808 bytes, then 0. A failed read or allocation
// gives 0 too, so callers take it as the end of the data.
uint32_t OggStream::ReadChunk() {
  uint64_t left = length_ > consumed_ ? length_ - consumed_ : 0;
  uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kOggChunkSize, left));
  if (want == 0) return 0;
  char* dst = ogg_sync_buffer(&sync_, want);
  if (!dst) return 0;
  uint32_t got = 0;
  if (file_->Read(want, dst, &got) != 0) got = 0;
  if (got > want) got = want;
  ogg_sync_wrote(&sync_, static_cast<long>(got));
  consumed_ += got;
  return got;
}

int32_t OggStream::OpenLocked() {
  consumed_ = written_ = played_ = 0;
  last_cursor_ = 0;
  staged_ = staged_offset_ = 0;
  skip_headers_ = 0;
  pass_output_ = 0;
  last_page_ends_ = false;
  cut_told_ = false;
  if (!device_ || !file_ || staging_.empty()) return 1;
  if (file_->Seek(0) != 0) return 1;

  ogg_sync_init(&sync_);
  // Each flag is raised right after its init calls, so after an early return ReleaseDecoder clears
  // just the parts that exist.
  sync_init_ = true;
  if (ReadChunk() == 0) return 1;
  if (ogg_sync_pageout(&sync_, &page_) != 1) return 1;
  last_page_ends_ = ogg_page_eos(&page_) != 0;

  ogg_stream_init(&stream_, ogg_page_serialno(&page_));
  stream_init_ = true;
  vorbis_info_init(&info_);
  vorbis_comment_init(&comment_);
  info_init_ = true;
  if (ogg_stream_pagein(&stream_, &page_) < 0) return 1;
  if (ogg_stream_packetout(&stream_, &packet_) != 1) return 1;
  if (vorbis_synthesis_headerin(&info_, &comment_, &packet_) < 0) return 1;

  int headers = 1;
  // Packets are tried first, then pages, then more file bytes, because a header can span pages and
  // a page can span chunks.
  while (headers < 3) {
    int r = ogg_stream_packetout(&stream_, &packet_);
    if (r < 0) return 1;
    if (r == 1) {
      if (vorbis_synthesis_headerin(&info_, &comment_, &packet_) < 0) return 1;
      ++headers;
      continue;
    }
    if (ogg_sync_pageout(&sync_, &page_) == 1) {
      last_page_ends_ = ogg_page_eos(&page_) != 0;
      if (ogg_stream_pagein(&stream_, &page_) < 0) return 1;
      continue;
    }
    if (ReadChunk() == 0) return 1;
  }

  // Decode divides by the channel count, so 0 must not get past this check.
  if (info_.channels <= 0 || info_.channels > 8 || info_.rate < 100 || info_.rate > 200000) return 1;
  if (vorbis_synthesis_init(&dsp_, &info_) != 0) return 1;
  dsp_init_ = true;
  if (vorbis_block_init(&dsp_, &block_) != 0) return 1;
  block_init_ = true;
  channels_ = static_cast<uint32_t>(info_.channels);
  rate_ = static_cast<uint32_t>(info_.rate);

  AudioBufferDesc desc;
  desc.Format = AudioFormat{rate_, channels_, 16};
  desc.Bytes = 2 * half_size_;
  desc.Flags = kAudioBufferPrecisePosition | kAudioBufferGlobalFocus | kAudioBufferPositionNotify |
               kAudioBufferVolume | kAudioBufferPan | kAudioBufferSoftware;
  buffer_ = device_->CreateBuffer(desc);
  if (!buffer_) return 1;
  const uint32_t offsets[2] = {0, half_size_};
  if (buffer_->SetNotificationPositions(offsets, 2) != 0) return 1;

  open_.store(1, std::memory_order_release);
  buffer_->Stop();
  buffer_->SetCurrentPosition(0);
  FillHalf(0);
  buffer_->SetVolume(volume_);
  buffer_->SetPan(pan_);
  if (buffer_->Play(true) != 0) return 1;
  return 0;
}

// Clears in the reverse order of creation, since the block refers to the decoder state and that to
// the info. Lowering the flags keeps a second call from freeing anything twice.
void OggStream::ReleaseDecoder() {
  if (block_init_) vorbis_block_clear(&block_);
  if (dsp_init_) vorbis_dsp_clear(&dsp_);
  if (info_init_) {
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
  }
  if (stream_init_) ogg_stream_clear(&stream_);
  if (sync_init_) ogg_sync_clear(&sync_);
  block_init_ = dsp_init_ = info_init_ = stream_init_ = sync_init_ = false;
  block_ = vorbis_block{};
  dsp_ = vorbis_dsp_state{};
  info_ = vorbis_info{};
  comment_ = vorbis_comment{};
  stream_ = ogg_stream_state{};
  sync_ = ogg_sync_state{};
  channels_ = rate_ = 0;
}

void OggStream::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  CloseLocked();
}

// Does nothing on a stream that is not open, so a source set but not yet opened keeps its staging
// buffer. The caller holds mutex_, which is not recursive.
void OggStream::CloseLocked() {
  if (!open_.load()) return;
  open_.store(0, std::memory_order_release);
  consumed_ = written_ = played_ = 0;
  length_ = 0;
  last_cursor_ = 0;
  staging_.clear();
  staging_.shrink_to_fit();
  staged_ = staged_offset_ = 0;
  buffer_.reset();  // releasing the buffer stops it and its notifications
  ReleaseDecoder();
}

void OggStream::Update() {
  if (!open_.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_.load() || !buffer_) return;
  bool at_start = buffer_->TakeNotification(0);
  bool at_half = buffer_->TakeNotification(1);
  // The cursor entered half 0, so half 1 has just been played, and the other way round.
  if (at_start) FillHalf(1);
  if (at_half) FillHalf(0);
  // The cursor is not counted on a refill pass; last_cursor_ stays, so the next pass without one
  // counts the whole distance.
  if (at_start || at_half) return;
  uint32_t cursor = buffer_->GetCurrentPosition();
  // A smaller cursor means the buffer wrapped: with halves of 65536, going from 131000 to 100 adds
  // 131072 - 131000 + 100 = 172 bytes.
  if (cursor >= last_cursor_) played_ += cursor - last_cursor_;
  else played_ += 2ull * half_size_ - last_cursor_ + cursor;
  last_cursor_ = cursor;
  // written_ leaves out the silence that pads the last half, so played_ passes it only when the
  // cursor is beyond the real sound.
  if (played_ > written_ && loops_ == 0) CloseLocked();
}

void OggStream::FillHalf(uint32_t half) {
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (buffer_->Lock(half * half_size_, half_size_, &p1, &n1, &p2, &n2) != 0) return;
  written_ += Read(static_cast<uint8_t*>(p1), n1);
  if (p2 && n2) written_ += Read(static_cast<uint8_t*>(p2), n2);
  buffer_->Unlock();
}

// Returns only the bytes of real sound; the rest of the destination stays silent from the memset.
// With 1000 bytes staged and 65536 wanted, the 1000 go first, then decoding runs until 64536 or
// more are staged or the sound ends. What is left over waits in staging for the next call.
uint32_t OggStream::Read(uint8_t* destination, uint32_t n) {
  std::memset(destination, 0, n);
  uint32_t copied = std::min(staged_, n);
  if (copied) {
    std::memcpy(destination, staging_.data() + staged_offset_, copied);
    staged_offset_ += copied;
    staged_ -= copied;
  }
  if (copied == n) return n;
  const uint32_t remaining = n - copied;
  staged_ = 0;
  staged_offset_ = 0;
  const uint32_t capacity = static_cast<uint32_t>(staging_.size());
  while (staged_ < remaining) {
    bool full = false;
    uint32_t got = Decode(staging_.data() + staged_, capacity - staged_, full);
    staged_ += got;
    if (got == 0) break;  // the sound has ended (or no room, which the capacity rule excludes)
  }
  uint32_t take = std::min(staged_, remaining);
  std::memcpy(destination + copied, staging_.data(), take);
  staged_offset_ = take;
  staged_ -= take;
  return copied + take;
}

// Both Ogg layers are reset so that bytes left from the old pass do not join the new one. The
// restart keeps the codec setup, so the three header packets are skipped rather than parsed again.
void OggStream::Rewind() {
  ogg_stream_reset(&stream_);
  ogg_sync_reset(&sync_);
  // The next pass is decoded as the file's own start, so every pass has exactly the file's frames.
  vorbis_synthesis_restart(&dsp_);
  consumed_ = 0;
  file_->Seek(0);
  skip_headers_ = 3;
  pass_output_ = 0;
}

// Works from the inside out: decoded frames, packets, pages, then file bytes, starting over after
// each success. It returns when the room is used up, when it has sound but needs another chunk, or
// at the final end.
uint32_t OggStream::Decode(uint8_t* destination, uint32_t room, bool& full) {
  const uint32_t frame_bytes = channels_ * 2;
  const uint32_t block_frames = std::max<uint32_t>(1, kOggChunkSize / channels_);
  uint32_t produced = 0;
  for (;;) {
    // Decoded frames first: a step that stopped because the staging buffer was full resumes here
    // and no sound is thrown away.
    float** pcm = nullptr;
    int avail;
    while ((avail = vorbis_synthesis_pcmout(&dsp_, &pcm)) > 0) {
      uint32_t frames = std::min<uint32_t>(static_cast<uint32_t>(avail), block_frames);
      frames = std::min(frames, (room - produced) / frame_bytes);
      if (frames == 0) {
        full = true;
        return produced;
      }
      uint8_t* out = destination + produced;
      for (uint32_t i = 0; i < frames; ++i) {
        for (uint32_t c = 0; c < channels_; ++c) {
          // A sample of 0.5 gives 16383.5 and is stored as 16383. Values out of range are clamped
          // instead of wrapping, and NaN, which is unequal to itself, becomes 0.
          float v = pcm[c][i] * 32767.0f;
          int32_t s;
          if (v >= 32767.0f) s = 32767;
          else if (v <= -32768.0f) s = -32768;
          else if (v == v) s = static_cast<int32_t>(v);  // truncated toward zero
          else s = 0;
          int16_t sample = static_cast<int16_t>(s);
          std::memcpy(out + (static_cast<size_t>(i) * channels_ + c) * 2, &sample, 2);
        }
      }
      // Without this the decoder would offer the same frames again.
      vorbis_synthesis_read(&dsp_, static_cast<int>(frames));
      produced += frames * frame_bytes;
      pass_output_ += frames * frame_bytes;
    }
    int r = ogg_stream_packetout(&stream_, &packet_);
    if (r == 1) {
      if (skip_headers_ > 0) {
        --skip_headers_;
        continue;
      }
      if (vorbis_synthesis(&block_, &packet_) == 0) vorbis_synthesis_blockin(&dsp_, &block_);
      continue;
    }
    if (r < 0) continue;  // a hole in the data: go on with the next packet
    if (ogg_sync_pageout(&sync_, &page_) == 1) {
      last_page_ends_ = ogg_page_eos(&page_) != 0;
      ogg_stream_pagein(&stream_, &page_);
      continue;
    }
    // Sound in hand is returned before more of the file is read; Read calls again if it needs
    // more.
    if (produced > 0) return produced;
    if (ReadChunk() > 0) continue;
    // End of the file. A whole stream ends with the page that says so; a file cut anywhere else
    // plays up to its cut, and the cut is told once.
    if (!last_page_ends_ && !cut_told_) {
      Log(u"OggStream::Decode >> ファイルが途中で切れています %s", file_->Path);
      cut_told_ = true;
    }
    // With loops_ at 2, the first end of file leaves 1 and rewinds, the second leaves 0 and stops;
    // -1 is not counted down.
    if (loops_ > 0) --loops_;
    // A pass that gave no sound at all is not repeated (a file without audio would spin here).
    if ((loops_ == -1 || loops_ > 0) && pass_output_ > 0) {
      Rewind();
      continue;
    }
    // An endless stream without sound would otherwise stay at -1, and Update closes only at 0.
    loops_ = 0;
    return produced;
  }
}

int32_t OggStream::SetVolumeMb(int32_t millibels) {
  std::lock_guard<std::mutex> lock(mutex_);
  volume_ = std::clamp(millibels, kAudioVolumeMin, kAudioVolumeMax);
  if (open_.load() && buffer_) buffer_->SetVolume(volume_);
  return 0;
}

void OggStream::EndLoop() {
  std::lock_guard<std::mutex> lock(mutex_);
  // 0 means the last pass is already being decoded; raising it to 1 would wait for one more end
  // of file, a half of silence later.
  if (loops_ != 0) loops_ = 1;
}

int32_t OggStream::VolumeMb() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return volume_;
}

int32_t OggStream::LoopCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return loops_;
}

uint64_t OggStream::Written() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return written_;
}

uint64_t OggStream::Played() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return played_;
}

AudioFormat OggStream::BufferFormat() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return buffer_ ? buffer_->Format() : AudioFormat{0, 0, 0};
}

// Both move by the same amount, so the comparison that closes the stream in Update is unaffected.
void OggStream::AdvanceCountersForTest(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  written_ += bytes;
  played_ += bytes;
}

}  // namespace velmora
