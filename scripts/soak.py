#!/usr/bin/env python3
"""Plays the first race headless at 320 x 180 for a number of frames (the start screen, the menu, a hosted
lobby, the race and back into the lobby, where the rest of the run waits) and samples the bytes the game's heap
holds every so many frames (the Win32 stand-in writes them at its message pump, where a frame's passing buffers
are gone). After the first lap and after the level unloads the memory must hold: the median slope over each
stretch (one step of over 3 MB left out, see fit) may climb less than a limit per 1,000 frames, or the check fails
with the figures. Megabytes are 10^6 bytes, so a leak of 1 KiB a frame climbs 1.02 MB per 1,000 frames.

The software rasteriser draws on the game's thread. With its own threads it keeps the binned triangles of its last
frames until it reuses their slots, megabytes that follow what was on screen: the race's floors then wander by 4 MB
either way, its slope read -4.9 to +0.7 MB per 1,000 frames on a clean tree and -1.6 to +0.4 with a leak of 1 KiB a
frame in the race, so the race stretch could not see such a leak. Drawn on the game's thread a run repeats itself to
a tenth of a megabyte: clean runs read -0.011 to +0.007 in the race (frames 1700-2700, 10 floors) and +0.006 in the
lobby (3200-12000, 88 floors), runs with that leak +1.03 to +1.04 in the race. Where the markers land moves the
race's figure by up to 0.21 (a picture early or late, see FLOOR_FRAMES), to +0.21 clean and +1.03 to +1.25 leaking;
the limit of 0.5 lies between. What may move the clean figure beyond that is not chance but the race's content: its
floors wander by 0.4 MB about their line (the effects of the moment), so a changed race may read a few tenths either
way; the lobby's level floors hold within a hundredth.

The heap's count holds the GL driver's allocations too (it runs in the game's process). Resident memory is judged
the same way, after the unload only: it also holds what the driver maps outside the heap (its compiled shaders),
and over the race's 1,000 frames the allocator's pages and the shaders of the race's effects move it by a
megabyte (-0.4 to +1.4 MB per 1,000 frames in clean runs), so there it cannot resolve a slow climb; the lobby's
8,700 frames can.

The frames are counted by the pictures the D3D9 stand-in writes every N presents, which the sampler watches
for; the first lap and the unload by the lines the game logs.

Usage: soak.py [--game BIN] [--frames N] [--every N] [--limit-mb MB] [--resident-limit-mb MB]
               [--samples FILE] [--no-check] [--wrap COMMAND] [--kill-at FRAME]
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
PICTURE = re.compile(r"^frame_([0-9]+)\.png$")
# The markers of the stretches, as the game logs them.
FIRST_LAP = re.compile(r"RaceTrack: .+ lap 1 in ")
# The race's end: the results screen that follows holds its own pictures and lists until the unload.
RACE_END = re.compile(r"GameSceneGameState: event states EventPlayingState > EventFinishedState")
UNLOADED = re.compile(r"GameSceneGameState: left")
# A stretch's first samples still settle (the lap's effects start, the unload's frees reach the allocator).
SETTLE_FRAMES = 200
# The first lap's line is the leader's: the rest of the field ends its first lap up to 270 frames later (29.6 to
# 38.6 s) and the heap climbs until the last of them has (by 2 to 4 MB from the leader's lap): the race settles
# longer.
RACE_SETTLE_FRAMES = 300
# The slope is fitted to the lowest sample of each such span: the game's threads hold a few megabytes for a moment
# now and then (a burst of effects, a stream's buffers), which lands on one sample in three or four, while a leak
# lifts every one. Only whole spans in a stretch count: a marker is the picture seen last when its line is read,
# which moves by a picture or two from run to run, and a span cut short floors on fewer samples.
FLOOR_FRAMES = 100
# A rise from one floor to the next above this is a one-off step (a pool first filled, an effect first played):
# the pairs across the largest such rise are left out of the fit. Clean races' floors rise by 1.5 MB at most from
# one to the next and a leak of 1 KiB a frame by 0.1; one step is forgiven, a second counts.
STEP_KB = 3e6 / 1024


def resident_kb(pid):
    """The resident anonymous memory (RssAnon), what the game itself holds: the file-backed pages of VmRSS (the
    program, its libraries, mapped media) come and go as the machine's other work claims the page cache."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("RssAnon:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def heap_in_use_kb(path):
    """The heap's bytes in use at the game's last trim, in KiB; None before the first."""
    try:
        with open(path) as f:
            fields = f.read().split()
        return int(fields[1]) // 1024
    except (OSError, IndexError, ValueError):
        return None


def prepare(scratch):
    # The media from the build's data root: the committed ones and those the build generated.
    data_root = os.path.join(ROOT, "build/release/data_root")
    subprocess.run(["sh", os.path.join(ROOT, "Tarvisk/src/program/tests/prepare_run_folder.sh"), data_root, scratch],
                   check=True)
    settings = os.path.join(scratch, "Tarvisk/bin/game_settings.cfg")
    subprocess.run(["sh", os.path.join(ROOT, "Tarvisk/src/program/tests/small_run_settings.sh"), settings], check=True)
    with open(settings) as f:
        text = f.read()
    text = re.sub(r"(?m)^ResolutionWidth = .*$", "ResolutionWidth = 320", text)
    text = re.sub(r"(?m)^ResolutionHeight = .*$", "ResolutionHeight = 180", text)
    with open(settings, "w") as f:
        f.write(text)


def game_environment(base, frames, every, pictures):
    """The game's environment: the caller's with the run's settings, the pictures written to the folder pictures
    and the heap's report beside it."""
    env = dict(base)
    env.update({
        # The software rasteriser draws each frame at its flush and keeps none of it: with its own threads a
        # finished frame's binned triangles stay held until its slot is reused, which swung the race's floors by
        # megabytes and hid a leak of 1 KiB a frame there (see the top).
        "LP_NUM_THREADS": "0",
        "MESA_SHADER_CACHE_DISABLE": "true",
        "PLATFORM_INPUT_SCRIPT": os.path.join(ROOT, "Tarvisk/media/input/first_race.input"),
        "PLATFORM_PERF_COUNTER_STEP_US": "33333",
        "PLATFORM_CLOSE_AFTER_FRAMES": str(frames),
        "PLATFORM_MESSAGEBOX_ANSWER": "IGNORE",
        "PLATFORM_D3D9_FRAMES_DIR": pictures,
        "PLATFORM_D3D9_FRAMES_EVERY": str(every),
        # At every sample the heap's free pages go back and its bytes in use are written.
        "PLATFORM_MALLOC_TRIM_EVERY_FRAMES": str(every),
        "PLATFORM_HEAP_REPORT_FILE": os.path.join(os.path.dirname(pictures), "heap.txt"),
    })
    return env


def run(game, frames, every, wrapper, kill_at=0):
    """Runs the game and returns (samples [(frame, heap kB, resident kB, time)], markers {name: frame}, exit code,
    log path)."""
    scratch = tempfile.mkdtemp(prefix="tarvisk-soak-")
    prepare(scratch)
    pictures = os.path.join(scratch, "frames")
    os.makedirs(pictures)
    log_path = os.path.join(scratch, "run.log")
    env = game_environment(os.environ, frames, every, pictures)
    samples = []
    markers = {}
    latest = 0
    heap_file = env["PLATFORM_HEAP_REPORT_FILE"]
    with open(log_path, "w") as log, open(log_path, errors="replace") as reader:
        game_process = subprocess.Popen(wrapper + [game], cwd=os.path.join(scratch, "Tarvisk/bin"), env=env,
                                        stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        pid = game_process.pid
        target = None
        pending = ""
        while True:
            done = game_process.poll() is not None
            for name in sorted(os.listdir(pictures)):
                m = PICTURE.match(name)
                if not m:
                    continue
                frame = int(m.group(1))
                # Sampled as soon as the picture is seen: a few frames late at most, and the heap's figure is the
                # one of the last trim, written at the pump before that picture's frame.
                if target is None or target == pid:
                    target = wrapped_pid(pid, game) if wrapper else pid
                heap_kb = heap_in_use_kb(heap_file)
                rss_kb = resident_kb(target)
                if heap_kb is not None and rss_kb is not None and not done:
                    samples.append((frame, heap_kb, rss_kb, time.time()))
                latest = max(latest, frame)
                if kill_at and frame >= kill_at and not done:
                    # Ended where it stands, so a heap profiler sees what the game holds at that frame.
                    os.kill(target, signal.SIGKILL)
                    kill_at = 0
                os.remove(os.path.join(pictures, name))
            pending += reader.read()
            *lines, pending = pending.split("\n")
            for line in lines:
                for key, pattern in (("first lap", FIRST_LAP), ("race end", RACE_END), ("unloaded", UNLOADED)):
                    if key not in markers and pattern.search(line):
                        markers[key] = latest
            if done:
                break
            time.sleep(0.005)
    code = game_process.returncode
    kept_log = os.path.join(tempfile.gettempdir(), "tarvisk-soak-run.log")
    shutil.copy(log_path, kept_log)
    shutil.rmtree(scratch, ignore_errors=True)
    return samples, markers, code, kept_log


def wrapped_pid(pid, game):
    """The game's process under a wrapper (heaptrack, valgrind): a descendant that runs the game's file (its
    thread names are its own, so not by name)."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    stat = f.read()
            except OSError:
                continue
            # "pid (comm) state ppid ...": the name may hold spaces and brackets.
            parents[int(entry)] = int(stat[stat.rindex(")") + 2:].split()[1])
    for candidate in parents:
        try:
            if os.path.realpath("/proc/%d/exe" % candidate) != os.path.realpath(game):
                continue
        except OSError:
            continue
        ancestor = candidate
        while ancestor in parents and ancestor != pid:
            ancestor = parents[ancestor]
        if ancestor == pid:
            return candidate
    return pid


def megabytes(kb):
    """/proc's kB are KiB."""
    return kb * 1024 / 1e6


def floors(points, span=FLOOR_FRAMES):
    """The lowest (frame, kB) point of each span of frames, in order."""
    lowest = {}
    for frame, kb in points:
        key = frame // span
        if key not in lowest or kb < lowest[key][1]:
            lowest[key] = (frame, kb)
    return [lowest[key] for key in sorted(lowest)]


def fit(points):
    """The median of the slopes between every two (frame, kB) points, in kB per frame: a steady climb moves
    them all. A step moves only the pairs across it, which in a stretch's middle are half of them: the pairs across
    the largest rise from one point to the next are left out when it is over STEP_KB, so one such step does not
    read as a climb, while a leak still lifts the pairs on each side."""
    segments = [points]
    rises = [(b[1] - a[1], i + 1) for i, (a, b) in enumerate(zip(points, points[1:]))]
    if rises and max(rises)[0] > STEP_KB:
        at = max(rises)[1]
        segments = [points[:at], points[at:]]
    slopes = sorted((b[1] - a[1]) / (b[0] - a[0]) for segment in segments for i, a in enumerate(segment)
                    for b in segment[i + 1:] if b[0] != a[0])
    if not slopes:
        return 0.0
    middle = len(slopes) // 2
    return slopes[middle] if len(slopes) % 2 else (slopes[middle - 1] + slopes[middle]) / 2


def stretch_floors(series, start, end, settle=SETTLE_FRAMES):
    """The floors of the (frame, kB) samples in the whole spans from start, past its first settling frames, to
    end."""
    first = -(-(start + settle) // FLOOR_FRAMES) * FLOOR_FRAMES
    last = end // FLOOR_FRAMES * FLOOR_FRAMES
    return floors([(f, kb) for f, kb in series if first <= f < last])


def climb_per_thousand(points):
    """The fitted climb of the floors, in MB per 1,000 frames."""
    return megabytes(fit(points) * 1000)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--game", default=os.path.join(ROOT, "build/release/bin/TarviskGame"))
    parser.add_argument("--frames", type=int, default=6000)
    parser.add_argument("--every", type=int, default=25)
    parser.add_argument("--limit-mb", type=float, default=1.0, help="growth allowed per 1,000 frames, in MB")
    parser.add_argument("--resident-limit-mb", type=float, default=1.0,
                        help="growth of resident memory allowed per 1,000 frames, in MB")
    parser.add_argument("--samples", help="write the samples (frame, heap kB, resident kB, seconds) to this file")
    parser.add_argument("--no-check", action="store_true", help="only sample and print")
    parser.add_argument("--wrap", default="", help="a command the game runs under, e.g. 'heaptrack -o FILE'")
    parser.add_argument("--kill-at", type=int, default=0,
                        help="kill the game at this frame (with --wrap heaptrack: what it holds there is 'leaked')")
    args = parser.parse_args()

    # The game runs in a scratch folder, so a relative path is taken from here.
    args.game = os.path.abspath(args.game)
    started = time.time()
    timed, markers, code, log_path = run(args.game, args.frames, args.every, args.wrap.split(), args.kill_at)
    samples = [(frame, heap) for frame, heap, _, _ in timed]
    seconds = time.time() - started
    if args.samples:
        with open(args.samples, "w") as f:
            for frame, heap, rss, t in timed:
                f.write("%d %d %d %.2f\n" % (frame, heap, rss, t - started))
    print("soak: %d frames in %.0f s, %d samples of the heap in use, the game ended with %d" %
          (args.frames, seconds, len(samples), code))
    for frame, heap, rss, _ in timed:
        if frame % 1000 == 0:
            print("  frame %6d: heap %8.1f MB, resident %8.1f MB" % (frame, megabytes(heap), megabytes(rss)))
    if code != 0:
        print("soak: FAILED, the game ended with %d; its log's end (%s):" % (code, log_path))
        with open(log_path, errors="replace") as f:
            print("".join(f.readlines()[-30:]))
        return 1
    if args.no_check:
        return 0
    missing = [k for k in ("first lap", "race end", "unloaded") if k not in markers]
    if missing:
        print("soak: FAILED, the log never showed: %s (log %s)" % (", ".join(missing), log_path))
        return 1
    stretches = [("race after the first lap", markers["first lap"], markers["race end"], RACE_SETTLE_FRAMES),
                 ("lobby after the unload", markers["unloaded"], args.frames, SETTLE_FRAMES)]
    resident = [(frame, rss) for frame, _, rss, _ in timed]
    grown = []
    for what, series, limit, judged in (("heap in use", samples, args.limit_mb, stretches),
                                        ("resident memory", resident, args.resident_limit_mb, stretches[1:])):
        for name, start, end, settle in judged:
            points = stretch_floors(series, start, end, settle)
            if len(points) < 3:
                print("soak: FAILED, %s (frames %d to %d) has only %d samples" % (name, start, end, len(points)))
                grown.append((what, series))
                continue
            per_thousand = climb_per_thousand(points)
            verdict = "ok" if per_thousand < limit else "FAILED"
            print("soak: %s, %s, frames %d to %d (%d samples, %.1f to %.1f MB): %+.3f MB per 1,000 frames, limit "
                  "%.1f: %s" % (what, name, points[0][0], points[-1][0], len(points), megabytes(points[0][1]),
                                megabytes(points[-1][1]), per_thousand, limit, verdict))
            if per_thousand >= limit:
                grown.append((what, series))
    if grown:
        for what, series in dict(grown).items():
            print("soak: FAILED, the %s grows; the samples (frame: MB):" % what)
            print("  " + " ".join("%d:%.1f" % (f, megabytes(kb)) for f, kb in series))
        return 1
    print("soak: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
