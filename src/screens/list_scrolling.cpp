// The shared scroll bar drag and held-key repeat of the scrolled lists.
#include "screens/list_scrolling.h"

namespace velmora {

// Turns cursor positions and held keys into list moves. Click pages the list or grabs the thumb,
// Follow then drags it until the button is up, and HeldKeyRepeat picks the frames on which a held
// key acts.
void ThumbDrag::Click(ScrolledList& list, int32_t y) {
  const int32_t ty = y - track_y_;
  const ScrollThumb t = list.Thumb();
  if (ty < t.Y) {
    list.PageBack();
  } else if (ty >= t.Y + t.Height) {
    list.PageForward();
  } else {
    active_ = true;
    grab_ = ty - t.Y;
    thumb_y_ = t.Y;
  }
}

void ThumbDrag::Follow(ScrolledList& list, bool left_down, int32_t y) {
  if (!left_down) {
    active_ = false;
    return;
  }
  const ScrollThumb t = list.Thumb();
  // Subtracting the grab offset stops the thumb jumping to the cursor: track at 100, grabbed 10
  // down, cursor at 150 gives 40.
  thumb_y_ = y - track_y_ - grab_;
  if (thumb_y_ < 0) {
    thumb_y_ = 0;
    list.DragToStart();
  } else if (thumb_y_ >= track_length_ - t.Height) {
    thumb_y_ = track_length_ - t.Height;
    list.DragToEnd();
  } else {
    list.DragTo(thumb_y_);
  }
}

bool HeldKeyRepeat::Tick(InputAction key) {
  if (key == ActionNone) {
    key_ = ActionNone;
    frames_ = repeats_ = 0;
    return false;
  }
  if (restart_on_change_ && key != key_) frames_ = repeats_ = 0;
  key_ = key;
  // With step 11 a steady hold acts at counts 0, 11 and 22.
  const bool acts = frames_ % step_ == 0;
  if (acts && frames_ > 0) ++repeats_;
  ++frames_;
  return acts;
}

InputAction HeldListKey(IScriptHost& in, bool skip_up) {
  if (!skip_up && in.IsDown(ActionUp)) return ActionUp;
  for (InputAction a : {ActionDown, ActionPageUp, ActionPageDown, ActionHome, ActionEnd})
    if (in.IsDown(a)) return a;
  return ActionNone;
}

}  // namespace velmora
