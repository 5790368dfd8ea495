// A message hook: an object that sees each window message before the default handling. The
// window calls its hooks in registration order until one reports the message handled.
#pragma once
#include <cstdint>

#include "platform/window.h"

namespace velmora {

class IWinMsgHook {
 public:
  // Nonzero: handled, and the value is the window procedure's result.
  virtual intptr_t OnMessage(const WindowMessage& message) = 0;

 protected:
  ~IWinMsgHook() = default;
};

// Appends a hook to TheApp's window (nothing without TheApp); removes every occurrence of one.
void RegisterMsgHook(IWinMsgHook* hook);
void UnregisterMsgHook(IWinMsgHook* hook);

}  // namespace velmora
