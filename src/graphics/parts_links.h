// The parts table's links to the rest of the program: the fields of the interpreter state and of
// the settings it reads and writes, and the small services it calls (frame step, input, pictures,
// the stage's per-frame updaters, glyphs). The application binds them once at start-up; until
// then each link points at private storage and each service is absent. The drawing device is
// the one of CDirect3D.
#pragma once
#include "app/input_manager.h"
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "graphics/renderer_device.h"

namespace velmora {

// Pointers into the live interpreter state (VmStateBlock), the system data and the frame timer.
struct PartsStateLinks {
  uint32_t* VisualImageNumbers;  // 20 entries
  uint8_t* VisualColorFilters;   // 20 entries
  uint8_t* LayerTints;           // 5 groups of A, R, G, B
  uint16_t* TileCount;
  std::atomic<uint32_t>* VmFrameCounter;  // increased by the frame step
  const std::atomic<uint8_t>* SkipMode;
  const std::atomic<uint8_t>* KeepCharaFlag;  // a background change keeps characters and overlay
  const uint8_t* EffectsOn;      // SystemDataBlock.EffectsOn
  const uint8_t* TextStyle;      // SystemDataBlock.TextStyle: 0 plain, 1 shadow, 2 outline
  const uint8_t* TextGradient;   // SystemDataBlock.TextGradient
  const uint8_t* SkipDraw;       // CFrameTimer.SkipDraw
};

constexpr int kVisualRecordCount = 20;

PartsStateLinks& PartsLinks();
// Points every link back at the private storage and resets that storage (LayerTints 255,
// EffectsOn 1, TextStyle 2, everything else 0).
void ResetPartsLinks();

// The frame step (CAppCore::Update): one frame; false when the program is ending.
class IFrameStep {
 public:
  virtual ~IFrameStep() = default;
  virtual bool Update() = 0;
};

// Input as the effects and the glyph passes ask for it.
class IPartsInput {
 public:
  virtual ~IPartsInput() = default;
  virtual bool IsDown(InputAction action) = 0;
  virtual bool IsPressed(InputAction action) = 0;
  // The left button is down now and was up in the previous frame.
  virtual bool IsLeftClicked() = 0;
  // The mouse wheel turned backward in this frame.
  virtual bool IsWheelBackward() = 0;
};


// The two global masks of the transitions.
enum class PartsMask : uint8_t { Mask, RuleWork };

// The visual slots and the transition masks, as the effects and the renderer use them.
class IPartsPictures {
 public:
  virtual ~IPartsPictures() = default;
  // The drawn texture of the visual in a slot; empty for an empty slot, a visual without texture
  // or an index outside 0-63.
  virtual std::shared_ptr<CTexture> GetSlotTexture(int slot) = 0;
  // CVisualSlots::Commit and CVisualSlots::Release.
  virtual void Commit(int slot) = 0;
  virtual void Release(int slot) = 0;
  // CVisual::BltToAlpha of the visual in a slot from one of the masks; its result.
  virtual int BltToAlpha(int slot, PartsMask mask, int lo, int hi, int alphaLo, int alphaHi) = 0;
  // Sets the alpha of every pixel of the visual in a slot.
  virtual int FillAlpha(int slot, int alpha) = 0;
  // Loads a picture of "system.pak" into the mask visual (no colour filter), replacing it.
  virtual int LoadMask(std::u16string_view path) = 0;
  // Drops the rule mask's picture.
  virtual void ReleaseRuleWork() = 0;
  // Loads a picture of "system.pak" into the rule mask (no colour filter), replacing it; 1 where
  // there is no rule mask.
  virtual int LoadRuleWork(std::u16string_view) { return 1; }
  // A count that changes whenever a slot may give another texture; none when the pictures do not
  // keep one (every frame is then drawn in full).
  virtual std::optional<uint64_t> SlotChanges() const { return std::nullopt; }
};

// The stage's per-frame updaters and the particles, called by the renderer, and the character
// clear of the background transitions. The particle methods run the particle effect unless a
// test replaces them.
class IStageFrameHooks {
 public:
  virtual ~IStageFrameHooks() = default;
  virtual void UpdateParticles();
  virtual void DrawParticlesAtPart(int index);
  // True while a particle effect runs (its particles move every frame).
  virtual bool ParticlesRunning();
  virtual void UpdateQuakeScreen() {}
  virtual void UpdateQuakeLayers() {}
  virtual void UpdateMotionPaths() {}
  virtual void UpdateLayerAlphaFades() {}
  virtual void UpdateLayerTintFades() {}
  virtual void ClearCharaSlots();
};

// Removes every character at once: for slots 1-3 that show a picture, the recorded picture and
// filter become 0, the slot's four parts are zeroed and visual slots n and n + 32 emptied.
void ClearCharaSlotsDefault();

struct PartsServices {
  std::shared_ptr<IFrameStep> frameStep;
  std::shared_ptr<IPartsInput> input;
  std::shared_ptr<IPartsPictures> pictures;
  std::shared_ptr<IStageFrameHooks> stage;
  std::shared_ptr<IGlyphSource> glyphs;
};

void InstallPartsServices(PartsServices services);
const PartsServices& GetPartsServices();

// One frame step through the installed hook; false (the program is ending) when there is none.
bool PartsFrameStep();

}  // namespace velmora
