#!/usr/bin/env bash
# Opens the option screen from the title of the sample game in the real program under Xvfb, shows
# its three pages and its font dialog (the face it opens on, taken with OK, names itself in the
# font field) and changes the text style, then opens the CG gallery (its group selection and
# a group's page of locked tiles) and the scene replay's category selection, and quits from the
# title. Screenshots of each screen are checked at pixels their pictures fix, and the changed
# setting must be in save000.sav after the quit.
# Usage: options_e2e.sh GAME_BINARY SAMPLE_DIR [SHOT_DIR] (the screenshots are copied there)
set -u
. "$(dirname "$0")/e2e_lib.sh"
e2e_setup "$@"

cat >"$work/play.sh" <<'PLAY'
#!/usr/bin/env bash
set -u
. "$E2E_LIB"
e2e_start

wait_title

# The option screen from the title: page 1 (text) with its frame.
click 660 358
wait_for options_text "no option screen" '[ "$(pixel options_text 150,545)" = "1A2438" ] && [ "$(pixel options_text 396,596)" = "2A3A60" ]'
# The font dialog from the font button: a modal list in the window; Escape leaves it.
click 638 132
wait_for font_dialog "no font dialog" 'case "$(pixel font_dialog 560,128)" in 34507C*) true ;; *) false ;; esac' 100
xdotool key --window "$win" Escape
wait_for font_dialog_closed "the font dialog did not close" '[ "$(pixel font_dialog_closed 560,128)" = "$(pixel options_text 560,128)" ]' 100
# Again, and OK on the face it opens on (the installed face that stands in for the stored one):
# the font field beside the button reads the chosen face from then on.
click 638 132
wait_for font_dialog2 "no font dialog the second time" 'case "$(pixel font_dialog2 560,128)" in 34507C*) true ;; *) false ;; esac' 100
click 402 440
xdotool mousemove --window "$win" 780 300
font_field_changed() { n=$(differ "$1" options_text 168x18+418+123); [ "${n%.*}" -gt 30 ] 2>/dev/null; }
wait_for font_chosen "the font field does not show the face chosen" '[ "$(pixel font_chosen 560,128)" = "$(pixel options_text 560,128)" ] && font_field_changed font_chosen' 100
# The shadow style: its switch lights.
click 548 158
xdotool mousemove --window "$win" 780 300
wait_for options_style "the text style did not change" '[ "$(pixel options_style 585,164)" = "E0A040" ] && [ "$(pixel options_style 675,164)" != "E0A040" ]'
# Page 2 (display) and page 3 (sound: menu character 1 chosen).
click 530 49
wait_for options_screen "no display page" '[ "$(pixel options_screen 675,137)" = "E0A040" ]'
click 670 49
wait_for options_sound "no sound page" '[ "$(pixel options_sound 129,231)" = "F0D040" ]'
# Back to the title.
click 676 570
wait_for title_after_options "no title after the option screen" 'title_ready title_after_options' 300

# The extras: the CG gallery's group selection, then group 1's page with every tile locked.
click 660 408
wait_extras extras
click 660 258
wait_for gallery_select "no gallery selection" '[ "$(pixel gallery_select 760,592)" = "2A3A60" ] && [ "$(pixel gallery_select 350,190)" != "141C30" ]' 200
click 200 150
wait_for gallery_group "no gallery page" '[ "$(pixel gallery_group 410,55)" = "E0A040" ]' 200
case "$(pixel gallery_group 480,180)" in 2[0-3]2[6-9]2[C-E]*) ;; *) fail "the first tile is not locked: $(pixel gallery_group 480,180)" ;; esac
click 400 300 3
wait_for gallery_select2 "no gallery selection after the page" '[ "$(pixel gallery_select2 760,592)" = "2A3A60" ] && [ "$(pixel gallery_select2 410,55)" != "E0A040" ]' 200
click 400 300 3
wait_for title_after_gallery "no title after the gallery" 'case "$(pixel title_after_gallery 760,592)" in 2A3A60*) false ;; *) true ;; esac' 300

# The scene replay's category selection from the extras.
wait_title_page title_extras
if [ "$(pixel title_extras 755,458)" = "$(pixel title_extras 790,458)" ]; then :; else click 660 408; wait_extras extras_again; fi
click 660 308
wait_for replay_select "no scene replay selection" '[ "$(pixel replay_select 760,592)" = "2A3A60" ]' 200
click 400 300 3
wait_for title_end "no title after the scene replay" 'case "$(pixel title_end 760,592)" in 2A3A60*) false ;; *) true ;; esac' 300
wait_title_page title_end_page
click 400 300 3
wait_for title_last "no first title page" 'title_ready title_last' 300

# Quit from the title, asked and confirmed; the text style is in save000.sav.
quit_from_title
style=$(od -An -tu1 -j $((0x229E)) -N1 "$WORK/save/save000.sav" | tr -d ' ')
[ "$style" = "1" ] || fail "save000.sav holds text style '$style', not 1"
echo "ok"
PLAY
e2e_run
rc=$?
if [ -n "$shots" ]; then mkdir -p "$shots" && cp "$work"/*.png "$shots"/ 2>/dev/null; fi
exit $rc
