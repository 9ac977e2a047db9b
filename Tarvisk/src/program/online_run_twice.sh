#!/bin/sh
# Runs one of the two-game online checks, and once more if the first run fails: on a loaded machine the joiner's
# game now and then loads too slowly to be let into the race, or leaves the lobby before it starts, and the
# check then fails for a reason that is not the one it checks. Both runs' output is kept; the second run's code
# is the result, so a check that fails twice fails.
# Usage: online_run_twice.sh <check script> <its arguments...>
set -u
if [ $# -lt 1 ]; then
    echo "usage: $0 <check script> <its arguments...>" >&2
    exit 2
fi
if sh "$@"; then
    exit 0
fi
echo "== the first run of $(basename "$1") failed (above); it runs once more"
exec sh "$@"
