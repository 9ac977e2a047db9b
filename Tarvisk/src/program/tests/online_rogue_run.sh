#!/bin/sh
# The checked two-process race of online_meet_run.sh with a third, rogue computer (tools/RogueClient.cpp): once
# a game's race runs it reaches that game's port, says hello and sends each of its damaged, lying and oversized
# datagrams once, to the host and then to the joiner. Each must log every refusal below, and both race on to the
# same finishes as ever. In the race and again back in its lobby the host then meets a computer that vanishes
# after its hello and a flood of connection attempts (online_race_run.sh): it races on and keeps its peer, and
# in the lobby its memory.
# Usage: online_rogue_run.sh <game> <source root> <rogue program>
#        online_rogue_run.sh check <run folder>   (called back by online_meet_run.sh)
set -u
# Back in its lobby the host waits some 45 s on the real clock for the vanishing computer, the flood and its heap's
# readings after them; the lobby's frames are quick on a quiet machine (over 100 a second), so the meeting's 6,000
# frames ran out before the readings did. The run ends both games once the rogue is done, so more cost nothing.
if [ "$1" != check ]; then
    ONLINE_MEET_FRAMES=16000 ONLINE_RUN_ROGUE="$3" ONLINE_MEET_ALSO="$0" \
        exec sh "$2/Tarvisk/src/program/tests/online_meet_run.sh" "$1" "$2"
fi
run="$2"
failed=0
# <sides> <how many at least> <what the game logs>, a line for each refusal; the rogue's GUID stands for @. Each
# computer drives a car of its own and shows the other's, so both look into car messages.
cases='both 1 a network message of unregistered type 9999 from peer @ is dropped
both 3 a malformed network message of type 35 from peer @ is dropped
both 1 a malformed network message of type 38 from peer @ is dropped
both 1 a malformed network message of type 57 from peer @ is dropped
both 1 a game message of type 35 from system @, which is not in the session, is refused
both 1 a car update with values no car can have is dropped
both 2 a car message from peer @ names a player of computer'
for side in host join; do
    log="$run/$side.log"
    if [ "$(cat "$run/rogue.$side.code" 2>/dev/null)" != 0 ] ||
        ! grep -q '^RogueClient: sent [0-9]* cases$' "$run/rogue.$side.log"; then
        echo "the rogue computer did not send all its cases to the $side:"
        cat "$run/rogue.$side.log" 2>/dev/null
        failed=1
        continue
    fi
    guid=$(sed -n 's/^RogueClient: my GUID is \([0-9][0-9]*\)$/\1/p' "$run/rogue.$side.log")
    printf '%s\n' "$cases" > "$run/rogue.cases"
    while read -r sides count pattern; do
        [ "$sides" = both ] || [ "$sides" = "$side" ] || continue
        pattern=$(printf '%s' "$pattern" | sed "s/@/$guid/g")
        # Repeated refusals of one kind are logged once a second with their count: the counts are summed.
        found=$(grep -- "$pattern" "$log" | sed -n 's/.*(\([0-9][0-9]*\) times within a second)$/\1/p;t;s/.*/1/p' |
            awk '{ n += $1 } END { print n + 0 }')
        if [ "$found" -lt "$count" ]; then
            echo "the $side logged \"$pattern\" $found times, not $count"
            failed=1
        fi
    done < "$run/rogue.cases"
    for type in 38 40 41 42 44 46 47 48 49; do
        if ! grep -q "a game message of type $type from system $guid, which is not in the session, is refused" "$log"; then
            echo "the $side did not refuse the rogue's message of type $type"
            failed=1
        fi
    done
    for why in 'bad framing or size (5 bytes)' 'a second hello' 'bad framing or size (65537 bytes)'; do
        if ! grep -q "RakNet: a datagram from .* is refused: $why" "$log"; then
            echo "the $side's peer library did not refuse: $why"
            failed=1
        fi
    done
    # The game took nothing from it: no player of the rogue's, no finish of one.
    if grep -q "Rogue" "$log"; then
        echo "the $side took something of the rogue's: $(grep -m1 Rogue "$log")"
        failed=1
    fi
    [ "$failed" -eq 0 ] || grep -E "$guid|RakNet: a datagram" "$log" | head -40
done
# In its race and back in its lobby the host met a computer that vanished after its hello and a flood of 1,000
# connection attempts in 2 s: it raced on (the finishes compared above), kept its honest peer to the end, and in
# the lobby grew by less than 10 MB.
for what in race_vanish race_flood vanish flood; do
    if [ "$(cat "$run/rogue.$what.code" 2>/dev/null)" != 0 ]; then
        echo "the rogue computer's $what did not go as planned: $(tail -1 "$run/rogue.$what.log" 2>/dev/null)"
        failed=1
    fi
done
grep -h '^RogueClient: flooded' "$run/rogue.race_flood.log" "$run/rogue.flood.log" 2>/dev/null
# What the host holds for good shows in the floor of its heap (its least over a span; the frames' passing
# buffers and pictures being written only add to it): the floor over the 15 s before the vanishing computer came
# against the floor from 11 s after the flood ended (its attempts have timed out) to 26 s after, both while it
# waited in its lobby. (In the race the heap follows the host's own car: what its camera passes moves it by tens
# of megabytes.)
read -r started ended logged < "$run/rogue.memory" 2>/dev/null || started=""
if [ -z "$started" ] || [ ! -s "$run/host.heap.log" ]; then
    echo "the host's heap was not read around the flood: $(cat "$run/rogue.memory" 2>/dev/null)"
    failed=1
else
    read -r n_before floor_before peak_before n_after floor_after peak_after <<FLOORS
$(awk -v s="$started" -v e="$ended" '
    $3 == 1 && $1 >= s - 15 && $1 < s { nb++; if (nb == 1 || $2 < b) b = $2; if ($2 > bp) bp = $2 }
    $3 == 1 && $1 >= e + 11 && $1 <= e + 26 { na++; if (na == 1 || $2 < a) a = $2; if ($2 > ap) ap = $2 }
    END { print nb + 0, b + 0, bp + 0, na + 0, a + 0, ap + 0 }' "$run/host.heap.log")
FLOORS
    echo "the host's heap in use in its lobby: $floor_before to $peak_before kB over the $n_before readings before" \
        "the vanishing computer and the flood, $floor_after to $peak_after kB over the $n_after readings after"
    if [ "$n_before" -lt 5 ] || [ "$n_after" -lt 5 ]; then
        echo "too few readings of the host's heap while it waited in its lobby (it closed too soon?)"
        failed=1
    elif [ $((floor_after - floor_before)) -ge 10240 ]; then
        echo "the host's heap floor rose by $((floor_after - floor_before)) kB over the flood, not less than 10 MB"
        failed=1
    fi
fi
# Peers of the session are those the host added (the rogues never are); the link layer names systems in hex.
# The host's log is read as far as it went when the rogue was done, before the run ended the games.
lost=$(python3 - "$run/host.log" "${logged:-0}" <<'EOF'
import re
import sys
peers, lost = set(), []
for number, line in enumerate(open(sys.argv[1], errors="replace")):
    if number >= int(sys.argv[2]):
        break
    m = re.search(r"NetworkEntity::addPeer\]\tpeer ([0-9]+) is connected", line)
    if m:
        peers.add(int(m.group(1)))
    m = re.search(r"RakNetBackend::receive\]\tsystem ([0-9a-f]+) left", line)
    if m and int(m.group(1), 16) in peers:
        lost.append(line.strip())
print("\n".join(lost))
EOF
)
if [ -n "$lost" ]; then
    echo "the host lost its honest peer before the rogue was done: $lost"
    failed=1
fi
exit "$failed"
