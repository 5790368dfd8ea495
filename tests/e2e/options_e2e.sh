#!/usr/bin/env bash
# Opens the option screen from the title of the sample game in the real program under Xvfb, shows
# its three pages and its font dialog and changes the text style, then opens the CG gallery (its group selection and
# a group's page of locked tiles) and the scene replay's category selection, and quits from the
# title. Screenshots of each screen are checked at pixels their pictures fix, and the changed
# setting must be in save000.sav after the quit.
# Usage: options_e2e.sh GAME_BINARY SAMPLE_DIR [SHOT_DIR] (the screenshots are copied there)
set -u
game=$1
sample=$2
shots=${3:-}
for tool in xvfb-run xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/save"
printf '[Software\\Quillfen\\VLMR_DVD]\nDataDir=%s\nSaveDir=%s\n' "$work" "$work/save" >"$work/registry"

cat >"$work/play.sh" <<'PLAY'
#!/usr/bin/env bash
set -u
cd "$SAMPLE"
"$GAME" >"$WORK/game.log" 2>&1 &
pid=$!
fail() { echo "FAIL: $*"; cat "$WORK/game.log"; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; exit 1; }

win=""
for _ in $(seq 1 200); do
  win=$(xdotool search --name '^Velmora$' 2>/dev/null | head -1)
  [ -n "$win" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared"
  sleep 0.1
done
[ -n "$win" ] || fail "no window"

shot() { import -window "$win" "$WORK/$1.png" 2>/dev/null; }
pixel() { convert "$WORK/$1.png" -format "%[hex:p{$2}]" info: 2>/dev/null; }
bright() { convert "$WORK/$1.png" -crop "$2" +repage -colorspace Gray -threshold 60% -format '%[fx:round(mean*w*h)]' info:; }
click() { xdotool mousemove --window "$win" "$1" "$2" click "${3:-1}"; }
# Waits until a check on a fresh screenshot NAME.png holds; check is a shell command.
wait_for() {
  local name=$1 what=$2 check=$3
  for _ in $(seq 1 ${4:-150}); do
    shot "$name"
    eval "$check" && return 0
    sleep 0.1
  done
  fail "$what"
}

title_ready() {
  bg=$(pixel "$1" 790,458)
  item=$(pixel "$1" 755,458)
  case "$bg" in FFFFFF*|000000*|"") return 1 ;; esac
  [ "$item" != "$bg" ]
}
wait_for title "no title menu" 'title_ready title' 400

# The option screen from the title: page 1 (text) with its frame.
click 660 358
wait_for options_text "no option screen" '[ "$(pixel options_text 150,545)" = "1A2438" ] && [ "$(pixel options_text 396,596)" = "2A3A60" ]'
# The font dialog from the font button: a modal list in the window; Escape leaves it.
click 638 132
wait_for font_dialog "no font dialog" 'case "$(pixel font_dialog 560,128)" in 34507C*) true ;; *) false ;; esac' 100
xdotool key --window "$win" Escape
wait_for font_dialog_closed "the font dialog did not close" '[ "$(pixel font_dialog_closed 560,128)" = "$(pixel options_text 560,128)" ]' 100
# The shadow style: its switch lights.
click 548 158
xdotool mousemove --window "$win" 780 300
wait_for options_style "the text style did not change" '[ "$(pixel options_style 585,164)" = "E0A040" ] && [ "$(pixel options_style 675,164)" != "E0A040" ]'
# Page 2 (display) and page 3 (sound: menu character 1 chosen).
click 530 49
wait_for options_screen "no display page" '[ "$(pixel options_screen 675,137)" = "E0A040" ]'
click 670 49
wait_for options_sound "no sound page" '[ "$(pixel options_sound 129,231)" = "F0D040" ]'
# Back to the title.
click 676 570
wait_for title_after_options "no title after the option screen" 'title_ready title_after_options' 300

# The extras: the CG gallery's group selection, then group 1's page with every tile locked.
click 660 408
sleep 1
click 660 258
wait_for gallery_select "no gallery selection" '[ "$(pixel gallery_select 760,592)" = "2A3A60" ] && [ "$(pixel gallery_select 350,190)" != "141C30" ]' 200
click 200 150
wait_for gallery_group "no gallery page" '[ "$(pixel gallery_group 410,55)" = "E0A040" ]' 200
case "$(pixel gallery_group 480,180)" in 2[0-3]2[6-9]2[C-E]*) ;; *) fail "the first tile is not locked: $(pixel gallery_group 480,180)" ;; esac
click 400 300 3
wait_for gallery_select2 "no gallery selection after the page" '[ "$(pixel gallery_select2 760,592)" = "2A3A60" ] && [ "$(pixel gallery_select2 410,55)" != "E0A040" ]' 200
click 400 300 3
wait_for title_after_gallery "no title after the gallery" 'case "$(pixel title_after_gallery 760,592)" in 2A3A60*) false ;; *) true ;; esac' 300
sleep 1.5

# The scene replay's category selection from the extras.
shot title_extras
if [ "$(pixel title_extras 755,458)" = "$(pixel title_extras 790,458)" ]; then :; else click 660 408; sleep 1; fi
click 660 308
wait_for replay_select "no scene replay selection" '[ "$(pixel replay_select 760,592)" = "2A3A60" ]' 200
click 400 300 3
wait_for title_end "no title after the scene replay" 'case "$(pixel title_end 760,592)" in 2A3A60*) false ;; *) true ;; esac' 300
sleep 1.5
click 400 300 3
wait_for title_last "no first title page" 'title_ready title_last' 300

# Quit from the title, asked and confirmed; the text style is in save000.sav.
click 660 458
wait_for quit_question "no quit question in the window" 'case "$(pixel quit_question 300,215)" in 34507C*) true ;; *) false ;; esac' 50
xdotool key --window "$win" Return
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end after the quit was confirmed"
wait "$pid"
rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc"
style=$(od -An -tu1 -j $((0x229E)) -N1 "$WORK/save/save000.sav" | tr -d ' ')
[ "$style" = "1" ] || fail "save000.sav holds text style '$style', not 1"
echo "ok"
PLAY
chmod +x "$work/play.sh"

export GAME=$game SAMPLE=$sample WORK=$work
export VELMORA_REGISTRY_FILE=$work/registry VELMORA_INSTANCE_DIR=$work
export SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0
unset SDL_VIDEODRIVER
xvfb-run -a -s "-screen 0 1024x768x24" "$work/play.sh"
rc=$?
if [ "$rc" -ne 0 ] && [ -n "${VELMORA_E2E_KEEP:-}" ]; then cp -r "$work" "$VELMORA_E2E_KEEP"; fi
if [ -n "$shots" ]; then mkdir -p "$shots" && cp "$work"/*.png "$shots"/ 2>/dev/null; fi
exit $rc
