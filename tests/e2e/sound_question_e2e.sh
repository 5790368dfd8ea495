#!/usr/bin/env bash
# A start on a machine whose sound device cannot be opened (the disk driver told to write where no
# folder exists): the start-up question (go on without sound?) shows in a box whose Japanese text
# is set in the installed Japanese face; OK (Return) goes on to the title, START begins the story,
# which plays without sound and takes the first Return as a Return (the question's own key is not
# held over into the game), and a termination signal ends the program. Cancel ends the start-up
# (exit code 1).
# Usage: sound_question_e2e.sh GAME_BINARY SAMPLE_DIR
set -u
. "$(dirname "$0")/e2e_lib.sh"
e2e_setup "$@"

cat >"$work/play.sh" <<'PLAY'
#!/usr/bin/env bash
set -u
. "$E2E_LIB"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/nonexistent/folder/sound.raw

# The question's box: the one window shown while the game's window is still hidden; sets box.
find_box() {
  box=""
  until_held 120 'box=$(xdotool search --onlyvisible --name "." 2>/dev/null | head -1); [ -n "$box" ] ||
    { kill -0 "$pid" 2>/dev/null || fail "the program ended without asking"; false; }' ||
    fail "no start-up question: $(xwininfo -root -tree 2>&1 | head -30)"
  # Its picture once drawn (more than the fill's colours).
  box_shot=$WORK/$1.png
  until_held 60 'import -window "$box" "$box_shot" 2>/dev/null && [ "$(convert "$box_shot" -format "%k" info: 2>/dev/null)" -gt 2 ]' ||
    fail "no picture of the question"
}
# The box's text: the glyph of 続 (in the third line's 続けますか？) stands in its picture, as the
# same glyph set by ImageMagick in the installed Japanese face finds it (the search of the text's
# picture scores about 0.13 at its place, about 0.35 over the same text set in a Latin face).
japanese_shown() {
  local font
  font=$(fc-match -f '%{file}' 'IPAGothic:lang=ja')
  [ -f "$font" ] || { echo "no Japanese face installed"; return 1; }
  convert "$WORK/$1.png" -crop 400x100+0+0 +repage -colorspace Gray "$WORK/$1.text.png"
  local best=1
  for size in 13 14 15 16; do
    convert -font "$font" -pointsize "$size" -background '#F0F0F0' -fill black label:続 -trim +repage \
      -colorspace Gray "$WORK/glyph$size.png"
    local score
    score=$(compare -metric RMSE -dissimilarity-threshold 1 -subimage-search "$WORK/$1.text.png" "$WORK/glyph$size.png" null: 2>&1 |
      sed -n 's/.*(\([0-9.e-]*\)).*/\1/p' | head -1)
    echo "the glyph at ${size} points: $score"
    best=$(awk -v a="$best" -v b="${score:-1}" 'BEGIN {print (b < a) ? b : a}')
  done
  awk -v s="$best" 'BEGIN {exit !(s < 0.2)}'
}

# OK: the game goes on without sound.
cd "$SAMPLE" || exit 1
"$GAME" >"$WORK/game.log" 2>&1 &
pid=$!
find_box question
grep -q "SetFormatで失敗" "$WORK/game.log" || fail "the sound device did not fail as arranged"
japanese_shown question || fail "the question's Japanese text is not shown"
xdotool key --window "$box" Return
win=""
until_held 120 'win=$(xdotool search --onlyvisible --name "^Velmora$" 2>/dev/null | head -1); [ -n "$win" ]' ||
  fail "no game window after the question was answered"
wait_title
start_game
# The story without sound: its first message written out, then one Return goes on to the next.
wait_for first "no story after START" "story_shown first" 400
settled first
key Return
next_message first second "the first Return in the game was not taken"
# Clicks go on as well.
click 400 250
next_message second third
grep -q "SetFormatで失敗" "$WORK/game.log" || fail "no sound failure in the log"
# A termination signal ends the program normally, its files written.
kill -TERM "$pid"
until_held 120 '! kill -0 "$pid" 2>/dev/null' || fail "the program did not end after SIGTERM"
wait "$pid"
rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc after SIGTERM"
[ -f "$WORK/save/config.dat" ] || fail "no config.dat after SIGTERM"

# Cancel: the start-up ends.
"$GAME" >"$WORK/game.log" 2>&1 &
pid=$!
find_box question2
xdotool key --window "$box" Escape
until_held 60 '! kill -0 "$pid" 2>/dev/null' || fail "the program did not end after Cancel"
wait "$pid"
rc=$?
[ "$rc" -eq 1 ] || fail "exit code $rc after Cancel"
grep -q "初期化に失敗しました" "$WORK/game.log" || fail "the failed start-up is not logged"
echo "ok"
PLAY
e2e_run
