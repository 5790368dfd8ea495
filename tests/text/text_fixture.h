// Shared set-up of the text tests: a fake font service whose faces make the face list, and a
// text manager over it with a memory atlas.
#pragma once
#include <memory>

#include "platform/font_fake.h"
#include "text/cfont.h"
#include "text/glyph_atlas.h"
#include "text/text_manager.h"

namespace velmora::test {

struct FakeText {
  explicit FakeText(FakeFontConfig config = {}) : fonts(std::make_shared<FakeFontSystem>(std::move(config))) {
    ClearFontFaceList();
    BuildFontFaceList(*fonts);
  }
  ~FakeText() { ClearFontFaceList(); }
  // A text manager over the fake fonts, initialised at the default face and height 24.
  std::unique_ptr<CTextManager> MakeManager(std::vector<int32_t> refused = {}) {
    auto tm = std::make_unique<CTextManager>(fonts, MemoryGlyphAtlasFactory(std::move(refused)));
    tm->Initialize();
    return tm;
  }
  static CMemoryGlyphAtlas& Atlas(const CTextManager& tm) {
    return static_cast<CMemoryGlyphAtlas&>(*tm.GetAtlasSurface());
  }
  std::shared_ptr<FakeFontSystem> fonts;
};

}  // namespace velmora::test
