// The frame harness of the parts tests: the recording drawing device under CDirect3D, pictures
// that record what the effects ask of them, scripted input, a frame step that renders one frame
// per call, and helpers that read the drawn quads back.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/direct3d.h"
#include "graphics/effects_update.h"
#include "graphics/parts_links.h"
#include "graphics/parts_setters.h"
#include "graphics/parts_table.h"
#include "graphics/renderer_batch.h"
#include "graphics/renderer_draw.h"
#include "graphics/renderer_frame.h"
#include "graphics/texture.h"
#include "platform/d3d_recording.h"

namespace velmora::test {

// Slot textures made on the recording device; every call the effects make is kept.
class FakePictures : public IPartsPictures {
 public:
  struct Blt {
    int slot;
    PartsMask mask;
    int lo, hi, alphaLo, alphaHi;
  };

  // Puts a texture of the size (the device makes the power-of-two size) into a slot.
  std::shared_ptr<CTexture> Put(int slot, uint32_t width = 800, uint32_t height = 600) {
    auto t = std::make_shared<CTexture>();
    EXPECT_EQ(t->Create(width, height, kFormatA8R8G8B8, kPoolDefault, kUsageNone), 0);
    slots[slot] = t;
    return t;
  }
  uint64_t TextureId(int slot) const {
    auto it = slots.find(slot);
    return it != slots.end() && it->second && it->second->GetDeviceTexture() ? it->second->GetDeviceTexture()->Id()
                                                                          : 0;
  }

  std::shared_ptr<CTexture> GetSlotTexture(int slot) override {
    auto it = slots.find(slot);
    return it == slots.end() ? nullptr : it->second;
  }
  void Commit(int slot) override {
    commits.push_back(slot);
    auto it = slots.find(slot + 32);
    if (it != slots.end() && it->second) {
      slots[slot] = it->second;
      slots.erase(slot + 32);
    }
  }
  void Release(int slot) override {
    releases.push_back(slot);
    slots.erase(slot);
  }
  int BltToAlpha(int slot, PartsMask mask, int lo, int hi, int alphaLo, int alphaHi) override {
    blts.push_back(Blt{slot, mask, lo, hi, alphaLo, alphaHi});
    return 0;
  }
  int FillAlpha(int slot, int alpha) override {
    fills.emplace_back(slot, alpha);
    return 0;
  }
  int LoadMask(std::u16string_view path) override {
    masks.emplace_back(path);
    return 0;
  }
  void ReleaseRuleWork() override { ++ruleWorkReleases; }

  void ClearCalls() {
    commits.clear();
    releases.clear();
    blts.clear();
    fills.clear();
    masks.clear();
    ruleWorkReleases = 0;
  }

  std::map<int, std::shared_ptr<CTexture>> slots;
  std::vector<int> commits;
  std::vector<int> releases;
  std::vector<Blt> blts;
  std::vector<std::pair<int, int>> fills;
  std::vector<std::u16string> masks;
  int ruleWorkReleases = 0;
};

// Input given per frame: `pressed` and the click and wheel last one frame, `down` stays.
class FakeInput : public IPartsInput {
 public:
  bool IsDown(InputAction action) override { return down.count(action) != 0; }
  bool IsPressed(InputAction action) override { return pressed.count(action) != 0; }
  bool IsLeftClicked() override { return leftClick; }
  bool IsWheelBackward() override { return wheelBack; }
  void EndFrame() {
    pressed.clear();
    leftClick = false;
    wheelBack = false;
  }
  std::set<uint8_t> pressed;
  std::set<uint8_t> down;
  bool leftClick = false;
  bool wheelBack = false;
};

// Counts the stage calls of each frame in order, and the particle draw positions asked for.
class RecordingStage : public IStageFrameHooks {
 public:
  void UpdateParticles() override { calls.push_back("particles"); }
  void DrawParticlesAtPart(int index) override {
    if (index == 1768 || index == 1754) particleParts.push_back(index);
  }
  void UpdateQuakeScreen() override { calls.push_back("quakeScreen"); }
  void UpdateQuakeLayers() override { calls.push_back("quakeLayers"); }
  void UpdateMotionPaths() override { calls.push_back("motionPaths"); }
  void UpdateLayerAlphaFades() override { calls.push_back("alphaFades"); }
  void UpdateLayerTintFades() override { calls.push_back("tintFades"); }
  void ClearCharaSlots() override {
    ++charaClears;
    IStageFrameHooks::ClearCharaSlots();
  }
  std::vector<std::string> calls;
  std::vector<int> particleParts;
  int charaClears = 0;
};

// One frame step = one rendered frame (unless rendering is off), VmFrameCounter + 1 and the end
// of the frame's input. Reports the end of the program at `endAfter` frames, and always after a
// large number of frames so that a wait that never ends fails instead of hanging.
class HarnessFrameStep : public IFrameStep {
 public:
  bool Update() override {
    if (frames >= endAfter || frames >= 100000) return false;
    ++frames;
    if (beforeFrame) beforeFrame(frames);
    if (render) RenderFrame();
    ++*PartsLinks().VmFrameCounter;
    if (input) input->EndFrame();
    return true;
  }
  int frames = 0;
  int endAfter = 1 << 30;
  bool render = true;
  std::function<void(int)> beforeFrame;
  FakeInput* input = nullptr;
};

// A drawn quad as the device saw it.
struct DrawnQuad {
  QuadVertex v[4];
  uint64_t textureId = 0;
  DeviceBlendMode blend = DeviceBlendMode::Alpha;
  size_t draw = 0;  // which draw call
  float Left() const { return v[0].x; }
  float Top() const { return v[0].y; }
  uint8_t Alpha() const { return static_cast<uint8_t>(v[0].colour >> 24); }
};

class PartsHarness : public ::testing::Test {
 public:
  void SetUp() override {
    system_ = std::make_shared<RecordingGraphicsSystem>();
    d3d_ = CDirect3D::GetInstance();
    d3d_->UseGraphicsSystem(system_);
    ASSERT_EQ(d3d_->Initialize(RenderWindow{}), 0);
    device = system_->LastDevice();
    ASSERT_TRUE(device);
    ResetPartsLinks();
    ClearPartsTable();
    CharaPrevParts = {};
    ResetRendererState();
    pictures = std::make_shared<FakePictures>();
    input = std::make_shared<FakeInput>();
    stage = std::make_shared<RecordingStage>();
    frame = std::make_shared<HarnessFrameStep>();
    frame->input = input.get();
    links().SkipMode = &skipMode;
    links().KeepCharaFlag = &keepChara;
    links().EffectsOn = &effectsOn;
    links().TextStyle = &textStyle;
    links().TextGradient = &textGradient;
    links().SkipDraw = &skipDraw;
    Install();
  }

  void TearDown() override {
    InstallPartsServices({});
    ResetRendererState();
    ClearPartsTable();
    CharaPrevParts = {};
    ResetPartsLinks();
    pictures.reset();
    extraTextures.clear();
    d3d_->Release();
    d3d_->UseGraphicsSystem(nullptr);
  }

  virtual void Install() { InstallPartsServices(PartsServices{frame, input, pictures, stage, glyphs}); }

  static PartsStateLinks& links() { return PartsLinks(); }

  // One rendered frame; the quads drawn in it.
  std::vector<DrawnQuad> Frame() {
    device->ClearRecord();
    RenderFrame();
    input->EndFrame();
    return Quads();
  }

  std::vector<DrawnQuad> Quads() const {
    std::vector<DrawnQuad> out;
    for (size_t d = 0; d < device->Draws.size(); ++d) {
      const RecordedDraw& draw = device->Draws[d];
      for (size_t q = 0; q + 3 < draw.Vertices.size(); q += 4) {
        DrawnQuad quad;
        std::copy(draw.Vertices.begin() + static_cast<long>(q), draw.Vertices.begin() + static_cast<long>(q) + 4,
                  quad.v);
        quad.textureId = draw.TextureId;
        quad.blend = draw.Blend;
        quad.draw = d;
        out.push_back(quad);
      }
    }
    return out;
  }

  // Quads drawn from one slot's texture.
  static std::vector<DrawnQuad> WithTexture(const std::vector<DrawnQuad>& quads, uint64_t id) {
    std::vector<DrawnQuad> out;
    for (const auto& q : quads)
      if (q.textureId == id) out.push_back(q);
    return out;
  }

  // A used picture part on a slot, full opaque white, at (x, y).
  PartRecord& Picture(int index, int slot, int16_t w = 800, int16_t h = 600, int16_t x = 0, int16_t y = 0) {
    SetPart(index, w, h, x, y, slot, 0, 0);
    return PartsTable[static_cast<size_t>(index)];
  }

  std::shared_ptr<RecordingGraphicsDevice> device;
  std::shared_ptr<FakePictures> pictures;
  std::shared_ptr<FakeInput> input;
  std::shared_ptr<RecordingStage> stage;
  std::shared_ptr<HarnessFrameStep> frame;
  std::shared_ptr<IGlyphSource> glyphs;
  std::vector<std::shared_ptr<CTexture>> extraTextures;
  std::atomic<uint8_t> skipMode{0};
  std::atomic<uint8_t> keepChara{0};
  uint8_t effectsOn = 1;
  uint8_t textStyle = 2;
  uint8_t textGradient = 0;
  uint8_t skipDraw = 0;

 private:
  std::shared_ptr<RecordingGraphicsSystem> system_;
  std::shared_ptr<CDirect3D> d3d_;
};

}  // namespace velmora::test
