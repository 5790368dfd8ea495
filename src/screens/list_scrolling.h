// What the two scrolled lists (the backlog and the scene index panel) share: the scroll bar's
// thumb drag with the page moves of a click on its track, and the repeat of a held list key.
#pragma once
#include <cstdint>

#include "script/script_host.h"

namespace velmora {

// A scroll thumb: its top on the track (0 at the track's top) and its height.
struct ScrollThumb {
  int32_t Y;
  int32_t Height;
};

// What a list's scroll bar moves. The list says where its thumb stands and does the moves in its
// own units (pixels of a canvas, rows of entries).
class ScrolledList {
 public:
  virtual ~ScrolledList() = default;
  // The thumb for the list's current top.
  virtual ScrollThumb Thumb() const = 0;
  // A click on the track above the thumb, below it.
  virtual void PageBack() = 0;
  virtual void PageForward() = 0;
  // The dragged thumb before the track's start, at or past its end (its top at or below the
  // track's length less its height), or between with its top at `thumb_y`.
  virtual void DragToStart() = 0;
  virtual void DragToEnd() = 0;
  virtual void DragTo(int32_t thumb_y) = 0;
};

// The thumb drag of a track at screen y `track_y`, `track_length` high.
class ThumbDrag {
 public:
  ThumbDrag(int32_t track_y, int32_t track_length) : track_y_(track_y), track_length_(track_length) {}
  bool Active() const { return active_; }
  // The dragged thumb's top on the track, kept on it once the cursor has moved it.
  int32_t ThumbY() const { return thumb_y_; }
  // A left click at screen y `y` on the track: above the thumb pages back, below it forward, on
  // it grabs the thumb where the cursor holds it.
  void Click(ScrolledList& list, int32_t y);
  // One frame of the drag with the cursor at screen y `y`: the thumb follows it while the left
  // button is held, else the drag ends.
  void Follow(ScrolledList& list, bool left_down, int32_t y);

 private:
  int32_t track_y_;
  int32_t track_length_;
  bool active_ = false;
  int32_t grab_ = 0;  // the cursor's distance below the thumb's top
  int32_t thumb_y_ = 0;
};

// The repeat of a held key: it acts on the first frame it is held, then on every `step`-th frame
// while it stays held. With `restart_on_change` another key taken up restarts the count (it acts
// at once); without, the count goes on from the key before.
class HeldKeyRepeat {
 public:
  HeldKeyRepeat(int32_t step, bool restart_on_change) : step_(step), restart_on_change_(restart_on_change) {}
  // One frame with `key` held (ActionNone: none, which ends the hold): whether it acts now.
  bool Tick(InputAction key);
  // The next act waits a whole step, as after an act (a list whose cursor the mouse moved).
  void Delay() { frames_ = 1; }
  // A frame in which the keys are not read: a wait under way runs on, never past due.
  void Idle() {
    if (frames_ % step_ != 0) ++frames_;
  }
  // The acts after the first since the hold began.
  int32_t Repeats() const { return repeats_; }

 private:
  int32_t step_;
  bool restart_on_change_;
  InputAction key_ = ActionNone;
  int32_t frames_ = 0;
  int32_t repeats_ = 0;
};

// The first of the list keys held, in the order up, down, page up, page down, home, end (up not
// read with `skip_up`); ActionNone without one.
InputAction HeldListKey(IScriptHost& in, bool skip_up);

}  // namespace velmora
