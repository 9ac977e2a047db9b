#!/usr/bin/env python3
"""Decodes an environment particle container (".epc") with Python's struct alone and checks it against what its
writer meant.

The file: "ENVIRONMENTPARTICLECONTAINER", a byte-order word (four bytes of 1: big-endian), version 1, the number of
effects, each an "ENVIRONMENTPARTICLEEFFECT" record of version 2 (a flag, its name, its systems, the activation box,
mode, decay and initial intensity), each system an "ENVIRONMENTPARTICLESYSTEM" record of version 3 (names, extent,
rotation, decay, counts, lives, noise type, shape, seven shorts of atlas and frames, two flags, twelve "FC" curves,
centre, base velocity, shader effect). Every byte must be used, and the values given on the command line as
<effect or system name>.<field>=<value> must be what the file holds (points as a comma list, flags as True or
False).

    decode_environment_particles.py <file.epc> [name.field=value ...]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from decode_wheel_particles import Reader, check_fields, curve  # noqa: E402

CURVES = ["emission_rate_curve", "reserved_curve_1", "reserved_curve_2", "size_curve", "width_curve", "alpha_curve",
          "noise_scale_curve", "noise_strength_curve", "wind_curve", "red_curve", "green_curve", "blue_curve"]
SHORTS = ["tile_rows", "tile_columns", "orientation", "frame_mode", "reserved_short", "first_frame", "last_frame"]


def system(r):
    assert r.header("ENVIRONMENTPARTICLESYSTEM") == 3
    s = {"name": r.string(), "spawn_effect_name": r.string(), "extent": r.take("3f")}
    s["rotation_speed"], s["min_rotation"], s["max_rotation"], s["intensity_decay"] = r.take("4f")
    (s["max_particles"], s["min_lifetime"], s["max_lifetime"], s["noise_type"],
     s["emitter_shape"]) = r.take("5i")
    s.update(zip(SHORTS, r.take("7h")))
    s["ground_clamp"], s["sort_to_camera"] = r.take("2?")
    s.update({name: curve(r) for name in CURVES})
    s["center"], s["base_velocity"] = r.take("3f"), r.take("3f")
    s["shader_effect"] = r.take("h")
    return s


def effect(r):
    assert r.header("ENVIRONMENTPARTICLEEFFECT") == 2
    e = {"user_flag": r.take("?"), "name": r.string()}
    e["systems"] = [system(r) for _ in range(r.take("i"))]
    e["activation_center"], e["activation_half_size"] = r.take("3f"), r.take("3f")
    e["activation_mode"] = r.take("i")
    e["intensity_decay"], e["initial_intensity"] = r.take("2f")
    return e


def decode(data):
    r = Reader(data)
    assert r.header("ENVIRONMENTPARTICLECONTAINER") == 1
    effects = [effect(r) for _ in range(r.take("i"))]
    assert r.pos == len(data), f"{len(data) - r.pos} bytes left over"
    return effects


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    with open(argv[1], "rb") as f:
        effects = decode(f.read())
    # Effects and systems by name: "rain.max_particles" is the rain system's, "effect:rain.initial_intensity" the
    # rain effect's.
    systems = {s["name"]: s for e in effects for s in e["systems"]}
    by_effect = {e["name"]: e for e in effects}
    print("%d effects: %s" % (len(effects), ", ".join(by_effect)))

    def lookup(name, field):
        if name == "file":
            return len(effects) if field == "effects" else None
        if name.startswith("effect:"):
            return by_effect.get(name[len("effect:"):], {}).get(field)
        if field.endswith(".max") or field.endswith(".min"):
            field, end = field.rsplit(".", 1)
            return systems.get(name, {}).get(field, {}).get(end)
        return systems.get(name, {}).get(field)

    return check_fields(argv[2:], lookup)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
