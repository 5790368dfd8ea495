#!/usr/bin/env bash
# The sample game's log on a whole play in the real program under Xvfb: the option screen from the
# title with each of its pages (each speaks its menu voice) and two menu characters chosen on the
# sound page, then the story from the title with Ctrl held over two rounds, the left way at the
# first round's choice and the right way at the second's, until the third round's choice. The log
# may hold only what the sample shows on purpose (its missing and broken movies) and the first
# start's lines (no joystick, no config.dat yet).
# Usage: sample_log_e2e.sh GAME_BINARY SAMPLE_DIR [SHOT_DIR]
set -u
. "$(dirname "$0")/e2e_lib.sh"
e2e_setup "$@"

cat >"$work/play.sh" <<'PLAY'
#!/usr/bin/env bash
set -u
. "$E2E_LIB"
e2e_start

wait_title

# The option screen: the display page, the sound page (menu characters 2 and 1 chosen: each speaks
# its sample), back to the text page, and back to the title.
click 660 358
wait_for options_text "no option screen" '[ "$(pixel options_text 150,545)" = "1A2438" ] && [ "$(pixel options_text 396,596)" = "2A3A60" ]'
click 530 49
wait_for options_screen "no display page" '[ "$(pixel options_screen 675,137)" = "E0A040" ]'
click 670 49
wait_for options_sound "no sound page" '[ "$(pixel options_sound 129,231)" = "F0D040" ]'
click 134 262
xdotool mousemove --window "$win" 780 300
wait_for options_chara2 "menu character 2 is not chosen" '[ "$(pixel options_chara2 129,257)" = "F0D040" ]'
click 134 236
xdotool mousemove --window "$win" 780 300
wait_for options_chara1 "menu character 1 is not chosen again" '[ "$(pixel options_chara1 129,231)" = "F0D040" ]'
click 390 49
wait_for options_text_again "no text page again" '[ "$(pixel options_text_again 150,545)" = "1A2438" ]'
click 676 570
wait_for title_after_options "no title after the option screen" 'title_ready title_after_options' 300

# The story with Ctrl held; at each choice Ctrl is let go and a way is clicked.
click 660 258
wait_for story "no text after start" 'story_shown story' 200
for way in 130 188; do
  xdotool keydown --window "$win" Control_L
  wait_for "choice_$way" "no choice menu with Ctrl held" "choice_shown choice_$way" 900
  xdotool keyup --window "$win" Control_L
  wait_menu "menu_$way"
  # The pointer onto the way until the game lights the row under it (the first move only returns
  # the menu to the mouse), then the click.
  hover 400 "$way" "lit_$way" "the way under the pointer is not lit" "! same lit_$way menu_$way 510x56+160+$((way - 28))"
  xdotool click 1
  wait_for "chosen_$way" "the choice stays open" "! choice_shown chosen_$way" 100
  # Off the menu once it has gone (the menu reads the pointer where the frame finds it, so a move
  # in the click's frame would take the click off the row), so that no row is lit when it comes
  # again.
  xdotool mousemove --window "$win" 780 300
done
xdotool keydown --window "$win" Control_L
wait_for choice_third "no third choice menu" "choice_shown choice_third" 900
xdotool keyup --window "$win" Control_L

expected='^(DirectInput >> joystickデバイス作成に失敗|Config >> ロードに失敗しました|CMovie::Play >> ムービーを開けません \(MOV\\MOV0000[23]\.mpg\)|CMovie::Play >> .*MOV\\MOV00003\.mpg.*|CMovieTexture >> .*|ムービー再生に失敗)$'
unexpected=$(grep -v -E "$expected" "$WORK/game.log" | grep -v '^$')
[ -z "$unexpected" ] || fail "the log holds lines the sample does not show on purpose: $unexpected"

e2e_end
PLAY
e2e_run
