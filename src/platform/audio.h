// The sound output service: one device with a primary format and streaming secondary buffers
// (looping ring buffers with a play cursor in source bytes, position notifications and a volume in
// hundredths of a decibel), mixed together into the device's output.
#pragma once
#include <cstdint>
#include <memory>

namespace velmora {

// PCM format of a buffer or of the device: 8-bit samples are unsigned, 16-bit signed little-endian.
struct AudioFormat {
  uint32_t Rate = 44100;
  uint32_t Channels = 2;
  uint32_t Bits = 16;

  uint32_t BlockAlign() const { return Channels * Bits / 8; }
  uint32_t BytesPerSecond() const { return Rate * BlockAlign(); }
  bool operator==(const AudioFormat&) const = default;
};

// What the device reports before its primary format is chosen.
struct AudioCaps {
  uint32_t MaxSecondaryRate = 192000;
  uint8_t Primary16Bit = 1;
  uint8_t Primary8Bit = 1;
  uint8_t PrimaryStereo = 1;
  uint8_t PrimaryMono = 1;
};

// Buffer flags; only position notify, volume and pan change what a buffer accepts.
constexpr uint32_t kAudioBufferStatic = 0x01;
constexpr uint32_t kAudioBufferGlobalFocus = 0x02;
constexpr uint32_t kAudioBufferPositionNotify = 0x04;
constexpr uint32_t kAudioBufferVolume = 0x08;
constexpr uint32_t kAudioBufferPan = 0x10;
constexpr uint32_t kAudioBufferSoftware = 0x20;
constexpr uint32_t kAudioBufferPrecisePosition = 0x40;

constexpr int32_t kAudioVolumeMin = -10000;  // millibels; this and below are silent
constexpr int32_t kAudioVolumeMax = 0;
constexpr uint32_t kAudioMaxNotifications = 8;

struct AudioBufferDesc {
  AudioFormat Format;
  uint32_t Bytes = 0;
  uint32_t Flags = 0;
};

// One secondary buffer. Every operation is thread-safe; the results are 0 for success.
class IAudioBuffer {
 public:
  virtual ~IAudioBuffer() = default;

  // Starts playing from the play cursor; a notification whose offset is the cursor is raised at
  // once (playing from position 0 raises the one at offset 0).
  virtual int32_t Play(bool looping) = 0;
  virtual int32_t Stop() = 0;
  virtual int32_t SetCurrentPosition(uint32_t byte_offset) = 0;
  // The play cursor: byte offset in the buffer of the next source frame to be mixed.
  virtual uint32_t GetCurrentPosition() const = 0;
  virtual bool IsPlaying() const = 0;

  // Locks `bytes` from `offset` (wrapping at the end) for writing: one or two parts. The data
  // written reaches the buffer on Unlock. 0 ok, 1 bad range or already locked.
  virtual int32_t Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                       uint32_t* bytes2) = 0;
  virtual int32_t Unlock() = 0;

  // Millibels from -10,000 (silent) to 0 (unchanged). 1 out of range or no volume control.
  virtual int32_t SetVolume(int32_t millibels) = 0;
  virtual int32_t GetVolume() const = 0;
  // -10,000 (left only) to 10,000 (right only). 1 out of range or no pan control.
  virtual int32_t SetPan(int32_t pan) = 0;

  // Byte offsets at which the cursor raises notification i. 1 without position notify, too many
  // positions or an offset outside the buffer; allowed only while stopped.
  virtual int32_t SetNotificationPositions(const uint32_t* offsets, uint32_t count) = 0;
  // Tests notification i without waiting and resets it (an auto-reset event).
  virtual bool TakeNotification(uint32_t index) = 0;

  virtual uint32_t Size() const = 0;
  virtual AudioFormat Format() const = 0;
};

// The device, used once at start-up in the order of its operations. Results are 0 for success.
class IAudioDevice {
 public:
  virtual ~IAudioDevice() = default;
  // Opens the sound service for the default output device.
  virtual int32_t Create() = 0;
  virtual int32_t GetCaps(AudioCaps& caps) = 0;
  // The program takes charge of the primary format for `window`.
  virtual int32_t SetCooperativeLevel(const void* window) = 0;
  virtual int32_t CreatePrimaryBuffer() = 0;
  // Opens the output in this format; what the output really runs at is OutputFormat.
  virtual int32_t SetPrimaryFormat(const AudioFormat& format) = 0;
  virtual int32_t PlayPrimary() = 0;
  virtual AudioFormat PrimaryFormat() const = 0;
  virtual AudioFormat OutputFormat() const = 0;
  // A new secondary buffer, or null (bad description, or the device is not open).
  virtual std::shared_ptr<IAudioBuffer> CreateBuffer(const AudioBufferDesc& desc) = 0;
  // Closes the output; buffers still held stay valid but are no longer heard.
  virtual void Release() = 0;
};

// The real device over SDL's audio output.
std::shared_ptr<IAudioDevice> CreateSdlAudioDevice();

// Gain factor of an attenuation in millibels: 10^(mB / 2000), 0 at -10,000 and below.
float MillibelsToGain(int32_t millibels);

}  // namespace velmora
