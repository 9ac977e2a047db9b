"""Reads the triangles of a Milkshape 1.8 model, for the media generators and their checks."""
import struct


def read_ms3d(path, group=None):
    """The triangles of a Milkshape 1.8 file (or of its group of that name) as lists of three (x, y, z)
    corners."""
    data = open(path, "rb").read()
    if data[:10] != b"MS3D000000":
        raise ValueError(path + " is no Milkshape file")
    at = 14
    (nv,) = struct.unpack_from("<H", data, at)
    at += 2
    verts = []
    for _ in range(nv):
        verts.append(struct.unpack_from("<3f", data, at + 1))
        at += 15
    (nt,) = struct.unpack_from("<H", data, at)
    at += 2
    tris = []
    for _ in range(nt):
        idx = struct.unpack_from("<3H", data, at + 2)
        tris.append([verts[i] for i in idx])
        at += 70
    if group is None:
        return tris
    (ng,) = struct.unpack_from("<H", data, at)
    at += 2
    for _ in range(ng):
        name = data[at + 1:at + 33].split(b"\0")[0].decode("ascii", "replace")
        (count,) = struct.unpack_from("<H", data, at + 33)
        members = struct.unpack_from("<%dH" % count, data, at + 35)
        at += 35 + 2 * count + 1
        if name == group:
            return [tris[i] for i in members]
    return []
