// The scene list and its chunk of the companion file.
#include "story/scene_list.h"

#include <memory>
#include <new>

#include "base/log.h"
#include "files/async_file.h"
#include "files/cfile.h"
#include "files/lzss.h"
#include "savedata/system_data.h"

namespace velmora {

CSceneList TheSceneList;

namespace {

constexpr const char16_t* kLoadFailed = u"CSceneList::LoadSceneList >> データが読み込めません";

// LZSS turns every 2 packed bytes into at most 18 (plus one flag byte per 8 items), so n packed
// bytes never unpack to more than 9 n.
constexpr uint64_t kLzssMaxExpansion = 9;

}  // namespace

void CSceneList::Clear() {
  Entries.clear();
  Contexts.clear();
}

int32_t CSceneList::Push(const VmStateBlock& state, const SnapshotContext* context) {
  try {
    // Entries filled by other means have no context.
    Contexts.resize(Entries.size());
    Contexts.reserve(Entries.size() + 1);
    Entries.push_back(state);
  } catch (const std::bad_alloc&) {
    Log(u"PushSceneSnapshot >> メモリが確保できません");
    return 1;
  }
  if (context) Contexts.emplace_back(*context);
  else Contexts.emplace_back();
  return 0;
}

void CSceneList::KeepFirst(size_t count) {
  if (count < Entries.size()) Entries.resize(count);
  if (count < Contexts.size()) Contexts.resize(count);
}

const SnapshotContext* CSceneList::ContextAt(size_t index) const {
  if (index >= Entries.size() || index >= Contexts.size() || !Contexts[index]) return nullptr;
  return &*Contexts[index];
}

int32_t CSceneList::SaveSceneList(CAsyncFile& writer) const {
  if (writer.Busy.load()) return 3;
  return QueueSceneListChunk(
      Entries, [&writer](const void* data, uint32_t size, uint8_t pack) { return writer.AddData(data, size, pack); },
      [&writer] { writer.Blocks.clear(); });
}

void LogSceneListQueueFailure(uint32_t count, bool too_large) {
  if (too_large) Log(u"CSceneList::SaveSceneList >> %u snapshots do not fit one block", count);
  else Log(u"CSceneList::SaveSceneList >> the snapshots cannot be queued; the companion file is not written");
}

int32_t CSceneList::LoadSceneList(CFile& file) {
  Clear();
  auto fail = [this]() {
    Log(kLoadFailed);
    Clear();
    return 2;
  };
  uint32_t count = 0;
  uint32_t got = 0;
  if (file.Read(sizeof(count), &count, &got) != 0 || got != sizeof(count)) return fail();
  if (count == 0) return 0;
  uint32_t packed = 0;
  if (file.Read(sizeof(packed), &packed, &got) != 0 || got != sizeof(packed)) return fail();

  // Untrusted sizes: the packed bytes must lie in the file and be able to unpack to the states,
  // before anything is allocated (64-bit arithmetic, so no product wraps).
  const uint64_t position = file.Tell();
  const uint64_t left = file.Size > position ? file.Size - position : 0;
  const uint64_t unpacked = static_cast<uint64_t>(count) * kVmStateSize;
  if (packed == 0 || packed > left || unpacked > static_cast<uint64_t>(packed) * kLzssMaxExpansion ||
      unpacked > UINT32_MAX)
    return fail();

  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[packed]);
  std::unique_ptr<LzssState> state(new (std::nothrow) LzssState);
  if (!data || !state) return fail();
  try {
    Entries.assign(count, VmStateBlock{});
  } catch (const std::bad_alloc&) {
    return fail();
  }
  if (file.Read(packed, data.get(), &got) != 0 || got != packed) return fail();
  // The decoder never reads past the packed bytes; a stream too short for every state leaves
  // the list empty rather than holding half-filled states.
  if (LzssDecode(reinterpret_cast<uint8_t*>(Entries.data()), data.get(), packed, *state,
                 static_cast<uint32_t>(unpacked)) != 0)
    return fail();
  return 0;
}

void PushSceneSnapshot(const VmStateBlock& state) {
  const SnapshotContext context = CaptureSnapshotContext(SystemData.Globals);
  TheSceneList.Push(state, &context);
}

}  // namespace velmora
