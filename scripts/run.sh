#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and plays the first race: through the start screen
# and the menu into a lobby, the player ready, a race of two laps of the ridge circuit with the player's car driven
# by the script's pad, the results, and back into the lobby. The window is headless; every second of the run is
# kept as a picture under build/release/run/frames, and its sound as build/release/run/race.wav. Before it, a car's
# lap of the yard through the yard's sound scene is mixed to build/release/run/yard_sound_race/yard_sound_race.wav
# and measured by sox; its log names each sound node's start and stop, the playlist at the countdown and the first
# lap's recording dumped, which is then played back into a car and scored.
# With --storm (taken by this script, not the game) the ridge is raced in the yard's storm, rain falling about
# the camera.
set -euo pipefail
storm=0
args=()
for arg in "$@"; do
    if [ "$arg" = --storm ]; then storm=1; else args+=("$arg"); fi
done
cd "$(dirname "$0")/.."
root="$(pwd)"
bash scripts/setup.sh
cmake --preset release
cmake --build build/release -j "$(nproc)" --target TarviskGame YardSoundRaceDemo YardLapPlayback
run="$root/build/release/run"
sh Tarvisk/src/program/prepare_run_folder.sh "$root" "$run"
if [ "$storm" = 1 ]; then sh Tarvisk/src/program/storm_run_folder.sh "$root" "$run"; fi
mkdir -p "$run/frames"
python3 Tarvisk/src/tools/yard_sound_wav.py build/release/bin/YardSoundRaceDemo "$root/Tarvisk/media" \
    "$run/yard_sound_race" build/release/bin/YardLapPlayback Tarvisk/src/tools/yard_lap_playback.golden ||
    echo "the yard's sound lap failed its checks: see $run/yard_sound_race"
# A fixed step of the performance counter per frame gives every machine the same race; without a close
# request the headless run would go on for ever, so it ends once the script has played out.
export PLATFORM_INPUT_SCRIPT="$root/Tarvisk/media/input/first_race.input"
export PLATFORM_PERF_COUNTER_STEP_US="${PLATFORM_PERF_COUNTER_STEP_US:-33333}"
export PLATFORM_CLOSE_AFTER_FRAMES="${PLATFORM_CLOSE_AFTER_FRAMES:-3600}"
export PLATFORM_D3D9_FRAMES_DIR="${PLATFORM_D3D9_FRAMES_DIR:-$run/frames}"
export PLATFORM_D3D9_FRAMES_EVERY="${PLATFORM_D3D9_FRAMES_EVERY:-30}"
# The race's mix, as the sound library would play it, beside the pictures.
export PLATFORM_FMOD_WAV_FILE="${PLATFORM_FMOD_WAV_FILE:-$run/race.wav}"
cd "$run/Tarvisk/bin"
echo "the race's pictures go to $PLATFORM_D3D9_FRAMES_DIR, its sound to $PLATFORM_FMOD_WAV_FILE"
exec "$root/build/release/bin/TarviskGame" ${args[@]+"${args[@]}"}
