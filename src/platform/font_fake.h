// A font service for tests: named faces whose glyphs are a pattern unique to the character, face,
// height, width and weight, with switches for blank glyphs, failing glyphs and odd metrics.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/font.h"

namespace velmora {

struct FakeFontConfig {
  std::vector<std::u16string> Faces{u"FakeGothic", u"FakeMincho"};
  // Names that ResolveFace answers with another face (others: the name when listed, else empty).
  std::map<std::u16string, std::u16string> Substitutes{{u"SimHei", u"FakeGothic"}};
  // CreateFace fails for these names even when they are listed.
  std::set<std::u16string> BrokenFaces;
  // Metrics at height h: Height = h + HeightExtra, MaxCharWidth = h * WidthPercent / 100 (at
  // least 1) + 1 for a bold face, Ascent = h * 4 / 5.
  int32_t HeightExtra = 0;
  int32_t WidthPercent = 100;
  // Characters that give a blank glyph and characters for which the face gives no glyph.
  std::set<char16_t> Blank{u' ', u'\u3000', u'\u00A0'};
  std::set<char16_t> Failing;
  // Characters drawn from a given bitmap instead of the pattern.
  std::map<char16_t, GlyphBitmap> Custom;
  // The pattern's bitmap: inset by 1 on every side of the cell, in MaxLevel levels.
  int32_t PatternMaxLevel = 255;
};

class FakeFontSystem final : public IFontSystem {
 public:
  FakeFontSystem() : state_(std::make_shared<State>()) {}
  explicit FakeFontSystem(FakeFontConfig config) : state_(std::make_shared<State>()) { state_->Config = std::move(config); }

  // The settings; changes reach faces made before them too.
  FakeFontConfig& Config() { return state_->Config; }
  // Glyphs rendered so far by every face of this service.
  int64_t RenderCount() const { return state_->Renders; }
  int64_t CreateCount() const { return state_->Creates; }

  std::vector<std::u16string> ListFaces() override { return state_->Config.Faces; }
  std::u16string ResolveFace(std::u16string_view face) override;
  std::shared_ptr<IFontFace> CreateFace(std::u16string_view face, int32_t height, int32_t width,
                                        int32_t weight) override;

  // The pattern glyph that a face of these parameters draws for `c` (also what tests expect).
  static GlyphBitmap Pattern(std::u16string_view face, int32_t height, int32_t width, int32_t weight, char16_t c,
                             const FakeFontConfig& config);
  static FontMetrics MetricsFor(int32_t height, int32_t weight, const FakeFontConfig& config);

 private:
  struct State {
    FakeFontConfig Config;
    int64_t Renders = 0;
    int64_t Creates = 0;
  };
  class Face;
  std::shared_ptr<State> state_;
};

}  // namespace velmora
