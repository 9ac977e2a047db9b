#!/bin/sh
# The fight on the yard (CarCombatDemo) played twice side by side, headless: once as it plays and once with
# TARVISK_PARTICLES=0, the game's switch that draws no particle; then check_combat_particles.py holds the two
# runs' pictures against each other. Each run's work folder and log go to a scratch folder, removed at the end;
# with RUN_KEEP_FRAMES=<folder> they are kept there, under on/ and off/.
# Usage: combat_particles_run.sh <CarCombatDemo> <check script>
set -u
demo="$1"
check="$2"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
play() {
    mkdir -p "$scratch/$1"
    env TARVISK_PARTICLES="$2" MESA_SHADER_CACHE_DISABLE=true "$demo" "$scratch/$1/work" > "$scratch/$1/run.log" 2>&1
    code=$?
    if [ "$code" -ne 0 ]; then
        echo "the run $1 ended with $code"
        tail -30 "$scratch/$1/run.log"
        return 1
    fi
}
play on 1 &
on=$!
play off 0 &
off=$!
failed=0
wait "$on" || failed=1
wait "$off" || failed=1
if [ -n "${RUN_KEEP_FRAMES:-}" ]; then
    mkdir -p "$RUN_KEEP_FRAMES"
    for side in on off; do
        rm -rf "${RUN_KEEP_FRAMES:?}/$side" && cp -r "$scratch/$side" "$RUN_KEEP_FRAMES/$side"
    done
fi
[ "$failed" -eq 0 ] || exit 1
python3 "$check" "$scratch/on" "$scratch/off"
