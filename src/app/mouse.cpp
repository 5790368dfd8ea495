// The mouse.
#include "app/mouse.h"

#include <cstdlib>

#include "app/window.h"

namespace velmora {

CMouse::CMouse(CWindow* window) : window_(window) {
  if (window_) window_->AddHook(this);
}

CMouse::~CMouse() {
  if (window_) window_->RemoveHook(this);
}

intptr_t CMouse::OnMessage(const WindowMessage& m) {
  switch (m.Kind) {
    case MsgKind::LButtonDown:
      LeftHeld = 1;
      left_pressed_ = 1;
      break;
    case MsgKind::LButtonDblClk:
      LeftHeld = 1;
      left_pressed_ = 1;
      if (DoubleClickEnabled) DoubleClicked = 1;
      break;
    case MsgKind::LButtonUp: LeftHeld = 0; break;
    case MsgKind::RButtonDown:
      RightHeld = 1;
      right_pressed_ = 1;
      break;
    case MsgKind::RButtonUp: RightHeld = 0; break;
    case MsgKind::MButtonDown:
      MiddleHeld = 1;
      middle_pressed_ = 1;
      break;
    case MsgKind::MButtonUp: MiddleHeld = 0; break;
    case MsgKind::MouseWheel: WheelDelta = m.WheelDelta; break;
    default: break;  // a right or middle double click is not a press
  }
  return 0;
}

void CMouse::Update() {
  bool in_window = IsInWindow();
  LeftWasDown = LeftDown;
  RightWasDown = RightDown;
  MiddleWasDown = MiddleDown;
  int32_t old_x = X, old_y = Y;
  uint32_t now = 0;
  if (window_) {
    window_->System().GetCursorPosition(&X, &Y);
    now = window_->System().MouseButtonsNow();
  }
  // A release outside the window sends no message here: the button state right now tells.
  if (LeftHeld && !(now & kMouseLeft)) LeftHeld = 0;
  if (RightHeld && !(now & kMouseRight)) RightHeld = 0;
  if (MiddleHeld && !(now & kMouseMiddle)) MiddleHeld = 0;
  LeftDown = LeftHeld || left_pressed_;
  RightDown = RightHeld || right_pressed_;
  MiddleDown = MiddleHeld || middle_pressed_;
  left_pressed_ = right_pressed_ = middle_pressed_ = 0;
  // Cleared in the first frame in which the left button is not down (a double click that went
  // down and up within one frame still shows for that frame).
  if (!LeftDown) DoubleClicked = 0;
  Wheel = WheelDelta > 0 ? 1 : WheelDelta < 0 ? 2 : 0;
  if (!in_window) Wheel = 0;
  Moved = (std::abs(X - old_x) > MoveThreshold || std::abs(Y - old_y) > MoveThreshold) ? 1 : 0;
  WheelDelta = 0;
}

bool CMouse::IsInRect(int32_t left, int32_t width, int32_t top, int32_t height) const {
  // Compared in 64 bits: left + width may not fit 32.
  return int64_t{X} >= left && int64_t{X} < int64_t{left} + width && int64_t{Y} >= top &&
         int64_t{Y} < int64_t{top} + height;
}

int32_t CMouse::HitGrid(int32_t x0, int32_t y0, int32_t columns, int32_t cell_width, int32_t cell_height,
                        int32_t step_x, int32_t step_y, int32_t rows) const {
  if (rows < 1) return -1;
  for (int32_t row = 0; row < rows; ++row) {
    for (int32_t column = 0; column < columns; ++column) {
      int64_t left = int64_t{x0} + int64_t{column} * step_x;
      int64_t top = int64_t{y0} + int64_t{row} * step_y;
      if (X >= left && X < left + cell_width && Y >= top && Y < top + cell_height) return row * columns + column;
    }
  }
  return -1;
}

bool CMouse::IsInWindow() const { return window_ && window_->Exists() && window_->System().IsCursorInWindow(); }

}  // namespace velmora
