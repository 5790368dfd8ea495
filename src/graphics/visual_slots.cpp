// The visual slots and the numbered-picture loaders.
#include "graphics/visual_slots.h"

#include <atomic>
#include <cstdio>

#include "base/log.h"
#include "base/ustring.h"
#include "files/cfile.h"

namespace velmora {

namespace {
CVisualSlots* g_current_slots = nullptr;
// Slot tables also live on the look-ahead's worker.
std::atomic<uint64_t> g_slot_changes{0};
// The count only tells that something changed; relaxed order publishes no slot contents to another
// thread.
void SlotsChanged() { g_slot_changes.fetch_add(1, std::memory_order_relaxed); }
// The cast turns a negative index into a huge one (-1 becomes 4294967295), so one comparison
// covers both ends.
inline bool InRange(int32_t index) { return static_cast<uint32_t>(index) < static_cast<uint32_t>(kVisualSlotCount); }
}  // namespace

CVisualSlots::~CVisualSlots() {
  for (auto& slot : slots_) slot.reset();
  // The current table is not owned, so a dying one withdraws itself; otherwise Current() would
  // return a dangling pointer.
  if (g_current_slots == this) g_current_slots = nullptr;
  SlotsChanged();
}

std::shared_ptr<CVisual> CVisualSlots::Get(int32_t index) const {
  return InRange(index) ? slots_[static_cast<size_t>(index)] : nullptr;
}

void CVisualSlots::Set(int32_t index, std::shared_ptr<CVisual> visual) {
  if (!InRange(index)) return;
  slots_[static_cast<size_t>(index)] = std::move(visual);
  SlotsChanged();
}

void CVisualSlots::Release(int32_t index) {
  if (!InRange(index) || !slots_[static_cast<size_t>(index)]) return;
  slots_[static_cast<size_t>(index)].reset();
  SlotsChanged();
}

void CVisualSlots::Swap(int32_t a, int32_t b) {
  if (!InRange(a) || !InRange(b) || a == b) return;
  slots_[static_cast<size_t>(a)].swap(slots_[static_cast<size_t>(b)]);
  SlotsChanged();
}

// With n = 5, slots 37 and 5 trade places, then the old picture, now in 37, is released.
void CVisualSlots::Commit(int32_t n) {
  if (!InRange(n) || n >= kVisualPendingOffset) return;
  const int32_t pending = n + kVisualPendingOffset;
  // Without this test an empty pending slot would be swapped in and the shown picture released.
  if (!slots_[static_cast<size_t>(pending)]) return;
  Swap(pending, n);
  Release(pending);
}

CVisualSlots* CVisualSlots::Current() { return g_current_slots; }
void CVisualSlots::SetCurrent(CVisualSlots* slots) {
  g_current_slots = slots;
  SlotsChanged();
}

uint64_t VisualSlotChanges() { return g_slot_changes.load(std::memory_order_relaxed); }

std::u16string PicturePath(int32_t number) {
  char buffer[32];
  // Number 42 gives VIS\VIS00042.op2; the width is a minimum, so a longer number keeps all its
  // digits and still fits the buffer.
  std::snprintf(buffer, sizeof buffer, "VIS\\VIS%05d.op2", number);
  return Utf8ToUtf16(buffer);
}

namespace {
// The picture is loaded into a new visual and stored only on success, so a failure or a null table
// leaves the slots untouched.
void LoadIntoSlot(CVisualSlots* slots, int32_t n, int32_t number, int32_t filter, const char16_t* failure) {
  auto visual = std::make_shared<CVisual>();
  if (!slots || visual->Load(PicturePath(number), PictureArchiveName, filter) != 0) {
    Log(failure);
    return;
  }
  // Added in 64 bits because n + 32 could overflow an int32_t. A negative n lands among the shown
  // slots: -32 gives slot 0.
  const int64_t index = int64_t{n} + kVisualPendingOffset;
  if (index >= 0 && index < kVisualSlotCount) slots->Set(static_cast<int32_t>(index), std::move(visual));
}
}  // namespace

void vis_read(CVisualSlots& slots, int32_t n, int32_t number) {
  LoadIntoSlot(&slots, n, number, ColorFilterNone, u"vis_readで失敗");
}
void vis_read_palchg(CVisualSlots& slots, int32_t n, int32_t number, int32_t filter) {
  LoadIntoSlot(&slots, n, number, filter, u"vis_read_palchgで失敗");
}
void vis_read(int32_t n, int32_t number) {
  LoadIntoSlot(CVisualSlots::Current(), n, number, ColorFilterNone, u"vis_readで失敗");
}
void vis_read_palchg(int32_t n, int32_t number, int32_t filter) {
  LoadIntoSlot(CVisualSlots::Current(), n, number, filter, u"vis_read_palchgで失敗");
}

}  // namespace velmora
