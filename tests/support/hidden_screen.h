// The program's graphics device over a hidden SDL window, for the pixel tests: opened in a
// fixture's SetUp, closed in its TearDown (closing what never opened does nothing).
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "app/direct3d.h"
#include "platform/d3d_sdl.h"

namespace velmora::test {

class HiddenScreen {
 public:
  // The window, then the device on it over SDL's graphics system; a failure says which.
  ::testing::AssertionResult Open() {
    window_ = std::make_unique<SdlHiddenWindow>();
    if (!window_->Ok()) return ::testing::AssertionFailure() << "no hidden window: " << window_->Error();
    d3d_ = CDirect3D::GetInstance();
    d3d_->UseGraphicsSystem(CreateSdlGraphicsSystem());
    if (d3d_->Initialize(window_->Handle()) != 0) return ::testing::AssertionFailure() << "the device did not start";
    return ::testing::AssertionSuccess();
  }
  // The device released and its graphics system dropped, then the window.
  void Close() {
    if (d3d_) {
      d3d_->Release();
      d3d_->UseGraphicsSystem(nullptr);
      d3d_.reset();
    }
    window_.reset();
  }
  const std::shared_ptr<CDirect3D>& Direct3D() const { return d3d_; }

 private:
  std::unique_ptr<SdlHiddenWindow> window_;
  std::shared_ptr<CDirect3D> d3d_;
};

}  // namespace velmora::test
