# What the roads run from outside the program share: their work folder and screenshots, waits,
# the home and camera card of a new user, the program started as the README starts it, and its
# windows read from the X server. Sourced by a road after it sets `road` (its name); takes the
# road's arguments: <program> <width>x<height>.

program=$1
screen=$2
screen_w=${screen%x*}
screen_h=${screen#*x}
work=$(mktemp -d) || exit 1
shots="$PWD/${road}_$screen"
rm -rf "$shots"
mkdir -p "$shots"
err="$work/stderr"
pid=
started=$(date +%s)

fail() {
  echo "FAIL: $*" >&2
  shot failure >/dev/null 2>&1
  if [ -s "$err" ]; then
    echo "---- program's standard error (last 40 lines) ----" >&2
    tail -n 40 "$err" >&2
  fi
  echo "screenshots: $shots" >&2
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$work"
  exit 1
}

for tool in xdotool xwininfo ffmpeg ffprobe; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (./setup installs it)"
done
[ -n "${DISPLAY:-}" ] || fail "no X server (run under xvfb-run -a)"

# Waits (a guard against a hang, not a measure) until `$1` succeeds; the program must stay up.
wait_for() {
  tries=0
  until eval "$1"; do
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then fail "the program ended while waiting for: $2"; fi
    tries=$((tries + 1))
    [ "$tries" -lt "${3:-300}" ] || fail "timed out waiting for: $2"
    sleep 0.2
  done
}

wait_for 'xwininfo -root >/dev/null 2>&1' "the X server at $DISPLAY"

# ---- a home of its own, and the card

home="$work/home"
for d in home home/.config home/.local/share home/.cache runtime nodata; do mkdir -p "$work/$d"; done
chmod 700 "$work/runtime"
card="$home/card/ZORVI CARD"
mkdir -p "$card/DCIM/100ZORVI"
# Two camera movies of 2 s (60 frames at 29.97) shot ten minutes apart (two clips), each one
# colour with a tone.
for clip in "ZORV0001.MP4 0xC83228 440 202601011200" "ZORV0002.MP4 0x2846C8 880 202601011210"; do
  set -- $clip
  ffmpeg -nostdin -v error -y -f lavfi -i "color=c=$2:size=320x180:rate=30000/1001:duration=2" \
    -f lavfi -i "sine=frequency=$3:sample_rate=48000:duration=2" -c:v libx264 -preset ultrafast \
    -pix_fmt yuv420p -threads 1 -metadata:s:v:0 "handler_name=Zorvi Video Media Handler" -c:a aac -ac 2 \
    -shortest "$card/DCIM/100ZORVI/$1" || fail "ffmpeg could not make $1"
  touch -t "$4" "$card/DCIM/100ZORVI/$1"
done

# The machine's sound output is OpenAL Soft's null device: CI has no sound card.
start_program() {
  env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_DIRS="$work/nodata" \
    DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" ALSOFT_DRIVERS=null QT_SCALE_FACTOR="${QT_SCALE_FACTOR:-1}" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}" \
    TSAN_OPTIONS="${TSAN_OPTIONS:-}" \
    "$program" "$@" 2>>"$err" >/dev/null &
  pid=$!
}

# ---- the screen as the user sees it

# The program's visible top-level window whose title matches `$1`.
window_named() {
  xdotool search --onlyvisible --pid "$pid" --name "$1" 2>/dev/null | head -n 1
}
# The program's visible top-level windows (children of the root window), one id a line.
visible_windows() {
  top=$(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p')
  for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    for t in $top; do [ $((t)) -eq "$w" ] && echo "$w"; done
  done
}
# A visible top-level window of the program not among `$1` (ids, one a line); empty when none.
new_window() {
  for w in $(visible_windows); do
    echo "$1" | grep -qx "$w" || { echo "$w"; return; }
  done
}

# Sets win_x, win_y, win_w, win_h of window `$1` (its position on the screen).
geometry() {
  # xwininfo without an id waits for a click on the screen: never let it.
  [ -n "$1" ] || fail "no window to measure"
  info=$(xwininfo -id "$1") || fail "window $1 is gone"
  win_x=$(echo "$info" | sed -n 's/.*Absolute upper-left X: *\(-*[0-9]*\).*/\1/p')
  win_y=$(echo "$info" | sed -n 's/.*Absolute upper-left Y: *\(-*[0-9]*\).*/\1/p')
  win_w=$(echo "$info" | sed -n 's/.*Width: *\([0-9]*\).*/\1/p')
  win_h=$(echo "$info" | sed -n 's/.*Height: *\([0-9]*\).*/\1/p')
}

# A screenshot `$shots/$1.png` of the screen, or of the region x y w h.
shot() {
  size="${screen_w}x${screen_h}"
  at="$DISPLAY+0,0"
  if [ $# -eq 5 ]; then size="$4x$5"; at="$DISPLAY+$2,$3"; fi
  ffmpeg -nostdin -v error -y -f x11grab -video_size "$size" -i "$at" -frames:v 1 "$shots/$1.png"
}

# The program started for a new user; its untitled project window's id in `$1`'s variable.
start_untitled() {
  start_program
  wait_for '[ -n "$(window_named "^Untitled")" ]' "the untitled project window"
  eval "$1=\$(window_named '^Untitled')"
}

# The road's end, once the program has quit: the sanitizers reported nothing, and the work folder
# and screenshots go.
finish_road() {
  if grep -qE "ERROR: AddressSanitizer|WARNING: ThreadSanitizer|runtime error:" "$err"; then fail "the sanitizers reported"; fi
  rm -rf "$work"
  step "done"
  rm -rf "$shots"
  exit 0
}
