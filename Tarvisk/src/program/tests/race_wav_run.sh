#!/bin/sh
# The first race headless at 320 x 180 for a number of frames, its mix written as a WAV file, then a sox check of
# that WAV against what the game logged, run in the game's working folder as
#   python3 <check> run.log <wav> [check arguments...]
# The race's checks share one run to the finish (3600 frames), recorded once (--record) and read by each (--check):
# the race's engine sound (Tarvisk/src/sound/tools/check_engine_wav.py: the start screen, the menu and the lobby,
# the grid and the race under way through its gear changes), the ridge's sound nodes (check_race_sound_nodes.py:
# the start gate's chime, the lowpass through the last bend, the playlist before the countdown and the first lap
# recorded and dumped under userdata) and the announcer (Tarvisk/src/sound/tools/check_voice_wav.py: the last lap
# and the player's place heard in the speech band and found by their correlation with the spoken lines).
# RACE_WAV_PYTHON names the Python that runs the check (python3 by default; the announcer's needs numpy). Runs on a
# performance counter stepped a fixed amount per frame, or with RACE_WAV_CLOCK=real on the machine's own clock, as
# a player's game runs: frames as long as they take.
# Usage: race_wav_run.sh <TarviskGame> <source root> <frames> <check script> [check arguments...]
#          a run in a scratch folder and its check
#        race_wav_run.sh --record <folder> <TarviskGame> <source root> <frames>
#          the run kept in <folder> (made anew): <folder>/race.wav, the game's working folder <folder>/Tarvisk/bin
#          with run.log and userdata
#        race_wav_run.sh --check <folder> <check script> [check arguments...]
#          a check of the run kept there (its files left as they are but the check's own)
# RUN_KEEP_SOUND=<folder> keeps the WAV, the log and the check's output there.
set -u
# record <folder> <TarviskGame> <source root> <frames>: the run, its log in the game's working folder.
record() {
    folder="$1"
    game="$2"
    root="$3"
    frames="$4"
    sh "$root/Tarvisk/src/program/tests/prepare_run_folder.sh" "$root" "$folder" || return 2
    settings="$folder/Tarvisk/bin/game_settings.cfg"
    sh "$root/Tarvisk/src/program/tests/small_run_settings.sh" "$settings" || return 2
    # Nothing here looks at the pictures: the fewest pixels the game draws.
    sed -i 's/^ResolutionWidth = .*/ResolutionWidth = 320/; s/^ResolutionHeight = .*/ResolutionHeight = 180/' "$settings"
    step=33333
    if [ "${RACE_WAV_CLOCK:-}" = real ]; then step=0; fi
    (cd "$folder/Tarvisk/bin" &&
        ASAN_OPTIONS=detect_leaks=0 MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true} \
        PLATFORM_CLOSE_AFTER_FRAMES=$frames PLATFORM_PERF_COUNTER_STEP_US=$step PLATFORM_MESSAGEBOX_ANSWER=IGNORE \
        PLATFORM_INPUT_SCRIPT="$root/Tarvisk/media/input/first_race.input" PLATFORM_FMOD_WAV_FILE="$folder/race.wav" \
        "$game" > run.log 2>&1)
    code=$?
    if [ "$code" -ne 0 ]; then
        echo "the run ended with $code"
        tail -30 "$folder/Tarvisk/bin/run.log"
        return 1
    fi
    if [ ! -s "$folder/race.wav" ]; then
        echo "the run wrote no mix ($folder/race.wav)"
        return 1
    fi
    return 0
}
# check <folder> <check script> [check arguments...]: the check in the game's working folder of a kept run.
check() {
    folder="$1"
    script="$2"
    shift 2
    if [ ! -s "$folder/race.wav" ] || [ ! -f "$folder/Tarvisk/bin/run.log" ]; then
        echo "no recorded race in $folder (its recording failed or never ran)"
        return 1
    fi
    out=$(mktemp)
    (cd "$folder/Tarvisk/bin" && "${RACE_WAV_PYTHON:-python3}" "$script" run.log "$folder/race.wav" "$@") > "$out" 2>&1
    code=$?
    cat "$out"
    if [ -n "${RUN_KEEP_SOUND:-}" ]; then
        mkdir -p "$RUN_KEEP_SOUND" && cp "$folder/race.wav" "$folder/Tarvisk/bin/run.log" "$RUN_KEEP_SOUND"/ &&
            cp "$out" "$RUN_KEEP_SOUND/check.txt"
    fi
    rm -f "$out"
    return "$code"
}
# Absolute, so that it holds from the game's working folder.
absolute() {
    (cd "$(dirname "$1")" && printf '%s/%s' "$(pwd)" "$(basename "$1")")
}
case "${1:-}" in
    --record)
        [ $# -eq 5 ] || { echo "usage: race_wav_run.sh --record <folder> <TarviskGame> <source root> <frames>"; exit 2; }
        mkdir -p "$2" || exit 2
        record "$(absolute "$2")" "$3" "$4" "$5"
        exit $?
        ;;
    --check)
        [ $# -ge 3 ] || { echo "usage: race_wav_run.sh --check <folder> <check script> [check arguments...]"; exit 2; }
        folder=$(absolute "$2") || exit 2
        shift 2
        check "$folder" "$@"
        exit $?
        ;;
esac
[ $# -ge 4 ] || { echo "usage: race_wav_run.sh <TarviskGame> <source root> <frames> <check script> [check arguments...]"; exit 2; }
game="$1"
root="$2"
frames="$3"
script="$4"
shift 4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
record "$scratch" "$game" "$root" "$frames" || exit $?
check "$scratch" "$script" "$@"
exit $?
