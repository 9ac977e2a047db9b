#!/bin/sh
# The front end headless on the GL device, driven by the front-end input script: through the start screen and
# the synchronisation to the main menu, where A hosts a lobby and A readies the player; the countdown adds
# the AI players and pushes the race, which is waiting for its key when the run closes. The states' log lines
# (the engine's and the event stack's, the race's "Press a key to start" and the key that answers it) are
# compared with the golden file, the frame numbers dropped and the level the menu draws for a hosted
# game written as N. With "race" the first-race script runs the race to its end (its pad drives the player's
# car), its laps, finishes and places logged and compared too, times to 0.05 s, then checked against the
# logged car positions crossing the race's gates, and the power-ups' picks and returns checked; the menu resumes
# in the lobby. The race keeps a picture every second, and a few of them are checked: the countdown over the
# grid, the cars on the road and the results.
# Runs in a scratch working folder, on a performance counter stepped a fixed amount per frame, at a small
# resolution.
# To remake a golden file after a change of what is logged, run the test's command with RUN_LOG_WRITE_GOLDEN=1:
# the logged lines then replace the golden file instead of being compared (the other checks still run). Run it
# twice and check that both runs wrote the same file. RUN_KEEP_FRAMES=<folder> keeps the race's pictures there.
# With "race" the event triggers' firings are compared too, with first_race_firings.golden beside the golden file,
# and the journal of what the player's HUD showed (a line a second, every message sent to the movie and the
# message box's lines) with first_race_hud.golden, as a player would tell them apart (compare_hud_log.py).
set -u
game="$1"
golden="$2"
root="$3"
# "race": the first-race script, played through the race and back into the lobby.
mode="${4:-}"
started_in=$(pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sh "$root/Tarvisk/src/program/tests/prepare_run_folder.sh" "$root" "$scratch" || exit 2
sh "$root/Tarvisk/src/program/tests/small_run_settings.sh" "$scratch/Tarvisk/bin/game_settings.cfg" || exit 2
pictures=""
if [ "$mode" = race ]; then
    script="$root/Tarvisk/media/input/first_race.input"
    frames=3600
    pictures="$scratch/frames"
    mkdir -p "$pictures"
else
    script="$root/Tarvisk/media/input/front_end.input"
    frames=330
fi
# The software rasteriser takes most of a run's processor time: a quarter of the small run's pixels, which the
# race's picture checks read as well (they look at regions and colours, not at details).
sed -i 's/^ResolutionWidth = .*/ResolutionWidth = 320/; s/^ResolutionHeight = .*/ResolutionHeight = 180/' \
    "$scratch/Tarvisk/bin/game_settings.cfg" || exit 2
cd "$scratch/Tarvisk/bin" || exit 2
ASAN_OPTIONS=detect_leaks=0 MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true} PLATFORM_CLOSE_AFTER_FRAMES=$frames \
    PLATFORM_PERF_COUNTER_STEP_US=33333 PLATFORM_MESSAGEBOX_ANSWER=IGNORE PLATFORM_INPUT_SCRIPT="$script" \
    PLATFORM_D3D9_FRAMES_DIR="$pictures" PLATFORM_D3D9_FRAMES_EVERY=30 "$game" > run.log 2>&1
code=$?
if [ "$code" -ne 0 ]; then
    echo "the run ended with $code"
    tail -30 run.log
    exit 1
fi
# The cars' places each frame are for the crossing check below and the race clock's line for the online
# comparison, not the golden.
grep -E '^\[(WARNING )?(AppStartGameState|StartScreen|ValidationAndSyncState|MainMenuState|GameSceneGameState|EventCountdownState|TarviskRaceTrackManager)' \
    run.log | grep -v 'RaceTrack: \(cars at\|start gate\|race time is game time\)' | sed 's/^\[[^]]*\]\t//' |
    sed -E 's/level [0-9]+/level N/; s/LevelID="[0-9]+"/LevelID="N"/; s/ \(frame [0-9]+, loading frames [0-9]+\)$//' > states.log
# Times (the race's laps) may differ by 0.05 s, the rest not at all.
if [ "${RUN_LOG_WRITE_GOLDEN:-}" = 1 ]; then
    cp states.log "$golden" || exit 1
    echo "wrote $golden"
else
    python3 "$root/Tarvisk/src/program/tests/compare_run_log.py" "$golden" states.log || exit 1
fi
# The firings of the race's event triggers (frame, trigger, actuator, targets) against their own golden file
# beside the states' one, frames to two; RUN_LOG_WRITE_GOLDEN=1 remakes it too.
if [ "$mode" = race ]; then
    firings_golden="$(dirname "$golden")/first_race_firings.golden"
    grep -E '\bEventScene: frame ' run.log | sed 's/^.*EventScene: //' > firings.log
    if [ "${RUN_LOG_WRITE_GOLDEN:-}" = 1 ]; then
        cp firings.log "$firings_golden" || exit 1
        echo "wrote $firings_golden"
    else
        python3 "$root/Tarvisk/src/program/tests/compare_firings.py" "$firings_golden" firings.log || exit 1
    fi
fi
# What the player's HUD showed, against its golden journal; RUN_LOG_WRITE_GOLDEN=1 remakes it too.
if [ "$mode" = race ]; then
    hud_golden="$(dirname "$golden")/first_race_hud.golden"
    grep -E 'VehiclePlayerHUD: (viewport [0-9]+ (shows|calls) |message box ")' run.log |
        sed -e 's/^.*VehiclePlayerHUD: /VehiclePlayerHUD: /' -e 's/" at frame [0-9]*$/"/' > hud.log
    if [ "${RUN_LOG_WRITE_GOLDEN:-}" = 1 ]; then
        cp hud.log "$hud_golden" || exit 1
        echo "wrote $hud_golden"
    else
        python3 "$root/Tarvisk/src/program/tests/compare_hud_log.py" "$hud_golden" hud.log || exit 1
    fi
fi
# The laps and places against those the logged car positions give crossing the ridge circuit's gates, to one
# frame.
if [ "$mode" = race ]; then
    python3 "$root/Tarvisk/src/program/tests/check_run_laps.py" run.log 0.033333 \
        "$root/Tarvisk/media/levels/ridge/ridge.race" || exit 1
    # The power-ups on the road: each taken, the used-up ones back after their time, the player's nitro told.
    python3 "$root/Tarvisk/src/program/tests/check_run_pickups.py" run.log \
        "$root/Tarvisk/media/levels/ridge/ridge_assets.list" || exit 1
    if [ -n "${RUN_KEEP_FRAMES:-}" ]; then
        mkdir -p "$RUN_KEEP_FRAMES" && cp "$pictures"/*.png run.log "$RUN_KEEP_FRAMES"/
    fi
    if ! python3 "$root/Tarvisk/src/program/tests/check_run_frames.py" run.log "$pictures"; then
        # The pictures and the log stay where the run was started, to be looked at.
        kept="$started_in/race_frames_failed"
        rm -rf "$kept" && mkdir -p "$kept" && cp "$pictures"/*.png run.log "$kept"/ && echo "pictures kept in $kept"
        exit 1
    fi
fi
