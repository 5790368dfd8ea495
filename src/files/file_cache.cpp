// The whole-file cache: 32 slots replaced round robin, matched by file name.
#include "files/file_cache.h"

#include <algorithm>

namespace velmora {
namespace {

constexpr uint32_t kFileCacheSlots = 32;

struct FileCacheState {
  CFile Slots[kFileCacheSlots];
  uint32_t Count = 0;  // slots filled so far
  uint32_t Next = 0;   // the slot the next load replaces
};

FileCacheState& Cache() {
  static FileCacheState cache;
  return cache;
}

}  // namespace

CFile* LoadCachedFile(std::u16string_view path, std::u16string_view archive) {
  FileCacheState& c = Cache();
  const std::u16string name = GetFileName(path);
  for (uint32_t i = 0; i < c.Count; ++i) {
    // Only a slot that holds data answers to its name: a failed load leaves none behind.
    CFile& slot = c.Slots[i];
    if (slot.Data && slot.GetFileName() == name) return &slot;
  }
  CFile& slot = c.Slots[c.Next];
  if (slot.Load(path, archive) != 0) return nullptr;
  c.Next = (c.Next + 1) % kFileCacheSlots;
  c.Count = std::min(c.Count + 1, kFileCacheSlots);
  return &slot;
}

void ClearFileCache() {
  FileCacheState& c = Cache();
  for (CFile& slot : c.Slots) {
    slot.Close();
    slot.Path.clear();
  }
  c.Count = 0;
  c.Next = 0;
}

}  // namespace velmora
