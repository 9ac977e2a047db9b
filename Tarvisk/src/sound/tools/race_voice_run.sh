#!/bin/sh
# The first race headless at 320 x 180 through to its finish, its mix written as a WAV file, then the announcer's
# lines in that WAV checked by sox against the lines the game logged starting (check_voice_wav.py): the last lap
# and the player's place at the finish must both be logged, heard in the speech band and found as themselves (the
# spoken lines the build made, in <voice folder>) by their correlation with the mix. <python> has numpy.
# Runs in a scratch working folder on a performance counter stepped a fixed amount per frame.
# Usage: race_voice_run.sh <TarviskGame> <source root> <voice folder> <python> [frames]
# RUN_KEEP_SOUND=<folder> keeps the WAV, the log and the check's table there.
set -u
game="$1"
root="$2"
voices="$3"
python="$4"
frames="${5:-3600}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sh "$root/Tarvisk/src/program/prepare_run_folder.sh" "$root" "$scratch" || exit 2
settings="$scratch/Tarvisk/bin/game_settings.cfg"
sh "$root/Tarvisk/src/program/small_run_settings.sh" "$settings" || exit 2
# Nothing here looks at the pictures: the fewest pixels the game draws.
sed -i 's/^ResolutionWidth = .*/ResolutionWidth = 320/; s/^ResolutionHeight = .*/ResolutionHeight = 180/' "$settings"
cd "$scratch/Tarvisk/bin" || exit 2
ASAN_OPTIONS=detect_leaks=0 MESA_SHADER_CACHE_DISABLE=true PLATFORM_CLOSE_AFTER_FRAMES=$frames \
    PLATFORM_PERF_COUNTER_STEP_US=33333 PLATFORM_MESSAGEBOX_ANSWER=IGNORE \
    PLATFORM_INPUT_SCRIPT="$root/Tarvisk/media/input/first_race.input" PLATFORM_FMOD_WAV_FILE="$scratch/race.wav" \
    "$game" > run.log 2>&1
code=$?
if [ "$code" -ne 0 ]; then
    echo "the run ended with $code"
    tail -30 run.log
    exit 1
fi
"$python" "$root/Tarvisk/src/sound/tools/check_voice_wav.py" run.log "$scratch/race.wav" --voices "$voices" \
    --project "$root/Tarvisk/media/sound/pc_fsb/race.soundproject" --expect vo_last_lap \
    --expect "1st|2nd|3rd|4th|5th|6th|7th|8th" --table > check.txt 2>&1
code=$?
cat check.txt
if [ -n "${RUN_KEEP_SOUND:-}" ]; then
    mkdir -p "$RUN_KEEP_SOUND" && cp "$scratch/race.wav" run.log check.txt "$RUN_KEEP_SOUND"/
fi
exit "$code"
