#!/usr/bin/env bash
# A whole round of the sample game from the title in the real program under Xvfb, with the default
# options (no captions, so the backlog's scene index lays its glyphs out from the system glyph
# pool's first part): the index with its one title, shown whole; the choice taken by a click that
# comes with the pointer's move after the keys lit the other item; one click while the last
# message is still appearing only completes it; after the round, the index with all six titles.
# Each row is checked on the screenshot: its text white (yellow when lit), right-aligned at x 770,
# as wide as its title.
# Usage: scene_round_e2e.sh GAME_BINARY SAMPLE_DIR [SHOT_DIR]
set -u
. "$(dirname "$0")/e2e_lib.sh"
e2e_setup "$@"

cat >"$work/play.sh" <<'PLAY'
#!/usr/bin/env bash
set -u
. "$E2E_LIB"

# ---- A whole round of the sample game ----
e2e_start
wait_title
start_game
wait_for story "no text after start" 'story_shown story' 200
settled msg1

# The index with the one title so far.
open_index one
check_index one_index 8
close_index one

# With Ctrl held to the choice.
xdotool keydown --window "$win" Control_L
wait_for choice "no choice menu after the skip with Ctrl" 'choice_shown choice' 900
xdotool keyup --window "$win" Control_L
xdotool mousemove --window "$win" 400 300
wait_menu choice_ready
# Down twice lights the second item (the right way); the pointer then moves onto the first (the
# left way) and clicks in one step: the left way is taken at once.
key Down
wait_for choice_key "the first Down did not light an item" '! same choice_key choice_ready "$boxes"' 30
key Down
wait_for choice_lit "the keys did not light the second item" \
  '! same choice_lit choice_ready 510x56+160+160 && same choice_lit choice_ready 510x56+160+102' 30
xdotool mousemove --window "$win" 415 130 click 1
wait_for way "the click that came with the pointer's move onto the first item was lost" \
  'has_text way && ! choice_shown way' 30
settled way_settled
# The left way's line ("左の道には花が咲いていたよ。", 14 cells) is a cell longer than the right
# way's: its ink is some 317 pixels wide, the right way's some 294.
box=$(colour_box way_settled 648x40+74+440 white)
geometry=${box#* }
w=${geometry%%x*}
[ "$w" -gt 305 ] || fail "the right way was taken, not the left one the click landed on ($w pixels of text)"

# On to the event movie's message, then the last message: one click while it still appears.
click 400 250
event_colours="3060A0 5080C0 80A0D0"
wait_for event_msg "no message over the event movie" \
  "has_text event_msg && near event_msg 400,100 24 $event_colours" 300
settled event_settled
click 400 250
# The first glyph's cell: empty once the page has turned, then the last message's first glyph.
first_glyph=40x30+74+444
until_held 60 'shot typing; [ "$(bright typing $first_glyph)" -lt 10 ]' || fail "the page did not turn after the event movie's message"
# The message window over the scene (the street's bright label lies in the first glyph's cell
# before the window comes): its top border brighter than the scene above it and the box below.
window_up() {
  local above line below
  above=$(pixel "$1" 300,396) line=$(pixel "$1" 300,400) below=$(pixel "$1" 300,404)
  [ $((16#${line:4:2})) -gt $((16#${above:4:2} + 40)) ] && [ $((16#${line:4:2})) -gt $((16#${below:4:2} + 40)) ]
}
# The game runs in slices from here, one screenshot long, and is stopped while each checked
# screenshot is taken and checked, so that it cannot write the text out while a slow machine
# checks: once the first glyph stands, the click is given with the game still stopped, and it
# reads the click in its next frame, before it places more glyphs.
started=$SECONDS
kill -STOP "$pid"
until shot typing && window_up typing && [ "$(bright typing $first_glyph)" -gt 20 ]; do
  [ $((SECONDS - started)) -lt 120 ] || { kill -CONT "$pid"; fail "no last message"; }
  kill -CONT "$pid"
  shot typing_slice
  kill -STOP "$pid"
done
xdotool click 1
kill -CONT "$pid"
# The story standing at a message's wait, then again once the game has drawn a later frame of it.
settled last_a
icon_turned last_b_later last_a
settled last_b
if ! waiting typing; then
  # The click came while the text still appeared: it writes the text out whole, and the message
  # waits for the next click.
  same last_a last_b "$words" || fail "the last message did not stand after one click while it appeared"
  same last_a msg1 "$words" && fail "one click while the last message appeared went on to the restart's first message"
  # The next click goes on: the story starts again at its first message.
  click 400 250
else
  # The text stood whole, at its wait, when the click came (it was written out within one slice):
  # the click rightly reads on. The message display's unit test makes the check every run.
  echo "note: the click came at the last message's wait: the click while it appears not checked this run"
fi
wait_for restart "the story did not start again after the last message" 'has_text restart && same restart msg1 "$words"' 200
settled restart_settled

# After the round: six titles, the choice's among them.
open_index round
check_index round_index 8 10 8 4 8 8
# Under the pointer a row lights in yellow, whole.
xdotool mousemove --window "$win" 600 $((60 + 28 * 2 + 12))
until_held 30 'shot round_lit; why=$(row_whole round_lit 2 8 yellow)' ||
  fail "the row under the pointer is not lit whole: $why"
close_index round
e2e_end
PLAY
e2e_run
