// The installed fonts over fontconfig (which faces exist, where their files are) and FreeType
// (metrics and grey-level glyphs).
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/ustring.h"
#include "platform/font.h"

namespace velmora {
namespace {

// The largest cell height made; far above any size text is laid out in.
constexpr int32_t kMaxFaceHeight = 4096;

// Reads the pattern's first family name, or gives an empty string when it has none. The pattern
// owns the characters, so they are converted into a string of our own before it is destroyed.
std::u16string FamilyOf(FcPattern* p) {
  FcChar8* s = nullptr;
  if (FcPatternGetString(p, FC_FAMILY, 0, &s) != FcResultMatch || !s) return {};
  return Utf8ToUtf16(reinterpret_cast<const char*>(s));
}

// A property the pattern lacks counts as false.
bool BoolOf(FcPattern* p, const char* object) {
  FcBool b = FcFalse;
  return FcPatternGetBool(p, object, 0, &b) == FcResultMatch && b;
}

int IntOf(FcPattern* p, const char* object, int fallback) {
  int v = 0;
  return FcPatternGetInteger(p, object, 0, &v) == FcResultMatch ? v : fallback;
}

// The FreeType library outlives every face made from it.
struct FreeTypeLibrary {
  FT_Library Handle = nullptr;
  FreeTypeLibrary() {
    // A null handle records the failure for the destructor and for MakeFace, which then refuses
    // every request.
    if (FT_Init_FreeType(&Handle) != 0) Handle = nullptr;
  }
  ~FreeTypeLibrary() {
    if (Handle) FT_Done_FreeType(Handle);
  }
  FreeTypeLibrary(const FreeTypeLibrary&) = delete;
  FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;
};

class FreeTypeFace final : public IFontFace {
 public:
  // Takes over `face`, which the destructor releases. `embolden` is in 64ths of a pixel, 0 for
  // none.
  FreeTypeFace(std::shared_ptr<FreeTypeLibrary> library, FT_Face face, FontMetrics metrics, FT_Pos embolden)
      : library_(std::move(library)), face_(face), metrics_(metrics), embolden_(embolden) {}
  // This body runs before the members are destroyed, so the face is released while library_ still
  // holds the library open.
  ~FreeTypeFace() override { FT_Done_Face(face_); }
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;

  FontMetrics Metrics() const override { return metrics_; }

  int32_t RenderGlyph(char16_t c, GlyphBitmap& out) override {
    out = GlyphBitmap{};
    // A character the face lacks loads glyph 0, the face's default glyph.
    if (FT_Load_Char(face_, c, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return 1;
    FT_GlyphSlot slot = face_->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return 1;
    // The outline has to be thickened between loading and rendering, since rendering turns it into
    // pixels.
    if (embolden_ > 0) FT_Outline_Embolden(&slot->outline, embolden_);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return 1;
    const FT_Bitmap& bm = slot->bitmap;
    out.OriginX = slot->bitmap_left;
    out.OriginY = slot->bitmap_top;
    // A glyph without ink, such as a space, succeeds with an empty bitmap and just its origin set.
    if (bm.rows == 0 || bm.width == 0) return 0;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return 1;
    out.Width = static_cast<int32_t>(bm.width);
    out.Height = static_cast<int32_t>(bm.rows);
    out.Pitch = out.Width;
    // The level is the highest value, not the count: 256 greys give 255.
    out.MaxLevel = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
    out.Levels.resize(static_cast<size_t>(out.Width) * static_cast<size_t>(out.Height));
    const int pitch = bm.pitch;
    for (int32_t row = 0; row < out.Height; ++row) {
      // A negative pitch means that the rows are stored bottom first. With 3 rows and pitch -8,
      // row 0 is read at offset 16. Copying just the width drops the padding, so the output's
      // pitch equals its width.
      const unsigned char* src = pitch >= 0 ? bm.buffer + static_cast<ptrdiff_t>(row) * pitch
                                            : bm.buffer + static_cast<ptrdiff_t>(out.Height - 1 - row) * -pitch;
      std::memcpy(&out.Levels[static_cast<size_t>(row) * out.Pitch], src, static_cast<size_t>(out.Width));
    }
    return 0;
  }

 private:
  // Each face holds a share, so the library stays open for faces that outlive the font system.
  std::shared_ptr<FreeTypeLibrary> library_;
  FT_Face face_;
  FontMetrics metrics_;
  FT_Pos embolden_;
};

class FreeTypeFontSystem final : public IFontSystem {
 public:
  FreeTypeFontSystem() : library_(std::make_shared<FreeTypeLibrary>()), config_(FcInitLoadConfigAndFonts()) {}
  ~FreeTypeFontSystem() override {
    if (config_) FcConfigDestroy(config_);
  }
  FreeTypeFontSystem(const FreeTypeFontSystem&) = delete;
  FreeTypeFontSystem& operator=(const FreeTypeFontSystem&) = delete;

  std::vector<std::u16string> ListFaces() override {
    // The list is built once and kept, even when it came out empty; fonts installed later do not
    // appear in it.
    if (listed_) return faces_;
    listed_ = true;
    if (!config_) return faces_;
    std::vector<FontFaceCandidate> candidates;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_SPACING, FC_OUTLINE, FC_SCALABLE, FC_LANG, nullptr);
    // The empty pattern matches all fonts, and `objects` limits the properties that come back. A
    // family can appear in several entries.
    if (FcFontSet* set = FcFontList(config_, pattern, objects)) {
      for (int i = 0; i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        FontFaceCandidate c;
        c.Family = FamilyOf(p);
        c.Outline = BoolOf(p, FC_OUTLINE) && BoolOf(p, FC_SCALABLE);
        FcLangSet* langs = nullptr;
        // `langs` still belongs to the pattern, so it is not freed here. FcLangEqual asks for the
        // language itself and turns down a mere match with another territory.
        c.Japanese = FcPatternGetLangSet(p, FC_LANG, 0, &langs) == FcResultMatch && langs &&
                     FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
        c.Spacing = IntOf(p, FC_SPACING, 0);
        candidates.push_back(std::move(c));
      }
      FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    faces_ = SelectTextFaces(candidates);
    return faces_;
  }

  // An installed name answers for itself. Otherwise the listed family that fontconfig ranks
  // nearest is taken, then the first listed one, so the answer is empty just when there are no
  // faces or no configuration.
  std::u16string ResolveFace(std::u16string_view face) override {
    const std::vector<std::u16string> faces = ListFaces();
    if (std::find(faces.begin(), faces.end(), face) != faces.end()) return std::u16string(face);
    if (faces.empty() || !config_) return {};
    std::u16string best;
    FcPattern* pattern = FcPatternCreate();
    const std::string name = Utf16ToUtf8(face);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    // FcFontSort expects both substitutions to have been made on the pattern: first the user's
    // configuration rules, then the defaults for what is still unset.
    FcConfigSubstitute(config_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // FcFalse turns trimming off, so no font is left out because earlier ones cover its
    // characters.
    if (FcFontSet* sorted = FcFontSort(config_, pattern, FcFalse, nullptr, &result)) {
      // The fonts come nearest first, so the first family that is also in the list wins.
      for (int i = 0; i < sorted->nfont && best.empty(); ++i) {
        std::u16string family = FamilyOf(sorted->fonts[i]);
        if (std::find(faces.begin(), faces.end(), family) != faces.end()) best = family;
      }
      FcFontSetDestroy(sorted);
    }
    FcPatternDestroy(pattern);
    return best.empty() ? faces.front() : best;
  }

  std::shared_ptr<IFontFace> CreateFace(std::u16string_view face, int32_t height, int32_t width,
                                        int32_t weight) override {
    // The renderer switches sizes back and forth while it resolves glyphs of mixed sizes; the
    // faces made last are kept so a switch does not open and parse the font file again.
    for (auto it = recent_.begin(); it != recent_.end(); ++it) {
      if (it->face == face && it->height == height && it->width == width && it->weight == weight) {
        // The entry is copied before the erase, which destroys it, and goes back in at the front.
        // The vector thus stays ordered by last use.
        Recent hit = *it;
        recent_.erase(it);
        recent_.insert(recent_.begin(), hit);
        return hit.made;
      }
    }
    std::shared_ptr<IFontFace> made = MakeFace(face, height, width, weight);
    // A failure is not remembered, so the same request tries the file again next time.
    if (made) {
      recent_.insert(recent_.begin(), Recent{std::u16string(face), height, width, weight, made});
      // The entry at the back was used longest ago. Dropping it releases the cache's share, and a
      // caller that still holds the face keeps it.
      if (recent_.size() > kRecentFaces) recent_.pop_back();
    }
    return made;
  }

 private:
  static constexpr size_t kRecentFaces = 8;
  struct Recent {
    std::u16string face;
    int32_t height, width, weight;
    std::shared_ptr<IFontFace> made;
  };

  std::shared_ptr<IFontFace> MakeFace(std::u16string_view face, int32_t height, int32_t width, int32_t weight) {
    // Width 0 is valid and means the face's natural width.
    if (!library_->Handle || !config_ || height < 1 || height > kMaxFaceHeight || width < 0 || width > kMaxFaceHeight)
      return nullptr;
    const bool bold = weight >= 600;
    std::string file;
    int index = 0;
    bool boldFile = false;
    if (!FindFile(face, bold, file, index, boldFile)) return nullptr;
    FT_Face ft = nullptr;
    if (FT_New_Face(library_->Handle, file.c_str(), index, &ft) != 0) return nullptr;
    // The em size is a divisor below, so a face without one is refused here.
    if (!FT_IS_SCALABLE(ft) || ft->units_per_EM == 0) {
      FT_Done_Face(ft);
      return nullptr;
    }
    // The cell height is the face's Windows ascent plus descent (the hhea ones when it has
    // no OS/2 table); the em is scaled so that the cell is exactly `height` pixels.
    long ascender = ft->ascender, descender = -ft->descender;
    // Half an em stands in when the OS/2 table gives no average width.
    long avgWidth = ft->units_per_EM / 2;
    // FreeType marks a missing OS/2 table with version 0xFFFF.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
      if (os2->usWinAscent + os2->usWinDescent > 0) {
        ascender = os2->usWinAscent;
        descender = os2->usWinDescent;
      }
      if (os2->xAvgCharWidth > 0) avgWidth = os2->xAvgCharWidth;
    }
    if (ascender + descender <= 0) {
      // With no usable heights an em of 1000 units is split into 800 above the baseline and 200
      // below.
      ascender = ft->units_per_EM * 4 / 5;
      descender = ft->units_per_EM - ascender;
    }
    const double cell = static_cast<double>(ascender + descender);
    // With an em of 2048 units and 1900 + 500 units of cell, height 24 gives 24 * 2048 / 2400 =
    // 20.48 pixels per em.
    const double yPpem = height * static_cast<double>(ft->units_per_EM) / cell;
    double xPpem = yPpem;
    // A given width is the average character's width in pixels: width 12 with an average of 1024
    // in a 2048 em gives 24 pixels per em.
    if (width > 0) xPpem = width * static_cast<double>(ft->units_per_EM) / static_cast<double>(avgWidth);
    FT_Size_RequestRec request{};
    // A nominal request sizes the em itself, in 64ths of a pixel; 20.48 becomes 1311.
    request.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
    request.width = static_cast<FT_Long>(std::lround(xPpem * 64.0));
    request.height = static_cast<FT_Long>(std::lround(yPpem * 64.0));
    if (request.width < 1 || request.height < 1 || FT_Request_Size(ft, &request) != 0) {
      FT_Done_Face(ft);
      return nullptr;
    }
    // Emboldening a regular face widens every stroke by about a twenty-fourth of the height.
    FT_Pos embolden = 0;
    // Height 48 gives 128, or two pixels; height 12 would give 32 and is raised to 64, one full
    // pixel.
    if (bold && !boldFile) embolden = std::max<FT_Pos>(64, static_cast<FT_Pos>(height) * 64 / 24);
    FontMetrics m;
    m.Height = height;
    m.Ascent = std::clamp(static_cast<int32_t>(std::lround(ascender * height / cell)), 0, height);
    const double xScale = xPpem / ft->units_per_EM;
    // The stroke added by emboldening is rounded up to whole pixels, so 100 of 64 counts as 2.
    m.MaxCharWidth = std::max<int32_t>(1, static_cast<int32_t>(std::lround(ft->max_advance_width * xScale)) +
                                              static_cast<int32_t>((embolden + 63) / 64));
    return std::make_shared<FreeTypeFace>(library_, ft, m, embolden);
  }

  // The file of the family's face nearest the weight; `boldFile` when that face is itself bold.
  bool FindFile(std::u16string_view face, bool bold, std::string& file, int& index, bool& boldFile) {
    const std::string name = Utf16ToUtf8(face);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_OUTLINE, nullptr);
    FcFontSet* set = FcFontList(config_, pattern, objects);
    bool found = false;
    int bestScore = 0;
    if (set) {
      for (int i = 0; i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        // Fontconfig matches family names loosely, for instance ignoring case, so the name is
        // compared again exactly.
        if (FamilyOf(p) != face || !BoolOf(p, FC_OUTLINE)) continue;
        FcChar8* path = nullptr;
        if (FcPatternGetString(p, FC_FILE, 0, &path) != FcResultMatch || !path) continue;
        const int w = IntOf(p, FC_WEIGHT, FC_WEIGHT_REGULAR);
        const int slant = IntOf(p, FC_SLANT, FC_SLANT_ROMAN);
        const bool isBold = w >= FC_WEIGHT_DEMIBOLD;
        // Upright before slanted, the asked boldness before the other, then the nearest weight.
        int score = (slant == FC_SLANT_ROMAN ? 0 : 100000) + (isBold == bold ? 0 : 10000) +
                    std::abs(w - (bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR));
        // On equal scores the earlier entry stays. For a bold request an upright regular scores a
        // little over 10000 and a slanted bold at least 100000, so the upright one is taken and
        // emboldened by MakeFace.
        if (!found || score < bestScore) {
          found = true;
          bestScore = score;
          // The path points into the font set, so it is copied before the set is destroyed.
          file = reinterpret_cast<const char*>(path);
          index = IntOf(p, FC_INDEX, 0);
          boldFile = isBold;
        }
      }
      FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
  }

  std::shared_ptr<FreeTypeLibrary> library_;
  FcConfig* config_ = nullptr;
  bool listed_ = false;
  std::vector<std::u16string> faces_;
  // Newest first, at most kRecentFaces entries.
  std::vector<Recent> recent_;
};

}  // namespace

std::shared_ptr<IFontSystem> CreateFontSystem() { return std::make_shared<FreeTypeFontSystem>(); }

}  // namespace velmora
