// Fuzz target of the music title file: any text either loads 26 titles that each begin with the
// note or fails with every title empty.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "screens/music_room.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmora::CBgmTitleTable table;
  std::string error;
  const int32_t r = table.Parse(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  for (int32_t n = 0; n <= velmora::kMusicTracks + 1; ++n) {
    const std::u16string_view title = table.Title(n);
    const bool in_range = n >= 1 && n <= velmora::kMusicTracks;
    if (r == 0 && in_range && (title.empty() || title.front() != u'\u266A')) std::abort();
    if ((r != 0 || !in_range) && !title.empty()) std::abort();
  }
  if ((r == 0) != error.empty()) std::abort();
  return 0;
}
