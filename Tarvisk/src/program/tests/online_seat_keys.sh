#!/bin/sh
# Writes an online side's input script with the lobby keys that take a seat put in before the frame it readies
# at: the lobby's focus starts on Ready, which follows the eight rows' Take buttons, so the left arrow pressed
# 8 - <row> times from frame <at> on moves it back to the Take button of row <row> (0 the first), and a typed
# Return presses it. DirectInput's 203 is the left arrow, 28 Return.
# Usage: online_seat_keys.sh <script> <ready frame> <row> <at>
script="$1"
ready="$2"
row="$3"
# The rows' Take buttons come first in the lobby's focus order, Ready right after the last of the eight.
readonly ready_after_rows=8
lefts=$((ready_after_rows - row))
at="$4"
if ! grep -q "^frame $ready\$" "$script"; then
    echo "$(basename "$script") no longer readies at frame $ready; the lobby keys need moving" >&2
    exit 1
fi
sed -n "/^frame $ready\$/q;p" "$script"
i=0
while [ "$i" -lt "$lefts" ]; do
    printf 'frame %d\nkey 203 down\nframe %d\nkey 203 up\n' $((at + 4 * i)) $((at + 4 * i + 2))
    i=$((i + 1))
done
printf 'frame %d\nkey 28 down\nchar 13\nframe %d\nkey 28 up\n' $((at + 30)) $((at + 32))
sed -n "/^frame $ready\$/,\$p" "$script"
