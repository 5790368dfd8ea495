// Save slot files: saveNNN.sav (SaveSlotRecord: date, the describing backlog line, a thumbnail,
// where to replay from, the whole interpreter state) and its companion saveNNN.dat (the scene
// list and the backlog, written by a background writer); the automatic and quick rings and the
// play-time accounting.
//
// A save never loses the previous one: the slot file is written to "<path>.tmp" and renamed into
// place, its companion likewise by its writer. Before a slot is saved or loaded a busy writer on
// its companion is waited for, and the old companion is removed before the new slot file is
// renamed into place, so an interrupted save leaves either the old pair or a slot without a
// companion (which refuses to load) and never a slot paired with another save's companion.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "script/vm_state.h"

namespace velmora {

class CAsyncFile;
class CFile;

constexpr uint32_t kSaveSlotRecordSize = 30696;
constexpr size_t kSaveTextUnits = 64;  // 63 units and a zero
constexpr uint32_t kThumbnailPitch = 384;
constexpr uint32_t kThumbnailBytes = 27648;
constexpr uint32_t kPlayTimeCap = 359940000;  // 99 hours 59 minutes
constexpr int32_t kThumbnailSlot = 46;
constexpr int32_t kAutoSaveFirst = 801;
constexpr int32_t kQuickSaveFirst = 901;

// Stored record (file format), little-endian; reserved bytes are 0.
struct SaveSlotRecord {
  uint16_t Time[6];  // local time: year, month, day, hour, minute, second
  char16_t Text[kSaveTextUnits];
  uint8_t Thumbnail[kThumbnailBytes];  // 96 x 72, blue green red alpha, rows of 384 bytes
  int16_t SceneIndex;                  // snapshot to replay from, -1 none
  uint16_t Reserved6C8E;
  uint16_t ScriptNo;
  uint16_t Reserved6C92;
  uint32_t Position;  // the statement to replay to
  VmStateBlock State;
};
static_assert(sizeof(SaveSlotRecord) == kSaveSlotRecordSize);
static_assert(offsetof(SaveSlotRecord, Time) == 0x0000);
static_assert(offsetof(SaveSlotRecord, Text) == 0x000C);
static_assert(offsetof(SaveSlotRecord, Thumbnail) == 0x008C);
static_assert(offsetof(SaveSlotRecord, SceneIndex) == 0x6C8C);
static_assert(offsetof(SaveSlotRecord, Reserved6C8E) == 0x6C8E);
static_assert(offsetof(SaveSlotRecord, ScriptNo) == 0x6C90);
static_assert(offsetof(SaveSlotRecord, Reserved6C92) == 0x6C92);
static_assert(offsetof(SaveSlotRecord, Position) == 0x6C94);
static_assert(offsetof(SaveSlotRecord, State) == 0x6C98);

// What the backlog record that describes the current place gives a save.
struct SaveDescription {
  std::u16string Text;
  int16_t SceneIndex = -1;
  uint16_t ScriptNo = 0;
  uint32_t Position = 0;
};

// What the slot files need from the layers above: the backlog (its describing record and its
// chunk of the companion), the replay of a loaded save, and the local time. Unbound: no
// description, no backlog chunk, no replay, the system's local time.
struct SaveSlotHooks {
  // CHistory::GetSaveRecord of VmState.
  std::function<void(SaveDescription* out)> DescribeSave;
  // CHistory::SaveHistory: queues the history chunk on the writer.
  std::function<int32_t(CAsyncFile& writer)> QueueBacklog;
  // CHistory::LoadHistory from the companion, with the loaded state's own choice flag.
  std::function<int32_t(CFile& file, bool at_choice)> LoadBacklog;
  // ReplayFromSnapshot: the look-ahead replays from snapshot `scene` to the statement.
  std::function<void(int16_t scene, uint16_t script, uint32_t position)> ReplayFromSnapshot;
  // A state saved at an open choice (Pc already set to RestartPc): load the script
  // VmState.ScriptNo and skip ahead over VmState to the choice (look-ahead mode 1).
  std::function<void()> SkipAheadToChoice;
  // Year, month, day, hour, minute, second.
  std::function<void(uint16_t out[6])> LocalTime;
};
void SetSaveSlotHooks(SaveSlotHooks hooks);
const SaveSlotHooks& GetSaveSlotHooks();

// GetSaveDir followed by "save%03d.sav".
std::u16string GetSaveFilePath(int32_t number);
// The same path with everything from its last "." replaced by ".dat".
std::u16string CompanionPath(std::u16string_view slot_path);

// Reads exactly `count` bytes from the start of the file. 0 read; 1 empty path; 2 it cannot be
// opened or holds fewer bytes.
int32_t ReadWholeFile(std::u16string_view path, void* buffer, uint32_t count);

// Waits for every writer still writing `companion_path`.
void WaitForCompanionWriter(std::u16string_view companion_path);

// 0 saved (companion queued); 1 empty path; 2 the file cannot be created; 3 a write failed.
int32_t SaveGame(std::u16string_view path);
// 0 loaded; 1 empty path; 2 the slot file or its companion cannot be opened; 3 the slot file
// cannot be read or is shorter than one record. Nothing changes on a failure.
int32_t LoadGame(std::u16string_view path);

// A 96 x 72 A8R8G8B8 capture of the back buffer into visual slot 46 (an empty visual there when
// it cannot be made).
void CaptureThumbnail();
// The automatic save: stage snapshot, thumbnail, SaveGame on 801 + the ring index, which then
// advances (also after a failure). SaveGame's result.
int32_t AutoSave();
// The quick ring without the question: as AutoSave on 901 + the quick index; with
// `capture_thumbnail` false the thumbnail already in slot 46 is saved.
int32_t QuickSaveRing(bool capture_thumbnail = true);
// The file number of the newest quick save (the position before the quick index).
int32_t NewestQuickSave();

// Tests: called with stage 0 when the slot's temporary file is complete (the old pair untouched)
// and stage 1 when the new slot file is in place (before its companion's writer starts).
void SetSaveCommitHookForTests(std::function<void(int stage)> hook);

}  // namespace velmora
