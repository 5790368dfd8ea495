// RenderFrame and RedrawFrame: device restore, skipped frames, the per-frame updaters and the band
// order of the part passes.
#include "graphics/renderer_frame.h"

#include <array>
#include <cstring>
#include <optional>

#include "app/direct3d.h"
#include "graphics/effects_update.h"
#include "graphics/parts_links.h"
#include "graphics/parts_table.h"
#include "graphics/renderer_batch.h"
#include "graphics/renderer_draw.h"

namespace velmora {

uint8_t DeviceLostFlag = 0;

namespace {

// Part passes from the back (1769) to the front (0); the system bar band is left out of skipped
// frames.
void RunPartPasses(bool withSystemBar) {
  DepthCounter = 1;
  DrawParts(kTitleLogoPart, kPartCount);                   // 1769-1752
  DrawParts(kSystemBarLast + 1, kTitleLogoPart);           // 1751-1688
  if (withSystemBar) DrawParts(kSystemBarFirst, kSystemBarLast + 1);  // 1687-1672
  DrawParts(kTilePoolFirst, kSystemBarFirst);              // 1671-1416
  DrawParts(kMessageGlyphPoolLast + 1, kTilePoolFirst);    // 1415-1352
  DrawMessageGlyphs();                                     // 1351-712
  DrawParts(ScreenFaderPart, kMessageGlyphPoolFirst);      // 711-704
  DrawSystemGlyphs();                                      // 703-64
  DrawParts(0, kSystemGlyphPoolFirst);                     // 63-0
}

void RunStageUpdates() {
  if (const auto stage = GetPartsServices().stage) {
    stage->UpdateParticles();
    stage->UpdateQuakeScreen();
    stage->UpdateQuakeLayers();
    stage->UpdateMotionPaths();
    stage->UpdateLayerAlphaFades();
    stage->UpdateLayerTintFades();
  }
}

void RunFrameUpdates() {
  RunStageUpdates();
  RelayoutGlyphParts();
}

// A frame whose parts, glyphs and effects are as they were when the last drawn frame's passes
// left them unchanged: its glyph layout and quads would come out the same again, so neither is
// made and the device repeats its last frame. Known by comparing the whole table (every writer
// of it is then seen, however it writes) and what else the passes read.
class StillFrame {
 public:
  // True when the state is the one the last drawn frame's passes left as they found it.
  bool Holds() {
    if (!still_) return false;
    Capture(now_);
    return now_ == key_ && std::memcmp(PartsTable.data(), table_.data(), sizeof(PartsTableArray)) == 0;
  }
  // The state before a drawn frame's layout and passes.
  void Before() {
    TakeMovieQuadsDrawn();
    Capture(key_);
    std::memcpy(table_.data(), PartsTable.data(), sizeof(PartsTableArray));
  }
  // After them: still when they changed nothing and drew no movie.
  void After() {
    Capture(now_);
    const bool movie = TakeMovieQuadsDrawn();
    still_ = now_.known && !movie && now_ == key_ &&
             std::memcmp(PartsTable.data(), table_.data(), sizeof(PartsTableArray)) == 0;
  }
  void Forget() { still_ = false; }

 private:
  struct Key {
    bool known = false;  // the pictures keep a count of slot changes and no particle runs
    const void* pictures = nullptr;
    const void* glyphs = nullptr;
    const void* atlas = nullptr;
    uint64_t slots = 0;
    uint8_t style = 0, gradient = 0, pageTurn = 0, overlayChange = 0;
    int32_t pulsePart = 0, pulseCounter = 0, pulsePhase = 0;
    std::array<PartShift, kPartCount - kCharaPartsFirst> shifts{};
    bool operator==(const Key& o) const {
      if (known != o.known || pictures != o.pictures || glyphs != o.glyphs || atlas != o.atlas || slots != o.slots ||
          style != o.style || gradient != o.gradient || pageTurn != o.pageTurn || overlayChange != o.overlayChange ||
          pulsePart != o.pulsePart || pulseCounter != o.pulseCounter || pulsePhase != o.pulsePhase)
        return false;
      for (size_t i = 0; i < shifts.size(); ++i)
        if (shifts[i].dx != o.shifts[i].dx || shifts[i].dy != o.shifts[i].dy) return false;
      return true;
    }
  };

  static void Capture(Key& k) {
    const PartsServices& services = GetPartsServices();
    const std::optional<uint64_t> slots = services.pictures ? services.pictures->SlotChanges() : std::nullopt;
    k.known = slots.has_value() && !(services.stage && services.stage->ParticlesRunning());
    k.pictures = services.pictures.get();
    k.glyphs = services.glyphs.get();
    k.atlas = services.glyphs ? services.glyphs->GetAtlasTexture().get() : nullptr;
    k.slots = slots.value_or(0);
    const PartsStateLinks& links = PartsLinks();
    k.style = *links.TextStyle;
    k.gradient = *links.TextGradient;
    k.pageTurn = PageTurnFlag;
    k.overlayChange = OverlayChangeFlag;
    k.pulsePart = PulsePartIndex;
    k.pulseCounter = PulseCounter;
    k.pulsePhase = PulsePhase;
    for (size_t i = 0; i < k.shifts.size(); ++i) {
      const PartShift* shift = PartShakeShift(kCharaPartsFirst + static_cast<int>(i));
      k.shifts[i] = shift ? *shift : PartShift{};
    }
  }

  bool still_ = false;
  Key key_, now_;
  PartsTableArray table_{};
};

StillFrame g_still;

// Brings a lost device back before a frame is drawn or redrawn: false when it is still lost.
bool RestoreIfLost(CDirect3D& d3d) {
  if (DeviceLostFlag == 0) return true;
  if (d3d.RestoreDevice() != 0) return false;
  DeviceLostFlag = 0;
  return true;
}

void PresentFrame(CDirect3D& d3d, IGraphicsDevice& device) {
  if (device.Present() != 0 && d3d.RestoreDevice() != 0) DeviceLostFlag = 1;
}

// The states of a drawn frame; the drawing device keeps the fixed ones (no lighting, no depth
// test, vertex colour times texture, point sampling) itself, so only the blend is set.
void BeginDrawnFrame(IGraphicsDevice& device) { device.SetBlendMode(DeviceBlendMode::Alpha); }

constexpr uint32_t kOpaqueBlack = 0xFF000000u;

}  // namespace

void RenderFrame() {
  const std::shared_ptr<CDirect3D> d3d = CDirect3D::GetInstance();
  if (!RestoreIfLost(*d3d)) return;
  // Held for the whole frame, so that a reset in the middle cannot free it.
  const std::shared_ptr<IGraphicsDevice> device = d3d->GetDevice();
  // Without a device (before start-up made it, or in a build without one) a frame is a late
  // frame: it advances, so that waits on effects still end, and draws nothing.
  if (!device || *PartsLinks().SkipDraw != 0) {
    // Late frame: everything advances, nothing is drawn or presented.
    RunFrameUpdates();
    RunPartPasses(false);
    if (!device) ResetSpriteBatch();  // what it collected goes nowhere
    return;
  }
  device->Clear(kOpaqueBlack);
  if (device->BeginScene() == 0) {
    BeginDrawnFrame(*device);
    RunStageUpdates();
    if (g_still.Holds() && device->RepeatLastFrame() == 0) {
      // Nothing to lay out or draw: the device shows its last frame again.
      device->EndScene();
    } else {
      g_still.Before();
      RelayoutGlyphParts();
      RunPartPasses(true);
      FlushSpriteBatch();
      device->EndScene();
      g_still.After();
    }
  }
  PresentFrame(*d3d, *device);
}

void RedrawFrame() {
  const std::shared_ptr<CDirect3D> d3d = CDirect3D::GetInstance();
  if (!RestoreIfLost(*d3d)) return;
  const std::shared_ptr<IGraphicsDevice> device = d3d->GetDevice();
  if (!device) return;
  // A repaint: the window's picture was damaged, so this frame is shown even when the device
  // finds it equal to the last one.
  device->InvalidateFrame();
  // A repaint draws other calls than a frame (no effect steps): the next frame is drawn again.
  g_still.Forget();
  ForceDrawFlag = 1;
  device->Clear(kOpaqueBlack);
  if (device->BeginScene() == 0) {
    BeginDrawnFrame(*device);
    RelayoutGlyphParts();
    RunPartPasses(true);
    FlushSpriteBatch();
    device->EndScene();
  }
  PresentFrame(*d3d, *device);
  ForceDrawFlag = 0;
}

void ResetRendererState() {
  g_still.Forget();
  DeviceLostFlag = 0;
  ForceDrawFlag = 0;
  TextAppearingFlag = 0;
  TextCutShortFlag = 0;
  DepthCounter = 1;
  ResetSpriteBatch();
  ResetEffectsState();
}

}  // namespace velmora
