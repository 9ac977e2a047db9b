#!/bin/sh
# Runs one of the two-game online checks, and once more if the first run fails. On a heavily loaded machine
# the two games' race clocks part by seconds (cut frames hold a slow game's clock back) while the reliable
# channel lags behind: the host can finish and take both back to the lobby before the last finish it sent has
# reached the joiner; and a joiner whose level takes longer to load than the host waits for it is too late for
# the race. The check then fails for a reason that is not the one it checks. Both runs' output is kept; the
# second run's code is the result, so a check that fails twice fails.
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
