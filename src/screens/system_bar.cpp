// The button bar: hit test and the parts it sets every frame.
#include "screens/system_bar.h"

#include <cstring>

#include "graphics/parts_table.h"

namespace velmora {

// Keeps the bar's state in one shared record, finds the button under a point and rebuilds the
// bar's parts from that state. The button number 0 to 8 ties these together: the hit test returns
// it, and it indexes Enabled and kSystemBarActions and is the offset from kSmallPart. A changed
// flag shows at the next DrawSystemBar.
SystemBarStateRecord SystemBarState = {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 0, 0, 1};

const InputAction kSystemBarActions[kSystemBarButtons] = {
    ActionReplayVoice, ActionBacklog, ActionSkip, ActionAuto, ActionQuickSave,
    ActionQuickLoad,   ActionSave,    ActionLoad, ActionSystemMenu};

namespace {

SystemBarCursorFn g_cursor = nullptr;

constexpr int32_t kBarTop = 570;
constexpr int32_t kBarHeight = 30;
constexpr int32_t kSmallLeft = 68;
constexpr int32_t kSmallWidth = 38;
constexpr int32_t kButtonLeft = 106;
constexpr int32_t kButtonWidth = 76;
constexpr int kGlowPart = 1672;
constexpr int kSmallPart = 1674;
constexpr int kSystemSheetSlot = 9;

}  // namespace

void ResetSystemBarState() { SystemBarState = {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 0, 0, 1}; }

void SetSystemBarCursor(SystemBarCursorFn cursor) { g_cursor = cursor; }

// Enabled is not looked at: a grey button still returns its number, so the caller must check it.
// The buttons touch without gaps from x 68 to 713; x = 200 falls in button 2, which covers 182 to
// 257.
int32_t SystemBarHitTestAt(int32_t x, int32_t y) {
  if (!SystemBarState.Visible || !SystemBarState.HitTestOn) return -1;
  if (y < kBarTop || y >= kBarTop + kBarHeight) return -1;
  if (x >= kSmallLeft && x < kSmallLeft + kSmallWidth) return 0;
  for (int32_t n = 1; n <= 8; ++n) {
    const int32_t left = kButtonLeft + kButtonWidth * (n - 1);
    if (x >= left && x < left + kButtonWidth) return n;
  }
  return -1;
}

int32_t SystemBarHitTest() {
  int32_t x = 0, y = 0;
  if (!g_cursor || !g_cursor(&x, &y)) return -1;
  return SystemBarHitTestAt(x, y);
}

void DrawSystemBar(int32_t hovered) {
  if (!SystemBarState.Visible) {
    for (int i = kSystemBarFirst; i <= kSystemBarLast; ++i) ClearPart(i);
    return;
  }
  SetPart(kSmallPart, kSmallWidth, kBarHeight, kSmallLeft, kBarTop, kSystemSheetSlot, 0, 0);
  for (int32_t n = 1; n <= 8; ++n) {
    PartRecord& p = PartsTable[static_cast<size_t>(kSmallPart + n)];
    // The whole record is cleared first, so nothing left from an earlier use of the part remains.
    std::memset(&p, 0, sizeof(p));
    p.used = 1;
    p.A = p.R = p.G = p.B = 255;
    p.scaleX = p.scaleY = 100.0f;
    p.pivotX = kButtonWidth / 2;
    p.pivotY = kBarHeight / 2;
    p.x = static_cast<int16_t>(kButtonLeft + kButtonWidth * (n - 1));
    p.y = kBarTop;
    p.width = kButtonWidth;
    p.height = kBarHeight;
    p.slot = kSystemSheetSlot;
    // The small button takes the sheet's first 38 pixels; button 3 starts at 38 + 152 = 190.
    p.srcX = static_cast<int16_t>(38 + kButtonWidth * (n - 1));
    p.srcY = n == hovered ? kBarHeight : 0;
  }
  // Set after the loop so that the active image wins over the hover image.
  if (SystemBarState.SkipOn) PartsTable[kSmallPart + 2].srcY = 60;
  if (SystemBarState.AutoOn) PartsTable[kSmallPart + 3].srcY = 60;
  if (!SystemBarState.Enabled[0]) PartsTable[kSmallPart].srcY = kBarHeight;
  for (int32_t n = 0; n < kSystemBarButtons; ++n) {
    if (SystemBarState.Enabled[n]) continue;
    PartRecord& p = PartsTable[static_cast<size_t>(kSmallPart + n)];
    p.R = p.G = p.B = 160;
  }
  ClearPart(kGlowPart);
  if (hovered >= 0 && hovered < kSystemBarButtons) {
    PartRecord& glow = PartsTable[kGlowPart];
    // Copied last, so the glow has the button's final image and grey tint.
    glow = PartsTable[static_cast<size_t>(kSmallPart + hovered)];
    glow.effect = 21;
    glow.A = 32;
  }
}

void HideSystemBar() {
  // Cleared before the draw call, which then takes its clearing branch.
  SystemBarState.Visible = 0;
  DrawSystemBar(-1);
}

void ClearSystemBarModes() {
  SystemBarState.AutoOn = 0;
  SystemBarState.SkipOn = 0;
}

}  // namespace velmora
