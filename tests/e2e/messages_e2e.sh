#!/usr/bin/env bash
# Plays the first messages of the sample game in the real program under Xvfb: start is chosen on
# the title, the text appears in the message window, clicks advance it, and a close request asks
# in the window before the program quits. Usage: messages_e2e.sh GAME_BINARY SAMPLE_DIR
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
fail() { echo "FAIL: $*"; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; exit 1; }

win=""
for _ in $(seq 1 200); do
  win=$(xdotool search --name '^Velmora$' 2>/dev/null | head -1)
  [ -n "$win" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared"
  sleep 0.1
done
[ -n "$win" ] || fail "no window"

# Bright pixels in a rectangle of a screenshot of the window.
bright() { convert "$1" -crop "$2" +repage -colorspace Gray -threshold 60% -format '%[fx:round(mean*w*h)]' info:; }
shot() { import -window "$win" "$WORK/$1.png" 2>/dev/null; }
# The message text area of the window.
text_area=648x120+74+440
# Waits until the text area holds text; the screenshot is left in NAME.png.
wait_text() {
  # Long enough for the title's fade out and the story's first frames.
  for _ in $(seq 1 400); do
    shot "$1"
    n=$(bright "$WORK/$1.png" "$text_area" 2>/dev/null || echo 0)
    # The scene above the window is dark once the splash and the title (bright) have gone.
    top=$(bright "$WORK/$1.png" 800x300+0+0 2>/dev/null || echo 999999)
    [ "${n:-0}" -gt 150 ] && [ "${top:-999999}" -lt 2000 ] && return 0
    sleep 0.1
  done
  fail "no text in the message window ($1: ${n:-0} bright pixels)"
}
# Waits until the text area differs from an earlier screenshot.
wait_change() {
  for _ in $(seq 1 150); do
    shot "$2"
    d=$(compare -metric AE -crop "$text_area" "$WORK/$1.png" "$WORK/$2.png" null: 2>&1 || true)
    d=${d%% *}
    [ "${d%.*}" -gt 200 ] 2>/dev/null && return 0
    sleep 0.1
  done
  fail "the text did not change after the click ($2)"
}

# The title: once its menu has flown in (the last item, quit, in place beside the plain
# background), a click on start begins a new game.
wait_title() {
  for _ in $(seq 1 400); do
    shot title
    bg=$(convert "$WORK/title.png" -format '%[hex:p{790,458}]' info: 2>/dev/null)
    item=$(convert "$WORK/title.png" -format '%[hex:p{755,458}]' info: 2>/dev/null)
    case "$bg" in FFFFFF*|000000*|"") ;; *) [ "$item" != "$bg" ] && return 0 ;; esac
    sleep 0.1
  done
  fail "no title menu (pixels $bg, $item)"
}
wait_title
xdotool mousemove --window "$win" 660 258 click 1

wait_text first
sleep 1.5   # every glyph of the first message has appeared
shot first
xdotool mousemove --window "$win" 400 250 click 1
wait_change first second
wait_text second
sleep 1.5
shot second
xdotool mousemove --window "$win" 400 250 click 1
wait_change second third

# A close request: the question is drawn in the window (its title bar colour at the panel's top).
xdotool key --window "$win" F12
asked=""
for _ in $(seq 1 50); do
  shot question
  colour=$(convert "$WORK/question.png" -format '%[hex:p{300,215}]' info: 2>/dev/null)
  case "$colour" in 34507C*) asked=yes; break ;; esac
  sleep 0.1
done
[ -n "$asked" ] || fail "no quit question in the window (pixel $colour)"
xdotool key --window "$win" Return
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end after the quit was confirmed"
wait "$pid"
rc=$?
[ "$rc" -eq 0 ] || { cat "$WORK/game.log"; echo "FAIL: exit code $rc"; exit 1; }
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
