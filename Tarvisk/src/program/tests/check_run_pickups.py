#!/usr/bin/env python3
"""Checks the power-ups of the first race's unattended run against the level's asset list: every power-up the list
places is taken at least once, each kind that goes away when taken comes back at least once before the race ends
(the projection kind stays where it is and never goes), no power-up is taken while it is away, and the driver's
message box says "Nitro refilled" once the player takes a nitro while racing: in that frame, or as soon as the lines
before it in the box's queue have had their time. Once the race is finished the finish screen stands in the driver's
HUD, and a nitro the player's car rolls over then is told to nobody.

Usage: check_run_pickups.py <run log> <asset list>
"""
import re
import sys

TAKEN = re.compile(r'power-up (.+?) "([^"]+)" taken by (.+) at frame ([0-9]+)$')
BACK = re.compile(r'power-up (.+?) "([^"]+)" back at frame ([0-9]+)$')
REFILL = re.compile(r'message box "Nitro refilled" at frame ([0-9]+)$')
FINISHED = re.compile(r'event states EventPlayingState > EventFinishedState \(frame ([0-9]+)')
# The box shows a line for 90 frames and keeps at most three waiting: a refill comes within four lines' time.
REFILL_WAIT_FRAMES = 4 * 90
# The one kind that is not used up: taking it plays its celebration, it stays on the road.
STAYS = "projection"


def placed_powerups(asset_list):
    """The instance names of the list's power-up types (types marked "PowerUp002"), in the list's order."""
    names = []
    with open(asset_list) as f:
        lines = [line.rstrip("\n") for line in f]
    i = 2
    while i < len(lines):
        header = lines[i].split()
        count = int(lines[i + 1])
        if len(header) >= 3 and header[2].startswith("PowerUp"):
            names += [lines[i + 2 + k].split()[0] for k in range(count)]
        i += 2 + count
    return names


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    placed = placed_powerups(sys.argv[2])
    if not placed:
        print("the asset list places no power-up")
        return 1
    events = []  # (frame, name, kind, "taken"/"back", picker)
    refills = set()
    finished = None  # the frame the finish screen came up at
    with open(sys.argv[1], errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            m = TAKEN.search(line)
            if m:
                events.append((int(m.group(4)), m.group(2), m.group(1), "taken", m.group(3)))
                continue
            m = BACK.search(line)
            if m:
                events.append((int(m.group(3)), m.group(2), m.group(1), "back", None))
                continue
            m = REFILL.search(line)
            if m:
                refills.add(int(m.group(1)))
                continue
            m = FINISHED.search(line)
            if m and finished is None:
                finished = int(m.group(1))
    failures = []
    away = set()
    taken = {}
    back = {}
    for frame, name, kind, what, picker in events:
        if what == "taken":
            if name in away:
                failures.append(f"{name} taken by {picker} at frame {frame} while it was away")
            taken[name] = taken.get(name, 0) + 1
            if kind != STAYS:
                away.add(name)
            racing = finished is None or frame < finished
            if kind == "nitro" and picker == "Player" and racing and not any(
                    frame <= shown <= frame + REFILL_WAIT_FRAMES for shown in refills):
                failures.append(f"the player took {name} at frame {frame}, but no \"Nitro refilled\" was shown")
        else:
            away.discard(name)
            back[name] = back.get(name, 0) + 1
    for name in placed:
        kind = next((k for _, n, k, _, _ in events if n == name), None)
        if name not in taken:
            failures.append(f"{name} was never taken")
        elif kind != STAYS and name not in back:
            failures.append(f"{name} never came back after it was taken")
    unknown = sorted({n for _, n, _, _, _ in events} - set(placed))
    if unknown:
        failures.append("power-ups the list does not place: " + ", ".join(unknown))
    for name in placed:
        print(f"{name}: taken {taken.get(name, 0)} times, back {back.get(name, 0)} times")
    if failures:
        print("\n".join(failures))
        return 1
    print(f"power-ups checked: {len(placed)} placed, every one taken, the used-up ones back again")
    return 0


if __name__ == "__main__":
    sys.exit(main())
