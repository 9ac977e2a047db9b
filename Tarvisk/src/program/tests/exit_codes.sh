#!/bin/sh
# The exit codes the shell sees from the program: 1 with the reason on standard error when it cannot go on (this
# folder holds no media, so there is no main menu to show), 1 when the Steam warning is answered with Abort, 255 when the crash guard handles a fault of the shutdown, 0 for --help and --version, 2 for an
# option not understood or a data folder that cannot be used. Runs in a scratch folder of its own.
set -u
game="$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin" "$scratch/media"
printf 'DisableSteam = false\nDisableSteamWarnings = false\nDisableTelemetry = true\n' > "$scratch/bin/game_settings.cfg"
printf 'LOADING NO_NAME\n' > "$scratch/media/log.cfg"
cd "$scratch/bin" || exit 2
export ASAN_OPTIONS=detect_leaks=0 MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true}
failed=0
log="$scratch/bin/run.log"
# expect <code> [NAME=value ...] [-- option ...]: runs the program with that environment and those options.
expect() {
    want="$1"
    shift
    env_words=""
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        env_words="$env_words $1"
        shift
    done
    [ "${1:-}" = "--" ] && shift
    # shellcheck disable=SC2086
    env $env_words "$game" "$@" > "$log" 2>&1
    got=$?
    if [ "$got" -ne "$want" ]; then
        echo "expected exit code $want, got $got with:$env_words $*"
        tail -20 "$log"
        failed=1
    fi
}
expect 1 PLATFORM_CLOSE_AFTER_FRAMES=5 PLATFORM_MESSAGEBOX_ANSWER=IGNORE
grep -q "^TarviskGame: the game stops: the main menu's movie" "$log" ||
    { echo "a game that cannot go on does not say why"; failed=1; }
expect 1 PLATFORM_MESSAGEBOX_ANSWER=ABORT
expect 1 PLATFORM_MESSAGEBOX_ANSWER=RETRY
expect 255 PLATFORM_CLOSE_AFTER_FRAMES=5 PLATFORM_MESSAGEBOX_ANSWER=IGNORE PLATFORM_FAULT_AT_TIMER_PERIOD_END=1
expect 0 -- --help
grep -q -- "--fullscreen" "$log" || { echo "--help does not list the options"; failed=1; }
cp "$log" "$scratch/help.txt"
expect 0 -- -h
cmp -s "$log" "$scratch/help.txt" || { echo "-h does not print what --help prints"; failed=1; }
expect 0 -- --version
grep -q "^TarviskGame [0-9]" "$log" || { echo "--version prints no version"; failed=1; }
version=$(sed -n 's/^TarviskGame //p' "$log")
# One version: the game's log names the one --version prints (the installed run checks a crash trace's).
grep -q "application settings ready, version \"$version\"" "$scratch/bin/VqLogFile.txt" ||
    { echo "the log names another version than $version"; failed=1; }
# Input the program cannot use ends it before it writes anything: no log, no settings, no folders.
touch "$scratch/mark"
expect 2 -- --no-such-option
grep -q "unknown option" "$log" || { echo "an unknown option is not named"; failed=1; }
expect 2 -- --width wide
grep -q "width" "$log" || { echo "a malformed width is not named"; failed=1; }
expect 2 -- --data "$scratch/missing"
grep -q "cannot be found" "$log" || { echo "a missing data folder is not named"; failed=1; }
expect 2 -- --data "$scratch/bin/game_settings.cfg"
grep -q "is not a folder" "$log" || { echo "a data file is not named"; failed=1; }
# A folder its user may not read: root reads everything, so the program runs as nobody there.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
    mkdir -m 700 "$scratch/closed"
    chmod 755 "$scratch"
    setpriv --reuid=nobody --regid=nogroup --clear-groups env ASAN_OPTIONS=detect_leaks=0 \
        "$game" --data "$scratch/closed" > "$log" 2>&1
    got=$?
    if [ "$got" -ne 2 ] || ! grep -q "cannot be read" "$log"; then
        echo "an unreadable data folder: exit code $got, expected 2 and a message"
        cat "$log"
        failed=1
    fi
fi
written=$(find "$scratch" -newer "$scratch/mark" ! -path "$log" ! -path "$scratch" ! -path "$scratch/closed" | head -5)
if [ -n "$written" ]; then
    echo "input the program refused left files behind:"
    echo "$written"
    failed=1
fi
# The game runs in the folder --data names, wherever it was started.
cd "$scratch" || exit 2
expect 1 PLATFORM_CLOSE_AFTER_FRAMES=5 PLATFORM_MESSAGEBOX_ANSWER=IGNORE -- --data "$scratch/bin" --width 320
if grep -q "game_settings.cfg cannot be read" "$log"; then
    echo "with --data the game did not run in the folder it names"
    failed=1
fi
exit $failed
