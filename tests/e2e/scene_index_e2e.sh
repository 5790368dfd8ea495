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

e2e_end
PLAY
e2e_run
