#!/usr/bin/env python3
"""Runs the UDP relay program between an echoing server and a client on the loopback and checks what it carried.

Usage: udp_relay_run.py <UdpRelay program>

A clean relay brings every datagram back whole; a lossy one (seed 96: 5 % lost, 1 % doubled, 80 +- 20 ms each way)
brings back about as many as asked, none sooner than the delay there and back, and its report agrees with what
arrived; a burst loses what is sent within its window and nothing else; a datagram from a second address is
refused; bad options end it with code 2.
"""
import re
import socket
import subprocess
import sys
import time


def relay(program, server_port, *options):
    process = subprocess.Popen([program, "--to", "127.0.0.1:%d" % server_port] + list(options),
                               stdout=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    m = re.match(r"UdpRelay: relays 127\.0\.0\.1:(\d+) to 127\.0\.0\.1:%d$" % server_port, line.strip())
    if not m:
        process.kill()
        raise AssertionError("the relay did not say where it listens: %r" % line)
    return process, int(m.group(1))


def exchange(program, count, *options):
    """Sends count numbered datagrams through the relay to an echoing server; the echoes' numbers and their
    round trips, and the relay's closing report."""
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind(("127.0.0.1", 0))
    server.setblocking(False)
    client = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    client.setblocking(False)
    process, port = relay(program, server.getsockname()[1], *options)
    sent_at, back = {}, []
    try:
        deadline = None
        i = 0
        while True:
            now = time.monotonic()
            if i < count:
                payload = b"%08d" % i + b"\xa5" * 1200
                client.sendto(payload, ("127.0.0.1", port))
                sent_at[i] = now
                i += 1
                if i == count:
                    deadline = now + 3.0
            elif now > deadline:
                break
            for sock, echo in ((server, True), (client, False)):
                while True:
                    try:
                        data, address = sock.recvfrom(70000)
                    except BlockingIOError:
                        break
                    if echo:
                        sock.sendto(data, address)
                    else:
                        n = int(data[:8])
                        if data[8:] != b"\xa5" * 1200:
                            raise AssertionError("datagram %d came back changed" % n)
                        back.append((n, time.monotonic() - sent_at[n]))
            time.sleep(0.001)
        stranger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        stranger.sendto(b"who", ("127.0.0.1", port))
        time.sleep(0.3)
    finally:
        process.terminate()
        report = process.communicate(timeout=10)[0].strip()
    sent_times.clear()
    sent_times.update(sent_at)
    return back, report


# The times the last exchange sent each datagram at.
sent_times = {}


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    program = argv[1]
    failed = []
    back, report = exchange(program, 300)
    print(report)
    if sorted(n for n, _ in back) != list(range(300)):
        failed.append("a clean relay brought back %d of 300 datagrams" % len(back))
    if "1 from strangers refused" not in report:
        failed.append("the stranger was not refused: %s" % report)

    back, report = exchange(program, 1000, "--seed", "96", "--loss", "0.05", "--delay", "80", "--jitter", "20",
                            "--duplicate", "0.01")
    print(report)
    m = re.search(r"(\d+) datagrams in, (\d+) sent on, (\d+) lost, (\d+) duplicated", report)
    if not m:
        failed.append("no report: %r" % report)
    else:
        received, sent, lost, duplicated = map(int, m.groups())
        # Each datagram crosses twice: about 10 % of 1000 never come back, about 2 % twice.
        if not 1500 <= received <= 2100 or not 0.02 <= lost / received <= 0.09 or duplicated == 0:
            failed.append("the link's faults are off: %s" % report)
        if sent != received - lost + duplicated:
            failed.append("the report does not add up: %s" % report)
        if not 0.80 <= len(back) / 1000.0 <= 0.97:
            failed.append("%d of 1000 came back" % len(back))
        if min(t for _, t in back) < 0.120:
            failed.append("a round trip of %.3f s is shorter than twice the least delay" % min(t for _, t in back))
    # A burst of 150 ms from 200 ms after the first datagram, on a clean link: what is missing is one run of
    # numbers, sent within the burst's window (give or take the loop's own pace).
    back, report = exchange(program, 600, "--burst-at", "200", "--burst-for", "150")
    print(report)
    returned = set(n for n, _ in back)
    missing = sorted(set(range(600)) - returned)
    m = re.search(r"(\d+) lost, \d+ duplicated, \d+ from strangers refused, (\d+) lost in the burst", report)
    if not m or int(m.group(1)) != int(m.group(2)) or int(m.group(2)) < len(missing) or not missing:
        failed.append("the burst's report does not match what came back (%d missing): %s" % (len(missing), report))
    elif missing != list(range(missing[0], missing[-1] + 1)):
        failed.append("the burst lost datagrams apart from one run: %s" % missing)
    else:
        span = sent_times[missing[-1]] - sent_times[missing[0]]
        start = sent_times[missing[0]] - sent_times[0]
        # Wide bounds: on a busy machine the relay may read a datagram late.
        if not 0.05 <= span <= 0.25 or not 0.10 <= start <= 0.30:
            failed.append("the burst lost what was sent %.3f s to %.3f s after the first datagram, not 0.2 to 0.35" %
                          (start, start + span))
    for options in (["--loss", "2"], ["--delay", "10", "--jitter", "20"], ["--seed", "x"], ["--bogus", "1"],
                    ["--burst-for", "-1"], ["--burst-at", "x"]):
        code = subprocess.run([program, "--to", "127.0.0.1:9"] + options, capture_output=True).returncode
        if code != 2:
            failed.append("%s ended with %d, not 2" % (" ".join(options), code))
    code = subprocess.run([program, "--to", "nowhere"], capture_output=True).returncode
    if code != 2:
        failed.append("--to nowhere ended with %d, not 2" % code)
    for problem in failed:
        print(problem)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
