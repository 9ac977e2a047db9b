#!/usr/bin/env python3
"""The online race's comparison on small logs: a host with a car of its own
and a joiner with one; logs that saw the same race pass, and each way the two
can disagree (a car not shown, shown far from its own computer's place, a
finish missing or differing, a lap time apart, a car that did not finish on
one only or was ended before the time-out) is caught."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_online_logs  # noqa: E402


def racers(local, remote):
    parts = ["%s(CT_HUMAN class 1 team 0 vehicle 0)" % local, "%s(CT_NETWORK class 1 team 1 vehicle 0)" % remote,
             "Rider(CT_NETWORK class 2 team 0 vehicle 0)"]
    return "[MainMenuState::startGame]\tMainMenuState: racers " + " ".join(parts)


def path(name, t):
    # Ada drives along x at 10 m/s, Bo along z at 5 m/s.
    return (10.0 * t, 0.0) if name == "Ada" else (0.0, 5.0 * t)


# Each computer's game clock reads its race time less a shift of its own.
CLOCK_SHIFT = {"Ada": 100.0, "Bo": 250.5}


def log(local, remote, step=0.25, shift=None, hide=False, finishes=None, lap_time=30.0, late=0.0, astray=0.0,
        enter=1000.25, start=1065.5, gap=None, age=0.1, pace=1.0, moved=(), extra=()):
    """A log of the computer owning `local`; `shift` moves the remote car by (dx, dz) as received, `late` has it
    received where it was that many seconds before the game time it is said to be of, `astray` puts it that many
    metres off along x where it was moved on to, `gap` (from, to) leaves the own car out of the lines between,
    `age` is how old each update was when put by the shared clock (None: not logged), put where it would be
    0.1 s after it was sent; the shared clock runs `pace` times as fast as the remote computer's game clock;
    `extra` lines come last."""
    lines = [racers(local, remote), "RaceTrack: race time is game time less %.4f s" % CLOCK_SHIFT[local]]
    for what, time in (("enter-game time", enter), ("race start time", start)):
        if time is not None:
            lines.append("KestruneNetwork: the %s is %.6f s on the lobby owner's timer" % (what, time))
    t = 0.0
    while t <= 4.0:
        entries = [] if gap and gap[0] < t < gap[1] else ["%s=(%.3f, %.3f)" % ((local, ) + path(local, t))]
        if not hide:
            x, z = path(remote, t - late)
            if shift:
                x, z = x + shift[0], z + shift[1]
            entries.append("%s=(%.3f, %.3f)" % (remote, x, z))
            if t == int(t):
                # Received between the owner's lines, which are interpolated there, and put 0.1 s on.
                sent = t + 0.125
                sx, sz = path(remote, sent - late)
                if shift:
                    sx, sz = sx + shift[0], sz + shift[1]
                px, pz = path(remote, sent + 0.1)
                stamp = 5000.0 + sent * pace
                clocks = "" if age is None else " (stamped %.4f s, put %.4f s)" % (stamp, stamp + age)
                lines.append("NetworkVehicleController: %s sent at (%.3f, %.3f) for its computer's game time %.4f s, "
                             "put at (%.3f, %.3f) for %.4f s%s" % (remote, sx, sz, sent + CLOCK_SHIFT[remote],
                                                                   px + astray, pz, sent + 0.1 + CLOCK_SHIFT[remote],
                                                                   clocks))
        lines.append("RaceTrack: cars at %.3f s: %s" % (t, "; ".join(entries)))
        t += step
    lines.append("RaceTrack: %s lap 1 in %.2f s at %.2f s, place 1" % (local, lap_time, lap_time))
    for name, time, place in [("Ada", 60.0, 1), ("Bo", 61.0, 2)] if finishes is None else finishes:
        lines.append("RaceTrack: %s finished 2 laps in %.2f s, place %d" % (name, time, place))
    for name, time, place in moved:
        lines.append("RaceTrack: %s finished in %.2f s, now place %d by the finish times" % (name, time, place))
    return compare_online_logs.Run(lines + list(extra))


class CompareOnlineLogsTest(unittest.TestCase):
    def test_the_same_race_passes(self):
        # The two computers log at different frame times; the owner's lines are interpolated.
        problems, host_worst, join_worst, host_put, join_put = compare_online_logs.compare(
            log("Ada", "Bo", 0.25), log("Bo", "Ada", 0.4), 2.0)
        self.assertEqual(problems, [])
        self.assertLess(max(host_worst, join_worst, host_put, join_put), 0.01)

    def test_where_a_car_was_put_is_measured_not_failed_on(self):
        problems, host_worst, _, host_put, _ = compare_online_logs.compare(log("Ada", "Bo", astray=4.0),
                                                                           log("Bo", "Ada"), 2.0)
        self.assertEqual(problems, [])
        self.assertLess(host_worst, 0.01)
        self.assertAlmostEqual(host_put, 4.0, places=2)

    def test_where_a_car_was_put_is_measured_at_the_moment_the_shared_clock_gives(self):
        # Put where it would be 0.1 s after it was sent: right when it was 0.1 s old, 0.4 s behind when 0.5 s old
        # (Bo drives at 5 m/s), not measured when the line has no clocks. Where Bo's computer's frames are cut so
        # that its game clock runs at half the shared clock's pace, 0.2 s old is right.
        for age, pace, compared, worst in ((0.1, 1.0, 4, 0.0), (0.5, 1.0, 4, 2.0), (None, 1.0, 0, 0.0),
                                           (0.2, 2.0, 4, 0.0), (0.1, 2.0, 4, 0.25)):
            with self.subTest(age=age, pace=pace):
                host, join = log("Ada", "Bo", age=age, pace=pace), log("Bo", "Ada")
                got = compare_online_logs.compare_aged_puts(host, join)
                self.assertEqual(got[0], compared)
                self.assertAlmostEqual(got[1], worst, places=2)
                # Every pose is off alike here, so nine in ten are within the worst.
                self.assertAlmostEqual(got[2], worst, places=2)
                # The pose as received and its own put time are as good either way.
                problems, host_worst, _, host_put, _ = compare_online_logs.compare(host, join, 2.0)
                self.assertEqual(problems, [])
                self.assertLess(max(host_worst, host_put), 0.01)

    def test_each_disagreement_is_caught(self):
        cases = [
            ("a car not shown", dict(hide=True), "does not show Bo"),
            ("a car shown 3 m away", dict(shift=(3.0, 0.0)), "Bo at"),
            ("a car shown a second late", dict(late=1.0), "Bo at"),
            ("a finish missing", dict(finishes=[("Ada", 60.0, 1)]), "Bo finishes in only one log"),
            ("a finish time apart", dict(finishes=[("Ada", 60.1, 1), ("Bo", 61.0, 2)]), "Ada finishes"),
            ("places swapped", dict(finishes=[("Ada", 60.0, 2), ("Bo", 61.0, 1)]), "Ada finishes"),
            ("a race start time 2 us apart", dict(start=1065.500002), "the race start time is"),
            ("a race start time missing", dict(start=None), "the race start time is not in both logs"),
            ("an enter-game time missing", dict(enter=None), "the enter-game time is not in both logs"),
        ]
        for label, change, expected in cases:
            with self.subTest(label):
                problems = compare_online_logs.compare(log("Ada", "Bo", **change), log("Bo", "Ada"), 2.0)[0]
                self.assertTrue(any(expected in p for p in problems), problems)

    def test_a_pose_is_judged_within_a_frame_of_its_own_computer(self):
        # Bo's computer draws a frame every 0.45 s: received a frame late, Bo is 2.25 m behind its line at the
        # stamp's time (at 5 m/s), yet on its track within the frame; two frames late it is 2.25 m off that too.
        # (The first pose, from before the race, lies off the track's start alike.)
        for late, caught in ((0.45, 0), (0.9, 4)):
            with self.subTest(late=late):
                problems, host_worst, _, _, _ = compare_online_logs.compare(log("Ada", "Bo", late=late),
                                                                            log("Bo", "Ada", step=0.45), 2.0)
                self.assertEqual(len([p for p in problems if "Bo at" in p]), caught, problems)
                if not caught:
                    self.assertLess(host_worst, 2.0)

    def test_a_pose_between_lines_far_apart_is_not_judged(self):
        # Bo's own computer left it out of its lines from 0.5 s to 3.5 s: of the four poses 3 m off, the three inside
        # that are not judged, the one outside is caught.
        problems = compare_online_logs.compare(log("Ada", "Bo", shift=(3.0, 0.0)), log("Bo", "Ada", gap=(0.5, 3.5)),
                                               2.0)[0]
        off = [p for p in problems if "Bo at" in p]
        self.assertEqual(len(off), 1, problems)

    def test_poses_are_measured_always_and_failed_on_only_when_asked(self):
        far = log("Ada", "Bo", shift=(3.0, 0.0))
        problems, host_worst, _, _, _ = compare_online_logs.compare(far, log("Bo", "Ada"))
        self.assertEqual(problems, [])
        self.assertAlmostEqual(host_worst, 3.0, places=2)

    def test_an_enter_game_time_apart_is_printed_not_failed_on(self):
        problems = compare_online_logs.compare(log("Ada", "Bo", enter=1000.3), log("Bo", "Ada"), 2.0)[0]
        self.assertEqual(problems, [])

    def test_a_lap_both_count_must_agree(self):
        host = log("Ada", "Bo")
        join = log("Bo", "Ada")
        join.laps[("Ada", 1)] = (30.1, 1)
        problems = compare_online_logs.compare(host, join)[0]
        self.assertTrue(any("lap 1 of Ada" in p for p in problems), problems)

    def test_a_finisher_moved_by_a_later_report_is_judged_by_its_last_place(self):
        # Bo's finish (61.0 s) reached Ada's computer after Ada's own later one (61.5 s), which it first logged
        # as place 1, then moved to place 2; Bo's computer had both in order.
        both = [("Bo", 61.0, 1), ("Ada", 61.5, 2)]
        late = [("Ada", 61.5, 1), ("Bo", 61.0, 1)]
        host = log("Ada", "Bo", finishes=late, moved=[("Ada", 61.5, 2)])
        self.assertEqual(compare_online_logs.compare(host, log("Bo", "Ada", finishes=both))[0], [])
        unmoved = log("Ada", "Bo", finishes=late)
        problems = compare_online_logs.compare(unmoved, log("Bo", "Ada", finishes=both))[0]
        self.assertTrue(any("Ada finishes" in p for p in problems), problems)

    def test_a_car_that_did_not_finish_did_not_on_both_and_by_the_time_out(self):
        # Ada finished at 60 s; Bo, still racing, was ended by its own computer at 80.04 s of its race time, 20 s on,
        # and Ada's computer took its word. Ended sooner, before any finish, or on one computer only, it is caught.
        ada = [("Ada", 60.0, 1)]
        own = "RaceTrack: Bo did not finish (ended at %s)"
        word = "RaceTrack: Bo did not finish, as its computer reported"
        cases = [
            ("by the time-out", own % "80.04 s, the first finish 60.00 s", [word], None),
            ("at the time-out to the hundredth", own % "79.99 s, the first finish 60.00 s", [word], None),
            ("before the time-out", own % "75.50 s, the first finish 60.00 s", [word], "before the time-out"),
            ("before any finish", own % "75.50 s, before any finish", [word], "before any car finished"),
            ("on its own computer only", own % "80.04 s, the first finish 60.00 s", [], "does not say so"),
            ("by a word its computer never gave", None, [word], "which that computer's log does not give"),
        ]
        for label, ended, reported, expected in cases:
            with self.subTest(label):
                host = log("Ada", "Bo", finishes=ada, extra=reported)
                join = log("Bo", "Ada", finishes=ada, extra=[ended] if ended else [])
                problems = compare_online_logs.compare(host, join, 2.0)[0]
                if expected is None:
                    self.assertEqual(problems, [])
                else:
                    self.assertTrue(any(expected in p for p in problems), problems)

    def test_no_finish_at_all_is_caught(self):
        problems = compare_online_logs.compare(log("Ada", "Bo", finishes=[]), log("Bo", "Ada", finishes=[]))[0]
        self.assertIn("no car finished", problems)


if __name__ == "__main__":
    unittest.main()
