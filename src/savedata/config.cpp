// config.dat: the window state, read and written raw.
#include "savedata/config.h"

#include <cstring>

#include "base/log.h"
#include "savedata/save_file.h"

namespace velmora {

int32_t Config::Load(Config& config, std::u16string_view path) {
  if (path.empty()) return 1;
  uint8_t bytes[kConfigSize];
  uint32_t read = 0;
  if (ReadSaveFile(path, bytes, kConfigSize, &read) != 0) {
    Log(u"Config >> ロードに失敗しました");
    return 2;
  }
  std::memcpy(&config, bytes, read);
  return 0;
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
