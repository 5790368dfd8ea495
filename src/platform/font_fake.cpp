// The font service for tests.
#include "platform/font_fake.h"

#include <algorithm>

namespace velmora {

// Computes each glyph from a face's parameters, so tests need no font file. CreateFace checks the
// request against the settings and gives the new face a share of the service's state. The face
// reads the settings anew at each call and counts its renders there, which also lets it outlive
// the service. RenderGlyph tries Failing, Custom and Blank in that order before it draws a
// pattern. Pattern works from its arguments alone, so a test can compute the expected bitmap
// itself.
class FakeFontSystem::Face final : public IFontFace {
 public:
  Face(std::shared_ptr<State> state, std::u16string name, int32_t height, int32_t width, int32_t weight)
      : state_(std::move(state)), name_(std::move(name)), height_(height), width_(width), weight_(weight) {}

  FontMetrics Metrics() const override { return MetricsFor(height_, weight_, state_->Config); }

  int32_t RenderGlyph(char16_t c, GlyphBitmap& out) override {
    out = GlyphBitmap{};
    const FakeFontConfig& config = state_->Config;
    // A failing glyph returns before the counter moves; custom and blank glyphs do count as
    // renders.
    if (config.Failing.count(c)) return 1;
    ++state_->Renders;
    if (auto it = config.Custom.find(c); it != config.Custom.end()) {
      out = it->second;
      return 0;
    }
    if (config.Blank.count(c)) return 0;
    out = Pattern(name_, height_, width_, weight_, c, config);
    return 0;
  }

 private:
  std::shared_ptr<State> state_;
  std::u16string name_;
  int32_t height_, width_, weight_;
};

FontMetrics FakeFontSystem::MetricsFor(int32_t height, int32_t weight, const FakeFontConfig& config) {
  FontMetrics m;
  m.Height = height + config.HeightExtra;
  m.Ascent = height * 4 / 5;
  // Bold is added after the minimum: height 24 at 50 percent and weight 700 gives 12 + 1 = 13.
  m.MaxCharWidth = std::max(1, height * config.WidthPercent / 100) + (weight >= 600 ? 1 : 0);
  return m;
}

GlyphBitmap FakeFontSystem::Pattern(std::u16string_view face, int32_t height, int32_t width, int32_t weight,
                                    char16_t c, const FakeFontConfig& config) {
  const FontMetrics m = MetricsFor(height, weight, config);
  GlyphBitmap b;
  // With default settings a regular face of height 24 gives a 22 by 22 bitmap whose top is 18
  // above the baseline (24 * 4 / 5 - 1).
  b.Width = std::max(1, m.MaxCharWidth - 2);
  b.Height = std::max(1, height - 2);
  b.Pitch = b.Width;
  b.OriginX = 1;
  b.OriginY = m.Ascent - 1;
  b.MaxLevel = config.PatternMaxLevel;
  uint64_t seed = 1469598103934665603ull;
  auto mix = [&seed](uint64_t v) {
    seed ^= v;
    seed *= 1099511628211ull;
  };
  for (char16_t ch : face) mix(ch);
  mix(static_cast<uint32_t>(height));
  mix(static_cast<uint32_t>(width));
  mix(static_cast<uint32_t>(weight));
  mix(c);
  b.Levels.resize(static_cast<size_t>(b.Width) * static_cast<size_t>(b.Height));
  for (size_t i = 0; i < b.Levels.size(); ++i) {
    // The pixel's index changes the hash, so one glyph's pixels differ while equal arguments
    // repeat the same bitmap.
    uint64_t h = seed ^ (i * 0x9E3779B97F4A7C15ull);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    // About a quarter of the pixels are clear, so the outlined style has edges to draw.
    const uint32_t level = static_cast<uint32_t>(h % static_cast<uint64_t>(b.MaxLevel + 1));
    b.Levels[i] = (h >> 40) % 4 == 0 ? 0 : static_cast<uint8_t>(std::max<uint32_t>(level, 1));
  }
  return b;
}

std::u16string FakeFontSystem::ResolveFace(std::u16string_view face) {
  const FakeFontConfig& config = state_->Config;
  // A listed name answers for itself even when Substitutes has an entry for it.
  if (std::find(config.Faces.begin(), config.Faces.end(), face) != config.Faces.end()) return std::u16string(face);
  if (auto it = config.Substitutes.find(std::u16string(face)); it != config.Substitutes.end()) return it->second;
  return {};
}

std::shared_ptr<IFontFace> FakeFontSystem::CreateFace(std::u16string_view face, int32_t height, int32_t width,
                                                      int32_t weight) {
  const FakeFontConfig& config = state_->Config;
  // Width 0 is accepted, height 0 is not; refused requests leave CreateCount unchanged.
  if (height < 1 || width < 0) return nullptr;
  if (std::find(config.Faces.begin(), config.Faces.end(), face) == config.Faces.end()) return nullptr;
  if (config.BrokenFaces.count(std::u16string(face))) return nullptr;
  ++state_->Creates;
  return std::make_shared<Face>(state_, std::u16string(face), height, width, weight);
}

}  // namespace velmora
