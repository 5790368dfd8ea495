#!/usr/bin/env bash
# Starts a new game from the title of the sample game in the real program under Xvfb, opens the
# backlog and leaves it, opens the system menu, closes it, returns to the title through it, and
# quits from the title. Screenshots of each screen are checked at pixels their pictures fix.
# Usage: title_e2e.sh GAME_BINARY SAMPLE_DIR
set -u
game=$1
sample=$2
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

# The title, after the start-up splash: its menu has flown in once the last item (quit) stands in
# its place beside the plain background.
title_ready() {
  bg=$(pixel "$1" 790,458)
  item=$(pixel "$1" 755,458)
  case "$bg" in FFFFFF*|000000*|"") return 1 ;; esac
  [ "$item" != "$bg" ]
}
wait_for title "no title menu" 'title_ready title' 400
# Hovering start lights it (the highlighted image is brighter than the plain one).
plain=$(pixel title 700,258)
xdotool mousemove --window "$win" 660 258
wait_for title_lit "start is not lit under the cursor" '[ "$(pixel title_lit 700,258)" != "$plain" ]'
click 660 258

# The story: text in the message window, the bright title gone.
text_area=648x120+74+440
has_text() { n=$(bright "$1" "$text_area" 2>/dev/null || echo 0); [ "${n:-0}" -gt 150 ]; }
wait_for story "no text after start" 'has_text story && [ "$(bright story 800x300+0+0)" -lt 2000 ]' 200
sleep 1.5
click 400 250
sleep 1.5
click 400 250
sleep 1.5

# The backlog from the button bar: its scroll thumb fills the track; the return button leaves.
click 140 585
wait_for backlog "no backlog" '[ "$(pixel backlog 777,300)" = "8090C0" ]'
has_text backlog || true
[ "$(bright backlog 700x450+40+50)" -gt 300 ] || fail "no records in the backlog"
click 300 560
wait_for story_again "the backlog did not close" '[ "$(pixel story_again 777,300)" != "8090C0" ] && has_text story_again'

# The system menu from the button bar: its panel over the scene; close shuts it.
click 670 585
wait_for menu "no system menu" '[ "$(pixel menu 310,330)" = "162442" ]'
click 400 305
# Closed once the scene behind shows again as it was before the menu faded in.
behind=$(pixel story_again 310,330)
wait_for menu_closed "the system menu did not close" '[ "$(pixel menu_closed 310,330)" = "$behind" ]'
sleep 0.3

# The system menu again: back to the title, asked in the window and confirmed with Enter.
click 670 585
wait_for menu2 "no system menu the second time" '[ "$(pixel menu2 310,330)" = "162442" ]'
click 400 245
wait_for title_question "no title question in the window" 'case "$(pixel title_question 300,215)" in 34507C*) true ;; *) false ;; esac' 50
xdotool key --window "$win" Return
wait_for title_again "no title after the return" 'title_ready title_again' 300

# Quit from the title, asked and confirmed; the program ends normally.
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
exit $rc
