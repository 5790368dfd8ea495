// Message boxes and the screen saver switch over SDL.
#include <SDL.h>

#include "base/ustring.h"
#include "platform/system.h"

namespace velmora {
namespace {

class SdlMessageBoxProvider final : public IMessageBoxProvider {
 public:
  int32_t Show(const std::u16string& caption, const std::u16string& text, uint32_t type, void* owner) override {
    // Without a video driver there is nothing to show a box on; SDL's X11 box would fork a
    // helper from this threaded process, which can hang. The caller logs the text instead.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return kBoxResultNone;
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
    data.numbuttons = (type & 0xF) == kBoxOkCancel ? 2 : 1;
    data.buttons = buttons;
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) return kBoxResultNone;
    // Closing the box without a button counts as its escape button.
    if (pressed < 0) return data.numbuttons == 2 ? kBoxResultCancel : kBoxResultOk;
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
