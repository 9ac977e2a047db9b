#!/bin/sh
# Writes Tarvisk/media/input/first_race.input: the menu part (first_race_menu.input) and the pad states with
# which the script maker's driver raced the player's car, played in the same unattended run as the first-race
# test's (small resolution, stepped performance counter, the same frame cap). The console's keys of the race
# (first_race_console.input) are merged in by frame afterwards: they reach the console alone, not the car.
# Usage: make_first_race_script.sh <FirstRaceScriptMaker> <source root>
set -eu
maker="$1"
root="$2"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sh "$root/Tarvisk/src/program/tests/prepare_run_folder.sh" "$root" "$scratch"
sh "$root/Tarvisk/src/program/tests/small_run_settings.sh" "$scratch/Tarvisk/bin/game_settings.cfg"
menu="$root/Tarvisk/media/input/first_race_menu.input"
cd "$scratch/Tarvisk/bin"
ASAN_OPTIONS=detect_leaks=0 MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true} PLATFORM_CLOSE_AFTER_FRAMES=3600 \
    PLATFORM_PERF_COUNTER_STEP_US=33333 PLATFORM_MESSAGEBOX_ANSWER=IGNORE PLATFORM_INPUT_SCRIPT="$menu" \
    "$maker" "$menu" "$root/Tarvisk/media/input/first_race.input" > run.log 2>&1 || { tail -30 run.log; exit 1; }
python3 "$root/Tarvisk/src/program/tests/merge_input_scripts.py" "$root/Tarvisk/media/input/first_race.input" \
    "$root/Tarvisk/media/input/first_race.input" "$root/Tarvisk/media/input/first_race_console.input"
grep -E 'RaceTrack: [^,]*(lap|finished|did not)' run.log || true
tail -1 run.log
