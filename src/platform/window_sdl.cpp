// The window system over SDL2 video: one hidden OpenGL window, SDL events translated into our
// messages, desktop full screen, and the cursor in logical picture coordinates.
#include <SDL.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "base/log.h"
#include "platform/key_codes.h"
#include "platform/message_ring.h"
#include "platform/sdl_scancodes.h"
#include "platform/system.h"
#include "platform/window.h"

namespace velmora {

namespace {

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

void WindowToLogical(int32_t w, int32_t h, int32_t wx, int32_t wy, int32_t* lx, int32_t* ly) {
  if (w <= 0 || h <= 0) {
    *lx = wx;
    *ly = wy;
    return;
  }
  // The picture fills the width when the window is relatively taller than 4:3, else the height.
  if (int64_t{w} * kLogicalHeight <= int64_t{h} * kLogicalWidth) {
    int64_t picture_h = int64_t{kLogicalHeight} * w / kLogicalWidth;
    int64_t oy = (h - picture_h) / 2;
    *lx = static_cast<int32_t>(FloorDiv(int64_t{wx} * kLogicalWidth, w));
    *ly = static_cast<int32_t>(FloorDiv((wy - oy) * kLogicalWidth, w));
  } else {
    int64_t picture_w = int64_t{kLogicalWidth} * h / kLogicalHeight;
    int64_t ox = (w - picture_w) / 2;
    *lx = static_cast<int32_t>(FloorDiv((wx - ox) * kLogicalHeight, h));
    *ly = static_cast<int32_t>(FloorDiv(int64_t{wy} * kLogicalHeight, h));
  }
}

namespace {

class SdlWindowSystem final : public IWindowSystem {
 public:
  // The video subsystem stays up until the process ends: shutting it down unloads the GL
  // driver, which leaves its own allocations behind as leaks, and SDL is cheap to keep.
  ~SdlWindowSystem() override {
    if (window_) SDL_DestroyWindow(window_);
  }

  uint32_t DesktopBitsPerPixel() override {
    if (!EnsureVideo()) return 0;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
    if (SDL_BYTESPERPIXEL(mode.format) == 4) return 32;
    return SDL_BITSPERPIXEL(mode.format);
  }

  ScreenRect PrimaryScreen() override {
    std::vector<ScreenRect> all = Screens();
    return all.empty() ? ScreenRect{} : all.front();
  }

  std::vector<ScreenRect> Screens() override {
    std::vector<ScreenRect> out;
    if (!EnsureVideo()) return out;
    int n = SDL_GetNumVideoDisplays();
    for (int i = 0; i < n; ++i) {
      SDL_Rect r;
      if (SDL_GetDisplayBounds(i, &r) == 0) out.push_back({r.x, r.y, r.x + r.w, r.y + r.h});
    }
    return out;
  }

  int32_t CreateMainWindow(const WindowDesc& desc, IWindowTarget* target) override {
    if (!EnsureVideo()) return 1;
    if (window_) {
      SDL_DestroyWindow(window_);
      window_ = nullptr;
    }
    window_ = SDL_CreateWindow(desc.Title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               desc.ClientWidth, desc.ClientHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (!window_) {
      Log(u"SdlWindowSystem::CreateMainWindow >> %s", SDL_GetError());
      return 2;
    }
    window_id_ = SDL_GetWindowID(window_);
    target_ = target;
    alive_ = true;
    shown_ = false;
    minimized_ = false;
    paint_pending_ = false;
    translated_.Clear();
    SetStyle(desc.Style, desc.ExStyle);
    Send({MsgKind::Create});
    return 0;
  }

  bool HasWindow() const override { return alive_; }

  void DestroyMainWindow() override {
    if (!alive_) return;
    // The SDL window itself lives on until this object goes away, so the drawing device made on
    // it can still be released in order after the window has been closed.
    SDL_HideWindow(window_);
    Send({MsgKind::Destroy});
    Send({MsgKind::NcDestroy});
    alive_ = false;
    target_ = nullptr;
    paint_pending_ = false;
  }

  void* NativeHandle() const override { return window_; }

  bool GetOuterRect(ScreenRect* out) override {
    if (!alive_) return false;
    // SDL names the picture area's place; the window manager's frame lies around it.
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &w, &h);
    const Borders b = FrameBorders();
    *out = {x - b.Left, y - b.Top, x + w + b.Right, y + h + b.Bottom};
    return true;
  }

  // The frame's corner goes to (x, y). SDL takes the picture area's place and moves the frame by
  // the borders it knows at this moment (none before the window manager has framed the window,
  // when a move places the frame's corner itself), so adding the same borders places the frame
  // alike whether the window is framed yet or not: a position read back comes back exactly.
  void SetPosition(int32_t x, int32_t y) override {
    if (!alive_) return;
    const Borders b = FrameBorders();
    SDL_SetWindowPosition(window_, x + b.Left, y + b.Top);
  }
  void SetClientSize(int32_t width, int32_t height) override {
    if (alive_) SDL_SetWindowSize(window_, width, height);
  }
  void SetStyle(uint32_t style, uint32_t ex_style) override {
    if (!window_) return;
    bool bordered = (style & kStylePopup) == 0 && (style & kStyleCaption) != 0;
    SDL_SetWindowBordered(window_, bordered ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(window_, (ex_style & kExStyleTopmost) ? SDL_TRUE : SDL_FALSE);
  }
  void SetTitle(const std::string& title) override {
    if (window_) SDL_SetWindowTitle(window_, title.c_str());
  }

  void Show() override {
    if (!alive_) return;
    SDL_ShowWindow(window_);
    if (!shown_) {
      shown_ = true;
      // Without a window manager nothing hands out the focus: a shown window is the active one.
      if (no_window_manager_) translated_.Push({MsgKind::ActivateApp, 1});
    }
    paint_pending_ = true;
  }
  void Hide() override {
    if (alive_) SDL_HideWindow(window_);
  }
  void Minimize() override {
    if (!alive_) return;
    SDL_MinimizeWindow(window_);
    if (no_window_manager_ && !minimized_) {
      translated_.Push({MsgKind::Size, kSizeMinimized});
      translated_.Push({MsgKind::ActivateApp, 0});
    }
    minimized_ = true;
  }
  void Restore() override {
    if (!alive_) return;
    SDL_RestoreWindow(window_);
    if (no_window_manager_ && minimized_) {
      translated_.Push({MsgKind::Size, kSizeRestored});
      translated_.Push({MsgKind::ActivateApp, 1});
    }
    minimized_ = false;
  }
  void BringToFront() override {
    if (!alive_) return;
    Show();
    if (minimized_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED)) Restore();
    SDL_RaiseWindow(window_);
  }

  int32_t SetFullscreen(bool on) override {
    if (!alive_) return 1;
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
      Log(u"SdlWindowSystem::SetFullscreen >> %s", SDL_GetError());
      return 1;
    }
    return 0;
  }

  void PostMessage(const WindowMessage& message) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      posted_.push_back(message);
    }
    Wake();
  }

  void RequestBringToFront() override {
    raise_requested_.store(true);
    Wake();
  }

  bool PeekMessage(WindowMessage* out) override {
    if (raise_requested_.exchange(false)) BringToFront();
    if (TakeTerminationRequest()) {
      *out = {MsgKind::Terminate};
      return true;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!posted_.empty()) {
        *out = posted_.front();
        posted_.pop_front();
        return true;
      }
    }
    if (translated_.Empty() && video_) Fill();
    if (translated_.Pop(out)) return true;
    if (paint_pending_ && alive_) {
      paint_pending_ = false;
      *out = {MsgKind::Paint};
      return true;
    }
    return false;
  }

  void WaitMessage() override {
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!posted_.empty()) return;
      }
      if (!translated_.Empty() || (paint_pending_ && alive_) || raise_requested_.load() || !video_) return;
      if (TakeTerminationRequest()) {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back({MsgKind::Terminate});
        return;
      }
      // A bounded wait, so that a termination signal is seen within a tenth of a second.
      if (SDL_WaitEventTimeout(nullptr, 100) == 0) continue;
      Fill();
    }
  }

  void SetCursorVisible(bool visible) override {
    if (video_) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
  }

  void GetCursorPosition(int32_t* x, int32_t* y) override {
    *x = *y = 0;
    if (!window_) return;
    int wx = 0, wy = 0;
    if (SDL_GetMouseFocus() == window_) {
      SDL_GetMouseState(&wx, &wy);
    } else {
      int gx = 0, gy = 0, px = 0, py = 0;
      SDL_GetGlobalMouseState(&gx, &gy);
      SDL_GetWindowPosition(window_, &px, &py);
      wx = gx - px;
      wy = gy - py;
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    WindowToLogical(w, h, wx, wy, x, y);
  }

  bool IsCursorInWindow() override { return window_ && alive_ && SDL_GetMouseFocus() == window_; }

  uint32_t MouseButtonsNow() override {
    if (!video_) return 0;
    uint32_t sdl = SDL_GetGlobalMouseState(nullptr, nullptr);
    uint32_t out = 0;
    if (sdl & SDL_BUTTON_LMASK) out |= kMouseLeft;
    if (sdl & SDL_BUTTON_RMASK) out |= kMouseRight;
    if (sdl & SDL_BUTTON_MMASK) out |= kMouseMiddle;
    return out;
  }

  void SetTextInput(bool on) override {
    if (!video_) return;
    if (on) SDL_StartTextInput();
    else SDL_StopTextInput();
  }

 private:
  bool EnsureVideo() {
    if (video_) return true;
    if (video_failed_) return false;
    // The screen saver is the program's own switch (system.h); SDL must not change it itself.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Closing the window is a close request like any other, never a quit of its own.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Termination signals are the program's own (system.h), not a quit event of SDL's.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      Log(u"SdlWindowSystem >> SDL_InitSubSystem(VIDEO) failed: %s", SDL_GetError());
      video_failed_ = true;
      return false;
    }
    // SDL falls back to its windowless drivers when no display can be opened (a display server
    // that refused the connection, a wrong DISPLAY). The game would then run unseen: only a driver
    // asked for by name (SDL_VIDEODRIVER) may be one of those.
    const char* chosen = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (chosen && IsWindowless(chosen) && !(asked && std::strstr(asked, chosen))) {
      Log(u"SdlWindowSystem >> no display could be opened (SDL fell back to its %s driver)", chosen);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      video_failed_ = true;
      return false;
    }
    video_ = true;
    // Keeps the GL driver loaded for the whole run: SDL would unload it with each OpenGL window
    // destroyed (and the driver leaves its allocations behind when unloaded).
    if (SDL_GL_LoadLibrary(nullptr) != 0) Log(u"SdlWindowSystem >> no OpenGL library: %s", SDL_GetError());
    wake_event_.store(SDL_RegisterEvents(1));
    no_window_manager_ = chosen && IsWindowless(chosen);
    return true;
  }
  struct Borders {
    int Top = 0, Left = 0, Bottom = 0, Right = 0;
  };
  // The frame the window manager reports around the window; none without one or not known yet.
  Borders FrameBorders() {
    Borders b;
    if (SDL_GetWindowBordersSize(window_, &b.Top, &b.Left, &b.Bottom, &b.Right) != 0) return {};
    return b;
  }

  static bool IsWindowless(const char* driver) {
    return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
  }

  void Wake() {
    uint32_t type = wake_event_.load();
    if (type == static_cast<uint32_t>(-1)) return;
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    SDL_PushEvent(&e);
  }

  void Send(const WindowMessage& m) {
    if (target_) target_->WindowProc(m);
  }

  // Takes every waiting SDL event and queues the translated messages. Within one batch a size
  // message goes before any activation message queued in the same batch, so minimising reports
  // the new size before the loss of activation and restoring before the return of it.
  void Fill() {
    SDL_PumpEvents();
    const size_t batch_start = translated_.Size();
    SDL_Event events[64];
    for (;;) {
      int n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
      if (n <= 0) break;
      for (int i = 0; i < n; ++i) {
        WindowMessage m;
        if (!Translate(events[i], &m)) continue;
        if (m.Kind == MsgKind::Size) {
          size_t at = translated_.Size();
          for (size_t j = batch_start; j < translated_.Size(); ++j) {
            if (translated_.Peek(j).Kind == MsgKind::ActivateApp) {
              at = j;
              break;
            }
          }
          translated_.Insert(at, m);
        } else {
          translated_.Push(m);
        }
      }
      if (n < 64) break;
    }
  }

  void LogicalPosition(int32_t wx, int32_t wy, WindowMessage* m) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    WindowToLogical(w, h, wx, wy, &m->X, &m->Y);
  }

  bool Translate(const SDL_Event& e, WindowMessage* m) {
    switch (e.type) {
      case SDL_QUIT:
        if (!alive_) return false;
        *m = {MsgKind::Close};
        return true;
      case SDL_WINDOWEVENT:
        if (!alive_ || e.window.windowID != window_id_) return false;
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: *m = {MsgKind::Close}; return true;
          case SDL_WINDOWEVENT_EXPOSED: paint_pending_ = true; return false;
          case SDL_WINDOWEVENT_MINIMIZED:
            minimized_ = true;
            *m = {MsgKind::Size, kSizeMinimized};
            return true;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_MAXIMIZED: {
            minimized_ = false;
            int w = 0, h = 0;
            SDL_GetWindowSize(window_, &w, &h);
            *m = {MsgKind::Size, e.window.event == SDL_WINDOWEVENT_MAXIMIZED ? kSizeMaximized : kSizeRestored, w, h};
            return true;
          }
          case SDL_WINDOWEVENT_FOCUS_GAINED: *m = {MsgKind::ActivateApp, 1}; return true;
          case SDL_WINDOWEVENT_FOCUS_LOST: *m = {MsgKind::ActivateApp, 0}; return true;
          default: return false;
        }
      case SDL_DISPLAYEVENT: {
        if (!alive_) return false;
        ScreenRect s = PrimaryScreen();
        *m = {MsgKind::DisplayChange, DesktopBitsPerPixel(), s.Right - s.Left, s.Bottom - s.Top};
        return true;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        if (!alive_) return false;
        uint8_t code = ScanCodeFromSdl(e.key.keysym.scancode);
        bool alt = (e.key.keysym.mod & KMOD_ALT) != 0 || code == kKeyLeftAlt || code == kKeyRightAlt;
        bool sys = alt || code == kKeyF10;
        if (e.type == SDL_KEYDOWN) *m = {sys ? MsgKind::SysKeyDown : MsgKind::KeyDown, code};
        else *m = {sys ? MsgKind::SysKeyUp : MsgKind::KeyUp, code};
        m->Repeat = e.key.repeat ? 1 : 0;
        return true;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (!alive_ || e.button.windowID != window_id_ || e.button.which == SDL_TOUCH_MOUSEID) return false;
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        // Every second press of a quick series is a double click, as the window messages count it.
        bool dbl = down && e.button.clicks >= 2 && e.button.clicks % 2 == 0;
        MsgKind kind;
        switch (e.button.button) {
          case SDL_BUTTON_LEFT: kind = dbl ? MsgKind::LButtonDblClk : down ? MsgKind::LButtonDown : MsgKind::LButtonUp; break;
          case SDL_BUTTON_RIGHT: kind = dbl ? MsgKind::RButtonDblClk : down ? MsgKind::RButtonDown : MsgKind::RButtonUp; break;
          case SDL_BUTTON_MIDDLE: kind = dbl ? MsgKind::MButtonDblClk : down ? MsgKind::MButtonDown : MsgKind::MButtonUp; break;
          default: return false;
        }
        *m = {kind};
        LogicalPosition(e.button.x, e.button.y, m);
        return true;
      }
      case SDL_MOUSEWHEEL: {
        if (!alive_ || e.wheel.windowID != window_id_) return false;
        int32_t y = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        if (y == 0) return false;
        *m = {MsgKind::MouseWheel};
        m->WheelDelta = y * kWheelNotch;
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        LogicalPosition(mx, my, m);
        return true;
      }
      default:
        return false;
    }
  }

  bool video_ = false;
  bool video_failed_ = false;
  bool no_window_manager_ = false;
  std::atomic<uint32_t> wake_event_{static_cast<uint32_t>(-1)};
  SDL_Window* window_ = nullptr;
  uint32_t window_id_ = 0;
  IWindowTarget* target_ = nullptr;
  bool alive_ = false;
  bool shown_ = false;
  bool minimized_ = false;
  bool paint_pending_ = false;
  std::mutex mutex_;
  std::deque<WindowMessage> posted_;
  std::atomic<bool> raise_requested_{false};
  MessageRing translated_;
};

}  // namespace

std::shared_ptr<IWindowSystem> CreateSdlWindowSystem() { return std::make_shared<SdlWindowSystem>(); }

}  // namespace velmora
