#!/usr/bin/env bash
# A scene replay chosen from the title in the real program on the sample game under Xvfb: a new
# game read through with Ctrl held to the choice (its first scene marks itself seen), the return to
# the title, then extras, scene replay, the last category: its first tile open and the second
# locked at 50 %; the first tile chosen and confirmed replays the first scene from its first
# message on its background, with the save buttons of the bar off, and at the scene's end the
# category page comes back. Each step is checked on screenshots.
# Usage: replay_e2e.sh GAME_BINARY SAMPLE_DIR [SHOT_DIR]
set -u
. "$(dirname "$0")/e2e_lib.sh"
e2e_setup "$@"

cat >"$work/play.sh" <<'PLAY'
#!/usr/bin/env bash
set -u
. "$E2E_LIB"
e2e_start

# The category page: its return button, and tile K's colour (column K mod 3, row K div 3) at a
# point of its picture that the label leaves free.
category_page() { [ "$(pixel "$1" 760,592)" = "2A3A60" ] && [ "$(pixel "$1" 410,55)" = "E0A040" ]; }
tile() { pixel "$1" "$((364 + 142 * ($2 % 3) + 100)),$((90 + 110 * ($2 / 3) + 80))"; }
# A tile dimmed or lit: grey, the open scene's picture; blue-grey, the locked tile.
open_tile() { case "$(tile "$1" "$2")" in 505050 | 2[89A-F]2[89A-F]2[89A-F]) true ;; *) false ;; esac; }

wait_title
click 660 258
wait_for story "no text after start" 'story_shown story' 200
settled first_message
scene_bg=$(pixel first_message 200,100)

# Through the story with Ctrl held to the choice (the first scene passed), then to the title.
xdotool keydown --window "$win" Control_L
wait_for choice "no choice menu after the skip with Ctrl" 'choice_shown choice' 900
xdotool keyup --window "$win" Control_L
wait_menu choice_ready
key F7
wait_for title_question "no question for the return to the title" "asked title_question" 80
key Return
wait_for title_again "no title after the return" 'at_title title_again' 300

# Extras, scene replay, the last category (the right column's third button).
click 660 408
wait_extras extras
click 660 308
wait_for replay_select "no scene replay selection" '[ "$(pixel replay_select 760,592)" = "2A3A60" ]' 200
screen_click 590 378
xdotool mousemove --window "$win" 250 300
wait_for category "no category page" 'category_page category' 200
still category 800x600+0+0
open_tile category 0 || fail "the first scene's tile is locked: $(tile category 0)"
open_tile category 1 && fail "the second tile is open: $(tile category 1)"
# 50 %: the tens and the ones digit, no hundreds (right of the label's DONE).
[ "$(bright category 40x74+164+505)" -gt 100 ] && [ "$(bright category 40x74+204+505)" -gt 100 ] &&
  [ "$(bright category 18x74+146+505)" -lt 20 ] || fail "the completion figure is not two digits"

# The first tile, confirmed: the first scene replays from its first message, on its background.
screen_click 428 138
wait_for replay_question "no question before the replay" "asked replay_question" 80
key Return
wait_for replay "no replayed scene" 'story_shown replay' 300
settled replay_message
same replay_message first_message "$words" || fail "the replay does not start at the first message"
[ "$(pixel replay_message 200,100)" = "$scene_bg" ] || fail "the replay's background is not the first scene's"
# No saving in a replay: the bar's save buttons look unlike the story's.
same replay_message first_message 240x20+330+570 8 && fail "the bar's save buttons are not switched off in the replay"

# Read through with Ctrl held: at the first scene's end the category page comes back, the first
# tile still open.
xdotool keydown --window "$win" Control_L
wait_for category_again "no category page after the replayed scene" 'category_page category_again' 600
xdotool keyup --window "$win" Control_L
still category_again 800x600+0+0
open_tile category_again 0 || fail "the first tile is not open after the replay: $(tile category_again 0)"
choice_shown category_again && fail "the replay ran on past its scene"

e2e_end
PLAY
e2e_run
