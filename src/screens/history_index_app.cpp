// The scene index panel's services over the application: its mouse and text manager.
#include "app/app_core.h"
#include "app/input_manager.h"
#include "app/mouse.h"
#include "screens/history_index.h"

namespace velmora {
namespace {

// Every query looks up TheApp again at the moment it is asked, so the host can be installed before
// the input or text manager exists; while one is absent the panel reads no cursor, no buttons or
// null text.
class AppHistoryIndexHost final : public IHistoryIndexHost {
 public:
  bool Cursor(int32_t* x, int32_t* y) override {
    const CMouse* m = Mouse();
    if (!m) return false;
    *x = m->X;
    *y = m->Y;
    return true;
  }
  bool IsLeftDown() override { return Mouse() && Mouse()->LeftDown; }
  bool IsRightClicked() override { return Mouse() && Mouse()->IsRightClicked(); }
  CTextManager* Text() override { return TheApp ? TheApp->TextManager : nullptr; }

 private:
  static const CMouse* Mouse() { return TheApp && TheApp->Input ? &TheApp->Input->Mouse : nullptr; }
};

// Static, because SetHistoryIndexHost does not own the host.
AppHistoryIndexHost g_app_host;

}  // namespace

void InstallAppHistoryIndexHost() { SetHistoryIndexHost(&g_app_host); }

}  // namespace velmora
