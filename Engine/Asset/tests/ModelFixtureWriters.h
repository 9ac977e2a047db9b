// Writers of small model files with known contents, byte by byte, for the
// reader tests and the fuzz seed corpora.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fixtures {

// Grows a byte vector one field at a time. The writing methods return the object itself, so a
// record reads as one chain in file order.
class Bytes {
public:
    // The type of the argument decides how many bytes are written, which is why callers spell out
    // uint8_t{0} or cast a size to uint16_t: a plain int would take four bytes and shift
    // everything after it. Bytes go out in the byte order of the machine.
    template <typename T>
    Bytes& put(T v) {
        const size_t at = data.size();
        // Growing comes before taking data(), since resize may move the storage.
        data.resize(at + sizeof(T));
        std::memcpy(data.data() + at, &v, sizeof(T));
        return *this;
    }
    Bytes& floats(std::initializer_list<float> values) {
        for (float f : values) put(f);
        return *this;
    }
    Bytes& raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        data.insert(data.end(), b, b + n);
        return *this;
    }
    // A fixed-size name field, NUL-padded.
    Bytes& name(const std::string& s, size_t size) {
        // Longer names are cut, so a name of size characters or more leaves no NUL in the field.
        // "front" in 32 bytes gives 5 letters and 27 NULs.
        std::string field = s.substr(0, size);
        field.resize(size, '\0');
        return raw(field.data(), size);
    }
    Bytes& cstring(const std::string& s) {
        raw(s.data(), s.size());
        return put(uint8_t{0});
    }
    Bytes& append(const std::vector<uint8_t>& b) {
        data.insert(data.end(), b.begin(), b.end());
        return *this;
    }
    std::vector<uint8_t> data;
};

// ---- OBJ ----

// A unit cube written with quad faces and "v/vt/vn" words.
inline std::string objQuadCube(const std::string& eol = "\n") {
    std::string s = "# cube" + eol + "o Cube" + eol;
    // Listed from 0 here, but face lines count from 1, so "1 4 3 2" below means entries 0, 3, 2
    // and 1.
    const char* v[] = {"0 0 0", "1 0 0", "1 1 0", "0 1 0", "0 0 1", "1 0 1", "1 1 1", "0 1 1"};
    for (const char* p : v) s += std::string("v ") + p + eol;
    s += "vn 0 0 1" + eol + "vt 0 0" + eol;
    const char* f[] = {"1 4 3 2", "5 6 7 8", "1 2 6 5", "2 3 7 6", "3 4 8 7", "4 1 5 8"};
    for (const char* q : f) {
        std::string line = "f";
        // Each character is taken as one whole index, which works because eight vertices need a
        // single digit. "1 4 3 2" becomes "f 1/1/1 4/1/1 3/1/1 2/1/1".
        for (const char* c = q; *c; ++c) {
            if (*c == ' ') continue;
            line += std::string(" ") + *c + "/1/1";
        }
        s += line + eol;
    }
    return s;
}

// ---- Milkshape ----

struct Ms3dVertex {
    float x, y, z;
};
struct Ms3dTriangle {
    // Zero-based indices into Ms3dModel::vertices, written unchecked so that tests can name a
    // vertex that does not exist.
    uint16_t v[3];
    float normal[3];  // the same for all three corners
    // One value per corner; the file holds all three s values and then all three t values, not
    // pairs.
    float s[3], t[3];
    // Written as given. The list in Ms3dGroup is separate, so a consistent model must keep the two
    // in step by hand.
    uint8_t group;
};
struct Ms3dGroup {
    std::string name;
    std::vector<uint16_t> triangles;
    // Index into the materials, or -1 for none.
    int8_t material;
};
struct Ms3dJointKey {
    // In seconds; at 30 frames per second a key at 0.5 is read back as frame 15.
    float time;
    float value[3];
};
struct Ms3dModel {
    // Must hold at least ten characters, because the writer takes exactly ten from it.
    std::string identifier = "MS3D000000";
    int32_t version = 4;
    std::vector<Ms3dVertex> vertices;
    std::vector<Ms3dTriangle> triangles;
    std::vector<Ms3dGroup> groups;
    std::vector<std::string> materials;  // names; colours are fixed
    float fps = 30.0f;
    std::vector<std::vector<Ms3dJointKey>> joint_rotation_keys;  // one joint each
    // Optional sections, written in order while set.
    bool comments = false;
    // Not checked against the groups; a test sets 5 on a model of two groups to get a stray
    // comment.
    int group_comment_index = 0;
    // When cleared, the comment section is still written, with a count of zero in this place.
    bool group_comment = true;
    bool model_comment = true;
    // Each optional section needs the ones before it: with comments off, setting this flag changes
    // nothing in the file.
    bool vertex_extras = false;
    // Version 2 gives ten bytes per vertex, other values six, without the trailing 32-bit word.
    int vertex_extras_version = 2;
    bool joint_extras = false;
    bool model_extras = false;
};

// Writes the mandatory part, from header to joints, and then the optional sections up to the first
// one switched off. The mandatory bytes do not depend on the optional flags, so the size of a bare
// model marks where the optional part of a full one begins.
inline std::vector<uint8_t> writeMs3d(const Ms3dModel& m) {
    Bytes b;
    // Ten bytes and four bytes, so the vertex count always sits at offset 14.
    b.raw(m.identifier.data(), 10).put(m.version);
    b.put(static_cast<uint16_t>(m.vertices.size()));
    // 15 bytes per vertex: a byte, three floats and two more bytes.
    for (const Ms3dVertex& v : m.vertices) b.put(uint8_t{1}).floats({v.x, v.y, v.z}).put(int8_t{-1}).put(uint8_t{1});
    b.put(static_cast<uint16_t>(m.triangles.size()));
    for (const Ms3dTriangle& t : m.triangles) {
        // A triangle record takes 70 bytes: 2 and 6 here, 36 for the normals, 24 for the texture
        // coordinates and 2 at the end.
        b.put(uint16_t{0}).put(t.v[0]).put(t.v[1]).put(t.v[2]);
        for (int k = 0; k < 3; ++k) b.floats({t.normal[0], t.normal[1], t.normal[2]});
        b.floats({t.s[0], t.s[1], t.s[2]}).floats({t.t[0], t.t[1], t.t[2]}).put(uint8_t{1}).put(t.group);
    }
    b.put(static_cast<uint16_t>(m.groups.size()));
    for (const Ms3dGroup& g : m.groups) {
        b.put(uint8_t{0}).name(g.name, 32).put(static_cast<uint16_t>(g.triangles.size()));
        for (uint16_t t : g.triangles) b.put(t);
        b.put(g.material);
    }
    b.put(static_cast<uint16_t>(m.materials.size()));
    for (const std::string& name : m.materials) {
        b.name(name, 32);
        // Four colours of four floats. The last float is 9.0 on purpose out of line with the 0.75
        // written next, so a reader test can see the transparency replace it.
        for (int c = 0; c < 4; ++c) b.floats({0.1f * c, 0.2f, 0.3f, 9.0f});
        b.floats({8.0f, 0.75f}).put(uint8_t{0}).name(name + ".dds", 128).name("", 128);
    }
    b.floats({m.fps, 2.0f}).put(int32_t{60});
    b.put(static_cast<uint16_t>(m.joint_rotation_keys.size()));
    for (size_t j = 0; j < m.joint_rotation_keys.size(); ++j) {
        // The first joint has an empty parent name and all later ones name "joint0", so the parent
        // stands before its children.
        b.put(uint8_t{0}).name("joint" + std::to_string(j), 32).name(j ? "joint0" : "", 32);
        // The second count is zero, so only rotation keys follow.
        b.floats({0, 0, 0, 0, 0, 0}).put(static_cast<uint16_t>(m.joint_rotation_keys[j].size())).put(uint16_t{0});
        for (const Ms3dJointKey& k : m.joint_rotation_keys[j]) b.floats({k.time, k.value[0], k.value[1], k.value[2]});
    }
    if (!m.comments) return b.data;
    b.put(int32_t{1});
    // Group comments (one, at the given index), no material or joint comments.
    if (m.group_comment) {
        // The text is preceded by its length and has no NUL; a reader has to use the 5 to find the
        // next section.
        b.put(uint32_t{1}).put(int32_t{m.group_comment_index}).put(uint32_t{5}).raw("hello", 5);
    } else {
        b.put(uint32_t{0});
    }
    b.put(uint32_t{0}).put(uint32_t{0});
    if (m.model_comment) {
        b.put(int32_t{1}).put(uint32_t{4}).raw("note", 4);
    } else {
        b.put(int32_t{0});
    }
    if (!m.vertex_extras) return b.data;
    b.put(int32_t{m.vertex_extras_version});
    for (size_t i = 0; i < m.vertices.size(); ++i) {
        b.put(int8_t{1}).put(int8_t{2}).put(int8_t{3}).put(uint8_t{10}).put(uint8_t{20}).put(uint8_t{30});
        // The low half carries the vertex number, so vertex 3 gets 0xABCD0003 and a reader that
        // slips by a few bytes shows up.
        if (m.vertex_extras_version == 2) b.put(uint32_t{0xABCD0000u + static_cast<uint32_t>(i)});
    }
    if (!m.joint_extras) return b.data;
    b.put(int32_t{1});
    for (size_t j = 0; j < m.joint_rotation_keys.size(); ++j) b.floats({0.5f, 0.25f, 1.0f});
    if (!m.model_extras) return b.data;
    b.put(int32_t{1}).floats({2.5f}).put(int32_t{2}).floats({0.125f});
    return b.data;
}

// Two triangles sharing an edge in two groups, a material, a joint with keys.
inline Ms3dModel ms3dQuad() {
    Ms3dModel m;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Both triangles use vertices 0 and 2 but have different normals, which lets a test tell whose
    // normal a shared vertex received. Texture coordinates equal x and y of the vertex in both.
    m.triangles = {{{0, 1, 2}, {0, 0, 1}, {0, 1, 1}, {0, 0, 1}, 0}, {{0, 2, 3}, {0, 1, 0}, {0, 1, 0}, {0, 1, 1}, 1}};
    m.groups = {{"front", {0}, 0}, {"back", {1}, -1}};
    m.materials = {"paint"};
    m.joint_rotation_keys = {{{0.5f, {0.1f, 0.2f, 0.3f}}}};
    return m;
}

// ---- 3DS ----

inline std::vector<uint8_t> chunk(uint16_t id, const std::vector<uint8_t>& body) {
    Bytes b;
    // The length counts the six header bytes too: a four-byte body gives 10. Since it is fixed
    // here, children have to be complete before their parent is built.
    b.put(id).put(static_cast<uint32_t>(body.size() + 6)).append(body);
    return b.data;
}
// Joins finished chunks as siblings in the order given.
inline std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Max3dsObject {
    std::string name;
    std::vector<float> vertices;         // x y z ...
    std::vector<float> mapping;          // u v ... (may be empty)
    // The length must be a multiple of three, as the writer takes three entries per step.
    std::vector<uint16_t> faces;         // a b c ...
    std::string material;                // face group, or empty for none
    // Three axes followed by the origin, so {1,0,0, 0,1,0, 0,0,1, 0,0,5} is an unturned object
    // moved by 5 along z.
    std::vector<float> local_axes = {};  // twelve floats, or none
};

// The name comes first, then each picture name wrapped in two chunks. An empty picture name leaves
// its chunk out altogether.
inline std::vector<uint8_t> max3dsMaterial(const std::string& name, const std::string& texture,
                                           const std::string& bump = "") {
    std::vector<uint8_t> body = chunk(0xA000, Bytes().cstring(name).data);
    if (!texture.empty()) body = cat({body, chunk(0xA200, chunk(0xA300, Bytes().cstring(texture).data))});
    if (!bump.empty()) body = cat({body, chunk(0xA230, chunk(0xA300, Bytes().cstring(bump).data))});
    return chunk(0xAFFF, body);
}

// Collects the mesh chunks and wraps them behind the object's name. An empty list writes no chunk,
// which differs from a chunk with count zero and allows an object with faces but no vertices.
inline std::vector<uint8_t> max3dsObject(const Max3dsObject& o) {
    Bytes mesh;
    if (!o.vertices.empty()) {
        Bytes v;
        v.put(static_cast<uint16_t>(o.vertices.size() / 3));
        for (float f : o.vertices) v.put(f);
        mesh.append(chunk(0x4110, v.data));
    }
    if (!o.mapping.empty()) {
        Bytes t;
        t.put(static_cast<uint16_t>(o.mapping.size() / 2));
        for (float f : o.mapping) t.put(f);
        mesh.append(chunk(0x4140, t.data));
    }
    if (!o.local_axes.empty()) {
        Bytes a;
        for (float f : o.local_axes) a.put(f);
        mesh.append(chunk(0x4160, a.data));
    }
    if (!o.faces.empty()) {
        Bytes f;
        f.put(static_cast<uint16_t>(o.faces.size() / 3));
        for (size_t i = 0; i < o.faces.size(); i += 3)
            f.put(o.faces[i]).put(o.faces[i + 1]).put(o.faces[i + 2]).put(uint16_t{7});
        // The face group is a child of the face chunk, so it goes into f behind the face list and
        // before f is wrapped. It lists every face of the object.
        if (!o.material.empty()) {
            Bytes g;
            g.cstring(o.material).put(static_cast<uint16_t>(o.faces.size() / 3));
            for (uint16_t i = 0; i < o.faces.size() / 3; ++i) g.put(i);
            f.append(chunk(0x4130, g.data));
        }
        mesh.append(chunk(0x4120, f.data));
    }
    return chunk(0x4000, cat({Bytes().cstring(o.name).data, chunk(0x4100, mesh.data)}));
}

struct Max3dsTrackKey {
    int32_t frame;
    std::vector<float> value;  // 3 or 4 floats
    // Each of the low five bits that is set puts one extra float before the value.
    uint16_t spline = 0;
};

inline std::vector<uint8_t> max3dsTrack(uint16_t id, const std::vector<Max3dsTrackKey>& keys) {
    Bytes t;
    t.put(int16_t{0}).put(int32_t{0}).put(int32_t{0}).put(static_cast<int32_t>(keys.size()));
    for (const Max3dsTrackKey& k : keys) {
        t.put(k.frame).put(k.spline);
        // With 0x1F five floats come first, so a rotation key takes 4 + 2 + 20 + 16 = 42 bytes
        // instead of 22.
        for (int bit = 0; bit < 5; ++bit) {
            if (k.spline & (1u << bit)) t.put(0.5f);
        }
        for (float f : k.value) t.put(f);
    }
    return chunk(id, t.data);
}

// The length in frames goes into a header chunk before the nodes and is written as given,
// including zero and negative lengths.
inline std::vector<uint8_t> max3dsKeyframer(int32_t length, const std::vector<std::vector<uint8_t>>& nodes) {
    std::vector<uint8_t> body = chunk(0xB00A, Bytes().put(uint16_t{5}).cstring("scene").put(length).data);
    for (const auto& n : nodes) body = cat({body, n});
    return chunk(0xB000, body);
}

inline std::vector<uint8_t> max3dsNode(const std::vector<float>& pivot, const std::vector<Max3dsTrackKey>& position,
                                       const std::vector<Max3dsTrackKey>& rotation,
                                       const std::vector<Max3dsTrackKey>& scale) {
    Bytes p;
    for (float f : pivot) p.put(f);
    // All nodes carry the same name, whatever their object is called, so only their order can tie
    // them to the objects.
    std::vector<uint8_t> body =
        chunk(0xB010, Bytes().cstring("node").put(uint16_t{0}).put(uint16_t{0}).put(int16_t{-1}).data);
    body = cat({body, chunk(0xB013, p.data)});
    if (!position.empty()) body = cat({body, max3dsTrack(0xB020, position)});
    if (!rotation.empty()) body = cat({body, max3dsTrack(0xB021, rotation)});
    if (!scale.empty()) body = cat({body, max3dsTrack(0xB022, scale)});
    return chunk(0xB002, body);
}

// The version chunk takes ten bytes after the six of the main header, which puts the editor chunk
// at 16 and its first child at 22. Tests patch bytes at these offsets.
inline std::vector<uint8_t> max3dsFile(const std::vector<uint8_t>& editorBody, const std::vector<uint8_t>& extra = {}) {
    return chunk(0x4D4D, cat({chunk(0x0002, Bytes().put(uint32_t{3}).data), chunk(0x3D3D, editorBody), extra}));
}

// Two objects (3 and 4 vertices, one triangle each), the material written
// after the objects, and a keyframer with a node per object.
inline std::vector<uint8_t> max3dsTwoObjects() {
    Max3dsObject a{"first", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1}, {0, 1, 2}, "steel"};
    // No mapping, a material the file does not define, and a face that leaves vertex 0 unused.
    Max3dsObject b{"second", {0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1}, {}, {1, 2, 3}, "none such"};
    std::vector<uint8_t> editor =
        cat({max3dsObject(a), max3dsObject(b), max3dsMaterial("steel", "maps\\steel.tga", "steel_n.tga")});
    std::vector<uint8_t> kf = max3dsKeyframer(
        10, {max3dsNode({0, 0, 0}, {{0, {1, 2, 3}}, {5, {4, 5, 6}}}, {{0, {0.5f, 0, 0, 1}}}, {{0, {1, 1, 1}}}),
             max3dsNode({0.5f, 0, 0}, {}, {}, {})});
    return max3dsFile(editor, kf);
}

}  // namespace fixtures
