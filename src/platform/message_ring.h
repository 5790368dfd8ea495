// A first-in first-out queue of window messages over one growing array: once it has grown to the
// busiest burst it never allocates again, so an idle or steady pump allocates nothing.
#pragma once
#include <cstddef>
#include <vector>

#include "platform/window.h"

namespace velmora {

class MessageRing {
 public:
  bool Empty() const { return count_ == 0; }
  size_t Size() const { return count_; }
  void Clear() { head_ = count_ = 0; }

  void Push(const WindowMessage& m) {
    Grow();
    slots_[(head_ + count_) % slots_.size()] = m;
    ++count_;
  }
  // Inserts at position `index` from the front (0 = next to be taken), moving later ones back.
  void Insert(size_t index, const WindowMessage& m) {
    if (index >= count_) {
      Push(m);
      return;
    }
    Grow();
    for (size_t i = count_; i > index; --i) At(i) = At(i - 1);
    At(index) = m;
    ++count_;
  }
  bool Pop(WindowMessage* out) {
    if (count_ == 0) return false;
    *out = slots_[head_];
    head_ = (head_ + 1) % slots_.size();
    --count_;
    return true;
  }
  const WindowMessage& Peek(size_t index) const { return slots_[(head_ + index) % slots_.size()]; }

 private:
  WindowMessage& At(size_t index) { return slots_[(head_ + index) % slots_.size()]; }
  void Grow() {
    if (count_ < slots_.size()) return;
    std::vector<WindowMessage> bigger(slots_.empty() ? 64 : slots_.size() * 2);
    for (size_t i = 0; i < count_; ++i) bigger[i] = At(i);
    slots_.swap(bigger);
    head_ = 0;
  }

  std::vector<WindowMessage> slots_;
  size_t head_ = 0;
  size_t count_ = 0;
};

}  // namespace velmora
