#!/usr/bin/env python3
"""Checks that the two games of an online race saw the same race.

Usage: compare_online_logs.py <host log> <join log> [--poses <metres>]

Each log names its racers ("MainMenuState: racers Name(CT_HUMAN class 1 ...)
..."): those of controller type CT_NETWORK belong to the other computer, and
the drivers (class 1) among them have cars. Then:
- each computer shows every car of the other's, and logs it while the race
  runs ("RaceTrack: cars at <t> s: <name>=(x, z); ...");
- with --poses: each car of one computer, as the other received it once a
  second ("NetworkVehicleController: <name> sent at (x, z) for its
  computer's game time <T> s, put at (x', z') for <T'> s"), lies within
  <metres> of where its own computer had it within one of its frames of
  that game time T (a computer's game clock moves a frame at a time, and
  its update and its log line are taken at different points of a frame:
  on a crowded machine a frame lasts a fifth of a second). The owner's
  log says how its game clock reads as race time ("RaceTrack: race time is
  game time less <S> s"), and its lines are interpolated at T - S. A slower
  computer's cut frames hold its game clock back, so the two race times part
  as the race goes on: poses are compared on the clock of the car's own
  computer. Where the receiver put the car, moved on by the update's age to
  T', is measured against the owner's lines at T' and printed, not failed on
  (its error is the guess of where the car went meanwhile). Each such line
  ends with the update's stamp and the moment it was put, each on its own
  computer's reliable clock ("(stamped <W> s, put <R> s)"); two games on one
  machine share that clock, so where it was put is measured against the
  owner's lines at the owner's game time of the moment R too: where the car
  stood on its own computer at the moment the other showed it there, printed,
  not failed on. The owner's game clock falls behind the shared one while its
  frames are cut, so its game time at R comes from the stamps of its updates
  around R, each with its own T (interpolated, never faster than the shared
  clock). The distances are always printed, failed on only
  when asked; a pose that falls between two of the owner's lines further
  apart than GAP_NOTED is named and not judged, as the owner's place there
  is only guessed;
- both logs give the same laps ("RaceTrack: <name> lap <n> in <t> s at <T> s,
  place <p>") where both count them, with the same places and lap times
  within 0.05 s, and the same finishes of every car ("RaceTrack: <name>
  finished <n> laps in <t> s, place <p>"), at least one; a finisher whose
  place a finish reported later moved ("RaceTrack: <name> finished in <t> s,
  now place <p> by the finish times") is judged by its last place.
- a car that did not finish did not in both logs: its own computer ended it
  ("RaceTrack: <name> did not finish (ended at <t> s, the first finish <b>
  s)"), the other took its computer's word ("RaceTrack: <name> did not
  finish, as its computer reported"); and it was ended by the race's
  time-out, at least TIMEOUT seconds of its computer's race time after the
  first finish, not sooner (a car ended "before any finish" or sooner lost a
  finish the race's rules still gave it).
- both logs give the same race start time ("KestruneNetwork: the race start
  time is <t> s on the lobby owner's timer", the last one) to the
  microsecond. The enter-game time, logged alike, is printed with its
  difference and not failed on: a joiner whose timer offset counts as not
  established takes it by the owner's "from now" part, tens of milliseconds
  off.
Times count from each computer's race start, which the two agreed on.
"""
import bisect
import re
import sys

NUMBER = r"(-?[0-9.]+)"
RACERS = re.compile(r"MainMenuState: racers (.*)$")
RACER = re.compile(r"([^ ()]+)\((CT_[A-Z]+) class ([0-9]+) ")
DRIVER_CLASS = "1"
CARS = re.compile(r"RaceTrack: cars at %s s:(.*)$" % NUMBER)
CAR = re.compile(r"^ ?(.+)=\(%s, %s\)$" % (NUMBER, NUMBER))
LAP = re.compile(r"RaceTrack: (.+) lap ([0-9]+) in %s s at %s s, place ([0-9]+)$" % (NUMBER, NUMBER))
CLOCK = re.compile(r"RaceTrack: race time is game time less %s s$" % NUMBER)
PUT = re.compile(r"NetworkVehicleController: (.+) sent at \(%s, %s\) for its computer's game time %s s, "
                 r"put at \(%s, %s\) for %s s(?: \(stamped %s s, put %s s\))?$" % ((NUMBER, ) * 8))
SHARED = re.compile(r"KestruneNetwork: the (enter-game time|race start time) is %s s on the lobby owner's timer$" %
                    NUMBER)
SHARED_TIMES = ("enter-game time", "race start time")
AGREED_TIMES = ("race start time", )
# Printed to the microsecond: the same time on two computers may differ in its last printed digit.
SHARED_TOLERANCE = 1.5e-6
FINISH = re.compile(r"RaceTrack: (.+) finished ([0-9]+) laps in %s s, place ([0-9]+)$" % NUMBER)
# A finisher moved by a finish reported later that was earlier in race time.
FINISH_MOVED = re.compile(r"RaceTrack: (.+) finished in %s s, now place ([0-9]+) by the finish times$" % NUMBER)
LAP_TOLERANCE = 0.05
# A car still racing this long after the first finish, in race time, is ended by the time-out.
TIMEOUT = 20.0
# The two times of a time-out's end are logged to the hundredth.
TIMEOUT_TOLERANCE = 0.01
ENDED = re.compile(r"RaceTrack: (.+) did not finish \(ended at %s s, (?:the first finish %s s|before any finish)\)$" %
                   (NUMBER, NUMBER))
REPORTED_ENDED = re.compile(r"RaceTrack: (.+) did not finish, as its computer reported$")
# Lines of one car further apart than this leave the poses between them unjudged.
GAP_NOTED = 0.5


class Run:
    def __init__(self, lines):
        self.local, self.remote = [], []
        self.tracks = {}  # name -> ([t], [(x, z)])
        self.laps = {}  # (name, lap) -> (lap time, place)
        self.finishes = {}  # name -> (laps, time, place)
        self.ended = {}  # name -> (race time it was ended at, the first finish's or None), this computer's cars
        self.reported_ended = set()  # the other computer's cars it ended
        self.clock_shift = None  # race time = game time - this
        self.shared = {}  # what -> the last time on the lobby owner's timer
        # name -> [((owner's game time, (x, z)) as sent, (owner's game time, (x, z)) as put)]
        self.puts = {}
        # name -> [(the moment it was put on the shared clock, (x, z) as put)]
        self.aged_puts = {}
        # [(an update's stamp on the shared clock, its owner's game time)], of any car of the other computer
        self.stamps = []
        for line in lines:
            line = line.rstrip("\n")
            m = RACERS.search(line)
            if m:
                self.local, self.remote = [], []
                # Only drivers have cars; a shooter rides in its team's car.
                for name, kind, role in RACER.findall(m.group(1)):
                    if role == DRIVER_CLASS:
                        (self.remote if kind == "CT_NETWORK" else self.local).append(name)
                continue
            m = CARS.search(line)
            if m:
                t = float(m.group(1))
                for part in m.group(2).split(";"):
                    car = CAR.match(part)
                    if car:
                        times, places = self.tracks.setdefault(car.group(1), ([], []))
                        if not times or t > times[-1]:
                            times.append(t)
                            places.append((float(car.group(2)), float(car.group(3))))
                continue
            m = SHARED.search(line)
            if m:
                self.shared[m.group(1)] = float(m.group(2))
                continue
            m = CLOCK.search(line)
            if m:
                self.clock_shift = float(m.group(1))
                continue
            m = PUT.search(line)
            if m:
                v = [float(m.group(k)) for k in range(2, 8)]
                self.puts.setdefault(m.group(1), []).append(((v[2], (v[0], v[1])), (v[5], (v[3], v[4]))))
                if m.group(8) is not None:
                    self.aged_puts.setdefault(m.group(1), []).append((float(m.group(9)), (v[3], v[4])))
                    self.stamps.append((float(m.group(8)), v[2]))
                continue
            m = LAP.search(line)
            if m:
                self.laps[(m.group(1), int(m.group(2)))] = (float(m.group(3)), int(m.group(5)))
                continue
            m = FINISH.search(line)
            if m:
                self.finishes[m.group(1)] = (int(m.group(2)), float(m.group(3)), int(m.group(4)))
                continue
            m = ENDED.search(line)
            if m:
                self.ended[m.group(1)] = (float(m.group(2)), None if m.group(3) is None else float(m.group(3)))
                continue
            m = REPORTED_ENDED.search(line)
            if m:
                self.reported_ended.add(m.group(1))
                continue
            m = FINISH_MOVED.search(line)
            if m and m.group(1) in self.finishes:
                laps, time, _ = self.finishes[m.group(1)]
                self.finishes[m.group(1)] = (laps, time, int(m.group(3)))

    def other_game_time(self, moment):
        """The other computer's game time at a moment of the shared clock, from the stamps of its updates around it
        (None before the first): between two, as its game clock ran from one to the next, at most as fast as the
        shared clock; after the last, at the shared clock's pace."""
        stamps = sorted(set(self.stamps))
        i = bisect.bisect_right(stamps, (moment, float("inf")))
        if i == 0:
            return None
        w0, t0 = stamps[i - 1]
        if i == len(stamps) or stamps[i][0] <= w0:
            return t0 + (moment - w0)
        w1, t1 = stamps[i]
        return t0 + (moment - w0) * min(1.0, max(0.0, (t1 - t0) / (w1 - w0)))

    def gap(self, name, t):
        """How far apart this computer's lines of the car lie around race time t (0 on a line or outside them)."""
        times = self.tracks.get(name, ([], []))[0]
        i = bisect.bisect_left(times, t)
        if i == 0 or i == len(times) or times[i] == t:
            return 0.0
        return times[i] - times[i - 1]

    def frame(self, name, t):
        """The length of this computer's frame around race time t: the spacing of its lines of the car there (the
        longer of the two beside a line it falls on)."""
        times = self.tracks.get(name, ([], []))[0]
        i = bisect.bisect_left(times, t)
        if i < len(times) and times[i] == t:
            return max(times[i] - times[i - 1] if i > 0 else 0.0, times[i + 1] - times[i] if i + 1 < len(times) else 0.0)
        if i == 0 or i == len(times):
            return 0.0
        return times[i] - times[i - 1]

    def nearest(self, name, t, window, point):
        """How near point comes to this computer's track of the car within window seconds of race time t."""
        times, places = self.tracks.get(name, ([], []))
        lo, hi = bisect.bisect_right(times, t - window), bisect.bisect_left(times, t + window)
        track = [p for p in [self.at(name, t - window)] + places[lo:hi] + [self.at(name, t + window)] if p is not None]
        if not track:
            return None
        best = min(((point[0] - x) ** 2 + (point[1] - z) ** 2) ** 0.5 for x, z in track)
        for (x0, z0), (x1, z1) in zip(track, track[1:]):
            dx, dz = x1 - x0, z1 - z0
            length = dx * dx + dz * dz
            if length > 0.0:
                f = min(1.0, max(0.0, ((point[0] - x0) * dx + (point[1] - z0) * dz) / length))
                best = min(best, ((point[0] - x0 - f * dx) ** 2 + (point[1] - z0 - f * dz) ** 2) ** 0.5)
        return best

    def at(self, name, t):
        """Where this computer put the car at race time t, or None outside its lines."""
        times, places = self.tracks.get(name, ([], []))
        i = bisect.bisect_left(times, t)
        if i < len(times) and times[i] == t:
            return places[i]
        if i == 0 or i == len(times):
            return None
        t0, t1 = times[i - 1], times[i]
        (x0, z0), (x1, z1) = places[i - 1], places[i]
        f = (t - t0) / (t1 - t0)
        return (x0 + (x1 - x0) * f, z0 + (z1 - z0) * f)


def compare_poses(shower, owner, label, metres, problems):
    """The owner's cars as the shower received them, against the owner's own lines at the same game time; the
    count, the worst distance and the worst distance of where the shower put them."""
    worst = put_worst = 0.0
    compared = 0
    if owner.clock_shift is None:
        return compared, worst, put_worst
    for name in owner.local:
        if name not in shower.remote:
            continue
        for (sent_time, (x, z)), (put_time, (px, pz)) in shower.puts.get(name, []):
            t = sent_time - owner.clock_shift
            own = owner.at(name, t)
            if own is None:
                continue
            # A car is logged every frame: between lines further apart (a wreck's wait, a stalled computer) its
            # own computer's place is only a guess, so the pose is named and not judged.
            gap = owner.gap(name, t)
            if gap > GAP_NOTED:
                print("%s: %s at %.3f s falls between its own computer's lines %.2f s apart: not judged" %
                      (label, name, t, gap))
                continue
            d = owner.nearest(name, t, owner.frame(name, t), (x, z))
            compared += 1
            worst = max(worst, d)
            if d > metres:
                problems.append("%s: %s at %.3f s is %.2f m from where its own computer put it" % (label, name, t, d))
            own = owner.at(name, put_time - owner.clock_shift)
            if own is not None:
                put_worst = max(put_worst, ((px - own[0]) ** 2 + (pz - own[1]) ** 2) ** 0.5)
    return compared, worst, put_worst


def compare_aged_puts(shower, owner):
    """Where the shower put the owner's cars against the owner's lines at the moment it put them, on the clock the
    two share; the count, the worst distance and the distance nine in ten are within (0 for none)."""
    distances = []
    if owner.clock_shift is None:
        return 0, 0.0, 0.0
    for name in owner.local:
        if name not in shower.remote:
            continue
        for moment, (px, pz) in shower.aged_puts.get(name, []):
            game_time = shower.other_game_time(moment)
            own = None if game_time is None else owner.at(name, game_time - owner.clock_shift)
            if own is not None:
                distances.append(((px - own[0]) ** 2 + (pz - own[1]) ** 2) ** 0.5)
    if not distances:
        return 0, 0.0, 0.0
    distances.sort()
    return len(distances), distances[-1], distances[(len(distances) * 9 - 1) // 10]


def compare(host, join, metres=None):
    """The problems found (empty when the two saw the same race), the worst distances of the cars as received
    and of the cars as put (host's and joiner's)."""
    problems = []
    for label, shower, owner in (("the host", host, join), ("the joiner", join, host)):
        for name in owner.local:
            if name not in shower.remote or not shower.tracks.get(name):
                problems.append("%s does not show %s, a car of the other computer, in the race" % (label, name))
    pose_problems = []
    host_compared, host_worst, host_put = compare_poses(host, join, "the host", metres or 0.0, pose_problems)
    join_compared, join_worst, join_put = compare_poses(join, host, "the joiner", metres or 0.0, pose_problems)
    if metres is not None:
        problems += pose_problems
    if host_compared + join_compared == 0:
        problems.append("no pose of the other computer's cars could be compared")
    for key in sorted(set(host.laps) | set(join.laps)):
        a, b = host.laps.get(key), join.laps.get(key)
        # A computer counts the laps of its own cars only; of the other's it learns their finishes.
        if a is None or b is None:
            continue
        if a[1] != b[1] or abs(a[0] - b[0]) > LAP_TOLERANCE:
            problems.append("lap %d of %s: %.2f s place %d against %.2f s place %d" % (key[1], key[0], a[0], a[1], b[0],
                                                                                      b[1]))
    for name in sorted(set(host.finishes) | set(join.finishes)):
        a, b = host.finishes.get(name), join.finishes.get(name)
        if a is None or b is None:
            problems.append("%s finishes in only one log" % name)
        elif a[0] != b[0] or a[2] != b[2] or abs(a[1] - b[1]) > LAP_TOLERANCE:
            problems.append("%s finishes %d laps in %.2f s place %d against %d laps in %.2f s place %d" %
                            ((name, ) + a + b))
    for label, run, other in (("the host", host, join), ("the joiner", join, host)):
        for name, (ended, first) in sorted(run.ended.items()):
            if name not in other.reported_ended:
                problems.append("%s ended %s as not finished, the other computer does not say so" % (label, name))
            if first is None:
                problems.append("%s ended %s at %.2f s before any car finished" % (label, name, ended))
            elif ended < first + TIMEOUT - TIMEOUT_TOLERANCE:
                problems.append("%s ended %s at %.2f s, before the time-out %.0f s after the first finish at %.2f s" %
                                (label, name, ended, TIMEOUT, first))
        for name in sorted(run.reported_ended - set(other.ended)):
            problems.append("%s has %s not finished by its computer's word, which that computer's log does not give" %
                            (label, name))
    if not host.finishes:
        problems.append("no car finished")
    for what in SHARED_TIMES:
        a, b = host.shared.get(what), join.shared.get(what)
        if a is None or b is None:
            problems.append("the %s is not in both logs" % what)
        elif what not in AGREED_TIMES:
            print("the %s is %.6f s against %.6f s: %.6f s apart" % (what, a, b, abs(a - b)))
        elif abs(a - b) > SHARED_TOLERANCE:
            problems.append("the %s is %.6f s against %.6f s" % (what, a, b))
    return problems, host_worst, join_worst, host_put, join_put


def main(argv):
    if len(argv) not in (3, 5) or (len(argv) == 5 and argv[3] != "--poses"):
        print(__doc__)
        return 2
    with open(argv[1], errors="replace") as f:
        host = Run(f)
    with open(argv[2], errors="replace") as f:
        join = Run(f)
    metres = float(argv[4]) if len(argv) == 5 else None
    problems, host_worst, join_worst, host_put, join_put = compare(host, join, metres)
    print("cars of the other computer as received at most %.2f m (host) and %.2f m (joiner) from their own lines, "
          "as put %.2f m and %.2f m; %d laps and %d finishes in the host's log" %
          (host_worst, join_worst, host_put, join_put, len(host.laps), len(host.finishes)))
    aged = [compare_aged_puts(host, join), compare_aged_puts(join, host)]
    if aged[0][0] + aged[1][0]:
        print("cars of the other computer as put at most %.2f m (host) and %.2f m (joiner) from where their own "
              "computer had them at that moment, nine in ten within %.2f m and %.2f m (%d poses on the shared clock)" %
              (aged[0][1], aged[1][1], aged[0][2], aged[1][2], aged[0][0] + aged[1][0]))
    for problem in problems[:40]:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
