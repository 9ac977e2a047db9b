#!/bin/sh
# Makes a working folder for an unattended run of the game: the shipped settings with the frame rate held at
# 30 and the media linked. The player's car is driven by the input script, as a player at pad 0 would.
# Usage: prepare_run_folder.sh <data root> <new folder>, the data root being the build's (data_root in the build
# folder: the sources' layout, its Tarvisk/media holding the committed and the generated media).
set -eu
# Absolute, so that the links made below hold from the new folder.
root=$(cd "$1" && pwd)
dest="$2"
rm -rf "$dest"
mkdir -p "$dest/Tarvisk/bin" "$dest/Tarvisk/media" "$dest/Korvane"
sed 's/^FrameRateSync = .*/FrameRateSync = 30/' "$root/Tarvisk/bin/game_settings.cfg" > "$dest/Tarvisk/bin/game_settings.cfg"
for entry in "$root"/Tarvisk/media/*; do
    ln -s "$entry" "$dest/Tarvisk/media/"
done
ln -s "$root/Korvane/media" "$dest/Korvane/media"
# The checks of an unattended run read lines the game writes every frame (the cars' places, the speed dial, the
# labels): debug entries, which the shipped log words leave out and this run's words let through.
if [ -f "$root/Tarvisk/media/log.cfg" ]; then
    rm "$dest/Tarvisk/media/log.cfg"
    printf '%s DEBUG\n' "$(cat "$root/Tarvisk/media/log.cfg")" > "$dest/Tarvisk/media/log.cfg"
fi
