# Sourced by the checked two-process runs (online_meet_run.sh, online_host_view_run.sh,
# online_disconnect_run.sh): a scratch folder that goes at the end, the run of online_race_run.sh in it, and the
# check of a side's log. The caller sets game and root first.
scratch=$(mktemp -d)
run=""
failed=0
trap 'rm -rf "$scratch"' EXIT
# Ended from outside (the test's timeout), the run and its games end too and the scratch folder goes.
trap 'kill $run 2>/dev/null; wait $run; exit 143' INT TERM

# Plays online_race_run.sh into $scratch/run with the settings given as NAME=value words; when it fails, the ends
# of the logs named (host.log, join.log) are shown and the script ends with 1.
# Usage: race_pair "<logs to show>" [NAME=value ...]
race_pair() {
    shown="$1"
    shift
    env "$@" sh "$root/Tarvisk/src/program/tests/online_race_run.sh" "$game" "$root" "$scratch/run" 1500 &
    run=$!
    wait $run || {
        # shellcheck disable=SC2086 # the names are words on purpose
        (cd "$scratch/run" 2>/dev/null && tail -20 $shown 2>/dev/null)
        exit 1
    }
}

# Fails the run when the side's log (host or join) holds no line matching the pattern.
expect() {
    if ! grep -q "$2" "$scratch/run/$1.log"; then
        echo "the $1's log lacks: $2"
        failed=1
    fi
}

# Ends the script with the run's verdict; a failed run first shows the logs' lines that match the pattern.
# Usage: verdict <pattern> <lines> <log>...
verdict() {
    pattern="$1"
    lines="$2"
    shift 2
    if [ "$failed" -ne 0 ]; then
        grep -h -E "$pattern" "$@" | head -"$lines"
    fi
    exit "$failed"
}
