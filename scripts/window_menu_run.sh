#!/usr/bin/env bash
# Plays the game in a window on a virtual X display with the keyboard alone, as a player would: Return at the
# start screen, Return on the menu's home page hosts a lobby, Return readies the player, Return at "Press a key
# to start", a few seconds of Up on the road, Escape, Down and Return on the pause menu to leave the race, the
# menu's home page, and Return again hosts a new lobby. Each step waits for the game's log line that says it was
# reached and keeps a screenshot of the display; a step not reached within the last guard (minutes, so that a
# loaded machine never fails it) fails the run with the log's tail.
# Usage: scripts/window_menu_run.sh <TarviskGame> <folder for the screenshots>
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 <TarviskGame> <folder for the screenshots>" >&2
  exit 2
fi
game=$(realpath "$1")
shots=$(realpath -m "$2")
root=$(cd "$(dirname "$0")/.." && pwd)

if [ -z "${WINDOW_MENU_RUN_INNER:-}" ]; then
  for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || {
      echo "$tool is missing: bash scripts/setup.sh installs it" >&2
      exit 2
    }
  done
  WINDOW_MENU_RUN_INNER=1 exec bash "$root/scripts/on_virtual_display.sh" "640x360x24" bash "$0" "$@"
fi

mkdir -p "$shots"
rm -f "$shots"/*.png "$shots/run.log"
scratch=$(mktemp -d)
game_pid=""
cleanup() {
  if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then
    kill "$game_pid" 2>/dev/null || true
    # The game writes its files as it ends: the folder goes once it has (killed outright after a minute).
    for _ in $(seq 1 120); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.5; done
    kill -9 "$game_pid" 2>/dev/null || true
    wait "$game_pid" 2>/dev/null || true
  fi
  # The game's whole log stays beside the screenshots, for a step that was not reached.
  if [ -f "$scratch/run.log" ]; then cp "$scratch/run.log" "$shots/run.log"; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
# The media the game's build made (its fonts among them) sit in the build's data root beside its bin folder; the
# sources hold only the committed ones, without which every text is blank.
data_root=$(realpath -m "$(dirname "$game")/../data_root")
[ -d "$data_root/Tarvisk/media" ] || data_root=$root
sh "$root/Tarvisk/src/program/tests/prepare_run_folder.sh" "$data_root" "$scratch"
sh "$root/Tarvisk/src/program/tests/small_run_settings.sh" "$scratch/Tarvisk/bin/game_settings.cfg"
log="$scratch/run.log"
cd "$scratch/Tarvisk/bin"
MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true} ASAN_OPTIONS=detect_leaks=0 PLATFORM_WINDOW_VISIBLE=1 \
  PLATFORM_MESSAGEBOX_ANSWER=IGNORE "$game" >"$log" 2>&1 &
game_pid=$!

# Waits for a log line (an extended regular expression) after the mark. The game's pace sets how long that takes:
# the bound is only a last guard against a game that hangs, the same for every step.
readonly step_guard_s=600
mark=1
wait_for() {
  local pattern=$1 seconds=$step_guard_s
  local deadline=$(($(date +%s) + seconds))
  # grep reads the whole tail: with -q it would stop at the first match and tail, still writing a log grown
  # past the pipe's buffer, would end on SIGPIPE, which pipefail takes for no match.
  while ! tail -n +"$mark" "$log" | grep -E "$pattern" >/dev/null; do
    if ! kill -0 "$game_pid" 2>/dev/null; then
      echo "the game ended before: $pattern" >&2
      tail -30 "$log" >&2
      exit 1
    fi
    if [ "$(date +%s)" -ge "$deadline" ]; then
      echo "not reached in $seconds s: $pattern" >&2
      tail -30 "$log" >&2
      exit 1
    fi
    sleep 0.2
  done
  echo "reached: $pattern"
}
shot() {
  import -window root "$shots/$1.png"
}
# The window takes the keys once it has the focus; there is no window manager to give it.
focus() {
  local window
  window=$(xdotool search --sync --onlyvisible --pid "$game_pid" 2>/dev/null | head -1)
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
}
# A press held over a few frames, so that a slow frame does not miss it.
press() {
  focus
  xdotool keydown "$1"
  sleep 0.4
  xdotool keyup "$1"
}

wait_for 'StartScreen: entered'
focus
sleep 2
shot 01_start_screen
press Return
wait_for 'MainMenuState: entered'
sleep 2
shot 02_main_menu
press Return
wait_for 'MainMenuState: in the lobby'
sleep 2
shot 03_lobby
# The lobby's focus starts on Ready: Return readies the player.
shot 03b_lobby_ready_focused
press Return
# The AI players take the free slots in the last seconds before the start: the last picture of the lobby
# before the race's loading shows them.
while ! grep -q 'MainMenuState: racers' "$log"; do
  import -window root "$scratch/lobby.png"
  if ! grep -q 'MainMenuState: racers' "$log"; then cp "$scratch/lobby.png" "$shots/03c_lobby_with_ai_players.png"; fi
  kill -0 "$game_pid" 2>/dev/null || break
  sleep 0.3
done
wait_for 'EventCountdownState: "Press a key to start"'
sleep 2
shot 04_press_a_key
press Return
wait_for 'event states EventPlayingState'
focus
xdotool keydown Up
sleep 6
shot 05_racing
xdotool keyup Up
press Escape
sleep 2
shot 06_pause_menu
press Down
sleep 1
mark=$(wc -l <"$log")
press Return
wait_for 'GameSceneGameState: left'
# Leaving a race through its pause menu ends on the menu's home page: the Return that chose Exit acts once.
wait_for 'MainMenuState: back on the home page'
sleep 3
if tail -n +"$mark" "$log" | grep 'MainMenuState: hosting' >/dev/null; then
  echo "the Return that left the race also hosted a lobby on the home page" >&2
  exit 1
fi
shot 07_home_page
mark=$(wc -l <"$log")
press Return
wait_for 'MainMenuState: in the lobby'
sleep 2
shot 08_back_in_a_lobby
echo "screenshots in $shots"
