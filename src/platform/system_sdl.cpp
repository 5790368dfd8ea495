// Message boxes and the screen saver switch over SDL.
#include <SDL.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/ustring.h"
#include "platform/font.h"
#include "platform/plain_box.h"
#include "platform/system.h"

namespace velmora {
namespace {

int32_t EscapeAnswer(bool with_cancel) { return with_cancel ? kBoxResultCancel : kBoxResultOk; }

bool Inside(const ScreenRect& r, int32_t x, int32_t y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

// The box in a window of its own, drawn with the installed Japanese face. kBoxResultNone when it
// cannot be shown (no such face, no window): the caller then falls back to SDL's own box.
class PlainBoxWindow {
 public:
  PlainBoxWindow(IFontFace& face, const std::u16string& text, bool with_cancel)
      : face_(face), text_(text), with_cancel_(with_cancel) {}
  ~PlainBoxWindow() {
    if (window_) SDL_DestroyWindow(window_);
  }

  // Modal by its own loop: it is not tied to the game's window, which may still be hidden.
  int32_t Run(const std::u16string& caption) {
    picture_ = DrawPlainBox(face_, text_, with_cancel_, -1);
    window_ = SDL_CreateWindow(Utf16ToUtf8(caption).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               picture_.Width, picture_.Height, SDL_WINDOW_SHOWN | SDL_WINDOW_SKIP_TASKBAR);
    if (!window_) return kBoxResultNone;
    SDL_RaiseWindow(window_);
    const uint32_t id = SDL_GetWindowID(window_);
    if (!Present()) return kBoxResultNone;
    // What arrives for the rest of the program while the box is open is given back afterwards.
    std::vector<SDL_Event> others;
    PlainBoxAnswer answer(with_cancel_);
    while (answer.Answer() == kBoxResultNone) {
      // A termination signal answers as Escape would; the request stays for the window's pump.
      if (TerminationRequested()) {
        answer.Close();
        break;
      }
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, 100) == 0) continue;
      switch (e.type) {
        case SDL_WINDOWEVENT:
          if (e.window.windowID != id) break;
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) answer.Close();
          else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) Present();
          continue;
        case SDL_KEYDOWN:
          if (e.key.windowID != id) break;
          answer.KeyDown(static_cast<uint32_t>(e.key.keysym.scancode), Role(e.key.keysym.sym), e.key.repeat != 0);
          continue;
        case SDL_KEYUP:
          if (e.key.windowID != id) break;
          answer.KeyUp(static_cast<uint32_t>(e.key.keysym.scancode));
          continue;
        case SDL_TEXTINPUT:
          if (e.text.windowID != id) break;
          continue;
        case SDL_MOUSEMOTION:
          if (e.motion.windowID != id) break;
          Hover(Hit(e.motion.x, e.motion.y));
          continue;
        case SDL_MOUSEBUTTONDOWN:
          if (e.button.windowID != id) break;
          if (e.button.button == SDL_BUTTON_LEFT) answer.ButtonDown(Hit(e.button.x, e.button.y));
          continue;
        case SDL_MOUSEBUTTONUP:
          if (e.button.windowID != id) break;
          if (e.button.button == SDL_BUTTON_LEFT) answer.ButtonUp(Hit(e.button.x, e.button.y));
          continue;
        default:
          break;
      }
      others.push_back(e);
    }
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    for (SDL_Event& e : others) SDL_PushEvent(&e);
    return answer.Answer();
  }

 private:
  static PlainBoxKey Role(SDL_Keycode sym) {
    switch (sym) {
      case SDLK_RETURN:
      case SDLK_KP_ENTER:
      case SDLK_SPACE: return PlainBoxKey::Accept;
      case SDLK_ESCAPE: return PlainBoxKey::Escape;
      default: return PlainBoxKey::Other;
    }
  }
  int32_t Hit(int32_t x, int32_t y) const {
    if (Inside(picture_.Ok, x, y)) return 0;
    if (with_cancel_ && Inside(picture_.Cancel, x, y)) return 1;
    return -1;
  }
  void Hover(int32_t button) {
    if (button == hovered_) return;
    hovered_ = button;
    picture_ = DrawPlainBox(face_, text_, with_cancel_, hovered_);
    Present();
  }
  bool Present() {
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (!target) return false;
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(picture_.Pixels.data(), picture_.Width, picture_.Height,
                                                             32, picture_.Width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!source) return false;
    SDL_BlitSurface(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    return SDL_UpdateWindowSurface(window_) == 0;
  }

  IFontFace& face_;
  const std::u16string& text_;
  const bool with_cancel_;
  SDL_Window* window_ = nullptr;
  PlainBoxPicture picture_;
  int32_t hovered_ = -1;
};

bool HasScreen() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

// The face of the plain box: the first installed face that text may be set in.
std::shared_ptr<IFontFace> PlainBoxFace() {
  std::shared_ptr<IFontSystem> fonts = CreateFontSystem();
  if (!fonts) return nullptr;
  const std::vector<std::u16string> faces = fonts->ListFaces();
  if (faces.empty()) return nullptr;
  return fonts->CreateFace(faces.front(), 16, 0, 400);
}

class SdlMessageBoxProvider final : public IMessageBoxProvider {
 public:
  int32_t Show(const std::u16string& caption, const std::u16string& text, uint32_t type, void* owner) override {
    // Without a video driver there is nothing to show a box on; SDL's X11 box would fork a
    // helper from this threaded process, which can hang. The caller logs the text instead.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return kBoxResultNone;
    const bool with_cancel = (type & 0xF) == kBoxOkCancel;
    // The box of our own first, so the Japanese text shows; not on a driver without a screen,
    // where no one could answer it.
    if (std::shared_ptr<IFontFace> face = HasScreen() ? PlainBoxFace() : nullptr) {
      PlainBoxWindow box(*face, text, with_cancel);
      const int32_t answer = box.Run(caption);
      if (answer != kBoxResultNone) return answer;
    }
    std::string title8 = Utf16ToUtf8(caption);
    std::string text8 = Utf16ToUtf8(text);
    SDL_MessageBoxButtonData buttons[2] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kBoxResultOk, "OK"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kBoxResultCancel, "Cancel"},
    };
    SDL_MessageBoxData data{};
    data.flags = (type & kBoxIconError) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    data.window = static_cast<SDL_Window*>(owner);
    data.title = title8.c_str();
    data.message = text8.c_str();
    data.numbuttons = with_cancel ? 2 : 1;
    data.buttons = buttons;
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) return kBoxResultNone;
    // Closing the box without a button counts as its escape button.
    if (pressed < 0) return EscapeAnswer(with_cancel);
    return pressed;
  }
};

class SdlScreenSaver final : public IScreenSaver {
 public:
  bool IsEnabled() override { return SDL_IsScreenSaverEnabled() == SDL_TRUE; }
  void SetEnabled(bool on) override {
    if (on) SDL_EnableScreenSaver();
    else SDL_DisableScreenSaver();
  }
};

}  // namespace

std::shared_ptr<IMessageBoxProvider> CreateSdlMessageBoxProvider() { return std::make_shared<SdlMessageBoxProvider>(); }
std::shared_ptr<IScreenSaver> CreateSdlScreenSaver() { return std::make_shared<SdlScreenSaver>(); }

}  // namespace velmora
