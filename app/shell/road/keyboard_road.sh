#!/bin/sh
# A movie made with the keyboard alone, from outside the program as the README runs it: a camera
# card made by ffmpeg, the tutorial skipped, a new project (Ctrl+N), Import by Tab and the card's
# path typed, the clips chosen and queued from their list, Convert, the edit page with its Blank
# template, a bin clip put on the storyboard, the export page, Export Movie with the path typed in
# its dialog, and the movie read back by ffprobe and decoded whole by ffmpeg. No pointer moves or
# clicks: every step is a key (xdotool). The X server has no window manager, so the road gives
# the keys back to the project window when a window of its own closes, as a window manager would.
#   keyboard_road.sh <program> <width>x<height>
# Screenshots of a failed road are left in ./keyboard_road_<screen>/ (the test's build folder).
set -u
road=keyboard_road
. "$(dirname "$0")/road_lib.sh"
shot_number=0

step() {
  echo "[keyboard road $screen] $(( $(date +%s) - started )) s  $*"
  shot_number=$((shot_number + 1))
  shot "$(printf %02d "$shot_number")-$(echo "$*" | tr -c 'a-zA-Z0-9\n' '-' | cut -c1-40)" >/dev/null 2>&1
}

shown() { visible_windows | grep -qx "$1"; }
# The window that has the keys now.
keys_window() { xdotool getwindowfocus 2>/dev/null; }

# Whether the keyboard focus frame (the style's blue) is drawn in the region x y w h of window
# `$1`, placed from its left (x >= 0) or right edge (x < 0) and its top (y >= 0) or bottom (y < 0).
framed() {
  geometry "$1"
  x=$2 y=$3
  [ "$x" -lt 0 ] && x=$((win_w + x))
  [ "$y" -lt 0 ] && y=$((win_h + y))
  n=$(ffmpeg -nostdin -v error -f x11grab -video_size "$4x$5" -i "$DISPLAY+$((win_x + x)),$((win_y + y))" \
        -frames:v 1 -f rawvideo -pix_fmt rgb24 - | od -An -v -tu1 | tr -s ' ' '\n' | sed '/^$/d' |
      awk '{ c[NR % 3] = $1 } NR % 3 == 0 { if (c[1] < 60 && c[2] > 130 && c[2] < 190 && c[0] > 195) n++ } END { print n + 0 }')
  [ "$n" -ge 20 ]
}

# ---- input: keys alone

keys() {
  xdotool key --delay 80 --clearmodifiers "$@"
  sleep 0.3
}
# The window manager's part: the keys go to the project window `$1` once the window that had
# them (a dialog, a tutorial) has closed.
keys_back_to() {
  wait_for '[ -n "$(keys_window)" ]' "the X server to tell which window has the keys"
  shown "$(keys_window)" || xdotool windowfocus --sync "$1" || fail "the project window cannot take the keys"
}
# Waits for a window of the program besides `$1` (ids) to have the keys after `$2` (keys), and
# names it in `$dialog`.
keys_open_window() {
  before=$1
  shift
  keys "$@"
  wait_for '[ -n "$(new_window "$before")" ]' "a window to open after the keys $*"
  dialog=$(new_window "$before")
  wait_for '[ "$(keys_window)" = "$dialog" ]' "the window opened by $* to have the keys"
}
# Types `$2` into the file dialog `$1` (its name field has the keys) and accepts it.
type_path() {
  keys ctrl+a
  xdotool type --delay 15 "$2"
  sleep 0.3
  shot "typed-$(date +%s)" >/dev/null 2>&1
  keys Return
  wait_for '! shown "$1"' "the file dialog to close after the path was typed"
}

# Tab (or `$7`) until the control in the region `$2`..`$5` of window `$1` shows the focus
# frame; `$6` names the control. Bounded by a round of the page.
tab_to() {
  presses=0
  until framed "$1" "$2" "$3" "$4" "$5"; do
    presses=$((presses + 1))
    [ "$presses" -le 60 ] || fail "${7:-Tab} never shows the focus on $6"
    keys "${7:-Tab}"
  done
  step "$6 has the keys after $presses presses of ${7:-Tab}"
}

# File > Quit by its shortcut; the unsaved project's question answered Don't Save (the button
# after Save, which has the keys); the program ends by itself, with status 0.
quit_program() {
  keys_open_window "$(visible_windows)" ctrl+q
  keys Tab space
  wait_for '! kill -0 "$pid" 2>/dev/null' "Ctrl+Q to end the program"
  wait "$pid"
  status=$?
  pid=
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
}

# ---- the road

step "start, as the README runs it"
start_untitled first

step "the tutorial skipped: Tab round to Skip, Space"
wait_for '[ -n "$(new_window "$first")" ]' "the tutorial a new user is shown"
tutorial=$(new_window "$first")
wait_for '[ "$(keys_window)" = "$tutorial" ]' "the tutorial to have the keys"
# Skip is the first of its buttons, and has the keys as the tutorial comes: Tab and back marks it.
keys Tab shift+Tab
shot 02-skip-marked >/dev/null 2>&1
keys space
wait_for '! shown "$tutorial"' "Space on Skip to leave the tutorial"
keys_back_to "$first"

step "Ctrl+N: a new project window, which has the keys"
keys_open_window "$first" ctrl+n
win=$dialog
wait_for '[ -n "$(xdotool getwindowname "$win" | grep "^Untitled 2")" ]' "the new window to be titled Untitled 2"

step "Tab to Import, Space: the card's path typed into its dialog"
keys_open_window "$(visible_windows)" Tab space
type_path "$dialog" "$card"
keys_back_to "$win"

step "the clips chosen in their list, Return queues them; Tab to Convert, Space"
videos="$home/Videos"
# Import keeps the keys after its dialog; the clips' list is the control before it.
geometry "$win"
tab_to "$win" 16 91 262 $((win_h - 140)) "the clips' list" shift+Tab
# Every clip chosen, and Return is Add to Convert for them.
keys ctrl+a Return
tab_to "$win" -337 -47 80 30 "Convert"
keys space
wait_for '[ "$(ls "$videos"/*.mov 2>/dev/null | wc -l)" -eq 2 ]' "two converted movies in $videos" 900
for movie in "$videos"/*.mov; do
  wait_for "ffprobe -v error '$movie' >/dev/null 2>&1" "$movie to be whole" 900
done

step "Tab to the edit page's button, Space: the template chooser"
tab_to "$win" 202 32 82 28 "2 Edit"
keys_open_window "$(visible_windows)" space
browser=$dialog
# The blank template's tile at the chooser's left, then Create at its lower right.
tab_to "$browser" 6 90 214 430 "the blank template"
keys space
tab_to "$browser" -92 -40 86 32 "Create"
before=$(visible_windows)
keys Return
wait_for '! shown "$browser"' "the template chooser to close after Create"

step "the edit tutorial skipped"
# It comes over the page once the chooser has gone.
wait_for '[ -n "$(new_window "$before")" ]' "the edit tutorial"
tutorial=$(new_window "$before")
wait_for '[ "$(keys_window)" = "$tutorial" ]' "the edit tutorial to have the keys"
keys Tab shift+Tab space
wait_for '! shown "$tutorial"' "Space on Skip to leave the edit tutorial"
keys_back_to "$win"

step "Tab to the edit bin"
geometry "$win"
tab_to "$win" 16 91 170 $((win_h - 140)) "the edit bin"
# The first clip chosen by Down and copied; the storyboard (along the page's foot) takes it by Paste.
keys Down ctrl+c
tab_to "$win" 188 -213 748 195 "the storyboard"
keys ctrl+v

step "back in the edit bin, Return puts the clip it stands on once more"
# Pasted, the storyboard is shown and the bin has no clip chosen: it still stands on the one copied.
tab_to "$win" 16 91 170 $((win_h - 140)) "the edit bin" shift+Tab
keys Return

step "a round of the edit page by Tab: every stop shows its frame"
# From the edit bin back to it; a stop that frames nothing is a place the keys go unseen.
round=0
while :; do
  round=$((round + 1))
  [ "$round" -le 80 ] || fail "Tab never comes back to the edit bin"
  keys Tab
  framed "$win" 16 91 170 $((win_h - 140)) && break
  framed "$win" 0 0 "$win_w" "$win_h" || fail "Tab stop $round of the edit page shows no focus frame"
done
step "the edit bin again after $round stops"

step "Shift+Tab to the export page's button, Space; Tab to Export Movie, Space"
tab_to "$win" 285 32 82 28 "3 Share" shift+Tab
keys space
tab_to "$win" 10 118 $((win_w / 2)) 28 "Export Movie"
keys_open_window "$(visible_windows)" space
panel=$dialog
step "the preset chosen by keys, the movie's path typed"
geometry "$panel"
echo "export panel $win_w x $win_h at $win_x,$win_y"
# The name field has the keys; Tab goes on along its row and the next (the file type, Cancel),
# then to the preset under them, whose first choice is the web's 640x360 in H.264.
keys Tab Tab Tab
shot preset-keys >/dev/null 2>&1
keys Home
movie="$home/Movies/Keyboard Trip.mov"
mkdir -p "$home/Movies"
keys shift+Tab shift+Tab shift+Tab
type_path "$panel" "$movie"
keys_back_to "$win"

step "the export runs to its end and says where the movie went"
before=$(visible_windows)
wait_for '[ -n "$(new_window "$before")" ]' "the notice that the export ended" 1500
notice=$(new_window "$before")
wait_for '[ -s "$movie" ]' "the movie $movie"
wait_for '[ "$(keys_window)" = "$notice" ]' "the export's notice to have the keys"
keys Return
wait_for '! shown "$notice"' "Return to close the export's notice"
keys_back_to "$win"

step "the movie read back"
# Every frame of the storyboard's two cuts of one clip (as the card holds it), at the preset's
# size, in H.264, and every frame decodes.
clip_frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$card/DCIM/100ZORVI/ZORV0002.MP4")
[ -n "$clip_frames" ] && [ "$clip_frames" -gt 0 ] || fail "the converted clip's frames cannot be counted"
info=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=codec_name,width,height,nb_read_frames \
         -of csv=p=0 "$movie") || fail "ffprobe cannot read $movie"
echo "movie: $info (each cut $clip_frames frames)"
[ "$info" = "h264,640,360,$((2 * clip_frames))" ] ||
  fail "the movie is $info, not h264 at 640x360 with $((2 * clip_frames)) frames"
ffmpeg -nostdin -v error -xerror -i "$movie" -map 0:v -f null - 2>"$work/decode" || fail "a frame does not decode: $(head -n 3 "$work/decode")"
[ ! -s "$work/decode" ] || fail "decoding the movie reports: $(head -n 3 "$work/decode")"

step "quit without saving the project"
quit_program
finish_road
