// Stage snapshots in the saved state, and the parts snapshots of the modal screens.
#include "story/stage_snapshot.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/log.h"
#include "graphics/effects_update.h"
#include "graphics/parts_links.h"
#include "stage/stage_layers.h"
#include "stage/stage_quakes.h"

namespace velmora {

namespace {

struct PartsSnapshotEntry {
  std::unique_ptr<PartsTableArray> Parts;  // null: the push made no copy
  uint16_t MessageGlyphCount = 0;
  uint16_t SystemGlyphCount = 0;
  uint8_t TextState = 0;
  uint16_t TileCount = 0;
};

std::vector<PartsSnapshotEntry>& Snapshots() {
  static std::vector<PartsSnapshotEntry> entries;
  return entries;
}

}  // namespace

StageSnapshot ReadStageSnapshot(const VmStateBlock& state) {
  StageSnapshot s;
  const uint8_t* b = state.Snapshot;
  s.FrameShown = b[kStageFrameShownAt];
  std::memcpy(s.Reserved, b + kStageReservedAt, sizeof(s.Reserved));
  std::memcpy(s.Layers, b + kStageLayersAt, sizeof(s.Layers));
  std::memcpy(&s.RulePart, b + kStageRulePartAt, sizeof(PartRecord));
  std::memcpy(&s.CoverPart, b + kStageCoverPartAt, sizeof(PartRecord));
  return s;
}

void WriteStageSnapshot(VmStateBlock& state, const StageSnapshot& s) {
  uint8_t* b = state.Snapshot;
  b[kStageFrameShownAt] = s.FrameShown;
  std::memcpy(b + kStageReservedAt, s.Reserved, sizeof(s.Reserved));
  std::memcpy(b + kStageLayersAt, s.Layers, sizeof(s.Layers));
  std::memcpy(b + kStageRulePartAt, &s.RulePart, sizeof(PartRecord));
  std::memcpy(b + kStageCoverPartAt, &s.CoverPart, sizeof(PartRecord));
}

void CaptureStageSnapshot(VmStateBlock& state, const PartRecord* parts) {
  StageSnapshot s = ReadStageSnapshot(state);
  // Each layer as it stands once its transition, slide, fade or glide has run out: a state put
  // back from the snapshot (a load, a replay to a later line) shows what live play showed by the
  // time the player read on, not the first frames of a transition that was still running.
  for (int i = 0; i < kStageLayerCount; ++i) {
    PartRecord finished = parts[kStageLayerParts[i]];
    if (!FinishedPartRecord(kStageLayerParts[i], finished)) finished = PartRecord{};
    PackLayerRecord(s.Layers[i], finished);
  }
  s.FrameShown = parts[kMessageFramePart].used;
  s.RulePart = parts[RulePicturePart];
  s.CoverPart = parts[ScreenCoverPart];
  WriteStageSnapshot(state, s);
}

void ForgetPicturesTakenAway(VmStateBlock& kept, const PartRecord* parts) {
  for (int32_t layer = 0; layer < kStageLayerCount; ++layer) {
    const StageLayerInfo* info = GetStageLayer(layer);
    if (!info) continue;
    for (int32_t i = info->FirstPart; i < info->FirstPart + info->PartCount; ++i) {
      PartRecord finished = parts[i];
      if (FinishedPartRecord(i, finished)) continue;
      // As the effect's end frees the part: its slot's picture is forgotten.
      const int32_t slot = parts[i].slot;
      if (slot < 0 || slot >= kVisualRecordCount) continue;
      kept.VisualImageNumbers[slot] = 0;
      kept.VisualColorFilters[slot] = 0;
    }
  }
}

static_assert(kAnimatedLayerCount == kStageLayerCount);

void CaptureRunningAnimations(const PartRecord* parts, LayerAnimationsLeft (&out)[kAnimatedLayerCount]) {
  for (int32_t layer = 0; layer < kAnimatedLayerCount; ++layer) {
    LayerAnimationsLeft& a = out[layer];
    a = LayerAnimationsLeft{};
    const PartRecord& p = parts[GetStageLayer(layer)->PicturePart];
    if (!p.used) continue;
    a.Frames[LayerAnimationsLeft::Zoom] = ZoomFramesLeft(p);
    a.Frames[LayerAnimationsLeft::Rotate] = RotateFramesLeft(p);
    a.Frames[LayerAnimationsLeft::Move] = MoveFramesLeft(p);
    if (a.Frames[LayerAnimationsLeft::Zoom] != 0) {
      a.ScaleX = static_cast<float>(p.zoomTargetX);
      a.ScaleY = static_cast<float>(p.zoomTargetY);
    }
    if (a.Frames[LayerAnimationsLeft::Rotate] != 0)
      a.Angle = static_cast<uint16_t>(RotationEndAngle(p.rotateFrom, p.rotateTo) % 360);
    if (a.Frames[LayerAnimationsLeft::Move] != 0) {
      a.X = p.moveToX;
      a.Y = p.moveToY;
    }
  }
}

void CaptureStageSnapshot() {
  RecordQuakeRestPositions();
  CaptureStageSnapshot(VmState, PartsTable.data());
}

int32_t PushPartsSnapshot() {
  auto& entries = Snapshots();
  PartsSnapshotEntry e;
  e.MessageGlyphCount = VmState.MessageGlyphCount;
  e.SystemGlyphCount = VmState.SystemGlyphCount;
  e.TextState = VmState.TextState;
  e.TileCount = VmState.TileCount;
  int32_t result = 0;
  if (entries.size() >= kPartsSnapshotDepth) {
    Log(u"PushPartsSnapshot >> more than %u screens open; this one keeps no copy",
        static_cast<uint32_t>(kPartsSnapshotDepth));
    result = 1;
  } else {
    e.Parts.reset(new (std::nothrow) PartsTableArray(PartsTable));
    if (!e.Parts) {
      Log(u"PushPartsSnapshot >> メモリが確保できません");
      result = 1;
    }
  }
  try {
    entries.push_back(std::move(e));
  } catch (const std::bad_alloc&) {
    // Without an entry the pop of this screen would restore the outer screen's copy: drop them
    // all rather than restore the wrong one.
    Log(u"PushPartsSnapshot >> メモリが確保できません");
    entries.clear();
    return 1;
  }
  return result;
}

int32_t PopPartsSnapshot() {
  auto& entries = Snapshots();
  if (entries.empty()) return 1;
  PartsSnapshotEntry e = std::move(entries.back());
  entries.pop_back();
  if (!e.Parts) return 1;
  PartsTable = *e.Parts;
  VmState.MessageGlyphCount = e.MessageGlyphCount;
  VmState.SystemGlyphCount = e.SystemGlyphCount;
  VmState.TextState = e.TextState;
  VmState.TileCount = e.TileCount;
  return 0;
}

void DropPartsSnapshot() {
  auto& entries = Snapshots();
  if (!entries.empty()) entries.pop_back();
}

size_t PartsSnapshotDepth() { return Snapshots().size(); }

void ClearPartsSnapshots() { Snapshots().clear(); }

}  // namespace velmora
