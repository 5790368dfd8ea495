#!/usr/bin/env bash
# A run of the real program killed after its ring saves costs none of them. A first play makes the
# automatic save of the first scene title and a quick save at the first message, and quits (its
# save000.sav holds the rings' next places). A second play makes the next automatic save and a
# quick save at the second message and is killed (SIGKILL: save000.sav still holds the first
# play's places). A third play's automatic save goes after the newest on disk, quick load (F1)
# opens the second play's quick save (its message on screen), and its own quick save goes after
# it; no ring save of the earlier plays is written over.
# Usage: rings_e2e.sh GAME_BINARY SAMPLE_DIR [SHOT_DIR]
set -u
. "$(dirname "$0")/e2e_lib.sh"
e2e_setup "$@"

cat >"$work/play.sh" <<'PLAY'
#!/usr/bin/env bash
set -u
. "$E2E_LIB"
save=$WORK/save
# The text area without the click-wait icon at its right end, which blinks.
words=636x120+74+440

new_game() {
  wait_for "$1_title" "no title menu ($1)" "title_ready $1_title" 400
  # A new window under a pointer that may not move: moved first, so the title takes the click.
  screen_click 660 258
  wait_for "$1_story" "no text after start ($1)" "story_shown $1_story" 200
}
quick_save() {
  key F2
  confirm "$1_question" "the quick save ($1)"
  wait_file "$save/$2"
  # The save is whole once its companion has its name.
  wait_file "$save/${2%.sav}.dat"
  wait_ready "$1_saved"
}

# (1) The first play: automatic save 801, quick save 901 at the first message; a clean quit.
e2e_start
new_game first
wait_file "$save/save801.sav"
settled first_msg1
quick_save first save901.sav
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
[ "$(od -An -tu1 -j $((0x230A)) -N2 "$save/save000.sav" | tr -s ' ')" = " 1 1" ] ||
  fail "the first play's save000.sav does not hold the rings' next places 1 and 1"

# (2) The second play: automatic save 802, then the second message and quick save 902; killed.
e2e_start
new_game second
wait_file "$save/save802.sav"
settled second_msg1
click 400 250
next_message second_msg1 second_msg2 "the click did not go on to the second message"
quick_save second save902.sav
kill -KILL "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
(cd "$save" && md5sum save801.sav save801.dat save802.sav save802.dat save901.sav save901.dat save902.sav \
  save902.dat) >"$WORK/rings.md5"

# (3) The third play: its automatic save after 802, F1 back at the second message (902, not 901),
# its quick save after 902.
e2e_start
new_game third
until_held 60 '[ -f "$save/save803.sav" ]' ||
  fail "the third play's automatic save did not go after the newest (save803.sav missing)"
settled third_msg1
key F1
confirm third_load_question "the quick load"
wait_for third_loaded "no story after the quick load" 'has_text third_loaded && same third_loaded second_msg2 "$words"' 200
settled third_loaded_settled
same third_loaded_settled second_msg2 "$words" || fail "quick load did not open the newest quick save (save902.sav)"
quick_save third save903.sav
(cd "$save" && md5sum --quiet -c "$WORK/rings.md5") >"$WORK/rings.check" 2>&1 ||
  fail "a ring save of the earlier plays was written over: $(cat "$WORK/rings.check")"
e2e_end "$WORK"/second_msg2.png "$WORK"/third_loaded_settled.png
PLAY
e2e_run
