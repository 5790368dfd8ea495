// The message window of a rebuilt stage.
#include "messages/message_rebuild.h"

#include <string>

#include "base/log.h"
#include "base/ustring.h"
#include "graphics/parts_setters.h"
#include "graphics/parts_table.h"
#include "lookahead/search_script.h"
#include "messages/message_display.h"
#include "messages/message_host.h"
#include "messages/message_layout_env.h"
#include "savedata/system_data.h"
#include "story/history.h"
#include "script/text_records.h"
#include "script/vm_state.h"
#include "text/message_layout.h"
#include "text/text_manager.h"

namespace velmora {
namespace {

constexpr int32_t kSystemSheet = 9;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint8_t kPageVoices = 8;

void SetWindowPart(int index, int16_t w, int16_t h, int16_t x, int16_t y, int16_t srcX, int16_t srcY, uint8_t alpha) {
  SetPart(index, w, h, x, y, kSystemSheet, srcX, srcY);
  PartsTable[static_cast<size_t>(index)].A = alpha;
}

// The page's voices into its backlog record, so the message run again continues the record as
// the first time. The record holds at most eight voices; a count past the page's eight entries
// is a damaged state and is dropped.
void ContinuePage() {
  if (VmState.PageVoiceCount > kPageVoices) {
    Log(u"RebuildStageFromState >> ページの声の数 %d は 0 から 8 までです", static_cast<int32_t>(VmState.PageVoiceCount));
    VmState.PageVoiceCount = 0;
  } else if (VmState.PageVoiceCount > 0) {
    HistoryRecord& record = TheHistory.GetSaveRecord();
    for (size_t i = 0; i < kHistoryVoices; ++i) record.Voices[i] = VmState.PageVoices[i];
    const int32_t count = VmState.PageVoiceCount + 1;
    record.VoiceCount = static_cast<uint8_t>(count > static_cast<int32_t>(kHistoryVoices) ? kHistoryVoices : count);
    --VmState.PageVoiceCount;
    VmState.TextState = 1;
  }
  TextContinueOnce = 1;
}

void Layout(std::u16string_view text, int32_t x, int32_t y) {
  const MessageLayoutEnv env = LiveLayoutEnv();
  if (env.TextManager) LayoutMessageText(env, 0, text, x, y, 648, 160, kWhite, 0, 0);
}

void RebuildWindow(uint8_t alpha) {
  std::u16string name(VmState.SpeakerName, BoundedLength(VmState.SpeakerName, 16));
  int32_t nameOffset = 0;
  if (!name.empty()) {
    SetWindowPart(kNamePlatePart, 208, 66, 16, 348, 0, 90, alpha);
    SpreadShortName(name);
    const CTextManager* tm = MessageHost().Text();
    nameOffset = (172 - (tm ? tm->GetTextWidth(name) : 0)) / 2;
  }
  SetWindowPart(kMessageBoxPart, 750, 170, 16, 400, 0, 156, alpha);
  if (VmState.AtChoice == 0 && VmState.MessageContinued == 1) ContinuePage();

  if (!name.empty()) Layout(name, nameOffset + 38, 376);
  MessageGlyphFirst = VmState.MessageGlyphCount;
  Layout(std::u16string_view(VmState.MessageText, BoundedLength(VmState.MessageText, 128)), 74, 444);
  MessageOriginX = TextLayoutState.TextEndPos.x;
  MessageOriginY = TextLayoutState.TextEndPos.y;
  MessageGlyphEnd = VmState.MessageGlyphCount;
}

void RebuildBackdrop(uint8_t alpha) {
  SetPart(kNvlBackdropPart, 800, 600, 0, 0, 0, 0, 0);
  SetPartFill(kNvlBackdropPart);
  PartRecord& p = PartsTable[kNvlBackdropPart];
  p.A = alpha;
  p.R = p.G = p.B = 0;
  TextLayoutState.NvlTextHeight = 0;
  TextLayoutState.NvlRunEnd = {};
}

// The full-screen page a skip passed on its way to the menu open there, laid out as the display
// laid it out (all glyphs shown), and play put at the menu: the page's start, where play resumes
// otherwise, would run the page's texts, commands and items again.
void RebuildSkippedPage(const SkippedPage& page) {
  TextLayoutState.NvlTextHeight = page.Start.Height;
  MessageOriginX = page.Start.OriginX;
  MessageOriginY = page.Start.OriginY;
  TextLayoutState.NvlRunEnd.x = page.Start.RunEndX;
  TextLayoutState.NvlRunEnd.y = page.Start.RunEndY;
  for (const SkippedPageStep& step : page.Steps) {
    switch (step.kind) {
      case SkippedPageStep::ClearGlyphs:
      case SkippedPageStep::NewPage:
        for (uint32_t i = 0; i < VmState.MessageGlyphCount && i < static_cast<uint32_t>(kGlyphPoolSize); ++i)
          ClearPart(MessageGlyphPool + static_cast<int>(i));
        VmState.MessageGlyphCount = 0;
        if (step.kind == SkippedPageStep::NewPage) TextLayoutState.NvlTextHeight = 0;
        break;
      case SkippedPageStep::Newline: AdvanceFullScreenLines(step.lines); break;
      case SkippedPageStep::Text: LayOutFullScreenText(step.text, step.continued, step.centred, 0); break;
    }
  }
  MessageGlyphFirst = 0;
  MessageGlyphEnd = VmState.MessageGlyphCount;
  VmState.Pc = page.MenuPc;
}

}  // namespace

void RebuildMessageWindow() {
  const auto alpha = static_cast<uint8_t>(SystemData.WindowOpacity & 0xFFu);
  SkippedPage& page = TheSkippedPage();
  // A skip's page, at its menu; or a page as it stood at the scene title that play resumes at.
  const bool at_title = page.MenuPc == page.RestartPc && VmState.AtChoice == 0;
  const bool skipped = page.Pending && VmState.NvlMode != 0 && (VmState.AtChoice == 1 || at_title) &&
                       page.ScriptNo == VmState.ScriptNo && page.RestartPc == VmState.RestartPc;
  if (VmState.NvlMode == 0) {
    RebuildWindow(alpha);
  } else {
    RebuildBackdrop(alpha);
    if (skipped) RebuildSkippedPage(page);
  }
  page = SkippedPage{};
}

}  // namespace velmora
