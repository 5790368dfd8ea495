// The part effect updaters (kinds 0-21), the finish flag, the layer redraw and end actions of
// background transitions, and the zoom, rotation and move steppers.
#include "graphics/effects_update.h"

#include <algorithm>

#include "graphics/parts_links.h"
#include "graphics/parts_setters.h"
#include "graphics/renderer_draw.h"

namespace velmora {

uint8_t FinishEffectsFlag = 0;
uint8_t PageTurnFlag = 0;
uint8_t LayerTransitionFlag = 0;
uint8_t OverlayChangeFlag = 0;
int32_t PulsePartIndex = -1;
int32_t PulseCounter = 0;
int32_t PulsePhase = 0;

namespace {

int16_t I16(int32_t v) { return static_cast<int16_t>(v); }

IPartsPictures* Pictures() { return GetPartsServices().pictures.get(); }

// Slots come from stored records: only 0-31 have a pending twin, anything else commits nothing.
void CommitSlot(int32_t slot) {
  if (slot < 0 || slot >= 32) return;
  if (IPartsPictures* pictures = Pictures()) pictures->Commit(slot);
}

void ReleaseSlot(int32_t slot) {
  if (slot < 0 || slot >= 64) return;
  if (IPartsPictures* pictures = Pictures()) pictures->Release(slot);
}

void BltSlotAlpha(int32_t slot, PartsMask mask, int lo, int hi) {
  if (IsFrameSkipped()) return;
  if (IPartsPictures* pictures = Pictures()) pictures->BltToAlpha(slot, mask, lo, hi, 0, 255);
}

void FillSlotAlpha(int32_t slot, int alpha) {
  if (IPartsPictures* pictures = Pictures()) pictures->FillAlpha(slot, alpha);
}

bool Finishing() { return FinishEffectsFlag != 0; }

// Kinds 8, 13, 14, 16: P0 runs toward P1 by P2 per frame.
bool RampEnded(const PartRecord& p) {
  return (p.P[2] > 0 && p.P[0] >= p.P[1]) || (p.P[2] < 0 && p.P[0] <= p.P[1]) || Finishing();
}

void SetTintColour(PartRecord& p, const LayerTint& t) {
  p.R = t.R;
  p.G = t.G;
  p.B = t.B;
}

bool IsBackgroundTransition(int index) { return index == BackgroundPart && PartsLinks().KeepCharaFlag->load() == 0; }

// The old scene's characters and overlay are drawn between the outgoing and incoming background.
void LayerRedraw(int index) {
  if (!IsBackgroundTransition(index)) return;
  LayerTransitionFlag = 1;
  for (int i = kCharaPartsLast; i >= kCharaPartsFirst; --i)
    if (PartsTable[static_cast<size_t>(i)].used) UpdateDrawPart(i);
  if (PartsTable[OverlayPicturePart].used && OverlayChangeFlag == 0) UpdateDrawPart(OverlayPicturePart);
}

void BackgroundEndActions(int index) {
  if (!IsBackgroundTransition(index)) return;
  if (const auto& stage = GetPartsServices().stage) stage->ClearCharaSlots();
  else ClearCharaSlotsDefault();
  if (OverlayChangeFlag != 0) return;
  PartsStateLinks& links = PartsLinks();
  links.VisualImageNumbers[6] = 0;
  links.VisualColorFilters[6] = 0;
  ClearPart(OverlayPicturePart);
  ReleaseSlot(6);
  ReleaseSlot(6 + 32);
}

// The outgoing picture of a cross-fade; a character part is drawn where its previous picture was.
void DrawOutgoing(int index, const PartRecord& p) {
  if (const PartRecord* prev = CharaPrevPartOf(index)) {
    PartRecord at = p;
    at.x = prev->x;
    at.y = prev->y;
    DrawPartTransformed(at);
  } else {
    DrawPartTransformed(p);
  }
}

// The incoming picture of a cross-fade: the pending picture at an 8.6 alpha in the tint colour.
PartRecord Incoming(const PartRecord& p, int32_t alpha86, const LayerTint& tint) {
  PartRecord in = p;
  in.A = static_cast<uint8_t>(alpha86 >> 6);
  SetTintColour(in, tint);
  in.drawPending = 1;
  return in;
}

// The records as each effect leaves them at its end: the updaters and the finished record
// (FinishedPartRecord) take them from here.
void EndCoverFadeRecord(PartRecord& p) {
  p.A = static_cast<uint8_t>(p.P[1]);
  p.busy = 0;
}

void EndMaskWipeRecord(PartRecord& p, const LayerTint& tint) {
  p.A = static_cast<uint8_t>(p.effect != EffectCurtain ? p.P[5] : tint.A);
  SetTintColour(p, tint);
  p.busy = 0;
  p.drawPending = 0;
}

void EndScrollRecord(PartRecord& p, const LayerTint& tint) {
  p.P[0] = p.P[1];
  (p.P[3] == 0 ? p.x : p.y) = p.P[1];
  SetTintColour(p, tint);
  p.busy = 0;
  p.drawPending = 0;
}

void EndLayerFadeRecord(PartRecord& p, const LayerTint& tint) {
  p.A = tint.A;
  SetTintColour(p, tint);
  p.busy = 0;
}

void EndOverlayFadeRecord(PartRecord& p, const LayerTint& tint) {
  p.A = static_cast<uint8_t>(p.P[4] >> 6);
  SetTintColour(p, tint);
  p.busy = 0;
}

void PulseIfCarrier(int index, const PartRecord& p) {
  if (index == PulsePartIndex) DrawPulsingDecoration(p);
}

void UpdatePlain(int index, PartRecord& p) {
  CommitSlot(p.slot);
  DrawPartTransformed(p);
  PulseIfCarrier(index, p);
}

void UpdateFadeOut(int index, PartRecord& p) {
  if (p.P[0] < p.A && !Finishing()) {
    DrawPartTransformed(p);
    p.A = static_cast<uint8_t>(p.A - p.P[0]);
  } else {
    FreePart(index);
  }
}

void UpdateCoverFade(PartRecord& p) {
  // An idle record only draws, so an effect ended early by the finish flag does not run on.
  if (p.busy == 0) {
    DrawFillPart(p);
    return;
  }
  if (RampEnded(p)) {
    EndCoverFadeRecord(p);
    DrawFillPart(p);
  } else {
    p.A = static_cast<uint8_t>(p.P[0]);
    DrawFillPart(p);
    p.P[0] = I16(p.P[0] + p.P[2]);
  }
}

// The rule picture (visual slot 17) revealed or hidden through the rule mask.
constexpr int32_t kRulePictureSlot = 17;

void UpdateRule(PartRecord& p) {
  if (p.busy == 0) {
    DrawPart(p);
    return;
  }
  const bool reverse = p.P[4] != 0;
  if (p.P[2] != 1 && !Finishing()) {
    CommitSlot(p.slot);
    BltSlotAlpha(kRulePictureSlot, PartsMask::RuleWork, p.P[0], p.P[0] + p.P[3]);
    DrawPart(p);
    if (!reverse) {
      p.P[0] = I16(p.P[0] - p.P[1]);
      if (p.P[0] + p.P[3] < 0) p.P[2] = 1;
    } else {
      p.P[0] = I16(p.P[0] + p.P[1]);
      if (p.P[0] >= 255) p.P[2] = 1;
    }
    return;
  }
  CommitSlot(p.slot);
  p.busy = 0;
  FillSlotAlpha(kRulePictureSlot, reverse ? 0 : 255);
  DrawPart(p);
  if (IPartsPictures* pictures = Pictures()) pictures->ReleaseRuleWork();
}

// Kinds 4, 11, 12: the incoming picture (slot + 32) wiped in through the mask.
void UpdateMaskWipe(int index, PartRecord& p) {
  if (p.busy == 0) {
    DrawPartTransformed(p);
    return;
  }
  const LayerTint tint = GetLayerTint(index);
  const bool blinds = p.effect != EffectCurtain;
  const auto incomingAlpha = static_cast<uint8_t>(blinds ? p.P[5] : tint.A);
  if (p.P[2] != 1 && !Finishing()) {
    PartRecord outgoing = p;
    outgoing.drawPending = 0;
    DrawPartTransformed(outgoing);
    LayerRedraw(index);
    PartRecord incoming = p;
    incoming.A = incomingAlpha;
    SetTintColour(incoming, tint);
    if (p.slot >= 0 && p.slot < 32) BltSlotAlpha(p.slot + 32, PartsMask::Mask, p.P[0], p.P[0] + p.P[3]);
    DrawPartTransformed(incoming);
    p.P[0] = I16(p.P[0] - p.P[1]);
    if (p.P[0] + p.P[3] < 0) p.P[2] = 1;
    return;
  }
  EndMaskWipeRecord(p, tint);
  CommitSlot(p.slot);
  FillSlotAlpha(p.slot, 255);
  DrawPartTransformed(p);
  BackgroundEndActions(index);
}

// Kinds 19, 20: the overlay's own picture removed through the mask.
void UpdateBlindsOut(int index, PartRecord& p) {
  if (p.P[2] != 1 && !Finishing()) {
    BltSlotAlpha(p.slot, PartsMask::Mask, p.P[0], p.P[0] + p.P[3]);
    DrawPartTransformed(p);
    p.P[0] = I16(p.P[0] + p.P[1]);
    if (p.P[0] >= 255) p.P[2] = 1;
    return;
  }
  FreePart(index);
}

struct SlideAxis {
  int16_t& extent;
  int16_t& position;
  int16_t& source;
};

SlideAxis AxisOf(PartRecord& p) {
  if (p.P[7] < 2) return SlideAxis{p.width, p.x, p.srcX};
  return SlideAxis{p.height, p.y, p.srcY};
}

// The window starts at P0: position P0, source and extent cut by the distance from home (P4).
// A wipe run over a frame other than the part's own (a show with keep on a displaced part) puts
// P0 outside the part: the window is kept inside it, so no size goes below 0.
void OpenWindowFrom(SlideAxis a, const PartRecord& p) {
  const int32_t cut = std::clamp<int32_t>(p.P[0] - p.P[4], 0, std::max<int32_t>(0, p.P[3]));
  a.position = I16(p.P[4] + cut);
  a.source = I16(p.P[5] + cut);
  a.extent = I16(p.P[3] - cut);
}

// The window grows from home (P4) to P0, never below 0 nor past the whole part.
int16_t WindowTo(const PartRecord& p) {
  return I16(std::clamp<int32_t>(p.P[0] - p.P[4], 0, std::max<int32_t>(0, p.P[3])));
}

void EndSlideInRecord(PartRecord& p) {
  SlideAxis a = AxisOf(p);
  if (p.P[2] <= 0) {
    a.position = p.P[4];
    a.source = p.P[5];
  }
  a.extent = p.P[3];
  p.busy = 0;
  p.drawPending = 0;
}

void UpdateSlideIn(int index, PartRecord& p) {
  if (p.busy == 0) {
    DrawPartTransformed(p);
    return;
  }
  SlideAxis a = AxisOf(p);
  if (RampEnded(p)) {
    EndSlideInRecord(p);
    CommitSlot(p.slot);
    DrawPartTransformed(p);
    return;
  }
  if (p.P[2] > 0) a.extent = WindowTo(p);
  else OpenWindowFrom(a, p);
  // The outgoing copy fades under the growing window; only character parts have one.
  if (PartRecord* prev = CharaPrevPartOf(index)) {
    prev->A = prev->A > prev->P[6] ? static_cast<uint8_t>(prev->A - prev->P[6]) : 0;
    if (prev->used) DrawPartTransformed(*prev);
  }
  DrawPartTransformed(p);
  p.P[0] = I16(p.P[0] + p.P[2]);
}

void UpdateSlideOut(int index, PartRecord& p) {
  if (p.busy == 0) {
    DrawPartTransformed(p);
    return;
  }
  if (RampEnded(p)) {
    FreePart(index);
    return;
  }
  SlideAxis a = AxisOf(p);
  if (p.P[2] > 0) OpenWindowFrom(a, p);
  else a.extent = WindowTo(p);
  p.drawPending = 0;
  DrawPartTransformed(p);
  p.P[0] = I16(p.P[0] + p.P[2]);
}

void UpdateScroll(int index, PartRecord& p) {
  const bool fill = p.slot == 0;
  if (p.busy == 0) {
    if (fill) DrawFillPart(p);
    else DrawPartTransformed(p);
    return;
  }
  const LayerTint tint = GetLayerTint(index);
  const bool horizontal = p.P[3] == 0;
  if (RampEnded(p)) {
    EndScrollRecord(p, tint);
    if (fill) {
      DrawFillPart(p);
    } else {
      CommitSlot(p.slot);
      DrawPartTransformed(p);
    }
    BackgroundEndActions(index);
    return;
  }
  PartRecord outgoing = p;
  outgoing.drawPending = 0;
  (horizontal ? outgoing.x : outgoing.y) = p.P[4];
  outgoing.A = static_cast<uint8_t>(p.P[5]);
  DrawPartTransformed(outgoing);
  LayerRedraw(index);
  (horizontal ? p.x : p.y) = p.P[0];
  if (fill) {
    DrawFillPart(p);
  } else {
    PartRecord incoming = p;
    SetTintColour(incoming, tint);
    DrawPartTransformed(incoming);
  }
  p.P[0] = I16(p.P[0] + p.P[2]);
  p.P[4] = I16(p.P[4] + p.P[2]);
}

// Kinds 7 (two phases: rise, then the outgoing picture sinks) and 17 (rise only).
void UpdateLayerFade(int index, PartRecord& p, bool twoPhases) {
  const bool pulse = !twoPhases;
  if (p.busy == 0) {
    DrawPartTransformed(p);
    if (pulse) PulseIfCarrier(index, p);
    return;
  }
  const LayerTint tint = GetLayerTint(index);
  // A faint outgoing picture over a long fade gives a sink step of 0; 1 lets it end on its own.
  const int32_t sink = std::max<int32_t>(p.P[4], 1);
  const bool phase1 = p.P[2] == 1;
  const bool ended = Finishing() || (twoPhases ? (phase1 && sink >= p.A * 64) : phase1);
  if (ended) {
    CommitSlot(p.slot);
    EndLayerFadeRecord(p, tint);
    DrawPartTransformed(p);
    if (pulse) PulseIfCarrier(index, p);
    BackgroundEndActions(index);
    return;
  }
  DrawOutgoing(index, p);
  LayerRedraw(index);
  const PartRecord incoming = Incoming(p, p.P[1], tint);
  DrawPartTransformed(incoming);
  if (pulse) PulseIfCarrier(index, incoming);
  const int32_t target = tint.A * 64;
  if (!phase1) {
    const int32_t sum = p.P[1] + p.P[0];
    if (sum >= target) {
      p.P[1] = I16(target);
      p.P[2] = 1;
      if (twoPhases) p.P[3] = I16(p.A * 64);
    } else {
      p.P[1] = I16(sum);
    }
  } else if (twoPhases) {
    p.P[3] = I16(std::max(0, p.P[3] - sink));
    p.A = static_cast<uint8_t>(p.P[3] >> 6);
  }
}

// Kinds 15 (one phase) and 18 (two phases) of the overlay.
void UpdateOverlayFade(int index, PartRecord& p, bool twoPhases) {
  if (p.busy == 0) {
    DrawPartTransformed(p);
    return;
  }
  const LayerTint tint = GetLayerTint(index);
  const bool phase1 = p.P[2] == 1;
  const bool ended = Finishing() || (twoPhases ? (phase1 && p.P[0] >= p.A * 64) : phase1);
  if (ended) {
    CommitSlot(p.slot);
    EndOverlayFadeRecord(p, tint);
    DrawPartTransformed(p);
    return;
  }
  DrawPartTransformed(p);
  DrawPartTransformed(Incoming(p, p.P[1], tint));
  if (!phase1) {
    const int32_t sum = p.P[1] + p.P[0];
    if (sum >= p.P[4]) {
      p.P[1] = p.P[4];
      p.P[2] = 1;
    } else {
      p.P[1] = I16(sum);
    }
  } else if (twoPhases) {
    p.P[3] = I16(std::max(0, p.P[3] - p.P[0]));
    p.A = static_cast<uint8_t>(p.P[3] >> 6);
  }
}

bool ComputeFinishFlag() {
  if (PageTurnFlag != 0) return false;
  const PartsStateLinks& links = PartsLinks();
  if (links.SkipMode->load() != 0 || *links.EffectsOn == 0) return true;
  const auto& input = GetPartsServices().input;
  if (!input) return false;
  return input->IsDown(ActionSkipHold) || input->IsPressed(ActionDecide) || input->IsPressed(ActionDown) ||
         input->IsLeftClicked() || input->IsWheelBackward();
}

}  // namespace

void FreePart(int index) {
  PartRecord* p = GetPart(index);
  if (!p) return;
  const int32_t slot = p->slot;
  if (slot >= 0 && slot < kVisualRecordCount) {
    PartsLinks().VisualImageNumbers[slot] = 0;
    PartsLinks().VisualColorFilters[slot] = 0;
  }
  ReleaseSlot(slot);
  if (slot >= 0 && slot < 32) ReleaseSlot(slot + 32);
  ClearPart(index);
}

void DrawParts(int start, int end) {
  FinishEffectsFlag = ComputeFinishFlag() ? 1 : 0;
  LayerTransitionFlag = 0;
  start = std::max(start, 0);
  end = std::min(end, kPartCount);
  const auto& stage = GetPartsServices().stage;
  for (int i = end - 1; i >= start; --i) {
    if (stage) stage->DrawParticlesAtPart(i);
    if (!PartsTable[static_cast<size_t>(i)].used) continue;
    if (LayerTransitionFlag != 0) {
      if (i >= kCharaPartsFirst && i <= kCharaPartsLast) continue;
      if (i == OverlayPicturePart && OverlayChangeFlag == 0) continue;
    }
    UpdateDrawPart(i);
  }
}

namespace {

// The part's quake shift for the time of its draw; a part drawn inside another's draw (the
// characters over a background transition) has its own, and the outer one comes back after.
class DrawShiftScope {
 public:
  explicit DrawShiftScope(int index) : outer_(DrawShift()) {
    const PartShift* s = PartShakeShift(index);
    SetDrawShift(s ? *s : PartShift{});
  }
  ~DrawShiftScope() { SetDrawShift(outer_); }
  DrawShiftScope(const DrawShiftScope&) = delete;
  DrawShiftScope& operator=(const DrawShiftScope&) = delete;

 private:
  PartShift outer_;
};

}  // namespace

void UpdateDrawPart(int index) {
  PartRecord* rec = GetPart(index);
  if (!rec) return;
  PartRecord& p = *rec;
  if (p.zoomActive) StepPartZoom(index);
  if (p.rotateActive) StepPartRotate(index);
  if (p.moveActive) StepPartMove(index);
  const DrawShiftScope shift(index);
  if (ForceDrawFlag != 0) {
    if (p.effect == EffectFill) DrawFillPart(p);
    else DrawPartTransformed(p);
    return;
  }
  switch (p.effect) {
    case EffectPlain:
    case EffectHighlight: UpdatePlain(index, p); break;
    case EffectFill: DrawFillPart(p); break;
    case EffectFixed: DrawPart(p); break;
    case EffectCurtain:
    case EffectBlinds:
    case EffectSideBlinds: UpdateMaskWipe(index, p); break;
    case EffectFadeOut: UpdateFadeOut(index, p); break;
    case EffectFadeIn: UpdateLayerFade(index, p, true); break;
    case EffectCoverFade: UpdateCoverFade(p); break;
    case EffectRule: UpdateRule(p); break;
    case EffectSlideIn: UpdateSlideIn(index, p); break;
    case EffectSlideOut: UpdateSlideOut(index, p); break;
    case EffectOverlayFade: UpdateOverlayFade(index, p, false); break;
    case EffectScroll: UpdateScroll(index, p); break;
    case EffectCrossFade: UpdateLayerFade(index, p, false); break;
    case EffectOverlayDissolve: UpdateOverlayFade(index, p, true); break;
    case EffectOverlayBlindsOut:
    case EffectOverlaySideBlindsOut: UpdateBlindsOut(index, p); break;
    default: break;  // 2, 5, 9 and kinds above 21 draw nothing
  }
}

bool FinishedPartRecord(int index, PartRecord& p) {
  if (!p.used) return true;
  // The finite animations run out at their ends; a repeating move goes on where it stands.
  if (p.zoomActive) FinishPartZoom(p);
  if (p.rotateActive) FinishPartRotate(p);
  if (p.moveActive && p.moveRepeat == 0) FinishPartMove(p);
  // Each effect as the finish flag ends it in the updater, less the drawing, the commit of the
  // pending picture and the end actions on other parts.
  switch (p.effect) {
    case EffectFadeOut:
    case EffectOverlayBlindsOut:
    case EffectOverlaySideBlindsOut: return false;
    case EffectSlideOut: return p.busy == 0;
    default: break;
  }
  if (p.busy == 0) return true;
  switch (p.effect) {
    case EffectCurtain:
    case EffectBlinds:
    case EffectSideBlinds: EndMaskWipeRecord(p, GetLayerTint(index)); break;
    case EffectFadeIn:
    case EffectCrossFade: EndLayerFadeRecord(p, GetLayerTint(index)); break;
    case EffectCoverFade: EndCoverFadeRecord(p); break;
    case EffectRule: p.busy = 0; break;
    case EffectSlideIn: EndSlideInRecord(p); break;
    case EffectOverlayFade:
    case EffectOverlayDissolve: EndOverlayFadeRecord(p, GetLayerTint(index)); break;
    case EffectScroll: EndScrollRecord(p, GetLayerTint(index)); break;
    default: break;
  }
  return true;
}

namespace {

// One frame of a part's zoom: the steps added, each axis that has come to its target held there.
void StepZoomRecord(PartRecord& p) {
  if (p.zoomFrames > 0) {
    p.scaleX += p.zoomStepX;
    p.scaleY += p.zoomStepY;
  }
  const auto done = [](float scale, float step, int16_t target) {
    const auto t = static_cast<float>(target);
    return (step > 0 && scale >= t) || (step < 0 && scale <= t) || step == 0;
  };
  const bool doneX = done(p.scaleX, p.zoomStepX, p.zoomTargetX);
  const bool doneY = done(p.scaleY, p.zoomStepY, p.zoomTargetY);
  if (doneX) p.scaleX = static_cast<float>(p.zoomTargetX);
  if (doneY) p.scaleY = static_cast<float>(p.zoomTargetY);
  if (doneX && doneY) p.zoomActive = 0;
}

// The longest zoom the commands start runs some 4,000 frames; one whose steps no longer move a
// scale that large is not followed past this.
constexpr uint32_t kMostZoomFrames = 1u << 16;

// Frames of a rotation or a move with `frames` in all, `counter` of them stepped: each step counts
// one and the animation ends in the step that reaches the count (at once when there is none).
uint32_t CountedFramesLeft(int16_t frames, int16_t counter) {
  return frames - counter > 1 ? static_cast<uint32_t>(frames - counter) : 1u;
}

}  // namespace

void StepPartZoom(int index) {
  if (PartRecord* p = GetPart(index)) StepZoomRecord(*p);
}

uint32_t ZoomFramesLeft(const PartRecord& p) {
  PartRecord q = p;
  uint32_t frames = 0;
  while (q.zoomActive && frames < kMostZoomFrames) {
    StepZoomRecord(q);
    ++frames;
  }
  return frames;
}

uint32_t RotateFramesLeft(const PartRecord& p) {
  return p.rotateActive ? CountedFramesLeft(p.rotateFrames, p.rotateCounter) : 0u;
}

uint32_t MoveFramesLeft(const PartRecord& p) {
  return p.moveActive && p.moveRepeat == 0 ? CountedFramesLeft(p.moveFrames, p.moveCounter) : 0u;
}

namespace {

// Keeps the angle of a turn toward a smaller angle positive: (a mod 360) + 360.
uint16_t PositiveAngle(int32_t a) { return static_cast<uint16_t>(a % 360 + 360); }

}  // namespace

uint16_t RotationEndAngle(int32_t from, int32_t to) {
  return from > to ? PositiveAngle(to) : static_cast<uint16_t>(to);
}

void StepPartRotate(int index) {
  PartRecord* p = GetPart(index);
  if (!p) return;
  const bool down = p->rotateFrom > p->rotateTo;
  if (p->rotateFrames > 0) {
    const int32_t a = p->rotateFrom + (p->rotateTo - p->rotateFrom) * p->rotateCounter / p->rotateFrames;
    p->angle = down ? PositiveAngle(a) : static_cast<uint16_t>(a);
  }
  p->rotateCounter = I16(p->rotateCounter + 1);
  if (p->rotateFrames <= 0 || p->rotateCounter >= p->rotateFrames) FinishPartRotate(*p);
}

void FinishPartZoom(PartRecord& p) {
  p.zoomActive = 0;
  p.scaleX = static_cast<float>(p.zoomTargetX);
  p.scaleY = static_cast<float>(p.zoomTargetY);
}

void FinishPartRotate(PartRecord& p) {
  p.rotateActive = 0;
  p.angle = RotationEndAngle(p.rotateFrom, p.rotateTo);
}

void FinishPartMove(PartRecord& p) {
  p.moveActive = 0;
  p.moveCounter = 0;
  p.x = p.moveToX;
  p.y = p.moveToY;
}

void StepPartMove(int index) {
  PartRecord* p = GetPart(index);
  if (!p) return;
  if (p->moveFrames > 0) {
    p->x = I16(p->moveFromX + (p->moveToX - p->moveFromX) * p->moveCounter / p->moveFrames);
    p->y = I16(p->moveFromY + (p->moveToY - p->moveFromY) * p->moveCounter / p->moveFrames);
  }
  p->moveCounter = I16(p->moveCounter + 1);
  if (p->moveCounter >= p->moveFrames) {
    p->moveCounter = 0;
    if (p->moveRepeat == 0) FinishPartMove(*p);
  }
}

void DrawPulsingDecoration(const PartRecord& part) {
  if (PulsePartIndex < 0) return;
  PulseCounter = static_cast<int32_t>(static_cast<uint32_t>(PulseCounter) + 1);
  if (PulseCounter % 20 == 0) PulsePhase ^= 1;
  struct Piece {
    int16_t x, y, srcX, srcY, width, height;
    int32_t pivotX, pivotY;
    int angle;  // -1: the record's
    float scale0, scale1;
  };
  static constexpr Piece kPieces[4] = {
      {90, 66, 0, 600, 148, 148, 74, 74, -1, 100.0f, 75.0f},
      {70, 316, 148, 600, 186, 148, 93, 74, -1, 75.0f, 100.0f},
      {600, 40, 0, 748, 148, 210, 74, 105, 16, 75.0f, 100.0f},
      {524, 332, 148, 748, 114, 156, 57, 78, 16, 100.0f, 75.0f},
  };
  for (const Piece& piece : kPieces) {
    PartRecord copy = part;
    copy.x = piece.x;
    copy.y = piece.y;
    copy.srcX = piece.srcX;
    copy.srcY = piece.srcY;
    copy.width = piece.width;
    copy.height = piece.height;
    copy.pivotX = piece.pivotX;
    copy.pivotY = piece.pivotY;
    if (piece.angle >= 0) copy.angle = static_cast<uint16_t>(piece.angle);
    copy.scaleX = copy.scaleY = PulsePhase == 0 ? piece.scale0 : piece.scale1;
    DrawPartTransformed(copy);
  }
}

void ResetEffectsState() {
  FinishEffectsFlag = 0;
  PageTurnFlag = 0;
  LayerTransitionFlag = 0;
  OverlayChangeFlag = 0;
  PulsePartIndex = -1;
  PulseCounter = 0;
  PulsePhase = 0;
}

}  // namespace velmora
