#!/bin/sh
# Writes an online side's input script with the lobby keys that take a seat put in before the frame it readies
# at: the right arrow pressed <rights> times from frame <at> on moves the lobby's focus to a row's Take button,
# and a typed Return presses it. DirectInput's 205 is the right arrow, 28 Return.
# Usage: online_seat_keys.sh <script> <ready frame> <rights> <at>
script="$1"
ready="$2"
rights="$3"
at="$4"
if ! grep -q "^frame $ready\$" "$script"; then
    echo "$(basename "$script") no longer readies at frame $ready; the lobby keys need moving" >&2
    exit 1
fi
sed -n "/^frame $ready\$/q;p" "$script"
i=0
while [ "$i" -lt "$rights" ]; do
    printf 'frame %d\nkey 205 down\nframe %d\nkey 205 up\n' $((at + 4 * i)) $((at + 4 * i + 2))
    i=$((i + 1))
done
printf 'frame %d\nkey 28 down\nchar 13\nframe %d\nkey 28 up\n' $((at + 30)) $((at + 32))
sed -n "/^frame $ready\$/,\$p" "$script"
