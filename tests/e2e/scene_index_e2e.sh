#!/usr/bin/env bash
# The backlog's scene index in the real program under Xvfb, with the default options (no captions,
# so the index lays its glyphs out from the system glyph pool's first part), in a game of 25 scene
# titles (the sample with a script of its own): the index shows the last 18 whole, and Home its
# first 18 (the sample's own round: scene_round_e2e.sh). Each row is checked on the screenshot: its text white
# (yellow when lit), right-aligned at x 770, as wide as its title.
# Usage: scene_index_e2e.sh GAME_BINARY SAMPLE_DIR [SHOT_DIR]
set -u
. "$(dirname "$0")/e2e_lib.sh"
e2e_setup "$@"

# The 25-title game: the sample's data, and a loose script of its own, assembled by the project's
# tool. Title i is "場面", i in full-width digits, i mod 7 times "あ" and "場" (5 to 11 cells, each
# end a wide glyph, whose ink reaches its cell's edges).
asm=$(dirname "$game")/velmora-asm
[ -x "$asm" ] || { echo "skipped: no velmora-asm beside the game"; exit 77; }
cp -r "$sample" "$work/game"
rm -rf "$work/game/SaveData"
digits=(０ １ ２ ３ ４ ５ ６ ７ ８ ９)
{
  echo ".script 1"
  : >"$work/titles.txt"
  for i in $(seq 1 25); do
    title="場面${digits[$((i / 10))]}${digits[$((i % 10))]}"
    for _ in $(seq 1 $((i % 7))); do title="${title}あ"; done
    title="${title}場"
    echo "        scene_title \"$title\""
    echo "$((5 + i % 7))" >>"$work/titles.txt"
  done
  echo "        msg \"二十五の場面を通りました。\""
  echo "        end"
} >"$work/TAK00001.txt"
"$asm" -d "$work/game" "$work/TAK00001.txt" || { echo "FAIL: the fixture script does not assemble"; exit 1; }

cat >"$work/play.sh" <<'PLAY'
#!/usr/bin/env bash
set -u
. "$E2E_LIB"

# The text area without the click-wait icon at its right end, which blinks.
words=636x120+74+440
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
# while the window of a program that has just ended still stands, is not taken).
start_game() {
  for _ in 1 2 3 4 5; do
    click 660 258
    until_held 20 'rm -f "$WORK/leaving.png"; shot leaving; [ -f "$WORK/leaving.png" ] && ! title_ready leaving' &&
      return 0
    echo "START not taken; clicking again"
  done
  fail "START was not taken"
}

# ---- 25 titles: more than the page's 18 rows ----
# Another game: its own save folder (its read marks are not the sample's).
SAMPLE=$WORK/game
mkdir -p "$WORK/save_game"
printf '[Software\\Quillfen\\VLMR_DVD]\nDataDir=%s\nSaveDir=%s\n' "$WORK/game" "$WORK/save_game" >"$WORK/registry_game"
export VELMORA_REGISTRY_FILE=$WORK/registry_game
e2e_start
wait_title
start_game
wait_for fixture "no text in the 25-title game" 'story_shown fixture' 300
settled fixture_msg
mapfile -t cells <"$WORK/titles.txt"
open_index many
# The last 18 entries first (7 to 24), then Home shows the first 18.
check_index many_last "${cells[@]:7:18}"
key Home
check_index many_first "${cells[@]:0:18}"
close_index many

[ -n "$SHOTS" ] && cp "$WORK"/*.png "$SHOTS"/ 2>/dev/null
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
echo "ok"
PLAY
e2e_run
