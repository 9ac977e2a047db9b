#!/usr/bin/env python3
"""Reads the four-player event's split-screen pictures against its log, as a
person watching would: tesseract reads shooter 1's ammunition off the weapon
panel in the upper right view and driver 0's health off its panel in the upper
left view, and each number read must be the one the log says the HUD showed
then; the shooter's crosshair stands white in the middle of its view; driver
0's damage ring shows red at the place of the sector the log says it lights,
and no red at any sector's place in a picture the log names no lit sector for.
Shooter 1's sight wears the red lock frame, all four edges, in each picture
whose log says its lock is above 0, and no edge of it where the lock is 0; its
reload bar is filled to the length the logged reload gives it, a tenth of the
bar for each ten per cent, to a few pixels.
The "RACE" clock in the corner of shooter 1's view reads what the log says its
panel showed, and once the race runs it is not nought.
While shooter 1's turret map is open its view shows the map instead: its title,
the turret chosen, which must be the one the log names, and the turrets' icons
in their colours, which no picture without the map shows. The spectator's view
below names the player the log says it watches and lists the racers in the
race's order.

Fails when a number read differs from the log, when fewer than three in four
pictures give the ammunition or fewer than half of those with the car alive
give the health, when the crosshair is missing from more than one in ten, when
a sector lit at half strength or more is not red in its picture, when a ring
shows red in a picture without a hit, or when no picture shows the ring lit;
when the lock frame is missing from a picture with a lock or shows in one
without, or no picture has a lock or none is without one; when the reload bar's
length differs from the one the logged reload gives by more than 3 pixels, or no
picture shows the bar filling;
when a map names another turret than the log, when fewer than three in four map
pictures give the map's title and chosen turret or show the icons, or when
icons show with the map closed; when the spectator's view names another player
or another order than the log, or fewer than three in four of its pictures
give the watched name and the order; when a race clock read differs from the
log, fewer than half the pictures without the map give it (over the sky and
the rock behind it tesseract loses some), or none after the start reads more
than nought.

Usage: check_four_player_frames.py <demo log> <picture folder>
"""
import collections
import concurrent.futures
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

# The OCR engine one thread a picture: its OpenMP team, one thread a core, waits spinning for threads a busy machine
# does not run (one picture took 98 s and 20 processor-seconds instead of 0.2 s).
ONE_THREAD = dict(os.environ, OMP_THREAD_LIMIT="1")

SHOWS = re.compile(r"^(\d+\.\d+) s: (split_\d+\.png) shows shooter 1: weapon (-?\d+) ammo (-?\d+) reload (-?\d+) "
                   r"lock (-?\d+)$")
CAR = re.compile(r"^(\d+\.\d+) s: car 0 health (\d+) ")
RACE_CLOCK = re.compile(r"^(\d+\.\d+) s: (split_\d+\.png) shows shooter 1's race clock (\d\d:\d\d:\d\d)$")
# Shooter 1's "RACE" clock, top left of its view (minutes, seconds, hundredths), and how far a reading may be from
# the logged text: a frame.
RACE_BOX = "200x30+800+4"
CLOCK_TOLERANCE = 2
# On the 1600 x 900 pictures: driver 0's view top left, shooter 1's top right (800 x 450 each), the spectator's
# below (1200 x 450 from x 200). The weapon panel's ammunition, driver 0's health number, the crosshair's arms.
AMMO_BOX = "150x26+819+340"
HEALTH_BOX = "62x24+206+317"
CROSSHAIR = [(1184, 225), (1216, 225), (1200, 210), (1200, 240)]
# Shooter 1's lock frame round the sight: the square from (0.465, 0.44) to (0.535, 0.555) of its view, each edge
# looked for within a few pixels of its line; an edge is there when most of its length is red.
LOCK_FRAME = (800 + 372, 198, 800 + 428, 250)
LOCK_BAND = 3
EDGE_SHOWN, EDGE_ABSENT = 0.75, 0.5
# Shooter 1's reload bar: 120 pixels from x 24 of its view, rows 394 to 403, a tenth filled for each ten per cent.
RELOAD_BAR = (800 + 24, 394, 120, 10)
RELOAD_TOLERANCE = 3
MAP = re.compile(r"^(\d+\.\d+) s: (split_\d+\.png) shows shooter 1's map: turret (-?\d+) chosen of (\d+)$")
# The map's title and the chosen turret's line under it, and the whole of shooter 1's view where the icons are
# looked for: free turrets light blue, those taken orange.
MAP_TITLE_BOX = "300x30+1050+20"
MAP_CHOSEN_BOX = "300x26+1050+52"
SHOOTER_VIEW = (800, 0, 800, 450)
ICON_COLOURS = [(0x2E, 0xC8, 0xFF), (0xFF, 0x8A, 0x1E)]
ICON_PIXELS = 20
SPECTATOR = re.compile(r"^(\d+\.\d+) s: (split_\d+\.png) shows the spectator: watching (.+), order (.+)$")
# The spectator's "WATCHING <name>" line and its team list.
WATCHING_BOX = "372x24+614+463"
TEAMS_BOX = "320x80+1048+482"
RING = re.compile(r"^(\d+\.\d+) s: (split_\d+\.png) shows driver 0's damage ring: sector (\d+) of (\d+) at (\d+) %$")
# The ring's sectors in the upper 800 x 450 view: sector i on the ellipse a third of the view round its centre,
# (count - i) sectors clockwise from the top; a 25-pixel square round that place is looked at.
UPPER_VIEW = (800, 450)
RING_BOX = 12
LIT_PIXELS, DARK_PIXELS = 50, 5


def sector_place(sector, count):
    angle = math.radians((count - sector) * 360.0 / count)
    width, height = UPPER_VIEW
    return (int(width * (0.5 + 0.33 * math.sin(angle))), int(height * (0.5 - 0.33 * math.cos(angle))))


def red_pixels(picture, places, folder):
    """For each place, the ring's red (a strong red channel over weak green and blue) in the square round it."""
    side = 2 * RING_BOX + 1
    points = [(x, y) for x0, y0 in places for y in range(y0 - RING_BOX, y0 + RING_BOX + 1)
              for x in range(x0 - RING_BOX, x0 + RING_BOX + 1)]
    red = [r >= 150 and g <= 80 and b <= 80 and r - g >= 100 for r, g, b in pixels(picture, points, folder)]
    return [sum(red[k * side * side:(k + 1) * side * side]) for k in range(len(places))]


def is_red(p):
    r, g, b = p
    return r > 170 and g < 100 and b < 100


def lock_edges(picture, folder):
    """How much of each edge of the lock frame's square is red: top, bottom, left, right, each 0 to 1."""
    x0, y0, x1, y1 = LOCK_FRAME
    edges = [[(x, y) for x in range(x0, x1 + 1)] for y in (y0, y1)] + \
            [[(x, y) for y in range(y0, y1 + 1)] for x in (x0, x1)]
    across = range(-LOCK_BAND, LOCK_BAND + 1)
    points = []
    for k, edge in enumerate(edges):
        for x, y in edge:
            points += [(x, y + d) if k < 2 else (x + d, y) for d in across]
    red = [is_red(p) for p in pixels(picture, points, folder)]
    shares, at = [], 0
    for edge in edges:
        hit = 0
        for _ in edge:
            hit += any(red[at:at + len(across)])
            at += len(across)
        shares.append(hit / len(edge))
    return shares


def reload_filled(picture, folder):
    """The reload bar's gold length in pixels, the longest over its rows."""
    x0, y0, width, height = RELOAD_BAR
    columns = range(x0 - 4, x0 + width + 5)
    points = [(x, y) for y in range(y0 + 2, y0 + height - 2) for x in columns]
    gold = [r > 200 and g > 160 and b < 110 for r, g, b in pixels(picture, points, folder)]
    return max(sum(gold[k:k + len(columns)]) for k in range(0, len(gold), len(columns)))


def icon_pixels(picture, folder):
    """The pixels of shooter 1's view within a few steps of a turret icon's colour."""
    x0, y0, width, height = SHOOTER_VIEW
    points = [(x, y) for y in range(y0, y0 + height) for x in range(x0, x0 + width)]
    return sum(1 for p in pixels(picture, points, folder)
               if any(all(abs(a - b) <= 12 for a, b in zip(p, colour)) for colour in ICON_COLOURS))


def hundredths(clock):
    """A clock text "mm:ss:cc" in hundredths of a second."""
    minutes, seconds, parts = (int(field) for field in clock.split(":"))
    return (minutes * 60 + seconds) * 100 + parts


def plain(text):
    """A reading with its spaces made single, for comparing with the log's words."""
    return " ".join(text.split())


def read(picture, box, folder, whitelist=None, block=False):
    cut = os.path.join(folder, "cut.png")
    subprocess.run(["convert", picture, "-crop", box, "+repage", "-colorspace", "gray", "-negate", "-resize", "300%",
                    "-threshold", "55%", "-bordercolor", "white", "-border", "20", cut], check=True)
    command = ["tesseract", cut, "stdout", "--psm", "6" if block else "7"]
    if whitelist:
        command += ["-c", "tessedit_char_whitelist=" + whitelist]
    return subprocess.run(command, capture_output=True, text=True, env=ONE_THREAD).stdout.strip()


def read_clock(picture, folder):
    """The race clock's line: its small digits read unthresholded (a threshold merges 5 into 9 and 4 into 7)."""
    cut = os.path.join(folder, "clock.png")
    subprocess.run(["convert", picture, "-crop", RACE_BOX, "+repage", "-resize", "300%", cut], check=True)
    return subprocess.run(["tesseract", cut, "stdout", "--psm", "7"], capture_output=True, text=True, env=ONE_THREAD).stdout.strip()


def pixels(picture, points, folder):
    ppm = os.path.join(folder, "whole.ppm")
    subprocess.run(["convert", picture, "-depth", "8", ppm], check=True)
    with open(ppm, "rb") as f:
        data = f.read()
    fields = data.split(maxsplit=4)
    width = int(fields[1])
    body = fields[4]
    return [tuple(body[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x, y in points]


def main(log_path, folder):
    if not shutil.which("tesseract") or not shutil.which("convert"):
        print("tesseract or ImageMagick is not installed (scripts/setup.sh installs both)")
        return 77
    shows, health, rings, maps, spectator, clocks = [], {}, {}, {}, {}, {}
    with open(log_path) as f:
        for line in f:
            line = line.rstrip("\n")
            m = SHOWS.match(line)
            if m:
                shows.append((m.group(1), m.group(2), int(m.group(4)), int(m.group(5)), int(m.group(6))))
            r = RING.match(line)
            if r:
                rings[r.group(2)] = (int(r.group(3)), int(r.group(4)), int(r.group(5)))
            m = MAP.match(line)
            if m:
                maps[m.group(2)] = int(m.group(3))
            v = SPECTATOR.match(line)
            if v:
                spectator[v.group(2)] = (v.group(3), [row.strip() for row in v.group(4).split("|")])
            k = RACE_CLOCK.match(line)
            if k:
                clocks[k.group(2)] = k.group(3)
            c = CAR.match(line)
            if c:
                health[c.group(1)] = int(c.group(2))
    if not shows:
        print("the log names no picture with shooter 1's HUD")
        return 1
    # Each picture is read on its own (the OCR engine and ImageMagick one process at a time each), so they are read
    # side by side, one a core, each in a scratch folder of its own; the findings are gathered in the log's order.
    def check(index, show):
        t, name, ammo, reload, lock = show
        failures, counts = [], collections.Counter()
        scratch = os.path.join(scratch_root, str(index))
        os.mkdir(scratch)
        picture = os.path.join(folder, name)
        if not os.path.exists(picture):
            failures.append(f"{name} is missing")
            return failures, counts
        if name in maps:
            # The map covers the view: its title, the chosen turret and the icons instead of the HUD.
            chosen = maps[name]
            title = plain(read(picture, MAP_TITLE_BOX, scratch))
            line = re.search(r"TURRET\s*(\d+)", read(picture, MAP_CHOSEN_BOX, scratch))
            if re.search(r"TURRET\s*MAP", title) and line:
                counts["maps_read"] += 1
                if int(line.group(1)) != chosen:
                    failures.append(f"{name} ({t} s): the map names turret {line.group(1)}, the log {chosen}")
            if icon_pixels(picture, scratch) >= ICON_PIXELS:
                counts["maps_iconed"] += 1
        else:
            icons = icon_pixels(picture, scratch)
            if icons >= ICON_PIXELS:
                failures.append(f"{name} ({t} s): turret icons ({icons} pixels) with the map closed")
        if name in spectator:
            watched, order = spectator[name]
            target = re.search(r"WATCHING\s+(.+)", plain(read(picture, WATCHING_BOX, scratch)))
            if target:
                counts["watched_read"] += 1
                if target.group(1) != watched:
                    failures.append(f"{name} ({t} s): the spectator watches \"{target.group(1)}\", "
                                    f"the log says {watched}")
            rows = [plain(row) for row in read(picture, TEAMS_BOX, scratch, block=True).splitlines() if row.strip()]
            listed = [row for row in rows if re.match(r"^\d\.", row)]
            if len(listed) == len(order):
                counts["orders_read"] += 1
                if listed != order:
                    failures.append(f"{name} ({t} s): the spectator lists {listed}, the race's order is {order}")
        if name in clocks and name not in maps:
            clock = re.search(r"RACE\s*(\d\d):?(\d\d):?(\d\d)", read_clock(picture, scratch))
            if clock:
                counts["clocks_read"] += 1
                shown_clock = ":".join(clock.groups())
                if abs(hundredths(shown_clock) - hundredths(clocks[name])) > CLOCK_TOLERANCE:
                    failures.append(f"{name} ({t} s): the race clock reads {shown_clock}, the panel showed "
                                    f"{clocks[name]}")
                elif hundredths(shown_clock) > 0:
                    counts["clocks_running"] += 1
        seen = re.search(r"AMMO\s*(\d+)", read(picture, AMMO_BOX, scratch)) if name not in maps else None
        if seen:
            counts["ammo_read"] += 1
            if int(seen.group(1)) != ammo:
                failures.append(f"{name} ({t} s): ammunition read {seen.group(1)}, the HUD showed {ammo}")
        shown = health.get(t)
        if shown:
            counts["alive"] += 1
            number = re.search(r"(\d+)%", read(picture, HEALTH_BOX, scratch, "0123456789%"))
            if number:
                counts["health_read"] += 1
                if int(number.group(1)) != shown:
                    failures.append(f"{name} ({t} s): health read {number.group(1)} %, the car had {shown} %")
        if name not in maps:
            edges = lock_edges(picture, scratch)
            shares = ", ".join(f"{share:.2f}" for share in edges)
            if lock > 0:
                counts["locked"] += 1
                if min(edges) < EDGE_SHOWN:
                    failures.append(f"{name} ({t} s): lock {lock} %, yet the lock frame's edges are red over "
                                    f"only {shares} of their length")
            else:
                counts["unlocked"] += 1
                if max(edges) >= EDGE_ABSENT:
                    failures.append(f"{name} ({t} s): no lock, yet a lock frame's edge shows ({shares})")
            filled = reload_filled(picture, scratch)
            wanted = round(RELOAD_BAR[2] * (min(max(reload, 0), 100) // 10) / 10)
            counts["reloading"] += wanted > 0
            if abs(filled - wanted) > RELOAD_TOLERANCE:
                failures.append(f"{name} ({t} s): the reload bar is {filled} pixels long, the reload of {reload} "
                                f"% gives {wanted}")
        if name not in maps and all(min(p) >= 200 for p in pixels(picture, CROSSHAIR, scratch)):
            counts["crosshairs"] += 1
        if name in rings:
            sector, count, level = rings[name]
            if level >= 50:
                counts["rings_lit"] += 1
                red = red_pixels(picture, [sector_place(sector, count)], scratch)[0]
                if red < LIT_PIXELS:
                    failures.append(f"{name} ({t} s): the ring's sector {sector} at {level} % shows {red} red "
                                    f"pixels, not {LIT_PIXELS}")
        else:
            count = max([ring[1] for ring in rings.values()] or [8])
            places = [sector_place(sector, count) for sector in range(count)]
            for sector, red in enumerate(red_pixels(picture, places, scratch)):
                if red > DARK_PIXELS:
                    failures.append(f"{name} ({t} s): no hit shows, yet sector {sector} shows {red} red pixels")
        return failures, counts

    failures, totals = [], collections.Counter()
    with tempfile.TemporaryDirectory() as scratch_root:
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
            for found, counts in pool.map(check, range(len(shows)), shows):
                failures += found
                totals.update(counts)
    maps_read, maps_iconed, watched_read, orders_read = (totals[key] for key in ("maps_read", "maps_iconed",
                                                                             "watched_read", "orders_read"))
    clocks_read, clocks_running, ammo_read = totals["clocks_read"], totals["clocks_running"], totals["ammo_read"]
    alive, health_read, crosshairs, rings_lit = totals["alive"], totals["health_read"], totals["crosshairs"], totals["rings_lit"]
    locked, unlocked, reloading = totals["locked"], totals["unlocked"], totals["reloading"]
    # The shooter's own HUD is counted on the pictures without its map.
    n = len([show for show in shows if show[1] not in maps])
    print(f"{len(shows)} pictures, {n} without the map: ammunition read on {ammo_read}, health on {health_read} of "
          f"{alive} with the car alive, crosshair on {crosshairs}, damage ring lit on {rings_lit}; the map's lines "
          f"read on {maps_read} of {len(maps)}, its icons on {maps_iconed}; the spectator's watched name read on "
          f"{watched_read} of {len(spectator)}, its order on {orders_read}; the lock frame checked on {locked} "
          f"pictures with a lock and {unlocked} without, the reload bar on {reloading} with a reload; the race "
          f"clock read on {clocks_read} of {len([c for c in clocks if c not in maps])}, running on {clocks_running}")
    if not maps:
        failures.append("the log names no picture with shooter 1's map open")
    if maps_read * 4 < len(maps) * 3:
        failures.append("the map's title and chosen turret could not be read on many map pictures")
    if maps_iconed * 4 < len(maps) * 3:
        failures.append("the turret icons are missing from many map pictures")
    if not spectator:
        failures.append("the log names no picture with the spectator's view")
    if watched_read * 4 < len(spectator) * 3:
        failures.append("the spectator's watched name could not be read on many pictures")
    if orders_read * 4 < len(spectator) * 3:
        failures.append("the spectator's team list could not be read on many pictures")
    clocked = len([c for c in clocks if c not in maps])
    if not clocks:
        failures.append("the log names no picture with shooter 1's race clock")
    if clocks_read * 2 < clocked:
        failures.append("shooter 1's race clock could not be read on many pictures")
    if clocks_running == 0:
        failures.append("shooter 1's race clock never runs: every picture reads 00:00:00")
    if ammo_read * 4 < n * 3:
        failures.append("the ammunition could not be read on many pictures")
    if health_read * 2 < alive:
        failures.append("the health could not be read on many pictures")
    if crosshairs * 10 < n * 9:
        failures.append("the crosshair is missing from many pictures")
    if locked == 0 or unlocked == 0:
        failures.append(f"the lock frame is not seen both ways: {locked} pictures with a lock, {unlocked} without")
    if reloading == 0:
        failures.append("no picture shows shooter 1's reload bar filling")
    if rings_lit == 0:
        failures.append("no picture shows driver 0's damage ring lit, though shooter 1 hits car 0")
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
