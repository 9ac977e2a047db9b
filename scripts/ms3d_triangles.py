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


def read_3ds(path):
    """The triangles of a 3DS model's objects, in the engine's axes, as lists of three (x, y, z, u, v) corners:
    positions and the texture coordinates the engine draws them with (the file keeps v upside down)."""
    data = open(path, "rb").read()
    tris = []

    def walk(at, end):
        while at + 6 <= end:
            ident, length = struct.unpack_from("<HI", data, at)
            if length < 6 or at + length > end:
                raise ValueError(path + ": a chunk runs past its parent")
            body = at + 6
            if ident in (0x4D4D, 0x3D3D):
                walk(body, at + length)
            elif ident == 0x4000:
                name_end = data.index(b"\0", body)
                walk(name_end + 1, at + length)
            elif ident == 0x4100:
                mesh(body, at + length)
            at += length

    def mesh(at, end):
        points, uvs, faces = [], [], []
        while at + 6 <= end:
            ident, length = struct.unpack_from("<HI", data, at)
            body = at + 6
            (count,) = struct.unpack_from("<H", data, body)
            if ident == 0x4110:
                for i in range(count):
                    z, x, y = struct.unpack_from("<3f", data, body + 2 + 12 * i)
                    points.append((x, y, z))
            elif ident == 0x4140:
                for i in range(count):
                    u, v = struct.unpack_from("<2f", data, body + 2 + 8 * i)
                    uvs.append((u, 1.0 - v))
            elif ident == 0x4120:
                for i in range(count):
                    faces.append(struct.unpack_from("<3H", data, body + 2 + 8 * i))
            at += length
        if len(uvs) != len(points):
            raise ValueError(path + ": an object's texture coordinates do not match its corners")
        for f in faces:
            tris.append([points[i] + uvs[i] for i in f])

    walk(0, len(data))
    return tris
