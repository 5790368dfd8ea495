// The save and load screen, its in-game entry, the quick ring and the backlog's part of a save.
#include "screens/save_load_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/log.h"
#include "base/ustring.h"
#include "files/cfile.h"
#include "graphics/fades_screen.h"
#include "graphics/part_indices.h"
#include "graphics/parts_table.h"
#include "graphics/texture.h"
#include "graphics/visual.h"
#include "graphics/visual_slots.h"
#include "platform/system.h"
#include "savedata/system_data.h"
#include "saves/save_caption.h"
#include "saves/save_slots.h"
#include "story/stage_snapshot.h"
#include "screens/confirm.h"
#include "screens/screen_host.h"
#include "screens/screen_services.h"
#include "screens/system_bar.h"
#include "script/script_host.h"
#include "script/vm_state.h"
#include "text/message_layout.h"
#include "text/text_manager.h"

namespace velmora {

// Runs the save and load screen as its own loop: each pass steps a frame, reads one command from
// the mouse or keys, applies it and redraws the tabs, frames and texts. SaveSlotInfos holds the
// ten slots of the page on show; LoadSavePage fills it from the files, and the drawing and
// choosing code reads it, so a page must be loaded before it is drawn or chosen from. The in-game
// entry puts the scene aside before the loop and settles it afterwards according to the result.
// Quick save and quick load skip the screen and ask only for a confirmation.
SaveSlotInfo SaveSlotInfos[kSaveSlotsPerPage];
// Set anew at each opening. The switch button changes the mode while the screen runs, so choosing
// and leaving go by the mode here, not by the one asked for at opening.
SaveLoadScreenStateBlock SaveLoadScreenState;

namespace {

constexpr int32_t kVoiceQuit = 9;
constexpr int32_t kSeQuickSaved = 10001;

int16_t I16(int32_t v) { return static_cast<int16_t>(v); }
// Slots 0-4 fill the left column and 5-9 the right: slot 7 has its frame at x 20 + 390 = 410 and y
// 86 + 2 * 88 = 262.
int32_t FrameX(int32_t s) { return 20 + 390 * (s / 5); }
int32_t FrameY(int32_t s) { return 86 + 88 * (s % 5); }

// Text longer than the buffer is cut at 95 bytes. Formats with fewer than five fields leave the
// remaining arguments unused.
std::u16string Format(const char* format, int a, int b = 0, int c = 0, int d = 0, int e = 0) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, a, b, c, d, e);
  return Utf8ToUtf16(buffer);
}

// Only marks the parts of both pools as free. The glyph and tile counts in VmState are separate,
// and callers must zero them themselves.
void FreeTextPools() {
  for (int i = kMessageGlyphPoolFirst; i <= kMessageGlyphPoolLast; ++i) PartsTable[static_cast<size_t>(i)].used = 0;
  for (int i = kTilePoolFirst; i <= kTilePoolLast; ++i) PartsTable[static_cast<size_t>(i)].used = 0;
}

// Both modes use the same visual slot, so the drawing code needs no knowledge of which sheet is
// loaded.
void LoadSheet(int32_t mode) {
  ScreenServices().LoadPicture(kSaveSheetSlot, mode == 1 ? kSaveSheetLoadMode : kSaveSheetSaveMode);
}

// The hover under the cursor: a slot 0-9, or a button (tabs 0-11, bottom buttons 12-15).
void HoverAt(int32_t x, int32_t y, bool from_game, int32_t* slot, int32_t* button) {
  *slot = -1;
  *button = -1;
  // The frames are 370 wide on a pitch of 390, so the 20 pixels between the columns hit nothing.
  // Vertically they touch, and the half-open tests give a shared edge to the lower slot.
  for (int32_t s = 0; s < kSaveSlotsPerPage; ++s) {
    const int32_t fx = FrameX(s), fy = FrameY(s);
    if (x >= fx && x < fx + 370 && y >= fy && y < fy + 88) {
      *slot = s;
      return;
    }
  }
  // The ten numbered tabs stand in two rows of five. The point (600, 50) gives 132 / 52 = 2 and 44
  // / 36 = 1, so tab 2 + 5 = 7.
  if (x >= 468 && x < 468 + 5 * 52 && y >= 6 && y < 6 + 2 * 36) {
    *button = (x - 468) / 52 + 5 * ((y - 6) / 36);
    return;
  }
  if (x >= 32 && x < 32 + 4 * 184 && y >= 540 && y < 600) {
    const int32_t b = kSaveButtonSwitch + (x - 32) / 184;
    // Opened from the title, the switch button is not drawn, so its area must not answer either.
    if (b != kSaveButtonSwitch || from_game) *button = b;
    return;
  }
  if (x >= 728 && x < 780 && y >= 6 && y < 42) *button = kSaveAutoPage;
  else if (x >= 728 && x < 780 && y >= 42 && y < 78) *button = kSaveQuickPage;
}

// At most one of slot and button is set, the other being -1; both are -1 when the mouse is over
// neither. Choose tests the slot first.
struct Screen {
  int32_t page = 0;
  int32_t slot = -1;    // highlighted slot
  int32_t button = -1;  // highlighted button or tab
  bool from_game = false;
};

// Called once at opening and after each pass that stays, so a change of page, highlight or mode
// needs no redraw of its own.
void SetAll(const Screen& s) {
  SetSavePageTabs(s.button, s.page);
  SetSaveSlotFrames(s.page, s.slot);
  DrawSaveSlotTexts(s.page);
}

// Re-reads ten files but leaves the highlight alone, which lets the arrows pick the slot before
// turning the page.
void GoToPage(Screen& s, int32_t page) {
  s.page = std::clamp(page, 0, kSavePages - 1);
  LoadSavePage(s.page);
}

// The keyboard's arrows; true when the highlight moved.
bool Arrow(Screen& s, uint8_t action) {
  // The leftmost button the arrows can reach: the switch in play, the title button when the switch
  // is hidden.
  const int32_t first_button = s.from_game ? kSaveButtonSwitch : kSaveButtonTitle;
  const bool on_button = s.button >= 0;
  switch (action) {
    case ActionUp:
      // From the button row, up enters the slots at the last one and down at the first. Past
      // either end of the slots the highlight goes to the back button.
      if (on_button) s.slot = 9;
      else if (s.slot > 0) --s.slot;
      else {
        s.slot = -1;
        s.button = kSaveButtonBack;
        return true;
      }
      s.button = -1;
      return true;
    case ActionDown:
      if (on_button) s.slot = 0;
      else if (s.slot >= 0 && s.slot < 9) ++s.slot;
      else {
        s.slot = -1;
        s.button = kSaveButtonBack;
        return true;
      }
      s.button = -1;
      return true;
    case ActionLeft:
      if (on_button) {
        // Wraps around the button row: from the first button to back, otherwise one to the left. A
        // highlight the mouse left on a tab (0-11) also counts as at or before the first button
        // and goes to back.
        s.button = s.button <= first_button || s.button > kSaveButtonBack ? kSaveButtonBack : s.button - 1;
      } else if (s.slot < 0) {
        s.slot = 0;
      } else if (s.slot >= 5) {
        s.slot -= 5;
      } else {
        // Left from the left column lands in the right column of the previous page: slot 2 on page
        // 3 becomes slot 7 on page 2. On page 0 only the column changes.
        s.slot += 5;
        if (s.page > 0) GoToPage(s, s.page - 1);
      }
      return true;
    case ActionRight:
      if (on_button) {
        s.button = s.button >= kSaveButtonBack || s.button < first_button ? first_button : s.button + 1;
      } else if (s.slot < 0) {
        s.slot = 0;
      } else if (s.slot < 5) {
        s.slot += 5;
      } else {
        // The mirror of the left arrow: slot 7 on page 2 becomes slot 2 on page 3, and on the last
        // page only the column changes.
        s.slot -= 5;
        if (s.page < kSavePages - 1) GoToPage(s, s.page + 1);
      }
      return true;
    default:
      return false;
  }
}

// Stay keeps the loop running. Back and Leave both fade out, but Back also sounds and forces the
// result to -1, while Leave keeps the result already set. Ended means a frame step answered false,
// and skips the fade.
enum class Outcome { Stay, Back, Leave, Ended };

Outcome ChooseSlot(Screen& s, int32_t& result) {
  // The index across all pages: slot 4 of page 3 is 34, which SaveFileNumberOf turns into file 35.
  const int32_t n = s.page * kSaveSlotsPerPage + s.slot;
  const SaveSlotInfo& info = SaveSlotInfos[static_cast<size_t>(s.slot)];
  if (SaveLoadScreenState.mode == 0) {
    // The automatic and quick pages cannot be written by hand. This also keeps the index within
    // 0-99, so the narrowing to int8_t below loses nothing.
    if (n >= 100) return Outcome::Stay;
    if (ConfirmAction(info.valid ? kConfirmOverwrite : kConfirmSave)) {
      // The last slot moves only after a successful write, so the marker and the opening page do
      // not point at a save that failed.
      if (SaveGame(GetSaveFilePath(SaveFileNumberOf(n))) == 0) SystemData.LastSaveSlot = static_cast<int8_t>(n);
      else ShowHostMessageBox(u"エラー", u"セーブに失敗しました", kBoxOk);
    }
    // Read again whether the save was made, failed or was declined, so the slot shows what is on
    // disk.
    LoadSavePage(s.page);
    return Outcome::Stay;
  }
  if (!info.valid) return Outcome::Stay;
  if (!ConfirmAction(kConfirmLoad)) {
    // Declining a load steps one frame here, and its false answer has to be passed on as Ended
    // just as in the main loop.
    return ScriptHost().FrameStep() ? Outcome::Stay : Outcome::Ended;
  }
  // A failed load closes the screen too, with -1, the same answer as going back.
  result = LoadGame(GetSaveFilePath(SaveFileNumberOf(n))) == 0 ? 0 : -1;
  return Outcome::Leave;
}

Outcome ChooseButton(Screen& s, int32_t& result) {
  const int32_t b = s.button;
  if (b >= 0 && b < kSavePages) {
    GoToPage(s, b);
    return Outcome::Stay;
  }
  switch (b) {
    case kSaveButtonSwitch:
      if (!s.from_game) return Outcome::Stay;
      SaveLoadScreenState.mode = SaveLoadScreenState.mode == 0 ? 1 : 0;
      // The two modes have different sheets, so the new one is loaded before the next redraw. The
      // page stays the same.
      LoadSheet(SaveLoadScreenState.mode);
      LoadSavePage(s.page);
      return Outcome::Stay;
    case kSaveButtonTitle:
      if (ConfirmAction(kConfirmTitle)) {
        result = -2;
        return Outcome::Leave;
      }
      LoadSavePage(s.page);
      return Outcome::Stay;
    case kSaveButtonQuit:
      SpeakMenuVoice(kVoiceQuit);
      if (ConfirmAction(kConfirmQuit)) {
        result = -3;
        return Outcome::Leave;
      }
      LoadSavePage(s.page);
      return Outcome::Stay;
    case kSaveButtonBack:
      return Outcome::Back;
    default:
      return Outcome::Stay;
  }
}

Outcome Choose(Screen& s, int32_t& result) {
  if (s.slot >= 0) return ChooseSlot(s, result);
  if (s.button >= 0) return ChooseButton(s, result);
  return Outcome::Stay;
}

// Restarts the sound only if it was looping, has a number and sound effects are on; otherwise the
// channel is stopped. The volumes multiply as percentages: a setting of 80 and a scene volume of
// 50 play at 40.
void RestartLoopingSe(int32_t channel, uint8_t loop, uint16_t number, uint16_t scene_volume) {
  IScreenServices& services = ScreenServices();
  if (loop && number != 0 && SystemData.SeOn)
    services.PlaySound(channel, number, SystemData.SeVolume * scene_volume / 100, -1);
  else
    services.StopChannel(channel);
}

}  // namespace

// Maps the three groups to separate number ranges: index 99 gives 100, index 100 gives 801 and
// index 110 gives 901.
int32_t SaveFileNumberOf(int32_t index) {
  if (index < 100) return index + 1;
  if (index < 110) return index + 701;
  return index + 791;
}

std::u16string SaveSlotLabel(int32_t index, std::u16string_view caption) {
  std::u16string label;
  // Each group counts from 1 again: index 34 is "35:", index 100 is "Auto01:" and index 110 is
  // "Quick01:".
  if (index < 100) label = Format("%02d:", index + 1);
  else if (index < 110) label = Format("Auto%02d:", index - 99);
  else label = Format("Quick%02d:", index - 109);
  label.append(caption);
  return label;
}

std::u16string SaveDateText(const SaveSlotInfo& info) {
  return Format("%4d/%2d/%2d %2d:%02d", info.year, info.month, info.day, info.hour, info.minute);
}

std::u16string SavePlayTimeText(uint32_t ms) {
  // Started minutes are dropped: 3725000 ms is 62 whole minutes, shown as " 1:02".
  const uint32_t minutes = ms / 1000 / 60;
  return Format("PlayTime: %2d:%02d", static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
}

void PutSaveThumbnail(int32_t slot, const uint8_t* pixels) {
  CVisualSlots* slots = CVisualSlots::Current();
  if (!slots || slot < 0 || slot >= kSaveSlotsPerPage || !pixels) return;
  // One sheet holds the thumbnails of the whole page. It is made on first use, reused for later
  // pages and released when the screen closes.
  std::shared_ptr<CVisual> sheet = slots->Get(kSaveThumbSheetSlot);
  if (!sheet) {
    sheet = std::make_shared<CVisual>();
    if (sheet->Create(512, 256) != 0) {
      Log(u"画像が作成できません");
      return;
    }
    slots->Set(kSaveThumbSheetSlot, sheet);
  }
  std::shared_ptr<CTexture> texture = sheet->GetSystemTexture();
  if (!texture) return;
  // Cells of 96 by 72 in two rows of five: slot 7 goes to (192, 72). The grid takes 480 by 144 of
  // the 512 by 256 sheet, and DrawSaveSlotTexts must read from the same cells.
  const int32_t x = 96 * (slot % 5), y = 72 * (slot / 5);
  const DeviceRect rect{x, y, x + 96, y + 72};
  if (texture->Lock(&rect, kLockNone) != 0) return;
  const int32_t format = sheet->GetFormat();
  for (uint32_t row = 0; row < 72; ++row) {
    // Rows are copied one at a time because the texture's pitch need not equal the thumbnail's.
    uint8_t* out = texture->GetBits() + static_cast<size_t>(row) * static_cast<size_t>(texture->GetPitch());
    const uint8_t* in = pixels + static_cast<size_t>(row) * kThumbnailPitch;
    if (format == kFormatA8R8G8B8) {
      std::memcpy(out, in, kThumbnailPitch);
    } else if (format == kFormatA4R4G4B4) {
      for (uint32_t i = 0; i < 96; ++i) {
        const uint8_t* p = in + i * 4;  // blue, green, red, alpha
        // Keeps the high four bits of each channel, low byte first. Blue 80, green C0, red 40 and
        // alpha FF (hex) become the bytes C8 F4, the 16-bit value F4C8. A sheet in neither of the
        // two formats keeps its pixels.
        out[i * 2] = static_cast<uint8_t>((p[1] & 0xF0) | p[0] >> 4);
        out[i * 2 + 1] = static_cast<uint8_t>((p[3] & 0xF0) | p[2] >> 4);
      }
    }
  }
  texture->Unlock();
  sheet->UpdateTexture();
}

void LoadSavePage(int32_t page) {
  page = std::clamp(page, 0, kSavePages - 1);
  // One record on the heap serves all ten slots in turn, so everything kept from it must be copied
  // out before the next read.
  auto record = std::make_unique<SaveSlotRecord>();
  for (int32_t s = 0; s < kSaveSlotsPerPage; ++s) {
    SaveSlotInfo& info = SaveSlotInfos[static_cast<size_t>(s)];
    // Cleared before the read, so a slot whose file fails keeps nothing of the page shown before.
    info = SaveSlotInfo{};
    // A missing, unreadable or short file shows as an empty slot; one that is there but short is
    // told, once each time the page is read.
    const std::u16string path = GetSaveFilePath(SaveFileNumberOf(page * kSaveSlotsPerPage + s));
    if (ReadWholeFile(path, record.get(), kSaveSlotRecordSize) != 0) {
      // Opened again only to tell a short file from a missing one; a file found in an archive is
      // not reported.
      CFile file;
      if (file.Open(path, kFileRead) == 0 && !file.InArchive)
        Log(u"LoadSavePage >> %s holds %u bytes, fewer than a save's %u: shown as empty", path, file.Size,
            kSaveSlotRecordSize);
      continue;
    }
    info.valid = 1;
    info.year = record->Time[0];
    info.month = record->Time[1];
    info.day = record->Time[2];
    info.hour = record->Time[3];
    info.minute = record->Time[4];
    info.play_time = record->State.PlayTime;
    const std::u16string_view caption = SaveCaptionOf(record->State);  // 24 units with no zero at most
    std::copy(caption.begin(), caption.end(), info.caption);
    info.caption[caption.size()] = 0;
    // The length stops one unit short of the field, so text stored without a closing zero is still
    // bounded and gets its zero below.
    const size_t text = BoundedLength(record->Text, kSaveTextUnits - 1);
    std::copy_n(record->Text, text, info.text);
    info.text[text] = 0;
    std::memcpy(info.thumbnail, record->Thumbnail, sizeof info.thumbnail);
    // Empty slots leave the previous page's pixels in the sheet. They do not show, because
    // DrawSaveSlotTexts clears the thumbnail part of such a slot.
    PutSaveThumbnail(s, info.thumbnail);
  }
}

void SetSavePageTabs(int32_t hovered_button, int32_t page) {
  SetPart(kSaveBackgroundPart, 800, 600, 0, 0, kSaveSheetSlot, 0, 0);
  for (int32_t t = 0; t < kSavePages; ++t) {
    // The sheet has three rows of tab pictures: hovered, current page and plain. Hover wins when
    // the current page's tab is under the cursor.
    const int16_t sy = I16(hovered_button == t ? 600 : t == page ? 636 : 672);
    if (t < 10) SetPart(kSaveTabFirst + t, 52, 36, I16(468 + 52 * (t % 5)), I16(6 + 36 * (t / 5)), kSaveSheetSlot, I16(52 * t), sy);
    else SetPart(kSaveTabFirst + t, 52, 36, 728, I16(t == kSaveAutoPage ? 6 : 42), kSaveSheetSlot, I16(52 * t), sy);
  }
  for (int32_t k = 0; k < 4; ++k) {
    if (k == 0 && !SaveLoadScreenState.from_game) {
      ClearPart(kSaveButtonFirst);
      continue;
    }
    SetPart(kSaveButtonFirst + k, 184, 60, I16(32 + 184 * k), 540, kSaveSheetSlot, I16(184 * k),
            I16(hovered_button == kSaveButtonSwitch + k ? 796 : 856));
  }
}

void SetSaveSlotFrames(int32_t page, int32_t hovered_slot) {
  // The lit and plain frames lie side by side in the sheet, so the highlight only changes the
  // source x.
  for (int32_t s = 0; s < kSaveSlotsPerPage; ++s)
    SetPart(kSaveFrameFirst + s, 370, 88, I16(FrameX(s)), I16(FrameY(s)), kSaveSheetSlot, I16(s == hovered_slot ? 0 : 370), 708);
  // On normal pages the marker shows the last slot saved by hand: 37 marks slot 7 of page 3. A
  // value outside the page leaves the marker cleared.
  int32_t marked = -1;
  if (page < kSaveAutoPage) {
    const int32_t last = SystemData.LastSaveSlot;
    if (last >= page * 10 && last < page * 10 + 10) marked = last - page * 10;
  } else {
    const uint32_t index = page == kSaveAutoPage ? CheckedAutoSaveIndex(SystemData) : CheckedQuickSaveIndex(SystemData);
    // Marks the ring entry just before the stored index, wrapping at the start: index 3 marks slot
    // 2, and index 0 marks slot 9. The file must exist, so an unused ring shows no marker.
    const int32_t k = static_cast<int32_t>((index + 9) % 10);
    if (FileExists(GetSaveFilePath((page == kSaveAutoPage ? kAutoSaveFirst : kQuickSaveFirst) + k))) marked = k;
  }
  if (marked < 0) ClearPart(kSaveMarkerPart);
  else SetPart(kSaveMarkerPart, 40, 26, I16(FrameX(marked) - 10), I16(FrameY(marked) + 4), kSaveSheetSlot, 0, 916);
}

void DrawSaveSlotTexts(int32_t page) {
  // The texts are laid out afresh on each call. The pools are freed and the counts zeroed
  // together, so the glyphs start from the beginning of the pool rather than piling up pass after
  // pass.
  FreeTextPools();
  VmState.MessageGlyphCount = 0;
  VmState.TileCount = 0;
  CTextManager* tm = ScreenHost().Text();
  if (tm) {
    tm->SetFontByName(CheckedFontFace(SystemData));
    tm->SetFontSize(18);
  }
  MessageLayoutEnv env;
  env.TextManager = tm;
  env.Parts = PartsTable.data();
  env.MessageGlyphCount = &VmState.MessageGlyphCount;
  env.SystemGlyphCount = &VmState.SystemGlyphCount;
  env.BacklogOpen = true;  // the texts show at once
  env.NvlMode = 0;         // laid out as in the window whatever the game's text mode (VmState's stays)
  MessageLayoutState layout_state;  // the message window's own layout state stays as it was
  env.State = &layout_state;
  for (int32_t s = 0; s < kSaveSlotsPerPage; ++s) {
    const SaveSlotInfo& info = SaveSlotInfos[static_cast<size_t>(s)];
    const int32_t c = s / 5, r = s % 5;
    // Cleared first, so a slot that is empty on this page does not keep the thumbnail of the page
    // before.
    ClearPart(kSaveThumbFirst + s);
    if (!info.valid) {
      if (tm) LayoutMessageText(env, 0, u"<< NO DATA >>", 134 + 390 * c, 124 + 88 * r, 200, 24, 0xFFFFFFFFu, 0, 0);
      continue;
    }
    SetPart(kSaveThumbFirst + s, 96, 72, I16(38 + 390 * c), I16(94 + 88 * r), kSaveThumbSheetSlot, I16(96 * (s % 5)),
            I16(72 * (s / 5)));
    // Without a text manager the thumbnails still show and only the texts are left out.
    if (!tm) continue;
    const std::u16string label = SaveSlotLabel(page * kSaveSlotsPerPage + s, info.caption);
    LayoutMessageText(env, 0, label, 140 + 390 * c, 94 + 88 * r, 374, 20, 0xFFFFFF00u, 0, 0);
    LayoutMessageText(env, 0, SaveDateText(info), 140 + 390 * c, 122 + 88 * r, 200, 18, 0xFFFFFFFFu, 0, 0);
    LayoutMessageText(env, 0, SavePlayTimeText(info.play_time), 140 + 390 * c, 150 + 88 * r, 200, 18, 0xFFFFA0A0u, 0,
                      0);
  }
  if (tm) tm->SetFontSize(24);
}

namespace {

// The screen's visit: the screen's state, the font the screen put aside, the input mode and the
// result so far.
struct SaveLoadVisit {
  Screen s;
  CTextManager* tm = nullptr;
  std::u16string face;
  int32_t size = 24;
  bool keyboard = false;
  // Stays -1 unless a choice sets it, so the end of the program answers -1 as well.
  int32_t result = -1;
};

// What the player asked in a pass.
struct SaveLoadCommand {
  enum Kind { None, Back, Choose, Arrow, PageBack, PageForward } kind = None;
  uint8_t arrow = 0;
};

// The sheet of the mode, the page of the last save, and the fade in.
SaveLoadVisit OpenSaveLoad(int32_t load, int32_t from_game) {
  CTextManager* tm = ScreenHost().Text();
  SaveLoadVisit v;
  v.tm = tm;
  // The face and size are noted before the first draw, which sets the screen's own font;
  // LeaveSaveLoad puts them back.
  v.face = tm ? tm->Font().FaceName() : std::u16string();
  v.size = tm ? tm->FontSize() : 24;
  Screen& s = v.s;
  s.from_game = from_game == 1;
  SaveLoadScreenState.mode = load ? 1 : 0;
  SaveLoadScreenState.from_game = s.from_game ? 1 : 0;
  const int32_t last = SystemData.LastSaveSlot;
  // Opens on the page of the last manual save, 37 giving page 3; with no valid last slot it opens
  // on page 0.
  s.page = last >= 0 && last < 100 ? last / 10 : 0;
  LoadSheet(SaveLoadScreenState.mode);
  LoadSavePage(s.page);
  // The parts are set before the fade, so the screen fades in complete.
  SetAll(s);
  v.keyboard = !ScreenHost().CursorShown();
  ScreenServices().FadeScreen(255, 0, 30);
  ClearPart(ScreenFaderPart);
  return v;
}

// The mouse lights the slot or button under it (a left click chooses it, a right click goes
// back); the keys: cancel, decide, the arrows, then the page keys.
SaveLoadCommand ReadSaveLoadCommand(SaveLoadVisit& v) {
  IScriptHost& in = ScriptHost();
  IScreenHost& host = ScreenHost();
  Screen& s = v.s;
  UpdateScreenInputMode(v.keyboard, true);
  SaveLoadCommand c;
  if (!v.keyboard) {
    int32_t x = -1, y = -1, slot = -1, button = -1;
    host.Cursor(&x, &y);
    HoverAt(x, y, s.from_game, &slot, &button);
    // Sounds when the cursor enters a different slot or button, not when it moves off onto empty
    // ground.
    if ((slot >= 0 && slot != s.slot) || (button >= 0 && button != s.button)) PlayScreenSe(kSeCursor);
    // The highlight follows the cursor even to nothing, so a click on empty ground finds neither
    // slot nor button and Choose stays.
    s.slot = slot;
    s.button = button;
    if (host.IsRightClicked()) c.kind = SaveLoadCommand::Back;
    else if (in.IsLeftClicked()) c.kind = SaveLoadCommand::Choose;
    return c;
  }
  if (in.IsPressed(ActionCancel)) {
    c.kind = SaveLoadCommand::Back;
  } else if (in.IsPressed(ActionDecide)) {
    c.kind = SaveLoadCommand::Choose;
  } else {
    // One arrow is taken per pass, in this order, and an arrow takes precedence over the page
    // keys.
    for (uint8_t a : {ActionUp, ActionDown, ActionLeft, ActionRight})
      if (in.IsPressed(static_cast<InputAction>(a))) {
        c.kind = SaveLoadCommand::Arrow;
        c.arrow = a;
        return c;
      }
    if (in.IsPressed(ActionPageUp)) c.kind = SaveLoadCommand::PageBack;
    else if (in.IsPressed(ActionPageDown)) c.kind = SaveLoadCommand::PageForward;
  }
  return c;
}

// Turns a command into an outcome. Only Back and Choose can end the loop; arrows and page keys
// always stay, and the page keys stop at the first and last page without wrapping.
Outcome ApplySaveLoadCommand(SaveLoadVisit& v, const SaveLoadCommand& c) {
  Screen& s = v.s;
  switch (c.kind) {
    case SaveLoadCommand::Back: return Outcome::Back;
    case SaveLoadCommand::Choose: return Choose(s, v.result);
    case SaveLoadCommand::Arrow:
      if (Arrow(s, c.arrow)) PlayScreenSe(kSeCursor);
      return Outcome::Stay;
    case SaveLoadCommand::PageBack:
      if (s.page > 0) GoToPage(s, s.page - 1);
      return Outcome::Stay;
    case SaveLoadCommand::PageForward:
      if (s.page < kSavePages - 1) GoToPage(s, s.page + 1);
      return Outcome::Stay;
    case SaveLoadCommand::None: break;
  }
  return Outcome::Stay;
}

// Going back sounds and answers -1; every way out but the end of the program fades to black. A
// save, or anything but a load that took place, clears the screen's texts and gives the
// full-screen mode back; the font comes back as it was.
int32_t LeaveSaveLoad(SaveLoadVisit& v, Outcome outcome) {
  IScreenServices& services = ScreenServices();
  if (outcome == Outcome::Back) {
    PlayScreenSe(kSeLeave);
    v.result = -1;
  }
  if (outcome != Outcome::Ended) services.FadeScreen(0, 255, 30);
  // Only a successful load in load mode skips this clearing, leaving the parts and text pools as
  // they stand after LoadGame. The first range includes all of this screen's own parts, 1354 to
  // 1392.
  if (SaveLoadScreenState.mode == 0 || v.result != 0) {
    for (int i = 1352; i <= 1415; ++i) ClearPart(i);
    for (int i = 1688; i <= 1751; ++i) ClearPart(i);
    FreeTextPools();
    VmState.TileCount = 0;
  }
  VmState.MessageGlyphCount = 0;
  services.ReleaseSlot(kSaveThumbSheetSlot);
  services.ReleaseSlot(kSaveSheetSlot);  // with its pending twin 47
  if (v.tm) {
    // The face name is empty when there was no name to note at opening; the size is restored in
    // either case.
    if (!v.face.empty()) v.tm->SetFontByName(v.face);
    v.tm->SetFontSize(v.size);
  }
  return v.result;
}

}  // namespace

int32_t RunSaveLoadScreen(int32_t load, int32_t from_game) {
  IScriptHost& in = ScriptHost();
  SaveLoadVisit visit = OpenSaveLoad(load, from_game);
  Outcome outcome = Outcome::Stay;
  while (outcome == Outcome::Stay) {
    if (!in.FrameStep()) {
      outcome = Outcome::Ended;
      break;
    }
    outcome = ApplySaveLoadCommand(visit, ReadSaveLoadCommand(visit));
    // Redrawn only while staying; on the way out the last picture remains for the fade.
    if (outcome == Outcome::Stay) SetAll(visit.s);
  }
  return LeaveSaveLoad(visit, outcome);
}

int32_t OpenSaveLoadScreen(int32_t load) {
  IScreenServices& services = ScreenServices();
  // The order matters: the stage is captured before the channels are stopped, the thumbnail is
  // taken while the message window is still up, and the parts are pushed before the clearing
  // below, so that popping them brings the window back.
  CaptureStageSnapshot();
  services.StopVoices();
  services.StopChannel(2);
  services.StopChannel(3);
  CaptureThumbnail();
  PushPartsSnapshot();
  for (int part : {kClickIconPart, kNvlBackdropPart, kNamePlatePart, kMessageBoxPart}) ClearPart(part);
  FreeTextPools();
  VmState.MessageGlyphCount = 0;
  VmState.TileCount = 0;
  SystemBarState.Visible = 0;
  for (int i = kSystemBarFirst; i <= kSystemBarLast; ++i) ClearPart(i);

  const int32_t result = RunSaveLoadScreen(load != 0 ? 1 : 0, 1);
  // Every way out settles the snapshot this screen pushed: a load or a title return hands the
  // whole scene over (nothing interrupted is restored any more), a quit drops it, going back
  // restores it.
  if (result == -2) {
    ClearPartsSnapshots();
    TitleReturnRequest = 1;
  } else if (result == -3) {
    DropPartsSnapshot();
    QuitFromScreen();
  } else if (result >= 0) {
    ClearPartsSnapshots();
  } else {
    // Reached on every -1: going back, a failed load or the end of the program.
    PopPartsSnapshot();
    // Only channels 2 and 3 resume, and only with looping sounds; the voices stopped at entry are
    // not played again.
    RestartLoopingSe(2, VmState.SeALoop, VmState.SeANo, VmState.SceneSeAVolume);
    RestartLoopingSe(3, VmState.SeBLoop, VmState.SeBNo, VmState.SceneSeBVolume);
    SystemBarState.Visible = 1;
  }
  return result;
}

int32_t QuickSave() {
  // The thumbnail is the scene: taken before the question box is drawn over it.
  CaptureThumbnail();
  // Declining returns before anything is written or sounded.
  if (!ConfirmAction(kConfirmQuickSave)) return -1;
  const int32_t result = QuickSaveRing(false);
  // Plays whatever the save answered, so the caller has to look at the result to learn of a
  // failure.
  PlayScreenSe(kSeQuickSaved);
  return result;
}

int32_t QuickLoad() {
  if (!ConfirmAction(kConfirmQuickLoad)) return 0;
  // The newest entry is looked up after the confirmation; if its file is not there, nothing is
  // loaded and the answer is 0.
  const std::u16string path = GetSaveFilePath(NewestQuickSave());
  if (!FileExists(path)) return 0;
  // Only a load that took place counts: a failed one left the game as it was.
  return LoadGame(path) == 0 ? 1 : 0;
}

}  // namespace velmora
