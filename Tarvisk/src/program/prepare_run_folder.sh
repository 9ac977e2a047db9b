#!/bin/sh
# Makes a working folder for an unattended run of the game: the shipped settings with the frame rate held at
# 30, the media linked, and with "race" as the third word the gameplay configuration copied with the AI at
# the wheel of the player's car, since no one steers it in such a run.
# Usage: prepare_run_folder.sh <source root> <new folder> [race]
set -eu
root="$1"
dest="$2"
mode="${3:-}"
rm -rf "$dest"
mkdir -p "$dest/Tarvisk/bin" "$dest/Tarvisk/media" "$dest/Korvane"
cp "$root/Tarvisk/bin/version.cfg" "$dest/Tarvisk/bin/"
sed 's/^FrameRateSync = .*/FrameRateSync = 30/' "$root/Tarvisk/bin/game_settings.cfg" > "$dest/Tarvisk/bin/game_settings.cfg"
for entry in "$root"/Tarvisk/media/*; do
    if [ "$mode" = race ] && [ "$(basename "$entry")" = gameplay ]; then continue; fi
    ln -s "$entry" "$dest/Tarvisk/media/"
done
if [ "$mode" = race ]; then
    cp -r "$root/Tarvisk/media/gameplay" "$dest/Tarvisk/media/"
    config="$dest/Tarvisk/media/gameplay/gameplay.config"
    { echo "ai_instead_of_human_controllers = true"; cat "$root/Tarvisk/media/gameplay/gameplay.config"; } > "$config"
fi
ln -s "$root/Korvane/media" "$dest/Korvane/media"
