#!/usr/bin/env bash
# Saves and loads in the real program on the sample game under Xvfb: a new game from the title,
# the save screen from its key with the story's thumbnail in the slot just saved, back to the
# story, the load screen, loading that slot back into the story, then a quick save and a quick
# load. Screenshots of each screen are checked at pixels their pictures fix.
# Usage: saves_e2e.sh GAME_BINARY SAMPLE_DIR [SHOT_DIR]
set -u
. "$(dirname "$0")/e2e_lib.sh"
e2e_setup "$@"

cat >"$work/play.sh" <<'PLAY'
#!/usr/bin/env bash
set -u
. "$E2E_LIB"
e2e_start

spread() { convert "$WORK/$1.png" -crop "$2" +repage -colorspace Gray -format '%[fx:round(standard_deviation*1000)]' info:; }

wait_title
click 660 258
wait_for story "no text after start" 'story_shown story' 200
sleep 1.5

# The save screen (F9): page 1's tab in the save sheet's colour; slot 1 empty.
key F9
wait_for save_screen "no save screen" '[ "$(pixel save_screen 516,38)" = "C05050" ]'
screen_click 200 120
confirm save_question "the save of slot 1"
# Saved: the story's thumbnail in slot 1 (not the plain frame behind it).
wait_for saved "no thumbnail in the slot just saved" '[ "$(spread saved 96x72+38+94)" -gt 20 ]'
[ -f "$WORK/save/save001.sav" ] || fail "no save001.sav"
screen_click 400 300 3
wait_for story_back "the save screen did not go back to the story" 'has_text story_back && [ "$(pixel story_back 516,38)" != "C05050" ]'

# The load screen (F8): the sheet of the load mode; loading slot 1 returns to the story.
sleep 1.5
click 600 585  # the button bar's load
wait_for load_screen "no load screen" '[ "$(pixel load_screen 516,38)" = "4080C0" ]'
[ "$(spread load_screen 96x72+38+94)" -gt 20 ] || fail "no thumbnail on the load screen"
screen_click 200 120
confirm load_question "the load of slot 1"
wait_for loaded "no story after the load" 'has_text loaded && [ "$(pixel loaded 516,38)" != "4080C0" ]' 200
# The message is shown again up to its click wait, which takes the keys.
sleep 2

# Quick save (F2) and quick load (F1), each asked first.
key F2
confirm quick_save_question "the quick save"
wait_file "$WORK/save/save901.sav"
sleep 1.5
key F1
confirm quick_load_question "the quick load"
wait_for quick_loaded "no story after the quick load" 'has_text quick_loaded' 200
[ -n "$SHOTS" ] && cp "$WORK"/saved.png "$WORK"/load_screen.png "$WORK"/quick_loaded.png "$SHOTS"/ 2>/dev/null
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
echo "ok"
PLAY
e2e_run
