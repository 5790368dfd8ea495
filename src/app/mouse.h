// The mouse, read from the window's messages (buttons, wheel, double clicks) and once a frame
// from the cursor position. Screens read its fields directly.
#pragma once
#include <cstdint>

#include "app/msg_hook.h"

namespace velmora {

class CWindow;

class CMouse final : public IWinMsgHook {
 public:
  // Appends itself to the window's hooks (none without a window); removes itself when destroyed.
  explicit CMouse(CWindow* window);
  ~CMouse();
  CMouse(const CMouse&) = delete;
  CMouse& operator=(const CMouse&) = delete;

  intptr_t OnMessage(const WindowMessage& message) override;
  // Once a frame, from CInputManager::Poll.
  void Update();

  bool IsLeftClicked() const { return LeftDown && !LeftWasDown; }
  bool IsRightClicked() const { return RightDown && !RightWasDown; }
  bool IsMiddleClicked() const { return MiddleDown && !MiddleWasDown; }
  bool IsAnyButtonDown() const { return LeftDown || RightDown || MiddleDown; }
  // This frame's clicks read as buttons held from the previous frame and the wheel as still,
  // until the next Update; the buttons stay down.
  void ConsumeClicks() {
    LeftWasDown |= LeftDown;
    RightWasDown |= RightDown;
    MiddleWasDown |= MiddleDown;
    Wheel = 0;
  }
  // left <= X < left + width and top <= Y < top + height.
  bool IsInRect(int32_t left, int32_t width, int32_t top, int32_t height) const;
  // Index row * columns + column of the first cell under the cursor (rows outer, columns
  // inner); -1 when none or rows < 1.
  int32_t HitGrid(int32_t x0, int32_t y0, int32_t columns, int32_t cell_width, int32_t cell_height, int32_t step_x,
                  int32_t step_y, int32_t rows) const;
  bool IsInWindow() const;

  int32_t X = 0;  // logical client coordinates, read once a frame
  int32_t Y = 0;
  int32_t MoveThreshold = 4;
  uint8_t Moved = 0;
  uint8_t LeftHeld = 0;
  uint8_t RightHeld = 0;
  uint8_t MiddleHeld = 0;
  uint8_t LeftDown = 0;  // down in this frame
  uint8_t RightDown = 0;
  uint8_t MiddleDown = 0;
  uint8_t LeftWasDown = 0;  // down in the previous frame
  uint8_t RightWasDown = 0;
  uint8_t MiddleWasDown = 0;
  int32_t Wheel = 0;  // this frame: 0 none, 1 forward, 2 backward
  int32_t WheelDelta = 0;
  uint8_t DoubleClickEnabled = 0;
  uint8_t DoubleClicked = 0;

 private:
  CWindow* window_;
  // A press seen since the last frame: a button that goes down and up between two frames
  // still reads down for one frame.
  uint8_t left_pressed_ = 0;
  uint8_t right_pressed_ = 0;
  uint8_t middle_pressed_ = 0;
};

}  // namespace velmora
