// The glyph atlas over a visual of the drawing device.
#include "text/glyph_atlas_visual.h"

#include "graphics/texture.h"

namespace velmora {

// Adapts a CVisual to the atlas interface: locking works on its system texture, uploading on
// UpdateTexture, and the glyph source passes the renderer the visual's other texture. Make creates
// the textures first, so an atlas exists only when they could be made. A caller writes between
// Lock and Unlock and then calls Upload.
std::shared_ptr<CVisualGlyphAtlas> CVisualGlyphAtlas::Make(int32_t width, int32_t height, int32_t format) {
  // Tested before the casts, since -1 would become a huge unsigned size.
  if (width <= 0 || height <= 0) return nullptr;
  auto visual = std::make_shared<CVisual>();
  if (visual->CreateTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), format, false) != 0)
    return nullptr;
  auto atlas = std::shared_ptr<CVisualGlyphAtlas>(new CVisualGlyphAtlas());
  atlas->visual_ = std::move(visual);
  atlas->width_ = width;
  atlas->height_ = height;
  atlas->format_ = format;
  return atlas;
}

int32_t CVisualGlyphAtlas::Lock(const AtlasRect& rect, uint8_t** bits, int32_t* pitch) {
  const std::shared_ptr<CTexture> system = visual_->GetSystemTexture();
  if (!system) return 1;
  const DeviceRect r{rect.left, rect.top, rect.right, rect.bottom};
  // The pointer and pitch are read only after the lock succeeds; on failure the caller's variables
  // stay untouched.
  if (system->Lock(&r, kLockNone) != 0) return 2;
  *bits = system->GetBits();
  *pitch = system->GetPitch();
  return 0;
}

int32_t CVisualGlyphAtlas::Unlock() {
  const std::shared_ptr<CTexture> system = visual_->GetSystemTexture();
  // A missing system texture and a failed unlock both give 1.
  return system && system->Unlock() == 0 ? 0 : 1;
}

int32_t CVisualGlyphAtlas::Upload() { return visual_->UpdateTexture(); }

GlyphAtlasFactory VisualGlyphAtlasFactory() {
  return [](int32_t width, int32_t height, int32_t format) -> std::shared_ptr<IGlyphAtlasSurface> {
    return CVisualGlyphAtlas::Make(width, height, format);
  };
}

std::shared_ptr<CTexture> CTextGlyphSource::GetAtlasTexture() {
  const std::shared_ptr<CVisual> visual = text_.GetAtlas();
  // Null while the text manager has no atlas visual.
  return visual ? visual->GetTexture() : nullptr;
}

}  // namespace velmora
