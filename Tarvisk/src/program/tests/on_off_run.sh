#!/bin/sh
# The start of the first race played twice on the GL device, headless, every picture kept: once as the game
# plays it and once with a switch of the game's environment set to 0, then the two runs compared by a check
# that takes their folders (each with run.log and frames/). Both runs go side by side in scratch folders,
# removed at the end; with RUN_KEEP_FRAMES=<folder> the pictures and logs are kept there, under on/ and off/.
#   wheel particles: TARVISK_WHEEL_PARTICLES over 720 frames (the race starts at frame 424; 280 frames later
#     the field has spread over the first bends), compare_wheel_particle_frames.py;
#   the smoke stack's plume: TARVISK_PARTICLES over the 430 frames of the countdown, check_plume_frames.py.
# The two share one run as the game plays it: 720 frames, recorded once (--record-on) and read by each check
# beside its own run with the switch off (--against); the plume's 430 frames are the first of them.
# Usage: on_off_run.sh <game> <root> <frames> <switch variable> <check script>
#          both runs side by side in a scratch folder, then the check
#        on_off_run.sh --record-on <folder> <game> <root> <frames>
#          the run as the game plays it kept in <folder> (made anew: run.log and frames/)
#        on_off_run.sh --against <on folder> <game> <root> <frames> <switch variable> <check script>
#          the run with the switch off in a scratch folder, then the check of the kept run against it
set -u
mode=pair
case "${1:-}" in
    --record-on)
        [ $# -eq 5 ] || { echo "usage: on_off_run.sh --record-on <folder> <game> <root> <frames>"; exit 2; }
        mode=record
        kept="$2"
        shift 2
        set -- "$1" "$2" "$3" ""
        ;;
    --against)
        [ $# -eq 7 ] || { echo "usage: on_off_run.sh --against <on folder> <game> <root> <frames> <switch> <check>"; exit 2; }
        mode=against
        kept="$2"
        shift 2
        ;;
esac
[ $# -ge 4 ] || { echo "usage: on_off_run.sh <game> <root> <frames> <switch variable> <check script>"; exit 2; }
game="$1"
root="$2"
frames="$3"
switch="$4"
. "$(dirname "$0")/on_off_pair.sh"
# play <folder> <switch value>: one run, its log <folder>/run.log and every picture in <folder>/frames (without a
# switch variable, the game as it plays).
play() {
    mkdir -p "$1/frames"
    sh "$root/Tarvisk/src/program/tests/prepare_run_folder.sh" "$root" "$1/game" || return 2
    sh "$root/Tarvisk/src/program/tests/small_run_settings.sh" "$1/game/Tarvisk/bin/game_settings.cfg" || return 2
    (cd "$1/game/Tarvisk/bin" && env ${switch:+"$switch=$2"} ASAN_OPTIONS=detect_leaks=0 MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true} \
        PLATFORM_CLOSE_AFTER_FRAMES=$frames PLATFORM_PERF_COUNTER_STEP_US=33333 PLATFORM_MESSAGEBOX_ANSWER=IGNORE \
        PLATFORM_INPUT_SCRIPT="$root/Tarvisk/media/input/first_race.input" PLATFORM_D3D9_FRAMES_DIR="$1/frames" \
        PLATFORM_D3D9_FRAMES_EVERY=1 "$game" > "$1/run.log" 2>&1)
}
keep() { mkdir -p "$2" && cp -r "$1/frames" "$1/run.log" "$2/"; }
case "$mode" in
    record)
        rm -rf "$kept" && mkdir -p "$kept" || exit 2
        if ! play "$kept" 1; then
            echo "the run ended with an error"
            tail -30 "$kept/run.log"
            exit 1
        fi
        # The game's working folder is not read by the checks.
        rm -rf "$kept/game"
        ;;
    against)
        if [ ! -f "$kept/run.log" ] || [ ! -d "$kept/frames" ]; then
            echo "no kept run in $kept (its recording failed or never ran)"
            exit 1
        fi
        scratch=$(mktemp -d)
        trap 'rm -rf "$scratch"' EXIT
        mkdir -p "$scratch/off"
        if ! play "$scratch/off" 0; then
            echo "the run off ended with an error"
            tail -30 "$scratch/off/run.log"
            exit 1
        fi
        if [ -n "${RUN_KEEP_FRAMES:-}" ]; then
            rm -rf "${RUN_KEEP_FRAMES:?}/off" && keep "$scratch/off" "$RUN_KEEP_FRAMES/off"
        fi
        python3 "$5" "$kept" "$scratch/off"
        ;;
    *)
        on_off_pair "$5"
        ;;
esac
