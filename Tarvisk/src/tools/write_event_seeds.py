#!/usr/bin/env python3
"""Writes the seed event files of the event-file fuzz target from the record
layouts alone (big-endian, NUL-terminated strings, one-byte flags), so the
catalogue's reader is checked against bytes it did not write itself."""
import struct
import sys
from pathlib import Path


def header(name, version, big=True):
    word = b"\x01" * 4 if big else b"\x00" * 4
    return name.encode() + b"\0" + word + struct.pack(">i" if big else "<i", version)


def s(text):
    return text.encode() + b"\0"


def i32(v):
    return struct.pack(">i", v)


def u32(v):
    return struct.pack(">I", v)


def f32(v):
    return struct.pack(">f", v)


def flag(v):
    return b"\x01" if v else b"\x00"


def strings(items):
    return u32(len(items)) + b"".join(s(x) for x in items)


def point(x, y, z):
    return f32(x) + f32(y) + f32(z)


def race_data(name, laps):
    return (header("EVENT_RACE_ID", 5) + s(name) + flag(False) + f32(120000.0) + flag(False) + i32(laps) +
            point(10, 8, 15) + i32(3) + f32(0.0) + i32(0) + s("") + strings(["Bike1", "Bike2"]) + i32(0) +
            i32(1) + s("paths/yard.pth"))


def cash(g, sv, b, xp=False):
    return header("REWARD_XP_ID" if xp else "REWARD_CASH_ID", 0) + u32(g) + u32(sv) + u32(b)


def reward_block(rewards):
    return u32(len(rewards)) + b"".join(s(kind) + body for kind, body in rewards)


def limit_challenge(record, g, sv, b, rewards=()):
    return header(record, 0) + reward_block(list(rewards)) + u32(g) + u32(sv) + u32(b)


def stat_challenge(stat, gold):
    return header("CHAL_STAT_ID", 1) + reward_block([]) + s(stat) + i32(1) + f32(gold) + f32(0) + f32(0) + s("")


def env_challenge():
    return (header("CHAL_ENVIRO_ID", 2) + reward_block([]) + s("ring_7") + flag(False) + flag(True) + f32(30.0) +
            i32(500) + s("flip") + stat_challenge("jumps", 12.5) + s("ring run") + i32(3))


def event(eid, name, kind, data, challenges, rewards, version=7, field15="", assets=(), decals=(), req=0):
    body = header("EVENT_ID", version) + i32(eid) + s(name) + s("desc of " + name) + i32(eid + 100) + i32(0)
    body += s(kind) + data
    body += u32(len(challenges)) + b"".join(s(k) + c for k, c in challenges)
    body += reward_block(rewards)
    if version >= 1:
        body += strings([])
    if version >= 2:
        body += strings(["start_gate"])
    if version >= 3:
        body += s(field15)
    if version >= 4:
        body += flag(True)
    if version >= 5:
        body += strings(list(assets))
    if version >= 6:
        body += strings(list(decals))
    if version >= 7:
        body += i32(req)
    return body


def event_file(events):
    return header("T_EVENT_FILE_ID", 0) + u32(len(events)) + b"".join(events)


def main(out):
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    race = event(1, "Yard", "event_race", race_data("yard", 2),
                 [("challenge_time", limit_challenge("CHAL_TIME_ID", 83450, 90000, 100000,
                                                     [("reward_xp", cash(1000, 500, 200, xp=True))]))],
                 [("reward_cash", cash(500, 250, 100)),
                  ("reward_task", header("REWARD_TASK_ID", 0) + s("open the yard") + u32(9) + i32(1))],
                 assets=["events/a.lst"], req=2)
    explore = event(2, "Hills", "event_explore", header("EVENT_EXPLORE_ID", 0) + s("hill_top") + point(1, 2, 3),
                    [("enviroment_chall", env_challenge()), ("challenge_stat", stat_challenge("air_time", 4.0))],
                    [("reward_event", header("REWARD_EVENT_ID", 1) + s("next") + i32(1) + i32(7) + i32(2))])
    pro = event(3, "Yard pro", "event_pro",
                header("EVENT_PRO_ID", 1) + point(0, 0, 0) + u32(1) + f32(60.0) + u32(2) + i32(0) + i32(1) +
                flag(True),
                [("challenge_score", limit_challenge("CHAL_SCORE_ID", 5000, 3000, 1000)),
                 ("challenge_rank", limit_challenge("CHAL_RANK_ID", 1, 2, 3))],
                [("reward_item", header("REWARD_ITEM_ID", 0) + s("helmet") + i32(0) + u32(1) + i32(4) + i32(5) +
                  i32(6)),
                 ("reward_misc", header("REWARD_ITEM_ID", 0) + s("a medal") + i32(2))],
                decals=["decals/yard.dcl"])
    stunt_v3 = event(4, "Ramp", "event_stunt", header("EVENT_STUNT_ID", 3) + s("ramp") + point(0, 0, 0) +
                     f32(90.0) + flag(True), [], [], version=3, field15="events/old.lst")
    stunt_v0 = event(5, "Old ramp", "event_stunt", header("EVENT_STUNT_ID", 0) + s("pyramid_spawn"), [], [],
                     version=0)
    seeds = {
        "empty_file": event_file([]),
        "yard_race": event_file([race]),
        "catalogue": event_file([race, explore, pro]),
        "old_versions": event_file([stunt_v3, stunt_v0]),
        "testbed": header("ALL_EVENT_DATA", 0) + u32(2) +
                   header("EVENT_DATA", 0) + s("Sprint") + s("a sprint") + i32(1) + f32(60.0) + f32(70.0) + f32(80.0) +
                   header("EVENT_DATA", 0) + s("Jump") + s("a jump") + i32(3) + f32(3.0) + f32(2.0) + f32(1.0),
        "little_endian_empty": header("T_EVENT_FILE_ID", 0, big=False) + struct.pack("<I", 0),
    }
    for name, data in seeds.items():
        (out / name).write_bytes(data)


def node_seeds():
    """The own records of the event-graph node types, each after the byte that picks its type in the node fuzzer."""
    identity = b"".join(f32(1.0 if r == c else 0.0) for r in range(4) for c in range(4))
    align_point = point(0, 0, 0) + f32(35) + f32(35) + f32(0.03) + f32(10) + f32(50) + f32(1) + f32(0) + f32(0) + \
        flag(False) + f32(0) + f32(0)
    path = header("PATH_3D_ID", 1) + f32(0) + i32(0) + i32(0)
    curve = header("FC", 1) + f32(0) + f32(100) + f32(0) + u32(1) + i32(0) + f32(0.5)
    waypoint = point(0, 0, 0) + f32(0) + f32(0) + f32(0) + f32(5) + point(0, 0, 0) + f32(10)
    records = [
        ("aabb", header("TR_AABB_ID", 1) + point(5, 5, 5) + point(-5, -5, -5)),
        ("sphere", header("TR_SPHERE_ID", 1) + f32(12.5)),
        ("poly", header("TR_POLY_ID", 1) + u32(3) + point(0, 0, 0) + point(10, 0, 0) + point(10, 0, 10) + flag(True)),
        ("spline", header("TR_SPLINE_ID", 1) + u32(2) + point(0, 0, 0) + f32(10) + f32(0) + point(0, 0, 50) +
         f32(8) + f32(4)),
        ("counter", header("TR_COUNTER_ID", 1) + i32(3) + u32(3) + i32(1) + i32(2) + i32(3)),
        ("rand", header("TR_COUNTER_ID", 1) + i32(2 | 8)),
        ("timer", header("TR_TIMER_ID", 3) + f32(1000) + f32(3500) + flag(True)),
        ("oriented_point", header("TR_OR_POINT_ID", 1)),
        ("actuator", header("EVT_ACTUATOR_ID", 4) + identity + f32(100) + f32(50) + flag(True) + flag(False)),
        ("alignment", header("EVT_ACTUATOR_ID", 4) + flag(True) + flag(True) + u32(2) + align_point + align_point),
        ("message", header("EVT_GAMEPLAY_MSG_ID", 2) + s("finish line") + point(1, 2, 3)),
        ("marker", header("EVT_MAP_MARKER_ID", 2) + s("red ring") + i32(2) + i32(1) + i32(0)),
        ("camera", header("EVT_PLAYER_CAM_ID", 1) + path + f32(0) + curve),
        ("particle", header("EVT_FX_ID", 1) + s("finish_sparks.pfx") + s("finish") + f32(5000)),
        ("waypoint", header("EVT_WAYEVT_ID", 3) + flag(False) + flag(True) + s("assets/drone.xml") + s("drone") +
         u32(3) + waypoint + waypoint + waypoint + f32(30)),
    ]
    return {f"{index:02d}_{name}": bytes([index]) + data for index, (name, data) in enumerate(records)}


def write_node_seeds(out):
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    for name, data in node_seeds().items():
        (out / name).write_bytes(data)


if __name__ == "__main__":
    corpus = Path(__file__).resolve().parent.parent / "fuzz/corpus"
    if len(sys.argv) > 2 and sys.argv[1] == "--nodes":
        write_node_seeds(sys.argv[2])
    elif len(sys.argv) > 1 and sys.argv[1] == "--nodes":
        write_node_seeds(corpus / "event_graph_nodes_fuzzer")
    else:
        main(sys.argv[1] if len(sys.argv) > 1 else corpus / "event_file_fuzzer")
