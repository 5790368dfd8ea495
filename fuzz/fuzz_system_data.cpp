// Fuzzes the system data and configuration loaders: any file loads over the defaults (a damaged
// one moved aside whole, a sound one read as it is), the checked readers give values in range,
// and what is written back is a sound file that the next load reads silently as it is.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/ustring.h"
#include "files/paths.h"
#include "savedata/config.h"
#include "savedata/system_data.h"

using namespace velmora;

namespace {
const std::string& Folder() {
  static const std::string& folder = *new std::string([] {
    SetLogToStderr(false);
    std::string f = std::filesystem::temp_directory_path().string() + "/velmora-fuzz-sysdata-" + std::to_string(getpid());
    std::filesystem::create_directories(f);
    SetBaseDirectory(Utf8ToUtf16(f));
    return f;
  }());
  return folder;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t input_size) {
  const std::string in = Folder() + "/save000.sav";
  const std::string out = Folder() + "/copy.sav";
  // Inputs stay short; an odd first byte stretches the input by repetition to a file around the
  // block's size (shorter, equal or longer), so whole and oversized files are met too.
  std::vector<uint8_t> file(input, input + input_size);
  if (input_size >= 2 && (input[0] & 1)) {
    size_t target = kSystemDataSize - 128 + input[1];
    while (file.size() < target) file.push_back(input[file.size() % input_size]);
  }
  const uint8_t* data = file.data();
  const size_t size = file.size();
  {
    std::ofstream f(in, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  SystemDataBlock defaults;
  SetSystemDataDefaults(defaults);
  const std::string kept = in + ".bad";
  std::filesystem::remove(kept);
  const SystemDataFile found = InitSystemData(Utf8ToUtf16(in));
  // A damaged file is moved aside whole, a sound one stays where it was and is read as it is.
  if (found == SystemDataFile::kMissing) __builtin_trap();
  const uint8_t* block = reinterpret_cast<const uint8_t*>(&SystemData);
  if (found == SystemDataFile::kDamaged) {
    if (std::filesystem::exists(in) || ReadAll(kept) != file) __builtin_trap();
    std::filesystem::remove(kept);
  } else {
    if (std::filesystem::exists(kept) || size != kSystemDataSize) __builtin_trap();
    if (std::memcmp(block, data, kSystemDataSize) != 0) __builtin_trap();
  }
  if (CheckedFontFace(SystemData).size() > 31) __builtin_trap();
  int32_t slot = CheckedLastSaveSlot(SystemData);
  if (slot < -1 || slot > 99) __builtin_trap();
  if (CheckedAutoSaveIndex(SystemData) > 9 || CheckedQuickSaveIndex(SystemData) > 9) __builtin_trap();
  if (CheckedTextStyle(SystemData) > 2 || CheckedVolume(SystemData.BgmVolume) > 100) __builtin_trap();
  // What is written back is a sound file: read again, silently and byte for byte.
  if (SaveSystemData(Utf8ToUtf16(in)) != 0) __builtin_trap();
  std::vector<uint8_t> written = ReadAll(in);
  if (written.size() != kSystemDataSize || std::memcmp(written.data(), block, kSystemDataSize) != 0) __builtin_trap();
  if (InitSystemData(Utf8ToUtf16(in)) != SystemDataFile::kRead || std::filesystem::exists(kept)) __builtin_trap();
  if (std::memcmp(written.data(), block, kSystemDataSize) != 0) __builtin_trap();

  {
    std::ofstream f(in, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Config config;
  if (Config::Load(config, Utf8ToUtf16(in)) != 0) __builtin_trap();
  std::filesystem::remove(kept);
  if (config.Fullscreen > 1) __builtin_trap();
  if (Config::Save(config, Utf8ToUtf16(out)) != 0) __builtin_trap();
  written = ReadAll(out);
  if (written.size() != kConfigSize || std::memcmp(written.data(), &config, kConfigSize) != 0) __builtin_trap();
  Config again;
  if (Config::Load(again, Utf8ToUtf16(out)) != 0 || std::memcmp(&again, &config, kConfigSize) != 0) __builtin_trap();
  if (std::filesystem::exists(out + ".bad")) __builtin_trap();
  return 0;
}
