// Save slot files: saveNNN.sav (SaveSlotRecord: date, the describing backlog line, a thumbnail,
// where to replay from, the whole interpreter state) and its companion saveNNN.dat (the scene
// list and the backlog, written by a background writer); the automatic and quick rings and the
// play-time accounting.
//
// A save is crash-safe at every instant: whenever the process or the machine stops, the slot
// loads as the previous save or as the new one, whole. Both files of a save carry its generation
// number (the slot record in its two reserved words at 0x6C8E and 0x6C92, the companion in a
// 16-byte trailer after its chunks), and a load takes only the companion of the slot's
// generation. A save writes "<slot>.tmp" at once; its writer then writes the new companion under
// a name of its own ("<companion>.new"), puts the slot file in place (the moment the new save
// takes over) and only then renames the companion over the old one. Every file is flushed to
// the device and renamed into place with its folder flushed. A slot without a generation (saved
// before generations were kept) loads with a companion without a trailer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
  uint16_t GenerationLow;              // reserved word: low half of the save's generation, 0 none
  uint16_t ScriptNo;
  uint16_t GenerationHigh;             // reserved word: high half of the generation
  uint32_t Position;  // the statement to replay to
  VmStateBlock State;
};
static_assert(sizeof(SaveSlotRecord) == kSaveSlotRecordSize);
static_assert(offsetof(SaveSlotRecord, Time) == 0x0000);
static_assert(offsetof(SaveSlotRecord, Text) == 0x000C);
static_assert(offsetof(SaveSlotRecord, Thumbnail) == 0x008C);
static_assert(offsetof(SaveSlotRecord, SceneIndex) == 0x6C8C);
static_assert(offsetof(SaveSlotRecord, GenerationLow) == 0x6C8E);
static_assert(offsetof(SaveSlotRecord, ScriptNo) == 0x6C90);
static_assert(offsetof(SaveSlotRecord, GenerationHigh) == 0x6C92);
static_assert(offsetof(SaveSlotRecord, Position) == 0x6C94);
static_assert(offsetof(SaveSlotRecord, State) == 0x6C98);

// The clock of the slot files. Unbound: the system's local time.
struct SaveSlotHooks {
  // Year, month, day, hour, minute, second.
  std::function<void(uint16_t out[6])> LocalTime;
};
void SetSaveSlotHooks(SaveSlotHooks hooks);
const SaveSlotHooks& GetSaveSlotHooks();

// GetSaveDir followed by "save%03d.sav".
std::u16string GetSaveFilePath(int32_t number);
// The same path with everything from its last "." replaced by ".dat".
std::u16string CompanionPath(std::u16string_view slot_path);

// The generation of a save (0: saved before generations were kept).
uint32_t SlotGeneration(const SaveSlotRecord& record);
constexpr uint32_t kCompanionTrailerSize = 16;

// Reads exactly `count` bytes from the start of the file, after a save still being written on
// it has finished. 0 read; 1 empty path; 2 it cannot be opened or holds fewer bytes.
int32_t ReadWholeFile(std::u16string_view path, void* buffer, uint32_t count);

// Waits for the writer of a save still being written on the slot file `slot_path`.
void WaitForSaveWriter(std::u16string_view slot_path);

// 0 saved (both files of the new save in place; the companion's writer is waited for, so that
// its failure is the caller's too); 1 empty path; 2 the file cannot be created; 3 a write, flush
// or rename of either file failed or the companion cannot be queued (the previous save stays).
int32_t SaveGame(std::u16string_view path);
// 0 loaded; 1 empty path; 2 the slot file or its companion cannot be opened; 3 the slot file
// cannot be read or is shorter than one record. Nothing changes on a failure. A load reads the
// save (ReadSavedGame), replays the story to its place (ReplayToSavedPlace) and settles what the
// replay cannot know (SettleLoadedState).
int32_t LoadGame(std::u16string_view path);

// What the slot file of a save read back: its record, and the snapshot to replay from (-1 when the
// record names none the companion holds).
struct LoadedSave {
  std::unique_ptr<SaveSlotRecord> Record;
  int16_t Scene = -1;
};
// The first step of a load: the slot file and its companion read into the scene list, the backlog
// (keeping its last record when the saved state has a choice open) and VmState, with the parts
// snapshots cleared and the particle buffer made ready. LoadGame's results; nothing changes on a
// failure.
int32_t ReadSavedGame(std::u16string_view path, LoadedSave* out);
// The look-ahead's replay from the save's snapshot to its statement, then, for a state saved at an
// open choice, the skip ahead to that choice from the statement's start.
void ReplayToSavedPlace(const LoadedSave& save);
// The saved locals where the replay stands at the saved place (a file without its snapshots'
// generator states replays from the first one and may draw other numbers), and the saved play
// time from now on.
void SettleLoadedState(const SaveSlotRecord& record);

// A 96 x 72 A8R8G8B8 capture of the back buffer into visual slot 46 (an empty visual there when
// it cannot be made).
void CaptureThumbnail();
// The automatic save: stage snapshot, thumbnail, SaveGame on 801 + the ring index, which then
// advances; a failed save is logged and leaves the index. SaveGame's result.
int32_t AutoSave();
// The quick ring without the question: as AutoSave on 901 + the quick index; with
// `capture_thumbnail` false the thumbnail already in slot 46 is saved.
int32_t QuickSaveRing(bool capture_thumbnail = true);
// The file number of the newest quick save (the position before the quick index).
int32_t NewestQuickSave();

// One ring position as the search for the ring's newest save sees it.
struct RingSlotStamp {
  bool Present = false;  // a slot file of a whole record
  uint16_t Time[6] = {};  // SaveSlotRecord.Time
  uint32_t Generation = 0;
};
constexpr int32_t kRingSize = 10;
// The position of the newest save of a ring, -1 when it holds none. The latest date wins; of the
// saves of that second, the last of a run of positions (the ring fills them in order); when the
// whole ring shares the second, the position before the first drop of the generations (the one a
// lap reached last), or the last position when they are all equal.
int32_t NewestRingPosition(const RingSlotStamp (&ring)[kRingSize]);
// Each ring's next position taken from its files on disk, at every start (the system data holds
// the positions of the last clean end only): the position after the newest save (the first when
// there is none), so that the next save takes the oldest place and none of the player's ring
// saves is written over first.
void RingPositionsFromDisk();

// Tests: called with stage 0 when the slot's temporary file is complete (the old pair untouched,
// on the saving thread), stage 1 when the new companion is in place under its own name, stage 2
// when the new slot file is in place and stage 3 when the companion has its own name (stages 1 to
// 3 on the writer's thread).
void SetSaveCommitHookForTests(std::function<void(int stage)> hook);

}  // namespace velmora
