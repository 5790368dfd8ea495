#!/usr/bin/env bash
# The movies of the sample game in the real program under Xvfb, played from the title: through the
# story with Ctrl held to the choice, the left way, then the full-screen movie over the window and
# the event movie on the background behind the next message, each checked on screenshots against
# the colours it was made of; the missing and the broken movie after it (full screen and on the
# background) logged and passed over, the story going on to its last scene. Then, at the title,
# the CG gallery's first group shows the event picture the skip passed as seen, at 3 %.
# Usage: movies_e2e.sh GAME_BINARY SAMPLE_DIR [SHOT_DIR]
set -u
. "$(dirname "$0")/e2e_lib.sh"
e2e_setup "$@"

cat >"$work/play.sh" <<'PLAY'
#!/usr/bin/env bash
set -u
. "$E2E_LIB"
e2e_start

logged() { grep -c -F "$1" "$WORK/game.log"; }

wait_title
click 660 258
wait_for story "no text after start" 'story_shown story' 200

# Through the story with Ctrl held to the choice; the left way.
xdotool keydown --window "$win" Control_L
wait_for choice "no choice menu after the skip with Ctrl" 'choice_shown choice' 900
xdotool keyup --window "$win" Control_L
wait_menu choice_ready
screen_click 415 130
xdotool mousemove --window "$win" 400 300
wait_for left "no message after the left way" 'has_text left && ! choice_shown left' 100
wait_ready left_ready

# The full-screen movie (320 x 240, drawn over the whole window): its flat colours at the middle
# and in a corner of the window, where the story showed none of them.
movie_colours="203070 307040 703020 C0A040"
near left 400,300 24 $movie_colours && fail "the story already shows a movie colour"
click 400 250
wait_for movie "no full-screen movie" "near movie 400,300 24 $movie_colours && near movie 40,560 24 $movie_colours" 100

# The event movie behind the next message: its flat top half and its bottom colour around the
# message window.
event_colours="3060A0 5080C0 80A0D0"
wait_for event_movie "no event movie on the background" \
  "has_text event_movie && near event_movie 400,100 24 $event_colours && near event_movie 700,330 24 204030" 200
[ "$(logged 'ムービー')" = "0" ] || fail "a movie failure was logged before the missing and broken movies"

# The missing and the broken movie pass with a logged failure each; the last scene's message
# follows on its own background.
click 400 250
wait_for last_scene "no last scene after the missing and broken movies" \
  "has_text last_scene && ! near last_scene 400,100 24 $event_colours" 200
for name in 'MOV00002.mpg' 'MOV00003.mpg'; do
  [ "$(logged "$name")" -ge 1 ] || fail "no log line for the full-screen movie $name"
done
[ "$(logged 'ムービー再生に失敗')" = "2" ] || fail "not two event movie failures logged: $(logged 'ムービー再生に失敗')"

# To the title; the CG gallery's first group: one of its thirty pictures seen, 3 %: the ones digit
# alone, no tens digit, and the percent sign after the figure (its top row: two dots, a gap, one).
wait_ready last_scene_ready
key F7
wait_for title_question "no question for the return to the title" "asked title_question" 80
key Return
wait_for title_again "no title after the return" 'at_title title_again' 300
click 660 408
wait_extras extras
click 660 258
wait_for gallery_select "no gallery selection" '[ "$(pixel gallery_select 760,592)" = "2A3A60" ] && [ "$(pixel gallery_select 350,190)" != "141C30" ]' 200
click 200 150
wait_for gallery_group "no gallery page" '[ "$(pixel gallery_group 410,55)" = "E0A040" ]' 200
still gallery_group 800x600+0+0
[ "$(bright gallery_group 40x74+204+505)" -gt 100 ] || fail "no ones digit in the completion figure"
[ "$(bright gallery_group 40x74+164+505)" -lt 20 ] || fail "a tens digit in the completion figure of 3 %"
[ "$(pixel gallery_group 269,525)" = "F0E0A0" ] || fail "no percent sign's top left dot: $(pixel gallery_group 269,525)"
[ "$(pixel gallery_group 277,525)" != "F0E0A0" ] || fail "the percent sign is drawn as a box"

e2e_end
PLAY
e2e_run
