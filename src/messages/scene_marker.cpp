// scene_title and save_caption_set.
#include "messages/scene_marker.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/timer.h"
#include "base/log.h"
#include "base/ustring.h"
#include "graphics/parts_table.h"
#include "messages/message_display.h"
#include "messages/message_host.h"
#include "messages/message_layout_env.h"
#include "saves/save_caption.h"
#include "story/scene_list.h"
#include "savedata/system_data.h"
#include "story/history.h"
#include "screens/system_bar.h"
#include "script/cells.h"
#include "script/main_loop.h"
#include "script/opcode_table.h"
#include "script/operands.h"
#include "script/script_host.h"
#include "script/text_records.h"
#include "script/vm_state.h"
#include "text/message_layout.h"
#include "text/text_manager.h"

namespace velmora {
namespace {

constexpr uint32_t kCyan = 0xFF00FFFFu;
constexpr char16_t kOpenBracket = 0x300E;
constexpr char16_t kCloseBracket = 0x300F;

// The string operand at the PC: false (nothing read) when there is none or it is malformed.
bool ReadString(const char16_t* command, std::u16string* out) {
  ScriptCursor c = LiveCursor();
  bool missing = false;
  const bool ok = ReadStringOperand(c, out, &missing);
  if (missing) Log(u"%s >> the command has no text", command);
  CommitLiveCursor(c);
  return ok;
}

// The caption in the system glyph pool's first 32 parts, right-aligned at x 788.
void ShowCaption(std::u16string_view title) {
  SceneCaptionText.assign(1, kOpenBracket);
  SceneCaptionText.append(title);
  SceneCaptionText.push_back(kCloseBracket);
  for (int32_t p = 0; p < kSceneCaptionGlyphs; ++p) ClearPart(SystemGlyphPool + p);
  VmState.SystemGlyphCount = 0;

  MessageLayoutEnv env = LiveLayoutEnv();
  if (CTextManager* tm = env.TextManager) {
    // The brackets and at most 30 title units: one glyph each at most for plain text.
    std::u16string shown(1, kOpenBracket);
    shown.append(CutUnits(title, kSceneCaptionGlyphs - 2));
    shown.push_back(kCloseBracket);
    const int32_t size = tm->FontSize();
    tm->SetFontSize(24);
    // Measured as it will show: with the escape names in place.
    const int32_t width = tm->GetTextWidth(ExpandMessageEscapes(shown.data(), static_cast<int32_t>(shown.size()),
                                                                VmState.EscapeName1, VmState.EscapeName2));
    // Escapes and markup can still make more glyphs than units: whatever would land past the
    // caption's 32 parts (on the music caption and the rest of the pool) is put back.
    static std::vector<PartRecord> beyond;
    beyond.assign(PartsTable.begin() + SystemGlyphPool + kSceneCaptionGlyphs,
                  PartsTable.begin() + kSystemGlyphPoolLast + 1);
    LayoutMessageText(env, 1, shown, 788 - width, 2, width + 12, 26, kCyan, 0, 0);
    if (VmState.SystemGlyphCount > kSceneCaptionGlyphs) {
      Log(u"scene_title >> the caption needs %u glyphs; it is cut to %d", VmState.SystemGlyphCount,
          kSceneCaptionGlyphs);
      std::copy(beyond.begin(), beyond.end(), PartsTable.begin() + SystemGlyphPool + kSceneCaptionGlyphs);
    }
    tm->SetFontSize(size);
  }
  // The music caption's glyphs, when they stand, stay out of the pool's free parts.
  VmState.SystemGlyphCount = BgmCaptionGlyphsShown ? 2 * kSceneCaptionGlyphs : kSceneCaptionGlyphs;
  SceneCaptionGlyphsShown = 1;
  SceneCaptionStart = CTimer::GetTime();
}

// A state rebuilt at this marker: the window stays hidden while the stage fades in. Inside a
// full-screen page the rebuild laid the page out again as play left it here and the main loop
// faded it in: the page stays, and only the icons and the button bar go.
void FadeInRestored() {
  if (VmState.NvlMode) {
    SetPartShown(kClickIconPart, false);
    SetPartShown(kModeIconPart, false);
    SystemBarState.Visible = 0;
    for (int i = kSystemBarFirst; i <= kSystemBarLast; ++i) ClearPart(i);
    return;
  }
  SetMessageWindowPartsUsed(false, true);
  SetPartShown(kModeIconPart, false);
  SystemBarState.Visible = 0;
  for (int i = kSystemBarFirst; i <= kSystemBarLast; ++i) ClearPart(i);
  MessageHost().FadeScreen(255, 0, 30);
  ClearPart(ScreenFaderPart);
}

}  // namespace

void OpSaveCaptionSet() {
  std::u16string text;
  if (!ReadString(u"save_caption_set", &text)) return;
  if (text.size() > kSaveCaptionUnits)
    Log(u"save_caption_set >> a caption of %u units is cut to 24", static_cast<uint32_t>(text.size()));
  // 24 units fill the field without a zero; readers bound it (SaveCaptionOf).
  SetSaveCaption(VmState, text);
}

void OpSceneTitle() {
  const uint32_t statement = VmState.Pc - kCellSize;
  std::u16string read;
  if (!ReadString(u"scene_title", &read)) return;
  if (read.size() > kSceneTitleUnits)
    Log(u"scene_title >> a title of %u units is cut to 31", static_cast<uint32_t>(read.size()));
  const std::u16string title(CutUnits(read, kSceneTitleUnits));
  IMessageHost& host = MessageHost();
  if (SystemData.ShowSceneTitle == 1) ShowCaption(title);
  const bool restored = JustRestored != 0;
  SceneTitleRestartRecords(VmState, statement);
  if (!restored) {
    host.CaptureStageSnapshot();
    const FullScreenPageLog page = ShownFullScreenPage();
    PushLiveSceneSnapshot(VmState.NvlMode ? &page : nullptr);
  }
  // The record (kind 0x81, the title as text and name, cut to the name's 23 units) and the
  // scene-index entry at its place on the canvas.
  TheHistory.AddMessage(title.data(), static_cast<uint32_t>(title.size()), kHistoryAddSceneTitle, nullptr, 0,
                        VmState);
  if (!restored) {
    if (!VmState.ReplayMode) host.AutoSave();
  } else {
    FadeInRestored();
  }
}

void InstallSceneCommands() {
  SetOpcodeHandler(51, OpSaveCaptionSet);
  SetOpcodeHandler(157, OpSceneTitle);
}

}  // namespace velmora
