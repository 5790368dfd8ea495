#!/usr/bin/env bash
# The scene comes back whole in the real program on the sample game under Xvfb: a save from the
# save screen, five loads in a row from the load screen, then the save screen and the backlog
# opened and left, each compared pixel for pixel with the scene as first shown; then a quick
# save, asked first, whose thumbnail on the load screen is the scene, not the question; last the
# option screen over a message with a coloured word, which looks as before afterwards.
# Usage: scene_back_e2e.sh GAME_BINARY SAMPLE_DIR [SHOT_DIR]
set -u
. "$(dirname "$0")/e2e_lib.sh"
e2e_setup "$@"

cat >"$work/play.sh" <<'PLAY'
#!/usr/bin/env bash
set -u
. "$E2E_LIB"
e2e_start

# Pixels that differ at all between A.png and B.png, outside the click-wait icon (it turns
# through its frames on its own).
icon="rectangle 712,512 760,560"
differ() {
  convert "$WORK/$1.png" -fill black -draw "$icon" "$WORK/$1.m.png"
  convert "$WORK/$2.png" -fill black -draw "$icon" "$WORK/$2.m.png"
  compare -metric AE "$WORK/$1.m.png" "$WORK/$2.m.png" null: 2>&1 | cut -d' ' -f1
}
same() { [ "$(differ "$1" "$2")" = "0" ]; }
# The pointer parked where nothing lights up, so that screenshots of one scene compare equal.
park() { xdotool mousemove --window "$win" 400 200; }
# The message's voice has ended: the bar's small button (voice replay) is lit.
voice_done() { [ "$(pixel "$1" 70,572)" = "FFFFFF" ]; }
# Waits until NAME.png has shown the same picture for a second on the clock with the voice over
# (the text has finished appearing, the pointer's move has been drawn).
settle() {
  park
  at_rest "$1" "the screen did not settle: $1" "voice_done $1 && same $1 $1.still" 200
}
# NAME.png is the scene as first shown, pixel for pixel.
is_scene() {
  local n
  n=$(differ "$1" scene)
  [ "$n" = "0" ] || fail "$2: $n pixels differ from the scene"
}
# The save sheet's page tab (save mode, load mode).
save_screen() { [ "$(pixel "$1" 516,38)" = "C05050" ]; }
load_screen() { [ "$(pixel "$1" 516,38)" = "4080C0" ]; }

wait_title
click 660 258
wait_for story "no text after start" 'story_shown story' 200
settle scene

# A save in slot 1 from the save screen (F9), then back to the story.
key F9
wait_for save_screen "no save screen" 'save_screen save_screen'
screen_click 200 120
confirm save_question "the save of slot 1"
wait_file "$WORK/save/save001.sav"
wait_for saved "the save screen did not come back after the save" 'save_screen saved && ! asked saved'
still saved 800x600+0+0
screen_click 400 300 3
wait_for saved_back "the save screen did not go back to the story" '! save_screen saved_back && has_text saved_back'
settle saved_back
is_scene saved_back "back from the save screen"

# Five loads in a row from the load screen (F8); each gives the scene back.
for round in 1 2 3 4 5; do
  key F8
  wait_for "load_screen$round" "no load screen ($round)" "load_screen load_screen$round"
  screen_click 200 120
  confirm "load_question$round" "the load of slot 1 ($round)"
  wait_for "loaded$round" "no story after load $round" "! load_screen loaded$round && has_text loaded$round" 200
  settle "loaded$round"
  is_scene "loaded$round" "load $round"
done

# The save screen opened and left: the scene, not a black screen.
key F9
wait_for save_again "no save screen after the loads" 'save_screen save_again'
still save_again 800x600+0+0
screen_click 400 300 3
wait_for save_left "the save screen did not go back after the loads" '! save_screen save_left && has_text save_left'
settle save_left
is_scene save_left "back from the save screen after five loads"

# The backlog opened and left: background, name plate and message window all back.
click 140 585
wait_for backlog "no backlog" '[ "$(pixel backlog 777,300)" = "8090C0" ]'
still backlog 800x600+0+0
screen_click 300 560
wait_for backlog_left "the backlog did not close" '[ "$(pixel backlog_left 777,300)" != "8090C0" ] && has_text backlog_left'
settle backlog_left
is_scene backlog_left "back from the backlog after five loads"

# A quick save (F2), asked first: its thumbnail is the scene, not the question box.
park
key F2
confirm quick_question "the quick save"
wait_file "$WORK/save/save901.sav"
settle quick_back
is_scene quick_back "after the quick save"
key F8
wait_for quick_load_screen "no load screen for the quick save" 'load_screen quick_load_screen'
screen_click 750 60  # the Quick tab
# The Quick page: slot 1's label (Quick01:) in place of the first page's (01:).
labels=250x80+136+90
labels_changed() {
  [ "$(convert "$WORK/$1.png" "$WORK/quick_load_screen.png" -crop "$labels" +repage miff:- 2>/dev/null |
    compare -metric AE -fuzz 8% - null: 2>&1 | cut -d' ' -f1)" -gt 20 ]
}
wait_for quick_page "no Quick page on the load screen" 'labels_changed quick_page'
park
still quick_page 800x600+0+0
# Slot 1's thumbnail against the scene and against the question, each shrunk to 96 x 72; the
# top third, under the newest-save marker, is left out.
convert "$WORK/quick_page.png" -crop 96x72+38+94 +repage -crop 96x48+0+24 +repage "$WORK/thumb.png"
for s in scene quick_question; do
  convert "$WORK/$s.png" -filter Box -resize '96x72!' -crop 96x48+0+24 +repage "$WORK/${s}_thumb.png"
done
rmse() { compare -metric RMSE "$WORK/$1.png" "$WORK/$2.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/'; }
to_scene=$(rmse thumb scene_thumb)
to_question=$(rmse thumb quick_question_thumb)
echo "thumbnail: $to_scene from the scene, $to_question from the question"
awk -v s="$to_scene" 'BEGIN { exit !(s < 0.03) }' || fail "the quick save's thumbnail is not the scene ($to_scene)"
awk -v s="$to_scene" -v q="$to_question" 'BEGIN { exit !(s < q) }' || fail "the quick save's thumbnail is nearer the question"

# The option screen from the system menu over the next message, which has a coloured word: after
# it the message looks as before, the word still in its colour.
screen_click 400 300 3
wait_for quick_left "the load screen did not go back" '! load_screen quick_left && has_text quick_left'
settle quick_left
click 400 250
red() { convert "$WORK/$1.png" -crop "$text_area" +repage -fx 'r > 0.8 && g < 0.7 && b < 0.7' -format '%[fx:round(mean*w*h)]' info:; }
wait_for coloured_shown "no coloured word in the second message" '[ "$(red coloured_shown)" -gt 20 ]' 200
settle coloured
red=$(red coloured)
[ "${red:-0}" -gt 20 ] || fail "no coloured word in the second message"
click 670 585
wait_for menu "no system menu" '[ "$(pixel menu 310,330)" = "162442" ]'
screen_click 400 155
wait_for options "no option screen" '[ "$(pixel options 150,545)" = "1A2438" ]'
still options 800x600+0+0
screen_click 676 570
wait_for menu_again "the option screen did not go back to the system menu" '[ "$(pixel menu_again 310,330)" = "162442" ]'
screen_click 400 305
wait_for menu_closed "the system menu did not close" '[ "$(pixel menu_closed 310,330)" != "162442" ]'
settle after_options
n=$(differ after_options coloured)
[ "$n" = "0" ] || fail "after the options: $n pixels differ from the message before"
e2e_end "$WORK"/scene.png "$WORK"/loaded5.png "$WORK"/save_left.png "$WORK"/backlog_left.png \
  "$WORK"/quick_page.png "$WORK"/coloured.png "$WORK"/after_options.png
PLAY
e2e_run
