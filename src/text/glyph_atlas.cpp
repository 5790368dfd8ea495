// The memory surface of the glyph atlas.
#include "text/glyph_atlas.h"

#include <algorithm>
#include <cstring>

namespace velmora {

// Holds two pixel buffers of equal layout: writers fill bits_ through the pointer Lock returns,
// and Upload copies the changed part to uploaded_. Successive locks widen one dirty rectangle,
// which stays until an upload succeeds. One lock can be held at a time, and the public flags make
// the single steps fail on demand.
CMemoryGlyphAtlas::CMemoryGlyphAtlas(int32_t width, int32_t height, int32_t format)
    : width_(width), height_(height), format_(format) {
  bits_.assign(static_cast<size_t>(Pitch()) * static_cast<size_t>(height_), 0);
  uploaded_ = bits_;
}

int32_t CMemoryGlyphAtlas::Lock(const AtlasRect& rect, uint8_t** bits, int32_t* pitch) {
  if (FailLock || locked_) return 1;
  // Rejected before any state changes, so a failed Lock needs no Unlock.
  if (rect.Empty() || rect.left < 0 || rect.top < 0 || rect.right > width_ || rect.bottom > height_) return 3;
  locked_ = true;
  // An empty dirty_ is replaced, not merged, because its zeros would stretch the union to the top
  // left corner. Merging takes the bounding box: columns 0..10 and 20..30 become 0..30, gap
  // included.
  if (dirty_.Empty()) {
    dirty_ = rect;
  } else {
    dirty_.left = std::min(dirty_.left, rect.left);
    dirty_.top = std::min(dirty_.top, rect.top);
    dirty_.right = std::max(dirty_.right, rect.right);
    dirty_.bottom = std::max(dirty_.bottom, rect.bottom);
  }
  *bits = bits_.data() + static_cast<size_t>(rect.top) * Pitch() + static_cast<size_t>(rect.left) * BytesPerPixel();
  *pitch = Pitch();
  return 0;
}

int32_t CMemoryGlyphAtlas::Unlock() {
  if (!locked_) return 2;
  // The lock is released even when a failure is reported, so a later Lock can go through.
  locked_ = false;
  return FailUnlock ? 3 : 0;
}

int32_t CMemoryGlyphAtlas::Upload() {
  // dirty_ is kept here, so the next successful upload still covers this area.
  if (FailUpload) return 2;
  if (dirty_.Empty()) return 0;
  const size_t rowBytes = static_cast<size_t>(dirty_.right - dirty_.left) * BytesPerPixel();
  for (int32_t y = dirty_.top; y < dirty_.bottom; ++y) {
    const size_t at = static_cast<size_t>(y) * Pitch() + static_cast<size_t>(dirty_.left) * BytesPerPixel();
    std::memcpy(&uploaded_[at], &bits_[at], rowBytes);
  }
  uploads_.push_back(dirty_);
  dirty_ = AtlasRect{};
  return 0;
}

// Reads the system-memory pixels, uploaded or not, lowest byte first. The position is not checked.
// Widening a 4-bit channel by 17 maps 15 to 255 and 8 to 136.
uint32_t CMemoryGlyphAtlas::PixelArgb(int32_t x, int32_t y) const {
  const size_t at = static_cast<size_t>(y) * Pitch() + static_cast<size_t>(x) * BytesPerPixel();
  if (format_ == kAtlasFormatA8R8G8B8)
    return static_cast<uint32_t>(bits_[at]) | static_cast<uint32_t>(bits_[at + 1]) << 8 |
           static_cast<uint32_t>(bits_[at + 2]) << 16 | static_cast<uint32_t>(bits_[at + 3]) << 24;
  const uint32_t v = static_cast<uint32_t>(bits_[at]) | static_cast<uint32_t>(bits_[at + 1]) << 8;
  return ((v >> 12) & 15) * 17 << 24 | ((v >> 8) & 15) * 17 << 16 | ((v >> 4) & 15) * 17 << 8 | (v & 15) * 17;
}

GlyphAtlasFactory MemoryGlyphAtlasFactory(std::vector<int32_t> refused) {
  // The list is captured by copy, so the factory can outlive this call.
  return [refused](int32_t width, int32_t height, int32_t format) -> std::shared_ptr<IGlyphAtlasSurface> {
    if (std::find(refused.begin(), refused.end(), format) != refused.end()) return nullptr;
    if (format != kAtlasFormatA8R8G8B8 && format != kAtlasFormatA4R4G4B4) return nullptr;
    return std::make_shared<CMemoryGlyphAtlas>(width, height, format);
  };
}

}  // namespace velmora
