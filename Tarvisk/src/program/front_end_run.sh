#!/bin/sh
# The front end headless on the GL device, driven by the front-end input script: through the start screen and
# the synchronisation to the main menu, where A hosts a lobby and A readies the player; the countdown adds
# the AI players and pushes the race, which is loading when the run closes. The states' log lines are compared
# with the golden file, the level the menu draws for a hosted game written as N. Runs in a scratch copy of the working folder.
set -u
game="$1"
golden="$2"
root="$3"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/Tarvisk/bin" "$scratch/Korvane"
cp "$root/Tarvisk/bin/version.cfg" "$scratch/Tarvisk/bin/"
# The shipped settings with the frame rate held at 30, so the lobby's seconds pass within the frames run.
sed 's/^FrameRateSync = .*/FrameRateSync = 30/' "$root/Tarvisk/bin/game_settings.cfg" > "$scratch/Tarvisk/bin/game_settings.cfg"
ln -s "$root/Tarvisk/media" "$scratch/Tarvisk/media"
ln -s "$root/Korvane/media" "$scratch/Korvane/media"
cd "$scratch/Tarvisk/bin" || exit 2
ASAN_OPTIONS=detect_leaks=0 MESA_SHADER_CACHE_DISABLE=true PLATFORM_CLOSE_AFTER_FRAMES=330 \
    PLATFORM_MESSAGEBOX_ANSWER=IGNORE PLATFORM_INPUT_SCRIPT="$root/Tarvisk/media/input/front_end.input" \
    "$game" > run.log 2>&1
code=$?
if [ "$code" -ne 0 ]; then
    echo "the run ended with $code"
    tail -30 run.log
    exit 1
fi
grep -E '^\[(WARNING )?(AppStartGameState|StartScreen|ValidationAndSyncState|MainMenuState)' \
    run.log | sed 's/^\[[^]]*\]\t//' | sed -E 's/level [0-9]+/level N/; s/LevelID="[0-9]+"/LevelID="N"/' > states.log
diff -u "$golden" states.log
