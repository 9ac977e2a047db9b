# Sourced by the runs that play one thing twice to compare a switch of the game's environment: on_off_pair plays
# the caller's `play <folder> <switch value>` side by side in a scratch folder, once at 1 (on/) and once at 0
# (off/), each writing its log to <folder>/run.log; with RUN_KEEP_FRAMES=<folder> it hands each side to the
# caller's `keep <side folder> <kept folder>`; then it runs the check on the two folders. The scratch folder goes
# at the end.
# Usage: on_off_pair <check script>
on_off_pair() {
    check="$1"
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    side() {
        mkdir -p "$scratch/$1"
        play "$scratch/$1" "$2"
        code=$?
        if [ "$code" -ne 0 ]; then
            echo "the run $1 ended with $code"
            tail -30 "$scratch/$1/run.log"
            return 1
        fi
    }
    side on 1 &
    on=$!
    side off 0 &
    off=$!
    failed=0
    wait "$on" || failed=1
    wait "$off" || failed=1
    if [ -n "${RUN_KEEP_FRAMES:-}" ]; then
        mkdir -p "$RUN_KEEP_FRAMES"
        for kept in on off; do
            rm -rf "${RUN_KEEP_FRAMES:?}/$kept" && keep "$scratch/$kept" "$RUN_KEEP_FRAMES/$kept"
        done
    fi
    [ "$failed" -eq 0 ] || exit 1
    python3 "$check" "$scratch/on" "$scratch/off"
}
