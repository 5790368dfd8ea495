// The backlog store: every name line, message, choice and scene title shown since the story
// started, as fixed 352-byte records stacked on one 720-pixel-wide canvas, with the voices to
// replay and the snapshot and script position each record is reached again from. The records are
// written byte for byte into the history chunk of a save's companion file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "story/history_index.h"

namespace velmora {

struct VmStateBlock;
class CFile;
class CAsyncFile;

constexpr uint32_t kHistoryRecordSize = 352;
constexpr size_t kHistoryNameUnits = 24;   // 23 units and a zero
constexpr size_t kHistoryTextUnits = 128;  // 127 units and a zero
constexpr size_t kHistoryVoices = 8;
constexpr size_t kHistoryWorkUnits = 256;  // an added text is first cut to 255 units
constexpr int32_t kHistoryCanvasWidth = 720;

// Record kinds: 0x80 marks a record with a title (and a scene-index entry), 0x02 a choice.
enum : uint8_t {
  kHistoryMessage = 0x01,
  kHistoryChoice = 0x02,
  kHistoryNvl = 0x04,
  kHistoryNvlPage = 0x08,
  kHistoryTitled = 0x80,
  kHistoryTitledChoice = 0x82,
  kHistorySceneTitle = 0x81,
};

// Kinds of the text handed to CHistory::AddMessage.
enum : int32_t { kHistoryAddSceneTitle = -1, kHistoryAddMessage = 0, kHistoryAddName = 1 };

// Stored record (file format), little-endian; reserved bytes are 0.
struct HistoryRecord {
  uint8_t HasName;                    // 1 when the record carries a speaker name
  uint8_t Reserved001;
  char16_t Name[kHistoryNameUnits];   // speaker name; the title in a record with Kind flag 0x80
  char16_t Text[kHistoryTextUnits];   // the text as shown, markup included
  uint16_t Voices[kHistoryVoices];    // voice numbers to replay (0 none)
  uint8_t VoiceCount;                 // 0 to 8
  uint8_t VoicesTogether;             // 1 all at once, 0 one after another
  uint8_t Kind;
  uint8_t Reserved145;
  int16_t SceneIndex;                 // snapshot index the record is reached again from, -1 none
  uint16_t ScriptNo;
  uint16_t Reserved14a;
  uint32_t Position;                  // the statement's restart offset in the script
  int32_t X;                          // always 0
  int32_t Y;                          // top on the canvas
  int32_t Width;                      // always 720
  int32_t Height;                     // height on the canvas
};

static_assert(sizeof(HistoryRecord) == kHistoryRecordSize);
static_assert(offsetof(HistoryRecord, HasName) == 0);
static_assert(offsetof(HistoryRecord, Reserved001) == 1);
static_assert(offsetof(HistoryRecord, Name) == 2);
static_assert(offsetof(HistoryRecord, Text) == 50);
static_assert(offsetof(HistoryRecord, Voices) == 306);
static_assert(offsetof(HistoryRecord, VoiceCount) == 322);
static_assert(offsetof(HistoryRecord, VoicesTogether) == 323);
static_assert(offsetof(HistoryRecord, Kind) == 324);
static_assert(offsetof(HistoryRecord, Reserved145) == 325);
static_assert(offsetof(HistoryRecord, SceneIndex) == 326);
static_assert(offsetof(HistoryRecord, ScriptNo) == 328);
static_assert(offsetof(HistoryRecord, Reserved14a) == 330);
static_assert(offsetof(HistoryRecord, Position) == 332);
static_assert(offsetof(HistoryRecord, X) == 336);
static_assert(offsetof(HistoryRecord, Y) == 340);
static_assert(offsetof(HistoryRecord, Width) == 344);
static_assert(offsetof(HistoryRecord, Height) == 348);

// The rectangle of the canvas the backlog screen shows.
struct HistoryView {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};

// The measured height of a text (the message layout's final pen y minus its top) in the
// interpreter state the record is added with (full-screen mode, escape names, text state), so it
// breaks lines as the layout did. Bound by the message code to the text engine's measuring
// operation; tests bind their own.
using HistoryMeasureFn = int32_t (*)(std::u16string_view text, const VmStateBlock& state);
void SetHistoryMeasure(HistoryMeasureFn measure);

class CHistory {
 public:
  CHistory();
  CHistory(const CHistory&) = delete;
  CHistory& operator=(const CHistory&) = delete;

  void Clear();
  // kind: 1 name line (waits in PendingHistoryRecord for its message), 0 message, -1 scene title.
  void AddMessage(const char16_t* text, uint32_t length, int32_t kind, const uint16_t* voices, uint8_t voice_count,
                  const VmStateBlock& state);
  // A message that continues the page: extends the last record (after a choice or a scene title,
  // whose lines are no message's, it is a record of its own).
  void AppendToLast(const char16_t* text, uint32_t length, uint16_t voice, const VmStateBlock& state);
  void AddChoiceOption(const char16_t* text, uint32_t length, bool first);
  // title: nullptr for a choice without a title (an empty text is a title).
  void AddChoiceResult(const char16_t* title, const char16_t* text, uint32_t length, const VmStateBlock& state);
  // The record that describes the current place of `live`. With no such record a zeroed record
  // (zeroed again at every call) is returned, so callers may use and write into it unchecked. A
  // full-screen page begun whose first line has not come yet is a place of its own: its start,
  // reached from the newest snapshot, with the last line read as its text.
  HistoryRecord& GetSaveRecord(const VmStateBlock& live);
  HistoryRecord& GetSaveRecord();  // of VmState
  bool HasChoice() const;
  // Erases the records from the first whose SceneIndex is `scene_index` (none: nothing), sets
  // the canvas height to the kept records' heights, and rebuilds the scene index (a rewind).
  void CutFromScene(int32_t scene_index);
  // The scene index anew from the records with a title (selection -1).
  void RebuildIndex();
  // The history chunk of a companion file. 0 ok; 2 failure (logged, and the backlog is left
  // empty). `at_choice`: the live state has a choice open (the last record is then kept).
  // `place_scene`: the snapshot the save's place is reached from; a place reached from a snapshot
  // taken after the last record (a full-screen page an item began, its first line not come yet)
  // lies past that record, which play does not make again: it is kept too.
  int32_t LoadHistory(CFile& file, bool at_choice, int32_t place_scene = -1);
  int32_t LoadHistory(CFile& file);  // with VmState.AtChoice
  // 0 queued, 1 backlog empty (nothing queued), 3 writer busy or out of memory.
  int32_t SaveHistory(CAsyncFile& writer);

  uint8_t BacklogOpen = 0;
  std::vector<HistoryRecord> Records;
  HistoryRecord PendingChoice{};
  uint32_t CanvasHeight = 0;
  HistoryView View;
  CHistoryIndex Index;

 private:
  void StampPlace(HistoryRecord& record, const VmStateBlock& state) const;
  void PlaceOnCanvas(HistoryRecord& record);
  HistoryRecord empty_record_{};
  HistoryRecord page_place_{};
};

// The one backlog of the program and the record under construction.
extern CHistory TheHistory;
extern HistoryRecord PendingHistoryRecord;

// A full-screen name: the record under construction has a name and is of the page's kind (a new
// page or its continuation, by NvlPageStart).
void MarkPendingFullScreenName();

}  // namespace velmora
