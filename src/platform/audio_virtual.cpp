// The test audio device.
#include "platform/audio_virtual.h"

namespace velmora {

// Runs an audio device without sound hardware: the caller goes through the setup steps and then
// takes mixed output by calling Pull. Flags enforce the order: Create comes first, then
// CreatePrimaryBuffer, and only then SetPrimaryFormat, PlayPrimary or CreateBuffer. A step called
// too early, or chosen as FailStep, returns 1 and changes nothing. Buffers come from mixer_, which
// also holds the format that Pull renders in.
VirtualAudioDevice::VirtualAudioDevice() : VirtualAudioDevice(Config{}) {}
VirtualAudioDevice::VirtualAudioDevice(const Config& config) : config_(config) {}

int32_t VirtualAudioDevice::Create() {
  if (config_.FailStep == Step::Create) return 1;
  created_ = true;
  released_ = false;
  return 0;
}

int32_t VirtualAudioDevice::GetCaps(AudioCaps& caps) {
  if (!created_ || config_.FailStep == Step::GetCaps) return 1;
  caps = config_.Caps;
  return 0;
}

int32_t VirtualAudioDevice::SetCooperativeLevel(const void*) {
  return created_ && config_.FailStep != Step::CooperativeLevel ? 0 : 1;
}

int32_t VirtualAudioDevice::CreatePrimaryBuffer() {
  if (!created_ || config_.FailStep == Step::CreatePrimary) return 1;
  primary_ = true;
  return 0;
}

int32_t VirtualAudioDevice::SetPrimaryFormat(const AudioFormat& format) {
  if (!primary_ || config_.FailStep == Step::SetFormat) return 1;
  if ((format.Bits != 8 && format.Bits != 16) || format.Channels < 1 || format.Channels > 8 || format.Rate == 0)
    return 1;
  AudioFormat out = format;
  // A nonzero override changes only the output side: asking for 22050 Hz with OutputRate 48000
  // leaves PrimaryFormat at 22050 and OutputFormat at 48000.
  if (config_.OutputRate) out.Rate = config_.OutputRate;
  if (config_.OutputChannels) out.Channels = config_.OutputChannels;
  // The mixer goes first, so if it refuses, both stored formats keep their old values.
  if (mixer_.SetOutputFormat(out) != 0) return 1;
  primary_format_ = format;
  output_format_ = out;
  return 0;
}

int32_t VirtualAudioDevice::PlayPrimary() {
  if (!primary_ || config_.FailStep == Step::PlayPrimary) return 1;
  primary_playing_ = true;
  return 0;
}

AudioFormat VirtualAudioDevice::PrimaryFormat() const { return primary_format_; }
AudioFormat VirtualAudioDevice::OutputFormat() const { return output_format_; }

std::shared_ptr<IAudioBuffer> VirtualAudioDevice::CreateBuffer(const AudioBufferDesc& desc) {
  if (!primary_ || FailCreateBuffer.load()) return nullptr;
  auto buffer = mixer_.CreateBuffer(desc, Faults);
  if (buffer) {
    std::lock_guard<std::mutex> lock(list_mutex_);
    // Stored as a weak pointer, so this list doesn't keep a buffer alive.
    created_buffers_.push_back(buffer);
  }
  return buffer;
}

void VirtualAudioDevice::Release() {
  primary_playing_ = false;
  primary_ = false;
  created_ = false;
  released_ = true;
}

std::vector<uint8_t> VirtualAudioDevice::Pull(uint32_t frames) {
  AudioFormat f = mixer_.OutputFormat();
  // Prefilled with silence, which is 0x80 for unsigned 8-bit samples and 0 otherwise; this is what
  // the caller gets while the primary isn't playing.
  std::vector<uint8_t> out(static_cast<size_t>(frames) * f.BlockAlign(), f.Bits == 8 ? 0x80 : 0);
  if (primary_playing_ && !out.empty()) mixer_.Mix(out.data(), static_cast<uint32_t>(out.size()));
  return out;
}

std::vector<int16_t> VirtualAudioDevice::PullS16(uint32_t frames) {
  AudioFormat f = mixer_.OutputFormat();
  std::vector<uint8_t> bytes = Pull(frames);
  std::vector<int16_t> out;
  if (f.Bits == 16) {
    out.resize(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
  } else {
    out.resize(bytes.size());
    // Unsigned 8-bit is centred on 128 and scaled to 16 bits: 0 gives -32768, 128 gives 0, 255
    // gives 32512.
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>((bytes[i] - 128) * 256);
  }
  return out;
}

std::vector<std::shared_ptr<IAudioBuffer>> VirtualAudioDevice::LiveBuffers() const {
  std::lock_guard<std::mutex> lock(list_mutex_);
  std::vector<std::shared_ptr<IAudioBuffer>> out;
  // Expired entries are skipped but stay in the list.
  for (const auto& w : created_buffers_)
    if (auto b = w.lock()) out.push_back(std::move(b));
  return out;
}

}  // namespace velmora
