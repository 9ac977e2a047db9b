#!/usr/bin/env python3
"""Decodes a particle effect file with Python's struct alone and checks it against what its writer meant.

The effect record: "PARTICLEEFFECT", a byte-order word (four bytes of 1: big-endian), version 3, the loop flag,
life, fade time, start delay, the number of systems, each a PARTICLESYSTEM record of version 31 with its nested
"FC" curves, then the random life and fade. Every byte must be used, and the values given on the command line as
name=value pairs (system 0's fields) must be what the file holds.

    decode_particle_effect.py <file.pfx> [field=value ...]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from decode_wheel_particles import Reader, curve  # noqa: E402


def system(r):
    version = r.header("PARTICLESYSTEM")
    assert version == 31, version
    s = {"Name": r.string(), "SubEffectName": r.string()}
    s["EmitterDimensions"] = r.take("fff")
    s["EmitterBounds"] = r.take("fff")
    s["colours"] = r.take("12f")
    s["Glow1"], s["Glow2"], s["Glow3"], s["VelocityDamping"] = r.take("4f")
    s["RotationSpeed"], s["RotationInitialMin"], s["RotationInitialMax"] = r.take("3f")
    s["EditorScale"], s["CullDistance"] = r.take("2f")
    (s["NumParticles"], s["LifeMin"], s["LifeMax"], s["Color2Time"], s["InstanceLife"], s["LoopDelay"],
     s["NoiseType"]) = r.take("7i")
    (s["TextureRows"], s["TextureCols"], s["EmitterType"], s["Orientation"], s["TextureAnimationType"], _row,
     s["TextureAnimationColStart"], s["TextureAnimationColEnd"]) = r.take("8h")
    s["Loop"], s["AlwaysAboveTerrain"], s["Sorted"], s["LocalSpace"], s["TerrainColor"] = r.take("5?")
    s["curves"] = {i: curve(r) for i in (0, 1, 2, 3, 4, 5, 7, 8, 9, 6)}
    s["ShaderEffect"] = r.take("h")
    s["SoundGroup"], s["SoundEvent"] = r.string(), r.string()
    s["SoundMode"] = r.take("h")
    s["EditorValue"] = r.take("f")
    s["UseStaticCulling"], s["UpdateAlways"] = r.take("2?")
    r.take("h"), r.string(), r.take("h")
    s["SoundParameterMap"] = {r.string(): r.take("i") for _ in range(r.take("i"))}
    r.take("f??f")
    s["SoundOnlyWhenMoving"] = r.take("?")
    s["PXTType"] = r.take("b")
    s["PXTMaxActors"] = r.take("i")
    r.take("5f")
    s["TextureStage"] = r.take("i")
    s["EmitterLocalDirection"] = r.take("3f")
    s["TrailTexturePath"] = r.string()
    r.take("2f")
    s["EmitterLocalPosition"] = r.take("3f")
    s["impact"] = r.take("4f")
    r.take("??")
    s["LightType"] = r.take("i")
    s["curves"][10] = curve(r)
    s["CullStartDistance"], s["CollisionParticles"], s["PXTDamping"] = r.take("3f")
    s["PXTCollisionGroup"], s["PXTMaterial"], s["SoundProject"] = r.string(), r.string(), r.string()
    return s


def main():
    data = open(sys.argv[1], "rb").read()
    r = Reader(data)
    assert r.header("PARTICLEEFFECT") == 3
    loop, life, fade, delay, count = r.take("?iiii")
    systems = [system(r) for _ in range(count)]
    random_life, random_fade = r.take("ii")
    assert r.pos == len(data), f"{len(data) - r.pos} bytes left over"
    for pair in sys.argv[2:]:
        key, want = pair.split("=", 1)
        got = {"loop": loop, "life": life, "systems": count}.get(key, systems[0].get(key) if systems else None)
        assert str(got) == want, f"{key}: the file holds {got}, the writer meant {want}"
    print(f"{sys.argv[1]}: {count} systems, life {life} ms, loop {loop}; " +
          ", ".join(f"{s['Name']} (kind {s['EmitterType']}, stage {s['TextureStage']})" for s in systems))


if __name__ == "__main__":
    main()
