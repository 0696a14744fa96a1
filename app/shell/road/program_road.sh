#!/bin/sh
# The studio's program as a new user meets it, driven from outside: started as the README starts
# it, in an empty home, on the X screen it is given; a camera card made by ffmpeg imported and
# converted, the edit page opened, the project saved, the program quit and started again. Input is
# synthesised (xdotool: keys, menu shortcuts, paths typed into file dialogs, clicks placed from the
# window's geometry); what the program did is read from screenshots and the files it wrote.
#   program_road.sh <program> <width>x<height>
# Screenshots of a failed road are left in ./program_road_<screen>/ (the test's build folder).
set -u
road=program_road
. "$(dirname "$0")/road_lib.sh"

step() {
  echo "[road $screen] $(( $(date +%s) - started )) s  $*"
}

fits_screen() {
  geometry "$1"
  [ "$win_x" -ge 0 ] && [ "$win_y" -ge 0 ] &&
    [ $((win_x + win_w)) -le "$screen_w" ] && [ $((win_y + win_h)) -le "$screen_h" ]
}

# How many grey levels (in steps of 8) the region x y w h of the screen shows: 1 when blank.
grey_levels() {
  ffmpeg -nostdin -v error -f x11grab -video_size "$3x$4" -i "$DISPLAY+$1,$2" -frames:v 1 \
    -vf format=gray -f rawvideo - | od -An -v -tu1 | tr -s ' ' '\n' | sed '/^$/d' |
    awk '{ seen[int($1 / 8)] = 1 } END { n = 0; for (k in seen) n++; print n }'
}

# ---- input

focus() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"
}
keys() {
  xdotool key --clearmodifiers "$@"
}
# A click at x y of the window `$1`.
click_in() {
  geometry "$1"
  xdotool mousemove --sync $((win_x + $2)) $((win_y + $3)) click 1
}
# Types a path into the file dialog that `$1` (an action) opens over the program and accepts it.
answer_file_dialog() {
  before=$(visible_windows)
  eval "$1"
  wait_for '[ -n "$(new_window "$before")" ]' "a file dialog after: $1"
  dialog=$(new_window "$before")
  focus "$dialog"
  shot "dialog-$(date +%s)" >/dev/null 2>&1
  # The name field has the focus; whatever it holds is replaced.
  keys ctrl+a
  xdotool type --delay 15 "$2"
  keys Return
  wait_for '! visible_windows | grep -qx "$dialog"' "the file dialog to close after the path was typed"
}
# Waits until the region x y w h of window `$1` shows more than a blank: drawn.
wait_drawn() {
  region="$1 $2 $3 $4 $5"
  wait_for 'drawn $region' "$6"
}
drawn() {
  geometry "$1"
  [ "$(grey_levels $((win_x + $2)) $((win_y + $3)) "$4" "$5")" -ge 3 ]
}

# File > Quit by its shortcut; the program ends by itself, with status 0.
quit_program() {
  keys ctrl+q
  tries=0
  while kill -0 "$pid" 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -lt 300 ] || fail "Ctrl+Q did not end the program"
    sleep 0.2
  done
  wait "$pid"
  status=$?
  pid=
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
}

# A tutorial over the window (a window of its own) is left with Skip, at the left of its buttons.
skip_tutorial() {
  # wait_for's own $1 is the condition, so the window is named before it.
  under=$1
  wait_for '[ -n "$(new_window "$under")" ]' "the tutorial a new user is shown"
  tutorial=$(new_window "$under")
  step "skip the tutorial"
  geometry "$tutorial"
  clicks=0
  while visible_windows | grep -qx "$tutorial"; do
    clicks=$((clicks + 1))
    [ "$clicks" -le 30 ] || fail "the tutorial stays after 30 clicks on Skip"
    click_in "$tutorial" $((win_w / 6)) $((win_h - 25))
    sleep 1
  done
  [ "$clicks" -eq 1 ] || fail "the tutorial ignores Skip: it took $clicks clicks"
}

# ---- the road

step "start, as the README runs it"
start_untitled win
geometry "$win"
echo "window $win_w x $win_h at $win_x,$win_y"
wait_drawn "$win" 0 0 "$win_w" 60 "the window's page buttons to be drawn"
shot 01-started
fits_screen "$win" || fail "the window ($win_w x $win_h at $win_x,$win_y) does not fit the $screen screen"

# A new user is shown the import tutorial over the window.
skip_tutorial "$win"

step "import the card"
# The Import button under the clip list, at the window's lower left.
geometry "$win"
answer_file_dialog 'click_in "$win" 60 $((win_h - 32))' "$card"
# Both clips listed, with their pictures, in the list at the left.
wait_drawn "$win" 30 100 200 60 "the imported clips in the list"
shot 02-imported

step "convert"
videos="$home/Videos"
# Both clips chosen in the list, added to the conversion queue and converted (the buttons under
# the settings and under the queue, placed from the window's right edge).
click_in "$win" 140 130
keys ctrl+a
geometry "$win"
click_in "$win" $((win_w - 411)) $((win_h - 32))
shot 03-queued
click_in "$win" $((win_w - 303)) $((win_h - 32))
wait_for '[ "$(ls "$videos"/*.mov 2>/dev/null | wc -l)" -eq 2 ]' "two converted movies in $videos" 900
for movie in "$videos"/*.mov; do
  wait_for "ffprobe -v error '$movie' >/dev/null 2>&1" "$movie to be whole" 900
done
shot 04-converted

step "the edit page"
# The page buttons: "2 Edit" is the second, at the window's top left. Its first visit offers the
# template browser: the blank template (the tile at its left), then Create (its last button).
before=$(visible_windows)
click_in "$win" 242 46
wait_for '[ -n "$(new_window "$before")" ]' "the template browser"
browser=$(new_window "$before")
shot 05-templates
geometry "$browser"
click_in "$browser" 100 $((win_h / 2))
click_in "$browser" $((win_w - 48)) $((win_h - 24))
wait_for '! visible_windows | grep -qx "$browser"' "the template browser to close after Create"
# The new user's edit tutorial comes up over the page once the browser has gone.
tries=0
until [ -n "$(new_window "$win")" ] || [ "$tries" -ge 40 ]; do
  tries=$((tries + 1))
  sleep 0.5
done
if [ -n "$(new_window "$win")" ]; then
  skip_tutorial "$win"
fi
shot 06-edit
fits_screen "$win" || fail "the edit page makes the window $win_w x $win_h on the $screen screen"

step "the storyboard timeline is drawn"
# The timeline runs along the bottom of the page, right of the edit bin: its track icons, the
# words on its empty rows and the clips' pictures are drawn there.
geometry "$win"
levels=$(grey_levels $((win_x + 200)) $((win_y + win_h - 150)) $((win_w / 2)) 140)
[ "$levels" -ge 3 ] || fail "the timeline area is blank ($levels grey levels)"

step "save"
project="$home/Documents/Road Trip.zqs"
mkdir -p "$home/Documents"
focus "$win"
# Save As by its shortcut; a program that opens no dialog for it stops the road here.
before=$(visible_windows)
keys ctrl+shift+s
tries=0
until [ -n "$(new_window "$before")" ]; do
  tries=$((tries + 1))
  [ "$tries" -le 120 ] || fail "no file dialog after Ctrl+Shift+S on the edit page"
  sleep 0.5
done
dialog=$(new_window "$before")
focus "$dialog"
keys ctrl+a
xdotool type --delay 15 "$project"
keys Return
wait_for '! visible_windows | grep -qx "$dialog"' "the file dialog to close after the path was typed"
wait_for '[ -d "$project" ]' "the project package $project"
wait_for '[ -n "$(window_named "Road Trip")" ]' "the window titled with the project's name"

step "quit"
focus "$win"
quit_program

step "start again: the project reopens"
start_program
wait_for '[ -n "$(window_named "Road Trip")" ]' "the saved project's window"
win=$(window_named "Road Trip")
shot 07-reopened
fits_screen "$win" ||
  fail "the reopened window ($win_w x $win_h at $win_x,$win_y) does not fit the $screen screen"
focus "$win"
quit_program
finish_road
