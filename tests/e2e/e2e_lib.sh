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

# Waits until a check on a fresh screenshot NAME.png holds; check is a shell command. The wait
# counts time as well as tries: it gives up only once TRIES screenshots have been checked and
# TRIES x 0.3 s have passed on the clock, so that a program slowed to a few frames a second gets
# the time it needs whether the screenshots are quick or slow. The screenshot is taken by the
# command in e2e_shot (shot unless set).
# Usage: wait_for NAME FAILURE CHECK [TRIES, 150 unless given]
wait_for() {
  local name=$1 what=$2 check=$3 _wf_tries=${4:-150} _wf_started=$SECONDS _wf_n=0
  until "${e2e_shot:-shot}" "$name"; eval "$check"; do
    _wf_n=$((_wf_n + 1))
    [ "$_wf_n" -ge "$_wf_tries" ] && [ $((SECONDS - _wf_started)) -ge $((_wf_tries * 3 / 10)) ] && fail "$what"
    sleep 0.1
  done
}
# The clock in milliseconds.
now_ms() { local t=${EPOCHREALTIME/[.,]/}; echo $((10#$t / 1000)); }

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
# The title's second page (extras): its last item (back) in its place, none where quit stands on
# the first page.
extras_shown() {
  bg=$(pixel "$1" 790,408)
  case "$bg" in FFFFFF*|000000*|"") return 1 ;; esac
  [ "$(pixel "$1" 755,408)" != "$bg" ] && [ "$(pixel "$1" 755,458)" = "$(pixel "$1" 790,458)" ]
}
# Waits until the extras page stands on NAME.png, its items at rest, ready for a click.
wait_extras() {
  wait_for "$1" "no extras page" "extras_shown $1" 200
  still "$1" 300x260+500+230
  extras_shown "$1" || fail "no extras page at rest"
}
# Waits until either page of the title stands on NAME.png, its items at rest.
wait_title_page() {
  wait_for "$1" "no title page" "title_ready $1 || extras_shown $1" 300
  still "$1" 300x260+500+230
  title_ready "$1" || extras_shown "$1" || fail "no title page at rest"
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
# The text area without the click-wait icon at its right end, which turns (a script may set its own).
words=636x120+74+440
# NAME.png shows the click-wait icon at the message window's lower right: the message has been
# written out in full and its wait takes clicks and hot keys. The icon turns through its frames
# every sixteen frames, so two screenshots with different icons have a frame step between them.
icon_rect=40x40+716+516
waiting() {
  n=$(convert "$WORK/$1.png" -crop "$icon_rect" +repage -fx 'r > 0.6 && b < 0.4' -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)
  [ "${n:-0}" -gt 200 ]
}
# Waits until the click-wait icon on a fresh NAME.png differs from REF.png's: the game has drawn
# a frame of its wait later than REF.png (the icon turns every sixteen frames).
icon_turned() {
  wait_for "$1" "${3:-the click-wait icon did not turn after $2}" '[ "$(icon_differ '"$1 $2"')" -gt 20 ]' 200
}
icon_differ() {
  convert "$WORK/$1.png" "$WORK/$2.png" -crop "$icon_rect" +repage miff:- 2>/dev/null |
    compare -metric AE -fuzz 8% - null: 2>&1 | cut -d' ' -f1
}
# NAME.png shows the story at a message's wait, no question over it.
ready() { has_text "$1" && waiting "$1" && ! asked "$1"; }
# Waits until the story stands at a message's wait (NAME.png), ready for the next click or key.
wait_ready() { wait_for "$1" "${2:-the story does not wait at a message ($1)}" "ready $1" 200; }
# A message written out in full: text in the window at its wait (the click-wait icon shown), and
# the script's `words` rectangle unchanged over two screenshots in a row.
settled() {
  rm -f "$WORK/$1.prev.png"
  wait_for "$1" "the message did not settle: $1" "settled_step $1"
}
settled_step() {
  if has_text "$1" && waiting "$1"; then
    [ -f "$WORK/$1.prev.png" ] && same "$1" "$1.prev" "$words" 4 && return 0
    cp "$WORK/$1.png" "$WORK/$1.prev.png"
  else
    rm -f "$WORK/$1.prev.png"
  fi
  return 1
}
# The choice menu's two item boxes at the top of the screen.
boxes=510x114+160+102
# Waits until the choice menu on NAME.png has come to rest (its slide-in over) for its input.
wait_menu() { still "$1" "$boxes"; }
# After a click or key that goes on from the message of PREV.png: waits until the text area no
# longer shows that message, then until the next one has settled as NAME.png.
next_message() {
  wait_for "$2" "${3:-the story did not go on from $1}" "! same $2 $1 \"\$words\""
  settled "$2"
}
# Waits until CHECK, which compares NAME.png with NAME.still.png (the screenshot the picture last
# changed in), has held over fresh screenshots for a second on the clock: an animation (a fade, a
# slide, text appearing) is over even at a few frames a second. NAME.png is the last screenshot.
# Usage: at_rest NAME FAILURE CHECK [TRIES]
at_rest() {
  "${e2e_shot:-shot}" "$1"
  cp "$WORK/$1.png" "$WORK/$1.still.png"
  _rest_since=$(now_ms) _rest_check=$3
  wait_for "$1" "$2" "rest_step $1" "${4:-150}"
}
rest_step() {
  if eval "$_rest_check"; then
    [ $(($(now_ms) - _rest_since)) -ge 1000 ]
    return
  fi
  cp "$WORK/$1.png" "$WORK/$1.still.png"
  _rest_since=$(now_ms)
  return 1
}
# Waits until RECT of fresh screenshots NAME.png has stood unchanged (no more than MAX pixels, 4
# unless given, off by over 2 %) for a second.
# Usage: still NAME RECT [MAX] [TRIES]
still() { at_rest "$1" "the screen did not come to rest ($1)" "still_same $1 $2 ${3:-4}" "${4:-150}"; }
still_same() {
  local n
  n=$(convert "$WORK/$1.png" "$WORK/$1.still.png" -crop "$2" +repage miff:- 2>/dev/null |
    compare -metric AE -fuzz 2% - null: 2>&1 | cut -d' ' -f1)
  [ "${n%.*}" -le "$3" ] 2>/dev/null
}
# The pointer to X,Y, then moved by a pixel and back on every try until CHECK holds on a fresh
# screenshot NAME.png (a screen takes a first move only as the mouse's return).
# Usage: hover X Y NAME FAILURE CHECK
hover() {
  _hover_x=$1 _hover_y=$2 _hover_dx=0
  xdotool mousemove --window "$win" "$1" "$2"
  wait_for "$3" "$4" "$5"' || { _hover_dx=$((1 - _hover_dx)); xdotool mousemove --window "$win" $((_hover_x + _hover_dx)) "$_hover_y"; false; }'
}

# ---- The backlog and its scene index, and the choice menu, shared by the play scripts ----

# The choice menu: its two item boxes over the story.
choice_shown() {
  [ "$(pixel "$1" 160,130)" = "667193" ] && [ "$(pixel "$1" 160,188)" = "667193" ]
}
# A colour within DIST of one of the given hex colours at X,Y of NAME.png.
near() {
  local name=$1 at=$2 dist=$3 c
  shift 3
  local got
  got=$(pixel "$name" "$at")
  for c in "$@"; do
    local dr=$((0x${got:0:2} - 0x${c:0:2})) dg=$((0x${got:2:2} - 0x${c:2:2})) db=$((0x${got:4:2} - 0x${c:4:2}))
    [ "${dr#-}" -le "$dist" ] && [ "${dg#-}" -le "$dist" ] && [ "${db#-}" -le "$dist" ] && return 0
  done
  return 1
}

# Pixels of a colour in RECT of NAME.png: their count, then the box around them (WxH+X+Y, in the
# rectangle). The index's rows are white or yellow, its heading cyan, over a veil that darkens the
# backlog's own text well below these.
colour_box() {
  local fx
  case $3 in
    white) fx='r>0.7&&g>0.7&&b>0.7' ;;
    yellow) fx='r>0.7&&g>0.7&&b<0.3' ;;
    cyan) fx='r<0.3&&g>0.7&&b>0.7' ;;
  esac
  convert "$WORK/$1.png" -crop "$2" +repage -fx "$fx" -format '%[fx:round(mean*w*h)] %@' info: 2>/dev/null
}
# Row R of the index in NAME.png holds a title of CELLS full-width cells in COLOUR, whole: its ink
# as wide as the cells (less the first and last glyphs' side bearings) and ending at x 770.
row_whole() {
  local name=$1 r=$2 cells=$3 colour=${4:-white}
  local box count geometry w x
  box=$(colour_box "$name" "460x27+320+$((60 + 28 * r))" "$colour")
  count=${box%% *}
  geometry=${box#* }
  w=${geometry%%x*}
  x=${geometry#*+}
  x=${x%%+*}
  [ "${count:-0}" -gt 20 ] || { echo "row $r: no $colour text"; return 1; }
  local right=$((320 + x + w)) want=$((26 * cells))
  [ "$w" -ge $((want - 12)) ] && [ "$w" -le $((want + 2)) ] || { echo "row $r: $w pixels wide, not about $want"; return 1; }
  [ "$right" -ge 762 ] && [ "$right" -le 771 ] || { echo "row $r: ends at x $right, not 770"; return 1; }
}
row_empty() {
  local box
  box=$(colour_box "$1" "460x27+320+$((60 + 28 * $2))" white)
  [ "${box%% *}" -le 2 ] || { echo "row $2: text where no entry is"; return 1; }
}
# NAME.png shows the index: the heading "Scene List" in cyan, ending at x 770, then one row per
# cell count given (the entries from the first row shown), and nothing below them.
index_whole() {
  local name=$1
  shift
  local box w geometry
  box=$(colour_box "$name" "320x27+460+30" cyan)
  geometry=${box#* }
  w=${geometry%%x*}
  [ "${box%% *}" -gt 50 ] && [ "$w" -ge 100 ] && [ "$w" -le 132 ] || { echo "no heading whole: $box"; return 1; }
  local r=0 cells
  for cells in "$@"; do
    row_whole "$name" $r "$cells" || return 1
    r=$((r + 1))
  done
  while [ $r -lt 18 ]; do
    row_empty "$name" $r || return 1
    r=$((r + 1))
  done
}
# The backlog (its RETURN and SCENES buttons as they stand unlit), and the index over it (the
# buttons darkened by the veil).
backlog_open() { [ "$(pixel "$1" 590,570)" = "344361" ] && [ "$(pixel "$1" 212,547)" = "FFFFFF" ]; }
open_index() {
  key BackSpace
  wait_for "$1_backlog" "no backlog ($1)" "backlog_open $1_backlog"
  screen_click 502 560
  wait_for "$1_veiled" "no scene index over the backlog ($1)" '! backlog_open '"$1"'_veiled' 50
  # Off the rows, so that none is lit; then the index as it stands.
  xdotool mousemove --window "$win" 100 300
}
# Checks NAME's index, waiting a little for it to stand; the reason is the last check's.
check_index() {
  local name=$1 why index_cells=("${@:2}")
  until_held 30 'shot "$name"; why=$(index_whole "$name" "${index_cells[@]}")' ||
    fail "the scene index ($name) is not shown whole: $why"
}
close_index() {
  xdotool click --window "$win" 3
  wait_for "$1_back" "the index did not close ($1)" "backlog_open $1_back" 50
  screen_click 300 560
  wait_for "$1_story" "the backlog did not close ($1)" '! backlog_open '"$1"'_story && has_text '"$1"'_story' 100
}

# START on the title, clicked again until the title goes (a click while the menu still settles, or
# while the window of a program that has just ended still stands, is not taken). The title counts
# as gone once two screenshots in a row show no title: a single blank capture of the window, seen
# now and then just after a start, is not the title's fade.
start_game() {
  for _ in 1 2 3 4 5; do
    click 660 258
    _left=0
    until_held 20 'rm -f "$WORK/leaving.png"; shot leaving
      if [ -f "$WORK/leaving.png" ] && ! title_ready leaving; then _left=$((_left + 1)); else _left=0; fi
      [ "$_left" -ge 2 ]' &&
      return 0
    echo "START not taken; clicking again"
  done
  fail "START was not taken"
}

# The end of a play that leaves the program running: the screenshots FILES (all of them unless
# given) copied to SHOTS when it is set, the program ended, and the pass reported.
e2e_end() {
  [ "$#" -gt 0 ] || set -- "$WORK"/*.png
  [ -n "${SHOTS:-}" ] && cp "$@" "$SHOTS"/ 2>/dev/null
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  echo "ok"
}
