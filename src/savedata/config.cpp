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
  bool usable = true;
  const std::string damage = ConfigDamage(bytes, read < kConfigSize ? read : size, &usable);
  // A file that holds no window state gives nothing: the window opens as on a first start. The
  // record written back at the next return to the title or the quit is then a sound file.
  if (usable) std::memcpy(&config, bytes, read);
  else config = Config{};
  if (config.Fullscreen > 1) config.Fullscreen = 0;
  if (damage.empty()) return 0;
  std::u16string kept;
  if (KeepDamagedFile(path, &kept)) Log(u"Config >> %s %s; kept as %s", path, damage, kept);
  else Log(u"Config >> %s %s; it cannot be kept aside as %s", path, damage, kept);
  return 0;
}

std::string ConfigDamage(const uint8_t* bytes, uint64_t size, bool* usable) {
  char text[128];
  if (usable) *usable = true;
  const uint64_t covered = size < kConfigSize ? size : kConfigSize;
  // Whatever the window did, the reserved bytes are 0 and the full-screen flag is 0 or 1.
  for (size_t at = 0; at < covered; ++at) {
    const bool reserved = (at >= offsetof(Config, Reserved1) && at < offsetof(Config, WindowX)) ||
                          at >= offsetof(Config, Reserved12);
    if (!reserved || bytes[at] == 0) continue;
    if (usable) *usable = false;
    std::snprintf(text, sizeof text, "holds no window state (byte %zu is %02X, not 00): the window opens windowed at (0, 0)",
                  at, bytes[at]);
    return text;
  }
  if (covered > 0 && bytes[offsetof(Config, Fullscreen)] > 1) {
    std::snprintf(text, sizeof text, "holds a value out of its range: Config.Fullscreen is %u, not 0 or 1: its default 0",
                  bytes[offsetof(Config, Fullscreen)]);
    return text;
  }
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
