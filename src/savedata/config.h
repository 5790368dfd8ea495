// The window configuration file config.dat: full screen or windowed, and the window's position.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

constexpr uint32_t kConfigSize = 40;

// Stored raw as config.dat, 40 bytes, little-endian. A new record is all zero: windowed at (0, 0).
// A position off every screen is the window code's concern.
struct Config {
  uint8_t Fullscreen = 0;          // 1 full screen, 0 windowed
  uint8_t Reserved1[3] = {};       // 0
  int32_t WindowX = 0;             // left edge of the window in screen pixels
  int32_t WindowY = 0;             // top edge
  uint8_t Reserved12[28] = {};     // 0

  // 0 ok; 1 empty path; 2 the file cannot be opened ("Config >> ロードに失敗しました").
  // Reads up to 40 bytes of the loose file over the record; a shorter file fills only what it has.
  // A file that is empty, short, long or holds bytes no window state has is damaged: logged in one
  // line with what is wrong with it and moved aside (KeepDamagedFile), so that the next write
  // leaves a sound file. One that holds no window state (a reserved byte set) gives nothing: the
  // record is a new one; a full-screen flag other than 0 or 1 is read as 0 (windowed).
  static int32_t Load(Config& config, std::u16string_view path);
  // 0 ok; 1 empty path; 2 the file cannot be written ("Config >> セーブに失敗しました"). The
  // 40 bytes go to a temporary file that is renamed into place.
  static int32_t Save(const Config& config, std::u16string_view path);
};

static_assert(sizeof(Config) == kConfigSize);
static_assert(offsetof(Config, Fullscreen) == 0);
static_assert(offsetof(Config, Reserved1) == 1);
static_assert(offsetof(Config, WindowX) == 4);
static_assert(offsetof(Config, WindowY) == 8);
static_assert(offsetof(Config, Reserved12) == 12);

// Why `size` bytes of a file cannot be taken whole as a window state (`bytes` holds the first
// min(size, 40)); empty when they can. `*usable` is set false when nothing of them is to be used.
std::string ConfigDamage(const uint8_t* bytes, uint64_t size, bool* usable = nullptr);

// The save folder (ending in a separator, as the save folder functions give it) + "config.dat".
std::u16string GetConfigPath(std::u16string_view save_folder);

}  // namespace velmora
