#!/usr/bin/env bash
# Runs a command on a virtual X display of its own and ends the display after it; the command's exit code is this
# script's. Xvfb picks a free display number itself (-displayfd), so runs started at the same moment never share
# one, as two `xvfb-run -a` may.
# Usage: on_virtual_display.sh <width>x<height>x<depth> <command> [arguments...]
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 <width>x<height>x<depth> <command> [arguments...]" >&2
  exit 2
fi
screen=$1
shift
command -v Xvfb >/dev/null || {
  echo "Xvfb is missing: bash scripts/setup.sh installs it" >&2
  exit 2
}
number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$number_file"' EXIT
waited=0
while [ "$(wc -l <"$number_file")" -lt 1 ]; do
  if ! kill -0 "$server" 2>/dev/null || [ "$waited" -ge 300 ]; then
    echo "Xvfb did not tell its display number" >&2
    exit 2
  fi
  sleep 0.1
  waited=$((waited + 1))
done
DISPLAY=":$(head -n 1 "$number_file")"
export DISPLAY
status=0
"$@" || status=$?
exit "$status"
