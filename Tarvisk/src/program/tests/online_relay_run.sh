#!/bin/sh
# The checked two-process race of online_meet_run.sh with the joiner behind a poor link: a relay of ours loses
# 5 % of the datagrams, delays each by 80 ± 20 ms (so some overtake others) and sends 1 % twice, the same faults
# for every run (seed 96). The race must still end and both games agree on its start to the microsecond and on
# every finish, and each shows the other's cars, as received, within 6 m of where their own computer had them
# (the relay delays what it carries, not what an update says; without the relay, online_meet_run.sh holds them
# within 2 m). Where tcpdump may capture on the loopback, the same run keeps what crossed the host's port and
# online_capture_run.sh reads it (one race for both, as each costs two games).
# Usage: online_relay_run.sh <game> <source root> <relay program>
set -u
capture=0
if command -v tcpdump > /dev/null && timeout 5 tcpdump -i lo -c 1 -w /dev/null 2>&1 | grep -q 'listening on'; then
    capture=1
    export ONLINE_MEET_ALSO="$2/Tarvisk/src/program/tests/online_capture_run.sh"
else
    echo "tcpdump is missing or may not capture here: the run is not captured"
fi
ONLINE_RUN_CAPTURE=$capture ONLINE_RUN_RELAY="$3" \
    ONLINE_RUN_RELAY_ARGS="--seed 96 --loss 0.05 --delay 80 --jitter 20 --duplicate 0.01" \
    ONLINE_MEET_POSES=6 exec sh "$2/Tarvisk/src/program/tests/online_meet_run.sh" "$1" "$2"
