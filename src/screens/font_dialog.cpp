// The font dialog: its panel in parts 704-711, its texts in the system glyph pool, and the modal
// loop over the window's messages.
#include "screens/font_dialog.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "graphics/parts_setters.h"
#include "graphics/parts_table.h"
#include "platform/key_codes.h"
#include "screens/message_box.h"
#include "script/vm_state.h"
#include "text/cfont.h"
#include "text/message_layout.h"
#include "text/text_manager.h"

namespace velmora {
namespace {

// Runs a modal face chooser and answers with an index into the face list, or -1. DoModal resets
// the state, draws once through Build and hands the dialog to RunModalBox. OnMessage then turns
// keys, clicks and the wheel into changes of selection and scroll position, and redraws only when
// one of them moved. Build derives the whole picture from those fields, and End settles the answer
// that DoModal returns.
constexpr int kVeilPart = 711;
constexpr int kBorderPart = 710;
constexpr int kBodyPart = 709;
constexpr int kTitlePart = 708;
constexpr int kListPart = 707;
constexpr int kSelectionPart = 706;
constexpr int kOkPart = 705;
constexpr int kCancelPart = ScreenFaderPart;

constexpr char16_t kCaption[] = u"フォントの選択";
constexpr char16_t kPreviewText[] = u"Aaあぁアァ亜宇";

std::shared_ptr<IModalBoxDriver> g_driver;

}  // namespace

const CFontDialog::Rect CFontDialog::Panel = {220, 105, 360, 362};
const CFontDialog::Rect CFontDialog::List = {232, 145, 336, kVisibleRows * kRowHeight};
const CFontDialog::Rect CFontDialog::PreviewBox = {232, 375, 336, 36};
const CFontDialog::Rect CFontDialog::OkButton = {352, 425, 100, 30};
const CFontDialog::Rect CFontDialog::CancelButton = {464, 425, 100, 30};

void SetFontDialogDriver(std::shared_ptr<IModalBoxDriver> driver) { g_driver = std::move(driver); }
std::shared_ptr<IModalBoxDriver> FontDialogDriver() { return g_driver; }

CFontDialog::CFontDialog(std::shared_ptr<IModalBoxDriver> driver) : driver_(std::move(driver)) {}

// The division gives the row within the view and top_ turns it into a face index: y = 190 with
// top_ = 5 gives 5 + 45 / 22 = 7. Blank space below a short list gives -1.
int32_t CFontDialog::RowAt(int32_t x, int32_t y) const {
  if (!List.Contains(x, y)) return -1;
  const int32_t row = top_ + (y - List.Y) / kRowHeight;
  return row < count_ ? row : -1;
}

// Keeps the last page full: 25 faces allow a top row of at most 15, and ten or fewer pin it to 0.
void CFontDialog::Scroll(int32_t top) {
  top_ = std::clamp(top, 0, std::max(0, count_ - kVisibleRows));
}

// Callers may pass an index beyond either end, since it is clamped here. The empty list returns
// first because its upper bound would be -1, below the lower one.
void CFontDialog::Select(int32_t index) {
  if (count_ == 0) return;
  selection_ = std::clamp(index, 0, count_ - 1);
  // The selected row stays in view.
  if (selection_ < top_) Scroll(selection_);
  else if (selection_ >= top_ + kVisibleRows) Scroll(selection_ - kVisibleRows + 1);
}

// The first answer wins, so a later close request or AnswerOnEnding cannot replace it.
void CFontDialog::End(int32_t result) {
  if (ended_) return;
  result_ = result;
  ended_ = true;
}

// Each call hides the dialog's earlier glyphs and starts again at glyph_first_, so redraws reuse
// the same range. The text manager is shared, so its face and size are saved here and put back
// after the last text.
void CFontDialog::Build() {
  CTextManager* tm = driver_->Text();
  const std::vector<std::u16string>& faces = FontFaceList();
  const int32_t size = tm->FontSize();
  const std::u16string face = tm->Font().FaceName();
  HideSystemGlyphParts(PartsTable.data(), glyph_first_, kGlyphPoolSize);
  // Local counters and state keep this layout from advancing the counts in VmState.
  uint16_t message_count = 0;
  uint16_t system_count = glyph_first_;
  MessageLayoutState state;
  MessageLayoutEnv env;
  env.TextManager = tm;
  env.Parts = PartsTable.data();
  env.MessageGlyphCount = &message_count;
  env.SystemGlyphCount = &system_count;
  env.State = &state;

  tm->SetFontSize(kPreviewSize);
  LayoutMessageText(env, 1, kCaption, Panel.X + 12, Panel.Y + 7, Panel.W - 24, 2 * kPreviewSize, 0xFFFFFFFFu, 0, 0);
  for (int32_t r = 0; r < kVisibleRows && top_ + r < count_; ++r) {
    const int32_t i = top_ + r;
    const uint32_t colour = i == selection_ ? 0xFFFFFFFFu : 0xFFD0D8E8u;
    LayoutMessageText(env, 1, faces[static_cast<size_t>(i)], List.X + 6, List.Y + r * kRowHeight + 3, List.W - 12,
                      kRowHeight, colour, 0, 0);
  }
  LayoutMessageText(env, 1, u"OK", OkButton.X, OkButton.Y + 7, OkButton.W, 2 * kPreviewSize, 0xFFFFFFFFu, 0, 1);
  LayoutMessageText(env, 1, u"キャンセル", CancelButton.X, CancelButton.Y + 7, CancelButton.W, 2 * kPreviewSize,
                    0xFFFFFFFFu, 0, 1);
  // The preview in the selected face; a face that cannot be made keeps the previous preview's.
  if (selection_ >= 0) {
    // Comparing FaceIndex afterwards tells whether the face was really set; preview_face_ moves
    // only then.
    tm->SetFontByIndex(selection_);
    if (tm->FaceIndex() == selection_) preview_face_ = selection_;
  }
  if (preview_face_ >= 0 && tm->FaceIndex() != preview_face_) tm->SetFontByIndex(preview_face_);
  if (preview_face_ >= 0 && tm->FaceIndex() == preview_face_) {
    tm->SetFontSize(kPreviewSize);
    LayoutMessageText(env, 1, kPreviewText, PreviewBox.X, PreviewBox.Y + (PreviewBox.H - kPreviewSize) / 2,
                      PreviewBox.W, PreviewBox.H, 0xFFFFFFFFu, 0, 1);
  }
  tm->SetFontByName(face);
  tm->SetFontSize(size);

  FillBoxPart(kVeilPart, {0, 0, kLogicalWidth, kLogicalHeight}, 0x96000000u);
  FillBoxPart(kBorderPart, {Panel.X - 2, Panel.Y - 2, Panel.W + 4, Panel.H + 4}, 0xFFA0B0D8u);
  FillBoxPart(kBodyPart, Panel, 0xF81A2034u);
  FillBoxPart(kTitlePart, {Panel.X, Panel.Y, Panel.W, 30}, 0xFF34507Cu);
  FillBoxPart(kListPart, List, 0xFF0E1220u);
  // The wheel can scroll the selection out of view, and -1 means none; the bar is cleared in both
  // cases. Selection 12 with top_ = 5 puts it at y = 145 + 7 * 22 = 299.
  if (selection_ >= top_ && selection_ < top_ + kVisibleRows)
    FillBoxPart(kSelectionPart, {List.X, List.Y + (selection_ - top_) * kRowHeight, List.W, kRowHeight}, 0xFF3C64B4u);
  else
    ClearPart(kSelectionPart);
  FillBoxPart(kOkPart, OkButton, hovered_button_ == 0 ? 0xFF6A86C0u : 0xFF3C5080u);
  FillBoxPart(kCancelPart, CancelButton, hovered_button_ == 1 ? 0xFF6A86C0u : 0xFF3C5080u);
}

int32_t CFontDialog::DoModal(int32_t current) {
  count_ = static_cast<int32_t>(std::min<size_t>(FontFaceList().size(), 0x7FFFFFFF));
  if (open_ || !driver_ || !driver_->CanDraw() || !driver_->Text() || count_ == 0) return -1;
  // Must stay in scope through the modal loop: Build draws from its first glyph and RunModalBox
  // works with it.
  const CBorrowedBoxParts borrowed;
  glyph_first_ = borrowed.FirstGlyph();
  open_ = true;
  ended_ = false;
  result_ = -1;
  pressed_ = -1;
  hovered_button_ = -1;
  top_ = 0;
  preview_face_ = -1;
  selection_ = -1;
  // Select scrolls relative to top_, so top_ is reset beforehand: opening on face 12 makes row 3
  // the top. An index out of range opens with nothing selected.
  if (current >= 0 && current < count_) Select(current);
  Build();
  RunModalBox(*driver_, *this, borrowed);
  open_ = false;
  return result_;
}

// 0 is OK and 1 is Cancel, the numbering pressed_ and hovered_button_ share.
int32_t CFontDialog::ButtonAt(int32_t x, int32_t y) const {
  return OkButton.Contains(x, y) ? 0 : CancelButton.Contains(x, y) ? 1 : -1;
}

// Redraws here because OnMessage compares only selection and scroll position.
void CFontDialog::ShowHovered(int32_t hovered) {
  hovered_button_ = hovered;
  Build();
}

// Returns 1 for a message the dialog consumes and 0 for one it leaves to others.
intptr_t CFontDialog::OnMessage(const WindowMessage& m) {
  if (!open_) return 0;
  const int32_t before_sel = selection_, before_top = top_;
  switch (m.Kind) {
    case MsgKind::Close:
      End(-1);
      return 1;
    case MsgKind::KeyDown:
      if (ended_) return 1;
      switch (m.Param) {
        case kKeyReturn:
        // With nothing selected this ends with -1, the same result as cancelling.
        case kKeyNumPadEnter: End(selection_); break;
        case kKeyEscape: End(-1); break;
        case kKeyUp: Select(selection_ < 0 ? 0 : selection_ - 1); break;
        case kKeyDown: Select(selection_ + 1); break;
        // A page is nine rows, one less than the view, so paging down from row 9 to 18 leaves row
        // 9 visible at the top.
        case kKeyPageUp: Select(selection_ - (kVisibleRows - 1)); break;
        case kKeyPageDown: Select(selection_ + (kVisibleRows - 1)); break;
        case kKeyHome: Select(0); break;
        case kKeyEnd: Select(count_ - 1); break;
        default: break;
      }
      break;
    case MsgKind::LButtonDown:
    case MsgKind::LButtonDblClk:
      if (const int32_t row = RowAt(m.X, m.Y); row >= 0) Select(row);
      pressed_ = ButtonAt(m.X, m.Y);
      break;
    case MsgKind::LButtonUp: {
      // A button answers only when press and release fall on the same one; sliding off before
      // releasing drops the press.
      if (pressed_ >= 0 && ButtonAt(m.X, m.Y) == pressed_) End(pressed_ == 0 ? selection_ : -1);
      pressed_ = -1;
      // Releases go on to the mouse, so a button held when the dialog opened reads up afterwards.
      return 0;
    }
    case MsgKind::MouseWheel:
      // Three rows a notch, away from the user scrolling up; the selection stays.
      Scroll(top_ - m.WheelDelta * 3 / kWheelNotch);
      break;
    case MsgKind::SysKeyDown:
    case MsgKind::RButtonDown:
    case MsgKind::RButtonDblClk:
    case MsgKind::MButtonDown:
    case MsgKind::MButtonDblClk:
      return 1;
    default:
      return 0;
  }
  // No redraw once answered, as the loop is about to end.
  if (!ended_ && (selection_ != before_sel || top_ != before_top)) Build();
  return 1;
}

}  // namespace velmora
