// The input service object: the keyboard and game controller system the input manager's devices
// are made from. Null until initialised.
#pragma once
#include <cstdint>
#include <memory>

#include "base/singleton.h"
#include "platform/input.h"

namespace velmora {

class CDirectInput : public singleton<CDirectInput> {
 public:
  ~CDirectInput() override = default;

  // 0 ready; 1 the service could not start ("DirectInput >> DirectInput8Createで失敗した").
  // The system is the real SDL one in the program and a double in tests.
  int32_t Initialize(std::shared_ptr<IInputSystem> system);
  void Release();
  IInputSystem* System() const { return system_.get(); }

 private:
  friend class singleton<CDirectInput>;
  CDirectInput() = default;
  std::shared_ptr<IInputSystem> system_;
};

}  // namespace velmora
