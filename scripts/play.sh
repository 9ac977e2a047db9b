#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and opens the game in a window for a person to play:
# keyboard, mouse and game pads drive the menus and the car. Settings and saves stay in build/release/play
# from one game to the next. Options go to the program (--fullscreen, --width W, --height H; --help lists them).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "play.sh: no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set);" >&2
  echo "scripts/run.sh plays the first race without one" >&2
  exit 2
fi
bash scripts/setup.sh
cmake --preset release
cmake --build build/release -j "$(env -u OMP_THREAD_LIMIT nproc)" --target TarviskGame
# The game's folder: the shipped settings the first time (the player's changes are kept after) and
# the media linked afresh each time, so media built since are seen.
play="$root/build/release/play"
mkdir -p "$play/Tarvisk/bin" "$play/Tarvisk/media" "$play/Korvane"
[ -f "$play/Tarvisk/bin/game_settings.cfg" ] || cp "$root/Tarvisk/bin/game_settings.cfg" "$play/Tarvisk/bin/"
# The committed media and those the build generated, as one folder in the build's data root.
for entry in "$root"/build/release/data_root/Tarvisk/media/*; do
  ln -sfn "$entry" "$play/Tarvisk/media/"
done
ln -sfn "$root/Korvane/media" "$play/Korvane/media"
# Through the launcher a player starts, which gives the runtime heap the tunables the engine is measured with.
exec "$root/build/release/bin/tarvisk" --data "$play/Tarvisk/bin" --windowed "$@"
