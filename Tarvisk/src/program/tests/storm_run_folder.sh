#!/bin/sh
# Turns a run folder made by prepare_run_folder.sh into one where the ridge is raced in the yard's storm: the
# ridge's level file names the storm weather (its bad-weather factor drives the rain) and the yard's
# environment particles (rain and snow about the camera, screen dirt, a dust layer). Only the run folder
# changes: its levels folder becomes a folder of links into the media, the ridge's level file a changed copy.
# Usage: storm_run_folder.sh <root> <run folder>
set -eu
root="$1"
levels="$2/Tarvisk/media/levels"
rm -f "$levels"
mkdir -p "$levels/ridge"
for entry in "$root"/Tarvisk/media/levels/*; do
    [ "$(basename "$entry")" = ridge ] || ln -s "$entry" "$levels/"
done
for entry in "$root"/Tarvisk/media/levels/ridge/*; do
    [ "$(basename "$entry")" = ridge.cfg ] || ln -s "$entry" "$levels/ridge/"
done
sed 's|^weather = .*|weather = "levels/yard/weather_storm.cfg"|' "$root/Tarvisk/media/levels/ridge/ridge.cfg" \
    > "$levels/ridge/ridge.cfg"
echo 'environment_particle_fx_file_ = "levels/yard/weather.epc"' >> "$levels/ridge/ridge.cfg"
