#!/usr/bin/env bash
# The rewinds in the real program on the sample game under Xvfb, played from the title: a jump
# back from a backlog record to its message, back to the previous choice after taking the branch,
# and, once the story has been read through with Ctrl held, a skip to the next choice from the
# first message of a new game. Each landing is checked on screenshots against the message window's
# text or the choice menu's item boxes as first shown. The system data (save000.sav) after a jump
# back whose replay passes a global's arithmetic is that of the same play without the jump, byte
# for byte, but for what a second pass of live play moves on.
# Usage: rewinds_e2e.sh GAME_BINARY SAMPLE_DIR [SHOT_DIR]
set -u
. "$(dirname "$0")/e2e_lib.sh"
e2e_setup "$@"

cat >"$work/play.sh" <<'PLAY'
#!/usr/bin/env bash
set -u
. "$E2E_LIB"
e2e_start


# The choice menu: its two item boxes at the top of the screen over the story.
choice_shown() {
  [ "$(pixel "$1" 160,130)" = "667193" ] && [ "$(pixel "$1" 160,188)" = "667193" ] &&
    [ "$(pixel "$1" 300,120)" = "141E3B" ] && [ "$(pixel "$1" 300,200)" = "141E3B" ]
}

wait_title
click 660 258
wait_for story "no text after start" 'story_shown story' 200
settled msg1
click 400 250
next_message msg1 msg2 "the click did not go on to the second message"
same msg2 msg1 "$words" && fail "the click did not go on to the second message"
click 400 250
next_message msg2 msg3 "the click did not go on to the third message"
same msg3 msg2 "$words" && fail "the click did not go on to the third message"

# (0) The baseline: this play left to the title (F7, confirmed), which writes save000.sav; the
# mornings seen (global 90, raised once in the first scene) count 1.
mornings() { od -An -tu4 -j $((0x20C0 + 90 * 4)) -N4 "$1" | tr -d ' '; }
to_title() {
  key F7
  confirm "$1_question" "the return to the title ($1)"
  wait_for "$1" "no title after the return ($1)" "title_ready $1" 300
}
to_title base_title
cp "$WORK/save/save000.sav" "$WORK/base.sav" || fail "no save000.sav after the return to the title"
[ "$(mornings "$WORK/base.sav")" = "1" ] || fail "the baseline counts $(mornings "$WORK/base.sav") mornings, not 1"
# The same play again, to the third message: live play passes the count a second time.
click 660 258
wait_for story_b "no text after the second start" 'story_shown story_b' 200
settled msg1_b
click 400 250
next_message msg1_b msg2_b
click 400 250
next_message msg2_b msg3_b
same msg3_b msg3 "$words" || fail "the second play's third message is not the third one"

# (1) The backlog by its key; the record of the second message under the cursor (lit), End asks
# for the jump back, Enter confirms: the story stands at that message again, as first shown.
key BackSpace
wait_for backlog "no backlog" '[ "$(pixel backlog 777,300)" = "8090C0" ]'
unlit=$(pixel backlog 700,380)
hover 300 405 backlog_lit "the second message's record is not lit under the cursor" '[ "$(pixel backlog_lit 700,380)" != "$unlit" ]'
key End
confirm jump_question "the jump back from the backlog"
wait_for jumped "the jump back did not land on the second message" \
  '[ "$(pixel jumped 777,300)" != "8090C0" ] && has_text jumped && same jumped msg2 "$words"' 200
settled jumped_settled
same jumped_settled msg2 "$words" || fail "the message after the jump back is not the second one"
# The speaker's name plate comes back with the message.
plate=$(pixel msg2 20,360)
[ "$(pixel jumped_settled 20,360)" = "$plate" ] || fail "no name plate after the jump back ($(pixel jumped_settled 20,360), wanted $plate)"

# (0) The jump back's replay ran the first scene again from its title, over the count. Its
# system data is the baseline's, byte for byte, except for what the second live pass moved on:
# the count (2) and the automatic save ring's next place (the second scene title's save).
to_title jump_title
cp "$WORK/base.sav" "$WORK/expected.sav"
printf '\002\000\000\000' | dd of="$WORK/expected.sav" bs=1 seek=$((0x20C0 + 90 * 4)) conv=notrunc 2>/dev/null
printf '\002' | dd of="$WORK/expected.sav" bs=1 seek=$((0x230A)) conv=notrunc 2>/dev/null
cmp -s "$WORK/save/save000.sav" "$WORK/expected.sav" ||
  fail "save000.sav after the jump back is not the baseline's (count $(mornings "$WORK/save/save000.sav")): $(cmp -l "$WORK/save/save000.sav" "$WORK/expected.sav" | head -5 | tr '\n' ' ')"
# A new game to its second message, where the backlog holds what it held after the jump back.
click 660 258
wait_for story_c "no text after the third start" 'story_shown story_c' 200
settled msg1_c
click 400 250
next_message msg1_c msg2_c
same msg2_c msg2 "$words" || fail "the third play's second message is not the second one"

# Again from the bar's LOG button, now by a double click on the first message's record.
click 140 585
wait_for backlog2 "no backlog from the LOG button" '[ "$(pixel backlog2 777,300)" = "8090C0" ]'
# The record below the scene title's, which stays unlit.
unlit=$(pixel backlog2 700,400)
title_row=$(pixel backlog2 700,320)
hover 300 400 backlog2_lit "the first message's record is not lit under the cursor" \
  '[ "$(pixel backlog2_lit 700,400)" != "$unlit" ] && [ "$(pixel backlog2_lit 700,320)" = "$title_row" ]'
# The two presses back to back: the program counts a double click by when it reads the presses,
# once a frame, and a frame of a slowed program between them would make them two single clicks.
xdotool click --repeat 2 --delay 0 1
confirm jump2_question "the jump back by a double click"
wait_for jumped2 "the jump back by a double click did not land on the first message" \
  '[ "$(pixel jumped2 777,300)" != "8090C0" ] && has_text jumped2 && same jumped2 msg1 "$words"' 200

# (2) Through the story with Ctrl held (every message passed and marked read) to the choice menu.
xdotool keydown --window "$win" Control_L
wait_for choice "no choice menu after the skip with Ctrl" 'choice_shown choice' 900
xdotool keyup --window "$win" Control_L
# The menu's slide-in over: the boxes unchanged for a second.
wait_menu choice_ready
choice_shown choice_ready || fail "the choice menu did not settle"
cp "$WORK/choice_ready.png" "$WORK/choice.png"

# (2) The left way taken, then back to the previous choice (F3, confirmed): the menu again, over
# the question as first shown.
screen_click 415 130
# Off the menu's rows, which light under the cursor, for the comparison with the menu as first shown.
xdotool mousemove --window "$win" 400 300
wait_for left "no message after the left way was taken" 'has_text left && ! choice_shown left && ! same left choice "$words"' 100
settled left_settled
key F3
confirm back_question "back to the previous choice"
wait_for back_choice "back to the previous choice did not land at the choice menu" \
  'choice_shown back_choice && same back_choice choice "$boxes" && same back_choice choice "$words"' 200

# (3) To the title (F7, confirmed) and a new game; from its first message, read before, the skip
# to the next choice (F4, confirmed) passes every message read with Ctrl and stops at the menu.
wait_menu back_choice_ready
key F7
confirm title_question "the return to the title"
wait_for title_again "no title after the return" 'title_ready title_again' 300
click 660 258
wait_for story_again "no text after the second start" 'story_shown story_again' 200
settled again_msg1
same again_msg1 msg1 "$words" || fail "the new game does not start at the first message"
key F4
confirm skip_question "the skip to the next choice"
wait_for skipped "the skip to the next choice did not land at the choice menu" \
  'choice_shown skipped && same skipped choice "$boxes" && same skipped choice "$words"' 600

e2e_end
PLAY
e2e_run
