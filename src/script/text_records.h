// What the text commands write into the state apart from what they show: the page (its text and
// speaker name, the new-page and continuation flags, the text state, the page voices), the voice
// queue, the choice items, the save caption and the scene title as it is recorded. The message
// display and the look-ahead read these commands' operands and write their records here alone;
// the display adds the glyphs, parts, voices and waits around them, and both keep their own
// backlog calls.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "script/operands.h"

namespace velmora {

struct SystemDataBlock;
struct VmStateBlock;

// An item text holds at most 19 units and its zero; a scene title at most 31 units.
constexpr uint32_t kChoiceTextUnits = 20;
constexpr uint32_t kSceneTitleUnits = 31;

// The first `units` units of `text`, never ending in half a surrogate pair.
std::u16string_view CutUnits(std::u16string_view text, size_t units);

// The text of a name or message block at the cursor (ending in `end_kind`): false when it is
// malformed.
bool ReadTextBlock(ScriptCursor& c, uint8_t end_kind, std::u16string* out);
// A string operand at the cursor, at most 255 units: false when there is none (`*missing` set)
// or it is malformed.
bool ReadStringOperand(ScriptCursor& c, std::u16string* out, bool* missing);

// --- the page ---

// A two-character name is spread over three cells, an ideographic space between them.
void SpreadShortName(std::u16string& name);
// A name of ideographic spaces alone (or none) shows no name plate and is not recorded.
bool IsBlankName(std::u16string_view name);

// Before a message block reads its text: the continuation flag, and the page voices. A continued
// message on a page that has text moves on to the next page voice; otherwise the page's voices
// start again (entries 1-7 cleared when `clear_voices`, entry 0 stays).
void BeginMessageRecords(VmStateBlock& s, bool continued, bool clear_voices);
// A block that finds a page shown (NewPagePending) and is not continued starts a new page: the
// text and name are emptied and the text state is 0. True when it did.
bool StartPageRecords(VmStateBlock& s, bool continued);
// An emptied page: no text, no name (text_clear and the new pages).
void ClearPageText(VmStateBlock& s);
// The name block's speaker name once it is read and the page started: none for a continued block
// or a blank name. True when the name was recorded and so is due its backlog record, which is
// measured before MarkNameGiven.
bool RecordSpeakerName(VmStateBlock& s, std::u16string_view name, bool continued);
// The end of every name block: the page has a name (the message's quote indent follows it).
void MarkNameGiven(VmStateBlock& s);
// The page text: at most 127 units and a zero, never half a surrogate pair; a continued message
// is appended.
void RecordPageText(VmStateBlock& s, std::u16string_view text, bool continued);
// A full-screen line becomes the page text only while the page holds none (its first line, while
// no glyph of the page stands), whether it continues or not.
void RecordFullScreenPageText(VmStateBlock& s, std::u16string_view text);
// The page voices once the message's record is written: the queued voices (a continued message:
// the first of them, at the current entry).
void RecordPageVoices(VmStateBlock& s, bool continued);
uint8_t QueuedVoiceCountOf(const VmStateBlock& s);
uint16_t FirstQueuedVoice(const VmStateBlock& s);
// A message on screen: the next block starts a new page unless continued.
void MarkPageShown(VmStateBlock& s);
// The player read on: the queue is spent and the message is marked read.
void ReadOnRecords(VmStateBlock& s, SystemDataBlock& system);
// A full-screen text advances the text state that decides the quote indent: 1 to 2, 2 to 0.
void StepFullScreenTextState(VmStateBlock& s);
// Centred full-screen text starts on a line of its own: a continuation does not hold.
bool CentredTextBreaksContinuation(const VmStateBlock& s);

// voice_queue: the queue holds eight voices; false (the voice refused) when it is full.
uint16_t ReadVoiceQueue(ScriptCursor& c);
bool QueueVoice(VmStateBlock& s, uint16_t voice);

// --- full-screen mode ---

// nvl_on at `statement`. Turned on again while on (true), it begins a new page as nvl_newpage
// does: the page's text, name and state start empty (the new page's first line is its text), and
// the page is the place play resumes at (a save, a load, a jump back to its lines), where the
// mode's statements otherwise keep the page's first.
bool EnterFullScreenRecords(VmStateBlock& s, uint32_t statement);
// False (nothing changes) outside the full-screen mode. The page's glyphs go with the mode, so
// its text and name go too: the window's next line starts on an empty page, also when a rebuilt
// window shows the page before that line runs.
bool LeaveFullScreenRecords(VmStateBlock& s);
// nvl_newpage: an empty page, and a save or rewind resumes at it. False outside the mode.
bool FullScreenNewPageRecords(VmStateBlock& s);
// A scene title at `statement` (its head cell). In full-screen text the restart point stays at the
// page's start, but the title's snapshot holds the state after the page's statements before it:
// a replay from there must begin at the title, so the title becomes the page's restart point (its
// own record and the page's later ones name it), as a choice taken in the page does.
void SceneTitleRestartRecords(VmStateBlock& s, uint32_t statement);
// nvl_wait_click [icon]: the click icon's row, 1 without one.
uint16_t ReadFullScreenWaitIcon(ScriptCursor& c);
// nvl_center_on and nvl_center_off, in the full-screen mode only.
void SetFullScreenCentre(VmStateBlock& s, bool on);

// --- choices, captions, titles ---

// choice_add target, "text" [, label]: a first operand that is no label gives target 0 unless a
// label follows the text. Text holds the item as stored (19 units, never half a pair); Units is
// the operand's own length.
struct ChoiceAddOperands {
  uint32_t Target = 0;
  char16_t Text[kChoiceTextUnits] = {};
  uint32_t Units = 0;
  bool HasText = false;
  bool TextMissing = false;  // no string operand at all (rather than a malformed one)
  bool Ok = false;
};
ChoiceAddOperands ReadChoiceAdd(ScriptCursor& c);
// Eight items; false when the item is dropped.
bool AddChoiceRecord(VmStateBlock& s, const ChoiceAddOperands& o);

// choice_menu: the items the menu shows, at most eight (a damaged state's count is cut to eight);
// 0 passes the menu by.
uint32_t ChoiceMenuItems(VmStateBlock& s);
// A menu open: the state is at a choice, and the message after it starts a new page.
void OpenChoiceRecords(VmStateBlock& s);

// save_caption_set: at most 24 units (never half a pair), filling the field without a zero when
// it has 24.
void SetSaveCaption(VmStateBlock& s, std::u16string_view text);

}  // namespace velmora
