// The input method switch of the game window: off while the game runs (keys go to the game, not
// to a composition window), on again when the window is destroyed.
#pragma once
#include <cstdint>

#include "base/singleton.h"
#include "platform/window.h"

namespace velmora {

class CIMEWindow : public singleton<CIMEWindow> {
 public:
  ~CIMEWindow() override = default;
  // Records the window once (later calls keep the first).
  void SetWindow(IWindowSystem* window);
  void DisableIME();
  void EnableIME();
  // Forgets the window (a new run in the same process, tests).
  void Reset();

  IWindowSystem* Window = nullptr;
  int32_t State = -1;  // -1 not yet set, 0 off, 1 on

 private:
  friend class singleton<CIMEWindow>;
  CIMEWindow() = default;
};

}  // namespace velmora
