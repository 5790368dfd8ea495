// The scene index entries.
#include "story/history_index.h"

#include "base/ustring.h"

namespace velmora {

// Keeps each title as a fixed-width copy beside its canvas position, so an entry stays readable
// after the record it came from moves or goes.
void CHistoryIndex::Clear() {
  Entries.clear();
  Selected = -1;
}

void CHistoryIndex::Add(std::u16string_view title, int32_t x, int32_t y) {
  HistoryIndexEntry entry{};
  size_t n = 0;
  while (n < title.size() && title[n] != 0) ++n;
  CopyTruncated(entry.Title, kHistoryIndexTitleUnits, title.substr(0, n));
  entry.X = x;
  entry.Y = y;
  Entries.push_back(entry);
}

}  // namespace velmora
