// Software mixer: linear-interpolating resampler, channel mapping, millibel gains, notifications.
//
// The resampler reads each buffer in place at its own 32.32 cursor, so the cursor a streaming
// writer refills behind, the notifications and a loop's seam are exact to the source frame. SDL 2's
// SDL_AudioStream does not fit that: it is a queue that holds back its filter's frames (hundreds
// to thousands of output frames behind what was put in, and nothing at all from the first put),
// and the SDL 2.26 one resamples every put on its own with its output count cut to whole frames,
// so a tone fed to it in mixer-sized pieces comes out off pitch (a 1 kHz tone put 512 frames at a
// time comes out at 1,000.5 Hz from 22,050 Hz into 48,000 Hz, and at 1,001.3 Hz from 48,000 Hz
// into 44,100 Hz).
#include "platform/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace velmora {

float MillibelsToGain(int32_t millibels) {
  if (millibels <= kAudioVolumeMin) return 0.0f;
  if (millibels >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, millibels / 2000.0));
}

struct AudioMixer::Core {
  mutable std::mutex Mutex;
  std::function<void()> OnStart;  // set before any buffer plays
  AudioFormat Output;
  std::vector<MixerBuffer*> Buffers;
  std::vector<float> Accum;
};

class MixerBuffer final : public IAudioBuffer {
 public:
  MixerBuffer(std::shared_ptr<AudioMixer::Core> core, const AudioBufferDesc& desc,
              std::shared_ptr<AudioFaults> faults)
      : core_(std::move(core)), faults_(std::move(faults)), format_(desc.Format), flags_(desc.Flags) {
    block_ = format_.BlockAlign();
    // Only whole frames are kept; the size reported is the size asked for.
    size_ = desc.Bytes;
    frames_ = desc.Bytes / block_;
    data_.assign(static_cast<size_t>(frames_) * block_, format_.Bits == 8 ? 0x80 : 0);
    std::lock_guard<std::mutex> lock(core_->Mutex);
    core_->Buffers.push_back(this);
  }

  ~MixerBuffer() override {
    std::lock_guard<std::mutex> lock(core_->Mutex);
    auto& list = core_->Buffers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }

  int32_t Play(bool looping) override {
    {
      std::lock_guard<std::mutex> lock(core_->Mutex);
      playing_ = true;
      looping_ = looping;
      uint32_t cursor = CursorLocked();
      for (uint32_t i = 0; i < notify_count_; ++i)
        if (notify_[i] == cursor) raised_[i].store(1, std::memory_order_release);
    }
    // Outside the lock: the listener may wait for the output thread, which mixes under it.
    if (core_->OnStart) core_->OnStart();
    return 0;
  }

  int32_t Stop() override {
    std::lock_guard<std::mutex> lock(core_->Mutex);
    playing_ = false;
    return 0;
  }

  int32_t SetCurrentPosition(uint32_t byte_offset) override {
    std::lock_guard<std::mutex> lock(core_->Mutex);
    if (byte_offset >= size_) return 1;
    uint64_t frame = byte_offset / block_;
    if (frame >= frames_) frame = 0;
    position_ = frame << 32;
    return 0;
  }

  uint32_t GetCurrentPosition() const override {
    std::lock_guard<std::mutex> lock(core_->Mutex);
    return CursorLocked();
  }

  bool IsPlaying() const override {
    std::lock_guard<std::mutex> lock(core_->Mutex);
    return playing_;
  }

  int32_t Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
               uint32_t* bytes2) override {
    if (!part1 || !bytes1) return 1;
    if (faults_ && faults_->FailLock.load()) return 1;
    std::lock_guard<std::mutex> lock(core_->Mutex);
    if (locked_ || offset >= size_ || bytes == 0 || bytes > size_) return 1;
    // The caller writes into a scratch copy; Unlock moves it into the buffer under the mixer's
    // lock, so the mixing thread never reads bytes while they are being written.
    lock_offset_ = offset;
    lock_bytes_ = bytes;
    scratch_.resize(bytes);
    for (uint32_t i = 0; i < bytes; ++i) scratch_[i] = ByteAt((offset + i) % size_);
    uint32_t first = std::min(bytes, size_ - offset);
    *part1 = scratch_.data();
    *bytes1 = first;
    if (part2) *part2 = first < bytes ? scratch_.data() + first : nullptr;
    if (bytes2) *bytes2 = bytes - first;
    if (first < bytes && (!part2 || !bytes2)) return 1;
    locked_ = true;
    return 0;
  }

  int32_t Unlock() override {
    std::lock_guard<std::mutex> lock(core_->Mutex);
    if (!locked_) return 1;
    const uint8_t quiet = format_.Bits == 8 ? 0x80 : 0;
    for (uint32_t i = 0; i < lock_bytes_; ++i) {
      uint32_t at = (lock_offset_ + i) % size_;
      if (at < data_.size()) {
        data_[at] = scratch_[i];
        silent_ = silent_ && scratch_[i] == quiet;
      }
    }
    locked_ = false;
    return 0;
  }

  // Heard when mixed: playing, and holding a sample other than silence or moving a cursor that
  // someone waits on (a notification). A playing buffer of pure silence without notifications
  // (the device's keep-alive buffer) gives the output nothing.
  bool HeardLocked() const { return playing_ && (!silent_ || notify_count_ > 0); }

  int32_t SetVolume(int32_t millibels) override {
    if (!(flags_ & kAudioBufferVolume)) return 1;
    if (millibels < kAudioVolumeMin || millibels > kAudioVolumeMax) return 1;
    if (faults_ && faults_->FailVolume.load()) return 1;
    std::lock_guard<std::mutex> lock(core_->Mutex);
    volume_ = millibels;
    UpdateGainsLocked();
    return 0;
  }

  int32_t GetVolume() const override {
    std::lock_guard<std::mutex> lock(core_->Mutex);
    return volume_;
  }

  int32_t SetPan(int32_t pan) override {
    if (!(flags_ & kAudioBufferPan)) return 1;
    if (pan < -10000 || pan > 10000) return 1;
    std::lock_guard<std::mutex> lock(core_->Mutex);
    pan_ = pan;
    UpdateGainsLocked();
    return 0;
  }

  int32_t SetNotificationPositions(const uint32_t* offsets, uint32_t count) override {
    if (!(flags_ & kAudioBufferPositionNotify)) return 1;
    if (faults_ && faults_->FailNotify.load()) return 1;
    if (count > kAudioMaxNotifications || (count && !offsets)) return 1;
    std::lock_guard<std::mutex> lock(core_->Mutex);
    if (playing_) return 1;
    for (uint32_t i = 0; i < count; ++i)
      if (offsets[i] >= size_) return 1;
    for (uint32_t i = 0; i < count; ++i) {
      notify_[i] = offsets[i];
      raised_[i].store(0);
    }
    notify_count_ = count;
    return 0;
  }

  bool TakeNotification(uint32_t index) override {
    if (index >= kAudioMaxNotifications) return false;
    return raised_[index].exchange(0, std::memory_order_acq_rel) != 0;
  }

  uint32_t Size() const override { return size_; }
  AudioFormat Format() const override { return format_; }

  // Adds this buffer's next `frames` output frames into `accum` (under the mixer's lock).
  void MixInto(float* accum, uint32_t frames, const AudioFormat& out) {
    if (!playing_ || frames_ == 0) return;
    const uint32_t sc = format_.Channels;
    const uint32_t oc = out.Channels;
    const uint64_t step = (static_cast<uint64_t>(format_.Rate) << 32) / out.Rate;
    const uint64_t end = static_cast<uint64_t>(frames_) << 32;
    float g[8];
    for (uint32_t c = 0; c < oc && c < 8; ++c) g[c] = gain_ * (oc >= 2 && c == 0 ? left_ : oc >= 2 && c == 1 ? right_ : 1.0f);
    float s0[8], s1[8];
    for (uint32_t i = 0; i < frames; ++i) {
      uint32_t idx = static_cast<uint32_t>(position_ >> 32);
      float frac = static_cast<float>(position_ & 0xFFFFFFFFull) * (1.0f / 4294967296.0f);
      uint32_t next = idx + 1;
      bool has_next = true;
      if (next >= frames_) {
        if (looping_) next = 0; else has_next = false;
      }
      ReadFrame(idx, s0);
      if (has_next) ReadFrame(next, s1); else std::memcpy(s1, s0, sizeof s1);
      float v[8];
      for (uint32_t c = 0; c < sc; ++c) v[c] = s0[c] + (s1[c] - s0[c]) * frac;
      float* o = accum + static_cast<size_t>(i) * oc;
      if (sc == oc) {
        for (uint32_t c = 0; c < oc; ++c) o[c] += v[c] * g[c];
      } else if (oc == 1) {
        float sum = 0;
        for (uint32_t c = 0; c < sc; ++c) sum += v[c];
        o[0] += sum / static_cast<float>(sc) * g[0];
      } else if (sc == 1) {
        o[0] += v[0] * g[0];
        o[1] += v[0] * g[1];
      } else {
        for (uint32_t c = 0; c < oc && c < sc; ++c) o[c] += v[c] * g[c];
      }
      uint64_t moved = position_ + step;
      if ((moved >> 32) != idx) {
        bool wrapped = false;
        if (moved >= end) {
          if (!looping_) {
            playing_ = false;
            position_ = end - (uint64_t{1} << 32);
            return;
          }
          moved %= end;
          wrapped = true;
        }
        RaiseCrossed(idx * block_, static_cast<uint32_t>(moved >> 32) * block_, wrapped);
      }
      position_ = moved;
    }
  }

 private:
  uint32_t CursorLocked() const { return static_cast<uint32_t>(position_ >> 32) * block_; }

  uint8_t ByteAt(uint32_t at) const { return at < data_.size() ? data_[at] : (format_.Bits == 8 ? 0x80 : 0); }

  void ReadFrame(uint32_t frame, float* out) const {
    const uint8_t* p = data_.data() + static_cast<size_t>(frame) * block_;
    if (format_.Bits == 16) {
      for (uint32_t c = 0; c < format_.Channels; ++c) {
        int16_t s = static_cast<int16_t>(static_cast<uint16_t>(p[2 * c] | (p[2 * c + 1] << 8)));
        out[c] = static_cast<float>(s) * (1.0f / 32768.0f);
      }
    } else {
      for (uint32_t c = 0; c < format_.Channels; ++c) out[c] = (static_cast<float>(p[c]) - 128.0f) * (1.0f / 128.0f);
    }
  }

  // Raises every notification whose offset the cursor passed moving from `from` to `to`.
  void RaiseCrossed(uint32_t from, uint32_t to, bool wrapped) {
    for (uint32_t n = 0; n < notify_count_; ++n) {
      uint32_t o = notify_[n];
      bool crossed = wrapped ? (o > from || o <= to) : (o > from && o <= to);
      if (crossed) raised_[n].store(1, std::memory_order_release);
    }
  }

  void UpdateGainsLocked() {
    gain_ = MillibelsToGain(volume_);
    left_ = pan_ > 0 ? MillibelsToGain(-pan_) : 1.0f;
    right_ = pan_ < 0 ? MillibelsToGain(pan_) : 1.0f;
  }

  std::shared_ptr<AudioMixer::Core> core_;
  std::shared_ptr<AudioFaults> faults_;
  const AudioFormat format_;
  const uint32_t flags_;
  uint32_t block_ = 1;
  uint32_t size_ = 0;
  uint32_t frames_ = 0;
  std::vector<uint8_t> data_;
  std::vector<uint8_t> scratch_;
  bool locked_ = false;
  uint32_t lock_offset_ = 0;
  uint32_t lock_bytes_ = 0;
  bool playing_ = false;
  bool looping_ = false;
  bool silent_ = true;  // nothing but the silent value was ever written
  uint64_t position_ = 0;  // source frames, 32.32 fixed point
  int32_t volume_ = 0;
  int32_t pan_ = 0;
  float gain_ = 1.0f, left_ = 1.0f, right_ = 1.0f;
  uint32_t notify_[kAudioMaxNotifications] = {};
  uint32_t notify_count_ = 0;
  std::atomic<uint8_t> raised_[kAudioMaxNotifications] = {};

  friend class AudioMixer;
};

AudioMixer::AudioMixer(const AudioFormat& output) : core_(std::make_shared<Core>()) {
  if (SetOutputFormat(output) != 0) core_->Output = AudioFormat{};
}

AudioMixer::~AudioMixer() = default;

int32_t AudioMixer::SetOutputFormat(const AudioFormat& output) {
  if ((output.Bits != 8 && output.Bits != 16) || output.Channels < 1 || output.Channels > 8 || output.Rate == 0)
    return 1;
  std::lock_guard<std::mutex> lock(core_->Mutex);
  core_->Output = output;
  return 0;
}

AudioFormat AudioMixer::OutputFormat() const {
  std::lock_guard<std::mutex> lock(core_->Mutex);
  return core_->Output;
}

std::shared_ptr<IAudioBuffer> AudioMixer::CreateBuffer(const AudioBufferDesc& desc, std::shared_ptr<AudioFaults> faults) {
  const AudioFormat& f = desc.Format;
  if ((f.Bits != 8 && f.Bits != 16) || f.Channels < 1 || f.Channels > 8 || f.Rate < 100 || f.Rate > 200000) return nullptr;
  if (desc.Bytes < f.BlockAlign()) return nullptr;
  return std::make_shared<MixerBuffer>(core_, desc, std::move(faults));
}

size_t AudioMixer::BufferCount() const {
  std::lock_guard<std::mutex> lock(core_->Mutex);
  return core_->Buffers.size();
}

void AudioMixer::SetStartListener(std::function<void()> listener) {
  std::lock_guard<std::mutex> lock(core_->Mutex);
  core_->OnStart = std::move(listener);
}

bool AudioMixer::Mix(uint8_t* out, uint32_t bytes) {
  std::lock_guard<std::mutex> lock(core_->Mutex);
  bool heard = false;
  for (const MixerBuffer* b : core_->Buffers) heard = heard || b->HeardLocked();
  const AudioFormat& of = core_->Output;
  const uint32_t block = of.BlockAlign();
  const uint32_t frames = bytes / block;
  const size_t samples = static_cast<size_t>(frames) * of.Channels;
  if (core_->Accum.size() < samples) core_->Accum.resize(samples);
  float* acc = core_->Accum.data();
  std::fill(acc, acc + samples, 0.0f);
  for (MixerBuffer* b : core_->Buffers) b->MixInto(acc, frames, of);
  if (of.Bits == 16) {
    for (size_t i = 0; i < samples; ++i) {
      float x = acc[i] * 32768.0f;
      int32_t s = static_cast<int32_t>(x + (x >= 0 ? 0.5f : -0.5f));
      s = std::clamp(s, -32768, 32767);
      uint16_t u = static_cast<uint16_t>(s);
      out[2 * i] = static_cast<uint8_t>(u & 0xFF);
      out[2 * i + 1] = static_cast<uint8_t>(u >> 8);
    }
  } else {
    for (size_t i = 0; i < samples; ++i) {
      float x = acc[i] * 128.0f + 128.0f;
      int32_t s = static_cast<int32_t>(x + 0.5f);
      out[i] = static_cast<uint8_t>(std::clamp(s, 0, 255));
    }
  }
  uint32_t done = frames * block;
  if (done < bytes) std::memset(out + done, of.Bits == 8 ? 0x80 : 0, bytes - done);
  return heard;
}

}  // namespace velmora
