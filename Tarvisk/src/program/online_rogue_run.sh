#!/bin/sh
# The checked two-process race of online_meet_run.sh with a third, rogue computer (tools/RogueClient.cpp): once
# the host's race runs it reaches the host's port, says hello and sends each of its damaged, lying and oversized
# datagrams once. The host must log each refusal below, and both games race on to the same finishes as ever.
# Usage: online_rogue_run.sh <game> <source root> <rogue program>
#        online_rogue_run.sh check <run folder>   (called back by online_meet_run.sh)
set -u
if [ "$1" != check ]; then
    ONLINE_RUN_ROGUE="$3" ONLINE_MEET_ALSO="$0" exec sh "$2/Tarvisk/src/program/online_meet_run.sh" "$1" "$2"
fi
run="$2"
log="$run/host.log"
failed=0
if [ "$(cat "$run/rogue.code" 2>/dev/null)" != 0 ] || ! grep -q '^RogueClient: sent [0-9]* cases$' "$run/rogue.log"; then
    echo "the rogue computer did not send all its cases:"
    cat "$run/rogue.log" 2>/dev/null
    exit 1
fi
guid=$(sed -n 's/^RogueClient: my GUID is \([0-9][0-9]*\)$/\1/p' "$run/rogue.log")
# <how many at least> <what the host logs>, a line for each refusal; the rogue's GUID stands for @.
while read -r count pattern; do
    [ -n "$count" ] || continue
    pattern=$(printf '%s' "$pattern" | sed "s/@/$guid/g")
    found=$(grep -c -- "$pattern" "$log")
    if [ "$found" -lt "$count" ]; then
        echo "the host logged \"$pattern\" $found times, not $count"
        failed=1
    fi
done <<EOF_CASES
1 a network message of unregistered type 9999 from peer @ is dropped
3 a malformed network message of type 35 from peer @ is dropped
1 a malformed network message of type 38 from peer @ is dropped
1 a malformed network message of type 57 from peer @ is dropped
1 a car update with values no car can have is dropped
2 a car message from peer @ names a player of computer
1 a game message of type 35 from system @, which is not in the session, is refused
EOF_CASES
for type in 38 40 41 42 44 46 47 48 49; do
    if ! grep -q "a game message of type $type from system $guid, which is not in the session, is refused" "$log"; then
        echo "the host did not refuse the rogue's message of type $type"
        failed=1
    fi
done
for why in 'bad framing or size (5 bytes)' 'a second hello' 'bad framing or size (65537 bytes)'; do
    if ! grep -q "RakNet: a datagram from .* is refused: $why" "$log"; then
        echo "the host's peer library did not refuse: $why"
        failed=1
    fi
done
# The game took nothing from it: no player of the rogue's, no finish of one.
if grep -q "Rogue" "$log"; then
    echo "the host took something of the rogue's: $(grep -m1 Rogue "$log")"
    failed=1
fi
[ "$failed" -eq 0 ] || grep -E "$guid|RakNet: a datagram" "$log" | head -40
exit "$failed"
