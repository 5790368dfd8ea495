#!/usr/bin/env bash
# The window's place over many starts of the real program: on a bare X server, then under a window
# manager that frames the window (openbox, 20 rows of title bar above the picture). Each start
# opens the window exactly where the last one was left: at the first place, where the player moved
# it, and after a switch to full screen and back; config.dat keeps that place.
# Usage: window_place_e2e.sh GAME_BINARY SAMPLE_DIR
set -u
. "$(dirname "$0")/e2e_lib.sh"
command -v openbox >/dev/null || { echo "skipped: openbox is not installed"; exit 77; }
command -v xprop >/dev/null || { echo "skipped: xprop is not installed"; exit 77; }
command -v xwininfo >/dev/null || { echo "skipped: xwininfo is not installed"; exit 77; }
E2E_SCREEN=1280x720x24
e2e_setup "$@"

cat >"$work/play.sh" <<'PLAY'
#!/usr/bin/env bash
set -u
. "$E2E_LIB"

# The picture area's place on the screen, as "X,Y".
place() {
  xwininfo -id "$win" 2>/dev/null |
    awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF} END {print x "," y}'
}
stored() { od -An -td4 -j4 -N8 "$WORK/save/config.dat" | awk '{print $1 "," $2}'; }
shown() { xwininfo -id "$win" 2>/dev/null | grep -q "Map State: IsViewable"; }
# A start to the title; the place once the window is shown and the title stands. (The window is
# made hidden elsewhere first; the screenshots of the last start go, so none is taken for this.)
start() {
  rm -f "$WORK"/*.png
  e2e_start
  until_held 60 shown || fail "$1: the window is not shown"
  wait_title
  now=$(place)
  echo "$1: the window at $now"
}
# The window at PLACE, waited for a little (a window manager places a window after mapping it).
expect_place() {
  want=$1
  until_held 20 '[ "$(place)" = "$want" ]' || fail "$2: the window is at $(place), not at $want"
}
# QUIT clicked until the question shows (a click in the frames right after the window moved may
# be taken as the mouse's return), then confirmed. Each click's question is waited for on the
# clock, far longer than a taken click needs even on a slow machine, so a click is never repeated
# while the question of the last one is still on its way.
quit() {
  local try
  for try in 1 2 3; do
    screen_click 660 458
    until_held 60 'shot quit_question && window_question quit_question' && break
    echo "QUIT not taken (click $try); clicking again"
  done
  confirm_quit quit_question
}
# The player moves the window; the new place once it has moved.
move_to() {
  local before
  before=$(place)
  xdotool windowmove "$win" "$1" "$2"
  # Moved, and at the same place over two readings (the window manager has let go of it).
  local last=""
  until_held 20 'now_place=$(place); [ "$now_place" != "$before" ] && [ "$now_place" = "$last" ] || { last=$now_place; false; }' ||
    fail "the window did not move from $before"
  moved=$(place)
  echo "moved to $moved"
}

# Starts with a window manager or without (four, or three when a fourth is not asked for): the
# place kept from the first start, then from where the player moved it.
four_starts() {
  local label=$1 starts=${2:-4} first moved_place
  rm -f "$WORK/save/config.dat"
  start "$label, start 1"
  first=$now
  quit
  start "$label, start 2"
  expect_place "$first" "$label, start 2"
  move_to 200 80
  moved_place=$moved
  quit
  [ "$(stored)" != "" ] || fail "$label: no config.dat"
  start "$label, start 3"
  expect_place "$moved_place" "$label, start 3"
  place_kept=$moved_place
  [ "$starts" -gt 3 ] || return 0
  quit
  start "$label, start 4"
  expect_place "$moved_place" "$label, start 4"
}

four_starts "no window manager" 3
quit

start_openbox

four_starts "openbox"
# Full screen and back: the window where it stood, and there again at the next start.
xdotool key --window "$win" alt+Return
until_held 60 '[ "$(geometry)" = "0,0 1280x720" ]' || fail "Alt+Enter did not fill the screen: $(geometry)"
# The full-screen picture at rest before the way back.
still full_screen 1280x720+0+0
xdotool key --window "$win" alt+Return
until_held 60 '[ "$(geometry | cut -d" " -f2)" = 800x600 ]' || fail "no 800 x 600 window after full screen: $(geometry)"
expect_place "$place_kept" "openbox, back from full screen"
wait_title
quit
start "openbox, after full screen"
expect_place "$place_kept" "openbox, the start after full screen"
quit
echo "ok"
PLAY
e2e_run
