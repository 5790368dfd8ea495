// Screen fades, the tiler and the frame wait, each running the frame step itself.
#include <span>

#include "graphics/fades_screen.h"
#include "graphics/parts_harness.h"

namespace velmora {
namespace {

using test::PartsHarness;

// Drives the blocking fade, tiling and wait calls through the harness frame step and compares what
// they leave in PartsTable. The calls run their own loops, so a hook fired before each counted
// frame is the way to see intermediate values; the fixture uses it to collect the fader's alpha.
// Rendering is off unless a test turns it on, since most checks read the table instead of drawn
// quads. Table, tile count and frame count carry over between calls, so tests that loop over cases
// reset what their expectations depend on.
class FadesTest : public PartsHarness {
 public:
  void SetUp() override {
    // Must come first: the harness creates the frame step here, and the next lines configure it.
    PartsHarness::SetUp();
    frame->render = false;
    frame->beforeFrame = [this](int) { shown.push_back(PartsTable[ScreenFaderPart].A); };
  }
  void TearDown() override {
    // FadeColor outlives the fixture, so a colour left by one test would tint fades in the next.
    FadeColor[0] = FadeColor[1] = FadeColor[2] = 0;
    PartsHarness::TearDown();
  }
  std::vector<int> shown;  // the fader's alpha in each frame
};

TEST_F(FadesTest, FadeScreenShowsEachStepAndEndsOnTheTarget) {
  // The step is the whole-number quotient of distance and frames, at least 1. For 0 to 255 over 30
  // it is 8: the start is shown once, then 0, 8 ... 248, giving 1 + 32 = 33 frames. Over 300
  // frames the quotient is 0, so alpha moves by 1 and 256 frames are shown. A -1 marks a frame
  // that does not exist.
  const struct {
    int from, to, frames;
    size_t count;
    int first, second, third, last;
  } cases[] = {
      {0, 255, 30, 33, 0, 0, 8, 248},
      {255, 0, 300, 256, 255, 255, 254, 1},
      {100, 100, 10, 1, 100, -1, -1, 100},
      {255, 0, 1, 2, 255, 255, -1, 255},
      // A fade of no length, or of a negative one, is a one-step fade instead of a division by 0.
      {0, 255, 0, 2, 0, 0, -1, 0},
      {255, 0, -4, 2, 255, 255, -1, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " over " << c.frames);
    shown.clear();
    ClearPartsTable();
    FadeScreen(c.from, c.to, c.frames);
    // Stops the test on a wrong count, because the lines below index into shown.
    ASSERT_EQ(shown.size(), c.count);
    EXPECT_EQ(shown[0], c.first);
    if (c.second >= 0) {
      EXPECT_EQ(shown[1], c.second);
    }
    if (c.third >= 0) {
      EXPECT_EQ(shown[2], c.third);
    }
    EXPECT_EQ(shown.back(), c.last);
    const PartRecord& p = PartsTable[ScreenFaderPart];
    EXPECT_EQ(p.used, 1);
    EXPECT_EQ(p.effect, EffectFill);
    EXPECT_EQ(p.A, c.to) << "the final alpha is set without a further frame";
    EXPECT_EQ(p.width, 800);
    EXPECT_EQ(p.height, 600);
  }
}

TEST_F(FadesTest, FadeScreenUsesTheFadeColourAndStopsAtTheEnd) {
  FadeColor[0] = 0x1FF;  // only the low byte counts
  FadeColor[1] = 0x80;
  FadeColor[2] = 0x10;
  // The sixth Update returns false before the hook runs, so five alphas are recorded while the
  // part already holds the next one, 24 + 8 = 32.
  frame->endAfter = 5;
  FadeScreen(0, 255, 30);
  EXPECT_EQ(shown, (std::vector<int>{0, 0, 8, 16, 24}));
  const PartRecord& p = PartsTable[ScreenFaderPart];
  EXPECT_EQ(p.A, 32) << "the alpha reached, not the target";
  EXPECT_EQ(p.R, 0xFF);
  EXPECT_EQ(p.G, 0x80);
  EXPECT_EQ(p.B, 0x10);

  // Update compares the running total with endAfter, so both go to 0 to refuse the very first
  // frame. The part still holds 32 from the fade above, which shows that the start value is
  // written before any frame.
  frame->frames = 0;
  frame->endAfter = 0;
  FadeScreen(0, 255, 30);
  EXPECT_EQ(PartsTable[ScreenFaderPart].A, 0) << "ended before the first frame: the part stays at from";
}

TEST_F(FadesTest, FadeScreenInClearsTheFader) {
  FadeScreenIn(30);
  EXPECT_EQ(shown.size(), 33u);
  EXPECT_EQ(shown[0], 255);
  // Compares the whole record byte by byte, so a field left set anywhere in it fails.
  for (uint8_t b : std::span(reinterpret_cast<const uint8_t*>(&PartsTable[ScreenFaderPart]), sizeof(PartRecord)))
    EXPECT_EQ(b, 0);
}

TEST_F(FadesTest, FadesAreDrawnAsAFullScreenFill) {
  frame->render = true;
  FadeColor[2] = 0xFF;
  // Replaces the alpha hook. Clearing before each render leaves only the last frame's quads in the
  // record.
  frame->beforeFrame = [this](int) { device->ClearRecord(); };
  FadeScreen(0, 255, 2);
  const auto quads = Quads();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0].textureId, 0u);
  EXPECT_EQ(quads[0].v[0].colour, 0xFE0000FFu);  // 0, 127, 254 shown, then 255 set
  EXPECT_FLOAT_EQ(quads[0].v[3].x, 799.5f);
  EXPECT_FLOAT_EQ(quads[0].v[3].y, 599.5f);
}

struct Tile {
  int index, x, y, srcY, height;
};

std::vector<Tile> TilesInUse() {
  std::vector<Tile> tiles;
  // Tiles are handed out from the top of the pool downwards, so walking down returns them in the
  // order they were placed.
  for (int i = kTilePoolLast; i >= kTilePoolFirst; --i) {
    const PartRecord& p = PartsTable[static_cast<size_t>(i)];
    if (p.used) tiles.push_back(Tile{i, p.x, p.y, p.srcY, p.height});
  }
  return tiles;
}

TEST_F(FadesTest, TilesCoverTheRectangleRowByRow) {
  // For height 100 with 30-high tiles, the remainder of 10 goes to the third row and the last row
  // stays whole, at 100 - 30 = 70. Source bands are first, middle and last (0, 30, 60), with the
  // middle one repeated. Columns round up: 100 / 40 gives 3.
  const struct {
    const char* name;
    int totalWidth, totalHeight, tileWidth, tileHeight;
    std::vector<int> offsets, heights, bands;  // per row; bands relative to srcY
    int columns;
  } cases[] = {
      {"rest in the row before the last", 60, 100, 30, 30, {0, 30, 60, 70}, {30, 30, 10, 30}, {0, 30, 30, 60}, 2},
      {"two rows: first and last band", 30, 60, 30, 30, {0, 30}, {30, 30}, {0, 60}, 1},
      {"one row", 100, 20, 40, 30, {0}, {30}, {0}, 3},
      {"exact rows", 30, 90, 30, 30, {0, 30, 60}, {30, 30, 30}, {0, 30, 60}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearPartsTable();
    *links().TileCount = 0;
    // Both sizes are split around the position, and tile height comes before tile width.
    SetTiledImageParts(c.totalWidth, 100, 200, c.totalHeight, 7, 50, c.tileHeight, c.tileWidth);
    const auto tiles = TilesInUse();
    ASSERT_EQ(tiles.size(), c.offsets.size() * static_cast<size_t>(c.columns));
    EXPECT_EQ(*links().TileCount, tiles.size());
    for (size_t row = 0; row < c.offsets.size(); ++row) {
      for (int col = 0; col < c.columns; ++col) {
        const Tile& t = tiles[row * static_cast<size_t>(c.columns) + static_cast<size_t>(col)];
        EXPECT_EQ(t.index, kTilePoolLast - static_cast<int>(row) * c.columns - col);
        EXPECT_EQ(t.x, 100 + col * c.tileWidth);
        EXPECT_EQ(t.y, 200 + c.offsets[row]) << row;
        EXPECT_EQ(t.height, c.heights[row]) << row;
        EXPECT_EQ(t.srcY, 50 + c.bands[row]) << row;
        const PartRecord& p = PartsTable[static_cast<size_t>(t.index)];
        EXPECT_EQ(p.slot, 9);
        EXPECT_EQ(p.srcX, 7);
        EXPECT_EQ(p.width, c.tileWidth) << "the last column is not narrowed";
        EXPECT_EQ(p.pivotY, c.heights[row] / 2);
        EXPECT_EQ(p.A, 255);
      }
    }
  }
}

TEST_F(FadesTest, TilesAreTakenBelowTheTilesAlreadyInUse) {
  *links().TileCount = 10;
  SetTiledImageParts(30, 0, 0, 30, 0, 0, 30, 30);
  EXPECT_EQ(PartsTable[kTilePoolLast - 10].used, 1);
  EXPECT_EQ(*links().TileCount, 11);
}

TEST_F(FadesTest, BadTileRequestsWriteNothing) {
  const struct {
    int totalWidth, totalHeight, tileWidth, tileHeight;
  } cases[] = {{100, 100, 0, 30}, {100, 100, 30, 0}, {100, 100, -5, 30}, {100, 100, 30, -1}, {0, 100, 30, 30},
               {100, 0, 30, 30},  {-100, 100, 30, 30}};
  // The count is not reset between cases, so a rejected request that still advanced it would be
  // caught.
  for (const auto& c : cases) {
    SetTiledImageParts(c.totalWidth, 0, 0, c.totalHeight, 0, 0, c.tileHeight, c.tileWidth);
    EXPECT_TRUE(TilesInUse().empty());
    EXPECT_EQ(*links().TileCount, 0);
  }
}

// The count comes from the saved state: tiles never land outside the pool, and those beyond its
// end are dropped.
TEST_F(FadesTest, TilesBeyondThePoolAreDropped) {
  // The pool holds 256 tiles, so starting at 250 leaves room for 6. A starting count of 4000 is
  // also expected to end at 256.
  const struct {
    uint16_t count;
    size_t written;
  } cases[] = {{250, 6}, {255, 1}, {256, 0}, {4000, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    ClearPartsTable();
    *links().TileCount = c.count;
    testing::internal::CaptureStdout();
    SetTiledImageParts(30 * 40, 0, 0, 30, 0, 0, 30, 30);  // 40 tiles asked for
    const std::string out = testing::internal::GetCapturedStdout();
    size_t used = 0;
    // Scans the whole table, not just the pool, so that a tile written outside it is noticed.
    for (size_t i = 0; i < PartsTable.size(); ++i) {
      if (!PartsTable[i].used) continue;
      ++used;
      EXPECT_GE(i, static_cast<size_t>(kTilePoolFirst));
      EXPECT_LE(i, static_cast<size_t>(kTilePoolLast));
    }
    EXPECT_EQ(used, c.written);
    EXPECT_EQ(*links().TileCount, 256);
    EXPECT_NE(out.find(">>>> Parts OVER!! <<<<\n"), std::string::npos);
  }
  // A request that fits must print no overflow message.
  ClearPartsTable();
  *links().TileCount = 0;
  testing::internal::CaptureStdout();
  SetTiledImageParts(30, 0, 0, 30, 0, 0, 30, 30);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(FadesTest, WaitFrames) {
  const struct {
    uint32_t n;
    int endAfter;
    bool result;
    int frames;
  } cases[] = {{0, 1 << 30, true, 0}, {1, 1 << 30, true, 1}, {60, 1 << 30, true, 60}, {60, 10, false, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    // Without this reset, the 60 frames of the third case would already exceed the limit of 10 in
    // the fourth, and no frame would run.
    frame->frames = 0;
    frame->endAfter = c.endAfter;
    *links().VmFrameCounter = 12345;
    EXPECT_EQ(WaitFrames(c.n), c.result);
    EXPECT_EQ(frame->frames, c.frames);
  }
}

}  // namespace
}  // namespace velmora
