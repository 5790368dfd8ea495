// The font dialog: a modal list of the faces of FontFaceList drawn inside the game window with
// the game's renderer and fonts, under the caption "フォントの選択", with a preview line
// "Aaあぁアァ亜宇" at 16 pixels in the selected face and OK / キャンセル.
// Keys: up, down, page up, page down, home and end move the selection; Enter answers OK, Escape
// (and a close request) cancels. A click selects a row or presses a button; the wheel scrolls
// the list. The game's frame step does not run while it is open.
#pragma once
#include <cstdint>
#include <memory>

#include "screens/message_box.h"

namespace velmora {

class CFontDialog : public IModalBox {
 public:
  explicit CFontDialog(std::shared_ptr<IModalBoxDriver> driver);
  virtual ~CFontDialog() = default;

  // Opens on face `current` (selected and previewed): the chosen index in FontFaceList, or -1
  // when cancelled, when the program is ending, or when nothing could be shown (no driver, no
  // window or renderer, no text engine, an empty face list).
  int32_t DoModal(int32_t current);
  intptr_t OnMessage(const WindowMessage& message) override;
  bool Answered() const override { return ended_; }
  void AnswerOnEnding() override { End(-1); }
  int32_t ButtonAt(int32_t x, int32_t y) const override;
  void ShowHovered(int32_t hovered) override;

  using Rect = BoxRect;
  static constexpr int32_t kVisibleRows = 10;
  static constexpr int32_t kRowHeight = 22;
  static constexpr int32_t kPreviewSize = 16;
  // Where things are drawn (fixed, the panel centred in the 800 x 600 picture).
  static const Rect Panel, List, PreviewBox, OkButton, CancelButton;

  int32_t Selection() const { return selection_; }
  int32_t TopRow() const { return top_; }
  // The face the preview line was last laid out in (-1 none).
  int32_t PreviewFace() const { return preview_face_; }

 private:
  void Select(int32_t index);
  void Scroll(int32_t top);
  void End(int32_t result);
  void Build();
  int32_t RowAt(int32_t x, int32_t y) const;

  std::shared_ptr<IModalBoxDriver> driver_;
  int32_t count_ = 0;
  int32_t selection_ = -1;
  int32_t top_ = 0;
  int32_t preview_face_ = -1;
  int32_t hovered_button_ = -1;
  int32_t pressed_ = -1;  // the button under a left press, until its release
  bool open_ = false;
  bool ended_ = false;
  int32_t result_ = -1;
  uint16_t glyph_first_ = 0;
};

// The driver the application's option services open the dialog on (null: no dialog, -1).
void SetFontDialogDriver(std::shared_ptr<IModalBoxDriver> driver);
std::shared_ptr<IModalBoxDriver> FontDialogDriver();

}  // namespace velmora
