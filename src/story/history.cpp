// The backlog store and its history chunk.
#include "story/history.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "base/log.h"
#include "base/ustring.h"
#include "files/async_file.h"
#include "files/cfile.h"
#include "files/lzss.h"
#include "script/vm_state.h"
#include "story/scene_list.h"

namespace velmora {

CHistory TheHistory;
HistoryRecord PendingHistoryRecord{};

namespace {

HistoryMeasureFn g_measure = nullptr;

constexpr char16_t kChoicePrefix[] = u"≪選択肢≫||";

int32_t Measure(std::u16string_view text, const VmStateBlock& state) { return g_measure ? g_measure(text, state) : 0; }

std::u16string_view FieldText(const char16_t* field, size_t capacity) {
  return std::u16string_view(field, BoundedLength(field, capacity));
}

// Copies `length` units of an added text into the 256-unit working buffer: at most 255 units,
// never the first half of a surrogate pair alone, and up to the first zero unit.
std::u16string_view WorkCopy(const char16_t* text, uint32_t length, char16_t (&buffer)[kHistoryWorkUnits]) {
  std::memset(buffer, 0, sizeof(buffer));
  if (!text || length == 0) return {};
  size_t n = std::min<size_t>(length, kHistoryWorkUnits - 1);
  size_t used = CopyTruncated(buffer, kHistoryWorkUnits, std::u16string_view(text, n));
  if (used == n && n < length && n > 0 && buffer[n - 1] >= 0xD800 && buffer[n - 1] <= 0xDBFF) buffer[--used] = 0;
  return FieldText(buffer, kHistoryWorkUnits);
}

// Appends `text` to a zero-terminated field, cut to the field and never splitting a pair.
void AppendField(char16_t* field, size_t capacity, std::u16string_view text) {
  size_t used = BoundedLength(field, capacity);
  if (used + 1 >= capacity) {
    field[capacity - 1] = 0;
    return;
  }
  CopyTruncated(field + used, capacity - used, text);
}

void SetField(char16_t* field, size_t capacity, std::u16string_view text) { CopyTruncated(field, capacity, text); }

// A loaded field is untrusted: it must end in a zero within its width, and the unit before that
// zero must not be half a surrogate pair.
void TerminateField(char16_t* field, size_t capacity) {
  size_t n = BoundedLength(field, capacity);
  if (n >= capacity) n = capacity - 1;
  if (n > 0 && field[n - 1] >= 0xD800 && field[n - 1] <= 0xDBFF) --n;
  for (size_t i = n; i < capacity; ++i) field[i] = 0;
}

}  // namespace

void SetHistoryMeasure(HistoryMeasureFn measure) { g_measure = measure; }

void MarkPendingFullScreenName() {
  PendingHistoryRecord.HasName = 1;
  PendingHistoryRecord.Kind = NvlPageStart.load() ? kHistoryNvlPage : kHistoryNvl;
}

CHistory::CHistory() {
  Index.Owner = this;
  Index.Selected = -1;
}

void CHistory::Clear() {
  Records.clear();
  Index.Clear();
  CanvasHeight = 0;
  View = HistoryView{};
}

void CHistory::StampPlace(HistoryRecord& record, const VmStateBlock& state) const {
  // The record is reached again from the newest snapshot.
  record.SceneIndex = static_cast<int16_t>(TheSceneList.Count() - 1);
  record.ScriptNo = state.ScriptNo;
  record.Position = state.RestartPc;
}

void CHistory::PlaceOnCanvas(HistoryRecord& record) {
  record.X = 0;
  record.Y = static_cast<int32_t>(CanvasHeight);
  record.Width = kHistoryCanvasWidth;
  CanvasHeight += static_cast<uint32_t>(record.Height);
}

void CHistory::AddMessage(const char16_t* text, uint32_t length, int32_t kind, const uint16_t* voices,
                          uint8_t voice_count, const VmStateBlock& state) {
  char16_t buffer[kHistoryWorkUnits];
  std::u16string_view work = WorkCopy(text, length, buffer);
  HistoryRecord& pending = PendingHistoryRecord;

  if (kind == kHistoryAddSceneTitle)
    pending.Kind = kHistorySceneTitle;
  else if (state.NvlMode)
    pending.Kind = NvlPageStart.load() ? kHistoryNvlPage : kHistoryNvl;
  else
    pending.Kind = kHistoryMessage;

  if (kind == kHistoryAddName) {
    // The name waits for its message; a later name replaces it.
    if (length != 0) {
      SetField(pending.Name, kHistoryNameUnits, work);
      pending.Height = Measure(FieldText(pending.Name, kHistoryNameUnits), state);
      pending.HasName = 1;
    }
    return;
  }

  SetField(pending.Text, kHistoryTextUnits, work);
  if (voice_count != 0 && voices) {
    uint8_t n = std::min<uint8_t>(voice_count, kHistoryVoices);
    for (uint8_t i = 0; i < n; ++i) pending.Voices[i] = voices[i];
    pending.VoiceCount = n;
    pending.VoicesTogether = n > 1 ? 1 : 0;
  }
  pending.Height += Measure(FieldText(pending.Text, kHistoryTextUnits), state) + 16;
  PlaceOnCanvas(pending);
  StampPlace(pending, state);
  if (pending.Kind == kHistorySceneTitle) {
    Index.Add(work, 0, pending.Y);
    SetField(pending.Name, kHistoryNameUnits, work);
  }
  Records.push_back(pending);
  pending = HistoryRecord{};
}

void CHistory::AppendToLast(const char16_t* text, uint32_t length, uint16_t voice, const VmStateBlock& state) {
  if (Records.empty()) return;
  // A page continued past a menu's item taken or a scene title goes on after their lines, which
  // are no message's: a record of its own. A choice's line is made before the snapshot of its
  // item taken, and a jump back from a later record cuts the backlog from that snapshot's first
  // record: the continuation, glued onto the choice's line, would be cut with it and made again
  // onto the line before.
  if (Records.back().Kind & (kHistoryChoice | kHistoryTitled)) {
    AddMessage(text, length, kHistoryAddMessage, &voice, voice != 0 ? 1 : 0, state);
    return;
  }
  HistoryRecord& last = Records.back();
  int32_t before = Measure(FieldText(last.Text, kHistoryTextUnits), state);
  char16_t buffer[kHistoryWorkUnits];
  AppendField(last.Text, kHistoryTextUnits, WorkCopy(text, length, buffer));
  if (last.VoiceCount < kHistoryVoices) {
    last.Voices[last.VoiceCount] = voice;
    if (voice != 0) ++last.VoiceCount;
  }
  int32_t after = Measure(FieldText(last.Text, kHistoryTextUnits), state);
  // Heights grow or shrink by the difference; u32 canvas arithmetic wraps by intent.
  last.Height += after - before;
  CanvasHeight += static_cast<uint32_t>(after - before);
  StampPlace(last, state);
  // A name given before this line was given to it: the record it continues keeps the page's
  // first speaker, and the name is used up with the line, never carried onto the next record
  // (which a load, starting with no record under construction, would not give it).
  PendingHistoryRecord = HistoryRecord{};
}

void CHistory::AddChoiceOption(const char16_t* text, uint32_t length, bool first) {
  if (first) {
    PendingChoice.Kind = kHistoryChoice;
    SetField(PendingChoice.Text, kHistoryTextUnits, kChoicePrefix);
  }
  char16_t buffer[kHistoryWorkUnits];
  AppendField(PendingChoice.Text, kHistoryTextUnits, WorkCopy(text, length, buffer));
  // The line break is added only whole: a lone "|" would be shown as text.
  if (BoundedLength(PendingChoice.Text, kHistoryTextUnits) + 2 < kHistoryTextUnits)
    AppendField(PendingChoice.Text, kHistoryTextUnits, u"||");
}

void CHistory::AddChoiceResult(const char16_t* title, const char16_t* text, uint32_t length,
                               const VmStateBlock& state) {
  HistoryRecord record{};
  char16_t title_buffer[kHistoryWorkUnits];
  std::u16string_view title_text;
  if (title) {
    title_text = WorkCopy(title, static_cast<uint32_t>(std::char_traits<char16_t>::length(title)), title_buffer);
    record.Kind = kHistoryTitledChoice;
    SetField(record.Name, kHistoryNameUnits, title_text);
  } else {
    record.Kind = kHistoryChoice;
  }
  SetField(record.Text, kHistoryTextUnits, kChoicePrefix);
  char16_t buffer[kHistoryWorkUnits];
  AppendField(record.Text, kHistoryTextUnits, WorkCopy(text, length, buffer));
  record.Height = Measure(FieldText(record.Text, kHistoryTextUnits), state) + 16;
  PlaceOnCanvas(record);
  StampPlace(record, state);
  Records.push_back(record);
  if (title) Index.Add(title_text, record.X, record.Y);
}

HistoryRecord& CHistory::GetSaveRecord(const VmStateBlock& live) {
  if (live.NvlMode) {
    // After nvl_on or nvl_newpage, or an item taken on a page: the page's first line, which names
    // its start once it comes, is not written yet.
    if (NvlPageStart.load()) {
      page_place_ = Records.empty() ? HistoryRecord{} : Records.back();
      StampPlace(page_place_, live);
      return page_place_;
    }
    for (auto it = Records.rbegin(); it != Records.rend(); ++it)
      if (it->Kind == kHistoryNvlPage) return *it;
  } else if (live.AtChoice) {
    if (!Records.empty()) {
      PendingChoice.SceneIndex = Records.back().SceneIndex;
      PendingChoice.ScriptNo = Records.back().ScriptNo;
      PendingChoice.Position = Records.back().Position;
    }
    return PendingChoice;
  } else if (!Records.empty()) {
    return Records.back();
  }
  // Nothing describes the place: a zeroed record, so a save gets an empty caption and no target.
  empty_record_ = HistoryRecord{};
  return empty_record_;
}

HistoryRecord& CHistory::GetSaveRecord() { return GetSaveRecord(VmState); }

bool CHistory::HasChoice() const {
  return std::any_of(Records.begin(), Records.end(), [](const HistoryRecord& r) { return (r.Kind & kHistoryChoice) != 0; });
}

void CHistory::CutFromScene(int32_t scene_index) {
  uint64_t height = 0;
  size_t keep = Records.size();
  for (size_t i = 0; i < Records.size(); ++i) {
    if (Records[i].SceneIndex == scene_index) {
      keep = i;
      break;
    }
    // A damaged height from a save must not wrap the canvas.
    if (Records[i].Height > 0) height += static_cast<uint32_t>(Records[i].Height);
  }
  if (keep < Records.size()) {
    Records.resize(keep);
    CanvasHeight = height > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(height);
  }
  RebuildIndex();
}

void CHistory::RebuildIndex() {
  Index.Clear();
  for (const HistoryRecord& r : Records)
    if (r.Kind & kHistoryTitled) Index.Add(FieldText(r.Name, kHistoryNameUnits), r.X, r.Y);
}

int32_t CHistory::LoadHistory(CFile& file, bool at_choice, int32_t place_scene) {
  Clear();
  auto fail = [this](const char16_t* why) {
    Log(u"CHistory::LoadHistory >> %s", why);
    Clear();
    return 2;
  };
  uint32_t head[3] = {0, 0, 0};  // canvas height, count, packed size
  uint32_t got = 0;
  if (file.Read(sizeof(head), head, &got) != 0 || got != sizeof(head)) return fail(u"データが読み込めません");
  uint32_t canvas = head[0];
  uint32_t count = head[1];
  uint32_t packed = head[2];

  // A damaged file may hold any values: the packed data must lie in the file, and the records
  // must be what so many packed bytes can expand to (at most 18 bytes from every 2, plus the
  // flag bytes), before anything is allocated.
  uint64_t position = file.Tell();
  uint64_t left = file.Size > position ? file.Size - position : 0;
  uint64_t unpacked = static_cast<uint64_t>(count) * kHistoryRecordSize;
  if (packed > left) return fail(u"データが読み込めません");
  if (count == 0 || packed == 0) {
    if (count != 0 || packed != 0) return fail(u"データが壊れています");
  } else if (unpacked > static_cast<uint64_t>(packed) * 9 || unpacked > UINT32_MAX) {
    return fail(u"データが壊れています");
  }

  if (count != 0) {
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[packed]);
    std::unique_ptr<LzssState> state(new (std::nothrow) LzssState);
    if (!data || !state) return fail(u"メモリが確保できません");
    try {
      Records.assign(count, HistoryRecord{});
    } catch (const std::bad_alloc&) {
      return fail(u"メモリが確保できません");
    }
    if (file.Read(packed, data.get(), &got) != 0 || got != packed) return fail(u"データが読み込めません");
    if (LzssDecode(reinterpret_cast<uint8_t*>(Records.data()), data.get(), packed, *state,
                   static_cast<uint32_t>(unpacked)) != 0)
      return fail(u"データが壊れています");
  }
  CanvasHeight = canvas;

  for (HistoryRecord& r : Records) {
    if (r.VoiceCount > kHistoryVoices) r.VoiceCount = kHistoryVoices;
    TerminateField(r.Name, kHistoryNameUnits);
    TerminateField(r.Text, kHistoryTextUnits);
  }
  // The save's own message makes its record anew when the game resumes.
  if (!at_choice && !Records.empty() && Records.back().SceneIndex >= place_scene) {
    CanvasHeight -= static_cast<uint32_t>(Records.back().Height);
    Records.pop_back();
  }
  RebuildIndex();
  return 0;
}

int32_t CHistory::LoadHistory(CFile& file) { return LoadHistory(file, VmState.AtChoice != 0); }

int32_t CHistory::SaveHistory(CAsyncFile& writer) {
  if (Records.empty()) return 1;
  if (writer.Busy.load()) return 3;
  uint32_t canvas = CanvasHeight;
  if (writer.AddData(&canvas, sizeof(canvas), 0) != 0) return 3;
  if (writer.Busy.load()) return 3;
  uint32_t count = static_cast<uint32_t>(Records.size());
  if (writer.AddData(&count, sizeof(count), 0) != 0) return 3;
  uint64_t bytes = static_cast<uint64_t>(count) * kHistoryRecordSize;
  if (bytes > UINT32_MAX) return 3;
  return writer.AddData(Records.data(), static_cast<uint32_t>(bytes), 1) == 0 ? 0 : 3;
}

}  // namespace velmora
