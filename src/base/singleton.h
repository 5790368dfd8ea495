// The single, lazily created, shared-owned instance of each device class.
#pragma once
#include <memory>
#include <mutex>

namespace velmora {

template <typename T>
class singleton {
 public:
  virtual ~singleton() = default;

  // Two threads that ask at once create one instance.
  static std::shared_ptr<T> GetInstance() {
    std::call_once(Flag(), [] { Instance() = std::shared_ptr<T>(new T()); });
    return Instance();
  }

 protected:
  singleton() = default;

 private:
  static std::once_flag& Flag() {
    static std::once_flag flag;
    return flag;
  }
  static std::shared_ptr<T>& Instance() {
    static std::shared_ptr<T> instance;
    return instance;
  }
};

}  // namespace velmora
