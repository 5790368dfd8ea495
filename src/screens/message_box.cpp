// The in-window message box: its panel in parts 704-711, its text in the system glyph pool, and
// the modal loop over the window's messages.
#include "screens/message_box.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/log.h"
#include "graphics/parts_setters.h"
#include "graphics/parts_table.h"
#include "platform/key_codes.h"
#include "script/vm_state.h"
#include "text/message_layout.h"
#include "text/text_manager.h"

namespace velmora {
namespace {

// Parts borrowed while the box is open (drawn 711 first, 704 last, all behind the system glyphs).
constexpr int kVeilPart = 711;
constexpr int kBorderPart = 710;
constexpr int kBodyPart = 709;
constexpr int kTitlePart = 708;
constexpr int kOkPart = 707;
constexpr int kCancelPart = 706;
// The information icon: a blue badge of two crossed fills (a square with its corners cut) and a
// white "i" in the system glyphs.
constexpr int kIconTallPart = 705;
constexpr int kIconWidePart = ScreenFaderPart;
constexpr int kFirstBorrowed = ScreenFaderPart;
constexpr int kLastBorrowed = 711;

constexpr int32_t kPanelWidth = 480;     // the narrowest panel (without the icon)
constexpr int32_t kMaxPanelWidth = 760;  // the widest, icon included: 20 pixels from each side
constexpr int32_t kTitleHeight = 30;
constexpr int32_t kButtonWidth = 128;
constexpr int32_t kButtonHeight = 36;
constexpr int32_t kMargin = 24;
constexpr int32_t kIconSize = 32;
constexpr int32_t kIconCorner = 4;
constexpr int32_t kIconGap = 16;
constexpr uint32_t kIconColour = 0xFF2F6FD0u;

std::u16string LayoutText(const std::u16string& text) {
  // The layout breaks lines at "||"; a box's text breaks them at "\n".
  std::u16string out;
  for (char16_t c : text) {
    if (c == u'\n') out += u"||";
    else if (c != u'\r') out += c;
  }
  return out;
}

}  // namespace

void FillBoxPart(int index, const BoxRect& r, uint32_t argb) {
  SetPart(index, static_cast<int16_t>(r.W), static_cast<int16_t>(r.H), static_cast<int16_t>(r.X),
          static_cast<int16_t>(r.Y), 0, 0, 0);
  PartRecord& p = PartsTable[static_cast<size_t>(index)];
  p.effect = EffectFill;
  p.A = static_cast<uint8_t>(argb >> 24);
  p.R = static_cast<uint8_t>(argb >> 16);
  p.G = static_cast<uint8_t>(argb >> 8);
  p.B = static_cast<uint8_t>(argb);
}

CGameMessageBox::CGameMessageBox(std::shared_ptr<IModalBoxDriver> driver,
                                 std::shared_ptr<IMessageBoxProvider> fallback)
    : driver_(std::move(driver)), fallback_(std::move(fallback)) {}

int32_t CGameMessageBox::Show(const std::u16string& caption, const std::u16string& text, uint32_t type,
                              void* owner) {
  // No window yet, nothing to draw with, or a box already open: the platform's plain box.
  if (!owner || open_ || !driver_ || !driver_->CanDraw() || !driver_->Text()) {
    if (!fallback_) return kBoxResultNone;
    return fallback_->Show(caption, text, type, owner);
  }
  return RunModal(caption, text, type);
}

void CGameMessageBox::Build(const std::u16string& caption, const std::u16string& text, bool with_cancel,
                            bool with_icon) {
  CTextManager* tm = driver_->Text();
  const int32_t line = tm->FontSize() > 0 ? tm->FontSize() : 24;
  MessageLayoutState state;
  uint16_t message_count = 0;
  uint16_t system_count = VmState.SystemGlyphCount;
  MessageLayoutEnv env;
  env.TextManager = tm;
  env.Parts = PartsTable.data();
  env.MessageGlyphCount = &message_count;
  env.SystemGlyphCount = &system_count;
  env.State = &state;
  glyph_first_ = system_count;

  // The panel sizes itself to the text, as a system box does: the text is laid out once as wide
  // as the window allows to learn its widest line, and the panel takes that width (never less
  // than its own, so that short questions keep their box). Only a text wider than the window
  // breaks its lines, where the line-breaking rules allow. The icon widens the panel on the left.
  const int32_t icon_room = with_icon ? kIconSize + kIconGap : 0;
  const int32_t text_top = kTitleHeight + kMargin;
  const std::u16string laid_out = LayoutText(text);
  const int32_t widest = kMaxPanelWidth - 2 * kMargin - icon_room;
  LayoutMessageText(env, 1, laid_out, 0, text_top, widest, 400, 0xFFFFFFFFu, 0, 0);
  int32_t text_width = 0;
  for (uint16_t i = glyph_first_; i < system_count; ++i) {
    const PartRecord& g = PartsTable[static_cast<size_t>(SystemGlyphPool + i)];
    if (g.used) text_width = std::max<int32_t>(text_width, g.x + g.width);
  }
  HideSystemGlyphParts(PartsTable.data(), glyph_first_, system_count);
  system_count = glyph_first_;
  state = MessageLayoutState{};
  const int32_t panel_width =
      std::clamp(std::min(text_width, widest) + 2 * kMargin, kPanelWidth, kMaxPanelWidth - icon_room) + icon_room;
  const int32_t panel_x = (kLogicalWidth - panel_width) / 2;
  const int32_t text_x = panel_x + kMargin + icon_room;
  // Then from a provisional top, to learn its height.
  LayoutMessageText(env, 1, laid_out, text_x, text_top, panel_x + panel_width - kMargin - text_x, 400, 0xFFFFFFFFu,
                    0, 1);
  const uint16_t text_end = system_count;
  int32_t text_height = text_end > glyph_first_ ? state.TextEndPos.y + line - text_top : line;
  // A text lower than the icon stands centred beside it.
  int32_t text_shift = 0;
  if (with_icon && text_height < kIconSize) {
    text_shift = (kIconSize - text_height) / 2;
    text_height = kIconSize;
  }
  const int32_t panel_height = text_top + text_height + kMargin + kButtonHeight + kMargin / 2 + 4;
  const int32_t panel_y = (kLogicalHeight - panel_height) / 2;
  for (uint16_t i = glyph_first_; i < text_end; ++i)
    PartsTable[static_cast<size_t>(SystemGlyphPool + i)].y += static_cast<int16_t>(panel_y + text_shift);

  Panel = {panel_x, panel_y, panel_width, panel_height};
  const int32_t buttons_y = panel_y + panel_height - kButtonHeight - kMargin / 2 - 4;
  const int32_t centre = panel_x + panel_width / 2;
  if (with_cancel) {
    OkButton = {centre - 16 - kButtonWidth, buttons_y, kButtonWidth, kButtonHeight};
    CancelButton = {centre + 16, buttons_y, kButtonWidth, kButtonHeight};
  } else {
    OkButton = {centre - kButtonWidth / 2, buttons_y, kButtonWidth, kButtonHeight};
    CancelButton = {};
  }

  // The caption in the title bar, the button labels centred on their buttons.
  LayoutMessageText(env, 1, caption, panel_x + 12, panel_y + (kTitleHeight - line) / 2, panel_width - 24, line * 2,
                    0xFFFFFFFFu, 0, 0);
  const int32_t label_y = buttons_y + (kButtonHeight - line) / 2;
  LayoutMessageText(env, 1, u"OK", OkButton.X, label_y, OkButton.W, line * 2, 0xFFFFFFFFu, 0, 1);
  if (with_cancel)
    LayoutMessageText(env, 1, u"キャンセル", CancelButton.X, label_y, CancelButton.W, line * 2, 0xFFFFFFFFu, 0, 1);
  // The icon, centred on the text's lines.
  Icon = {};
  if (with_icon) {
    Icon = {panel_x + kMargin, panel_y + text_top + (text_height - kIconSize) / 2, kIconSize, kIconSize};
    LayoutMessageText(env, 1, u"i", Icon.X + (kIconSize - line / 2) / 2, Icon.Y + (kIconSize - line) / 2, kIconSize,
                      line * 2, 0xFFFFFFFFu, 0, 0);
  }
  glyph_end_ = system_count;

  // The veil keeps a faded-out screen dark and dims a shown one.
  const uint8_t fader = PartsTable[ScreenFaderPart].used ? PartsTable[ScreenFaderPart].A : 0;
  FillBoxPart(kVeilPart, {0, 0, kLogicalWidth, kLogicalHeight}, static_cast<uint32_t>(fader > 150 ? fader : 150) << 24);
  FillBoxPart(kBorderPart, {panel_x - 2, panel_y - 2, panel_width + 4, panel_height + 4}, 0xFFA0B0D8u);
  FillBoxPart(kBodyPart, Panel, 0xF81A2034u);
  FillBoxPart(kTitlePart, {panel_x, panel_y, panel_width, kTitleHeight}, 0xFF34507Cu);
  ClearPart(kIconWidePart);
  ClearPart(kIconTallPart);
  if (with_icon) {
    FillBoxPart(kIconWidePart, {Icon.X, Icon.Y + kIconCorner, kIconSize, kIconSize - 2 * kIconCorner}, kIconColour);
    FillBoxPart(kIconTallPart, {Icon.X + kIconCorner, Icon.Y, kIconSize - 2 * kIconCorner, kIconSize}, kIconColour);
  }
  SetButtons(-1, with_cancel);
}

void CGameMessageBox::SetButtons(int32_t hovered, bool with_cancel) {
  FillBoxPart(kOkPart, OkButton, hovered == 0 ? 0xFF6A86C0u : 0xFF3C5080u);
  if (with_cancel) FillBoxPart(kCancelPart, CancelButton, hovered == 1 ? 0xFF6A86C0u : 0xFF3C5080u);
  else ClearPart(kCancelPart);
}

CBorrowedBoxParts::CBorrowedBoxParts()
    : first_glyph_(static_cast<uint16_t>(std::min<int32_t>(VmState.SystemGlyphCount, kGlyphPoolSize))),
      glyphs_(&PartsTable[static_cast<size_t>(SystemGlyphPool + first_glyph_)],
              &PartsTable[static_cast<size_t>(SystemGlyphPool + kGlyphPoolSize)]) {
  static_assert(kLastBorrowed - kFirstBorrowed + 1 == 8);
  std::memcpy(parts_.data(), &PartsTable[kFirstBorrowed], sizeof(parts_));
}

void CBorrowedBoxParts::Restore() const {
  std::memcpy(&PartsTable[kFirstBorrowed], parts_.data(), sizeof(parts_));
  std::memcpy(&PartsTable[static_cast<size_t>(SystemGlyphPool + first_glyph_)], glyphs_.data(),
              glyphs_.size() * sizeof(PartRecord));
}

void RunModalBox(IModalBoxDriver& driver, IModalBox& box, const CBorrowedBoxParts& borrowed) {
  driver.Attach(&box);
  driver.ShowCursor();
  int32_t hovered = -1;
  while (!box.Answered()) {
    if (!driver.Pump()) {
      if (!box.Answered()) box.AnswerOnEnding();
      break;
    }
    if (box.Answered()) break;
    int32_t x = 0, y = 0;
    const int32_t now = driver.Cursor(&x, &y) ? box.ButtonAt(x, y) : -1;
    if (now != hovered) {
      hovered = now;
      box.ShowHovered(hovered);
    }
    driver.Redraw();
    driver.Idle();
  }
  driver.Detach(&box);
  borrowed.Restore();
  driver.Resync();
}

int32_t CGameMessageBox::RunModal(const std::u16string& caption, const std::u16string& text, uint32_t type) {
  const CBorrowedBoxParts borrowed;
  with_cancel_ = (type & 0xF) == kBoxOkCancel;
  answer_ = kBoxResultNone;
  pressed_ = -1;
  open_ = true;
  Build(caption, text, with_cancel_, (type & kBoxIconInformation) != 0);
  RunModalBox(*driver_, *this, borrowed);
  open_ = false;
  return answer_;
}

// Nothing may go ahead: a question is cancelled.
void CGameMessageBox::AnswerOnEnding() { answer_ = with_cancel_ ? kBoxResultCancel : kBoxResultOk; }

int32_t CGameMessageBox::ButtonAt(int32_t x, int32_t y) const {
  return OkButton.Contains(x, y) ? 0 : (with_cancel_ && CancelButton.Contains(x, y)) ? 1 : -1;
}

intptr_t CGameMessageBox::OnMessage(const WindowMessage& m) {
  if (!open_) return 0;
  const int32_t yes = kBoxResultOk;
  const int32_t no = with_cancel_ ? kBoxResultCancel : kBoxResultOk;
  switch (m.Kind) {
    case MsgKind::Close:
      if (answer_ == kBoxResultNone) answer_ = no;
      return 1;
    case MsgKind::KeyDown:
      if (answer_ != kBoxResultNone || m.Repeat) return 1;
      if (m.Param == kKeyReturn || m.Param == kKeyNumPadEnter || m.Param == kKeySpace) answer_ = yes;
      else if (m.Param == kKeyEscape) answer_ = no;
      return 1;
    case MsgKind::LButtonDown:
    case MsgKind::LButtonDblClk:
      pressed_ = ButtonAt(m.X, m.Y);
      return 1;
    case MsgKind::LButtonUp:
      if (pressed_ >= 0 && ButtonAt(m.X, m.Y) == pressed_ && answer_ == kBoxResultNone) answer_ = pressed_ == 0 ? yes : no;
      pressed_ = -1;
      // Releases go on to the mouse, so a button held when the box opened reads up afterwards.
      return 0;
    // Everything else the player presses goes to the box, not to the game.
    case MsgKind::SysKeyDown:
    case MsgKind::RButtonDown:
    case MsgKind::RButtonDblClk:
    case MsgKind::MButtonDown:
    case MsgKind::MButtonDblClk:
    case MsgKind::MouseWheel:
      return 1;
    default:
      return 0;
  }
}

}  // namespace velmora
