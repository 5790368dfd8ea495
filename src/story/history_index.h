// The scene index: the backlog's table of contents, one entry per record with a title, with the
// row the "Scene List" panel last selected and showed at its top.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velmora {

class CHistory;

constexpr size_t kHistoryIndexTitleUnits = 32;  // 31 units and a zero

struct HistoryIndexEntry {
  char16_t Title[kHistoryIndexTitleUnits];
  int32_t X;
  int32_t Y;
};

class CHistoryIndex {
 public:
  // Erases the entries; Selected := -1 (TopRow is kept).
  void Clear();
  // Copies the title up to its zero (at most 31 units, never half a surrogate pair).
  void Add(std::u16string_view title, int32_t x, int32_t y);

  std::vector<HistoryIndexEntry> Entries;
  int32_t Selected = -1;
  int32_t TopRow = 0;
  CHistory* Owner = nullptr;
  int32_t SavedGlyphCount = 0;
};

}  // namespace velmora
