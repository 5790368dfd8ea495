# Shared by the end-to-end scripts, which source it twice: the outer script (set-up, Xvfb) and the
# play script it writes, which runs inside Xvfb and finds this file through E2E_LIB.

E2E_LIB=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/e2e_lib.sh

# ---- The outer script ----

# Checks the tools (77, the skip code, when one is missing) and makes the work folder, removed on
# exit, with its registry file pointing the game's data and saves there.
# Usage: e2e_setup GAME_BINARY SAMPLE_DIR [SHOT_DIR]; sets game, sample, shots and work.
e2e_setup() {
  game=$1
  sample=$2
  shots=${3:-}
  local tool
  for tool in xvfb-run xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
  done
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/save"
  printf '[Software\\Quillfen\\VLMR_DVD]\nDataDir=%s\nSaveDir=%s\n' "$work" "$work/save" >"$work/registry"
}

# Runs $work/play.sh under Xvfb with the program's environment; returns its code. The server takes
# the first free display from VELMORA_E2E_DISPLAY (99 unless set), with a screen of E2E_SCREEN
# (1024x768x24 unless the script sets it). With VELMORA_E2E_KEEP set, a
# failed run's work folder is kept there.
e2e_run() {
  chmod +x "$work/play.sh"
  export GAME=$game SAMPLE=$sample WORK=$work SHOTS=$shots E2E_LIB
  export VELMORA_REGISTRY_FILE=$work/registry VELMORA_INSTANCE_DIR=$work
  export SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0
  unset SDL_VIDEODRIVER
  # -noreset: the server does not start over each time its last client goes (the window search
  # connects and leaves while the program starts), so the program never meets a server mid-reset.
  xvfb-run -n "${VELMORA_E2E_DISPLAY:-99}" -a -s "-screen 0 ${E2E_SCREEN:-1024x768x24} -noreset" "$work/play.sh"
  local rc=$?
  if [ "$rc" -ne 0 ] && [ -n "${VELMORA_E2E_KEEP:-}" ]; then cp -r "$work" "$VELMORA_E2E_KEEP"; fi
  return $rc
}

# ---- The play script, inside Xvfb ----

# Starts the program in the sample folder and waits for its window; sets pid and win. A start that
# the X server refused (the program logs that no display could be opened, and ends) is tried once
# more: that is the test's server, not the program.
e2e_start() {
  cd "$SAMPLE" || { echo "FAIL: no sample folder $SAMPLE"; exit 1; }
  local try started=$SECONDS
  for try in 1 2; do
    "$GAME" >"$WORK/game.log" 2>&1 &
    pid=$!
    until_held 120 'xdotool search --name "^Velmora$" >/dev/null 2>&1 || ! kill -0 "$pid" 2>/dev/null'
    if kill -0 "$pid" 2>/dev/null || [ "$try" = 2 ] || ! grep -q "no display could be opened" "$WORK/game.log"; then
      break
    fi
    wait "$pid"
    echo "the X server refused the program's first start; starting it again"
  done
  win=""
  until_held 120 'win=$(xdotool search --name "^Velmora$" 2>"$WORK/xdotool.err" | head -1); [ -n "$win" ] ||
    { kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared"; false; }' ||
    fail "no window after $((SECONDS - started)) s on $DISPLAY; xdotool said: $(cat "$WORK/xdotool.err");" \
      "the windows there: $(xwininfo -root -tree 2>&1 | head -40)"
  echo "window after $((SECONDS - started)) s"
}

# Checks CHECK (a shell command) every tenth of a second until it holds or SECONDS have passed on
# the clock; returns 1 then. A sanitizer build on a loaded machine (the whole suite beside it)
# starts, saves and ends many times slower than alone, so these waits count time, not tries.
until_held() {
  local limit=$1 check=$2 started=$SECONDS
  while [ $((SECONDS - started)) -lt "$limit" ]; do
    eval "$check" && return 0
    sleep 0.1
  done
  eval "$check"
}
# Waits up to 60 s for FILE to exist; fails the test with its name otherwise.
wait_file() { until_held 60 "[ -f '$1' ]" || fail "no $(basename "$1")"; }

# Fails the test: the reason, the program's log, the screenshots (to SHOTS when given); stops it.
fail() {
  echo "FAIL: $*"
  cat "$WORK/game.log"
  [ -n "${SHOTS:-}" ] && cp "$WORK"/*.png "$SHOTS"/ 2>/dev/null
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  exit 1
}

# A screenshot of the window as NAME.png.
shot() { import -window "$win" "$WORK/$1.png" 2>/dev/null; }
# The colour at X,Y of NAME.png, as hex.
pixel() { convert "$WORK/$1.png" -format "%[hex:p{$2}]" info: 2>/dev/null; }
# Bright pixels in a rectangle of NAME.png.
bright() { convert "$WORK/$1.png" -crop "$2" +repage -colorspace Gray -threshold 60% -format '%[fx:round(mean*w*h)]' info:; }
# A click at X,Y in the window (button 1 unless given).
click() { xdotool mousemove --window "$win" "$1" "$2" click "${3:-1}"; }

# Waits until a check on a fresh screenshot NAME.png holds; check is a shell command.
# Usage: wait_for NAME FAILURE CHECK [TRIES, 150 unless given]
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
wait_title() { wait_for title "no title menu" 'title_ready title' 400; }

# The message text area of the window.
text_area=648x120+74+440
# NAME.png holds text in the message window.
has_text() { n=$(bright "$1" "$text_area" 2>/dev/null || echo 0); [ "${n:-0}" -gt 150 ]; }
# NAME.png shows the story: text in the message window, the scene above it dark once the splash
# and the title (bright) have gone.
story_shown() { has_text "$1" && [ "$(bright "$1" 800x300+0+0 2>/dev/null || echo 999999)" -lt 2000 ]; }

# NAME.png shows a question in the window (its title bar colour at the panel's top).
window_question() { case "$(pixel "$1" 300,215)" in 34507C*) true ;; *) false ;; esac; }

# Confirms the quit question NAME with Enter; the program must then end normally.
confirm_quit() {
  wait_for "$1" "no quit question in the window" "window_question $1" 50
  xdotool key --window "$win" Return
  until_held 60 '! kill -0 "$pid" 2>/dev/null' || fail "the program did not end after the quit was confirmed"
  wait "$pid"
  local rc=$?
  [ "$rc" -eq 0 ] || fail "exit code $rc"
}
# Quits from the title's menu, asked and confirmed.
quit_from_title() {
  click 660 458
  confirm_quit quit_question
}

# ---- The window manager and the window's geometry ----

# Starts openbox and waits until it names its check window on the root; it is stopped when the
# play script ends.
start_openbox() {
  openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
  wm=$!
  until_held 60 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
    { echo "FAIL: openbox did not start: $(cat "$WORK/openbox.log")"; exit 1; }
  trap 'kill "$wm" 2>/dev/null' EXIT
}
# The window's place and size as "X,Y WxH".
geometry() { xdotool getwindowgeometry "$win" 2>/dev/null | awk '/Position/ {p = $2} /Geometry/ {g = $2} END {print p " " g}'; }

# ---- Input and questions, shared by the play scripts ----

# A key held over a few frames: the keyboard is read as a state once per frame.
key() {
  xdotool keydown --window "$win" "$1"
  sleep 0.1
  xdotool keyup --window "$win" "$1"
}
# The screens give a pass to the mouse's return to mouse mode: move first, then click.
screen_click() {
  xdotool mousemove --window "$win" "$1" "$2"
  sleep 0.3
  xdotool mousemove --window "$win" "$(($1 + 1))" "$2"
  sleep 0.3
  xdotool click "${3:-1}"
}
# The question in the window (its title bar, wherever the text's height puts it).
asked() { convert "$WORK/$1.png" -crop 1x80+300+180 +repage txt:- 2>/dev/null | grep -q '#34507C'; }
# Waits for the question on NAME.png and answers it with Enter.
confirm() {
  wait_for "$1" "no question: $2" "asked $1" 80
  key Return
}
# The title with its logo (the story's last scene passes title_ready alone).
at_title() { title_ready "$1" && [ "$(pixel "$1" 80,100)" = "E0E8FF" ]; }

# ---- Comparing screenshots (a script may define its own, with other arguments) ----

# Pixels that differ between the same rectangle of A.png and B.png (beyond a little noise).
differ() {
  convert "$WORK/$1.png" -crop "$3" +repage "$WORK/$1.crop.png"
  convert "$WORK/$2.png" -crop "$3" +repage "$WORK/$2.crop.png"
  compare -metric AE -fuzz 8% "$WORK/$1.crop.png" "$WORK/$2.crop.png" null: 2>&1 | cut -d' ' -f1
}
same() { n=$(differ "$1" "$2" "$3"); [ "${n%.*}" -lt "${4:-40}" ] 2>/dev/null; }
# A message written out in full: text in the window, and the script's `words` rectangle unchanged
# over two screenshots in a row.
settled() {
  local prev=""
  for _ in $(seq 1 150); do
    shot "$1"
    if has_text "$1"; then
      [ -n "$prev" ] && same "$1" "$1.prev" "$words" 4 && return 0
      cp "$WORK/$1.png" "$WORK/$1.prev.png"
      prev=1
    fi
    sleep 0.3
  done
  fail "the message did not settle: $1"
}
