#!/bin/sh
# The checked two-process race of online_meet_run.sh with tcpdump capturing the host's port on the loopback;
# check_capture.py then reads the capture, a tool no one here wrote, as the UDP layer's protocol and the game's
# message layouts. Skipped (77) where tcpdump is missing or may not capture.
# Usage: online_capture_run.sh <game> <source root>
#        online_capture_run.sh check <run folder>   (called back by online_meet_run.sh)
set -u
if [ "$1" = check ]; then
    exec python3 "$(dirname "$0")/check_capture.py" "$2/capture.pcap"
fi
if ! command -v tcpdump > /dev/null; then
    echo "tcpdump is not installed (scripts/setup.sh installs it); skipped"
    exit 77
fi
if ! timeout 5 tcpdump -i lo -c 1 -w /dev/null 2>&1 | grep -q 'listening on'; then
    echo "tcpdump may not capture on the loopback here; skipped"
    exit 77
fi
ONLINE_RUN_CAPTURE=1 ONLINE_MEET_ALSO="$0" exec sh "$2/Tarvisk/src/program/tests/online_meet_run.sh" "$1" "$2"
