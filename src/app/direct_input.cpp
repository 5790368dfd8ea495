// The input service object.
#include "app/direct_input.h"

#include "base/log.h"

namespace velmora {

int32_t CDirectInput::Initialize(std::shared_ptr<IInputSystem> system) {
  // The old system is dropped first and the new one stored only after Open succeeds, so a failure
  // leaves System() null.
  system_.reset();
  if (!system || system->Open() != 0) {
    Log(u"DirectInput >> DirectInput8Createで失敗した");
    return 1;
  }
  system_ = std::move(system);
  return 0;
}

void CDirectInput::Release() { system_.reset(); }

}  // namespace velmora
