#!/usr/bin/env bash
# Full screen in the real program on a desktop with a window manager (openbox, which honours the
# full-screen request of a window) on a wide 1280 x 720 screen: Alt+Enter at the title fills the
# screen with the 800 x 600 picture scaled to 960 x 720 and centred between black bars; the title
# answers the mouse at the scaled places (LOAD lights under the cursor and opens the load screen);
# Alt+Enter again gives back the 800 x 600 window where it stood; and a start with the full-screen
# setting saved in config.dat opens full screen.
# Usage: fullscreen_e2e.sh GAME_BINARY SAMPLE_DIR
set -u
. "$(dirname "$0")/e2e_lib.sh"
command -v openbox >/dev/null || { echo "skipped: openbox is not installed"; exit 77; }
command -v xprop >/dev/null || { echo "skipped: xprop is not installed"; exit 77; }
E2E_SCREEN=1280x720x24
e2e_setup "$@"

cat >"$work/play.sh" <<'PLAY'
#!/usr/bin/env bash
set -u
. "$E2E_LIB"

start_openbox

# The full screen picture: 960 x 720 from x 160 (800 x 600 times 1.2, centred).
to_screen_x() { echo $((160 + $1 * 6 / 5)); }
to_screen_y() { echo $(($1 * 6 / 5)); }
# A screenshot of the whole screen as NAME.full.png, and its picture area brought back to 800 x 600
# as NAME.png, so that the checks made on the window's pictures apply.
full_shot() {
  import -window root "$WORK/$1.full.png" 2>/dev/null
  convert "$WORK/$1.full.png" -crop 960x720+160+0 +repage -resize '800x600!' "$WORK/$1.png" 2>/dev/null
}
# Waits until a check on a fresh full-screen shot NAME holds. Usage: wait_full NAME FAILURE CHECK [TRIES]
wait_full() {
  echo "$SECONDS s: waiting for $1"
  e2e_shot=full_shot wait_for "$@"
}
# Waits until the picture of fresh full-screen shots NAME has come to rest.
still_full() { e2e_shot=full_shot still "$1" 800x600+0+0; }
# The mean grey of the LOAD item on NAME.png, in thousandths.
load_grey() { convert "$WORK/$1.png" -crop 200x40+560+288 +repage -colorspace Gray -format '%[fx:round(mean*1000)]' info:; }
# The mouse at a place of the picture, on the screen, moved there in two steps as the screens
# want it (a move out of keyboard mode only switches back).
full_move() {
  xdotool mousemove "$(to_screen_x "$1")" "$(to_screen_y "$2")"
  sleep 0.3
  xdotool mousemove "$(to_screen_x "$(($1 + 1))")" "$(to_screen_y "$(($2 + 1))")"
  sleep 0.3
}
# Black bars left and right of the picture, and the picture not black there.
barred() {
  [ "$(convert "$WORK/$1.full.png" -crop 160x720+0+0 +repage -format '%[fx:maxima]' info:)" = 0 ] &&
    [ "$(convert "$WORK/$1.full.png" -crop 160x720+1120+0 +repage -format '%[fx:maxima]' info:)" = 0 ]
}
# Pixels of the full screen's picture area that differ from the window's screenshot WINDOW.png
# scaled to 960 x 720 (beyond the blur of two different scalings).
scaled_differ() {
  convert "$WORK/$1.png" -resize '960x720!' "$WORK/$1.scaled.png"
  convert "$WORK/$2.full.png" -crop 960x720+160+0 +repage "$WORK/$2.picture.png"
  compare -metric AE -fuzz 12% "$WORK/$1.scaled.png" "$WORK/$2.picture.png" null: 2>&1 | cut -d' ' -f1
}
config_fullscreen() { od -An -tu1 -N1 "$WORK/save/config.dat" | tr -d ' '; }

e2e_start
wait_title
# The pointer away from the items, so nothing is lit.
xdotool mousemove --window "$win" 100 500
wait_for title_window "the title did not settle" 'title_ready title_window'
still title_window 800x600+0+0
title_ready title_window || fail "the title did not settle"
windowed=$(geometry)
case "$windowed" in *" 800x600") ;; *) fail "the window is not 800 x 600 at the start: $windowed" ;; esac

# Alt+Enter: the window fills the screen, the picture scaled and centred.
xdotool key --window "$win" alt+Return
until_held 60 '[ "$(geometry)" = "0,0 1280x720" ]' || fail "Alt+Enter did not fill the screen: $(geometry)"
wait_full full "no title in full screen" 'title_ready full && barred full'

# The mouse on the scaled LOAD item lights it; a click there opens the load screen, a right click
# goes back to the title.
plain=$(load_grey full)
full_move 660 288
wait_full full_lit "LOAD is not lit under the cursor in full screen" '[ "$(load_grey full_lit)" -gt $((plain + 30)) ]'
xdotool click 1
wait_full full_load "no load screen from a click in full screen" \
  '[ "$(convert "$WORK/full_load.png" -format "%[fx:p{516,38}.b > 0.6 && p{516,38}.r < 0.4 ? 1 : 0]" info:)" = 1 ]' 300
barred full_load || fail "no black bars beside the load screen"
still_full full_load
xdotool click 3
full_move 20 500
wait_full full_back "no title after leaving the load screen in full screen" 'title_ready full_back && barred full_back' 300
n=$(scaled_differ title_window full)
# The control: the window's picture stretched over the whole screen, as a full screen that kept
# no shape would show it.
convert "$WORK/title_window.png" -resize '1280x720!' "$WORK/title_window.stretched.png"
m=$(compare -metric AE -fuzz 12% "$WORK/title_window.stretched.png" "$WORK/full.full.png" null: 2>&1 | cut -d' ' -f1)
echo "pixels that differ from the window's picture: $n scaled and centred, $m stretched"
[ "${n%.*}" -lt 20000 ] 2>/dev/null || fail "the full-screen picture is not the window's picture scaled and centred ($n pixels differ)"
[ "${m%.*}" -gt 100000 ] 2>/dev/null || fail "the comparison cannot tell a stretched picture from a centred one ($m pixels differ)"

# Alt+Enter again, with LOAD lit under the pointer: the 800 x 600 window where it stood, with the
# title in it. The Return of Alt+Enter does not also choose the lit item.
full_move 660 288
wait_full full_lit2 "LOAD is not lit under the cursor before the second Alt+Enter" \
  '[ "$(load_grey full_lit2)" -gt $((plain + 30)) ]'
xdotool key --window "$win" alt+Return
until_held 60 '[ "$(geometry)" = "$windowed" ]' || fail "the window did not come back as $windowed: $(geometry)"
# The pointer off LOAD: once the title shows LOAD unlit, or a load screen has come, the game has
# read the keys of Alt+Enter; then the picture at rest.
load_opened() { [ "$(convert "$WORK/$1.png" -format "%[fx:p{516,38}.b > 0.6 && p{516,38}.r < 0.4 ? 1 : 0]" info:)" = 1 ]; }
xdotool mousemove --window "$win" 100 500
wait_for title_back "no title in the window after full screen" \
  '{ title_ready title_back && [ "$(load_grey title_back)" -lt $((plain + 30)) ]; } || load_opened title_back'
still title_back 800x600+0+0
title_ready title_back || load_opened title_back || fail "no title in the window after full screen"
[ "$(convert "$WORK/title_back.png" -format "%[fx:p{516,38}.b > 0.6 && p{516,38}.r < 0.4 ? 1 : 0]" info:)" = 0 ] ||
  fail "Alt+Enter with LOAD lit also opened the load screen"
[ "$(config_fullscreen 2>/dev/null)" != 1 ] || fail "config.dat says full screen while windowed"

# Full screen once more, and quit there: config.dat keeps the full-screen setting.
xdotool mousemove --window "$win" 100 500
xdotool key --window "$win" alt+Return
until_held 60 '[ "$(geometry)" = "0,0 1280x720" ]' || fail "the second Alt+Enter did not fill the screen: $(geometry)"
wait_full full2 "no title in full screen the second time" 'title_ready full2 && barred full2'
full_move 660 458
xdotool click 1
wait_full quit_question "no quit question in full screen" 'window_question quit_question' 100
xdotool key --window "$win" Return
until_held 60 '! kill -0 "$pid" 2>/dev/null' || fail "the program did not end after the quit"
wait "$pid" || fail "exit code $? after the quit"
[ "$(config_fullscreen)" = 1 ] || fail "config.dat does not keep full screen: $(config_fullscreen)"

# A start with the full-screen setting opens full screen, the title scaled and centred.
e2e_start
until_held 60 '[ "$(geometry)" = "0,0 1280x720" ]' || fail "the start with full screen set opened $(geometry)"
wait_full restart "no title in full screen after the start" 'title_ready restart && barred restart' 400
full_move 20 500
xdotool key --window "$win" alt+Return
until_held 60 '[ "$(geometry | cut -d" " -f2)" = 800x600 ]' || fail "no 800 x 600 window after the start: $(geometry)"
wait_for restart_window "no title in the window after the start" 'title_ready restart_window'
screen_click 660 458
confirm_quit quit_question_window
[ "$(config_fullscreen)" = 0 ] || fail "config.dat still says full screen"
echo "ok"
PLAY
e2e_run
