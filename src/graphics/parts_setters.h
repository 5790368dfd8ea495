// The setters that start an effect or an animation on a part, and the wait for a part to idle.
// Durations are milliseconds and become frames = ms x 60 / 1000, truncated.
#pragma once
#include <cstdint>

#include "graphics/parts_table.h"

namespace velmora {

// Effect kinds of a part record.
enum PartEffect : uint8_t {
  EffectPlain = 0,
  EffectFill = 1,
  EffectFixed = 3,
  EffectCurtain = 4,
  EffectHidden = 5,
  EffectFadeOut = 6,
  EffectFadeIn = 7,
  EffectCoverFade = 8,
  EffectRule = 10,
  EffectBlinds = 11,
  EffectSideBlinds = 12,
  EffectSlideIn = 13,
  EffectSlideOut = 14,
  EffectOverlayFade = 15,
  EffectScroll = 16,
  EffectCrossFade = 17,
  EffectOverlayDissolve = 18,
  EffectOverlayBlindsOut = 19,
  EffectOverlaySideBlindsOut = 20,
  EffectHighlight = 21,
};

// ms x 60 / 1000, truncated; at least 1 so that no setter divides by zero.
int32_t MsToFrames(int32_t ms);

// While the part is used: one frame step per pass until busy is 0 (at least one frame); returns
// at once when the frame step reports the end.
void WaitPartIdle(int index);

void SetPartFill(int index);
void StartRuleTransition(int32_t softness, int32_t ms, int32_t reverse);
void StartCoverFade(int32_t ms);
void StartCurtainTransition(int32_t ms, int32_t direction);
void StartPartFadeOut(int index, int32_t ms);
void StartPartFadeIn(int index, int32_t ms);
void StartPartFadeOutTinted(int index, int32_t ms);
void StartOverlayDissolve(int32_t newAlpha, int32_t ms, int32_t oldAlpha);
void StartOverlayFade(int32_t newAlpha, int32_t ms, int32_t oldAlpha);
void StartBlindsTransition(int index, int32_t ms, int32_t bandWidth, int32_t orientation, int32_t alpha);
void StartDirectionalBlindsTransition(int index, int32_t ms, int32_t direction, int32_t alpha);
// The frames from the start of these mask wipes to the one that ends them (frame 1 is the first
// after the start).
int32_t CurtainTransitionFrames(int32_t ms);
int32_t BlindsTransitionFrames(int32_t ms);
int32_t DirectionalBlindsTransitionFrames(int32_t ms);
void StartOverlayBlinds(int32_t ms, int32_t orientation, int32_t bandWidth);
void StartOverlayDirectionalBlinds(int32_t ms, int32_t direction);
// A wipe along axis 0/1 (horizontal) or 2/3 (vertical): in when out is 0, out otherwise.
void StartPartSlide(int index, int32_t from, int32_t to, int32_t axis, int32_t out, int32_t ms);
// The frames from a slide's start to the one that ends it (frame 1 is the first after the start);
// a slide in from the far edge places the part on its axis in each of them.
int32_t PartSlideFrames(int32_t from, int32_t to, int32_t ms);
void StartPartScroll(int index, int32_t distance, int32_t ms, int32_t axis, int32_t oldAlpha, int32_t newAlpha);
// The frames from the scroll's start to the one that ends it, placing the part at 0 on its axis
// (frame 1 is the first after the start).
int32_t PartScrollFrames(int32_t distance, int32_t ms);
// The frames from a fade-out's start over a part of `alpha` to the one that frees the part (frame 1
// is the first after the start).
int32_t PartFadeOutFrames(int32_t alpha, int32_t ms);
// The frames of StartPartFadeOutTinted's fade into a layer tinted `tint` (its alpha), up to the
// frame that ends it.
int32_t PartFadeTintedFrames(int32_t tint, int32_t ms);
// The animations start without waiting and on any record, used or not.
void StartPartZoom(int index, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, int32_t ms);
void StartPartRotate(int index, int32_t from, int32_t to, int32_t ms);
void StartPartMove(int index, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, int32_t ms);
// The same on a record of its own (a layer record's part in the look-ahead's stage).
void StartPartZoom(PartRecord& p, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, int32_t ms);
void StartPartRotate(PartRecord& p, int32_t from, int32_t to, int32_t ms);
void StartPartMove(PartRecord& p, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, int32_t ms);

}  // namespace velmora
