#!/bin/sh
# The fight on the yard (CarCombatDemo) played twice side by side, headless: once as it plays and once with
# TARVISK_PARTICLES=0, the game's switch that draws no particle; then check_combat_particles.py holds the two
# runs' pictures against each other. Each run's work folder and log go to a scratch folder, removed at the end;
# with RUN_KEEP_FRAMES=<folder> they are kept there, under on/ and off/.
# Usage: combat_particles_run.sh <CarCombatDemo> <check script>
set -u
demo="$1"
. "$(dirname "$0")/../../program/tests/on_off_pair.sh"
play() { env TARVISK_PARTICLES="$2" MESA_SHADER_CACHE_DISABLE=true "$demo" "$1/work" > "$1/run.log" 2>&1; }
keep() { cp -r "$1" "$2"; }
on_off_pair "$2"
