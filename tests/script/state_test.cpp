// The interpreter state block, its flags and the state reset.
#include "script/script_fixture.h"

#include <memory>

#include "graphics/particles.h"
#include "platform/font_fake.h"
#include "text/cfont.h"
#include "text/text_manager.h"

namespace velmora::test {
namespace {

struct HookLog {
  int history = 0, scene_list = 0, bar = 0;
};
HookLog hooks_seen;

ScriptResetHooks RecordingHooks() {
  ScriptResetHooks h;
  h.ClearHistory = [] { ++hooks_seen.history; };
  h.ClearSceneList = [] { ++hooks_seen.scene_list; };
  h.ClearSystemBarModes = [] { ++hooks_seen.bar; };
  return h;
}

// A text manager over the fake font service whose faces are those the resets below ask for,
// bound as the reset's text manager while it lives.
class BoundText {
 public:
  BoundText() {
    ClearFontFaceList();
    FakeFontConfig config;
    config.Faces = {u"SimHei", std::u16string(31, u'F')};
    text_ = std::make_unique<CTextManager>(std::make_shared<FakeFontSystem>(config));
    SetScriptTextManager(text_.get());
  }
  ~BoundText() {
    SetScriptTextManager(nullptr);
    text_.reset();
    ClearFontFaceList();
  }
  const CTextManager& operator*() const { return *text_; }

 private:
  std::unique_ptr<CTextManager> text_;
};

TEST_F(ScriptTest, ResetGivesTheStateOfANewGame) {
  WriteScripts({{1, "set L1, 1\nend\n"}});
  std::memset(&VmState, 0xCC, sizeof VmState);
  SkipMode = 1;
  AutoMode = 1;
  InGame = 1;
  MessageOriginX = 48;
  SystemData.BackgroundMovies = 1;
  hooks_seen = {};
  SetScriptResetHooks(RecordingHooks());
  ASSERT_TRUE(AllocParticleGeometry());
  const BoundText text;
  ResetScriptState();

  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&VmState);
  for (size_t i = 0; i < sizeof VmState; ++i) {
    uint8_t want = 0;
    if (i >= offsetof(VmStateBlock, LayerTints) && i < offsetof(VmStateBlock, LayerTints) + 20) want = 255;
    if (i >= offsetof(VmStateBlock, SceneBgmVolume) && i <= offsetof(VmStateBlock, SceneSeBVolume)) want = 100;
    if (i == offsetof(VmStateBlock, Locals) + 99 * 4) want = 1;
    if (i == offsetof(VmStateBlock, ScriptNo)) want = 1;
    ASSERT_EQ(bytes[i], want) << "offset 0x" << std::hex << i;
  }
  EXPECT_EQ(SkipMode.load(), 0);
  EXPECT_EQ(AutoMode.load(), 0);
  EXPECT_EQ(InGame.load(), 0);
  EXPECT_EQ(MessageOriginX, 74);
  EXPECT_EQ(MessageOriginY, 444);
  EXPECT_EQ(hooks_seen.history, 1);
  EXPECT_EQ(hooks_seen.scene_list, 1);
  EXPECT_EQ(hooks_seen.bar, 1);
  EXPECT_EQ(ParticleGeometry(), nullptr);
  EXPECT_EQ((*text).Font().FaceName(), u"SimHei");
  EXPECT_EQ((*text).FontSize(), 24);
  EXPECT_EQ((*text).Font().Weight(), 400);
  EXPECT_EQ((*text).TextStyle(), 2);
  // Script 1 is loaded and runs from 0.
  Run();
  EXPECT_EQ(VmState.Locals[1], 1);
}

TEST_F(ScriptTest, ResetTakesTheSettingsAsTheyAreChecked) {
  WriteScripts({{1, "end\n"}});
  SystemData.BackgroundMovies = 0;
  SystemData.BoldText = 1;
  SystemData.TextStyle = 9;  // out of range in the file: the style falls back to outline
  // A face without its terminator is cut at 31 units.
  for (char16_t& u : SystemData.FontFace) u = u'F';
  hooks_seen = {};
  SetScriptResetHooks(RecordingHooks());
  const BoundText text;
  ResetScriptState();
  EXPECT_EQ(VmState.Locals[99], 0);
  EXPECT_EQ((*text).Font().Weight(), 600);
  EXPECT_EQ((*text).TextStyle(), 2);
  EXPECT_EQ((*text).Font().FaceName(), std::u16string(31, u'F'));
  // The stored bytes stay as they were.
  EXPECT_EQ(SystemData.TextStyle, 9);
  EXPECT_EQ(SystemData.FontFace[31], u'F');
}

TEST_F(ScriptTest, ResetWithoutScriptOneRunsAnEmptyScriptAndAsksForTheTitle) {
  ResetScriptState();  // no TAK folder at all
  EXPECT_EQ(VmState.ScriptNo, 1);
  EXPECT_EQ(ScriptCodeSize, 0u);
  EXPECT_EQ(TitleReturnRequest.load(), 1);
  EXPECT_TRUE(log.Contains(u"LoadScriptFile"));
}

TEST_F(ScriptTest, AFailedLoadReleasesTheOldScriptSafely) {
  WriteScripts({{1, "set L1, 1\nend\n"}});
  ASSERT_EQ(LoadScriptFile(1), 0);
  EXPECT_EQ(ScriptFile.Data, ScriptCode);
  std::filesystem::remove(dir.path() / "TAK" / "TAK00001.BIN");
  EXPECT_NE(LoadScriptFile(1), 0);
  // Whatever read the old bytes now reads the empty script (the sanitizer catches a stale read).
  VmState.Pc = 0;
  TitleReturnRequest = 0;
  Run();
  EXPECT_EQ(VmState.Locals[1], 0);
  EXPECT_EQ(TitleReturnRequest.load(), 1);
}

TEST_F(ScriptTest, FlagsStartAsTheProgramStarts) {
  SceneRebuildRequest = 1;
  MessageWindowShown = 0;
  VmFrameCounter = 7;
  ResetScriptFlags();
  EXPECT_EQ(SceneRebuildRequest.load(), 0);
  EXPECT_EQ(MessageWindowShown.load(), 1);
  EXPECT_EQ(VmFrameCounter.load(), 0u);
}

TEST_F(ScriptTest, ScriptPathsAreFiveDigitNumbers) {
  EXPECT_EQ(ScriptPath(1), u"TAK\\TAK00001.BIN");
  EXPECT_EQ(ScriptPath(65535), u"TAK\\TAK65535.BIN");
}

}  // namespace
}  // namespace velmora::test
