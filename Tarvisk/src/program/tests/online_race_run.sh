#!/bin/sh
# Two games race each other on this machine: a hosting process and a joining one, each in a working folder of
# its own, on 127.0.0.1 with a port the system picks for each (so runs side by side never meet). The host plays
# first_race_host.input (it hosts a lobby and readies late); once its log says it is in the lobby, the joiner
# starts with PLATFORM_NET_LOBBY naming the host's port and "+connect_lobby" with the host's first lobby id, and
# plays first_race_join.input. Each script gets the lobby keys that take a seat before it readies
# (online_seat_keys.sh): with ONLINE_RUN_SEATS=drivers (the default) the host takes team 1's driver (the third
# row; a blue car) and the joiner team 2's (the fifth row; a red car), so each drives a car of its own; with
# ONLINE_RUN_SEATS=shooter the joiner takes team 1's shooter (the fourth row) and rides in the turret of the
# host's car. Those rows are free whichever of the two comes first, and the host's AI cars take the teams left
# (0 and 3, green and amber). <game> is TarviskGameDriven, whose unattended driver at pad 0 drives the local
# human's car (Tarvisk/src/program/PadRaceDriver.h): the plain game would leave a driver's car parked on the
# grid. Both run on the real clock, which is what keeps two processes' game timers running alike. Each keeps
# pictures (the host every 30 frames, the joiner every 3) in <out>/host/frames and <out>/join/frames, and its
# log in <out>/host.log and <out>/join.log. Each closes after
# PLATFORM_CLOSE_AFTER_FRAMES frames (default 1800, enough for the lobby, the load and the race's start), and is
# ended after <seconds> (default 900) if it has not ended by then (and, with ONLINE_RUN_END_IN_LOBBY=1, once
# both are back in the lobby, see below). ONLINE_RUN_HOST_INPUT and ONLINE_RUN_JOIN_INPUT name other input
# scripts for the host and the joiner (the seat keys go into them too, so they ready at the same frames),
# ONLINE_RUN_AI=false races without the host's AI cars, and ONLINE_RUN_HOST_EVERY sets how often the host keeps
# a picture (default PLATFORM_D3D9_FRAMES_EVERY).
# Usage: online_race_run.sh <game> <source root> <out folder> [seconds]
set -u
game="$1"
root="$2"
out="$3"
limit="${4:-900}"
rm -rf "$out"
mkdir -p "$out"
for side in host join; do
    sh "$root/Tarvisk/src/program/tests/prepare_run_folder.sh" "$root" "$out/$side" || exit 2
    sh "$root/Tarvisk/src/program/tests/small_run_settings.sh" "$out/$side/Tarvisk/bin/game_settings.cfg" || exit 2
    mkdir -p "$out/$side/frames"
done
# Each computer's user has a name of its own ("Host", "Guest"), so that each log tells the cars apart.
for side in host join; do
    name=Host
    [ "$side" = join ] && name=Guest
    mkdir -p "$out/$side/Editor2/bin/editor_data"
    printf 'NetworkID="%s"\n' "$name" > "$out/$side/Editor2/bin/editor_data/GUIDDatabase.cfg"
done
# The host's lobby races with AI cars as the first race does: its gameplay settings allow them online (unless
# ONLINE_RUN_AI=false).
ai="${ONLINE_RUN_AI:-true}"
case "$ai" in
true | false) ;;
*)
    echo "ONLINE_RUN_AI is true or false, not $ai"
    exit 2
    ;;
esac
rm "$out/host/Tarvisk/media/gameplay"
mkdir "$out/host/Tarvisk/media/gameplay"
for entry in "$root"/Tarvisk/media/gameplay/*; do
    ln -s "$entry" "$out/host/Tarvisk/media/gameplay/"
done
rm "$out/host/Tarvisk/media/gameplay/gameplay.config"
sed "s/^ai_players_in_multiplayer = .*/ai_players_in_multiplayer = $ai/" \
    "$root/Tarvisk/media/gameplay/gameplay.config" > "$out/host/Tarvisk/media/gameplay/gameplay.config"
# The seats: the lobby's focus moves to the row's Take button once the host is in its lobby (frame 200; it
# readies at 900) and once the joiner has joined (frame 380; it readies at 450).
case "${ONLINE_RUN_SEATS:-drivers}" in
drivers) join_row=4 ;;
shooter) join_row=3 ;;
*)
    echo "ONLINE_RUN_SEATS is drivers or shooter, not $ONLINE_RUN_SEATS"
    exit 2
    ;;
esac
host_input="$out/host.input"
join_input="$out/join.input"
sh "$root/Tarvisk/src/program/tests/online_seat_keys.sh" \
    "${ONLINE_RUN_HOST_INPUT:-$root/Tarvisk/media/input/first_race_host.input}" 900 2 200 > "$host_input" || exit 2
sh "$root/Tarvisk/src/program/tests/online_seat_keys.sh" \
    "${ONLINE_RUN_JOIN_INPUT:-$root/Tarvisk/media/input/first_race_join.input}" 450 "$join_row" 380 > "$join_input" ||
    exit 2
export ASAN_OPTIONS=detect_leaks=0 MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true} PLATFORM_MESSAGEBOX_ANSWER=IGNORE
export PLATFORM_D3D9_FRAMES_EVERY="${PLATFORM_D3D9_FRAMES_EVERY:-30}"
# The joiner keeps ten times as many: a shooter's pictures are judged picture by picture as the race goes on
# (check_shooter_frames.py), and a driver's show the host's car soonest in the countdown views, which last 4 s of
# the wall clock: at a real speed of a fifth, a frame a second or two, that is 4 to 9 frames, and one picture in
# 10 frames came in them or not by chance.
join_every=$((PLATFORM_D3D9_FRAMES_EVERY / 10))
[ "$join_every" -ge 1 ] || join_every=1
host_every="${ONLINE_RUN_HOST_EVERY:-$PLATFORM_D3D9_FRAMES_EVERY}"
frames="${PLATFORM_CLOSE_AFTER_FRAMES:-1800}"
# The lobbies a host serves are numbered from 1000; the host's own is its first.
lobby=1000
host=""
join=""
# Ended from outside (a test's timeout), neither game is left behind.
relay=""
rogue=""
capture=""
trap 'kill $host $join $relay $rogue $capture 2>/dev/null; exit 143' INT TERM
# Where the rogue comes, the host writes the bytes its heap holds at every frame (its own count, which a
# sanitizer's quarantine of freed blocks does not swell as it does the resident pages).
heap_every=0
heap_file=""
if [ -n "${ONLINE_RUN_ROGUE:-}" ]; then
    heap_every=1
    heap_file="$out/host.heap"
fi
(cd "$out/host/Tarvisk/bin" && exec env PLATFORM_NET_ADDRESS=127.0.0.1 PLATFORM_NET_PORT= PLATFORM_NET_LOBBY= \
    PLATFORM_PERF_COUNTER_STEP_US=0 PLATFORM_CLOSE_AFTER_FRAMES="$frames" \
    PLATFORM_INPUT_SCRIPT="$host_input" PLATFORM_D3D9_FRAMES_DIR="$out/host/frames" \
    PLATFORM_D3D9_FRAMES_EVERY="$host_every" PLATFORM_MALLOC_TRIM_EVERY_FRAMES="$heap_every" \
    PLATFORM_HEAP_REPORT_FILE="$heap_file" timeout -k 10 "$limit" "$game" > "$out/host.log" 2>&1) &
host=$!
# The host's port from its log, once it is in its lobby.
port=""
waited=0
while [ "$waited" -lt "$limit" ]; do
    if grep -q 'MainMenuState: in the lobby' "$out/host.log" 2>/dev/null; then
        port=$(sed -n 's/^RakNet: the host listens on 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$out/host.log" | head -1)
        break
    fi
    kill -0 "$host" 2>/dev/null || break
    sleep 1
    waited=$((waited + 1))
done
if [ -z "$port" ]; then
    echo "the host never got into its lobby"
    kill "$host" 2>/dev/null
    wait "$host"
    tail -30 "$out/host.log"
    exit 1
fi
host_port="$port"
# With ONLINE_RUN_CAPTURE=1 tcpdump keeps every datagram to and from the host's port in <out>/capture.pcap.
if [ "${ONLINE_RUN_CAPTURE:-}" = 1 ]; then
    tcpdump -i lo -U -n -w "$out/capture.pcap" udp port "$host_port" 2> "$out/tcpdump.log" &
    capture=$!
    waited=0
    while ! grep -q 'listening on' "$out/tcpdump.log" 2>/dev/null && [ "$waited" -lt 60 ] &&
        kill -0 "$capture" 2>/dev/null; do
        sleep 1
        waited=$((waited + 1))
    done
    if ! grep -q 'listening on' "$out/tcpdump.log" 2>/dev/null; then
        echo "tcpdump does not capture: $(cat "$out/tcpdump.log")"
        kill "$host" "$capture" 2>/dev/null
        wait "$host"
        exit 1
    fi
fi
# With ONLINE_RUN_RELAY=<relay program> the joiner reaches the host through that relay (tools/UdpRelay.cpp) with
# the link faults of ONLINE_RUN_RELAY_ARGS; its report of what it carried goes to <out>/relay.log.
if [ -n "${ONLINE_RUN_RELAY:-}" ]; then
    # shellcheck disable=SC2086
    "$ONLINE_RUN_RELAY" --to "127.0.0.1:$port" ${ONLINE_RUN_RELAY_ARGS:-} > "$out/relay.log" 2>&1 &
    relay=$!
    port=""
    waited=0
    while [ -z "$port" ] && [ "$waited" -lt 60 ] && kill -0 "$relay" 2>/dev/null; do
        port=$(sed -n 's/^UdpRelay: relays 127\.0\.0\.1:\([0-9][0-9]*\) to .*$/\1/p' "$out/relay.log" | head -1)
        [ -n "$port" ] || sleep 1
        waited=$((waited + 1))
    done
    if [ -z "$port" ]; then
        echo "the relay never said where it listens"
        cat "$out/relay.log"
        kill "$host" "$relay" $capture 2>/dev/null
        wait "$host"
        exit 1
    fi
    echo "the joiner reaches the host through the relay on port $port"
fi
(cd "$out/join/Tarvisk/bin" && exec env PLATFORM_NET_ADDRESS= PLATFORM_NET_PORT= PLATFORM_NET_LOBBY="127.0.0.1:$port" \
    PLATFORM_PERF_COUNTER_STEP_US=0 PLATFORM_CLOSE_AFTER_FRAMES="$frames" \
    PLATFORM_INPUT_SCRIPT="$join_input" PLATFORM_D3D9_FRAMES_DIR="$out/join/frames" \
    PLATFORM_D3D9_FRAMES_EVERY="$join_every" \
    timeout -k 10 "$limit" "$game" +connect_lobby "$lobby" > "$out/join.log" 2>&1) &
join=$!
# With ONLINE_RUN_ROGUE=<rogue program> a third computer reaches each game's own port once that game's race runs,
# the host's first, and sends it damaged, lying and oversized datagrams (tools/RogueClient.cpp); what it sent
# goes to <out>/rogue.<side>.log, its exit code to <out>/rogue.<side>.code.
if [ -n "${ONLINE_RUN_ROGUE:-}" ]; then
    # vanish_and_flood <port> <prefix>: a computer that says hello and vanishes, then 1,000 connection attempts
    # within 2 s; what each sent in <out>/rogue.<prefix>vanish.log and <prefix>flood.log, beside its exit code.
    vanish_and_flood() {
        "$ONLINE_RUN_ROGUE" --to "127.0.0.1:$1" --vanish > "$out/rogue.$2vanish.log" 2>&1
        echo $? > "$out/rogue.$2vanish.code"
        "$ONLINE_RUN_ROGUE" --to "127.0.0.1:$1" --flood 1000 --within 2 > "$out/rogue.$2flood.log" 2>&1
        echo $? > "$out/rogue.$2flood.code"
    }
    (
        for side in host join; do
            pid=$host
            [ "$side" = join ] && pid=$join
            echo "the game ended before its race ran" > "$out/rogue.$side.log"
            while kill -0 "$pid" 2>/dev/null; do
                if grep -q 'event states EventPlayingState' "$out/$side.log" 2>/dev/null; then
                    to=$(sed -n 's/^RakNet: the host listens on 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$out/$side.log" |
                        head -1)
                    "$ONLINE_RUN_ROGUE" --to "127.0.0.1:$to" > "$out/rogue.$side.log" 2>&1
                    echo $? > "$out/rogue.$side.code"
                    if [ "$side" = host ]; then
                        # The vanishing computer and the flood of the lobby below come in the race too: the race
                        # goes on and the host keeps its peer (its memory is judged in the lobby, where it is level).
                        vanish_and_flood "$to" race_
                    fi
                    break
                fi
                sleep 1
            done
        done
        # Then, once the host is back in its lobby after the race with its peer, a computer that says hello and
        # vanishes without a word, and a flood of 1,000 connection attempts within 2 s, none followed up. There
        # the host's heap stands level (in the race it follows what the host's camera passes by tens of
        # megabytes): it is read twice a second from 15 s before them until 26 s after the flood, when its
        # attempts have long timed out (10 s without a hello), with whether the host is still in its lobby
        # (<out>/host.heap.log: seconds, kB, 1 in the lobby); <out>/rogue.memory holds the seconds the vanishing
        # computer came and the flood ended, and the number of lines the host had logged by the end.
        while kill -0 "$host" 2>/dev/null && ! grep -q 'MainMenuState: back in the lobby' "$out/host.log"; do
            sleep 1
        done
        kill -0 "$host" 2>/dev/null || exit 0
        (
            while kill -0 "$host" 2>/dev/null; do
                in_lobby=0
                grep -q 'MainMenuState: back in the lobby' "$out/host.log" 2>/dev/null && in_lobby=1
                awk -v t="$(date +%s)" -v r="$in_lobby" 'NF == 2 { print t, int($2 / 1024), r }' \
                    "$heap_file" 2>/dev/null >> "$out/host.heap.log"
                sleep 0.5
            done
        ) &
        sampler=$!
        sleep 15
        started=$(date +%s)
        vanish_and_flood "$host_port" ""
        ended=$(date +%s)
        sleep 26
        kill "$sampler" 2>/dev/null
        echo "$started $ended $(wc -l < "$out/host.log")" > "$out/rogue.memory"
    ) &
    rogue=$!
fi
# With ONLINE_RUN_END_IN_LOBBY=1 the run ends both games once both are back in the lobby after their race (they
# would only wait there for their frames to run out) and the rogue, if one came, is done; a game ended so counts
# as ended well (143, the signal's status), one that ended before by itself must have ended with 0.
ended=""
# With ONLINE_RUN_DROP_JOINER=<seconds> the joiner's computer vanishes that long into its race: the process is
# killed, so it says goodbye to nobody, and the host must find it gone and race on alone. The joiner then counts
# as ended well, and the host alone need be back in the lobby.
dropped=""
if [ -n "${ONLINE_RUN_DROP_JOINER:-}" ]; then
    while kill -0 "$join" 2>/dev/null; do
        if grep -q 'event states EventPlayingState' "$out/join.log" 2>/dev/null; then
            sleep "$ONLINE_RUN_DROP_JOINER"
            pkill -KILL -P "$join" 2>/dev/null || kill -KILL "$join"
            dropped=join
            echo "the joiner's computer vanished ${ONLINE_RUN_DROP_JOINER} s into its race"
            break
        fi
        sleep 1
    done
fi
if [ "${ONLINE_RUN_END_IN_LOBBY:-}" = 1 ]; then
    while kill -0 "$host" 2>/dev/null || kill -0 "$join" 2>/dev/null; do
        if grep -q 'MainMenuState: back in the lobby' "$out/host.log" 2>/dev/null &&
            { [ -n "$dropped" ] || grep -q 'MainMenuState: back in the lobby' "$out/join.log" 2>/dev/null; } &&
            { [ -z "$rogue" ] || ! kill -0 "$rogue" 2>/dev/null; }; then
            for side in host join; do
                pid=$host
                [ "$side" = join ] && pid=$join
                if kill -0 "$pid" 2>/dev/null; then
                    kill -TERM "$pid"
                    ended="$ended $side"
                fi
            done
            echo "both games are back in the lobby; the run ends them"
            break
        fi
        sleep 1
    done
fi
wait "$host"
host_code=$?
wait "$join"
join_code=$?
[ -z "$rogue" ] || wait "$rogue"
if [ -n "$capture" ]; then
    kill -INT "$capture" 2>/dev/null
    wait "$capture"
fi
if [ -n "$relay" ]; then
    kill -TERM "$relay" 2>/dev/null
    wait "$relay"
    cat "$out/relay.log"
fi
echo "host ended with $host_code, joiner with $join_code"
ok() {
    [ "$1" = "$dropped" ] && return 0
    case " $ended " in
    # A game ended by the run's SIGTERM shuts down and ends well, or, cut off by its own grace period, with 143.
    *" $1 "*) [ "$2" -eq 0 ] || [ "$2" -eq 143 ] ;;
    *) [ "$2" -eq 0 ] ;;
    esac
}
ok host "$host_code" && ok join "$join_code"
