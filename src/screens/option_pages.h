// The three pages of the option screen: text and reading, display and confirmations, sound and
// voices. Item i of a page is drawn by part 1709 + i from the page picture in visual slot 15 and
// hit-tested against row i of the page's rectangle table.
#pragma once
#include <cstdint>
#include <memory>

#include "screens/option_screen.h"

namespace velmora {

struct OptionRect {
  int16_t X, Y, W, H;
  bool Contains(int32_t x, int32_t y) const { return x >= X && x < X + W && y >= Y && y < Y + H; }
};

constexpr int32_t kOptionPagePictures[3] = {30002, 30003, 30004};
constexpr int32_t kOptionPageItems[3] = {15, 16, 27};
// Page 3's row 21 is a hole: never hovered, never drawn.
constexpr int32_t kOptionPage3Hole = 21;

// Row `item` of page `page` (0-2); null outside the table.
const OptionRect* OptionItemRect(int32_t page, int32_t item);
// The first row holding the point, -1 none (page 3's hole counts as none).
int32_t OptionItemAt(int32_t page, int32_t x, int32_t y);
// The slider track value of a cursor's client x: clamp(x - 457, 0, 192).
int32_t OptionSliderValue(int32_t x);

// The shared input of the pages (mouse hover, clicks, slider drags; keyboard moves).
class COptionPage : public COptionPageBase {
 public:
  COptionPage(OptionScreenState* owner, int32_t page) : COptionPageBase(owner), page_(page) {}
  int32_t Init() override;
  int32_t Input() override;
  void Draw() override;
  virtual void Activate(int32_t item) = 0;

 protected:
  virtual bool IsSlider(int32_t item) const = 0;
  virtual void SetSlider(int32_t item, int32_t v) = 0;
  virtual void DrawItems() = 0;
  virtual void OnDragEnd() {}
  virtual void EveryCall() {}
  void Switch(int32_t item, int16_t src_x, bool on);
  void Knob(int32_t item, int64_t offset);
  int32_t page_;
  int32_t drag_item_ = -1;
};

class COptionPage1 final : public COptionPage {
 public:
  explicit COptionPage1(OptionScreenState* owner) : COptionPage(owner, 0) {}
  void Activate(int32_t item) override;

 private:
  bool IsSlider(int32_t item) const override { return item == 6 || item == 7 || item == 14; }
  void SetSlider(int32_t item, int32_t v) override;
  void DrawItems() override;
};

class COptionPage2 final : public COptionPage {
 public:
  explicit COptionPage2(OptionScreenState* owner) : COptionPage(owner, 1) {}
  void Activate(int32_t item) override;

 private:
  bool IsSlider(int32_t) const override { return false; }
  void SetSlider(int32_t, int32_t) override {}
  void DrawItems() override;
};

class COptionPage3 final : public COptionPage {
 public:
  explicit COptionPage3(OptionScreenState* owner);
  void Activate(int32_t item) override;

  uint8_t VoiceSliderChanged = 0;
  int32_t DraggedCharacter = -1;

 private:
  bool IsSlider(int32_t item) const override;
  void SetSlider(int32_t item, int32_t v) override;
  void DrawItems() override;
  void OnDragEnd() override;
  void EveryCall() override;
  uint32_t calls_ = 0;
  int32_t applied_bgm_;
};

std::shared_ptr<COptionPageBase> MakeOptionPage(int32_t page, OptionScreenState* owner);

}  // namespace velmora
