// The message box drawn inside the game window with the game's renderer and fonts: a dimmed
// scene, a panel with the caption, the text (Japanese, "\n" breaks lines), the information icon
// when the type asks for it, and OK or OK / Cancel.
// Enter or Space answer OK, Escape or a close request Cancel; the buttons take clicks. It is
// modal: the game's frame step does not run while it is open. Before the window exists, or when
// the drawing device or the text engine is not there, the plain box of the platform is used.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/msg_hook.h"
#include "graphics/parts_table.h"
#include "platform/system.h"

namespace velmora {

class CTextManager;

// What the box runs on: the window's messages, the renderer's repaint and the text engine. The
// program binds the application's (CreateAppModalBoxDriver); tests bind a scripted double.
// What a modal box drawn in the window borrows while it is open: parts 704-711 and the system
// glyphs after VmState.SystemGlyphCount (bounded by the pool). Made when the box opens; Restore
// puts every borrowed record back byte for byte.
class CBorrowedBoxParts {
 public:
  CBorrowedBoxParts();
  void Restore() const;
  // The first system glyph the box may use.
  uint16_t FirstGlyph() const { return first_glyph_; }

 private:
  std::array<PartRecord, 8> parts_;
  uint16_t first_glyph_;
  std::vector<PartRecord> glyphs_;
};

class IModalBoxDriver {
 public:
  virtual ~IModalBoxDriver() = default;
  // The window, the drawing device and the text engine are ready.
  virtual bool CanDraw() = 0;
  // The hook sees every window message before anything else while the box is open.
  virtual void Attach(IWinMsgHook* hook) = 0;
  virtual void Detach(IWinMsgHook* hook) = 0;
  // Delivers waiting messages to the hooks; false when the program is ending.
  virtual bool Pump() = 0;
  // The cursor in 800 x 600 client coordinates; false when unknown.
  virtual bool Cursor(int32_t* x, int32_t* y) = 0;
  // Draws the parts table again without advancing anything, and presents it.
  virtual void Redraw() = 0;
  // Waits about one frame.
  virtual void Idle() = 0;
  virtual void ShowCursor() = 0;
  // Reads the keyboard, controller and mouse again so that what was pressed while the box was
  // open does not reach the game as a new press.
  virtual void Resync() = 0;
  virtual CTextManager* Text() = 0;
};

// The application's driver (TheApp's window, input and renderer).
std::shared_ptr<IModalBoxDriver> CreateAppModalBoxDriver();

// A rectangle of a box drawn in the window, in 800 x 600 coordinates.
struct BoxRect {
  int32_t X = 0, Y = 0, W = 0, H = 0;
  bool Contains(int32_t x, int32_t y) const { return x >= X && x < X + W && y >= Y && y < Y + H; }
};
// Part `index` filled with the colour `argb` over `r` (a box's panel, bars and buttons).
void FillBoxPart(int index, const BoxRect& r, uint32_t argb);

// What the modal loop asks of a box drawn in the window (the message box, the font dialog).
class IModalBox : public IWinMsgHook {
 public:
  // An answer was given (by a message, or on ending).
  virtual bool Answered() const = 0;
  // The program is ending: the answer that lets nothing go ahead.
  virtual void AnswerOnEnding() = 0;
  // The button under a point (-1 none), and the buttons drawn again with `hovered` lit.
  virtual int32_t ButtonAt(int32_t x, int32_t y) const = 0;
  virtual void ShowHovered(int32_t hovered) = 0;
};
// The modal loop of a laid-out box: it sees the window's messages until it is answered, the
// button under the cursor lit and the window drawn again each frame; then what it borrowed is
// put back and the input read again.
void RunModalBox(IModalBoxDriver& driver, IModalBox& box, const CBorrowedBoxParts& borrowed);

class CGameMessageBox : public IMessageBoxProvider, public IModalBox {
 public:
  CGameMessageBox(std::shared_ptr<IModalBoxDriver> driver, std::shared_ptr<IMessageBoxProvider> fallback);
  virtual ~CGameMessageBox() = default;

  int32_t Show(const std::u16string& caption, const std::u16string& text, uint32_t type, void* owner) override;
  intptr_t OnMessage(const WindowMessage& message) override;
  bool Answered() const override { return answer_ != kBoxResultNone; }
  void AnswerOnEnding() override;
  int32_t ButtonAt(int32_t x, int32_t y) const override;
  void ShowHovered(int32_t hovered) override { SetButtons(hovered, with_cancel_); }

  // The box's rectangles of the last Show (tests and hit testing).
  using Rect = BoxRect;
  Rect Panel, OkButton, CancelButton;
  Rect Icon;  // empty for a box without the information icon

 private:
  int32_t RunModal(const std::u16string& caption, const std::u16string& text, uint32_t type);
  void Build(const std::u16string& caption, const std::u16string& text, bool with_cancel, bool with_icon);
  void SetButtons(int32_t hovered, bool with_cancel);

  std::shared_ptr<IModalBoxDriver> driver_;
  std::shared_ptr<IMessageBoxProvider> fallback_;
  bool open_ = false;
  bool with_cancel_ = false;
  int32_t answer_ = kBoxResultNone;
  int32_t pressed_ = -1;  // the button under a left press, until its release
  uint16_t glyph_first_ = 0;
  uint16_t glyph_end_ = 0;
};

}  // namespace velmora
