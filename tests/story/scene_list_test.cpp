// The scene list and its chunk: written by a real background writer and read back with the chunk
// that follows it, hand-built and damaged chunks, and the queue failures of a save.
#include "story/scene_list.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ustring.h"
#include "files/async_file.h"
#include "files/cfile.h"
#include "files/lzss.h"
#include "files/paths.h"
#include "script/cells.h"
#include "support/log_capture.h"
#include "support/queued_write.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

// Locals filled with noise, so the packed stream is about as long as the states and a wrong
// count is caught by the decoder rather than by the size checks.
VmStateBlock State(uint16_t n) {
  VmStateBlock s{};
  uint32_t seed = 12345u + n;
  for (int32_t& v : s.Locals) {
    seed = seed * 214013u + 2531011u;
    v = static_cast<int32_t>(seed);
  }
  s.ScriptNo = n;
  s.Pc = 0x40u * n;
  s.SaveCaption[0] = static_cast<char16_t>(u'A' + n);
  s.PlayTime = 1000u * n;
  return s;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A chunk built by hand, independent of the writer: count, packed size, LZSS stream.
std::vector<uint8_t> Chunk(const std::vector<VmStateBlock>& states) {
  std::vector<uint8_t> out;
  PutU32(out, static_cast<uint32_t>(states.size()));
  if (states.empty()) return out;
  const uint32_t size = static_cast<uint32_t>(states.size() * sizeof(VmStateBlock));
  std::vector<uint8_t> packed(LzssMaxPackedSize(size) + 16);
  uint32_t packed_size = 0;
  auto lz = std::make_unique<LzssState>();
  EXPECT_EQ(LzssEncode(reinterpret_cast<const uint8_t*>(states.data()), packed.data(), size, &packed_size, *lz), 0);
  PutU32(out, packed_size);
  out.insert(out.end(), packed.begin(), packed.begin() + packed_size);
  return out;
}

constexpr uint32_t kNextChunkMark = 0x4E455854;  // what follows the chunk in the file

class SceneListTest : public ::testing::Test {
 protected:
  void SetUp() override { SetBaseDirectory(Utf8ToUtf16(dir_.str())); }
  std::u16string PathOf(const char* name) { return Utf8ToUtf16((dir_.path() / name).string()); }
  void WriteFile(const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir_.path() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Loads the chunk and, when it loaded, reads the mark of the chunk after it.
  int32_t Load(const char* name, CSceneList& list, uint32_t* next = nullptr) {
    CFile f;
    EXPECT_EQ(f.Open(PathOf(name), kFileRead), 0);
    const int32_t r = list.LoadSceneList(f);
    if (next) {
      *next = 0;
      uint32_t got = 0;
      f.Read(sizeof(*next), next, &got);
    }
    return r;
  }
  test::TempDir dir_;
};

// Saved with 0 and with 3 snapshots: the states come back in order, byte for byte, and the
// chunk after it (the backlog's, in a real companion file) is read from the right place.
TEST_F(SceneListTest, WrittenChunkReadsBackWithTheNextChunk) {
  for (uint16_t count : {0, 3}) {
    TheSceneList.Clear();
    for (uint16_t i = 1; i <= count; ++i) PushSceneSnapshot(State(i));
    const std::vector<VmStateBlock> saved = TheSceneList.Entries;
    CAsyncFile writer;
    ASSERT_EQ(TheSceneList.SaveSceneList(writer), 0);
    ASSERT_EQ(writer.Blocks.size(), count ? 2u : 1u);
    ASSERT_EQ(writer.AddData(&kNextChunkMark, sizeof(kNextChunkMark), 0), 0);
    test::WriteQueuedBlocks(writer, PathOf("save001.dat"));
    if (HasFatalFailure()) return;

    CSceneList back;
    back.Push(State(9));  // replaced by the load
    uint32_t next = 0;
    ASSERT_EQ(Load("save001.dat", back, &next), 0) << count;
    EXPECT_EQ(next, kNextChunkMark) << count;
    ASSERT_EQ(back.Count(), count);
    if (count != 0) {
      EXPECT_EQ(std::memcmp(back.Entries.data(), saved.data(), count * sizeof(VmStateBlock)), 0);
    } else {
      EXPECT_EQ(std::filesystem::file_size(dir_.path() / "save001.dat"), 8u);
    }
  }
  TheSceneList.Clear();
}

// The context of entry i in the tests below: its generator state and a global, a zoom running on
// the left character, and a turn and a long move on the overlay.
SnapshotContext ContextOf(uint16_t i) {
  SnapshotContext c;
  c.RandomState = 0xA0000000u + i;
  c.Globals[kGlobalCount - 1] = -1 - i;
  LayerAnimationsLeft& zoomed = c.Animations[2];
  zoomed.Frames[LayerAnimationsLeft::Zoom] = 40u + i;
  zoomed.ScaleX = 164.5f;
  zoomed.ScaleY = 67.0f;
  LayerAnimationsLeft& moved = c.Animations[4];
  moved.Frames[LayerAnimationsLeft::Rotate] = 7;
  moved.Angle = 270;
  moved.Frames[LayerAnimationsLeft::Move] = 70000u + i;
  moved.X = -31;
  moved.Y = static_cast<int16_t>(-400 - i);
  return c;
}

// What live play had at each snapshot travels with the states: written after the chunks, read
// back from the file's end, so the chunks in order read as before. A file without the block, and
// a damaged block, leave the contexts unknown and the states whole.
TEST_F(SceneListTest, ContextsTravelBesideTheStates) {
  struct Case {
    const char* name;
    bool with_block;
    // Changes the written bytes (the block ends the file).
    void (*damage)(std::vector<uint8_t>& bytes);
    int32_t result;
    bool known;
    // The entries' running animations come back (a block of an older save has none).
    bool animations = true;
  };
  // An entry: the known flag, the generator state, the globals, then five layers' animations.
  static constexpr size_t kEntryWithoutAnimations = 8 + 4 * kGlobalCount;
  static constexpr size_t kEntry = kEntryWithoutAnimations + 5 * 28;
  const Case cases[] = {
      {"the block read back", true, nullptr, 0, true},
      {"a file without the block", false, nullptr, 0, false},
      {"a count past the file", true, [](std::vector<uint8_t>& b) { b[b.size() - 12] = 0xFF; }, 2, false},
      {"a known flag that is neither 0 nor 1",
       true, [](std::vector<uint8_t>& b) { b[b.size() - 12 - 3 * kEntry] = 7; }, 2, false},
      // The last entry's left character: its scale x made no number, its angle a whole turn.
      {"a running zoom's scale that is no number",
       true,
       [](std::vector<uint8_t>& b) {
         uint8_t* layer = &b[b.size() - 12 - kEntry + kEntryWithoutAnimations + 2 * 28];
         layer[14] = 0xC0;
         layer[15] = 0xFF;
       },
       2, false},
      {"a running turn's angle of a whole turn",
       true,
       [](std::vector<uint8_t>& b) {
         uint8_t* layer = &b[b.size() - 12 - kEntry + kEntryWithoutAnimations + 2 * 28];
         layer[20] = 360 & 0xFF;
         layer[21] = 360 >> 8;
       },
       2, false},
      // The block as saves wrote it before the animations were kept: entries of the state and the
      // globals alone, marked "SCENECX1".
      {"a block of an older save",
       true,
       [](std::vector<uint8_t>& b) {
         const size_t start = b.size() - 12 - 3 * kEntry;
         std::vector<uint8_t> old(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(start));
         for (size_t i = 0; i < 3; ++i) {
           const auto entry = b.begin() + static_cast<std::ptrdiff_t>(start + i * kEntry);
           old.insert(old.end(), entry, entry + static_cast<std::ptrdiff_t>(kEntryWithoutAnimations));
         }
         old.insert(old.end(), b.end() - 12, b.end());
         old.back() = '1';
         b = old;
       },
       0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSceneList list;
    for (uint16_t i = 0; i < 3; ++i) {
      const SnapshotContext context = ContextOf(i);
      list.Push(State(i), i == 1 ? nullptr : &context);
    }
    CAsyncFile writer;
    ASSERT_EQ(list.SaveSceneList(writer), 0);
    ASSERT_EQ(writer.AddData(&kNextChunkMark, sizeof(kNextChunkMark), 0), 0);
    if (c.with_block) {
      ASSERT_EQ(list.SaveSceneContexts(writer), 0);
    }
    test::WriteQueuedBlocks(writer, PathOf("cx.dat"));
    if (HasFatalFailure()) return;
    if (c.damage) {
      std::ifstream in(dir_.path() / "cx.dat", std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      in.close();
      c.damage(bytes);
      WriteFile("cx.dat", bytes);
    }

    CFile f;
    ASSERT_EQ(f.Open(PathOf("cx.dat"), kFileRead), 0);
    std::vector<std::optional<SnapshotContext>> read;
    EXPECT_EQ(CSceneList::ReadSceneContexts(f, &read), c.result);
    CSceneList back;
    ASSERT_EQ(back.LoadSceneList(f), 0);
    uint32_t next = 0, got = 0;
    f.Read(sizeof next, &next, &got);
    EXPECT_EQ(next, kNextChunkMark) << "the chunk after the states";
    // A block read is cut off the file; a damaged one is left where it is.
    EXPECT_EQ(f.Read(sizeof next, &next, &got) == 0 && got != 0, c.result != 0);
    back.AdoptContexts(std::move(read));
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.ContextAt(1), nullptr);
    for (size_t i : {size_t{0}, size_t{2}}) {
      const SnapshotContext* got_context = back.ContextAt(i);
      ASSERT_EQ(got_context != nullptr, c.known) << i;
      if (!got_context) continue;
      const SnapshotContext want = ContextOf(static_cast<uint16_t>(i));
      EXPECT_EQ(got_context->RandomState, want.RandomState);
      EXPECT_EQ(got_context->Globals[kGlobalCount - 1], want.Globals[kGlobalCount - 1]);
      for (int layer = 0; layer < kAnimatedLayerCount; ++layer) {
        SCOPED_TRACE("layer " + std::to_string(layer));
        const LayerAnimationsLeft& a = got_context->Animations[layer];
        const LayerAnimationsLeft b = c.animations ? want.Animations[layer] : LayerAnimationsLeft{};
        EXPECT_EQ((std::array<uint32_t, 3>{a.Frames[0], a.Frames[1], a.Frames[2]}),
                  (std::array<uint32_t, 3>{b.Frames[0], b.Frames[1], b.Frames[2]}));
        EXPECT_EQ((std::array<float, 2>{a.ScaleX, a.ScaleY}), (std::array<float, 2>{b.ScaleX, b.ScaleY}));
        EXPECT_EQ((std::array<int32_t, 3>{a.Angle, a.X, a.Y}), (std::array<int32_t, 3>{b.Angle, b.X, b.Y}));
      }
    }
  }
}

// The full-screen page a snapshot at a scene title inside a page keeps travels in its own block,
// before the contexts' block: both are read back from the file's end, the chunks in order read as
// before, and a damaged page block leaves the pages unknown but the contexts and states whole.
TEST_F(SceneListTest, FullScreenPagesTravelBeforeTheContexts) {
  FullScreenPageLog page;
  page.Known = true;
  page.Start = FullScreenPageStart{54, 48, 102, 300, 90};
  auto step = [](FullScreenPageStep::Kind kind, std::u16string text, bool continued, bool centred, uint16_t lines) {
    FullScreenPageStep s;
    s.kind = kind;
    s.text = std::move(text);
    s.continued = continued;
    s.centred = centred;
    s.lines = lines;
    return s;
  };
  page.Steps = {step(FullScreenPageStep::Text, u"雨の夜に", false, true, 0),
                step(FullScreenPageStep::Newline, u"", false, false, 2),
                step(FullScreenPageStep::Text, u"\\n2 and on", true, false, 0),
                step(FullScreenPageStep::ClearGlyphs, u"", false, false, 0)};
  // The page block: entry 0's page, entries 1 and 2 without; then the body size, the count and
  // the mark. Offsets below are from the block's start.
  static constexpr size_t kFirstStep = 4 + 20 + 4;
  struct Case {
    const char* name;
    bool with_pages;
    void (*damage)(std::vector<uint8_t>& block);  // the page block's bytes, footer included
    int32_t result;
    bool page_known;
  };
  const Case cases[] = {
      {"the pages read back", true, nullptr, 0, true},
      {"a file without the page block", false, nullptr, 0, false},
      {"a step of no kind", true, [](std::vector<uint8_t>& b) { b[kFirstStep] = 9; }, 2, false},
      {"a text longer than the block",
       true, [](std::vector<uint8_t>& b) { b[kFirstStep + 4 + 1] = 0x0F; }, 2, false},
      {"a body size past the file",
       true, [](std::vector<uint8_t>& b) { b[b.size() - 16 + 3] = 0x40; }, 2, false},
      {"more steps than a page holds", true, [](std::vector<uint8_t>& b) { b[4 + 20 + 2] = 0x01; }, 2, false},
      {"an entry count that leaves bytes over",
       true, [](std::vector<uint8_t>& b) { b[b.size() - 12] = 2; }, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSceneList list;
    SnapshotContext with_page = ContextOf(0);
    with_page.Page = page;
    const SnapshotContext without = ContextOf(2);
    list.Push(State(0), &with_page);
    list.Push(State(1));
    list.Push(State(2), &without);
    CAsyncFile writer;
    ASSERT_EQ(list.SaveSceneList(writer), 0);
    ASSERT_EQ(writer.AddData(&kNextChunkMark, sizeof(kNextChunkMark), 0), 0);
    const size_t before_pages = writer.Blocks.size();
    if (c.with_pages) {
      ASSERT_EQ(list.SaveScenePages(writer), 0);
      ASSERT_EQ(writer.Blocks.size(), before_pages + 1);
      if (c.damage) c.damage(writer.Blocks.back().Data);
    }
    ASSERT_EQ(list.SaveSceneContexts(writer), 0);
    test::WriteQueuedBlocks(writer, PathOf("pg.dat"));
    if (HasFatalFailure()) return;

    CFile f;
    ASSERT_EQ(f.Open(PathOf("pg.dat"), kFileRead), 0);
    std::vector<std::optional<SnapshotContext>> contexts;
    EXPECT_EQ(CSceneList::ReadSceneContexts(f, &contexts), 0);
    std::vector<FullScreenPageLog> pages;
    EXPECT_EQ(CSceneList::ReadScenePages(f, &pages), c.result);
    CSceneList back;
    ASSERT_EQ(back.LoadSceneList(f), 0);
    uint32_t next = 0, got = 0;
    f.Read(sizeof next, &next, &got);
    EXPECT_EQ(next, kNextChunkMark) << "the chunk after the states";
    back.AdoptContexts(std::move(contexts), std::move(pages));
    ASSERT_EQ(back.Count(), 3);
    ASSERT_NE(back.ContextAt(0), nullptr) << "the contexts stay known";
    ASSERT_NE(back.ContextAt(2), nullptr);
    EXPECT_EQ(back.ContextAt(0)->RandomState, with_page.RandomState);
    EXPECT_EQ(back.ContextAt(0)->Page, c.page_known ? page : FullScreenPageLog{});
    EXPECT_FALSE(back.ContextAt(2)->Page.Known);
  }
}

// A list whose snapshots keep no page writes no page block.
TEST_F(SceneListTest, NoPageBlockWithoutAPage) {
  CSceneList list;
  const SnapshotContext context = ContextOf(0);
  list.Push(State(0), &context);
  CAsyncFile writer;
  ASSERT_EQ(list.SaveScenePages(writer), 0);
  EXPECT_TRUE(writer.Blocks.empty());
}

// Contexts for another number of states than the list holds are not used.
TEST(SceneListTest2, ContextsOfAnotherCountAreDropped) {
  CSceneList list;
  list.Push(State(1));
  list.Push(State(2));
  std::vector<std::optional<SnapshotContext>> contexts(3, SnapshotContext{});
  list.AdoptContexts(contexts);
  EXPECT_EQ(list.ContextAt(0), nullptr);
  contexts.resize(2);
  list.AdoptContexts(contexts);
  EXPECT_NE(list.ContextAt(0), nullptr);
}

TEST_F(SceneListTest, HandBuiltChunkReads) {
  std::vector<uint8_t> bytes = Chunk({State(4), State(5)});
  PutU32(bytes, kNextChunkMark);
  WriteFile("hand.dat", bytes);
  CSceneList list;
  uint32_t next = 0;
  ASSERT_EQ(Load("hand.dat", list, &next), 0);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Entries[0].ScriptNo, 4);
  EXPECT_EQ(list.Entries[1].SaveCaption[0], u'F');
  EXPECT_EQ(next, kNextChunkMark);
}

// Damaged chunks: result 2, the log line, an empty list, and no allocation sized by the counts.
TEST_F(SceneListTest, DamagedChunksLeaveAnEmptyList) {
  const std::vector<uint8_t> good = Chunk({State(1), State(2), State(3)});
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
      {"count cut", {1, 0}},
      {"packed size missing", {3, 0, 0, 0}},
      {"data cut", std::vector<uint8_t>(good.begin(), good.end() - 3)},
      {"packed size past the file", with(4, 0x7FFFFFFF)},
      {"packed size of zero", with(4, 0)},
      {"count of the whole address space", with(0, 0xFFFFFFFF)},
      {"count past what the data expand to", with(0, 0x00100000)},
      {"count past what the stream can expand to", with(0, 40)},
      {"stream shorter than its states", with(4, static_cast<uint32_t>(good.size() - 8 - 40))},
      {"one state more than the stream holds", with(0, 4)},
  };
  for (const Case& c : cases) {
    WriteFile("bad.dat", c.bytes);
    CSceneList list;
    list.Push(State(7));
    test::LogCapture log;
    EXPECT_EQ(Load("bad.dat", list), 2) << c.what;
    EXPECT_EQ(list.Count(), 0) << c.what;
    EXPECT_TRUE(log.Contains(u"CSceneList::LoadSceneList >> データが読み込めません")) << c.what;
  }
}

TEST(SceneListQueueTest, BusyWriterQueuesNothing) {
  CSceneList list;
  list.Push(State(1));
  CAsyncFile writer;
  writer.Busy = 1;
  EXPECT_EQ(list.SaveSceneList(writer), 3);
  EXPECT_TRUE(writer.Blocks.empty());
  writer.Busy = 0;
}

// A refused block: after the count was queued the whole file's queue is dropped, since a count
// without its states would make the companion file unreadable.
TEST(SceneListQueueTest, RefusedBlockDropsTheFile) {
  std::vector<VmStateBlock> entries = {State(1), State(2)};
  struct Case {
    int fail_at;  // 1-based block that is refused
    bool dropped;
  } cases[] = {{1, false}, {2, true}};
  for (const Case& c : cases) {
    int calls = 0;
    bool dropped = false;
    std::vector<uint32_t> sizes;
    test::LogCapture log;
    const int32_t r = QueueSceneListChunk(
        entries,
        [&](const void*, uint32_t size, uint8_t) {
          ++calls;
          if (calls == c.fail_at) return 2;
          sizes.push_back(size);
          return 0;
        },
        [&] { dropped = true; });
    EXPECT_EQ(r, 3) << c.fail_at;
    EXPECT_EQ(dropped, c.dropped) << c.fail_at;
    if (c.dropped) {
      EXPECT_TRUE(log.Contains(u"CSceneList::SaveSceneList >> "));
    }
  }
  // Queued in full: a 4-byte count, then the states packed.
  std::vector<std::pair<uint32_t, uint8_t>> blocks;
  EXPECT_EQ(QueueSceneListChunk(
                entries,
                [&](const void*, uint32_t size, uint8_t pack) {
                  blocks.emplace_back(size, pack);
                  return 0;
                },
                [] {}),
            0);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0], std::make_pair(4u, uint8_t{0}));
  EXPECT_EQ(blocks[1], std::make_pair(2u * kVmStateSize, uint8_t{1}));
}

// What live play had at each snapshot stays in memory beside it: cut with it, gone with a
// cleared or loaded list, and unknown for entries put in by other means.
TEST(SceneListTest2, ContextsFollowTheirSnapshots) {
  CSceneList list;
  SnapshotContext c;
  for (uint16_t i = 0; i < 4; ++i) {
    c.RandomState = 100u + i;
    c.Globals[0] = i;
    list.Push(State(i), i == 1 ? nullptr : &c);
  }
  ASSERT_NE(list.ContextAt(2), nullptr);
  EXPECT_EQ(list.ContextAt(2)->RandomState, 102u);
  EXPECT_EQ(list.ContextAt(2)->Globals[0], 2);
  EXPECT_EQ(list.ContextAt(1), nullptr);
  EXPECT_EQ(list.ContextAt(4), nullptr);
  list.KeepFirst(1);
  list.Entries.push_back(State(9));  // a state without a context
  list.Push(State(10), &c);
  EXPECT_EQ(list.ContextAt(1), nullptr);
  ASSERT_NE(list.ContextAt(2), nullptr);
  EXPECT_EQ(list.ContextAt(2)->RandomState, 103u);
  list.Clear();
  EXPECT_TRUE(list.Contexts.empty());
}

TEST(SceneListTest2, KeepFirstCutsTheLaterEntries) {
  CSceneList list;
  for (uint16_t i = 0; i < 5; ++i) list.Push(State(i));
  list.KeepFirst(7);
  EXPECT_EQ(list.Count(), 5);
  list.KeepFirst(2);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Entries[1].ScriptNo, 1);
}

}  // namespace
}  // namespace velmora
