// The part setters: each waits for the part to idle, writes the fields of one effect kind and, for
// the curtain and blinds, loads the mask picture.
#include "graphics/parts_setters.h"

#include <algorithm>
#include <string_view>

#include "graphics/parts_links.h"
#include "graphics/parts_table.h"

namespace velmora {
namespace {

int16_t I16(int32_t v) { return static_cast<int16_t>(v); }

// The record of a setter that waits: nullptr when the part is not used; otherwise after the part
// is idle or the frame step reported the end (the fields are written anyway then).
PartRecord* BeginSetter(int index) {
  PartRecord* p = GetPart(index);
  if (!p || !p->used) return nullptr;
  while (p->busy != 0) {
    if (!PartsFrameStep()) break;
  }
  return p;
}

void LoadMask(std::u16string_view path) {
  if (path.empty()) return;
  if (const auto& pictures = GetPartsServices().pictures) pictures->LoadMask(path);
}

std::u16string_view CurtainMask(int32_t direction) {
  switch (direction) {
    case 0: return u"EXFADE/curtain_right.op2";
    case 1: return u"EXFADE/curtain_left.op2";
    case 2: return u"EXFADE/curtain_down.op2";
    case 3: return u"EXFADE/curtain_up.op2";
    default: return {};
  }
}

std::u16string_view BlindsMask(int32_t bandWidth, int32_t orientation) {
  if (bandWidth == 16) return orientation == 0 ? u"EXFADE/blind16_v.op2" : u"EXFADE/blind16_h.op2";
  return orientation == 0 ? u"EXFADE/blind32_v.op2" : u"EXFADE/blind32_h.op2";
}

std::u16string_view SideBlindsMask(int32_t direction) {
  switch (direction) {
    case 0: return u"EXFADE/blind_right.op2";
    case 1: return u"EXFADE/blind_left.op2";
    case 2: return u"EXFADE/blind_down.op2";
    case 3: return u"EXFADE/blind_up.op2";
    default: return {};
  }
}

// The overlay leaves the way a picture would arrive: the mask of the opposite side.
std::u16string_view OverlaySideBlindsMask(int32_t direction) {
  switch (direction) {
    case 0: return u"EXFADE/blind_left.op2";
    case 1: return u"EXFADE/blind_right.op2";
    case 2: return u"EXFADE/blind_up.op2";
    case 3: return u"EXFADE/blind_down.op2";
    default: return {};
  }
}

// A rise step in 8.6 fixed point toward the tint alpha t: 0 raised to 1, then capped at t x 64.
int32_t RiseStep(int32_t step, int32_t t) {
  if (step == 0) step = 1;
  return std::min(step, t * 64);
}

}  // namespace

int32_t MsToFrames(int32_t ms) {
  const int64_t frames = static_cast<int64_t>(ms) * 60 / 1000;
  return static_cast<int32_t>(std::clamp<int64_t>(frames, 1, 32767));
}

void WaitPartIdle(int index) {
  PartRecord* p = GetPart(index);
  if (!p || !p->used) return;
  do {
    if (!PartsFrameStep()) return;
  } while (p->busy != 0);
}

void SetPartFill(int index) {
  if (PartRecord* p = BeginSetter(index)) p->effect = EffectFill;
}

void StartRuleTransition(int32_t softness, int32_t ms, int32_t reverse) {
  PartRecord* p = BeginSetter(RulePicturePart);
  if (!p) return;
  const int32_t frames = MsToFrames(ms);
  softness = std::clamp(softness, 1, 128);
  p->P[0] = I16(reverse != 0 ? -softness : 255);
  p->P[1] = I16(std::max(1, (softness + 255) / frames));
  p->P[2] = 0;
  p->P[3] = I16(softness);
  p->P[4] = I16(reverse);
  p->A = p->R = p->G = p->B = 255;
  p->busy = 1;
  p->effect = EffectRule;
}

void StartCoverFade(int32_t ms) {
  PartRecord* p = BeginSetter(ScreenCoverPart);
  if (!p) return;
  const int32_t frames = MsToFrames(ms);
  p->P[0] = 0;
  p->P[1] = 255;
  p->P[2] = I16(std::max(1, 255 / frames));
  p->R = p->G = p->B = 0;
  p->busy = 1;
  p->effect = EffectCoverFade;
}

namespace {

// The mask wipes' edge runs down from 255 by a step a frame; the band is how far past 0 it goes.
int32_t CurtainStep(int32_t ms) { return std::max(1, 279 / MsToFrames(ms)); }
constexpr int32_t kCurtainBand = 24;
int32_t BlindsStep(int32_t ms) { return std::max(1, 256 / std::max(2, MsToFrames(ms))); }
int32_t SideBlindsStep(int32_t ms) { return std::max(1, 256 / MsToFrames(ms)); }
constexpr int32_t kBlindsBand = 1;

// The updater steps the edge in each frame until it has passed the band below 0, and ends the
// wipe in the frame after.
int32_t MaskWipeFrames(int32_t step, int32_t band) { return (255 + band) / step + 2; }

}  // namespace

int32_t CurtainTransitionFrames(int32_t ms) { return MaskWipeFrames(CurtainStep(ms), kCurtainBand); }
int32_t BlindsTransitionFrames(int32_t ms) { return MaskWipeFrames(BlindsStep(ms), kBlindsBand); }
int32_t DirectionalBlindsTransitionFrames(int32_t ms) { return MaskWipeFrames(SideBlindsStep(ms), kBlindsBand); }

void StartCurtainTransition(int32_t ms, int32_t direction) {
  PartRecord* p = BeginSetter(BackgroundPart);
  if (!p) return;
  p->P[0] = 255;
  p->P[1] = I16(CurtainStep(ms));
  p->P[2] = 0;
  p->P[3] = kCurtainBand;
  p->drawPending = 1;
  p->busy = 1;
  p->effect = EffectCurtain;
  LoadMask(CurtainMask(direction));
}

void StartPartFadeOut(int index, int32_t ms) {
  PartRecord* p = BeginSetter(index);
  if (!p) return;
  const int32_t frames = MsToFrames(ms);
  p->P[0] = I16(std::max(1, p->A / frames));
  p->busy = 1;
  p->effect = EffectFadeOut;
}

void StartPartFadeIn(int index, int32_t ms) {
  PartRecord* p = BeginSetter(index);
  if (!p) return;
  const int32_t frames = MsToFrames(ms);
  const int32_t t = GetLayerTint(index).A;
  p->P[0] = I16(RiseStep(2 * ((t * 64) / frames), t));
  p->P[1] = p->P[2] = p->P[3] = 0;
  p->P[4] = I16(std::min(2 * ((p->A * 64) / frames), p->A * 64));
  p->busy = 1;
  p->effect = EffectFadeIn;
}

void StartPartFadeOutTinted(int index, int32_t ms) {
  PartRecord* p = BeginSetter(index);
  if (!p) return;
  const int32_t frames = MsToFrames(ms);
  const int32_t t = GetLayerTint(index).A;
  p->P[0] = I16(RiseStep((t * 64) / frames, t));
  p->P[1] = p->P[2] = p->P[3] = 0;
  p->busy = 1;
  p->effect = EffectCrossFade;
}

namespace {

void StartOverlayRise(int32_t newAlpha, int32_t ms, int32_t oldAlpha, bool dissolve) {
  PartRecord* p = BeginSetter(OverlayPicturePart);
  if (!p) return;
  const int32_t frames = MsToFrames(ms);
  const int32_t a = std::min(newAlpha, 255);
  const int32_t step = dissolve ? 2 * ((a * 64) / frames) : (a * 64) / frames;
  p->P[0] = I16(std::max(1, step));
  p->P[1] = p->P[2] = 0;
  p->P[3] = I16(oldAlpha * 64);
  p->P[4] = I16(a * 64);
  p->busy = 1;
  p->effect = dissolve ? EffectOverlayDissolve : EffectOverlayFade;
}

}  // namespace

void StartOverlayDissolve(int32_t newAlpha, int32_t ms, int32_t oldAlpha) {
  StartOverlayRise(newAlpha, ms, oldAlpha, true);
}

void StartOverlayFade(int32_t newAlpha, int32_t ms, int32_t oldAlpha) {
  StartOverlayRise(newAlpha, ms, oldAlpha, false);
}

void StartBlindsTransition(int index, int32_t ms, int32_t bandWidth, int32_t orientation, int32_t alpha) {
  PartRecord* p = BeginSetter(index);
  if (!p) return;
  p->P[0] = 255;
  p->P[1] = I16(BlindsStep(ms));
  p->P[2] = 0;
  p->P[3] = kBlindsBand;
  p->P[5] = I16(alpha);
  p->drawPending = 1;
  p->busy = 1;
  p->effect = EffectBlinds;
  LoadMask(BlindsMask(bandWidth, orientation));
}

void StartDirectionalBlindsTransition(int index, int32_t ms, int32_t direction, int32_t alpha) {
  PartRecord* p = BeginSetter(index);
  if (!p) return;
  p->P[0] = 255;
  p->P[1] = I16(SideBlindsStep(ms));
  p->P[2] = 0;
  p->P[3] = kBlindsBand;
  p->P[4] = I16(direction);
  p->P[5] = I16(alpha);
  p->drawPending = 1;
  p->busy = 1;
  p->effect = EffectSideBlinds;
  LoadMask(SideBlindsMask(direction));
}

void StartOverlayBlinds(int32_t ms, int32_t orientation, int32_t bandWidth) {
  PartRecord* p = BeginSetter(OverlayPicturePart);
  if (!p) return;
  const int32_t frames = std::max(2, MsToFrames(ms));
  p->P[0] = 0;
  p->P[1] = I16(std::max(1, 256 / frames));
  p->P[2] = 0;
  p->P[3] = 1;
  p->drawPending = 0;
  p->busy = 1;
  p->effect = EffectOverlayBlindsOut;
  LoadMask(BlindsMask(bandWidth, orientation));
}

void StartOverlayDirectionalBlinds(int32_t ms, int32_t direction) {
  PartRecord* p = BeginSetter(OverlayPicturePart);
  if (!p) return;
  const int32_t frames = MsToFrames(ms);
  p->P[0] = 0;
  p->P[1] = I16(std::max(1, 256 / frames));
  p->P[2] = 0;
  p->P[3] = 1;
  p->P[4] = I16(direction);
  p->drawPending = 0;
  p->busy = 1;
  p->effect = EffectOverlaySideBlindsOut;
  LoadMask(OverlaySideBlindsMask(direction));
}

namespace {

// The slide's edge moves by this much in each frame, one pixel at the least.
int32_t PartSlideStep(int32_t from, int32_t to, int32_t ms) {
  const int32_t step = (to - from) / MsToFrames(ms);
  return step != 0 ? step : (to > from ? 1 : -1);
}

}  // namespace

int32_t PartSlideFrames(int32_t from, int32_t to, int32_t ms) {
  // The updater ends the ramp in the first frame that finds the edge at or past its target, and
  // steps it in each frame before: one frame more than the steps it takes.
  const int32_t f = I16(from), t = I16(to);
  const int32_t step = PartSlideStep(from, to, ms);
  const int32_t distance = t - f;
  if ((step > 0 && distance <= 0) || (step < 0 && distance >= 0)) return 1;
  const int32_t s = step < 0 ? -step : step;
  const int32_t a = distance < 0 ? -distance : distance;
  return (a + s - 1) / s + 1;
}

void StartPartSlide(int index, int32_t from, int32_t to, int32_t axis, int32_t out, int32_t ms) {
  const LayerTint tint = GetLayerTint(index);
  PartRecord* p = BeginSetter(index);
  if (!p) return;
  const int32_t frames = MsToFrames(ms);
  const int32_t step = PartSlideStep(from, to, ms);
  p->P[0] = I16(from);
  p->P[1] = I16(to);
  p->P[2] = I16(step);
  p->P[7] = I16(axis);
  const bool horizontal = axis < 2;
  int16_t& extent = horizontal ? p->width : p->height;
  int16_t& position = horizontal ? p->x : p->y;
  int16_t& source = horizontal ? p->srcX : p->srcY;
  p->P[3] = extent;
  p->P[4] = position;
  p->P[5] = source;
  if (out == 0) {
    extent = 0;
    if (step < 0) {
      position = I16(from);
      source = I16(source + (from - to));
    }
    p->A = tint.A;
    p->R = tint.R;
    p->G = tint.G;
    p->B = tint.B;
    p->effect = EffectSlideIn;
    p->drawPending = 1;
    // Only the character parts have an outgoing copy to fade.
    if (PartRecord* prev = CharaPrevPartOf(index)) {
      prev->P[6] = I16(2 * std::max(1, prev->A / frames));
      prev->drawPending = 0;
    }
  } else {
    p->effect = EffectSlideOut;
    p->drawPending = 0;
  }
  p->busy = 1;
}

namespace {

// The scroll's step per frame toward 0.
int32_t PartScrollStep(int32_t distance, int32_t ms) {
  const int32_t q = distance / MsToFrames(ms);
  return I16(q != 0 ? -q : (distance < 0 ? 1 : -1));
}

}  // namespace

int32_t PartScrollFrames(int32_t distance, int32_t ms) {
  // The scroll updater ends the ramp in the first frame that finds the offset at or past 0, and
  // steps it in each frame before: one frame more than the steps it takes.
  const int32_t step = PartScrollStep(distance, ms);
  const int32_t d = I16(distance);
  if ((step < 0 && d <= 0) || (step > 0 && d >= 0)) return 1;
  const int32_t s = step < 0 ? -step : step;
  const int32_t a = d < 0 ? -d : d;
  return (a + s - 1) / s + 1;
}

int32_t PartFadeOutFrames(int32_t alpha, int32_t ms) {
  // The updater takes the step off in each frame that finds more than a step left, and frees the
  // part in the first that does not.
  const int32_t step = std::max(1, alpha / MsToFrames(ms));
  return alpha <= step ? 1 : (alpha + step - 1) / step;
}

int32_t PartFadeTintedFrames(int32_t tint, int32_t ms) {
  // The fade raises the incoming picture by its step in each frame until it stands at the tint,
  // and ends in the frame after.
  const int32_t target = tint * 64;
  const int32_t step = RiseStep(target / MsToFrames(ms), tint);
  const int32_t rising = step <= 0 ? 1 : std::max(1, (target + step - 1) / step);
  return rising + 1;
}

void StartPartScroll(int index, int32_t distance, int32_t ms, int32_t axis, int32_t oldAlpha, int32_t newAlpha) {
  PartRecord* p = BeginSetter(index);
  if (!p) return;
  p->P[0] = I16(distance);
  p->P[1] = 0;
  p->P[2] = I16(PartScrollStep(distance, ms));
  p->P[3] = I16(axis);
  p->P[4] = 0;
  p->P[5] = I16(oldAlpha);
  p->A = static_cast<uint8_t>(newAlpha);
  p->drawPending = 1;
  p->busy = 1;
  p->effect = EffectScroll;
}

void StartPartZoom(int index, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, int32_t ms) {
  if (PartRecord* p = GetPart(index)) StartPartZoom(*p, fromX, fromY, toX, toY, ms);
}

void StartPartRotate(int index, int32_t from, int32_t to, int32_t ms) {
  if (PartRecord* p = GetPart(index)) StartPartRotate(*p, from, to, ms);
}

void StartPartMove(int index, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, int32_t ms) {
  if (PartRecord* p = GetPart(index)) StartPartMove(*p, fromX, fromY, toX, toY, ms);
}

void StartPartZoom(PartRecord& p, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, int32_t ms) {
  const int32_t frames = MsToFrames(ms);
  p.zoomFrames = I16(frames);
  p.zoomTargetX = I16(toX);
  p.zoomTargetY = I16(toY);
  p.zoomStepX = static_cast<float>(toX - fromX) / static_cast<float>(frames);
  p.zoomStepY = static_cast<float>(toY - fromY) / static_cast<float>(frames);
  p.scaleX = static_cast<float>(fromX);
  p.scaleY = static_cast<float>(fromY);
  p.zoomActive = 1;
}

void StartPartRotate(PartRecord& p, int32_t from, int32_t to, int32_t ms) {
  p.rotateFrames = I16(MsToFrames(ms));
  p.rotateFrom = I16(from);
  p.rotateTo = I16(to);
  p.rotateCounter = 0;
  p.angle = static_cast<uint16_t>(from);
  p.rotateActive = 1;
}

void StartPartMove(PartRecord& p, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, int32_t ms) {
  p.moveFrames = I16(MsToFrames(ms));
  p.moveFromX = I16(fromX);
  p.moveFromY = I16(fromY);
  p.moveToX = I16(toX);
  p.moveToY = I16(toY);
  p.moveCounter = 0;
  p.moveRepeat = 0;
  p.moveActive = 1;
}

}  // namespace velmora
