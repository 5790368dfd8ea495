#!/usr/bin/env bash
# Plays the first messages of the sample game in the real program under Xvfb: start is chosen on
# the title, the text appears in the message window, clicks advance it, and a close request asks
# in the window before the program quits. Usage: messages_e2e.sh GAME_BINARY SAMPLE_DIR
set -u
. "$(dirname "$0")/e2e_lib.sh"
e2e_setup "$@"

cat >"$work/play.sh" <<'PLAY'
#!/usr/bin/env bash
set -u
. "$E2E_LIB"
e2e_start

# Waits until the story's text is in the text area; the screenshot is left in NAME.png.
# Long enough for the title's fade out and the story's first frames.
wait_text() { wait_for "$1" "no text in the message window ($1)" "story_shown $1" 400; }
# Waits until the text area differs from an earlier screenshot.
text_changed() {
  d=$(compare -metric AE -crop "$text_area" "$WORK/$1.png" "$WORK/$2.png" null: 2>&1 || true)
  d=${d%% *}
  [ "${d%.*}" -gt 200 ] 2>/dev/null
}
wait_change() { wait_for "$2" "the text did not change after the click ($2)" "text_changed $1 $2"; }

# The title: once its menu has flown in, a click on start begins a new game.
wait_title
click 660 258

wait_text first
wait_ready first "the first message is not written out in full"
click 400 250
wait_change first second
wait_text second
wait_ready second "the second message is not written out in full"
click 400 250
wait_change second third

# A close request: the question is drawn in the window.
xdotool key --window "$win" F12
confirm_quit question
echo "ok"
PLAY
e2e_run
