// The option pages: their rectangle tables, input, activations and drawing.
#include "screens/option_pages.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "graphics/parts_setters.h"
#include "graphics/parts_table.h"
#include "savedata/config.h"
#include "savedata/system_data.h"
#include "screens/screen_host.h"
#include "screens/screen_services.h"
#include "script/script_host.h"
#include "script/vm_state.h"
#include "sound/voices.h"
#include "text/cfont.h"
#include "text/message_layout.h"
#include "text/text_manager.h"

namespace velmora {
namespace {

// Turns mouse or key input on the current option page into changes of SystemData or the app's
// Config, then redraws the page from those values. Each pass, ReadOptionCommand calls Input, which
// finds the item, starts or moves a slider drag, or calls the page's Activate; Draw follows and
// rebuilds the parts from the stored settings. Item numbers tie it together: one number selects
// the rectangle, the Activate case and the part. The base class handles hovering, dragging and key
// repeat, and the derived pages give items their meaning. Init must load the picture before the
// first Draw.
constexpr int32_t kSliderMax = 192;
// A held key acts on every seventh call: one call acts, then six only count RepeatDelay down.
constexpr int32_t kRepeatFrames = 6;
constexpr size_t kFontFaceUnits = 31;

// A row's index is its item number in Activate, SetSlider and DrawItems, so reordering rows means
// changing all three. The 204 by 20 rows are sliders: 192 pixels of travel plus the 12-pixel knob.
constexpr std::array<OptionRect, 15> kPage1 = {{
    {598, 123, 80, 18}, {418, 149, 80, 18}, {508, 149, 80, 18}, {598, 149, 80, 18}, {508, 175, 80, 18},
    {508, 201, 80, 18}, {451, 263, 204, 20}, {451, 288, 204, 20}, {418, 316, 80, 18}, {508, 316, 80, 18},
    {508, 342, 80, 18}, {508, 368, 80, 18}, {508, 394, 80, 18}, {508, 420, 80, 18}, {451, 483, 204, 20},
}};

constexpr std::array<OptionRect, 16> kPage2 = {{
    {508, 123, 80, 18}, {598, 123, 80, 18}, {508, 149, 80, 18}, {598, 149, 80, 18},
    {553, 175, 80, 18}, {553, 201, 80, 18}, {553, 227, 80, 18}, {553, 253, 80, 18},
    {553, 316, 80, 18}, {553, 342, 80, 18}, {553, 368, 80, 18}, {553, 394, 80, 18},
    {553, 420, 80, 18}, {553, 446, 80, 18}, {553, 472, 80, 18}, {553, 498, 80, 18},
}};

constexpr int16_t kRowY[7] = {227, 253, 279, 305, 331, 357, 383};
// The sliders have their own tops because they sit level with their row or one pixel above it,
// depending on the row.
constexpr int16_t kSliderY[7] = {226, 252, 279, 304, 330, 357, 382};

// After three volume sliders come seven rows of three items: selector 3 + 3c, switch 4 + 3c,
// slider 5 + 3c. Row c = 2 is items 9, 10 and 11. Row c = 6 has no selector, yet item 21 still
// gets a rectangle here, so hit-testing and key moves must skip it themselves.
constexpr std::array<OptionRect, 27> MakePage3() {
  std::array<OptionRect, 27> r{};
  r[0] = {451, 123, 204, 20};
  r[1] = {451, 148, 204, 20};
  r[2] = {451, 174, 204, 20};
  for (int c = 0; c < 7; ++c) {
    r[static_cast<size_t>(3 + 3 * c)] = {125, kRowY[c], 18, 18};
    r[static_cast<size_t>(4 + 3 * c)] = {320, kRowY[c], 80, 18};
    r[static_cast<size_t>(5 + 3 * c)] = {451, kSliderY[c], 204, 20};
  }
  r[24] = {508, 446, 80, 18};
  r[25] = {508, 472, 80, 18};
  r[26] = {508, 498, 80, 18};
  return r;
}
constexpr std::array<OptionRect, 27> kPage3 = MakePage3();

void Toggle(uint8_t& v) { v = v ? 0 : 1; }

// A stored value's knob offset, kept on the track whatever the file held.
int32_t KnobOffset(int64_t offset) { return static_cast<int32_t>(std::clamp<int64_t>(offset, 0, kSliderMax)); }

}  // namespace

// The pointer refers to a constant table and stays valid. Switch and Knob dereference it
// unchecked, so they must be given an item of their own page.
const OptionRect* OptionItemRect(int32_t page, int32_t item) {
  if (item < 0) return nullptr;
  // A generic lambda, since the three tables differ in length and so in type.
  const auto at = [item](const auto& table) -> const OptionRect* {
    return static_cast<size_t>(item) < table.size() ? &table[static_cast<size_t>(item)] : nullptr;
  };
  switch (page) {
    case 0: return at(kPage1);
    case 1: return at(kPage2);
    case 2: return at(kPage3);
    default: return nullptr;
  }
}

int32_t OptionItemAt(int32_t page, int32_t x, int32_t y) {
  if (page < 0 || page > 2) return -1;
  for (int32_t i = 0; i < kOptionPageItems[page]; ++i)
    if (OptionItemRect(page, i)->Contains(x, y)) return page == 2 && i == kOptionPage3Hole ? -1 : i;
  return -1;
}

// 457 is the track's left edge 451 plus half the 12-pixel knob, which centres the knob on the
// cursor: x = 553 gives 96, and the knob is drawn from 547. Positions beyond the ends give 0 or
// 192.
int32_t OptionSliderValue(int32_t x) { return std::clamp(x - 457, 0, kSliderMax); }

// The tabs and buttons of the screen's frame are drawn from this same slot, so each page's picture
// has to hold their images too.
int32_t COptionPage::Init() {
  ScreenServices().LoadPicture(kOptionSlot, kOptionPagePictures[page_]);
  return 0;
}

// Returns 1 when an item was activated by a click, or on the decide key even with nothing hovered;
// the caller then lights no frame item. Starting or moving a slider drag returns 0.
int32_t COptionPage::Input() {
  IScriptHost& in = ScriptHost();
  IScreenServices& s = ScreenServices();
  EveryCall();
  const int32_t last = kOptionPageItems[page_] - 1;
  if (!Owner->KeyboardMode) {
    int32_t x = -1, y = -1;
    ScreenHost().Cursor(&x, &y);
    // The hovered item is frozen during a drag, so the slider stays lit when the cursor slips off
    // it.
    if (!Dragging) Hovered = OptionItemAt(page_, x, y);
    int32_t result = 0;
    if (in.IsLeftClicked()) {
      // The press only starts the drag; the value first changes on a later call that finds the
      // button still down.
      if (Hovered >= 0 && IsSlider(Hovered)) {
        Dragging = 1;
        drag_item_ = Hovered;
      } else if (Hovered >= 0) {
        Activate(Hovered);
        result = 1;
      }
    } else if (Dragging && s.IsLeftDown()) {
      SetSlider(drag_item_, OptionSliderValue(x));
    }
    // Tested apart from the click branch, so a press already released by this call starts and ends
    // its drag here without changing the value.
    if (!s.IsLeftDown() && Dragging) {
      Dragging = 0;
      drag_item_ = -1;
      OnDragEnd();
    }
    return result;
  }
  if (in.IsPressed(ActionDecide)) {
    // Activate has no case for slider items, so the decide key leaves them unchanged.
    if (Hovered >= 0) Activate(Hovered);
    return 1;
  }
  // The countdown lives in the owner, so it carries over when another page is opened.
  if (Owner->RepeatDelay > 0) {
    --Owner->RepeatDelay;
    return 0;
  }
  if (in.IsDown(ActionUp)) {
    // With nothing hovered, up and down both land on item 0. Moves stop at the first and last item
    // and don't wrap round.
    Hovered = Hovered < 0 ? 0 : std::max(0, Hovered - 1);
    // Up from 22 lands on the hole 21 and goes on to 20; the down branch likewise goes from 20 to
    // 22.
    if (page_ == 2 && Hovered == kOptionPage3Hole) --Hovered;
    Owner->RepeatDelay = kRepeatFrames;
  } else if (in.IsDown(ActionDown)) {
    Hovered = std::min(last, Hovered + 1);
    if (page_ == 2 && Hovered == kOptionPage3Hole) ++Hovered;
    Owner->RepeatDelay = kRepeatFrames;
  } else if (in.IsDown(ActionLeft) || in.IsDown(ActionRight) || in.IsDown(ActionPageUp) ||
             in.IsDown(ActionPageDown)) {
    // These keys move nothing but still start the delay, which holds back a following up or down.
    Owner->RepeatDelay = kRepeatFrames;
  }
  return 0;
}

// The on image is at y 600 in the picture with the off image directly below at 618; src_x picks
// the button's column.
void COptionPage::Switch(int32_t item, int16_t src_x, bool on) {
  const OptionRect& r = *OptionItemRect(page_, item);
  SetPart(kOptionItemFirst + item, r.W, r.H, r.X, r.Y, kOptionSlot, src_x, on ? 600 : 618);
}

void COptionPage::Knob(int32_t item, int64_t offset) {
  const OptionRect& r = *OptionItemRect(page_, item);
  SetPart(kOptionItemFirst + item, 12, 20, static_cast<int16_t>(r.X + KnobOffset(offset)), r.Y, kOptionSlot, 98, 636);
}

void COptionPage::Draw() {
  SetPart(kOptionBackgroundPart, 800, 600, 0, 0, kOptionSlot, 0, 0);
  // Cleared first because pages differ in item count: without this, parts of a longer page would
  // remain after switching to a shorter one.
  for (int i = kOptionItemFirst; i <= kOptionItemLast; ++i) ClearPart(i);
  DrawItems();
  const int hovered = kOptionItemFirst + Hovered;
  // Must follow DrawItems, as it copies the part just drawn. Only the copy gets the effect and
  // alpha. For a slider the part is its knob, so the knob lights up, not the track.
  if (Hovered >= 0 && hovered <= kOptionItemLast && PartsTable[static_cast<size_t>(hovered)].used) {
    PartsTable[kOptionHoverPart] = PartsTable[static_cast<size_t>(hovered)];
    PartsTable[kOptionHoverPart].effect = EffectHighlight;
    PartsTable[kOptionHoverPart].A = 64;
  } else {
    ClearPart(kOptionHoverPart);
  }
}

// Page 1: text and reading.

void COptionPage1::Activate(int32_t item) {
  SystemDataBlock& d = SystemData;
  CTextManager* tm = ScreenHost().Text();
  switch (item) {
    case 0: {
      const int32_t current = tm ? tm->FaceIndex() : -1;
      const int32_t chosen = OptionServices().ChooseFontFace(current);
      if (chosen < 0) break;
      const std::u16string face = GetFontFaceName(chosen);
      // A name over 31 units is refused whole, not cut.
      if (face.empty() || face.size() > kFontFaceUnits) break;
      // The face in use may stand in for a stored name that is not installed (the default):
      // choosing that face stores its name, though the font itself stays as it is.
      if (chosen == current && CheckedFontFace(d) == face) break;
      // Zeroed first so that a shorter name leaves no tail of the longer one before it.
      std::memset(d.FontFace, 0, sizeof d.FontFace);
      std::copy(face.begin(), face.end(), d.FontFace);
      if (tm && chosen != current) tm->SetFontByName(face);
      break;
    }
    case 1:
    case 2:
    case 3:
      d.TextStyle = static_cast<uint8_t>(item - 1);
      if (tm) tm->SetTextStyle(item - 1);
      break;
    case 4:
      Toggle(d.BoldText);
      if (tm) tm->RecreateFont(d.BoldText ? 600 : 400);
      break;
    case 5: Toggle(d.TextGradient); break;
    case 8: d.SkipReadOnly = 1; break;
    case 9: d.SkipReadOnly = 0; break;
    case 10: Toggle(d.PunctuationPause); break;
    case 11: Toggle(d.ShowReadTextAtOnce); break;
    case 12: Toggle(d.SkipAfterMessage); break;
    case 13: Toggle(d.StopAutoAtChoice); break;
    default: break;
  }
}

// Speed and wait run backwards: the right end stores 0, the left end 5000 or 180. DrawItems
// inverts this again, so v = 96 stores a TextSpeed of 2500 and draws the knob at 96.
void COptionPage1::SetSlider(int32_t item, int32_t v) {
  SystemDataBlock& d = SystemData;
  if (item == 6) d.TextSpeed = static_cast<uint16_t>(5000 - v * 5000 / kSliderMax);
  else if (item == 7) d.AutoWait = static_cast<uint8_t>(180 - v * 180 / kSliderMax);
  else if (item == 14) d.WindowOpacity = static_cast<uint16_t>(v * 255 / kSliderMax);
}

void COptionPage1::DrawItems() {
  const SystemDataBlock& d = SystemData;
  const OptionRect& font = kPage1[0];
  SetPart(kOptionItemFirst, font.W, font.H, font.X, font.Y, kOptionSlot, 0, 654);
  const uint8_t style = CheckedTextStyle(d);
  for (int32_t i = 0; i < 3; ++i) Switch(1 + i, static_cast<int16_t>(80 * i), style == i);
  Switch(4, 720, d.BoldText != 0);
  Switch(5, 720, d.TextGradient != 0);
  Knob(6, kSliderMax - static_cast<int64_t>(CheckedTextSpeed(d)) * kSliderMax / 5000);
  Knob(7, kSliderMax - static_cast<int64_t>(CheckedAutoWait(d)) * kSliderMax / 180);
  // Items 8 and 9 show one field as a pair; a stored value other than 0 or 1 lights neither.
  Switch(8, 240, d.SkipReadOnly == 1);
  Switch(9, 320, d.SkipReadOnly == 0);
  Switch(10, 720, d.PunctuationPause != 0);
  Switch(11, 720, d.ShowReadTextAtOnce != 0);
  Switch(12, 720, d.SkipAfterMessage != 0);
  Switch(13, 720, d.StopAutoAtChoice != 0);
  Knob(14, static_cast<int64_t>(CheckedWindowOpacity(d)) * kSliderMax / 255);

  // The current face's name beside the font button, at 16 pixels.
  CTextManager* tm = ScreenHost().Text();
  if (!tm) return;
  // The text manager is shared, so its size is saved here and put back after the name is laid out.
  const int32_t size = tm->FontSize();
  tm->SetFontSize(16);
  MessageLayoutState state;
  MessageLayoutEnv env;
  env.TextManager = tm;
  env.Parts = PartsTable.data();
  // The layout works on the live glyph counts. DrawOptionScreen clears the message glyphs and
  // their count before each Draw, so the name is laid out afresh every pass.
  env.MessageGlyphCount = &VmState.MessageGlyphCount;
  env.SystemGlyphCount = &VmState.SystemGlyphCount;
  env.State = &state;
  LayoutMessageText(env, 0, CheckedFontFace(d), 418, 123, 168, 18, 0xFFEB6D6D, 0, 1);
  tm->SetFontSize(size);
}

// Page 2: display, window and confirmations.

void COptionPage2::Activate(int32_t item) {
  SystemDataBlock& d = SystemData;
  Config* c = ScreenServices().AppConfig();
  switch (item) {
    case 0:
      // The display switches only when the mode really changes. Without a Config both buttons do
      // nothing, and DrawItems shows windowed as chosen.
      if (c && c->Fullscreen == 0) OptionServices().ToFullscreen();
      if (c) c->Fullscreen = 1;
      break;
    case 1:
      if (c && c->Fullscreen != 0) OptionServices().ToWindowed();
      if (c) c->Fullscreen = 0;
      break;
    case 2: d.EffectsOn = 1; break;
    case 3: d.EffectsOn = 0; break;
    case 4: Toggle(d.ShowBgmTitle); break;
    case 5: Toggle(d.ShowSceneTitle); break;
    case 6: Toggle(d.RunInBackground); break;
    case 7: Toggle(d.SoundInBackground); break;
    default:
      // Items 8 to 15 map to Confirm[0] to Confirm[7]; the range test keeps other numbers out of
      // the array.
      if (item >= 8 && item < 16) Toggle(d.Confirm[item - 8]);
      break;
  }
}

void COptionPage2::DrawItems() {
  const SystemDataBlock& d = SystemData;
  const Config* c = ScreenServices().AppConfig();
  const bool full = c && c->Fullscreen != 0;
  Switch(0, 400, full);
  Switch(1, 480, !full);
  Switch(2, 560, d.EffectsOn == 1);
  Switch(3, 640, d.EffectsOn == 0);
  Switch(4, 720, d.ShowBgmTitle != 0);
  Switch(5, 720, d.ShowSceneTitle != 0);
  Switch(6, 720, d.RunInBackground != 0);
  Switch(7, 720, d.SoundInBackground != 0);
  for (int32_t i = 0; i < 8; ++i) Switch(8 + i, 720, d.Confirm[i] != 0);
}

// Page 3: sound and voices.

COptionPage3::COptionPage3(OptionScreenState* owner) : COptionPage(owner, 2), applied_bgm_(SystemData.BgmVolume) {}

bool COptionPage3::IsSlider(int32_t item) const {
  return item == 0 || item == 1 || item == 2 || (item >= 5 && item <= 23 && (item - 5) % 3 == 0);
}

void COptionPage3::SetSlider(int32_t item, int32_t v) {
  SystemDataBlock& d = SystemData;
  // Whole percent is coarser than the track, so the knob may settle slightly left of the cursor: v
  // = 191 stores 99, which draws at 190.
  const auto volume = static_cast<uint16_t>(v * 100 / kSliderMax);
  if (item == 0) d.BgmVolume = volume;
  else if (item == 1) d.SeVolume = volume;
  else if (item == 2) d.VoiceVolume = volume;
  else d.CharacterVoiceVolume[(item - 5) / 3] = volume;
  // Only voice sliders ask for a sample at the end of the drag. Item 11 gives character 2; the
  // overall voice slider gives -1.
  if (item == 2 || item >= 5) {
    VoiceSliderChanged = 1;
    DraggedCharacter = item == 2 ? -1 : (item - 5) / 3;
  }
}

void COptionPage3::OnDragEnd() {
  if (!VoiceSliderChanged) return;
  ScreenServices().StopVoices();
  // The sample is spoken by the chosen menu character, not the dragged one; with 6 or 7 stored
  // there is none, though playing voices still stop.
  const int32_t c = CheckedSystemVoiceCharacter(SystemData);
  if (c < 6) OptionServices().PlayVoice(DraggedCharacter, SystemVoice(16, c));
  VoiceSliderChanged = 0;
  DraggedCharacter = -1;
}

void COptionPage3::EveryCall() {
  // A dragged music slider is heard at once: every fifth call the music takes a changed volume.
  if (++calls_ % 5 != 0 || SystemData.BgmVolume == applied_bgm_) return;
  // The volume is recorded only on success, so a refused change is tried again five calls later.
  if (OptionServices().ApplyMusicVolume()) applied_bgm_ = SystemData.BgmVolume;
}

void COptionPage3::Activate(int32_t item) {
  SystemDataBlock& d = SystemData;
  // Selectors are items 3, 6, up to 18, for characters 0 to 5; the upper bound leaves out the hole
  // at 21.
  if (item >= 3 && item <= 18 && item % 3 == 0) {
    const int32_t c = item / 3 - 1;
    if (d.SystemVoiceCharacter == c) {
      // Choosing the selected character again turns the menu voice off: 7 matches no selector, so
      // none is drawn as chosen.
      d.SystemVoiceCharacter = 7;
    } else {
      d.SystemVoiceCharacter = static_cast<uint8_t>(c);
      OptionServices().PlayVoice(-1, SystemVoice(15, c));
    }
  } else if (item >= 4 && item <= 22 && (item - 4) % 3 == 0) {
    Toggle(d.CharacterVoiceOn[(item - 4) / 3]);
  } else if (item == 24) {
    Toggle(d.DuckBgm);
  } else if (item == 25) {
    Toggle(d.DuckSe);
  } else if (item == 26) {
    Toggle(d.KeepVoiceAfterMessage);
  }
}

void COptionPage3::DrawItems() {
  const SystemDataBlock& d = SystemData;
  Knob(0, static_cast<int64_t>(CheckedVolume(d.BgmVolume)) * kSliderMax / 100);
  Knob(1, static_cast<int64_t>(CheckedVolume(d.SeVolume)) * kSliderMax / 100);
  Knob(2, static_cast<int64_t>(CheckedVolume(d.VoiceVolume)) * kSliderMax / 100);
  for (int32_t c = 0; c < 7; ++c) {
    // The seventh row has a switch and a slider but no selector, so the hole's part stays cleared.
    if (c < 6) {
      const OptionRect& r = kPage3[static_cast<size_t>(3 + 3 * c)];
      SetPart(kOptionItemFirst + 3 + 3 * c, 18, 18, r.X, r.Y, kOptionSlot, 80,
              d.SystemVoiceCharacter == c ? 636 : 654);
    }
    Switch(4 + 3 * c, 720, d.CharacterVoiceOn[c] != 0);
    Knob(5 + 3 * c, static_cast<int64_t>(CheckedVolume(d.CharacterVoiceVolume[c])) * kSliderMax / 100);
  }
  Switch(24, 720, d.DuckBgm != 0);
  Switch(25, 720, d.DuckSe != 0);
  Switch(26, 720, d.KeepVoiceAfterMessage != 0);
}

// Numbers other than 1 and 2 give the first page. The page keeps the plain owner pointer, so the
// owner must outlive it.
std::shared_ptr<COptionPageBase> MakeOptionPage(int32_t page, OptionScreenState* owner) {
  switch (page) {
    case 1: return std::make_shared<COptionPage2>(owner);
    case 2: return std::make_shared<COptionPage3>(owner);
    default: return std::make_shared<COptionPage1>(owner);
  }
}

}  // namespace velmora
