// The parts' pictures over CVisualSlots, and the alpha fill that ends a mask transition.
#include "graphics/parts_pictures.h"

#include <algorithm>

namespace velmora {

// Passes picture requests for a slot number on to a slot table fetched anew on each call, and owns
// two mask visuals beside it. LoadMask and LoadRuleWork fill those visuals, and BltToAlpha then
// reads the one its caller picks. With no table at hand, lookups give null, Commit and Release do
// nothing, and the int calls return 1. FillVisualAlpha needs no table: it writes alpha into the
// system-memory texture, then uploads it.
CSlotPictures::CSlotPictures(CVisualSlots* slots, std::shared_ptr<CVisual> mask, std::shared_ptr<CVisual> ruleWork)
    : slots_(slots),
      mask_(mask ? std::move(mask) : std::make_shared<CVisual>()),
      rule_work_(ruleWork ? std::move(ruleWork) : std::make_shared<CVisual>()) {}

CVisualSlots* CSlotPictures::Slots() const { return slots_ ? slots_ : CVisualSlots::Current(); }

std::shared_ptr<CTexture> CSlotPictures::GetSlotTexture(int slot) {
  CVisualSlots* slots = Slots();
  if (!slots) return nullptr;
  const std::shared_ptr<CVisual> visual = slots->Get(slot);
  return visual ? visual->GetTexture() : nullptr;
}

void CSlotPictures::Commit(int slot) {
  if (CVisualSlots* slots = Slots()) slots->Commit(slot);
}

void CSlotPictures::Release(int slot) {
  if (CVisualSlots* slots = Slots()) slots->Release(slot);
}

int CSlotPictures::BltToAlpha(int slot, PartsMask mask, int lo, int hi, int alphaLo, int alphaHi) {
  CVisualSlots* slots = Slots();
  if (!slots) return 1;
  const std::shared_ptr<CVisual> visual = slots->Get(slot);
  // An empty slot draws nothing anyway.
  if (!visual) return 1;
  // Any value other than Mask selects the rule work visual.
  const CVisual* source = mask == PartsMask::Mask ? mask_.get() : rule_work_.get();
  return visual->BltToAlpha(source, lo, hi, alphaLo, alphaHi);
}

int CSlotPictures::FillAlpha(int slot, int alpha) {
  CVisualSlots* slots = Slots();
  if (!slots) return 1;
  // The temporary shared_ptr lives until the call returns, so the visual outlasts the fill; an
  // empty slot passes null and gives 1.
  return FillVisualAlpha(slots->Get(slot).get(), alpha);
}

int CSlotPictures::LoadMask(std::u16string_view path) { return mask_->Load(path, u"system.pak", ColorFilterNone); }

void CSlotPictures::ReleaseRuleWork() { rule_work_->Release(); }

int CSlotPictures::LoadRuleWork(std::u16string_view path) {
  return rule_work_->Load(path, u"system.pak", ColorFilterNone);
}

int FillVisualAlpha(CVisual* visual, int alpha) {
  if (!visual) return 1;
  const std::shared_ptr<CTexture> texture = visual->GetSystemTexture();
  // Zero beforehand, so a GetSize that writes nothing counts as an empty picture.
  uint32_t width = 0, height = 0;
  visual->GetSize(&width, &height);
  if (!texture || width == 0 || height == 0) return 2;
  const int32_t format = visual->GetFormat();
  // Other formats also give 2, before the lock, so there is nothing to unlock.
  if (format != kFormatA8R8G8B8 && format != kFormatA4R4G4B4) return 2;
  const DeviceRect rect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
  if (texture->Lock(&rect, kLockNone) != 0) return 3;
  // Alpha 300 becomes 255; in the 4-bit format 200 (0xC8) keeps only its high nibble, 12.
  const auto a = static_cast<uint8_t>(std::clamp(alpha, 0, 255));
  uint8_t* row = texture->GetBits();
  // Rows advance by the pitch, which may exceed the pixel bytes of a row.
  for (uint32_t y = 0; y < height; ++y, row += texture->GetPitch()) {
    if (format == kFormatA8R8G8B8) {
      for (uint32_t x = 0; x < width; ++x) row[x * 4 + 3] = a;
    } else {
      // Byte 1 of a 16-bit pixel is A4 << 4 | R4.
      for (uint32_t x = 0; x < width; ++x) row[x * 2 + 1] = static_cast<uint8_t>((a & 0xF0) | (row[x * 2 + 1] & 0x0F));
    }
  }
  // Must precede the upload, which works on the finished pixels.
  texture->Unlock();
  return visual->UpdateTexture();
}

}  // namespace velmora
