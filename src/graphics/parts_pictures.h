// The pictures of the parts over the visual slots and the two transition masks.
#pragma once
#include <memory>

#include "graphics/parts_links.h"
#include "graphics/visual.h"
#include "graphics/visual_slots.h"

namespace velmora {

class CSlotPictures : public IPartsPictures {
 public:
  // `slots` null: the current table (CVisualSlots::Current) at each call. Mask visuals left
  // empty are made here.
  explicit CSlotPictures(CVisualSlots* slots = nullptr, std::shared_ptr<CVisual> mask = nullptr,
                         std::shared_ptr<CVisual> ruleWork = nullptr);

  std::shared_ptr<CTexture> GetSlotTexture(int slot) override;
  void Commit(int slot) override;
  void Release(int slot) override;
  int BltToAlpha(int slot, PartsMask mask, int lo, int hi, int alphaLo, int alphaHi) override;
  int FillAlpha(int slot, int alpha) override;
  int LoadMask(std::u16string_view path) override;
  void ReleaseRuleWork() override;
  int LoadRuleWork(std::u16string_view path) override;
  std::optional<uint64_t> SlotChanges() const override { return VisualSlotChanges(); }

  const std::shared_ptr<CVisual>& MaskVisual() const { return mask_; }
  const std::shared_ptr<CVisual>& RuleWorkVisual() const { return rule_work_; }

 private:
  CVisualSlots* Slots() const;

  CVisualSlots* slots_;
  std::shared_ptr<CVisual> mask_;
  std::shared_ptr<CVisual> rule_work_;
};

// Sets the alpha of every pixel of a visual's picture (A8R8G8B8 or A4R4G4B4) and uploads it.
// 1 no visual, 2 no system-memory texture or an empty picture, 3 the lock failed; else the
// upload's result.
int FillVisualAlpha(CVisual* visual, int alpha);

}  // namespace velmora
