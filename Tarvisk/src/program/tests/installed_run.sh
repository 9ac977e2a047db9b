#!/bin/sh
# Installs the game into a scratch prefix and runs 120 headless frames of the installed program with HOME in a
# scratch folder and no XDG variables: the log, the settings, the saves' folder and the caches' folder are found
# in the XDG fallbacks under HOME, every file the run writes lies in the folder it belongs in, and nothing in the
# prefix is new or changed. The generated media are installed beside the committed ones, each file once. The
# desktop's parts are checked as a desktop reads them: the menu entry's program and icon, the icon's sizes, the
# metainfo (appstreamcli), the manual page (man) and the notices of every library the program links. A run that
# faults leaves a trace under the state folder naming the game's files and lines and the program's version, and
# a run with a save file in the data folder keeps it there. Then the user's folders that cannot be used: a relative
# XDG variable and one that names a file end the program with code 2 and a message.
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
failed=0
# Each file once in the install's list (one source for a media file both committed and generated).
twice=$(sort "$build/install_manifest.txt" | uniq -d | head -5)
if [ -n "$twice" ]; then
    echo "installed twice:"
    echo "$twice"
    failed=1
fi
# The menu entry starts the program by the name on PATH and shows the icon of that name.
entry="$prefix/share/applications/org.tarvisk.Tarvisk.desktop"
[ -f "$entry" ] || { echo "no menu entry"; exit 1; }
command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -x "$prefix/bin/$command" ] || { echo "the menu entry starts \"$command\", which is not in bin"; failed=1; }
[ "$("$prefix/bin/$command" --version 2>&1)" = "$("$game" --version 2>&1)" ] ||
    { echo "\"$command\" is not the game"; failed=1; }
# The launcher hands the program the runtime heap's tunables (the ones Engine/Core/Kernel/EngineMemory.h keeps),
# after any the player gave: a stand-in beside a copy of it prints what it was given.
mkdir -p "$scratch/launcher"
cp "$prefix/bin/$command" "$scratch/launcher/"
printf '#!/bin/sh\necho "$GLIBC_TUNABLES"\n' > "$scratch/launcher/TarviskGame"
chmod +x "$scratch/launcher/TarviskGame"
wanted=$(sed -n 's/.*kRuntimeHeapTunables\[\] = "\([^"]*\)".*/\1/p' "$(dirname "$0")/../../../../Engine/Core/Kernel/EngineMemory.h")
given=$(GLIBC_TUNABLES=glibc.malloc.check=0 "$scratch/launcher/$command")
[ -n "$wanted" ] && [ "$given" = "glibc.malloc.check=0:$wanted" ] ||
    { echo "the launcher gave the program GLIBC_TUNABLES \"$given\", not the heap's \"$wanted\""; failed=1; }
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || { echo "no scalable icon \"$icon\""; failed=1; }
for size in 16 32 48 64 128 256; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png"
    # The size in its header.
    got=$(python3 -c 'import struct, sys
d = open(sys.argv[1], "rb").read(24)
print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8] == b"\x89PNG\r\n\x1a\n" else "none")' "$png" 2>/dev/null)
    [ "$got" = "${size}x${size}" ] || { echo "icon $png: $got, not ${size}x${size}"; failed=1; }
done
metainfo="$prefix/share/metainfo/org.tarvisk.Tarvisk.metainfo.xml"
if ! command -v appstreamcli > /dev/null; then
    echo "appstreamcli is missing: bash scripts/setup.sh installs it"
    failed=1
elif ! appstreamcli validate --no-net --pedantic "$metainfo" > "$scratch/metainfo.log" 2>&1; then
    echo "the metainfo does not validate:"
    cat "$scratch/metainfo.log"
    failed=1
fi
version=$("$game" --version | sed -n 's/^TarviskGame //p')
grep -q "<release version=\"$version\"" "$metainfo" || { echo "the metainfo names another version"; failed=1; }
manual="$prefix/share/man/man6/tarvisk.6"
if ! command -v man > /dev/null; then
    echo "man is missing: bash scripts/setup.sh installs man-db"
    failed=1
else
    MANWIDTH=100 man -l "$manual" > "$scratch/manual.txt" 2> "$scratch/manual.err"
    for heading in NAME SYNOPSIS OPTIONS KEYS FILES ENVIRONMENT; do
        grep -q "^$heading" "$scratch/manual.txt" || { echo "the manual page has no $heading"; failed=1; }
    done
    for word in --version --windowed XDG_DATA_HOME player_save.bin "Tarvisk $version"; do
        grep -q -- "$word" "$scratch/manual.txt" || { echo "the manual page does not name $word"; failed=1; }
    done
    [ -s "$scratch/manual.err" ] && { echo "man warns:"; cat "$scratch/manual.err"; failed=1; }
fi
# Every library the program and its import library link is named in the notices, with its licence.
notices="$prefix/share/doc/tarvisk/copyright"
[ -f "$notices" ] || { echo "no notices at $notices"; failed=1; }
needed=$(readelf -d "$game" $(find "$prefix/lib" -name '*.so*') 2>/dev/null | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for lib in $(echo "$needed" | sort -u); do
    case "$lib" in lib*san.so* | libMeshport.so) continue ;; esac  # the sanitizers' runtimes; our own library
    grep -q -F "$lib" "$notices" 2>/dev/null || { echo "the notices do not name $lib"; failed=1; }
done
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
# Asking for help writes nothing, not even an empty log.
ASAN_OPTIONS=detect_leaks=0 "$game" --help > /dev/null 2>&1 || { echo "--help failed"; failed=1; }
media="$prefix/share/tarvisk/Tarvisk/media"
# Through the start screen into the main menu (the shipped front-end script), where the player's save is made.
env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME HOME="$home" \
    ASAN_OPTIONS=detect_leaks=0 MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true} PLATFORM_CLOSE_AFTER_FRAMES=330 \
    PLATFORM_PERF_COUNTER_STEP_US=33333 PLATFORM_INPUT_SCRIPT="$media/input/front_end.input" \
    PLATFORM_MESSAGEBOX_ANSWER=IGNORE "$game" --width 320 --height 180 > "$scratch/run.log" 2>&1
code=$?
if [ "$code" -ne 0 ]; then
    echo "the installed game ended with $code"
    tail -30 "$scratch/run.log"
    failed=1
fi
for f in .config/tarvisk/game_settings.cfg .local/state/tarvisk/Tarvisk/bin/VqLogFile.txt \
    .local/share/tarvisk/userdata/player_save.bin; do
    [ -s "$home/$f" ] || { echo "missing after the run: ~/$f"; failed=1; }
done
for d in .local/share/tarvisk/userdata .cache/tarvisk/pmedia; do
    [ -d "$home/$d" ] || { echo "missing after the run: ~/$d/"; failed=1; }
done
# A run that faults at frame 60: its trace lies in the state folder and names the game's own files and lines and
# the version --version gives.
traces="$home/.local/state/tarvisk/Tarvisk/bin/exceptions"
env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME HOME="$home" \
    ASAN_OPTIONS=detect_leaks=0:handle_segv=0 MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true} \
    PLATFORM_CLOSE_AFTER_FRAMES=120 PLATFORM_FAULT_AT_FRAMES=60 PLATFORM_MESSAGEBOX_ANSWER=IGNORE \
    "$game" --width 320 --height 180 > "$scratch/fault.log" 2>&1
trace=$(find "$traces" -type f -name 'exception_trace_*' 2>/dev/null | head -1)
if [ -z "$trace" ]; then
    echo "the faulting run left no trace in $traces"
    tail -20 "$scratch/fault.log"
    failed=1
else
    grep -q "^AppVersion: $version " "$trace" || { echo "the trace does not name the version $version"; failed=1; }
    lines=$(grep -c -E '(Tarvisk|Engine|Korvane|Platform)/[^ ]*\.(cpp|h) \([0-9]+\)' "$trace")
    [ "$lines" -ge 3 ] || { echo "the trace names $lines of the game's files and lines:"; head -40 "$trace"; failed=1; }
fi
# Every file the runs wrote lies in its folder: the settings in the config folder, the saves and recordings in the
# data folder, caches in the cache folder, the log and traces in the state folder.
belongs='^(\.config/tarvisk/game_settings\.cfg|\.local/share/tarvisk/(userdata|dlc)/.*|\.cache/tarvisk/pmedia/.*'
belongs="$belongs|\.local/state/tarvisk/Tarvisk/bin/.*)$"
stray=$(cd "$home" && find . -type f | sed 's|^\./||' | grep -v -E "$belongs" | head -5)
if [ -n "$stray" ]; then
    echo "the runs wrote outside the folders their files belong in:"
    echo "$stray"
    failed=1
fi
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
