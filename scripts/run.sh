#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and plays the first race: through the start screen
# and the menu into a lobby, the player ready, a race of two laps of the ridge circuit with the player's car driven
# by the script's pad, the results, and back into the lobby. The window is headless; every second of the run is
# kept as a picture under build/release/run/frames, and its sound as build/release/run/race.wav. The game's log
# (kept as build/release/run/race.log) names each of the ridge's sound nodes as it starts and stops, the playlist
# as the race is prepared for its countdown and the player's first lap's recording as it is dumped (to
# build/release/run/Tarvisk/bin/userdata/DATA_DUMP); after the race, sox holds the WAV against that log.
# Options taken by this script, not the game:
#   --storm        the ridge is raced in the yard's storm, rain falling about the camera;
#   --check-sound  after the race, the same race is played once more without the human player's body and seat
#                  sounds, so that sox finds each of them in the mix less that second one (twice the time).
set -euo pipefail
storm=0
check_sound=0
args=()
for arg in "$@"; do
    case "$arg" in
        --storm) storm=1 ;;
        --check-sound) check_sound=1 ;;
        *) args+=("$arg") ;;
    esac
done
cd "$(dirname "$0")/.."
root="$(pwd)"
bash scripts/setup.sh
cmake --preset release
cmake --build build/release -j "$(env -u OMP_THREAD_LIMIT nproc)" --target TarviskGame
run="$root/build/release/run"
# The media come from the build's data root: the committed ones and those the build generated, as one folder.
sh Tarvisk/src/program/tests/prepare_run_folder.sh "$root/build/release/data_root" "$run"
if [ "$storm" = 1 ]; then sh Tarvisk/src/program/tests/storm_run_folder.sh "$root" "$run"; fi
mkdir -p "$run/frames"
# A fixed step of the performance counter per frame gives every machine the same race; without a close
# request the headless run would go on for ever, so it ends once the script has played out.
export PLATFORM_INPUT_SCRIPT="$root/Tarvisk/media/input/first_race.input"
export PLATFORM_PERF_COUNTER_STEP_US="${PLATFORM_PERF_COUNTER_STEP_US:-33333}"
export PLATFORM_CLOSE_AFTER_FRAMES="${PLATFORM_CLOSE_AFTER_FRAMES:-3600}"
export PLATFORM_D3D9_FRAMES_DIR="${PLATFORM_D3D9_FRAMES_DIR:-$run/frames}"
export PLATFORM_D3D9_FRAMES_EVERY="${PLATFORM_D3D9_FRAMES_EVERY:-30}"
# The pictures are encoded and written on a thread of their own, a few frames at most waiting, so that the game's
# frame does not wait for them; all are written before the game ends.
export PLATFORM_D3D9_FRAMES_QUEUE="${PLATFORM_D3D9_FRAMES_QUEUE:-4}"
# The race's mix, as the sound library would play it, beside the pictures.
export PLATFORM_FMOD_WAV_FILE="${PLATFORM_FMOD_WAV_FILE:-$run/race.wav}"
cd "$run/Tarvisk/bin"
echo "the race's pictures go to $PLATFORM_D3D9_FRAMES_DIR, its sound to $PLATFORM_FMOD_WAV_FILE"
# The game's log beside the mix: sox then finds each body and seat sound the race logged starting in it
# (with --check-sound: Tarvisk/src/sound/tools/check_race_wav.py, its findings in race_sound_check.txt, in the mix
# less the same race rendered without them), and the sound nodes of the ridge's event scene where they fired
# (Tarvisk/src/program/tests/check_race_sound_nodes.py).
set +e
# Through the launcher a player starts, which gives the runtime heap the tunables the engine is measured with.
"$root/build/release/bin/tarvisk" ${args[@]+"${args[@]}"} 2>&1 | tee "$run/race.log"
code=${PIPESTATUS[0]}
set -e
if [ "$code" -eq 0 ] && [ -f "$PLATFORM_FMOD_WAV_FILE" ] && command -v sox > /dev/null; then
    # Asked for: the same race once more without the human player's body and seat sounds; taken from the mix, it
    # leaves those sounds alone, where the other cars' do not mask them. Only the plain race is raced again.
    without=()
    if [ "$check_sound" = 1 ] && [ "$storm" = 0 ] && [ ${#args[@]} -eq 0 ] && sh "$root/Tarvisk/src/sound/tools/race_without_human_sounds.sh" "$root/build/release/bin/TarviskGame" \
        "$root/build/release/data_root" "$PLATFORM_CLOSE_AFTER_FRAMES" "$run/Tarvisk/bin/game_settings.cfg" \
        "$run/race_without_human.wav" "$run/race_without_human.log"; then
        without=(--without "$run/race_without_human.log" "$run/race_without_human.wav")
    fi
    # Only asked for: in the plain race's mix the other cars mask the player's sounds, so the check would
    # report them missing.
    if [ "$check_sound" = 1 ]; then
        python3 "$root/Tarvisk/src/sound/tools/check_race_wav.py" "$run/race.log" "$PLATFORM_FMOD_WAV_FILE" \
            ${without[@]+"${without[@]}"} --frame-ms "$(awk "BEGIN { print $PLATFORM_PERF_COUNTER_STEP_US / 1000 }")" \
            --expect rolling_sand rolling_road --table > "$run/race_sound_check.txt" || true
        tail -3 "$run/race_sound_check.txt"
    fi
    python3 "$root/Tarvisk/src/program/tests/check_race_sound_nodes.py" "$run/race.log" "$PLATFORM_FMOD_WAV_FILE" \
        "$run/Tarvisk/bin/userdata" || echo "the race's sound nodes failed their checks: see $run/race.log"
fi
exit "$code"
