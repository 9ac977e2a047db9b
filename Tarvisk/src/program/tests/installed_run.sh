#!/bin/sh
# Installs the game into a scratch prefix and runs 120 headless frames of the installed program with HOME in a
# scratch folder and no XDG variables: the log, the settings, the saves' folder and the caches' folder are found
# in the XDG fallbacks under HOME, and nothing in the prefix is new or changed. The generated media are installed
# beside the committed ones. Then the user's folders that cannot be used: a relative XDG variable and one that
# names a file end the program with code 2 and a message.
# Usage: installed_run.sh <build folder>
set -u
build="$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" > "$scratch/install.log" 2>&1 || {
    echo "the install failed"
    tail -20 "$scratch/install.log"
    exit 1
}
game="$prefix/bin/TarviskGame"
[ -x "$game" ] || { echo "no program at $game"; exit 1; }
[ -f "$prefix/share/applications/tarvisk.desktop" ] || { echo "no menu entry"; exit 1; }
# The media the build generated are installed among the committed ones.
for f in sound/pc_fsb/race.soundbank sound/musictrack_ids.bin levels/ridge/ridge.race levels/ridge/terrain/ridge.raw \
    models/sandbox/body.ms3d fonts/DejaVuSans.ttf gui/frame_window_look.xml; do
    [ -f "$prefix/share/tarvisk/Tarvisk/media/$f" ] || { echo "not installed: media/$f"; exit 1; }
done
# What a run changes in the prefix is found against this mark; root writes where permissions say no, so the
# prefix being read-only is checked by the mark rather than by the mode bits.
chmod -R a-w "$prefix"
touch "$scratch/mark"
sleep 1
home="$scratch/home"
mkdir -p "$home" "$scratch/elsewhere"
cd "$scratch/elsewhere" || exit 2
failed=0
# Asking for help writes nothing, not even an empty log.
ASAN_OPTIONS=detect_leaks=0 "$game" --help > /dev/null 2>&1 || { echo "--help failed"; failed=1; }
env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME HOME="$home" \
    ASAN_OPTIONS=detect_leaks=0 MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true} PLATFORM_CLOSE_AFTER_FRAMES=120 \
    PLATFORM_MESSAGEBOX_ANSWER=IGNORE "$game" --width 320 --height 180 > "$scratch/run.log" 2>&1
code=$?
if [ "$code" -ne 0 ]; then
    echo "the installed game ended with $code"
    tail -30 "$scratch/run.log"
    failed=1
fi
for f in .config/tarvisk/game_settings.cfg .local/state/tarvisk/Tarvisk/bin/VqLogFile.txt; do
    [ -s "$home/$f" ] || { echo "missing after the run: ~/$f"; failed=1; }
done
for d in .local/share/tarvisk/userdata .cache/tarvisk/pmedia; do
    [ -d "$home/$d" ] || { echo "missing after the run: ~/$d/"; failed=1; }
done
if grep -q "game_settings.cfg cannot be read" "$scratch/run.log"; then
    echo "the installed game did not read its settings"
    failed=1
fi
changed=$(find "$prefix" -newer "$scratch/mark" | head -5)
if [ -n "$changed" ]; then
    echo "the run wrote into the prefix:"
    echo "$changed"
    failed=1
fi
new=$(find "$scratch/elsewhere" -mindepth 1 | head -5)
if [ -n "$new" ]; then
    echo "the run wrote into the folder it was started from:"
    echo "$new"
    failed=1
fi
# Folders that cannot be used end the program before anything starts, and it writes nothing anywhere.
touch "$scratch/mark_bad"
for bad in "XDG_CONFIG_HOME=relative/config" "XDG_STATE_HOME=$prefix/bin/TarviskGame"; do
    env HOME="$home" ASAN_OPTIONS=detect_leaks=0 "$bad" "$game" > "$scratch/bad.log" 2>&1
    code=$?
    if [ "$code" -ne 2 ] || ! grep -q "the user's folders" "$scratch/bad.log"; then
        echo "with $bad: exit code $code, expected 2 and a message"
        cat "$scratch/bad.log"
        failed=1
    fi
done
written=$(find "$home" "$prefix" "$scratch/elsewhere" -newer "$scratch/mark_bad" | head -5)
if [ -n "$written" ]; then
    echo "with a user's folder that cannot be used, the program wrote:"
    echo "$written"
    failed=1
fi
chmod -R u+w "$prefix"
exit $failed
