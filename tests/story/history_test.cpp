// The backlog store: records and their canvas, the limits of the stored texts, the record a save
// takes, and the history chunk written by a real writer and read back, also from damaged files.
#include "story/history.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/ustring.h"
#include "files/async_file.h"
#include "files/cfile.h"
#include "files/lzss.h"
#include "files/paths.h"
#include "script/vm_state.h"
#include "story/scene_list.h"
#include "support/log_capture.h"
#include "support/queued_write.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

// A stand-in for the layout's measure: 30 pixels a line; a line is ended by "||" or by 20 units.
int32_t FakeMeasure(std::u16string_view text, const VmStateBlock& /*state*/) {
  if (text.empty()) return 0;
  int32_t lines = 1;
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'|' && i + 1 < text.size() && text[i + 1] == u'|') {
      ++lines;
      run = 0;
      ++i;
    } else if (++run > 20) {
      ++lines;
      run = 1;
    }
  }
  return 30 * lines;
}

// The scene list holding `count` snapshots (a record's SceneIndex is the newest one's).
void SetSnapshots(int32_t count) {
  TheSceneList.Clear();
  for (int32_t i = 0; i < count; ++i) TheSceneList.Push(VmStateBlock{});
}

std::u16string Field(const char16_t* f, size_t n) { return std::u16string(f, BoundedLength(f, n)); }
std::u16string Name(const HistoryRecord& r) { return Field(r.Name, kHistoryNameUnits); }
std::u16string Text(const HistoryRecord& r) { return Field(r.Text, kHistoryTextUnits); }

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHistoryMeasure(FakeMeasure);
    SetSnapshots(0);
    std::memset(&state_, 0, sizeof(state_));
    NvlPageStart = 0;
    PendingHistoryRecord = HistoryRecord{};
    h_.Clear();
  }
  void TearDown() override {
    SetHistoryMeasure(nullptr);
    TheSceneList.Clear();
  }
  void Name16(std::u16string_view s) { h_.AddMessage(s.data(), static_cast<uint32_t>(s.size()), 1, nullptr, 0, state_); }
  void Msg(std::u16string_view s, std::vector<uint16_t> voices = {}) {
    h_.AddMessage(s.data(), static_cast<uint32_t>(s.size()), 0, voices.data(), static_cast<uint8_t>(voices.size()),
                  state_);
  }
  void Append(std::u16string_view s, uint16_t voice = 0) {
    h_.AppendToLast(s.data(), static_cast<uint32_t>(s.size()), voice, state_);
  }
  // The invariant of the canvas: no gaps, heights summed.
  void ExpectStacked() {
    int32_t y = 0;
    for (const HistoryRecord& r : h_.Records) {
      EXPECT_EQ(r.Y, y);
      EXPECT_EQ(r.X, 0);
      EXPECT_EQ(r.Width, 720);
      y += r.Height;
    }
    EXPECT_EQ(h_.CanvasHeight, static_cast<uint32_t>(y));
  }

  CHistory h_;
  VmStateBlock state_;
};

TEST_F(HistoryTest, NameLineWaitsForItsMessageAndALaterNameReplacesIt) {
  Name16(u"ミナ");
  EXPECT_TRUE(h_.Records.empty());
  EXPECT_EQ(PendingHistoryRecord.HasName, 1);
  Name16(u"カエデ");
  state_.ScriptNo = 7;
  state_.RestartPc = 0x120;
  SetSnapshots(3);
  Msg(u"おはよう");
  ASSERT_EQ(h_.Records.size(), 1u);
  const HistoryRecord& r = h_.Records[0];
  EXPECT_EQ(Name(r), u"カエデ");
  EXPECT_EQ(Text(r), u"おはよう");
  EXPECT_EQ(r.HasName, 1);
  EXPECT_EQ(r.Kind, kHistoryMessage);
  EXPECT_EQ(r.Height, 30 + 30 + 16);
  EXPECT_EQ(r.SceneIndex, 2);
  EXPECT_EQ(r.ScriptNo, 7);
  EXPECT_EQ(r.Position, 0x120u);
  // The pending record starts over.
  HistoryRecord zero{};
  EXPECT_EQ(std::memcmp(&PendingHistoryRecord, &zero, sizeof(zero)), 0);
  // A message without a name: no name, its own height only; an empty scene list gives -1.
  SetSnapshots(0);
  Msg(u"a||b||c");
  EXPECT_EQ(h_.Records[1].HasName, 0);
  EXPECT_EQ(h_.Records[1].Height, 90 + 16);
  EXPECT_EQ(h_.Records[1].SceneIndex, -1);
  ExpectStacked();
}

TEST_F(HistoryTest, KindFollowsTheTextMode) {
  struct Case {
    uint8_t nvl;
    uint8_t page_start;
    uint8_t kind;
  } cases[] = {{0, 0, kHistoryMessage}, {0, 1, kHistoryMessage}, {1, 0, kHistoryNvl}, {1, 1, kHistoryNvlPage}};
  for (const Case& c : cases) {
    state_.NvlMode = c.nvl;
    NvlPageStart = c.page_start;
    Msg(u"x");
    EXPECT_EQ(h_.Records.back().Kind, c.kind) << int(c.nvl) << int(c.page_start);
  }
  NvlPageStart = 0;
}

TEST_F(HistoryTest, VoicesOfMessagesAndContinuations) {
  Msg(u"one", {11});
  EXPECT_EQ(h_.Records[0].VoiceCount, 1);
  EXPECT_EQ(h_.Records[0].VoicesTogether, 0);
  Msg(u"three", {21, 22, 23});
  const HistoryRecord& r = h_.Records[1];
  EXPECT_EQ(r.VoiceCount, 3);
  EXPECT_EQ(r.VoicesTogether, 1);
  EXPECT_EQ(r.Voices[2], 23);
  // Continuations add their voice when it is not 0, while fewer than 8 are held.
  Append(u"+", 0);
  EXPECT_EQ(h_.Records[1].VoiceCount, 3);
  for (uint16_t v = 30; v < 40; ++v) Append(u"+", v);
  EXPECT_EQ(h_.Records[1].VoiceCount, 8);
  EXPECT_EQ(h_.Records[1].Voices[7], 34);
  EXPECT_EQ(h_.Records[1].VoicesTogether, 1);
}

TEST_F(HistoryTest, ContinuedMessageGrowsTheLastRecordAndTheCanvas) {
  Msg(u"first");
  Msg(u"second");
  const int32_t before = h_.Records[1].Height;
  state_.RestartPc = 0x400;
  SetSnapshots(2);
  Append(u"||more||lines");
  EXPECT_EQ(h_.Records[1].Height, before + 60);
  EXPECT_EQ(Text(h_.Records[1]), u"second||more||lines");
  EXPECT_EQ(h_.Records[1].Position, 0x400u);
  EXPECT_EQ(h_.Records[1].SceneIndex, 1);
  ExpectStacked();
  // Nothing to extend in an empty backlog.
  h_.Clear();
  Append(u"lost", 5);
  EXPECT_TRUE(h_.Records.empty());
  EXPECT_EQ(h_.CanvasHeight, 0u);
}

// A name given to a continued line (in the window, or marked in full-screen text) is used up by
// that line: the next message's record carries no name.
TEST_F(HistoryTest, ANameGivenToAContinuedLineIsNotCarriedOntoTheNextRecord) {
  const std::vector<std::pair<const char*, std::function<void()>>> names = {
      {"a window name", [this] { Name16(u"ミナ"); }},
      {"a full-screen name", [] { MarkPendingFullScreenName(); }},
  };
  for (const auto& [what, name] : names) {
    SCOPED_TRACE(what);
    h_.Clear();
    Msg(u"first");
    name();
    Append(u"more");
    Msg(u"next");
    ASSERT_EQ(h_.Records.size(), 2u);
    EXPECT_EQ(Text(h_.Records[0]), u"firstmore");
    EXPECT_EQ(h_.Records[1].HasName, 0);
    EXPECT_EQ(Name(h_.Records[1]), u"");
    EXPECT_EQ(h_.Records[1].Height, 30 + 16);
    ExpectStacked();
  }
}

TEST_F(HistoryTest, ChoicesAndSceneTitles) {
  const std::u16string a = u"右へ行く", b = u"左へ行く";
  h_.AddChoiceOption(a.data(), static_cast<uint32_t>(a.size()), true);
  h_.AddChoiceOption(b.data(), static_cast<uint32_t>(b.size()), false);
  EXPECT_EQ(Text(h_.PendingChoice), u"≪選択肢≫||右へ行く||左へ行く||");
  EXPECT_EQ(h_.PendingChoice.Kind, kHistoryChoice);
  EXPECT_FALSE(h_.HasChoice());

  h_.AddChoiceResult(u"", b.data(), static_cast<uint32_t>(b.size()), state_);
  ASSERT_EQ(h_.Records.size(), 1u);
  EXPECT_EQ(h_.Records[0].Kind, kHistoryTitledChoice);
  EXPECT_EQ(Name(h_.Records[0]), u"");
  EXPECT_EQ(Text(h_.Records[0]), u"≪選択肢≫||左へ行く");
  EXPECT_EQ(h_.Records[0].Height, 60 + 16);
  ASSERT_EQ(h_.Index.Entries.size(), 1u);
  EXPECT_EQ(h_.Index.Entries[0].Title[0], 0);
  EXPECT_TRUE(h_.HasChoice());

  h_.AddChoiceResult(nullptr, a.data(), static_cast<uint32_t>(a.size()), state_);
  EXPECT_EQ(h_.Records[1].Kind, kHistoryChoice);
  EXPECT_EQ(h_.Index.Entries.size(), 1u);

  const std::u16string title = u"第一章　春の雨が降る日に出会った二人";  // 19 units
  const std::u16string title20 = title + u"！";
  h_.AddMessage(title20.data(), static_cast<uint32_t>(title20.size()), -1, nullptr, 0, state_);
  const HistoryRecord& t = h_.Records[2];
  EXPECT_EQ(t.Kind, kHistorySceneTitle);
  EXPECT_EQ(Name(t), title20);
  EXPECT_EQ(Text(t), title20);
  ASSERT_EQ(h_.Index.Entries.size(), 2u);
  EXPECT_EQ(Field(h_.Index.Entries[1].Title, kHistoryIndexTitleUnits), title20);
  EXPECT_EQ(h_.Index.Entries[1].Y, t.Y);
  ExpectStacked();
}

// Every stored text stays terminated within its field and never ends in half a surrogate pair.
TEST_F(HistoryTest, TextsAreCutToTheirFields) {
  const std::u16string pair = u"\U0001F338";  // two units
  struct Case {
    const char* what;
    std::u16string name;
    std::u16string text;
    size_t name_units;
    size_t text_units;
  } cases[] = {
      {"fits", std::u16string(23, u'n'), std::u16string(127, u't'), 23, 127},
      {"too long", std::u16string(40, u'n'), std::u16string(300, u't'), 23, 127},
      {"pair at the name's end", std::u16string(22, u'n') + pair, std::u16string(126, u't') + pair, 22, 126},
      {"pair inside", std::u16string(21, u'n') + pair, std::u16string(125, u't') + pair, 23, 127},
  };
  for (const Case& c : cases) {
    h_.Clear();
    Name16(c.name);
    Msg(c.text);
    const HistoryRecord& r = h_.Records.back();
    EXPECT_EQ(Name(r).size(), c.name_units) << c.what;
    EXPECT_EQ(Text(r).size(), c.text_units) << c.what;
    EXPECT_EQ(r.Name[kHistoryNameUnits - 1], 0) << c.what;
    EXPECT_EQ(r.Text[kHistoryTextUnits - 1], 0) << c.what;
    EXPECT_EQ(Text(r), c.text.substr(0, c.text_units)) << c.what;
  }
  // Appending stops at the field's end, also without splitting a pair.
  h_.Clear();
  Msg(std::u16string(120, u'a'));
  Append(std::u16string(6, u'b') + pair);
  EXPECT_EQ(Text(h_.Records[0]), std::u16string(120, u'a') + std::u16string(6, u'b'));
  Append(u"cc");
  EXPECT_EQ(Text(h_.Records[0]).size(), 127u);
  Append(u"dd");
  EXPECT_EQ(Text(h_.Records[0]).size(), 127u);
  EXPECT_EQ(h_.Records[0].Text[127], 0);
  // A long choice option keeps the prefix and drops a line break that no longer fits whole.
  const std::u16string option(140, u'o');
  h_.AddChoiceOption(option.data(), static_cast<uint32_t>(option.size()), true);
  EXPECT_EQ(Text(h_.PendingChoice).size(), 127u);
  EXPECT_EQ(h_.PendingChoice.Text[126], u'o');
}

TEST_F(HistoryTest, SaveRecordByPlace) {
  // Nothing to describe: a zeroed record, zeroed again after the caller wrote into it.
  HistoryRecord& none = h_.GetSaveRecord(state_);
  HistoryRecord zero{};
  EXPECT_EQ(std::memcmp(&none, &zero, sizeof(zero)), 0);
  none.VoiceCount = 5;
  none.Text[0] = u'x';
  EXPECT_EQ(std::memcmp(&h_.GetSaveRecord(state_), &zero, sizeof(zero)), 0);

  state_.ScriptNo = 3;
  state_.RestartPc = 0x40;
  Msg(u"window");
  EXPECT_EQ(&h_.GetSaveRecord(state_), &h_.Records.back());

  // Full-screen text: the last record that begins a page, else the zeroed record.
  state_.NvlMode = 1;
  EXPECT_EQ(std::memcmp(&h_.GetSaveRecord(state_), &zero, sizeof(zero)), 0);
  NvlPageStart = 1;
  Msg(u"page one");
  NvlPageStart = 0;
  Msg(u"page one, more");
  EXPECT_EQ(Text(h_.GetSaveRecord(state_)), u"page one");
  state_.AtChoice = 1;
  EXPECT_EQ(Text(h_.GetSaveRecord(state_)), u"page one");

  // An open choice: the pending choice with the last record's place.
  state_.NvlMode = 0;
  state_.ScriptNo = 9;
  state_.RestartPc = 0x99;
  Msg(u"before the choice");
  h_.AddChoiceOption(u"A", 1, true);
  HistoryRecord& c = h_.GetSaveRecord(state_);
  EXPECT_EQ(&c, &h_.PendingChoice);
  EXPECT_EQ(c.ScriptNo, 9);
  EXPECT_EQ(c.Position, 0x99u);
  EXPECT_EQ(c.SceneIndex, -1);
}

// History chunks written as a save does and read back.
class HistoryChunkTest : public HistoryTest {
 protected:
  void SetUp() override {
    HistoryTest::SetUp();
    SetBaseDirectory(Utf8ToUtf16(dir_.str()));
  }
  std::u16string PathOf(const char* name) { return Utf8ToUtf16((dir_.path() / name).string()); }
  void WriteFile(const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir_.path() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  int32_t Load(const char* name, bool at_choice, int32_t place_scene = -1) {
    CFile f;
    EXPECT_EQ(f.Open(PathOf(name), kFileRead), 0);
    return h_.LoadHistory(f, at_choice, place_scene);
  }
  // Some records of every kind.
  void Fill() {
    Name16(u"ミナ");
    Msg(u"一つ目", {4});
    h_.AddMessage(u"章", 1, -1, nullptr, 0, state_);
    h_.AddChoiceResult(u"分かれ道", u"右", 1, state_);
    Name16(u"カエデ");
    Msg(u"最後||の文", {1, 2, 3});
  }
  test::TempDir dir_;
};

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A chunk built by hand: head, and an LZSS stream of the records.
std::vector<uint8_t> Chunk(uint32_t canvas, const std::vector<HistoryRecord>& records) {
  std::vector<uint8_t> out;
  const uint32_t size = static_cast<uint32_t>(records.size() * sizeof(HistoryRecord));
  std::vector<uint8_t> packed(LzssMaxPackedSize(size) + 16);
  uint32_t packed_size = 0;
  auto state = std::make_unique<LzssState>();
  EXPECT_EQ(LzssEncode(reinterpret_cast<const uint8_t*>(records.data()), packed.data(), size, &packed_size, *state), 0);
  PutU32(out, canvas);
  PutU32(out, static_cast<uint32_t>(records.size()));
  PutU32(out, packed_size);
  out.insert(out.end(), packed.begin(), packed.begin() + packed_size);
  return out;
}

TEST_F(HistoryChunkTest, WrittenChunkReadsBackWithoutTheSavesOwnMessage) {
  Fill();
  const std::vector<HistoryRecord> saved = h_.Records;
  const uint32_t canvas = h_.CanvasHeight;
  CAsyncFile writer;
  ASSERT_EQ(h_.SaveHistory(writer), 0);
  test::WriteQueuedBlocks(writer, PathOf("save001.dat"));
  if (HasFatalFailure()) return;

  // The records were made before any snapshot. A save at an open choice keeps its last record, and
  // so does one whose place is reached from a snapshot taken after it (a full-screen page an item
  // began, whose first line had not come).
  struct Case {
    bool at_choice;
    int32_t place_scene;
    bool keeps_last;
  } cases[] = {{false, -1, false}, {true, -1, true}, {false, 0, true}, {true, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.at_choice) + " " + std::to_string(c.place_scene));
    h_.Clear();
    ASSERT_EQ(Load("save001.dat", c.at_choice, c.place_scene), 0);
    const size_t kept = c.keeps_last ? saved.size() : saved.size() - 1;
    ASSERT_EQ(h_.Records.size(), kept);
    EXPECT_EQ(std::memcmp(h_.Records.data(), saved.data(), kept * sizeof(HistoryRecord)), 0);
    EXPECT_EQ(h_.CanvasHeight, c.keeps_last ? canvas : canvas - static_cast<uint32_t>(saved.back().Height));
    ASSERT_EQ(h_.Index.Entries.size(), 2u);
    EXPECT_EQ(Field(h_.Index.Entries[1].Title, kHistoryIndexTitleUnits), u"分かれ道");
    EXPECT_EQ(h_.Index.Entries[1].Y, saved[2].Y);
  }
}

TEST_F(HistoryChunkTest, SaveRefusals) {
  CAsyncFile writer;
  EXPECT_EQ(h_.SaveHistory(writer), 1);
  EXPECT_TRUE(writer.Blocks.empty());
  EXPECT_FALSE(h_.HasChoice());
  Msg(u"x");
  writer.Busy = 1;
  EXPECT_EQ(h_.SaveHistory(writer), 3);
  EXPECT_TRUE(writer.Blocks.empty());
  writer.Busy = 0;
}

TEST_F(HistoryChunkTest, LoadedFieldsAreMadeSafe) {
  Fill();
  std::vector<HistoryRecord> records = h_.Records;
  records[0].VoiceCount = 200;
  for (auto& u : records[1].Name) u = u'N';
  for (auto& u : records[1].Text) u = u'T';
  records[2].Text[126] = 0xD83C;  // half a pair before the last unit
  records[2].Text[127] = u'x';
  WriteFile("fields.dat", Chunk(h_.CanvasHeight, records));
  h_.Clear();
  ASSERT_EQ(Load("fields.dat", true), 0);
  EXPECT_EQ(h_.Records[0].VoiceCount, 8);
  EXPECT_EQ(Name(h_.Records[1]).size(), 23u);
  EXPECT_EQ(Text(h_.Records[1]).size(), 127u);
  EXPECT_EQ(h_.Records[1].Name[23], 0);
  EXPECT_EQ(h_.Records[1].Text[127], 0);
  EXPECT_EQ(h_.Records[2].Text[126], 0);
}

// Any damaged chunk: the documented failure, a log line, and an empty backlog (never a huge
// allocation from the counts).
TEST_F(HistoryChunkTest, DamagedChunksLeaveAnEmptyBacklog) {
  Fill();
  const std::vector<HistoryRecord> records = h_.Records;
  const std::vector<uint8_t> good = Chunk(h_.CanvasHeight, records);
  auto with = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"no chunk", {}},
      {"head cut", std::vector<uint8_t>(good.begin(), good.begin() + 7)},
      {"data cut", std::vector<uint8_t>(good.begin(), good.end() - 3)},
      {"packed size past the file", with(8, 0x7FFFFFFF)},
      {"count past what the data expand to", with(4, 0x00FFFFFF)},
      {"count of the whole address space", with(4, 0xFFFFFFFF)},
      {"more records than the stream holds", with(4, static_cast<uint32_t>(records.size() + 40))},
      {"packed data without records", with(4, 0)},
  };
  for (const Case& c : cases) {
    test::LogCapture log;
    WriteFile("bad.dat", c.bytes);
    h_.Records = records;
    h_.CanvasHeight = 1234;
    h_.Index.Add(u"old", 0, 0);
    EXPECT_EQ(Load("bad.dat", false), 2) << c.what;
    EXPECT_TRUE(h_.Records.empty()) << c.what;
    EXPECT_EQ(h_.CanvasHeight, 0u) << c.what;
    EXPECT_TRUE(h_.Index.Entries.empty()) << c.what;
    EXPECT_TRUE(log.Contains(u"CHistory::LoadHistory >> ")) << c.what;
  }
}

}  // namespace
}  // namespace velmora
