// The scene list: whole interpreter states taken after every choice and at every scene title,
// the points from which rewinds and loads replay the story, and its chunk in a save's companion
// file (the first chunk: a u32 count, then, when it is not 0, one packed block of the states).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "script/operands.h"
#include "script/vm_state.h"
#include "story/history.h"

namespace velmora {

class CAsyncFile;
class CFile;

class CSceneList {
 public:
  void Clear();
  // Appends a copy, with what live play had then (none: not known): the context, and the record
  // under construction (a name waiting for its message). `continue_page`, `page_start`: the
  // requests to continue the page and to start a full-screen page are pending there (kept in the
  // copy, below). 0 done, 1 out of memory (logged; the list is unchanged).
  int32_t Push(const VmStateBlock& state, const SnapshotContext* context = nullptr, bool continue_page = false,
               const HistoryRecord* pending = nullptr, bool page_start = false);
  int32_t Count() const { return static_cast<int32_t>(Entries.size()); }
  // Keeps the first `count` entries and erases the later ones (the rewinds).
  void KeepFirst(size_t count);
  // The context of entry `index`; null when it is not known (a list read from a save).
  const SnapshotContext* ContextAt(size_t index) const;
  // The record under construction when entry `index` was taken; null when it is not known (a list
  // read from a save: the file has no room for it, and a replay then starts with none).
  const HistoryRecord* PendingAt(size_t index) const;

  // Queues the chunk on `writer`: 0 queued; 3 the writer is busy, or a block could not be
  // queued. A count block without the states that follow it would leave the whole file
  // unreadable, so on a failure after the count was queued every block of the writer is dropped:
  // the caller then starts nothing and no companion file is written.
  int32_t SaveSceneList(CAsyncFile& writer) const;
  // Replaces the list from `file` positioned at the chunk. 0 read; 2 a read failed or the chunk
  // is damaged ("CSceneList::LoadSceneList >> データが読み込めません"), with the list left
  // empty. Counts and sizes are checked against the bytes left in the file before anything is
  // allocated.
  int32_t LoadSceneList(CFile& file);

  // The contexts travel with the states in a block of their own at the end of the companion file
  // (before anything a caller puts behind it): the states' chunk is the system's record and has
  // no room for them. Per entry a u32 known flag (1, or 0 for a context not known), the u32
  // generator state, the 96 i32 globals and the running animations of the five layers (each 28
  // bytes: u32 frames of the zoom, the rotation and the move, f32 scale x and y, u16 angle, i16 x
  // and y, 2 zero bytes); then a u32 entry count and the mark "SCENECX2". A block marked
  // "SCENECX1" (a save made before the animations were kept) has no animations in its entries
  // and reads with none running. Found from the end, so that a file without it (an older save)
  // reads as before and a reader of the chunks in order never meets it.
  // Queues the block (nothing for an empty list): 0 queued, 3 the writer is busy or refuses it.
  int32_t SaveSceneContexts(CAsyncFile& writer) const;
  // Takes the block off the end of `file` (its size limited to before it) into `out`; nothing
  // when the file ends without one. 0 read or none there; 2 a damaged block (logged; the file is
  // left whole and `out` empty).
  static int32_t ReadSceneContexts(CFile& file, std::vector<std::optional<SnapshotContext>>* out);
  // The full-screen pages kept at scene titles inside a page travel in a block of their own, put
  // before the contexts' block and found from the end in the same way once that block is taken
  // off: per entry a u32 known flag (1, or 0 for no page); a known page's i32 height, origin x and
  // y, and last run's end x and y, its u32 step count, and per step a u8 kind (0 text, 1 newline,
  // 2 glyphs cleared, 3 new page), a u8 of flags (1 continued, 2 centred), the u16 newline count
  // and the u32 count of the text's units, then the units; then the u32 size of the entries, a u32
  // entry count and the mark "SCENEPG1". Written only when a snapshot keeps a page.
  int32_t SaveScenePages(CAsyncFile& writer) const;
  // As ReadSceneContexts: `out` gets one page per entry (not known where none was kept), or
  // nothing when the file ends without the block; 2 a damaged block (logged; `out` empty).
  static int32_t ReadScenePages(CFile& file, std::vector<FullScreenPageLog>* out);
  // The contexts read with the states: kept when there is one for each entry, else dropped (the
  // replays then start from the first generator state over the live globals). `pages`, when it
  // has one for each entry, go into the contexts.
  void AdoptContexts(std::vector<std::optional<SnapshotContext>> contexts,
                     std::vector<FullScreenPageLog> pages = {});

  std::vector<VmStateBlock> Entries;
  // Beside Entries, in memory only (the file holds the states alone): entry i's context, when
  // i < Contexts.size() and it is set.
  std::vector<std::optional<SnapshotContext>> Contexts;
  // The same for entry i's record under construction.
  std::vector<std::optional<HistoryRecord>> Pending;
};

// The chunk through any block queue; SaveSceneList binds it to the writer. `add(data, size,
// pack)` queues one block (0 queued), `drop()` removes every block queued for the file. Results
// as SaveSceneList (without the busy check).
template <typename Add, typename Drop>
int32_t QueueSceneListChunk(const std::vector<VmStateBlock>& entries, Add&& add, Drop&& drop);

// The one list of the program.
// The main thread pushes and saves; while the look-ahead runs, its
// worker pushes and cuts and the main thread only runs the frame step.
extern CSceneList TheSceneList;

// TheSceneList.Push with the calling thread's generator state, SystemData's globals and the
// animations running on the stage layers' parts in PartsTable (the interpreter's snapshots at
// choices and scene titles), the record under construction and the interpreter's pending requests
// to continue the page and to start a full-screen page.
// `page`: the full-screen page shown there (a scene title inside a page), or null.
void PushSceneSnapshot(const VmStateBlock& state, const FullScreenPageLog* page = nullptr);
// PushSceneSnapshot of the live state VmState once its stage snapshot is captured, with the
// pictures that a transition still running is taking away forgotten in the copy
// (ForgetPicturesTakenAway): a scene title comes without waiting for the stage.
void PushLiveSceneSnapshot(const FullScreenPageLog* page = nullptr);

// A text_continue before a menu's item taken or a scene title asks the next message to continue
// the page, past the snapshot taken there; the state has no field for the request, so the
// snapshot keeps it in bit 1 of its MessageContinued (bit 0 stays the flag of the last message
// shown). The stored states keep their layout, and a live state never has the bit.
constexpr uint8_t kSnapshotContinuesPage = 0x02;
// Takes the request out of a state restored from a snapshot: true when it was pending there.
bool TakeSnapshotContinueRequest(VmStateBlock& restored);
// So with the request to start a full-screen page (a title in full-screen text after nvl_on or
// nvl_newpage and before the page's first message, whose backlog record is the page's start):
// bit 2.
constexpr uint8_t kSnapshotStartsPage = 0x04;
bool TakeSnapshotPageStartRequest(VmStateBlock& restored);

void LogSceneListQueueFailure(uint32_t count, bool too_large);

template <typename Add, typename Drop>
int32_t QueueSceneListChunk(const std::vector<VmStateBlock>& entries, Add&& add, Drop&& drop) {
  const uint32_t count = static_cast<uint32_t>(entries.size());
  const uint64_t bytes = static_cast<uint64_t>(entries.size()) * kVmStateSize;
  if (entries.size() > UINT32_MAX || bytes > UINT32_MAX) {
    LogSceneListQueueFailure(count, true);
    return 3;
  }
  if (add(&count, static_cast<uint32_t>(sizeof(count)), static_cast<uint8_t>(0)) != 0) return 3;
  if (count == 0) return 0;
  if (add(entries.data(), static_cast<uint32_t>(bytes), static_cast<uint8_t>(1)) != 0) {
    // A count without its states would make the whole file unreadable.
    LogSceneListQueueFailure(count, false);
    drop();
    return 3;
  }
  return 0;
}

}  // namespace velmora
