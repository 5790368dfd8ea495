// The particle commands and the rebuild of a saved particle effect.
#include "stage/stage_particles.h"

#include <array>

#include "base/log.h"
#include "graphics/effects_tables.h"
#include "graphics/particles.h"
#include "graphics/parts_table.h"
#include "graphics/renderer_batch.h"
#include "savedata/system_data.h"
#include "script/opcode_table.h"
#include "script/operands.h"
#include "script/script_host.h"
#include "script/vm_state.h"

namespace velmora {
namespace {

constexpr uint16_t kLevels = kParticleLevelAbsent;
// Level tables; the last entry is used without a level operand.
constexpr std::array<uint16_t, kLevels + 1> kStreakCount = {14, 14, 20, 30, 44, 62, 84, 108, 138, 180, 42};
constexpr std::array<uint16_t, kLevels + 1> kStreakBase = {45, 45, 51, 57, 63, 69, 75, 81, 87, 93, 69};
constexpr std::array<uint16_t, kLevels + 1> kBoxCount = {12, 12, 32, 54, 74, 96, 116, 138, 158, 180, 96};
constexpr std::array<uint16_t, kLevels + 1> kBoxSpeed = {40, 40, 50, 60, 70, 80, 95, 110, 125, 140, 80};
constexpr uint16_t kMaxIntensity = 5;
// Kind-1 streak columns: a search wraps at 160, but columns 160-199 can be drawn.
constexpr int kColumnDraws = 200;
constexpr int kColumnWrap = 160;

bool EffectsOn() { return SystemData.EffectsOn != 0; }

bool ColumnTaken(int i, int16_t column) {
  for (int j = 0; j < i; ++j)
    if (ParticleColumns[static_cast<size_t>(j)] == column) return true;
  return false;
}

// A free start column for streak i. The search steps on from the drawn column and wraps at 160;
// once it has gone round all 160 without a free one (160 are taken by earlier streaks, which
// happens on some starts with 180 streaks) the first free column of 0-199 is taken instead.
int16_t FindStreakColumn(int i) {
  auto c = static_cast<int16_t>(GetParticleLinks().Random() % kColumnDraws);
  for (int steps = 0; ColumnTaken(i, c); ++steps) {
    if (steps == kColumnWrap) {
      for (int16_t k = 0; k < kColumnDraws; ++k)
        if (!ColumnTaken(i, k)) return k;
      return c;  // not reached: at most 179 columns are taken
    }
    c = static_cast<int16_t>(c + 1 >= kColumnWrap ? c + 1 - kColumnWrap : c + 1);
  }
  return c;
}

void SetUpStreaks(const ParticleState& s, uint16_t base, bool fresh) {
  const uint16_t tilt = ParticleTiltOf(s);
  const int32_t slant = Sin100(tilt < 5 ? tilt + 355 : tilt - 5);
  for (int i = 0; i < kParticleCount; ++i) {
    ParticleRecord& p = ParticleArray[static_cast<size_t>(i)];
    p.Flag = i % 6 == 0 ? 1 : 0;
    const int32_t intensity = p.Flag ? slant : s.Intensity;
    const auto q = static_cast<float>(static_cast<double>(intensity) * base / 100);
    if (i >= kParticleHalf) {
      p.vx = -q;
      p.vy = base;
    } else {
      p.vx = static_cast<float>(-static_cast<double>(q) * 2 / 3);
      p.vy = static_cast<float>(static_cast<double>(base) * 2 / 3);
    }
    if (!fresh) continue;
    const int16_t column = FindStreakColumn(i);
    ParticleColumns[static_cast<size_t>(i)] = column;
    int64_t x = 4 * int64_t{column};
    int64_t y = static_cast<int64_t>(GetParticleLinks().Random() % 600);
    if (EffectsOn()) {
      y -= 788;
    } else {
      y -= 90;
      x += TangentTable[tilt] * 180 / 100;
    }
    p.x = static_cast<float>(x);
    p.y = static_cast<float>(y);
    SetStreakCorners(i, x, y);
  }
}

// The live particles: the geometry block, the streak columns and the particle array.
class CLiveParticleStage final : public IParticleStage {
 public:
  void Ended() override { FreeParticleGeometry(); }
  bool Prepare(uint8_t kind) override {
    if (!AllocParticleGeometry()) {
      Log(u"particle_start >> no memory for the particle corners");
      return false;
    }
    if (kind == 1) ParticleColumns.fill(-1);
    return true;
  }
  void SetUp(ParticleState& s, uint8_t kind, uint16_t base, bool fresh) override {
    SetUpParticles(s, kind, base, fresh, true);
  }
};

void Start(uint8_t kind) {
  ScriptCursor c = LiveCursor();
  const ParticleStartOperands o = ReadParticleStart(c);
  CommitLiveCursor(c);
  if (!o.Ok) return;
  CLiveParticleStage stage;
  StartParticleRecord(VmState.Particles, kind, o, &stage);
}

bool WaitCutShort() {
  IScriptHost& host = ScriptHost();
  return host.IsPressed(ActionDecide) || host.IsDown(ActionSkipHold) || host.IsLeftClicked() || host.Wheel() == 2 ||
         SkipMode.load() == 1;
}

void Stop(uint8_t kind) {
  ScriptCursor c = LiveCursor();
  const ParticleStopOperands o = ReadParticleStop(c);
  CommitLiveCursor(c);
  if (!o.Ok) return;
  ParticleState& s = VmState.Particles;
  const ParticleStopAction action = StopParticleRecord(s, kind, o.Mode, EffectsOn());
  if (action == ParticleStopAction::EndNow) EndParticlesNow();
  if (action != ParticleStopAction::DrainAndWait) return;
  IScriptHost& host = ScriptHost();
  for (;;) {
    if (!host.FrameStep()) return;
    // A wait cut short ends the drain as reading on does.
    if (o.Mode == 2 && WaitCutShort()) {
      EndLiveDrainAtRead();
      return;
    }
    if (s.DrainRequest == 0) return;
  }
}

}  // namespace

ParticleStartOperands ReadParticleStart(ScriptCursor& c) {
  ParticleStartOperands o;
  if (HasValueOperand(c)) {
    const uint16_t level = CellU16(ReadOperand(c));
    o.Level = level > 9 ? 9 : level;
    if (HasValueOperand(c)) {
      o.Second = CellU16(ReadOperand(c));
      // The three colour values come together; any one left out is white.
      for (uint8_t& v : o.Colour)
        if (HasValueOperand(c)) v = static_cast<uint8_t>(CellU16(ReadOperand(c)));
    }
  }
  o.Ok = c.Fault == 0;
  return o;
}

void StartParticleRecord(ParticleState& s, uint8_t kind, const ParticleStartOperands& o, IParticleStage* stage) {
  if (DrainGivesWayTo(s, kind)) {
    s.Kind = 0;
    if (stage) stage->Ended();
  }
  const uint8_t running = ParticleKindOf(s);
  if (running != 0 && running != kind) return;
  s.DrainRequest = 0;
  const bool fresh = running == 0;
  if (fresh) {
    // A stored kind above 3 counts as off; the spawn routines read 0 as a fresh effect.
    s.Kind = 0;
    if (stage && !stage->Prepare(kind)) return;
  }
  uint16_t base = 0;
  if (kind == 1) {
    const uint16_t tilt = o.Second > kParticleMaxTilt ? kParticleMaxTilt : o.Second;
    s.Count = kStreakCount[o.Level];
    base = kStreakBase[o.Level];
    s.Speed = tilt;
    s.Intensity = static_cast<uint16_t>(Sin100(tilt));
  } else {
    const uint16_t intensity = o.Second > kMaxIntensity ? kMaxIntensity : o.Second;
    s.Count = kBoxCount[o.Level];
    if (kind == 2) s.Speed = kBoxSpeed[o.Level];
    s.Intensity = intensity;
  }
  s.BackPart = kBackParticlePart;
  s.FrontPart = kFrontParticlePart;
  for (int k = 0; k < 3; ++k) s.Color[k] = o.Colour[k];
  if (stage) stage->SetUp(s, kind, base, fresh);
  s.Kind = kind;
}

ParticleStopOperands ReadParticleStop(ScriptCursor& c) {
  ParticleStopOperands o;
  if (HasValueOperand(c)) o.Mode = CellU16(ReadOperand(c));
  o.Ok = c.Fault == 0;
  return o;
}

ParticleStopAction StopParticleRecord(ParticleState& s, uint8_t kind, uint16_t mode, bool effects_on) {
  if (s.Kind != kind) return ParticleStopAction::None;
  if (mode > 3) return ParticleStopAction::None;  // negative values too (unsigned)
  if (mode == 0 || !effects_on) {
    s.Kind = 0;
    return ParticleStopAction::EndNow;
  }
  s.DrainRequest = 1;
  return mode == 1 ? ParticleStopAction::Drain : ParticleStopAction::DrainAndWait;
}

uint16_t StreakBaseSpeedOfLevel(uint16_t level) { return kStreakBase[level > 9 ? 9 : level]; }

uint16_t StreakBaseSpeedOfCount(uint16_t count) {
  static constexpr uint16_t kBelow[8] = {20, 30, 44, 62, 84, 108, 138, 180};
  for (int k = 0; k < 8; ++k)
    if (count < kBelow[k]) return kStreakBase[static_cast<size_t>(k + 1)];
  return kStreakBase[9];
}

void SetUpParticles(ParticleState& s, uint8_t kind, uint16_t base, bool fresh, bool keep) {
  if (!ParticleGeometry()) return;
  if (kind == 1) {
    SetUpStreaks(s, base, fresh);
    return;
  }
  for (int i = 0; i < kParticleCount; ++i) {
    const int n = keep ? i + kParticleCount : i;
    if (kind == 2) SpawnParticle2(n);
    else SpawnParticle3(n);
    if (fresh) SetParticleBoxCorners(i);
  }
}

void RebuildParticles() {
  FreeParticleGeometry();
  ParticleState& s = VmState.Particles;
  const uint8_t kind = ParticleKindOf(s);
  if (kind == 0) {
    s.Kind = 0;
    s.DrainRequest = 0;
    return;
  }
  // A drain that the record still holds has met no wait for the player: live play still shows
  // it. It is carried: the fresh particles keep the drain request and leave the screen, none
  // respawns.
  s.DrainRequest = s.DrainRequest != 0 ? 1 : 0;
  s.Count = ParticleCountOf(s);
  if (kind == 1) s.Speed = ParticleTiltOf(s);
  // Placed as fresh particles: the spawn routines see no running effect.
  s.Kind = 0;
  if (!AllocParticleGeometry()) {
    Log(u"RebuildParticles >> no memory for the particle corners");
    return;
  }
  if (kind == 1) ParticleColumns.fill(-1);
  SetUpParticles(s, kind, StreakBaseSpeedOfCount(s.Count), true, false);
  s.Kind = kind;
}

void EndParticlesNow() {
  VmState.Particles.Kind = 0;
  FreeParticleGeometry();
}

void OpParticle1Start() { Start(1); }
void OpParticle2Start() { Start(2); }
void OpParticle3Start() { Start(3); }
void OpParticle1Stop() { Stop(1); }
void OpParticle2Stop() { Stop(2); }
void OpParticle3Stop() { Stop(3); }

void InstallParticleCommands() {
  SetOpcodeHandler(66, OpParticle1Start);
  SetOpcodeHandler(67, OpParticle2Start);
  SetOpcodeHandler(68, OpParticle3Start);
  SetOpcodeHandler(74, OpParticle1Stop);
  SetOpcodeHandler(75, OpParticle2Stop);
  SetOpcodeHandler(76, OpParticle3Stop);
  ParticleLinks& links = GetParticleLinks();
  links.State = &VmState.Particles;
  links.SceneRebuildRequest = &SceneRebuildRequest;
  links.Random = ParticleRandom;
}

}  // namespace velmora
