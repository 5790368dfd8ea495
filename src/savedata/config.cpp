// config.dat: the window state, read and written raw.
#include "savedata/config.h"

#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "savedata/save_file.h"

namespace velmora {

int32_t Config::Load(Config& config, std::u16string_view path) {
  if (path.empty()) return 1;
  uint8_t bytes[kConfigSize];
  uint32_t read = 0;
  uint32_t size = 0;
  if (ReadSaveFile(path, bytes, kConfigSize, &read, &size) != 0) {
    Log(u"Config >> ロードに失敗しました");
    return 2;
  }
  std::memcpy(&config, bytes, read);
  const std::string damage = ConfigDamage(bytes, read < kConfigSize ? read : size);
  if (!damage.empty()) Log(u"Config >> %s %s", path, damage);
  return 0;
}

std::string ConfigDamage(const uint8_t* bytes, uint64_t size) {
  char text[128];
  if (size == 0) return "is empty: the window opens windowed at (0, 0)";
  if (size < kConfigSize) {
    std::snprintf(text, sizeof text, "is cut short (%llu of %u bytes): what it lacks stays 0",
                  static_cast<unsigned long long>(size), kConfigSize);
    return text;
  }
  if (size > kConfigSize) {
    std::snprintf(text, sizeof text, "is too long (%llu bytes, not %u): its first %u bytes are read",
                  static_cast<unsigned long long>(size), kConfigSize, kConfigSize);
    return text;
  }
  // Whatever the window did, the full-screen flag is 0 or 1 and the reserved bytes are 0.
  if (bytes[offsetof(Config, Fullscreen)] > 1) {
    std::snprintf(text, sizeof text, "holds no window state (byte 0 is %02X, not 00 or 01): read as it is",
                  bytes[offsetof(Config, Fullscreen)]);
    return text;
  }
  for (size_t at = 0; at < kConfigSize; ++at) {
    const bool reserved = (at >= offsetof(Config, Reserved1) && at < offsetof(Config, WindowX)) ||
                          at >= offsetof(Config, Reserved12);
    if (!reserved || bytes[at] == 0) continue;
    std::snprintf(text, sizeof text, "holds no window state (byte %zu is %02X, not 00): read as it is", at, bytes[at]);
    return text;
  }
  return {};
}

int32_t Config::Save(const Config& config, std::u16string_view path) {
  if (path.empty()) return 1;
  if (WriteSaveFile(path, &config, kConfigSize) != 0) {
    Log(u"Config >> セーブに失敗しました");
    return 2;
  }
  return 0;
}

std::u16string GetConfigPath(std::u16string_view save_folder) {
  std::u16string path(save_folder);
  path += u"config.dat";
  return path;
}

}  // namespace velmora
