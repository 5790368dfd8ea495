// What the game screens need besides the interpreter's host (IScriptHost: frame step, actions,
// left click, any button, wheel): the cursor position and movement, the right and middle
// buttons, the cursor's visibility and the text engine. The program binds the application's
// (InstallAppScreenHost); tests bind a scripted double.
#pragma once
#include <cstdint>

namespace velmora {

class CTextManager;

class IScreenHost {
 public:
  virtual ~IScreenHost() = default;
  // CMouse: the cursor in 800 x 600 client coordinates; it moved in this frame; a right or middle
  // button went down in this frame.
  virtual void Cursor(int32_t* x, int32_t* y) = 0;
  virtual bool MouseMoved() = 0;
  virtual bool IsRightClicked() = 0;
  virtual bool IsMiddleClicked() = 0;
  // CWindow.CursorShown, and showing or hiding the system cursor with it.
  virtual bool CursorShown() = 0;
  virtual void SetCursorShown(bool shown) = 0;
  // The text manager (null: nothing is laid out).
  virtual CTextManager* Text() = 0;
};

// Not owned; null unbinds (a null host: the cursor at (-1, -1) and shown, no clicks, no text).
void SetScreenHost(IScreenHost* host);
IScreenHost& ScreenHost();

// Binds an adapter over TheApp's mouse, window and text manager.
void InstallAppScreenHost();

}  // namespace velmora
