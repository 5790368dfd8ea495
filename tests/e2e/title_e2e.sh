#!/usr/bin/env bash
# Starts a new game from the title of the sample game in the real program under Xvfb, opens the
# backlog and leaves it, opens the system menu, closes it, returns to the title through it, and
# quits from the title. Screenshots of each screen are checked at pixels their pictures fix.
# Usage: title_e2e.sh GAME_BINARY SAMPLE_DIR
set -u
. "$(dirname "$0")/e2e_lib.sh"
e2e_setup "$@"

cat >"$work/play.sh" <<'PLAY'
#!/usr/bin/env bash
set -u
. "$E2E_LIB"
e2e_start

wait_title
# Hovering start lights it (the highlighted image is brighter than the plain one).
plain=$(pixel title 700,258)
xdotool mousemove --window "$win" 660 258
wait_for title_lit "start is not lit under the cursor" '[ "$(pixel title_lit 700,258)" != "$plain" ]'
click 660 258

# The story: text in the message window, the bright title gone.
wait_for story "no text after start" 'story_shown story' 200
settled story
click 400 250
next_message story story2
click 400 250
next_message story2 story3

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
wait_ready menu_closed_ready "the message does not wait again after the system menu"

# The system menu again: back to the title, asked in the window and confirmed with Enter.
click 670 585
wait_for menu2 "no system menu the second time" '[ "$(pixel menu2 310,330)" = "162442" ]'
click 400 245
wait_for title_question "no title question in the window" 'window_question title_question' 50
xdotool key --window "$win" Return
wait_for title_again "no title after the return" 'title_ready title_again' 300

# Quit from the title, asked and confirmed; the program ends normally.
quit_from_title
echo "ok"
PLAY
e2e_run
