// The text commands' operand readers and record writes.
#include "script/text_records.h"

#include <algorithm>
#include <cstring>

#include "base/ustring.h"
#include "savedata/system_data.h"
#include "script/vm_state.h"

namespace velmora {
namespace {

// Turns the text commands' operands into bounded UTF-16 strings and writes them, with their flags
// and counters, into a VmStateBlock. Nothing is held between calls outside the state and cursor
// passed in, so the calls meet through the state's fields: MarkPageShown raises NewPagePending,
// and the next StartPageRecords that is not continued empties the page and lowers it. For a
// message, BeginMessageRecords must set PageVoiceCount before RecordPageVoices uses it as an
// index. Counts and lengths are checked against the fixed arrays before a write.
constexpr char16_t kIdeographicSpace = 0x3000;
constexpr size_t kNameUnits = sizeof(VmStateBlock::SpeakerName) / sizeof(char16_t);
constexpr size_t kPageUnits = sizeof(VmStateBlock::MessageText) / sizeof(char16_t);
constexpr size_t kCaptionUnits = sizeof(VmStateBlock::SaveCaption) / sizeof(char16_t);
constexpr uint8_t kPageVoiceEntries = 8;

bool IsLead(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsTrail(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Characters, a surrogate pair counting once.
size_t CharacterCount(std::u16string_view s) {
  size_t n = 0;
  // A lead or trail with no partner still counts as one character.
  for (size_t i = 0; i < s.size(); ++i, ++n)
    if (IsLead(s[i]) && i + 1 < s.size() && IsTrail(s[i + 1])) ++i;
  return n;
}

}  // namespace

std::u16string_view CutUnits(std::u16string_view text, size_t units) {
  if (text.size() <= units) return text;
  size_t n = units;
  // With units 24 and a lead surrogate at index 23, the cut falls back to 23 units, so the pair is
  // dropped whole.
  if (n > 0 && IsLead(text[n - 1])) --n;
  return text.substr(0, n);
}

bool ReadTextBlock(ScriptCursor& c, uint8_t end_kind, std::u16string* out) {
  TextOperand t;
  if (!ReadTextBody(c, end_kind, t)) return false;
  out->assign(t.Units, u'\0');
  out->resize(CopyTextUnits(c, t, out->data(), t.Units));
  return true;
}

bool ReadStringOperand(ScriptCursor& c, std::u16string* out, bool* missing) {
  *missing = !HasTextOperand(c);
  if (*missing) return false;
  TextOperand t;
  if (!ReadTextOperand(c, t)) return false;
  out->assign(std::min<uint32_t>(t.Units, kMaxTextOperandUnits), u'\0');
  out->resize(CopyTextUnits(c, t, out->data(), out->size()));
  // A cursor fault gives false here too, with out already filled and *missing false.
  return c.Fault == 0;
}

void SpreadShortName(std::u16string& name) {
  if (CharacterCount(name) != 2) return;
  // A first character stored as a pair takes two units, so the space goes in at index 2 rather
  // than 1.
  name.insert(IsLead(name[0]) ? 2 : 1, 1, kIdeographicSpace);
}

bool IsBlankName(std::u16string_view name) {
  return std::all_of(name.begin(), name.end(), [](char16_t c) { return c == kIdeographicSpace; });
}

void BeginMessageRecords(VmStateBlock& s, bool continued, bool clear_voices) {
  if (continued) {
    s.MessageContinued = 1;
    if (s.TextState != 0) {
      // The count may reach 8, one past the last entry; RecordPageVoices then writes nothing.
      if (s.PageVoiceCount < kPageVoiceEntries) ++s.PageVoiceCount;
    } else {
      s.PageVoiceCount = 0;
      if (clear_voices)
        for (int i = 1; i < kPageVoiceEntries; ++i) s.PageVoices[i] = 0;
    }
  } else {
    s.MessageContinued = 0;
    if (clear_voices)
      for (int i = 1; i < kPageVoiceEntries; ++i) s.PageVoices[i] = 0;
    s.PageVoiceCount = 0;
  }
}

bool StartPageRecords(VmStateBlock& s, bool continued) {
  // A continued block leaves NewPagePending raised, so the page is still emptied at the next block
  // that is not continued.
  if (!s.NewPagePending || continued) return false;
  ClearPageText(s);
  s.NewPagePending = 0;
  s.TextState = 0;
  return true;
}

void ClearPageText(VmStateBlock& s) {
  std::memset(s.MessageText, 0, sizeof s.MessageText);
  std::memset(s.SpeakerName, 0, sizeof s.SpeakerName);
}

bool RecordSpeakerName(VmStateBlock& s, std::u16string_view name, bool continued) {
  if (continued || IsBlankName(name)) return false;
  CopyTruncated(s.SpeakerName, kNameUnits, name);
  return true;
}

void MarkNameGiven(VmStateBlock& s) { s.TextState = 1; }

void RecordPageText(VmStateBlock& s, std::u16string_view text, bool continued) {
  if (!continued) {
    CopyTruncated(s.MessageText, kPageUnits, text);
    return;
  }
  const size_t used = BoundedLength(s.MessageText, kPageUnits);
  // The append gets only the room left: 120 units used leaves 8, seven for text and one for the
  // zero. A page with 127 used takes no more.
  if (used + 1 < kPageUnits) CopyTruncated(s.MessageText + used, kPageUnits - used, text);
}

void RecordFullScreenPageText(VmStateBlock& s, std::u16string_view text) {
  if (s.MessageText[0] == 0) RecordPageText(s, text, false);
}

uint8_t QueuedVoiceCountOf(const VmStateBlock& s) {
  return s.QueuedVoiceCount > kMaxQueuedVoices ? kMaxQueuedVoices : s.QueuedVoiceCount;
}
uint16_t FirstQueuedVoice(const VmStateBlock& s) { return s.QueuedVoiceCount > 0 ? s.QueuedVoices[0] : 0; }

void RecordPageVoices(VmStateBlock& s, bool continued) {
  if (continued) {
    // The count stays put here because BeginMessageRecords has already chosen the entry; an empty
    // queue writes 0 into it.
    if (s.PageVoiceCount < kPageVoiceEntries) s.PageVoices[s.PageVoiceCount] = FirstQueuedVoice(s);
    return;
  }
  for (uint8_t i = 0; i < QueuedVoiceCountOf(s) && s.PageVoiceCount < kPageVoiceEntries; ++i)
    s.PageVoices[s.PageVoiceCount++] = s.QueuedVoices[i];
}

void MarkPageShown(VmStateBlock& s) { s.NewPagePending = 1; }

void ReadOnRecords(VmStateBlock& s, SystemDataBlock& system) {
  s.QueuedVoiceCount = 0;
  SetReadMark(system, s.MessageId);
}

void StepFullScreenTextState(VmStateBlock& s) {
  // The else keeps a call to one step; without it 1 would pass through 2 straight to 0.
  if (s.TextState == 1) s.TextState = 2;
  else if (s.TextState == 2) s.TextState = 0;
}

bool CentredTextBreaksContinuation(const VmStateBlock& s) { return s.NvlCenter != 0; }

uint16_t ReadVoiceQueue(ScriptCursor& c) { return CellU16(ReadOperand(c)); }

bool QueueVoice(VmStateBlock& s, uint16_t voice) {
  if (s.QueuedVoiceCount >= kMaxQueuedVoices) return false;
  s.QueuedVoices[s.QueuedVoiceCount++] = voice;
  return true;
}

bool EnterFullScreenRecords(VmStateBlock& s, uint32_t statement) {
  // Taken before NvlMode is set below, since the first entry must leave the page and RestartPc as
  // they are.
  const bool again = s.NvlMode != 0;
  if (again) {
    ClearPageText(s);
    s.NewPagePending = 0;
    s.TextState = 0;
    s.RestartPc = statement;
  }
  s.NvlMode = 1;
  return again;
}

bool LeaveFullScreenRecords(VmStateBlock& s) {
  if (!s.NvlMode) return false;
  s.NvlMode = 0;
  ClearPageText(s);
  return true;
}

bool FullScreenNewPageRecords(VmStateBlock& s) {
  if (!s.NvlMode) return false;
  ClearPageText(s);
  s.NewPagePending = 0;
  s.TextState = 0;
  s.RestartPc = s.Pc;
  return true;
}

void SceneTitleRestartRecords(VmStateBlock& s, uint32_t statement) {
  if (s.NvlMode) s.RestartPc = statement;
}

uint16_t ReadFullScreenWaitIcon(ScriptCursor& c) { return HasValueOperand(c) ? CellU16(ReadOperand(c)) : 1; }

void SetFullScreenCentre(VmStateBlock& s, bool on) {
  if (s.NvlMode) s.NvlCenter = on ? 1 : 0;
}

ChoiceAddOperands ReadChoiceAdd(ScriptCursor& c) {
  ChoiceAddOperands o;
  const uint32_t first = ReadOperand(c);
  o.Target = CellKindOf(first) == LabelCell ? CellLabel(first) : 0;
  o.TextMissing = !HasTextOperand(c);
  if (!o.TextMissing) {
    TextOperand t;
    if (ReadTextOperand(c, t)) {
      char16_t work[kMaxTextOperandUnits];
      const size_t n = CopyTextUnits(c, t, work, kMaxTextOperandUnits);
      // Units keeps the operand's length while Text is cut: a 30-unit item is stored as at most 19
      // units and a zero, with Units 30.
      o.Units = t.Units;
      CopyTruncated(o.Text, kChoiceTextUnits, std::u16string_view(work, n));
      o.HasText = true;
    }
  }
  if (HasLabelOperand(c)) o.Target = CellLabel(ReadOperand(c));
  // Missing text alone does not clear Ok; TextMissing reports that case.
  o.Ok = c.Fault == 0;
  return o;
}

bool AddChoiceRecord(VmStateBlock& s, const ChoiceAddOperands& o) {
  if (s.ChoiceCount >= kMaxChoices) return false;
  const uint32_t n = s.ChoiceCount;
  std::memcpy(s.ChoiceText[n], o.Text, sizeof o.Text);
  s.ChoiceTarget[n] = o.Target;
  s.ChoiceCount = static_cast<uint8_t>(n + 1);
  return true;
}

uint32_t ChoiceMenuItems(VmStateBlock& s) {
  // The cut is written back, so later readers of the count are bounded by 8 too.
  if (s.ChoiceCount > kMaxChoices) s.ChoiceCount = static_cast<uint8_t>(kMaxChoices);
  return s.ChoiceCount;
}

void OpenChoiceRecords(VmStateBlock& s) {
  s.AtChoice = 1;
  s.NewPagePending = 1;
}

void SetSaveCaption(VmStateBlock& s, std::u16string_view text) {
  // Zeroed first because the copy adds no terminator: 10 units leave 14 zeros, 24 leave none.
  std::memset(s.SaveCaption, 0, sizeof s.SaveCaption);
  const std::u16string_view kept = CutUnits(text, kCaptionUnits);
  std::copy(kept.begin(), kept.end(), s.SaveCaption);
}

}  // namespace velmora
