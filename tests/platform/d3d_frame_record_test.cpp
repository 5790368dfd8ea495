// The frame record's comparison: which differences make two frames unequal.
#include "platform/d3d_frame_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace velmora {
namespace {

// Records small frames of draw calls and checks what the record concludes from them. The first and
// third tests change one property of a standard Frame, record it and compare it with the record of
// an unchanged one. The same change can count differently: new texture contents make frames
// unequal but still comparable for damage, while another clear colour, texture or blend mode makes
// DamageAgainst refuse. The second test covers the questions a single record answers about itself.
const DeviceVertex kQuad[4] = {{0, 0, 0, 1, 0xFFFFFFFFu, 0, 0},
                               {8, 0, 0, 1, 0xFFFFFFFFu, 1, 0},
                               {0, 8, 0, 1, 0xFFFFFFFFu, 0, 1},
                               {8, 8, 0, 1, 0xFFFFFFFFu, 1, 1}};
const uint16_t kIndices[6] = {0, 1, 2, 3, 2, 1};
// Two objects only for their distinct addresses; their values are never read. They let a case
// change the texture pointer while the identity stays the same.
const int kTextureA = 0, kTextureB = 0;

// The frame the cases change: a clear and two quads, one textured.
struct Frame {
  uint32_t clear = 0xFF000000u;
  const void* texture = &kTextureA;
  uint64_t id = 7, generation = 3;
  DeviceBlendMode blend = DeviceBlendMode::Alpha;
  DeviceVertex quad[4] = {kQuad[0], kQuad[1], kQuad[2], kQuad[3]};
  bool second = true;

  // Starts with Reset, so one record can be filled again for each case without keeping calls of
  // the case before.
  void RecordInto(FrameRecord& r) const {
    r.Reset();
    r.AddClear(clear);
    r.AddDraw(texture, id, generation, blend, quad, 4, kIndices, 6);
    // The second quad has no texture and no case alters its vertices, so it must not add to the
    // damage.
    if (second) r.AddDraw(nullptr, 0, 0, DeviceBlendMode::Alpha, kQuad, 4, kIndices, 6);
  }
};

TEST(FrameRecordTest, EqualOnlyWhenEveryCallIsEqual) {
  struct Case {
    const char* name;
    std::function<void(Frame&)> change;
    bool same;
  };
  const Case cases[] = {
      {"nothing", [](Frame&) {}, true},
      {"another address of the same texture identity", [](Frame& f) { f.texture = &kTextureB; }, true},
      {"the clear colour", [](Frame& f) { f.clear = 0xFF000001u; }, false},
      {"the texture identity", [](Frame& f) { f.id = 8; }, false},
      {"the texture contents", [](Frame& f) { f.generation = 4; }, false},
      {"the blend mode", [](Frame& f) { f.blend = DeviceBlendMode::Additive; }, false},
      {"a vertex colour", [](Frame& f) { f.quad[2].colour = 0xFFFFFFFEu; }, false},
      {"a texture coordinate", [](Frame& f) { f.quad[3].v = 0.5f; }, false},
      {"a position", [](Frame& f) { f.quad[1].x = 8.5f; }, false},
      {"a call left out", [](Frame& f) { f.second = false; }, false},
  };
  FrameRecord last, now;
  Frame().RecordInto(last);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame f;
    c.change(f);
    f.RecordInto(now);
    EXPECT_EQ(now.SameAs(last), c.same);
    // Compared both ways round, since a frame with a call missing must differ from the longer one
    // whichever side asks.
    EXPECT_EQ(last.SameAs(now), c.same);
  }
}

TEST(FrameRecordTest, KnowsItsTexturesAndWhetherItStartsWithAClear) {
  FrameRecord r;
  EXPECT_FALSE(r.StartsWithClear());
  EXPECT_TRUE(r.SameAs(FrameRecord()));
  r.AddDraw(&kTextureA, 1, 1, DeviceBlendMode::Alpha, kQuad, 4, kIndices, 6);
  EXPECT_FALSE(r.StartsWithClear()) << "its picture depends on the frame before";
  EXPECT_TRUE(r.Uses(&kTextureA));
  // A draw without a texture is recorded with a null pointer, yet null never counts as a texture
  // in use.
  EXPECT_FALSE(r.Uses(nullptr));
  Frame().RecordInto(r);
  EXPECT_TRUE(r.StartsWithClear());
  // Two quads of 4 vertices; the single draw recorded earlier is gone because RecordInto resets
  // first.
  EXPECT_EQ(r.VertexTotal(), 8u);
  r.Reset();
  EXPECT_TRUE(r.Empty());
  EXPECT_FALSE(r.Uses(&kTextureA));
}

TEST(FrameRecordTest, DamageCoversWhatDiffersOrRefusesOtherCalls) {
  struct Case {
    const char* name;
    std::function<void(Frame&)> change;
    bool comparable;
    DeviceRect damage;  // pixels: the quads' corners, one more before and two more after
  };
  // The damage joins the old and new places of a changed quad. Moved by 20, the corners span 0 to
  // 28 across and 0 to 8 down, which with the margins gives -1, -1, 30, 10.
  const Case cases[] = {
      {"nothing", [](Frame&) {}, true, {}},
      {"a moved quad", [](Frame& f) { for (auto& v : f.quad) v.x += 20; }, true, {-1, -1, 30, 10}},
      {"a vertex colour", [](Frame& f) { f.quad[0].colour = 0xFF000000u; }, true, {-1, -1, 10, 10}},
      {"the texture contents", [](Frame& f) { f.generation = 4; }, true, {-1, -1, 10, 10}},
      {"the clear colour", [](Frame& f) { f.clear = 1; }, false, {}},
      {"the texture", [](Frame& f) { f.id = 9; }, false, {}},
      {"the blend mode", [](Frame& f) { f.blend = DeviceBlendMode::Additive; }, false, {}},
      {"a call left out", [](Frame& f) { f.second = false; }, false, {}},
      {"a corner that is no point", [](Frame& f) { f.quad[3].y = NAN; }, false, {}},
  };
  FrameRecord last, now;
  Frame().RecordInto(last);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame f;
    c.change(f);
    f.RecordInto(now);
    // Starts with a rectangle that no case expects, so the result must be written even when
    // nothing differs.
    DeviceRect d{1, 2, 3, 4};
    ASSERT_EQ(now.DamageAgainst(last, d), c.comparable);
    // After a refusal the rectangle has no defined content here, so it is not looked at.
    if (!c.comparable) continue;
    EXPECT_EQ(d.left, c.damage.left);
    EXPECT_EQ(d.top, c.damage.top);
    EXPECT_EQ(d.right, c.damage.right);
    EXPECT_EQ(d.bottom, c.damage.bottom);
  }
}

}  // namespace
}  // namespace velmora
