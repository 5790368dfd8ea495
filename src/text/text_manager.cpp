// The glyph atlas and cache.
#include "text/text_manager.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"

namespace velmora {

// Glyphs are drawn on demand into one shared atlas that fills left to right and row by row, and a
// cache maps character, face and size to a cell. GetGlyph is the centre: it looks in the cache,
// otherwise renders at the cursor, advances it and records the cell. When the atlas is full, the
// cursor returns to the top and the cache is emptied, which the next GetGlyph call reports.
// Initialize must succeed before glyphs can be had, and font or style changes share the same
// cursor and cache.
CTextManager::CTextManager(std::shared_ptr<IFontSystem> fonts, GlyphAtlasFactory atlas)
    : atlas_factory_(atlas ? std::move(atlas) : MemoryGlyphAtlasFactory()), font_(std::move(fonts)) {}

CTextManager::~CTextManager() { ResetCache(); }

int32_t CTextManager::Initialize() {
  atlas_ = atlas_factory_(kGlyphAtlasSize, kGlyphAtlasSize, kAtlasFormatA4R4G4B4);
  if (!atlas_) atlas_ = atlas_factory_(kGlyphAtlasSize, kGlyphAtlasSize, kAtlasFormatA8R8G8B8);
  if (!atlas_) {
    Log(u"Font::Initialize() >> テクスチャが作成できません");
    return 1;
  }
  if (font_.SetFont(kDefaultFaceName, 24, 0, 400) != 0) {
    Log(u"CFont::Initialize() >> フォントが作成できません");
    return 2;
  }
  font_.SetRenderMode(kRenderPlain);
  EmptyCache();
  // The metrics are read only after SetFont has succeeded, because they come from the font just
  // made.
  cell_width_ = font_.MaxCharWidth();
  cursor_x_ = 0;
  cursor_y_ = 0;
  row_height_ = font_.Height();
  return 0;
}

void CTextManager::EmptyCache() {
  cache_.clear();
  index_.clear();
  has_survivor_ = false;
}

void CTextManager::EraseEntry(size_t at) {
  const GlyphEntry& e = cache_[at];
  // The key must leave the index before the slot is overwritten, since e refers to that slot. The
  // last entry then fills the gap and its index is corrected: erasing slot 1 of 4 moves slot 3 to
  // 1.
  index_.erase(Key{static_cast<char16_t>(e.Character), e.FaceIndex, e.Size});
  if (at + 1 != cache_.size()) {
    cache_[at] = cache_.back();
    const GlyphEntry& moved = cache_[at];
    index_[Key{static_cast<char16_t>(moved.Character), moved.FaceIndex, moved.Size}] = at;
  }
  cache_.pop_back();
}

// Cached glyphs survive a face or size change because both are in their key. The row height only
// grows here, so a row begun at 24 and continued at 32 is 32 high and the next row cannot overlap
// it.
void CTextManager::AfterFontChange() {
  cell_width_ = font_.MaxCharWidth();
  row_height_ = std::max(row_height_, font_.Height());
  if (cursor_x_ + cell_width_ >= kGlyphAtlasSize) {
    cursor_y_ += row_height_;
    cursor_x_ = 0;
    if (cursor_y_ + row_height_ >= kGlyphAtlasSize) {
      cursor_y_ = 0;
      EmptyCache();
      atlas_reset_ = 1;
    }
  }
}

int32_t CTextManager::SetFontByName(std::u16string_view face) {
  const int32_t r = font_.SetFontW(face);
  if (r != 0) return r;
  AfterFontChange();
  return 0;
}

int32_t CTextManager::SetFontByIndex(int32_t index) { return SetFontByName(GetFontFaceName(index)); }

int32_t CTextManager::SetFontSize(int32_t size) {
  const int32_t r = font_.SetFont(font_.FaceName(), size, 0, font_.Weight());
  if (r != 0) return r;
  AfterFontChange();
  return 0;
}

int32_t CTextManager::RecreateFont(int32_t weight) {
  return SetFont(std::u16string(font_.FaceName()), font_.Height(), 0, weight);
}

int32_t CTextManager::SetFont(std::u16string_view face, int32_t height, int32_t width, int32_t weight) {
  // Weight is not in the glyph key, so after a success the cache has to be emptied, or glyphs of
  // the old weight would still be found.
  const int32_t r = font_.SetFont(face, height, width, weight);
  if (r != 0) return r;
  cell_width_ = font_.MaxCharWidth();
  row_height_ = std::max(row_height_, font_.Height());
  // The old cells are overwritten as glyphs are asked for again; no restart is reported.
  EmptyCache();
  cursor_x_ = 0;
  cursor_y_ = 0;
  return 0;
}

void CTextManager::SetTextStyle(int32_t style) {
  // An unchanged style returns early and keeps the cache. The render mode is not in the glyph key
  // either, so a real change has to discard every entry.
  if (style == text_style_) return;
  text_style_ = style;
  // The shadow is drawn by the renderer; only the outline changes the glyphs.
  font_.SetRenderMode(style == kTextStyleOutline ? kRenderOutline : kRenderPlain);
  EmptyCache();
  cursor_x_ = 0;
  cursor_y_ = 0;
}

void CTextManager::ResetCache() {
  // With the atlas gone, GetGlyph answers 2 until Initialize makes another.
  atlas_.reset();
  EmptyCache();
  cursor_x_ = 0;
  cursor_y_ = 0;
  cell_width_ = 0;
  row_height_ = 0;
  text_style_ = 0;
  font_.SetRenderMode(kRenderPlain);
}

int32_t CTextManager::GetTextWidth(std::u16string_view text) const {
  const int32_t size = font_.Height();
  int32_t width = 0;
  for (char16_t c : text) {
    if (c == 0) break;
    // At height 24, two ASCII letters and one kana give 12 + 12 + 24 = 48. An odd height rounds
    // the half down, and U+00FF itself counts as full width.
    width += c < 0x00FF ? size / 2 : size;
  }
  return width;
}

int32_t CTextManager::ClearCell(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!atlas_) return 1;
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  if (atlas_->Lock(AtlasRect{x, y, x + width, y + height}, &bits, &pitch) != 0) return 1;
  const size_t rowBytes = static_cast<size_t>(width) * (atlas_->Format() == kAtlasFormatA8R8G8B8 ? 4 : 2);
  // Rows are stepped by the pitch, but only the cell's own bytes are zeroed, so neighbouring
  // glyphs in the same rows stay intact.
  for (int32_t row = 0; row < height; ++row) std::memset(bits + static_cast<ptrdiff_t>(row) * pitch, 0, rowBytes);
  if (atlas_->Unlock() != 0) return 1;
  return atlas_->Upload() == 0 ? 0 : 1;
}

int32_t CTextManager::RenderGlyph(char16_t c, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x + font_.MaxCharWidth() >= kGlyphAtlasSize || y + font_.Height() >= kGlyphAtlasSize)
    return 1;
  std::shared_ptr<CMojiData> moji;
  if (font_.GetMoji(c, moji) != 0) return 2;
  if (!atlas_) return 4;
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  if (atlas_->Lock(AtlasRect{x, y, x + moji->Width, y + moji->Height}, &bits, &pitch) != 0) return 4;
  const bool argb = atlas_->Format() == kAtlasFormatA8R8G8B8;
  for (int32_t row = 0; row < moji->Height; ++row) {
    uint8_t* dst = bits + static_cast<ptrdiff_t>(row) * pitch;
    const uint32_t* src = &moji->Pixels[static_cast<size_t>(row) * moji->Width];
    for (int32_t col = 0; col < moji->Width; ++col) {
      const uint32_t p = src[col];
      if (argb) {
        dst[col * 4 + 0] = static_cast<uint8_t>(p);
        dst[col * 4 + 1] = static_cast<uint8_t>(p >> 8);
        dst[col * 4 + 2] = static_cast<uint8_t>(p >> 16);
        // For example, 0xFF8040C0 becomes 0xF84C in the 16-bit format, stored low byte first as 4C
        // F8.
        dst[col * 4 + 3] = static_cast<uint8_t>(p >> 24);
      } else {
        // The high nibble of each channel: A in bits 12-15, R 8-11, G 4-7, B 0-3.
        const uint32_t v = (p >> 28) << 12 | ((p >> 20) & 15) << 8 | ((p >> 12) & 15) << 4 | ((p >> 4) & 15);
        dst[col * 2 + 0] = static_cast<uint8_t>(v);
        dst[col * 2 + 1] = static_cast<uint8_t>(v >> 8);
      }
    }
  }
  if (atlas_->Unlock() != 0) return 4;
  return atlas_->Upload() == 0 ? 0 : 5;
}

int32_t CTextManager::GetGlyph(char16_t c, int32_t size, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
  auto answer = [&](int32_t ax, int32_t ay, int32_t aw, int32_t ah) {
    if (x) *x = ax;
    if (y) *y = ay;
    if (width) *width = aw;
    if (height) *height = ah;
  };
  // This comes before the cache lookup, so even a cached glyph gets the one-time 1, and the
  // outputs are left untouched.
  if (atlas_reset_) {
    atlas_reset_ = 0;
    return 1;
  }
  const Key key{c, font_.FaceIndex(), size};
  if (auto it = index_.find(key); it != index_.end()) {
    const GlyphEntry& e = cache_[it->second];
    answer(e.X, e.Y, e.Width, e.Height);
    return 0;
  }
  const int32_t w = font_.MaxCharWidth();
  const int32_t h = font_.Height();
  if (!atlas_ || w <= 0 || h <= 0 || w >= kGlyphAtlasSize || h >= kGlyphAtlasSize) {
    answer(0, 0, 0, 0);
    return 2;
  }
  cell_width_ = w;
  // A cell that no longer fits where the cursor stands (the size grew since the row began)
  // goes to the next row, or to a restarted atlas, before it is rendered.
  if (cursor_x_ + w >= kGlyphAtlasSize) {
    cursor_y_ += row_height_;
    cursor_x_ = 0;
    row_height_ = h;
  }
  if (cursor_y_ + h >= kGlyphAtlasSize) {
    cursor_x_ = 0;
    cursor_y_ = 0;
    row_height_ = h;
    EmptyCache();
    atlas_reset_ = 1;
  }
  // The cell is remembered here because the cursor moves on, and may return to the top, before the
  // entry is written.
  const int32_t cx = cursor_x_, cy = cursor_y_;
  // The glyph kept across the last restart loses its entry once its cell is drawn over.
  if (has_survivor_) {
    if (auto it = index_.find(survivor_); it != index_.end()) {
      const GlyphEntry& s = cache_[it->second];
      // The two rectangles overlap only if they cross on both axes; cells that merely share an
      // edge do not count.
      if (cx < s.X + s.Width && s.X < cx + w && cy < s.Y + s.Height && s.Y < cy + h) {
        EraseEntry(it->second);
        has_survivor_ = false;
      }
    } else {
      has_survivor_ = false;
    }
  }
  int32_t r = RenderGlyph(c, cx, cy);
  // A glyph the font cannot draw gets a blank cell, never one still showing an older glyph.
  if (r == 2 && ClearCell(cx, cy, w, h) == 0) r = 0;
  cursor_x_ += w;
  bool restarted = false;
  // A cell may not touch the far edge: at 24 x 24 the last column starts at 984, since 1008 + 24
  // passes 1024, giving 42 cells per row and 42 rows.
  if (cursor_x_ + w >= kGlyphAtlasSize) {
    cursor_y_ += row_height_;
    cursor_x_ = 0;
    row_height_ = h;
    if (cursor_y_ + row_height_ >= kGlyphAtlasSize) {
      cursor_y_ = 0;
      // The cache is emptied before the new glyph is recorded, so this glyph alone stays cached,
      // and its cell is still answered with 0.
      EmptyCache();
      atlas_reset_ = 1;
      restarted = true;
    }
  }
  if (r != 0) {
    answer(0, 0, 0, 0);
    return r;
  }
  // The entry is keyed by the font height it was rendered at, not the size asked for.
  const Key rendered{c, key.face, h};
  const GlyphEntry entry{static_cast<uint16_t>(c), key.face, h, cx, cy, w, h, 0};
  // A size other than the font height misses the lookup above, yet may already have an entry under
  // the rendered height. That entry is then pointed at the new cell, which keeps one entry per
  // key.
  if (auto it = index_.find(rendered); it != index_.end()) {
    cache_[it->second] = entry;
  } else {
    index_[rendered] = cache_.size();
    cache_.push_back(entry);
  }
  if (restarted) {
    has_survivor_ = true;
    survivor_ = rendered;
  }
  answer(cx, cy, w, h);
  return 0;
}

}  // namespace velmora
