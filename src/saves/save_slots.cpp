// Save slot files, their companions and the two rings.
#include "saves/save_slots.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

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
#include "savedata/system_data.h"
#include "saves/scene_list.h"
#include "saves/stage_snapshot.h"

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

// The slot file through its temporary file; the old companion goes just before the rename.
int32_t CommitSlotFile(std::u16string_view path, const SaveSlotRecord& record) {
  const std::string final_disk = DiskPath(path);
  const std::string temp_disk = final_disk + ".tmp";
  CFile file;
  if (file.Open(Utf8ToUtf16(temp_disk), kFileWriteCreate) != 0) {
    Log(u"セーブに失敗しました");
    return 2;
  }
  if (file.Write(kSaveSlotRecordSize, &record) != 0 || file.Flush() != 0) {
    file.Close();
    std::remove(temp_disk.c_str());
    Log(u"セーブに失敗しました");
    return 3;
  }
  file.Close();
  CallCommitHook(0);
  // A slot file must never meet another save's companion.
  DeleteFileIfExists(CompanionPath(path));
  if (std::rename(temp_disk.c_str(), final_disk.c_str()) != 0) {
    std::remove(temp_disk.c_str());
    Log(u"セーブに失敗しました");
    return 3;
  }
  CallCommitHook(1);
  return 0;
}

void QueueCompanion(std::u16string_view path) {
  CAsyncFile& writer = TakeWriter();
  writer.Blocks.clear();
  if (TheSceneList.SaveSceneList(writer) != 0) {
    // Without the scene list the file could not be read: no companion, and the slot refuses to load.
    writer.Blocks.clear();
    return;
  }
  if (Hooks().QueueBacklog) Hooks().QueueBacklog(writer);
  writer.Path = CompanionPath(path);
  writer.Start();
}

int32_t RingSave(int32_t first, uint8_t& index) {
  CaptureStageSnapshot();
  CaptureThumbnail();
  const uint32_t position = index % 10u;
  const int32_t result = SaveGame(GetSaveFilePath(first + static_cast<int32_t>(position)));
  index = static_cast<uint8_t>((position + 1) % 10u);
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

int32_t ReadWholeFile(std::u16string_view path, void* buffer, uint32_t count) {
  if (path.empty()) return 1;
  CFile file;
  if (file.Open(path, kFileRead) != 0) return 2;
  uint32_t read = 0;
  const int32_t result = file.Read(count, buffer, &read);
  file.Close();
  return result == 0 && read == count ? 0 : 2;
}

void WaitForCompanionWriter(std::u16string_view companion_path) {
  const std::u16string wanted = GetAbsolutePath(companion_path);
  for (CAsyncFile& writer : SaveWriterPool)
    if (writer.Busy && GetAbsolutePath(writer.Path) == wanted) writer.Join();
}

int32_t SaveGame(std::u16string_view path) {
  if (path.empty()) return 1;
  WaitForCompanionWriter(CompanionPath(path));
  AccountPlayTime();
  SaveDescription place;
  if (Hooks().DescribeSave) Hooks().DescribeSave(&place);

  auto record = std::make_unique<SaveSlotRecord>();
  std::memset(record.get(), 0, sizeof(SaveSlotRecord));
  std::memcpy(&record->State, &VmState, sizeof(VmStateBlock));
  const size_t units = std::min(place.Text.size(), kSaveTextUnits - 1);
  std::copy_n(place.Text.data(), units, record->Text);
  record->SceneIndex = place.SceneIndex;
  record->ScriptNo = place.ScriptNo;
  record->Position = place.Position;
  if (Hooks().LocalTime) Hooks().LocalTime(record->Time);
  else SystemLocalTime(record->Time);
  CopyThumbnail(*record);

  const int32_t result = CommitSlotFile(path, *record);
  if (result != 0) return result;
  QueueCompanion(path);
  return 0;
}

int32_t LoadGame(std::u16string_view path) {
  if (path.empty()) return 1;
  const std::u16string companion = CompanionPath(path);
  WaitForCompanionWriter(companion);

  CFile slot;
  if (slot.Open(path, kFileRead) != 0) {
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
  if (chunks.Open(companion, kFileRead) != 0) {
    Log(u"ロードできません");
    return 2;
  }

  // The loaded state's own choice flag decides whether the backlog keeps its last record.
  const bool at_choice = record->State.AtChoice == 1;
  TheSceneList.LoadSceneList(chunks);
  if (Hooks().LoadBacklog) Hooks().LoadBacklog(chunks, at_choice);
  chunks.Close();

  std::memcpy(&VmState, &record->State, sizeof(VmStateBlock));
  if (VmState.Particles.Kind != 0 && !ParticleGeometry()) AllocParticleGeometry();
  ClearParticleGeometry();

  int16_t scene = record->SceneIndex;
  if (scene < -1 || scene >= TheSceneList.Count()) {
    Log(u"LoadGame >> snapshot %d outside the %d of the save", scene, TheSceneList.Count());
    scene = -1;
  }
  if (Hooks().ReplayFromSnapshot) Hooks().ReplayFromSnapshot(scene, record->ScriptNo, record->Position);
  if (at_choice) {
    VmState.Pc = VmState.RestartPc;
    if (Hooks().SkipAheadToChoice) Hooks().SkipAheadToChoice();
  }
  // The replay cannot know the numbers that play drew before the save (the file keeps no
  // generator state), so its locals may differ; where it stands at the saved place, the saved
  // ones are what play had there.
  if (VmState.ScriptNo == record->State.ScriptNo && VmState.RestartPc == record->State.RestartPc)
    std::memcpy(VmState.Locals, record->State.Locals, sizeof VmState.Locals);
  VmState.PlayTime = std::min(record->State.PlayTime, kPlayTimeCap);
  PlayTimeBase = CTimer::GetTime();
  return 0;
}

void CaptureThumbnail() {
  auto visual = std::make_shared<CVisual>();
  if (visual->CreateTexture(kThumbnailWidth, kThumbnailHeight, kFormatA8R8G8B8, true) == 0) {
    const DeviceRect rect{0, 0, static_cast<int32_t>(kThumbnailWidth), static_cast<int32_t>(kThumbnailHeight)};
    CaptureScreen(visual.get(), &rect);
  }
  if (CVisualSlots* slots = CVisualSlots::Current()) slots->Set(kThumbnailSlot, visual);
}

int32_t AutoSave() { return RingSave(kAutoSaveFirst, SystemData.AutoSaveIndex); }
int32_t QuickSaveRing() { return RingSave(kQuickSaveFirst, SystemData.QuickSaveIndex); }

int32_t NewestQuickSave() {
  const int32_t p = static_cast<int32_t>(CheckedQuickSaveIndex(SystemData)) - 1;
  return kQuickSaveFirst + (p < 0 ? 9 : p);
}

}  // namespace velmora
