#!/usr/bin/env bash
# The game's window on a virtual X display with a window manager: --fullscreen covers the whole screen, --windowed
# keeps the settings' size. Each run waits for the main menu, reads the window's size and keeps a screenshot.
# Usage: window_size_run.sh <TarviskGame> <source root> <folder for the screenshots>
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 <TarviskGame> <source root> <folder for the screenshots>" >&2
  exit 2
fi
game=$(realpath "$1")
root=$(realpath "$2")
shots=$(realpath -m "$3")
screen=800x450

if [ -z "${WINDOW_SIZE_RUN_INNER:-}" ]; then
  for tool in Xvfb xdotool import openbox; do
    command -v "$tool" >/dev/null || {
      echo "$tool is missing: bash scripts/setup.sh installs it" >&2
      exit 2
    }
  done
  WINDOW_SIZE_RUN_INNER=1 exec bash "$root/scripts/on_virtual_display.sh" "${screen}x24" bash "$0" "$@"
fi

mkdir -p "$shots"
scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
# A bare X server has no one to honour a full-screen request: the window manager does that.
openbox >/dev/null 2>&1 &
pids+=($!)
# A request sent before the window manager runs is lost: the game starts once it has taken the screen (it names
# itself on the root window). The bound is a last guard only.
wm_deadline=$(($(date +%s) + 300))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  if [ "$(date +%s)" -ge "$wm_deadline" ]; then
    echo "the window manager did not start" >&2
    exit 1
  fi
  sleep 0.2
done

# size_of <option> <expected WxH>: runs the game with the option until the menu shows, and compares sizes.
size_of() {
  local option=$1 want=$2 folder="$scratch/run$1"
  sh "$root/Tarvisk/src/program/tests/prepare_run_folder.sh" "$root" "$folder"
  sh "$root/Tarvisk/src/program/tests/small_run_settings.sh" "$folder/Tarvisk/bin/game_settings.cfg"
  local log="$folder/run.log"
  (cd "$folder/Tarvisk/bin" && MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true} ASAN_OPTIONS=detect_leaks=0 PLATFORM_WINDOW_VISIBLE=1 \
    PLATFORM_MESSAGEBOX_ANSWER=IGNORE exec "$game" "$option" >"$log" 2>&1) &
  local game_pid=$!
  pids+=("$game_pid")
  # The game's pace on a loaded machine sets how long the start takes: the bound is a last guard only.
  local deadline=$(($(date +%s) + 600))
  while ! grep -q 'StartScreen: entered' "$log" 2>/dev/null; do
    if ! kill -0 "$game_pid" 2>/dev/null || [ "$(date +%s)" -ge "$deadline" ]; then
      echo "$option: the start screen was not reached" >&2
      tail -30 "$log" >&2
      exit 1
    fi
    sleep 0.2
  done
  # The window manager answers the request in its own time, so the size is read until it is the one wanted (the
  # bound, a last guard, then gives the last size read).
  local window got
  window=$(xdotool search --sync --onlyvisible --pid "$game_pid" | head -1)
  deadline=$(($(date +%s) + 300))
  while :; do
    got=$(xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p')
    if [ "$got" = "$want" ] || [ "$(date +%s)" -ge "$deadline" ]; then break; fi
    sleep 0.2
  done
  # A size that then changes again is no size kept.
  if [ "$got" = "$want" ]; then
    sleep 2
    got=$(xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p')
  fi
  import -window root "$shots/window${option}.png"
  kill "$game_pid" 2>/dev/null || true
  wait "$game_pid" 2>/dev/null || true
  if [ "$got" != "$want" ]; then
    echo "$option: the window is $got, not $want" >&2
    exit 1
  fi
  echo "$option: the window is $got"
}

size_of --fullscreen "$screen"
# The unattended runs' settings ask for 640 x 360.
size_of --windowed 640x360
