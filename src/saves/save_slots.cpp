// Save slot files, their companions and the two rings.
#include "saves/save_slots.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "app/timer.h"
#include "base/log.h"
#include "base/ustring.h"
#include "files/async_file.h"
#include "files/cfile.h"
#include "files/paths.h"
#include "graphics/particles.h"
#include "graphics/screen_capture.h"
#include "graphics/visual.h"
#include "graphics/visual_slots.h"
#include "lookahead/rewinds.h"
#include "savedata/system_data.h"
#include "story/history.h"
#include "story/scene_list.h"
#include "story/stage_snapshot.h"

namespace velmora {
namespace {

SaveSlotHooks& Hooks() {
  static SaveSlotHooks hooks;
  return hooks;
}

std::function<void(int)>& CommitHook() {
  static std::function<void(int)> hook;
  return hook;
}

void CallCommitHook(int stage) {
  if (CommitHook()) CommitHook()(stage);
}

void SystemLocalTime(uint16_t out[6]) {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  out[0] = static_cast<uint16_t>(t.tm_year + 1900);
  out[1] = static_cast<uint16_t>(t.tm_mon + 1);
  out[2] = static_cast<uint16_t>(t.tm_mday);
  out[3] = static_cast<uint16_t>(t.tm_hour);
  out[4] = static_cast<uint16_t>(t.tm_min);
  out[5] = static_cast<uint16_t>(t.tm_sec);
}

std::string DiskPath(std::u16string_view path) { return ResolveOnDisk(GetAbsolutePath(path)); }

// The companion's trailer: this mark, then the generation and its complement (u32 each).
constexpr uint8_t kCompanionMark[8] = {'S', 'A', 'V', 'E', 'G', 'E', 'N', '1'};

// The files of one slot on disk, worked out once per save or load.
struct SlotFiles {
  std::string slot;       // saveNNN.sav
  std::string companion;  // saveNNN.dat
  std::string SlotTemp() const { return slot + ".tmp"; }
  // The new companion under its own name until the slot file that refers to it is in place.
  std::string Pending() const { return companion + ".new"; }
};

SlotFiles ResolveSlot(std::u16string_view path) { return {DiskPath(path), DiskPath(CompanionPath(path))}; }

// The slot file each writer of the pool is finishing a save of (used on the main thread only).
std::string& WriterSlot(const CAsyncFile& writer) {
  static std::string slots[kSaveWriterCount];
  return slots[&writer - SaveWriterPool];
}

void WaitForSlotDisk(const std::string& slot_disk) {
  for (CAsyncFile& writer : SaveWriterPool)
    if (writer.Busy && WriterSlot(writer) == slot_disk) writer.Join();
}

uint32_t U32At(const uint8_t* p) {
  return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// `count` bytes at `offset` of the loose file `disk` (a negative offset counts from its end).
// false: no such file, or it holds fewer bytes there.
bool ReadDiskBytes(const std::string& disk, int64_t offset, void* out, uint32_t count, uint64_t* size = nullptr) {
  std::FILE* f = std::fopen(disk.c_str(), "rb");
  if (!f) return false;
  bool ok = ::fseeko(f, 0, SEEK_END) == 0;
  const off_t end = ok ? ::ftello(f) : -1;
  const int64_t at = offset < 0 ? end + offset : offset;
  ok = end >= 0 && at >= 0 && at + int64_t{count} <= end && ::fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0 &&
       std::fread(out, 1, count, f) == count;
  std::fclose(f);
  if (ok && size) *size = static_cast<uint64_t>(end);
  return ok;
}

// The generation of the slot file on disk; 0 when there is none, it is short or has none.
uint32_t SlotFileGeneration(const std::string& disk) {
  uint64_t size = 0;
  uint8_t words[6];
  if (!ReadDiskBytes(disk, offsetof(SaveSlotRecord, GenerationLow), words, sizeof words, &size) ||
      size < kSaveSlotRecordSize)
    return 0;
  return (words[0] | uint32_t{words[1]} << 8) | (words[4] | uint32_t{words[5]} << 8) << 16;
}

// The generation a trailer names; false when the bytes are no trailer.
bool TrailerGeneration(const uint8_t trailer[kCompanionTrailerSize], uint32_t* generation) {
  if (std::memcmp(trailer, kCompanionMark, sizeof kCompanionMark) != 0) return false;
  const uint32_t value = U32At(trailer + 8);
  if (U32At(trailer + 12) != ~value || value == 0) return false;
  *generation = value;
  return true;
}

enum class Companion { kMissing, kUnmarked, kMarked };

Companion CompanionFileGeneration(const std::string& disk, uint32_t* generation) {
  uint8_t trailer[kCompanionTrailerSize];
  if (!ReadDiskBytes(disk, -int64_t{kCompanionTrailerSize}, trailer, sizeof trailer)) {
    struct stat st;
    return ::lstat(disk.c_str(), &st) == 0 ? Companion::kUnmarked : Companion::kMissing;
  }
  return TrailerGeneration(trailer, generation) ? Companion::kMarked : Companion::kUnmarked;
}

// Before a slot is saved again, a save stopped part-way is finished or undone: a companion still
// under its own name is renamed over the old one when the slot file already is its save's, and
// removed when it is not. The slot's generation in *current; false when a companion the slot
// needs cannot take its name.
bool SettleSlot(const SlotFiles& files, uint32_t* current) {
  *current = SlotFileGeneration(files.slot);
  const std::string pending = files.Pending();
  uint32_t generation = 0;
  const Companion found = CompanionFileGeneration(pending, &generation);
  if (found == Companion::kMissing) return true;
  if (found == Companion::kMarked && *current != 0 && generation == *current)
    return RenameIntoPlace(pending, files.companion) == 0;
  std::remove(pending.c_str());
  return true;
}

// The companion of the slot's generation, open and limited to its chunks: the one under its own
// name first (a save stopped before it was renamed), then saveNNN.dat. A slot without a generation
// takes a saveNNN.dat without a trailer.
bool OpenCompanion(const SlotFiles& files, uint32_t generation, CFile& file) {
  const std::string candidates[2] = {files.Pending(), files.companion};
  for (const std::string& disk : candidates) {
    if (generation == 0 && &disk == &candidates[0]) continue;
    if (file.Open(Utf8ToUtf16(disk), kFileRead) != 0) continue;
    uint8_t trailer[kCompanionTrailerSize];
    uint32_t found = 0;
    uint32_t read = 0;
    const bool marked = file.Size >= kCompanionTrailerSize && file.Seek(file.Size - kCompanionTrailerSize) == 0 &&
                        file.Read(kCompanionTrailerSize, trailer, &read) == 0 && read == kCompanionTrailerSize &&
                        TrailerGeneration(trailer, &found);
    const bool match = generation == 0 ? !marked : marked && found == generation;
    if (match && (!marked || file.LimitTo(file.Size - kCompanionTrailerSize) == 0) && file.Seek(0) == 0) return true;
    file.Close();
  }
  Log(u"LoadGame >> no companion of generation %u", generation);
  return false;
}

// The play time of the live state up to now; the base restarts from now.
void AccountPlayTime() {
  const uint32_t now = CTimer::GetTime();
  const uint32_t elapsed = now - PlayTimeBase.load();  // the clock wraps: a difference
  const uint64_t total = uint64_t{VmState.PlayTime} + elapsed;
  VmState.PlayTime = static_cast<uint32_t>(std::min<uint64_t>(total, kPlayTimeCap));
  PlayTimeBase = now;
}

void CopyThumbnail(SaveSlotRecord& record) {
  CVisualSlots* slots = CVisualSlots::Current();
  std::shared_ptr<CVisual> visual = slots ? slots->Get(kThumbnailSlot) : nullptr;
  if (!visual || visual->GetFormat() != kFormatA8R8G8B8) return;  // other formats would not fit the record
  uint32_t w = 0, h = 0;
  visual->GetSize(&w, &h);
  if (w != kThumbnailWidth || h != kThumbnailHeight) return;
  if (visual->CopyBits(record.Thumbnail, kThumbnailPitch, kThumbnailWidth, kThumbnailHeight) != 0)
    std::memset(record.Thumbnail, 0, sizeof record.Thumbnail);
}

CAsyncFile& TakeWriter() {
  if (CAsyncFile* idle = FindIdleSaveWriter()) return *idle;
  SaveWriterPool[0].Join();
  return SaveWriterPool[0];
}

// The slot file's new record, whole and on the device, beside the slot file.
int32_t WriteSlotTemp(const SlotFiles& files, const SaveSlotRecord& record) {
  const int32_t rc = WriteSyncedFile(files.SlotTemp(), &record, kSaveSlotRecordSize);
  if (rc != 0) {
    Log(u"セーブに失敗しました");
    return rc == 1 ? 2 : 3;
  }
  CallCommitHook(0);
  return 0;
}

// On the writer's thread, once the new companion is written under its own name: the slot file
// goes in place (the new save takes over), then the companion takes its name. true: the new save
// is the slot's.
bool FinishSave(const SlotFiles& files, int32_t result) {
  if (result != kAsyncWritten) {
    std::remove(files.SlotTemp().c_str());
    Log(u"セーブに失敗しました");
    return false;
  }
  CallCommitHook(1);
  if (RenameIntoPlace(files.SlotTemp(), files.slot) != 0) {
    std::remove(files.SlotTemp().c_str());
    std::remove(files.Pending().c_str());
    Log(u"セーブに失敗しました");
    return false;
  }
  CallCommitHook(2);
  // Failing here loses nothing: the slot file finds its companion under the companion's own name.
  if (RenameIntoPlace(files.Pending(), files.companion) != 0)
    Log(u"SaveGame >> the companion keeps the name %s", files.Pending());
  CallCommitHook(3);
  return true;
}

// Writes the companion of `generation` and the rest of the save on a writer and waits for it, so
// that the caller learns whether the slot holds the new save. false: it holds the previous one
// and the slot's temporary file is gone.
bool WriteCompanion(const SlotFiles& files, uint32_t generation) {
  CAsyncFile& writer = TakeWriter();
  writer.Blocks.clear();
  auto refuse = [&] {
    writer.Blocks.clear();
    std::remove(files.SlotTemp().c_str());
    return false;
  };
  // Without the scene list the file could not be read.
  if (TheSceneList.SaveSceneList(writer) != 0) return refuse();
  TheHistory.SaveHistory(writer);
  if (TheSceneList.SaveScenePages(writer) != 0) Log(u"SaveGame >> the snapshots' full-screen pages are not saved");
  // Without them the save still loads; its replays then start from the first generator state.
  if (TheSceneList.SaveSceneContexts(writer) != 0) Log(u"SaveGame >> the snapshots' generator states are not saved");
  uint8_t trailer[kCompanionTrailerSize];
  std::memcpy(trailer, kCompanionMark, sizeof kCompanionMark);
  for (int i = 0; i < 4; ++i) {
    trailer[8 + i] = static_cast<uint8_t>(generation >> (8 * i));
    trailer[12 + i] = static_cast<uint8_t>(~generation >> (8 * i));
  }
  if (writer.AddData(trailer, sizeof trailer, 0) != 0) return refuse();
  writer.Path = Utf8ToUtf16(files.Pending());
  writer.DiskPath = files.Pending();
  auto saved = std::make_shared<std::atomic<bool>>(false);
  writer.Finish = [files, saved](int32_t result) { *saved = FinishSave(files, result); };
  WriterSlot(writer) = files.slot;
  // A writer that cannot start has already finished the save as failed.
  if (writer.Start() != 0) return false;
  writer.Join();
  return *saved;
}

int32_t RingSave(int32_t first, uint8_t& index, bool capture_thumbnail) {
  CaptureStageSnapshot();
  if (capture_thumbnail) CaptureThumbnail();
  const uint32_t position = index % 10u;
  const int32_t number = first + static_cast<int32_t>(position);
  const int32_t result = SaveGame(GetSaveFilePath(number));
  // A failed save leaves the ring where it was: the position still holds the save before it.
  if (result == 0) index = static_cast<uint8_t>((position + 1) % 10u);
  else Log(u"RingSave >> save%03d.sav failed (%d); the ring stays at %u", number, result, position);
  return result;
}

}  // namespace

void SetSaveSlotHooks(SaveSlotHooks hooks) { Hooks() = std::move(hooks); }
const SaveSlotHooks& GetSaveSlotHooks() { return Hooks(); }
void SetSaveCommitHookForTests(std::function<void(int stage)> hook) { CommitHook() = std::move(hook); }

std::u16string GetSaveFilePath(int32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "save%03d.sav", number);
  return GetSaveDir() + Utf8ToUtf16(name);
}

std::u16string CompanionPath(std::u16string_view slot_path) {
  const size_t dot = slot_path.rfind(u'.');
  const size_t sep = slot_path.find_last_of(u"/\\");
  std::u16string base(slot_path);
  // A dot in a folder name is no extension.
  if (dot != std::u16string_view::npos && (sep == std::u16string_view::npos || dot > sep)) base.resize(dot);
  return base + u".dat";
}

uint32_t SlotGeneration(const SaveSlotRecord& record) {
  return record.GenerationLow | uint32_t{record.GenerationHigh} << 16;
}

int32_t ReadWholeFile(std::u16string_view path, void* buffer, uint32_t count) {
  if (path.empty()) return 1;
  WaitForSaveWriter(path);
  CFile file;
  if (file.Open(path, kFileRead) != 0) return 2;
  uint32_t read = 0;
  const int32_t result = file.Read(count, buffer, &read);
  file.Close();
  return result == 0 && read == count ? 0 : 2;
}

void WaitForSaveWriter(std::u16string_view slot_path) {
  if (slot_path.empty() || std::none_of(std::begin(SaveWriterPool), std::end(SaveWriterPool),
                                        [](const CAsyncFile& w) { return w.Busy != 0; }))
    return;
  WaitForSlotDisk(DiskPath(slot_path));
}

int32_t SaveGame(std::u16string_view path) {
  if (path.empty()) return 1;
  const SlotFiles files = ResolveSlot(path);
  // A save still being written on this slot is finished first.
  WaitForSlotDisk(files.slot);
  AccountPlayTime();
  // The backlog record that describes the current place gives the caption and the place to replay
  // to.
  const HistoryRecord& place = TheHistory.GetSaveRecord();

  auto record = std::make_unique<SaveSlotRecord>();
  std::memset(record.get(), 0, sizeof(SaveSlotRecord));
  std::memcpy(&record->State, &VmState, sizeof(VmStateBlock));
  const size_t units = std::min(BoundedLength(place.Text, kHistoryTextUnits), kSaveTextUnits - 1);
  std::copy_n(place.Text, units, record->Text);
  record->SceneIndex = place.SceneIndex;
  record->ScriptNo = place.ScriptNo;
  record->Position = place.Position;
  if (Hooks().LocalTime) Hooks().LocalTime(record->Time);
  else SystemLocalTime(record->Time);
  CopyThumbnail(*record);

  uint32_t previous = 0;
  if (!SettleSlot(files, &previous)) {
    Log(u"セーブに失敗しました");
    return 2;
  }
  const uint32_t generation = previous == UINT32_MAX ? 1 : previous + 1;
  record->GenerationLow = static_cast<uint16_t>(generation);
  record->GenerationHigh = static_cast<uint16_t>(generation >> 16);
  if (const int32_t result = WriteSlotTemp(files, *record); result != 0) return result;
  if (!WriteCompanion(files, generation)) {
    Log(u"セーブに失敗しました");
    return 3;
  }
  return 0;
}

int32_t LoadGame(std::u16string_view path) {
  LoadedSave save;
  if (const int32_t result = ReadSavedGame(path, &save); result != 0) return result;
  ReplayToSavedPlace(save);
  SettleLoadedState(*save.Record);
  return 0;
}

int32_t ReadSavedGame(std::u16string_view path, LoadedSave* out) {
  if (path.empty()) return 1;
  const SlotFiles files = ResolveSlot(path);
  WaitForSlotDisk(files.slot);

  CFile slot;
  if (slot.Open(Utf8ToUtf16(files.slot), kFileRead) != 0) {
    Log(u"ロードできません");
    return 2;
  }
  auto record = std::make_unique<SaveSlotRecord>();
  std::memset(record.get(), 0, sizeof(SaveSlotRecord));
  uint32_t read = 0;
  const int32_t read_result = slot.Read(kSaveSlotRecordSize, record.get(), &read);
  slot.Close();
  if (read_result != 0 || read != kSaveSlotRecordSize) {
    Log(u"ロードに失敗しました");
    return 3;
  }
  CFile chunks;
  if (!OpenCompanion(files, SlotGeneration(*record), chunks)) {
    Log(u"ロードできません");
    return 2;
  }

  // The loaded state's own choice flag decides whether the backlog keeps its last record.
  const bool at_choice = record->State.AtChoice == 1;
  std::vector<std::optional<SnapshotContext>> contexts;
  CSceneList::ReadSceneContexts(chunks, &contexts);
  std::vector<FullScreenPageLog> pages;
  CSceneList::ReadScenePages(chunks, &pages);
  TheSceneList.LoadSceneList(chunks);
  TheHistory.LoadHistory(chunks, at_choice, record->SceneIndex);
  chunks.Close();
  TheSceneList.AdoptContexts(std::move(contexts), std::move(pages));

  std::memcpy(&VmState, &record->State, sizeof(VmStateBlock));
  // The loaded state replaces the scene: no copy a screen kept of the old one is put back.
  ClearPartsSnapshots();
  if (VmState.Particles.Kind != 0 && !ParticleGeometry()) AllocParticleGeometry();
  ClearParticleGeometry();

  out->Scene = record->SceneIndex;
  if (out->Scene < -1 || out->Scene >= TheSceneList.Count()) {
    Log(u"LoadGame >> snapshot %d outside the %d of the save", out->Scene, TheSceneList.Count());
    out->Scene = -1;
  }
  out->Record = std::move(record);
  return 0;
}

void ReplayToSavedPlace(const LoadedSave& save) {
  ReplayFromSnapshot(save.Scene, save.Record->ScriptNo, save.Record->Position);
  if (save.Record->State.AtChoice == 1) {
    VmState.Pc = VmState.RestartPc;
    SkipAheadToChoiceOfLoadedState();
  }
}

void SettleLoadedState(const SaveSlotRecord& record) {
  // A save without its snapshots' generator states (an older file) replays from the first one,
  // so its locals may differ; where it stands at the saved place, the saved ones are what play
  // had there.
  if (VmState.ScriptNo == record.State.ScriptNo && VmState.RestartPc == record.State.RestartPc)
    std::memcpy(VmState.Locals, record.State.Locals, sizeof VmState.Locals);
  VmState.PlayTime = std::min(record.State.PlayTime, kPlayTimeCap);
  PlayTimeBase = CTimer::GetTime();
}

void CaptureThumbnail() {
  auto visual = std::make_shared<CVisual>();
  if (visual->CreateTexture(kThumbnailWidth, kThumbnailHeight, kFormatA8R8G8B8, true) == 0) {
    const DeviceRect rect{0, 0, static_cast<int32_t>(kThumbnailWidth), static_cast<int32_t>(kThumbnailHeight)};
    CaptureScreen(visual.get(), &rect);
  }
  if (CVisualSlots* slots = CVisualSlots::Current()) slots->Set(kThumbnailSlot, visual);
}

int32_t NewestRingPosition(const RingSlotStamp (&ring)[kRingSize]) {
  auto later = [](const RingSlotStamp& a, const RingSlotStamp& b) {
    return std::lexicographical_compare(b.Time, b.Time + 6, a.Time, a.Time + 6);
  };
  int32_t latest = -1;
  for (int32_t p = 0; p < kRingSize; ++p)
    if (ring[p].Present && (latest < 0 || later(ring[p], ring[latest]))) latest = p;
  if (latest < 0) return -1;
  bool tied[kRingSize];
  for (int32_t p = 0; p < kRingSize; ++p)
    tied[p] = ring[p].Present && std::equal(ring[p].Time, ring[p].Time + 6, ring[latest].Time);
  // Saves made within one second: the ring wrote them in order, so the newest ends their run.
  int32_t newest = -1;
  for (int32_t p = 0; p < kRingSize; ++p) {
    if (!tied[p] || tied[(p + 1) % kRingSize]) continue;
    if (newest < 0 || ring[p].Generation >= ring[newest].Generation) newest = p;
  }
  if (newest >= 0) return newest;
  // Every position in the same second: each save of a slot raises its generation by one, so the
  // lap that is under way has raised those before the first drop.
  newest = kRingSize - 1;
  for (int32_t p = 0; p < kRingSize; ++p)
    if (ring[p].Generation > ring[(p + 1) % kRingSize].Generation &&
        (newest == kRingSize - 1 || ring[p].Generation > ring[newest].Generation))
      newest = p;
  return newest;
}

void RingPositionsFromDisk() {
  struct Ring {
    int32_t first;
    uint8_t* index;
  } rings[] = {{kAutoSaveFirst, &SystemData.AutoSaveIndex}, {kQuickSaveFirst, &SystemData.QuickSaveIndex}};
  for (const Ring& ring : rings) {
    RingSlotStamp stamps[kRingSize];
    for (int32_t p = 0; p < kRingSize; ++p) {
      const std::string disk = DiskPath(GetSaveFilePath(ring.first + p));
      WaitForSlotDisk(disk);
      uint8_t time[sizeof SaveSlotRecord::Time];
      uint64_t size = 0;
      if (!ReadDiskBytes(disk, offsetof(SaveSlotRecord, Time), time, sizeof time, &size) ||
          size < kSaveSlotRecordSize)
        continue;
      stamps[p].Present = true;
      for (size_t i = 0; i < 6; ++i) stamps[p].Time[i] = static_cast<uint16_t>(time[2 * i] | time[2 * i + 1] << 8);
      stamps[p].Generation = SlotFileGeneration(disk);
    }
    const int32_t newest = NewestRingPosition(stamps);
    *ring.index = static_cast<uint8_t>(newest < 0 ? 0 : (newest + 1) % kRingSize);
  }
}

int32_t AutoSave() { return RingSave(kAutoSaveFirst, SystemData.AutoSaveIndex, true); }
int32_t QuickSaveRing(bool capture_thumbnail) {
  return RingSave(kQuickSaveFirst, SystemData.QuickSaveIndex, capture_thumbnail);
}

int32_t NewestQuickSave() {
  const int32_t p = static_cast<int32_t>(CheckedQuickSaveIndex(SystemData)) - 1;
  return kQuickSaveFirst + (p < 0 ? 9 : p);
}

}  // namespace velmora
