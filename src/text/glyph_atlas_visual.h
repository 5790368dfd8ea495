// The glyph atlas as the game draws it: a visual of the drawing device (a system-memory texture
// that cells are copied into and the device texture the renderer samples), and the text
// manager as the renderer's glyph source.
#pragma once
#include <memory>

#include "graphics/renderer_device.h"
#include "graphics/visual.h"
#include "text/glyph_atlas.h"
#include "text/text_manager.h"

namespace velmora {

class CVisualGlyphAtlas final : public IGlyphAtlasSurface {
 public:
  // Null when the visual's textures cannot be made in that format (the device needs to exist).
  static std::shared_ptr<CVisualGlyphAtlas> Make(int32_t width, int32_t height, int32_t format);

  int32_t Format() const override { return format_; }
  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  int32_t Lock(const AtlasRect& rect, uint8_t** bits, int32_t* pitch) override;
  int32_t Unlock() override;
  int32_t Upload() override;
  std::shared_ptr<CVisual> GetVisual() const override { return visual_; }

 private:
  std::shared_ptr<CVisual> visual_;
  int32_t width_ = 0, height_ = 0, format_ = 0;
};

// Makes CVisualGlyphAtlas surfaces (what CAppCore hands the text manager).
GlyphAtlasFactory VisualGlyphAtlasFactory();

// The text manager as the renderer's glyph source; the manager outlives it.
class CTextGlyphSource final : public IGlyphSource {
 public:
  explicit CTextGlyphSource(CTextManager& text) : text_(text) {}
  std::shared_ptr<CTexture> GetAtlasTexture() override;
  int GetGlyph(char16_t c, int size, int& x, int& y, int& width, int& height) override {
    return text_.GetGlyph(c, size, &x, &y, &width, &height);
  }
  int GetFontSize() const override { return text_.FontSize(); }
  int GetFaceIndex() const override { return text_.FaceIndex(); }
  int SetFontSize(int size) override { return text_.SetFontSize(size); }
  int SetFontByIndex(int face) override { return text_.SetFontByIndex(face); }

 private:
  CTextManager& text_;
};

}  // namespace velmora
