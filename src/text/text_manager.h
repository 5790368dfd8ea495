// The owner of the message font and of the glyph atlas: every distinct glyph (character, face,
// size) is rendered once into a cell of the 1024 x 1024 atlas, and a cache remembers its cell.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/cfont.h"
#include "text/glyph_atlas.h"

namespace velmora {

// Text styles: plain, shadowed (the renderer draws the shadow) and outlined.
enum : int32_t { kTextStylePlain = 0, kTextStyleShadow = 1, kTextStyleOutline = 2 };

// One rendered glyph: its key and its cell in the atlas.
struct GlyphEntry {
  uint16_t Character = 0;
  int32_t FaceIndex = 0;
  int32_t Size = 0;  // the font height it was rendered at
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Reserved = 0;
};

class CTextManager {
 public:
  // The font service and the atlas maker are chosen here; nulls mean the installed fonts and a
  // memory atlas.
  explicit CTextManager(std::shared_ptr<IFontSystem> fonts = nullptr, GlyphAtlasFactory atlas = nullptr);
  ~CTextManager();
  CTextManager(const CTextManager&) = delete;
  CTextManager& operator=(const CTextManager&) = delete;

  // Makes the atlas (A4R4G4B4, else A8R8G8B8) and the default font at height 24. 0 ok, 1 no
  // texture, 2 no font (the first interpreter reset makes the font again from the settings).
  int32_t Initialize();
  // The atlas cell of `c` at `size` in the current face. 0 with the rectangle; 1 (and no
  // rectangle) once after the atlas restarted, so the caller resolves its glyphs again; 2 (an
  // empty rectangle) when no font is made or the glyph's cell cannot be rendered.
  int32_t GetGlyph(char16_t c, int32_t size, int32_t* x, int32_t* y, int32_t* width, int32_t* height);
  // Half the font height for each character below U+00FF, the height for the others.
  int32_t GetTextWidth(std::u16string_view text) const;
  // Another face, height or weight; the font's result passes through (1: the same font again,
  // or a face that is not installed; nothing else changes then).
  int32_t SetFontByName(std::u16string_view face);
  int32_t SetFontByIndex(int32_t index);
  int32_t SetFontSize(int32_t size);
  // These two also empty the cache and start the atlas again at (0, 0).
  int32_t RecreateFont(int32_t weight);
  int32_t SetFont(std::u16string_view face, int32_t height, int32_t width, int32_t weight);
  // 0 plain, 1 shadow, 2 outline; a change empties the cache.
  void SetTextStyle(int32_t style);
  // Renders one glyph into the atlas at (x, y). 0 ok; 1 the cell does not fit; 2 the font gave
  // no glyph; 4 the atlas could not be locked or unlocked; 5 the upload failed.
  int32_t RenderGlyph(char16_t c, int32_t x, int32_t y);
  // Drops the atlas, empties the cache, zeroes the cursor, cell metrics and style.
  void ResetCache();

  // The visual the renderer draws glyphs from (null when the atlas is not a visual).
  std::shared_ptr<CVisual> GetAtlas() const { return atlas_ ? atlas_->GetVisual() : nullptr; }
  std::shared_ptr<IGlyphAtlasSurface> GetAtlasSurface() const { return atlas_; }

  const CFont& Font() const { return font_; }
  // The current font size: the font's height.
  int32_t FontSize() const { return font_.Height(); }
  int32_t FaceIndex() const { return font_.FaceIndex(); }
  int32_t TextStyle() const { return text_style_; }
  int32_t CursorX() const { return cursor_x_; }
  int32_t CursorY() const { return cursor_y_; }
  int32_t CellWidth() const { return cell_width_; }
  int32_t RowHeight() const { return row_height_; }
  bool AtlasWasReset() const { return atlas_reset_ != 0; }
  // The cached glyphs (in no particular order).
  const std::vector<GlyphEntry>& CacheEntries() const { return cache_; }

 private:
  struct Key {
    char16_t c;
    int32_t face;
    int32_t size;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      uint64_t h = (static_cast<uint64_t>(static_cast<uint32_t>(k.face)) << 32) ^ static_cast<uint32_t>(k.size);
      h = (h ^ (h >> 31)) * 0x9E3779B97F4A7C15ull;
      return static_cast<size_t>(h ^ k.c);
    }
  };

  void EmptyCache();
  void AfterFontChange();
  void NewRow();
  void EraseEntry(size_t at);
  // Blanks a cell whose glyph could not be rendered. 0 ok.
  int32_t ClearCell(int32_t x, int32_t y, int32_t width, int32_t height);

  GlyphAtlasFactory atlas_factory_;
  CFont font_;
  int32_t text_style_ = 0;
  std::shared_ptr<IGlyphAtlasSurface> atlas_;
  int32_t cursor_x_ = 0;
  int32_t cursor_y_ = 0;
  int32_t cell_width_ = 0;
  int32_t row_height_ = 0;
  std::vector<GlyphEntry> cache_;
  std::unordered_map<Key, size_t, KeyHash> index_;
  // The entry rendered just before the atlas restarted keeps its cell (in the last row) until
  // the refilled atlas reaches that cell.
  bool has_survivor_ = false;
  Key survivor_{};
  uint8_t atlas_reset_ = 0;
};

}  // namespace velmora
