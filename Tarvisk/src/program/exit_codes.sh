#!/bin/sh
# The exit codes the shell sees from the program: 0 after a normal run, 1 when the Steam warning is answered
# with Abort, 255 when the crash guard handles a fault of the shutdown. Runs in a scratch folder of its own.
set -u
game="$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin" "$scratch/media"
printf 'DisableSteam = false\nDisableSteamWarnings = false\nDisableTelemetry = true\n' > "$scratch/bin/game_settings.cfg"
printf 'LOADING NO_NAME\n' > "$scratch/media/log.cfg"
cd "$scratch/bin" || exit 2
export ASAN_OPTIONS=detect_leaks=0 MESA_SHADER_CACHE_DISABLE=true
failed=0
expect() {
    want="$1"
    shift
    env "$@" "$game" > run.log 2>&1
    got=$?
    if [ "$got" -ne "$want" ]; then
        echo "expected exit code $want, got $got with: $*"
        tail -20 run.log
        failed=1
    fi
}
expect 0 PLATFORM_CLOSE_AFTER_FRAMES=5 PLATFORM_MESSAGEBOX_ANSWER=IGNORE
expect 1 PLATFORM_MESSAGEBOX_ANSWER=ABORT
expect 1 PLATFORM_MESSAGEBOX_ANSWER=RETRY
expect 255 PLATFORM_CLOSE_AFTER_FRAMES=5 PLATFORM_MESSAGEBOX_ANSWER=IGNORE PLATFORM_FAULT_AT_TIMER_PERIOD_END=1
exit $failed
