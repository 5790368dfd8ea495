#!/usr/bin/env bash
# The music room and the music caption in the real program on the sample game under Xvfb, with
# the sound captured (SDL's disk audio): the caption switched on in the options from the title;
# then extras, music room: a piece chosen is marked playing and heard (its tone in the captured
# sound), another piece replaces it, a middle click silences it, and no caption shows in the room;
# back at the title, a new game read on with Ctrl held shows the title of a piece it starts in
# yellow at the top right, for two seconds.
# Usage: music_e2e.sh GAME_BINARY SAMPLE_DIR [SHOT_DIR]
set -u
. "$(dirname "$0")/e2e_lib.sh"
e2e_setup "$@"
command -v python3 >/dev/null || { echo "skipped: python3 is not installed"; exit 77; }

cat >"$work/play.sh" <<'PLAY'
#!/usr/bin/env bash
set -u
. "$E2E_LIB"
# The mixed output, 44100 Hz 16-bit stereo, written in real time.
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$WORK/audio.raw
e2e_start

# Where the capture has got to, in bytes.
mark() { stat -c %s "$WORK/audio.raw"; }
# A second of the capture in bytes; waits until the capture holds BYTES past byte OFFSET.
second=176400
captured() { until_held 120 "[ \$(mark) -ge $(($1 + $2)) ]" || fail "the sound capture stopped at $(mark) bytes"; }
# The strength of each frequency (Hz) in one second of the capture from byte OFFSET, as a
# percentage of full scale, then its level: sound OFFSET FREQ... prints "A1 A2 ... RMS".
sound() {
  python3 - "$WORK/audio.raw" "$@" <<'PY'
import math, struct, sys
path, offset, freqs = sys.argv[1], int(sys.argv[2]), [float(f) for f in sys.argv[3:]]
rate = 44100
with open(path, "rb") as f:
    f.seek(offset - offset % 4)
    data = f.read(rate * 4)
n = len(data) // 4
left = [struct.unpack_from("<h", data, 4 * i)[0] / 32768.0 for i in range(n)]
out = []
for freq in freqs:
    coeff = 2 * math.cos(2 * math.pi * freq / rate)
    s1 = s2 = 0.0
    for x in left:
        s1, s2 = x + coeff * s1 - s2, s1
    power = s1 * s1 + s2 * s2 - coeff * s1 * s2
    out.append(round(200 * math.sqrt(max(power, 0)) / max(n, 1), 2))
rms = math.sqrt(sum(x * x for x in left) / max(n, 1)) if n else 0
print(" ".join(str(a) for a in out), round(100 * rms, 2))
PY
}
# A is at least FACTOR times B (decimals).
above() { python3 -c "import sys; sys.exit(0 if $1 >= $3 * $2 and $1 > 0.2 else 1)"; }
# Yellow pixels (the caption's colour) in a rectangle of NAME.png.
yellow() { convert "$WORK/$1.png" -crop "$2" +repage -fuzz 20% -fill white -opaque '#FFFF00' -fill black +opaque white -colorspace Gray -format '%[fx:round(mean*w*h)]' info:; }
caption=150x32+640+24
# An entry of the list marked playing: its colour at its right end is the orange of the playing image.
playing() {
  local c
  c=$(pixel "$1" "$((30 + 380 * ($2 / 13) + 350)),$((100 + 32 * ($2 % 13) + 26))")
  [ $((16#${c:0:2})) -gt $((16#${c:4:2} + 40)) ]
}

wait_title

# The caption switch on the option screen's display page, and back to the title.
click 660 358
wait_for options "no option screen" '[ "$(pixel options 150,545)" = "1A2438" ]'
click 530 49
wait_for options_display "no display page" '[ "$(pixel options_display 675,137)" = "E0A040" ]'
off=$(pixel options_display 610,184)
click 593 184
xdotool mousemove --window "$win" 780 300
wait_for caption_on "the caption switch did not light" '[ "$(pixel caption_on 610,184)" != "$off" ]' 100
click 676 570
wait_for title_after_options "no title after the option screen" 'at_title title_after_options' 300

# Extras, music room: nothing playing, no entry marked.
click 660 408
wait_extras extras
click 660 358
wait_for room "no music room" '[ "$(pixel room 400,560)" = "182838" ] && [ "$(pixel room 700,580)" = "405070" ]' 200
captured "$(mark)" "$second"
quiet=$(mark)
captured "$quiet" $((second * 6 / 5))
set -- $(sound "$quiet" 300)
above "$2" 0 1 && fail "sound in the music room before a piece was chosen: level $2 %"
for i in 0 4; do playing room $i && fail "entry $i is marked playing before it was chosen"; done

# The fifth piece (300 Hz, then 350 Hz): marked playing and heard.
screen_click 200 244
at=$(mark)
captured "$at" $((second * 2))
wait_for room_fifth "the fifth entry is not marked playing" 'playing room_fifth 4'
playing room_fifth 0 && fail "the first entry is marked playing with the fifth"
set -- $(sound "$((at + 44100 * 4 / 4))" 300 220)
above "$1" "$2" 4 || fail "the fifth piece's 300 Hz is not heard: 300 Hz $1 %, 220 Hz $2 %, level $3 %"
[ "$(yellow room_fifth "$caption")" -lt 5 ] || fail "a music caption in the music room"

# The first piece (220, 262 and 330 Hz) in its place.
screen_click 200 116
at=$(mark)
captured "$at" $((second * 2))
wait_for room_first "the first entry is not marked playing" 'playing room_first 0'
playing room_first 4 && fail "the fifth entry is still marked playing"
set -- $(sound "$((at + 44100 * 4 / 4))" 220 300)
above "$1" "$2" 4 || fail "the first piece's 220 Hz is not heard instead of the fifth's: 220 Hz $1 %, 300 Hz $2 %"

# A middle click stops it: nothing marked, silence.
xdotool click 2
wait_for room_stopped "the first entry is still marked playing after the middle click" '! playing room_stopped 0'
captured "$(mark)" $((second / 2))
at=$(mark)
captured "$at" $((second * 13 / 10))
set -- $(sound "$at" 220)
above "$2" 0 1 && fail "sound after the middle click: level $2 %"

# Back to the title; a new game read on with Ctrl held, through the pieces its scenes start
# (the first one's caption mostly lies under the story's fade-in): a caption in yellow at the top
# right; Ctrl released at it, the story waits at a message and the caption is gone two seconds on.
click 676 570
wait_for title_after_room "no title after the music room" 'at_title title_after_room' 300
click 400 300 3
wait_title_page title_page
wait_for title_first_page "no first title page" 'at_title title_first_page' 300
click 660 258
wait_for story "no text after start" 'story_shown story' 200
xdotool keydown --window "$win" Control_L
start=$(date +%s)
seen=""
while [ $(($(date +%s) - start)) -lt 90 ]; do
  shot caption_shown
  if [ "$(yellow caption_shown "$caption")" -gt 40 ]; then seen=$(now_ms); break; fi
done
xdotool keyup --window "$win" Control_L
[ -n "$seen" ] || fail "no music caption in the story"
# Checked on a frame the game drew 3.5 s on: the first screenshot after a screenshot then in which
# the caption has gone or the picture has changed elsewhere (the click-wait icons turn on their own).
until_held 60 '[ $(($(now_ms) - seen)) -ge 3500 ]'
shot caption_later
later_frame() {
  n=$(convert "$WORK/$1.png" "$WORK/$2.png" -fill black -draw "rectangle 640,24 790,56" miff:- 2>/dev/null |
    compare -metric AE -fuzz 8% - null: 2>&1 | cut -d' ' -f1)
  [ "${n%.*}" -gt 20 ] 2>/dev/null
}
wait_for caption_gone "the game drew no frame after the caption" \
  '[ "$(yellow caption_gone "$caption")" -lt 5 ] || later_frame caption_gone caption_later' 200
[ "$(yellow caption_gone "$caption")" -lt 5 ] || fail "the music caption is still shown after two seconds"

e2e_end
PLAY
e2e_run
