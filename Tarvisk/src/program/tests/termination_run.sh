#!/bin/sh
# SIGTERM ends the game at once wherever it is: in the main menu, while the first race's level loads and in the
# race. Each time the game exits with 0 within 2 s of the signal (its last guard ends it 1.5 s after the signal,
# whatever still runs), and, where the main loop heard the signal, logs it and leaves its WAV whole (sox reads
# the header the sound library writes when it closes). The game runs headless on the first race's script, in a
# scratch working folder, on the stepped performance counter at a small resolution; each stop waits for the log
# line of its place (15 minutes at most, the last guard of a stuck run).
# Usage: termination_run.sh <game> <data root>
set -u
game="$1"
root="$2"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=detect_leaks=0 MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true}
export PLATFORM_INPUT_SCRIPT="$root/Tarvisk/media/input/first_race.input" PLATFORM_PERF_COUNTER_STEP_US=33333
export PLATFORM_CLOSE_AFTER_FRAMES=100000 PLATFORM_MESSAGEBOX_ANSWER=IGNORE
failed=0
# stop <name> <log line to wait for> <whether the WAV must be whole>
stop() {
    run="$scratch/$1"
    sh "$root/Tarvisk/src/program/tests/prepare_run_folder.sh" "$root" "$run" || exit 2
    sh "$root/Tarvisk/src/program/tests/small_run_settings.sh" "$run/Tarvisk/bin/game_settings.cfg" || exit 2
    log="$run/Tarvisk/bin/VqLogFile.txt"
    (cd "$run/Tarvisk/bin" && PLATFORM_FMOD_WAV_FILE="$run/race.wav" exec "$game" > "$run/out.log" 2>&1) &
    pid=$!
    deadline=$(($(date +%s) + 900))
    until grep -q "$2" "$log" 2>/dev/null; do
        if ! kill -0 "$pid" 2>/dev/null || [ "$(date +%s)" -ge "$deadline" ]; then
            echo "$1: the game never logged \"$2\""
            kill -KILL "$pid" 2>/dev/null
            tail -20 "$run/out.log"
            failed=1
            return
        fi
        sleep 0.1
    done
    kill -TERM "$pid"
    # Tenths of a second until the process is gone: 20 is the 2 s it has; 100 the guard against a hung one.
    tenths=0
    while kill -0 "$pid" 2>/dev/null && [ "$tenths" -lt 100 ]; do
        sleep 0.1
        tenths=$((tenths + 1))
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid"
    code=$?
    if [ "$tenths" -gt 20 ] || [ "$code" -ne 0 ]; then
        echo "$1: the game took $tenths tenths of a second after SIGTERM and exited with $code"
        tail -20 "$run/out.log"
        failed=1
    fi
    if [ "$3" = whole ]; then
        grep -q "signal 15 received: the game ends" "$log" || { echo "$1: the signal is not logged"; failed=1; }
        if command -v soxi > /dev/null && ! soxi -D "$run/race.wav" > /dev/null 2>&1; then
            echo "$1: the WAV file is not whole"
            failed=1
        fi
    fi
}
stop menu "MainMenuState: entered" whole
# The level's loading holds the main loop: the last guard ends the game.
stop loading "GameSceneGameState: entered" any
stop race "event states EventPlayingState" whole
exit "$failed"
