// The game window and its messages: a small interface over the desktop's window system, with a
// real implementation over SDL2 (window_sdl.cpp) and a double for tests (window_fake.h).
//
// There is one window. Messages are our own kinds; the window system sends a few of them
// synchronously to the window's target (creation and destruction), the rest wait in a queue that
// the message pump empties. Positions of mouse messages and of the cursor are always in the
// 800 x 600 logical picture, whatever the window's real size (full screen scales the picture).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

constexpr int32_t kLogicalWidth = 800;
constexpr int32_t kLogicalHeight = 600;

enum class MsgKind : uint32_t {
  None = 0,
  Create,         // sent while the window is being made
  Destroy,        // sent while the window is being destroyed
  NcDestroy,      // sent last, after Destroy; the window is gone
  Close,          // a request to close (close box, the window manager, SDL's quit, Alt+F4, F12)
  Terminate,      // a termination signal: close at once, as after a confirmed quit
  Size,           // Param: kSizeRestored, kSizeMinimized or kSizeMaximized; X, Y: client size
  ActivateApp,    // Param: 1 the program became active, 0 it lost activation
  Paint,          // the window must be drawn again (given only when nothing else waits)
  DisplayChange,  // Param: the desktop's bits per pixel; X, Y: the screen size
  KeyDown,        // Param: scan code (key_codes.h); Repeat: auto-repeat
  KeyUp,
  SysKeyDown,     // a key with Alt held, or F10
  SysKeyUp,
  LButtonDown,    // X, Y: logical position
  LButtonUp,
  LButtonDblClk,  // the second press of a double click (in place of its down message)
  RButtonDown,
  RButtonUp,
  RButtonDblClk,
  MButtonDown,
  MButtonUp,
  MButtonDblClk,
  MouseWheel,     // WheelDelta: signed distance, 120 a notch, positive away from the user
  MovieEvent,     // Param: an event code of the movie player
  Quit,           // posted when the window has been destroyed; ends the pump
  User,           // Param: free for the program's own posted messages
};

constexpr uint32_t kSizeRestored = 0;
constexpr uint32_t kSizeMinimized = 1;
constexpr uint32_t kSizeMaximized = 2;

constexpr int32_t kWheelNotch = 120;

struct WindowMessage {
  MsgKind Kind = MsgKind::None;
  uint32_t Param = 0;
  int32_t X = 0;
  int32_t Y = 0;
  int32_t WheelDelta = 0;
  uint8_t Repeat = 0;
};

// Window styles: a captioned frame with the system menu and the minimise box, or a bare popup.
constexpr uint32_t kStyleCaption = 0x1;
constexpr uint32_t kStyleSysMenu = 0x2;
constexpr uint32_t kStyleMinimizeBox = 0x4;
constexpr uint32_t kStylePopup = 0x8;
constexpr uint32_t kStyleVisible = 0x10;
// Extended style: stays above other windows.
constexpr uint32_t kExStyleTopmost = 0x1;

struct WindowDesc {
  std::string Title;  // UTF-8
  int32_t ClientWidth = kLogicalWidth;
  int32_t ClientHeight = kLogicalHeight;
  uint32_t Style = kStyleCaption | kStyleSysMenu | kStyleMinimizeBox;
  uint32_t ExStyle = 0;
};

// Screen rectangle, half-open: left <= x < right.
struct ScreenRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  bool operator==(const ScreenRect&) const = default;
};

// Mouse buttons held right now.
constexpr uint32_t kMouseLeft = 0x1;
constexpr uint32_t kMouseRight = 0x2;
constexpr uint32_t kMouseMiddle = 0x4;

// The receiver of the window's messages (the window object's procedure).
class IWindowTarget {
 public:
  virtual intptr_t WindowProc(const WindowMessage& message) = 0;

 protected:
  ~IWindowTarget() = default;
};

class IWindowSystem {
 public:
  virtual ~IWindowSystem() = default;

  // The desktop. Bits per pixel is 32 for 4-byte pixels, 0 when there is no display.
  virtual uint32_t DesktopBitsPerPixel() = 0;
  // The primary screen, and every screen (the primary first); empty without a display.
  virtual ScreenRect PrimaryScreen() = 0;
  virtual std::vector<ScreenRect> Screens() = 0;

  // 0 made (hidden; Create was sent to the target); 1 the window system is not available (no
  // display); 2 the window could not be made.
  virtual int32_t CreateMainWindow(const WindowDesc& desc, IWindowTarget* target) = 0;
  virtual bool HasWindow() const = 0;
  // Sends Destroy, then NcDestroy, to the target, then forgets the window. Nothing without one.
  virtual void DestroyMainWindow() = 0;
  // The SDL_Window* for the drawing device; null without a window.
  virtual void* NativeHandle() const = 0;

  // Outer rectangle (frame included) in screen pixels; false without a window.
  virtual bool GetOuterRect(ScreenRect* out) = 0;
  // Places the outer top-left corner.
  virtual void SetPosition(int32_t x, int32_t y) = 0;
  virtual void SetClientSize(int32_t width, int32_t height) = 0;
  virtual void SetStyle(uint32_t style, uint32_t ex_style) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Minimize() = 0;
  virtual void Restore() = 0;
  // Brings the window to the front, restored if minimised (a second start asks for this).
  virtual void BringToFront() = 0;
  // Desktop full screen with the logical picture scaled and letterboxed, or back to the window.
  // 0 done, 1 the display refused.
  virtual int32_t SetFullscreen(bool on) = 0;

  // Thread-safe: appends to the queue and wakes a waiting pump.
  virtual void PostMessage(const WindowMessage& message) = 0;
  // Thread-safe: asks the main thread to bring the window to the front at its next pump.
  virtual void RequestBringToFront() = 0;
  // Takes the next waiting message; false when none waits.
  virtual bool PeekMessage(WindowMessage* out) = 0;
  // Blocks until a message waits (it is not taken).
  virtual void WaitMessage() = 0;

  virtual void SetCursorVisible(bool visible) = 0;
  // The cursor in logical client coordinates (may lie outside 0..799, 0..599).
  virtual void GetCursorPosition(int32_t* x, int32_t* y) = 0;
  // The cursor lies over the window.
  virtual bool IsCursorInWindow() = 0;
  // kMouse* bits of the buttons held right now, wherever the cursor is.
  virtual uint32_t MouseButtonsNow() = 0;
  // Text input (the input method): off for the game window.
  virtual void SetTextInput(bool on) = 0;
};

// The real window system over SDL2 video. The video subsystem starts on first use.
std::shared_ptr<IWindowSystem> CreateSdlWindowSystem();

// Logical picture position for a window-space position, for a window of the given size showing
// the 800 x 600 picture scaled to fit and centred.
void WindowToLogical(int32_t window_width, int32_t window_height, int32_t wx, int32_t wy, int32_t* lx, int32_t* ly);

}  // namespace velmora
