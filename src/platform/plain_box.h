// The plain message box: the box the program shows before it can draw in its own window (the
// start-up questions). It is a small window of its own, drawn in software with an installed
// Japanese face, so its Japanese text shows: the window system's own boxes set their text in the
// display server's core fonts, which often hold no Japanese at all.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/system.h"
#include "platform/window.h"

namespace velmora {

// The box's picture: the text's lines ("\n" breaks them; a line wider than the box's widest
// breaks between characters), then OK, or OK and キャンセル, centred below them.
struct PlainBoxPicture {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;  // ARGB, row after row
  ScreenRect Ok;
  ScreenRect Cancel;  // empty for a box with OK alone
  ScreenRect Text;    // where the text's lines stand
};

// What a key does in the box.
enum class PlainBoxKey { Other, Accept, Escape };  // Accept: Return, the keypad's Enter, Space

// The box's answer from its keys and buttons. A press answers when it is let go, and only a press
// the box saw go down: the whole press belongs to the box, so neither its release nor its
// auto-repeat is left over for the window that has the keyboard next (which would read the key
// as held), and a key held from before the box opened answers nothing.
class PlainBoxAnswer {
 public:
  explicit PlainBoxAnswer(bool with_cancel) : with_cancel_(with_cancel) {}
  // `key` names the key (any code that tells keys apart), `role` what it does.
  void KeyDown(uint32_t key, PlainBoxKey role, bool repeat);
  void KeyUp(uint32_t key);
  // `hit`: 0 on OK, 1 on キャンセル, -1 on neither; a click answers when let go on the button
  // it was pressed on.
  void ButtonDown(int32_t hit);
  void ButtonUp(int32_t hit);
  // The window closed: as Escape.
  void Close() { answer_ = EscapeAnswer(); }
  // kBoxResultNone until answered.
  int32_t Answer() const { return answer_; }

 private:
  int32_t EscapeAnswer() const { return with_cancel_ ? kBoxResultCancel : kBoxResultOk; }

  bool with_cancel_;
  int32_t answer_ = kBoxResultNone;
  bool key_down_ = false;
  uint32_t key_ = 0;
  PlainBoxKey role_ = PlainBoxKey::Other;
  int32_t pressed_ = -1;
};

// `hovered`: 0 lights OK, 1 キャンセル, -1 neither.
PlainBoxPicture DrawPlainBox(IFontFace& face, const std::u16string& text, bool with_cancel, int32_t hovered);

}  // namespace velmora
