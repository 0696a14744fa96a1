#!/bin/sh
# Runs a test on an X server of its own: own_x_server.sh WIDTHxHEIGHTxDEPTH command [args...]
# Xvfb takes a free display itself and says which (-displayfd) once it accepts connections, so
# that tests started at the same moment never land on one display, as they could with
# xvfb-run -a, whose pick and the server's start are two steps (a test then met another test's
# server, and lost it when that test ended). Answers the command's status.
set -u
[ $# -ge 2 ] || { echo "usage: $0 WIDTHxHEIGHTxDEPTH command [args...]" >&2; exit 2; }
screen=$1
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/own-x.XXXXXX") || exit 1
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
trap 'exit 143' INT TERM HUP
tries=0
until grep -q '[0-9]' "$dir/display" 2>/dev/null; do
  if ! kill -0 "$server" 2>/dev/null || [ "$tries" -ge 300 ]; then
    echo "$0: Xvfb did not start:" >&2
    cat "$dir/log" >&2
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.1
done
DISPLAY=":$(tr -dc '0-9' <"$dir/display")"
export DISPLAY
unset XAUTHORITY
"$@"
