#!/usr/bin/env bash
# Saves and loads in the real program on the sample game under Xvfb: a new game from the title,
# the save screen from its key with the story's thumbnail in the slot just saved, back to the
# story, the load screen, loading that slot back into the story, then a quick save and a quick
# load. Screenshots of each screen are checked at pixels their pictures fix. Then, with that
# play's save000.sav cut short, a second start: the damaged file is told in the log and kept as
# save000.sav.bad, and the new game's automatic save and a quick save go after the newest saves of
# their rings, every older ring save left as it was.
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
wait_ready story_ready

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
wait_ready story_back_ready
click 600 585  # the button bar's load
wait_for load_screen "no load screen" '[ "$(pixel load_screen 516,38)" = "4080C0" ]'
[ "$(spread load_screen 96x72+38+94)" -gt 20 ] || fail "no thumbnail on the load screen"
screen_click 200 120
confirm load_question "the load of slot 1"
wait_for loaded "no story after the load" 'has_text loaded && [ "$(pixel loaded 516,38)" != "4080C0" ]' 200
# The message is shown again up to its click wait, which takes the keys.
wait_ready loaded_ready

# Quick save (F2) and quick load (F1), each asked first.
key F2
confirm quick_save_question "the quick save"
wait_file "$WORK/save/save901.sav"
wait_ready quick_saved
key F1
confirm quick_load_question "the quick load"
wait_for quick_loaded "no story after the quick load" 'has_text quick_loaded' 200
[ -n "$SHOTS" ] && cp "$WORK"/saved.png "$WORK"/load_screen.png "$WORK"/quick_loaded.png "$SHOTS"/ 2>/dev/null
# SIGTERM ends the game as a confirmed quit: save000.sav is written.
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null

# A damaged save000.sav costs no ring save. The play above left the automatic save of the first
# scene title (801) and the quick save 901; each ring's files are noted, then save000.sav is cut
# short, and the game started again.
save=$WORK/save
[ "$(stat -c %s "$save/save000.sav" 2>/dev/null)" = 8972 ] || fail "no whole save000.sav after the quit"
autos=$(cd "$save" && ls save80?.sav save810.sav 2>/dev/null | wc -l)
quicks=$(cd "$save" && ls save90?.sav save910.sav 2>/dev/null | wc -l)
[ "$autos" -ge 1 ] && [ "$autos" -lt 10 ] || fail "the first play left $autos automatic saves"
[ "$quicks" -ge 1 ] && [ "$quicks" -lt 10 ] || fail "the first play left $quicks quick saves"
(cd "$save" && md5sum save8??.sav save8??.dat save9??.sav save9??.dat) >"$WORK/rings.md5"
head -c 5000 "$save/save000.sav" >"$WORK/damaged.sav"
cp "$WORK/damaged.sav" "$save/save000.sav"
next_auto=$(printf 'save%03d.sav' $((801 + autos)))
next_quick=$(printf 'save%03d.sav' $((901 + quicks)))
e2e_start
# Under names of their own: a screenshot of the first start must not pass for this one.
wait_for title_again "no title menu after the start with a cut save000.sav" 'title_ready title_again' 400
until_held 30 'grep -q "InitSystemData >> .*save000.sav is cut short (5000 of 8972 bytes).*kept as .*save000.sav.bad" "$WORK/game.log"' ||
  fail "the cut save000.sav is not told in the log"
cmp -s "$save/save000.sav.bad" "$WORK/damaged.sav" || fail "the cut save000.sav is not kept as save000.sav.bad"
# A new window under a pointer that may not move: moved first, so the title takes the click.
screen_click 660 258
wait_for story_again "no text after the start with a cut save000.sav" 'story_shown story_again' 200
# The first scene title saved into the automatic ring: after the newest save, not over it.
wait_file "$save/$next_auto"
wait_ready story_again_ready
key F2
confirm quick_save_again "the quick save after the start with a cut save000.sav"
wait_file "$save/$next_quick"
(cd "$save" && md5sum --quiet -c "$WORK/rings.md5") >"$WORK/rings.check" 2>&1 ||
  fail "a ring save of the first play was written over: $(cat "$WORK/rings.check")"
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
[ "$(stat -c %s "$save/save000.sav" 2>/dev/null)" = 8972 ] || fail "no whole save000.sav after the second quit"
cmp -s "$save/save000.sav.bad" "$WORK/damaged.sav" || fail "save000.sav.bad changed by the second quit"
echo "ok"
PLAY
e2e_run
