// The text engine's costs: laying out a marked-up message, rasterising kanji into the atlas,
// and finding a glyph that is already in the atlas (what the renderer does for every glyph part
// every frame). Uses the project's test fonts so that every machine measures the same face.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "graphics/parts_table.h"
#include "text/message_layout.h"
#include "text/text_manager.h"

namespace velmora {
namespace {

const bool kProjectFonts = [] {
  setenv("FONTCONFIG_FILE", VELMORA_TEST_FONTS_CONF, 1);
  return true;
}();

CTextManager& Manager() {
  static std::unique_ptr<CTextManager> tm = [] {
    auto made = std::make_unique<CTextManager>(nullptr, MemoryGlyphAtlasFactory());
    made->Initialize();
    made->SetTextStyle(kTextStyleOutline);
    return made;
  }();
  return *tm;
}

// 127 units: ruby, colour, speed, size and stress tags around Japanese text that wraps.
const std::u16string kMessage =
    u"「<ruby=かんじ>漢字</ruby>の<color=FF8080>読み</color>方を<speed=fast>速く</speed>、"
    u"<size=large>大きな</size>文字と、<stress>強調</stress>を混ぜる。」||次の行。";

void BM_LayoutMarkedUpMessage(benchmark::State& state) {
  CTextManager& tm = Manager();
  auto parts = std::make_unique<PartsTableArray>();
  uint16_t messageCount = 0, systemCount = 0;
  MessageLayoutState layout;
  MessageLayoutEnv env;
  env.TextManager = &tm;
  env.Parts = parts->data();
  env.MessageGlyphCount = &messageCount;
  env.SystemGlyphCount = &systemCount;
  env.State = &layout;
  env.TextState = 1;
  for (auto _ : state) {
    messageCount = 0;
    benchmark::DoNotOptimize(LayoutMessageText(env, 0, kMessage, 74, 444, 648, 160, 0xFFFFFFFF, 1000, 0));
  }
  state.counters["units"] = static_cast<double>(kMessage.size());
  state.counters["glyphs"] = messageCount;
}
BENCHMARK(BM_LayoutMarkedUpMessage)->Unit(benchmark::kMicrosecond);

void BM_MeasureMarkedUpMessage(benchmark::State& state) {
  const MeasureEnv env = MeasureEnvOf(Manager());
  int32_t out[4];
  for (auto _ : state) benchmark::DoNotOptimize(MeasureMessageText(env, out, kMessage.c_str(), 0));
}
BENCHMARK(BM_MeasureMarkedUpMessage)->Unit(benchmark::kMicrosecond);

// 500 distinct kanji at size 24, each rendered into its atlas cell and uploaded; the atlas is
// started over between rounds by switching between two names of the same face.
void BM_Rasterise500Kanji(benchmark::State& state) {
  CTextManager tm(nullptr, MemoryGlyphAtlasFactory());
  tm.Initialize();
  tm.SetTextStyle(kTextStyleOutline);
  bool flip = false;
  for (auto _ : state) {
    tm.SetFont(flip ? u"IPAGothic" : u"SimHei", 24, 0, 400);
    flip = !flip;
    int32_t x, y, w, h;
    for (int i = 0; i < 500; ++i) benchmark::DoNotOptimize(tm.GetGlyph(static_cast<char16_t>(0x4E00 + i * 3), 24, &x, &y, &w, &h));
  }
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_Rasterise500Kanji)->Unit(benchmark::kMillisecond);

// The lookup of a glyph that is already cached, among the cells of a full message window.
void BM_AtlasLookupCached(benchmark::State& state) {
  CTextManager& tm = Manager();
  int32_t x, y, w, h;
  for (int i = 0; i < 640; ++i) tm.GetGlyph(static_cast<char16_t>(0x4E00 + i), 24, &x, &y, &w, &h);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tm.GetGlyph(static_cast<char16_t>(0x4E00 + i), 24, &x, &y, &w, &h));
    i = (i + 37) % 640;
  }
}
BENCHMARK(BM_AtlasLookupCached);

}  // namespace
}  // namespace velmora
BENCHMARK_MAIN();
