#!/usr/bin/env python3
"""Decodes a wheel particle file with Python's struct alone and checks it against what its writer meant.

The file: "VW_PARTICLE_EFFECT", a byte-order word (four bytes of 1: big-endian), version 1, the number of
sub-systems, each a "VW_PARTICLES" record of version 24: twelve "FC" curves, then those of versions 7 to 17, the
name, colour, bound and direction, the floats, the integers, the flags, the material list, the wind curve and the
shader effect, the later flags and frame mode, the attached sound, the distance fade and the stage. Every byte must
be used, and the values given on the command line as <sub-system>.<field>=<value> must be what the file holds
(materials as a comma list, flags as True or False).

    decode_wheel_particles.py <file.vwp> [sub-system.field=value ...]
"""
import math
import struct
import sys


class Reader:
    def __init__(self, data):
        self.data, self.pos, self.end = data, 0, ">"

    def take(self, fmt):
        fmt = self.end + fmt
        values = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += struct.calcsize(fmt)
        return values if len(values) > 1 else values[0]

    def string(self):
        nul = self.data.index(b"\0", self.pos)
        text = self.data[self.pos:nul].decode("latin-1")
        self.pos = nul + 1
        return text

    def header(self, name):
        got = self.string()
        assert got == name, f"expected a {name} record, found {got!r}"
        order = self.data[self.pos:self.pos + 4]
        self.pos += 4
        self.end = ">" if order[0] == 1 else "<"
        return self.take("i")


def curve(r):
    assert r.header("FC") == 1
    lo, hi, rnd, count = r.take("fffi")
    points = [r.take("if") for _ in range(count)]
    return {"min": lo, "max": hi, "random": rnd, "points": points}


CURVES = ["alpha_over_life", "lift_over_life", "reserved_curve", "size_over_life", "width_over_life",
          "rate_over_speed", "rate_over_slip", "rate_over_rpm", "frame_over_life", "alpha_over_air_time",
          "rate_over_air_time", "outward_speed_over_rpm", "velocity_over_life", "size_over_speed",
          "fore_aft_speed_over_speed", "up_speed_over_speed", "rate_over_spring_force", "size_over_spring_force",
          "velocity_over_spring_force"]
FLOATS = ["speed_min", "speed_max", "reserved_float_1", "vehicle_velocity_factor", "velocity_damping",
          "reserved_float_2", "angle_start", "angle_end", "ring_radius_factor", "wheel_rpm_min", "wheel_rpm_max",
          "velocity_jitter", "air_time_tolerance", "forward_spread", "trail_spacing", "reserved_float_3", "slip_min",
          "slip_max", "ground_clearance", "rotation_min", "rotation_max", "contact_position_jitter",
          "contact_velocity_factor", "contact_impulse_min", "motor_input_min", "slope_angle_min", "slope_angle_max",
          "downhill_speed", "cull_distance", "spring_force_min", "spring_force_max", "emit_window"]
INTS = ["max_particles", "lifetime_min", "lifetime_max", "atlas_row", "orientation", "emit_count_mode",
        "max_wheels", "active_state", "atlas_rows", "atlas_columns", "contact_skip", "screen_post_effect_id"]
FLAGS = ["emit_on_steered_wheels", "emit_on_driven_wheels", "emit_on_all_wheels", "emit_at_contact_point",
         "use_ground_color", "use_light_factor", "age_by_max_lifetime", "filter_contacts_by_material"]


def sub_system(r):
    version = r.header("VW_PARTICLES")
    assert version == 24, version
    s = {name: curve(r) for name in CURVES}
    s["name"] = r.string()
    s["color"], s["bound_size"], s["emit_direction"] = r.take("3f"), r.take("3f"), r.take("3f")
    s.update(zip(FLOATS, r.take("%df" % len(FLOATS))))
    s.update(zip(INTS, r.take("%di" % len(INTS))))
    s.update(zip(FLAGS, r.take("%d?" % len(FLAGS))))
    s["material_ids"] = [r.take("i") for _ in range(r.take("i"))]
    s["wind_over_life"] = curve(r)
    s["shader_effect"] = r.take("i")
    s["reserved_flag"], s["emit_on_sea_water"] = r.take("2?")
    s["frame_mode"] = r.take("i")
    s["attached_sound"] = r.take("?")
    s["sound_group"], s["sound_event"] = r.string(), r.string()
    s["sound_stop_delay"] = r.take("i")
    s["alpha_over_distance"] = curve(r)
    s["cull_start_distance"] = r.take("f")
    s["particle_stage"] = r.take("i")
    return s


def decode(data):
    r = Reader(data)
    assert r.header("VW_PARTICLE_EFFECT") == 1
    systems = [sub_system(r) for _ in range(r.take("I"))]
    assert r.pos == len(data), f"{len(data) - r.pos} bytes left over"
    return systems


def matches(value, wanted):
    if isinstance(value, bool):
        return str(value) == wanted
    if isinstance(value, int):
        return value == int(wanted)
    if isinstance(value, float):
        return math.isclose(value, float(wanted), rel_tol=1e-6, abs_tol=1e-6)
    if isinstance(value, list):
        return value == [int(v) for v in wanted.split(",") if v]
    if isinstance(value, tuple):
        return all(math.isclose(a, float(b), rel_tol=1e-6, abs_tol=1e-6) for a, b in zip(value, wanted.split(",")))
    return str(value) == wanted


def check_fields(pairs, lookup):
    """Holds each <name>.<field>=<value> against what lookup(name, field) finds (None: nothing of that name), prints
    the ones that differ and returns 1 if any did."""
    problems = []
    for pair in pairs:
        key, wanted = pair.split("=", 1)
        name, field = key.split(".", 1)
        value = lookup(name, field)
        if value is None or not matches(value, wanted):
            problems.append("%s is %r, the writer meant %s" % (key, value, wanted))
    for p in problems:
        print(p)
    return 1 if problems else 0


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    with open(argv[1], "rb") as f:
        systems = decode(f.read())
    by_name = {s["name"]: s for s in systems}
    print("%d sub-systems: %s" % (len(systems), ", ".join(by_name)))

    def lookup(name, field):
        if name == "file":
            return len(systems) if field == "sub_systems" else None
        return by_name.get(name, {}).get(field)

    return check_fields(argv[2:], lookup)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
