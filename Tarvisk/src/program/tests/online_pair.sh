# Sourced by the checked two-process runs (online_meet_run.sh, online_host_view_run.sh,
# online_disconnect_run.sh, online_poor_link_run.sh): a scratch folder that goes at the end, the run of
# online_race_run.sh in it (each computer driving a car of its own unless the settings seat otherwise), and the
# check of a side's log. The caller sets game and root first.
# ONLINE_RUN_KEEP=<folder> keeps the run's logs there for a run looked into later, and its pictures too with
# ONLINE_RUN_KEEP_FRAMES=1.
scratch=$(mktemp -d)
run=""
failed=0
keep_logs() {
    if [ -n "${ONLINE_RUN_KEEP:-}" ] && mkdir -p "$ONLINE_RUN_KEEP"; then
        cp "$scratch"/run/*.log "$ONLINE_RUN_KEEP"/ 2>/dev/null
        if [ "${ONLINE_RUN_KEEP_FRAMES:-0}" = 1 ]; then
            for side in host join; do
                [ -d "$scratch/run/$side/frames" ] && cp -r "$scratch/run/$side/frames" "$ONLINE_RUN_KEEP/${side}_frames"
            done
        fi
    fi
    rm -rf "$scratch"
}
trap keep_logs EXIT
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
