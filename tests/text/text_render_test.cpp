// A marked-up message in the installed Japanese face drawn by the real renderer (SDL's OpenGL
// renderer, headless): every glyph part's rectangle on screen holds ink.
#include <gtest/gtest.h>

#include <memory>

#include "app/direct3d.h"
#include "graphics/parts_links.h"
#include "graphics/parts_table.h"
#include "graphics/renderer_frame.h"
#include "platform/d3d_sdl.h"
#include "text/glyph_atlas_visual.h"
#include "text/message_layout.h"
#include "support/hidden_screen.h"
#include "support/screen_pixels.h"

namespace velmora {
namespace {

// Lays out marked-up text into the shared parts table, draws a frame with the real renderer and
// checks the pixels read back from the device. Setup opens a hidden screen, resets the parts state
// and installs a glyph source built from the fixture's text manager. The test repeats layout,
// frame and readback for each text style and compares the table's rectangles with the picture. The
// table and the installed services outlive the fixture, so setup and teardown both put them into a
// known state.
class RealRendererText : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(screen_.Open());
    d3d_ = screen_.Direct3D();
    ResetPartsLinks();
    ResetRendererState();
    ClearPartsTable();
    text_ = std::make_unique<CTextManager>(nullptr, VisualGlyphAtlasFactory());
    ASSERT_EQ(text_->Initialize(), 0);
    ASSERT_TRUE(text_->GetAtlas());
    PartsServices services;
    services.glyphs = std::make_shared<CTextGlyphSource>(*text_);
    InstallPartsServices(services);
  }
  void TearDown() override {
    // The installed glyph source was built from *text_, so empty services replace it before text_
    // is destroyed.
    InstallPartsServices(PartsServices{});
    ClearPartsTable();
    text_.reset();
    screen_.Close();
  }

  // The back buffer after the frame: 0x00RRGGBB per pixel.
  std::vector<uint32_t> ReadScreen() { return test::ReadBackBuffer(*d3d_->Device()); }

  test::HiddenScreen screen_;
  std::shared_ptr<CDirect3D> d3d_;
  std::unique_ptr<CTextManager> text_;
};

TEST_F(RealRendererText, EveryGlyphOfAMarkedUpMessageShowsInk) {
  for (int32_t style : {kTextStyleOutline, kTextStylePlain}) {
    // Drops the parts of the previous style, so that the count below covers this pass alone.
    ClearPartsTable();
    text_->SetTextStyle(style);
    uint16_t messageCount = 0, systemCount = 0;
    MessageLayoutState state;
    MessageLayoutEnv env;
    env.TextManager = text_.get();
    env.Parts = PartsTable.data();
    env.MessageGlyphCount = &messageCount;
    env.SystemGlyphCount = &systemCount;
    env.State = &state;
    ASSERT_EQ(LayoutMessageText(env, 0,
                                u"「<ruby=かんじ>漢字</ruby>と<color=FFC080>色</color>、<stress>強調</stress>と"
                                u"<size=large>大</size>きさ。」||次の行。",
                                74, 444, 648, 160, 0xFFFFFFFF, 0, 0),
              0);
    ASSERT_EQ(LayoutMessageText(env, 1, u"『題名』", 600, 2, 648, 26, 0xFF00FFFF, 0, 0), 0);
    ASSERT_GT(messageCount, 20);
    RenderFrame();
    const std::vector<uint32_t> screen = ReadScreen();
    ASSERT_EQ(screen.size(), 800u * 600u);
    // Counts the pixels whose channel sum exceeds 60: 0x141414 sums to 60 and is left out,
    // 0x151515 sums to 63 and counts. The rectangle is clipped to 800 x 600 to keep the index
    // inside the vector.
    auto inkIn = [&](const PartRecord& p) {
      int ink = 0;
      for (int y = std::max(0, static_cast<int>(p.y)); y < std::min(600, p.y + p.height); ++y)
        for (int x = std::max(0, static_cast<int>(p.x)); x < std::min(800, p.x + p.width); ++x) {
          const uint32_t c = screen[static_cast<size_t>(y) * 800 + x];
          if ((c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF) > 60) ++ink;
        }
      return ink;
    };
    int glyphs = 0;
    for (int i = kSystemGlyphPoolFirst; i <= kMessageGlyphPoolLast; ++i) {
      const PartRecord& p = PartsTable[static_cast<size_t>(i)];
      // Counting the fader part as a glyph would upset the comparison with the two layout
      // counters.
      if (!p.used || i == ScreenFaderPart) continue;
      ++glyphs;
      EXPECT_GT(inkIn(p), 4) << "style " << style << " part " << i << " U+" << std::hex << p.glyphChar;
    }
    EXPECT_EQ(glyphs, messageCount + systemCount);
    // Away from the text the screen stays black.
    EXPECT_EQ(screen[300 * 800 + 400], 0u);
    // The glyphs took their colours: the cyan caption has no red.
    const PartRecord& caption = PartsTable[kSystemGlyphPoolFirst + 1];
    // The caption colour 0xFF00FFFF has a red byte of 0 and lies on black, so partly covered edge
    // pixels have no red either.
    for (int y = caption.y; y < caption.y + caption.height; ++y)
      for (int x = caption.x; x < caption.x + caption.width; ++x)
        EXPECT_EQ(screen[static_cast<size_t>(y) * 800 + x] >> 16 & 0xFF, 0u);
  }
}

}  // namespace
}  // namespace velmora
