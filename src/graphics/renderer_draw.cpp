// Part drawing: picture parts from their visual slot, fills, and the glyph passes with their
// delays, hurry, shadow and gradient; the relayout of glyph parts after an atlas restart.
#include "graphics/renderer_draw.h"

#include <algorithm>
#include <memory>

#include "app/direct3d.h"
#include "graphics/parts_links.h"
#include "graphics/parts_setters.h"
#include "graphics/renderer_batch.h"

namespace velmora {

uint8_t ForceDrawFlag = 0;
uint32_t TextAppearingFlag = 0;
uint32_t TextCutShortFlag = 0;

bool IsFrameSkipped() { return ForceDrawFlag == 0 && *PartsLinks().SkipDraw != 0; }

namespace {

PartShift g_drawShift;

// A part's x and y as drawn: 16-bit, wrapping, as the positions themselves.
int16_t At(int16_t position, int16_t shift) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(position + shift)));
}

uint32_t PartColour(const PartRecord& p) {
  return (static_cast<uint32_t>(p.A) << 24) | (static_cast<uint32_t>(p.R) << 16) |
         (static_cast<uint32_t>(p.G) << 8) | p.B;
}

std::shared_ptr<CTexture> PartTexture(const PartRecord& p) {
  const auto& pictures = GetPartsServices().pictures;
  if (!pictures) return nullptr;
  // Only slots 0-31 have a pending twin; the slot comes from a stored record.
  const int32_t slot = !p.drawPending ? p.slot : (p.slot >= 0 && p.slot < 32 ? p.slot + 32 : -1);
  return pictures->GetSlotTexture(slot);
}

// One axis of a part's source rectangle cut to the texture's texels 0 to `size`: the source
// edges from and to (in the part's own order, so a negative width keeps its direction) and the
// screen edges they land on.
struct ClippedSpan {
  int32_t from, to;
  float screenFrom, screenTo;
};
ClippedSpan ClipSpan(int32_t position, int32_t source, int32_t length, int32_t size) {
  ClippedSpan s;
  s.from = std::clamp(source, 0, size);
  s.to = std::clamp(source + length, 0, size);
  s.screenFrom = static_cast<float>(position + (s.from - source));
  s.screenTo = static_cast<float>(position + (s.to - source));
  return s;
}

void DrawPicture(const PartRecord& p, bool transformed) {
  if (IsFrameSkipped()) return;
  std::shared_ptr<CTexture> texture = PartTexture(p);
  if (!texture || !texture->HasTexture()) return;
  // A part larger than its picture's texture (a 512-wide character in an 800-wide frame) shows
  // the picture once at its own size and nothing beyond it: the quad covers only the texels the
  // texture has, so no texture coordinate passes 0 to 1.
  const auto tw = static_cast<int32_t>(texture->GetActualWidth());
  const auto th = static_cast<int32_t>(texture->GetActualHeight());
  const int16_t x = At(p.x, g_drawShift.dx), y = At(p.y, g_drawShift.dy);
  const ClippedSpan sx = ClipSpan(x, p.srcX, p.width, tw);
  // A span with nothing of the texture left is still drawn, with no area, like a wipe's first
  // frame of width 0.
  const ClippedSpan sy = ClipSpan(y, p.srcY, p.height, th);
  Quad q;
  if (transformed)
    SetQuadTransformed(q, sx.screenFrom, sy.screenFrom, sx.screenTo, sy.screenTo,
                       static_cast<float>(x + p.pivotX), static_cast<float>(y + p.pivotY), p.scaleX, p.scaleY,
                       p.angle);
  else
    SetQuadRect(q, sx.screenFrom, sy.screenFrom, sx.screenTo, sy.screenTo);
  SetQuadColour(q, PartColour(p));
  SetQuadUV(q, static_cast<float>(sx.from), static_cast<float>(sy.from), static_cast<float>(sx.to - sx.from),
            static_cast<float>(sy.to - sy.from), static_cast<float>(tw), static_cast<float>(th));
  const bool additive = transformed && p.effect == EffectHighlight;
  IGraphicsDevice* device = additive ? CDirect3D::GetInstance()->Device() : nullptr;
  if (additive) {
    FlushSpriteBatch();
    if (device) device->SetBlendMode(DeviceBlendMode::Additive);
  }
  AddSpriteQuad(q, texture);
  if (additive) {
    FlushSpriteBatch();
    if (device) device->SetBlendMode(DeviceBlendMode::Alpha);
  }
  ++DepthCounter;
}

bool HurriedByInput() {
  const auto& input = GetPartsServices().input;
  if (!input) return false;
  return input->IsPressed(ActionDecide) || input->IsPressed(ActionDown) || input->IsPressed(ActionAuto) ||
         input->IsDown(ActionSkipHold) || input->IsWheelBackward() || input->IsLeftClicked();
}

// `message`: the message pool, whose glyphs cut short by the player's input set TextCutShortFlag.
void DrawGlyphPass(int high, int low, bool message) {
  const bool skip_mode = PartsLinks().SkipMode->load() != 0;
  const bool by_input = ForceDrawFlag == 0 && !skip_mode && HurriedByInput();
  const bool hurry = ForceDrawFlag == 0 && (skip_mode || by_input);
  const bool skipped = IsFrameSkipped();
  const uint8_t style = *PartsLinks().TextStyle;
  const bool gradient = *PartsLinks().TextGradient != 0;
  std::shared_ptr<CTexture> atlas;
  if (!skipped)
    if (const auto& glyphs = GetPartsServices().glyphs) atlas = glyphs->GetAtlasTexture();
  if (atlas && !atlas->HasTexture()) atlas.reset();
  for (int i = high; i >= low; --i) {
    PartRecord& p = PartsTable[static_cast<size_t>(i)];
    if (!p.used) continue;
    if (ForceDrawFlag != 0) {
      // A repaint leaves the delays alone and shows only the glyphs already shown.
      if (p.delay > 0) continue;
    } else if (hurry) {
      if (message && by_input && p.delay > 0) TextCutShortFlag = 1;
      p.delay = 0;
    } else if (p.delay > 0) {
      --p.delay;
      TextAppearingFlag = 1;
      continue;
    }
    if (skipped || !atlas) continue;
    const float x0 = p.x, y0 = p.y;
    const float x1 = static_cast<float>(p.x + p.width), y1 = static_cast<float>(p.y + p.height);
    const auto tw = static_cast<float>(atlas->GetActualWidth());
    const auto th = static_cast<float>(atlas->GetActualHeight());
    Quad q;
    if (style == 1) {
      SetQuadRect(q, x0 + 2, y0 + 2, x1 + 2, y1 + 2);
      SetQuadColour(q, static_cast<uint32_t>(p.A) << 24);
      SetQuadUV(q, p.srcX, p.srcY, p.width, p.height, tw, th);
      AddSpriteQuad(q, atlas);
    }
    SetQuadRect(q, x0, y0, x1, y1);
    const uint32_t top = PartColour(p);
    uint32_t bottom = top;
    if (gradient)
      bottom = (static_cast<uint32_t>(p.A) << 24) | (static_cast<uint32_t>(p.R >> 1) << 16) |
               (static_cast<uint32_t>(p.G >> 1) << 8) | static_cast<uint32_t>(p.B >> 1);
    q.v[0].colour = q.v[1].colour = top;
    q.v[2].colour = q.v[3].colour = bottom;
    SetQuadUV(q, p.srcX, p.srcY, p.width, p.height, tw, th);
    AddSpriteQuad(q, atlas);
  }
  ++DepthCounter;
}

// Re-resolves the glyph parts of one pool; true when the atlas restarted and the walk must start
// over (a restart reported at the first glyph re-handles just that glyph).
bool RelayoutPool(IGlyphSource& glyphs, int high, int low, bool mayRestart) {
  for (int i = high; i >= low; --i) {
    PartRecord& p = PartsTable[static_cast<size_t>(i)];
    if (!p.used) continue;
    if (glyphs.GetFontSize() != p.glyphSize) glyphs.SetFontSize(p.glyphSize);
    if (glyphs.GetFaceIndex() != p.glyphFace) glyphs.SetFontByIndex(p.glyphFace);
    int x = 0, y = 0, w = 0, h = 0;
    const int result = glyphs.GetGlyph(p.glyphChar, p.glyphSize, x, y, w, h);
    // After an atlas restart the cells placed before no longer hold their glyphs: walk again.
    if (result == 1 && mayRestart) return true;
    if (result != 0) continue;
    p.srcX = static_cast<int16_t>(x);
    p.srcY = static_cast<int16_t>(y);
    p.width = static_cast<int16_t>(w);
    p.height = static_cast<int16_t>(h);
  }
  return false;
}

}  // namespace

void DrawPart(const PartRecord& part) { DrawPicture(part, false); }

void DrawPartTransformed(const PartRecord& part) { DrawPicture(part, true); }

void SetDrawShift(PartShift shift) { g_drawShift = shift; }
PartShift DrawShift() { return g_drawShift; }

void DrawFillPart(const PartRecord& p) {
  if (IsFrameSkipped()) return;
  const int16_t x = At(p.x, g_drawShift.dx), y = At(p.y, g_drawShift.dy);
  Quad q;
  SetQuadRect(q, x, y, static_cast<float>(x + p.width), static_cast<float>(y + p.height));
  SetQuadColour(q, PartColour(p));
  // Not sampled; kept as the source rectangle relative to the part's own size.
  SetQuadUV(q, p.srcX, p.srcY, p.width, p.height, p.width, p.height);
  AddSpriteQuad(q, nullptr);
  ++DepthCounter;
}

void DrawMessageGlyphs() {
  TextAppearingFlag = 0;
  TextCutShortFlag = 0;
  DrawGlyphPass(kMessageGlyphPoolLast, kMessageGlyphPoolFirst, true);
}

void DrawSystemGlyphs() { DrawGlyphPass(kSystemGlyphPoolLast, kSystemGlyphPoolFirst, false); }

void RelayoutGlyphParts() {
  const std::shared_ptr<IGlyphSource> glyphs = GetPartsServices().glyphs;
  if (!glyphs) return;
  const int size = glyphs->GetFontSize();
  const int face = glyphs->GetFaceIndex();
  // At most one restart per frame: when the visible glyphs do not fit one atlas, a second restart
  // would only start over again forever.
  bool mayRestart = true;
  for (;;) {
    const bool restart = RelayoutPool(*glyphs, kMessageGlyphPoolLast, kMessageGlyphPoolFirst, mayRestart) ||
                         RelayoutPool(*glyphs, kSystemGlyphPoolLast, kSystemGlyphPoolFirst, mayRestart);
    if (!restart) break;
    mayRestart = false;
  }
  if (glyphs->GetFontSize() != size) glyphs->SetFontSize(size);
  if (glyphs->GetFaceIndex() != face) glyphs->SetFontByIndex(face);
}

}  // namespace velmora
