// RenderFrame and RedrawFrame: device restore, skipped frames, the per-frame updaters and the band
// order of the part passes.
#include "graphics/renderer_frame.h"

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

void RunFrameUpdates() {
  if (const auto stage = GetPartsServices().stage) {
    stage->UpdateParticles();
    stage->UpdateQuakeScreen();
    stage->UpdateQuakeLayers();
    stage->UpdateMotionPaths();
    stage->UpdateLayerAlphaFades();
    stage->UpdateLayerTintFades();
  }
  RelayoutGlyphParts();
}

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
    RunFrameUpdates();
    RunPartPasses(true);
    FlushSpriteBatch();
    device->EndScene();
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
  DeviceLostFlag = 0;
  ForceDrawFlag = 0;
  TextAppearingFlag = 0;
  TextCutShortFlag = 0;
  DepthCounter = 1;
  ResetSpriteBatch();
  ResetEffectsState();
}

}  // namespace velmora
