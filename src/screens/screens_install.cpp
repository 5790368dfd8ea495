// Binds the message display, its commands and the application's services for them when the
// program is linked with the screens. The program's own bindings do not call the installers,
// so a static object calls them at start-up; the interpreter's tables it writes are constant-
// initialised, and everything bound reads the application object only when used.
#include "script/message_install.h"

namespace velmora {
namespace {

struct InstallScreens {
  InstallScreens() {
    InstallMessageCommands();
    InstallAppMessageServices();
  }
};

const InstallScreens g_install_screens;

}  // namespace
}  // namespace velmora
