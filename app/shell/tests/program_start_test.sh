#!/bin/sh
# The studio's program started as a person starts it, and looked at from outside: its exit
# status, its standard error, its windows (by title, on an X server) and its sockets.
#   program_start_test.sh <program> nodisplay|offscreen|x11
#   program_start_test.sh <program> x11-alert missing|template|folder|movie
#   program_start_test.sh desktop <desktop entry> <mime XML>
set -u

fail() {
  echo "FAIL: $*" >&2
  if [ -n "${err:-}" ] && [ -s "$err" ]; then
    echo "---- program's standard error ----" >&2
    cat "$err" >&2
  fi
  exit 1
}

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
err="$work/stderr"

if [ "$1" = desktop ]; then
  command -v desktop-file-validate >/dev/null || { echo "desktop-file-validate is not installed"; exit 77; }
  desktop-file-validate "$2" || fail "the desktop entry does not validate"
  mkdir -p "$work/mime/packages"
  cp "$3" "$work/mime/packages/" || exit 1
  update-mime-database "$work/mime" >/dev/null 2>&1 || fail "the MIME types do not load"
  declared=$(sed -n 's/^MimeType=//p' "$2" | tr ';' '\n' | sed '/^$/d' | sort | tr '\n' ' ')
  for ext in zqs zvt zvtz; do
    type=$(sed -n "s/^[0-9]*:\(.*\):\*\.$ext\$/\1/p" "$work/mime/globs2")
    [ -n "$type" ] || fail "no MIME type for .$ext"
    case " $declared " in *" $type "*) ;; *) fail "the desktop entry does not declare $type (.$ext)";; esac
  done
  exit 0
fi

program=$1
mode=$2
for d in home config data cache runtime nodata; do mkdir -p "$work/$d"; done
chmod 700 "$work/runtime"

# An empty home, settings and data of the test's own; no installed data folders. It replaces
# the (sub)shell it runs in, so that $! is the program's own process.
run_clean() {
  exec env -i PATH="$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_DIRS="$work/nodata" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}" \
    TSAN_OPTIONS="${TSAN_OPTIONS:-}" \
    "$@"
}

sanitizer_report() {
  grep -E "ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: [A-Za-z]*Sanitizer" "$err"
}

# Waits (a guard against a hang, not a measure) until `$1` succeeds or the program ends.
wait_for() {
  tries=0
  until eval "$1"; do
    kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for: $2"
    tries=$((tries + 1))
    [ "$tries" -lt 1200 ] || fail "timed out waiting for: $2"
    sleep 0.2
  done
}

# SIGTERM (15) is caught once the program's handler is in.
term_caught() {
  mask=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$pid/status" 2>/dev/null)
  [ -n "$mask" ] && [ $((0x$mask & 0x4000)) -ne 0 ]
}

# Any TCP or UDP socket of the program's is a request it made (no host is set).
no_network_sockets() {
  for inode in $(ls -l "/proc/$pid/fd" 2>/dev/null | sed -n 's/.*socket:\[\([0-9]*\)\].*/\1/p'); do
    if awk -v i="$inode" 'FNR > 1 && $10 == i { found = 1 } END { exit !found }' \
        "/proc/$pid/net/tcp" "/proc/$pid/net/tcp6" "/proc/$pid/net/udp" "/proc/$pid/net/udp6" 2>/dev/null; then
      return 1
    fi
  done
  return 0
}

# True once the program has ended (a child that ended stays a zombie until it is waited for).
ended() {
  state=$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$pid/status" 2>/dev/null)
  [ -z "$state" ] || [ "$state" = Z ]
}

terminate_and_check() {
  no_network_sockets || fail "the program opened a network socket with no host set"
  kill -TERM "$pid"
  # Bounded, as a guard against a hang; a launch ends well inside it.
  tries=0
  until ended; do
    tries=$((tries + 1))
    if [ "$tries" -ge 150 ]; then
      kill -KILL "$pid" 2>/dev/null
      fail "the program was still running 30 s after SIGTERM"
    fi
    sleep 0.2
  done
  wait "$pid"
  status=$?
  [ "$status" -eq 0 ] || fail "SIGTERM ended the program with status $status"
  if sanitizer_report >/dev/null; then fail "the sanitizers reported"; fi
  exit 0
}

await_x_server() {
  [ -n "${DISPLAY:-}" ] || fail "no X server (run under xvfb-run -a)"
  # The server answers before the program tries it (xvfb-run may hand over early).
  tries=0
  until xwininfo -root >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -lt 300 ] || fail "the X server at $DISPLAY does not answer"
    sleep 0.2
  done
}

case "$mode" in
  nodisplay)
    (run_clean "$program") 2>"$err" >/dev/null
    status=$?
    [ "$status" -eq 1 ] || fail "status $status without a display"
    [ "$(wc -l <"$err")" -eq 1 ] || fail "not exactly one line on standard error"
    grep -qi "display" "$err" || fail "the line does not say there is no display"
    exit 0
    ;;
  offscreen)
    run_clean QT_QPA_PLATFORM=offscreen "$program" 2>"$err" >/dev/null &
    pid=$!
    wait_for term_caught "the SIGTERM handler"
    terminate_and_check
    ;;
  x11)
    await_x_server
    run_clean DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" QT_QPA_PLATFORM=xcb "$program" 2>"$err" >/dev/null &
    pid=$!
    wait_for 'xwininfo -root -tree 2>/dev/null | grep -q "\"Untitled"' "the untitled project window"
    terminate_and_check
    ;;
  x11-alert)
    # A file on the command line that the launch can only tell the user about, in an alert
    # that is open when the signal comes.
    await_x_server
    case "${3:-}" in
      missing) file="$work/no such project.zqs" ;;
      template) file="$work/refused.zvtz"; printf 'not an archive' >"$file" ;;
      folder) file="$work/a folder"; mkdir "$file" ;;
      movie) file="$work/unusable.mov"; printf 'not a movie at all' >"$file" ;;
      *) fail "unknown alert ${3:-}" ;;
    esac
    run_clean DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" QT_QPA_PLATFORM=xcb "$program" "$file" 2>"$err" >/dev/null &
    pid=$!
    wait_for term_caught "the SIGTERM handler"
    # The alert's title is the program's name alone; a project window's has its name first.
    wait_for 'xwininfo -root -tree 2>/dev/null | grep -q "\"Zorvi Quorbeam Studio\": ("' "the alert"
    terminate_and_check
    ;;
esac
fail "unknown mode $mode"
