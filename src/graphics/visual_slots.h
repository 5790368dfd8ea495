// The 64 visual slots that parts name their pictures by: slot n (0-31) is shown, slot n + 32
// receives the next picture for n; and the numbered-picture loaders vis_read / vis_read_palchg.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "graphics/visual.h"

namespace velmora {

constexpr int32_t kVisualSlotCount = 64;
constexpr int32_t kVisualPendingOffset = 32;

class CVisualSlots {
 public:
  CVisualSlots() = default;
  ~CVisualSlots();
  CVisualSlots(const CVisualSlots&) = delete;
  CVisualSlots& operator=(const CVisualSlots&) = delete;

  // The visual in a slot; empty when the slot is empty or the index is outside 0-63.
  std::shared_ptr<CVisual> Get(int32_t index) const;
  // Stores a visual (empty reference: empties the slot) when the index is 0-63.
  void Set(int32_t index, std::shared_ptr<CVisual> visual);
  void Release(int32_t index);
  // Exchanges two different slots, both 0-63.
  void Swap(int32_t a, int32_t b);
  // When slot n + 32 holds a visual, it moves into n and n + 32 becomes empty.
  void Commit(int32_t n);

  // The table the picture loaders fill (the application object's); null when none.
  static CVisualSlots* Current();
  static void SetCurrent(CVisualSlots* slots);

 private:
  std::array<std::shared_ptr<CVisual>, kVisualSlotCount> slots_;
};

// Raised by every change of what any slot table holds (a set, a release, a swap, a commit, another
// current table): the renderer knows from it that parts may show other pictures.
uint64_t VisualSlotChanges();

// "VIS\VIS%05d.op2" for a picture number.
std::u16string PicturePath(int32_t number);

// Loads picture `number` into slot n + 32 of the current table (no colour filter / with one).
// A failed load is logged and leaves the slot as it was; n outside -32..31 drops the picture.
void vis_read(int32_t n, int32_t number);
void vis_read_palchg(int32_t n, int32_t number, int32_t filter);
// The same into a given table.
void vis_read(CVisualSlots& slots, int32_t n, int32_t number);
void vis_read_palchg(CVisualSlots& slots, int32_t n, int32_t number, int32_t filter);

}  // namespace velmora
