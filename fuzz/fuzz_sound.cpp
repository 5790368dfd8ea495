// Fuzz target of the sound readers: the voice list file and an Ogg stream decoded and played out
// on the virtual device. The first input byte chooses which one.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/log.h"
#include "base/ustring.h"
#include "files/cfile.h"
#include "platform/audio_virtual.h"
#include "sound/ogg_stream.h"
#include "sound/voice_table.h"

namespace {

std::shared_ptr<velmora::VirtualAudioDevice> Device() {
  static auto d = [] {
    auto v = std::make_shared<velmora::VirtualAudioDevice>();
    v->Create();
    v->CreatePrimaryBuffer();
    v->SetPrimaryFormat({22050, 2, 16});
    v->PlayPrimary();
    return v;
  }();
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmora::SetLogToStderr(false);
  if (size == 0) return 0;
  if (data[0] & 1) {
    velmora::VoiceCharacterTable t;
    std::string error;
    t.Parse(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), &error);
    t.FindVoiceCharacter(data[0]);
    return 0;
  }
  static const std::string path = "/tmp/fuzz_sound_" + std::to_string(getpid()) + ".ogg";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  velmora::CFile file;
  if (file.Open(velmora::Utf8ToUtf16(path), velmora::kFileRead) != 0) return 0;
  auto device = Device();
  velmora::OggStream stream(device);
  stream.SetStagingCapacity(0);  // the smallest staging buffer: exercises the held-back decoding
  if (stream.SetSource(&file, (data[0] >> 1) % 3 + 1) != 0) return 0;
  if (stream.Open() != 0) return 0;
  // Play up to twenty halves' worth; a stream of a broken file ends or keeps playing silence.
  for (int i = 0; i < 600 && stream.IsOpen(); ++i) {
    stream.Update();
    device->Pull(2048);
  }
  stream.Close();
  return 0;
}
