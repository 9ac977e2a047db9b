/*
 * Reads a Milkshape model from memory and offers each of its groups as one mesh. parse runs front
 * to back over a single cursor: vertices, triangles, groups, materials, animation settings and
 * joints are required, while the sections after them may be absent. The build methods and
 * getMeshDesc then work from the stored lists, so parse has to succeed first. They share
 * drawnTriangles, which decides which triangles of a group count, and all go through the groups in
 * file order, so the index ranges in the mesh descriptions match the index buffer.
 */
#include "Asset/ms3d/Milkshape3DFile.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Kernel/ByteReader.h"
#include "Kernel/Log.h"
#include "Renderer/ManagedTexture2.h"

#include "Asset/ms3d/ModelReaderSupport.h"
#include "d3dximage/HalfFloat.h"

namespace {

// Ten characters without a terminator in the file; the array here has an eleventh, the closing
// zero, so compare with kIdentifierSize and not sizeof.
constexpr char kIdentifier[] = "MS3D000000";
constexpr uint32_t kIdentifierSize = 10;
// Sizes as stored in the file, not sizeof of the structs. Each must equal the sum of the reads
// parse makes for one record: a vertex is 1 byte of flags, 12 of position, 1 of bone id and 1 of
// reference count, 15 in all. Several loops check the whole list against these once and then
// ignore the result of the single reads, so a new field needs its size added here.
constexpr uint32_t kVertexBytes = 15;
constexpr uint32_t kTriangleBytes = 70;
constexpr uint32_t kGroupFixedBytes = 1 + 32 + 2 + 1;
constexpr uint32_t kMaterialBytes = 361;
constexpr uint32_t kJointFixedBytes = 93;
constexpr uint32_t kKeyBytes = 16;
constexpr uint32_t kCommentFixedBytes = 8;
constexpr uint32_t kJointColourBytes = 12;
constexpr float kLowestFramesPerSecond = 1.0f;
constexpr char kMilkshape3DDebugName[] = "MS3D";

using modelio::Cursor;

// Returns false so that a caller can log and leave in one statement.
bool fail(const std::string& path, const std::string& why) {
    LOG_ERROR(Log::LOADING, "Milkshape \"" + path + "\": " + why);
    return false;
}

// The count must leave room for `count` records of at least `bytes` each.
bool countFits(const Cursor& c, uint32_t count, uint32_t bytes) {
    // The product is taken in 64 bits because comment counts are 32-bit: 0x20000000 comments of 8
    // bytes would wrap to 0 in 32 bits and appear to fit.
    return static_cast<uint64_t>(count) * bytes <= c.left();
}

bool readFloats(Cursor& c, float* out, int n) { return c.bytes(out, static_cast<uint32_t>(n) * 4); }

// One list of element comments; false when the data ends inside it.
template <typename T>
bool readComments(Cursor& c, std::vector<T>& owners) {
    // Called for groups, materials and joints in turn; the element type only needs a string member
    // named comment. If an index occurs twice, the later text replaces the earlier one.
    uint32_t count = 0;
    if (!c.value(count) || !countFits(c, count, kCommentFixedBytes)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t index = 0;
        uint32_t length = 0;
        // The length is held against the remaining data before the string is allocated, so a
        // corrupt length cannot ask for gigabytes.
        if (!c.value(index) || !c.value(length) || length > c.left()) return false;
        std::string text(length, '\0');
        if (!c.bytes(text.data(), length)) return false;
        // A comment for an element the file does not have is read and dropped.
        if (index >= 0 && static_cast<size_t>(index) < owners.size()) owners[static_cast<size_t>(index)].comment = text;
    }
    return true;
}

}  // namespace

// parse calls this first, so one object can load several files in turn. The joint size,
// transparency mode and alpha reference set here are what remains when the file has no section for
// them.
void Milkshape3DFile::clear() {
    vertices_.clear();
    triangles_.clear();
    triangle_valid_.clear();
    groups_.clear();
    materials_.clear();
    joints_.clear();
    model_comment_.clear();
    fps_ = 24.0f;
    current_time_ = 1.0f;
    total_frames_ = 30;
    joint_size_ = 1.0f;
    transparency_mode_ = 0;
    alpha_ref_ = 0.5f;
}

// The stamps, the scale and the flags are ignored: positions stay in the file's own units.
bool Milkshape3DFile::loadFromBuffer(ByteReader& reader, uint32_t, uint32_t, float, M3DLoadingFlags,
                                     const std::string& path) {
    return parse(reader.getCurrentPtr(), reader.getRemainingSize(), path);
}

bool Milkshape3DFile::parse(const uint8_t* data, uint32_t size, const std::string& path) {
    clear();
    Cursor c(data, size);
    char identifier[kIdentifierSize];
    int32_t version = 0;
    if (!c.bytes(identifier, kIdentifierSize) || std::memcmp(identifier, kIdentifier, kIdentifierSize) != 0) {
        return fail(path, "not a Milkshape file");
    }
    if (!c.value(version) || version != kVersion) {
        return fail(path, "version " + Log::int2Str(version) + " is not read");
    }

    // Reused for each of the five required lists. Being 16-bit, it limits a list to 65535 entries.
    uint16_t count = 0;
    if (!c.value(count) || !countFits(c, count, kVertexBytes)) return fail(path, "vertex list cut short");
    vertices_.resize(count);
    for (size_t i = 0; i < vertices_.size(); ++i) {
        Vertex& v = vertices_[i];
        c.value(v.flags);
        readFloats(c, v.position, 3);
        c.value(v.bone_id);
        c.value(v.reference_count);
        // A position that is no number would poison the bounds and every triangle that uses it.
        if (!std::isfinite(v.position[0]) || !std::isfinite(v.position[1]) || !std::isfinite(v.position[2])) {
            clear();
            return fail(path, "vertex " + std::to_string(i) + " is not a finite position; the file is refused");
        }
    }

    if (!c.value(count) || !countFits(c, count, kTriangleBytes)) return fail(path, "triangle list cut short");
    triangles_.resize(count);
    // Bad triangles are marked and not erased, because groups refer to triangles by position;
    // removing one would shift every later number.
    triangle_valid_.assign(count, true);
    size_t badTriangles = 0;
    for (size_t i = 0; i < triangles_.size(); ++i) {
        Triangle& t = triangles_[i];
        c.value(t.flags);
        c.bytes(t.vertex_indices, sizeof(t.vertex_indices));
        // Nine floats in one read: the normals of the three corners lie one after another.
        readFloats(c, &t.normals[0][0], 9);
        readFloats(c, t.s, 3);
        readFloats(c, t.t, 3);
        c.value(t.smoothing_group);
        c.value(t.group_index);
        for (uint16_t v : t.vertex_indices) {
            if (v >= vertices_.size()) triangle_valid_[i] = false;
        }
        if (!triangle_valid_[i]) ++badTriangles;
    }
    if (badTriangles) {
        LOG_WARNING(Log::LOADING, "Milkshape \"" + path + "\": " + Log::int2Str(static_cast<int>(badTriangles)) +
                                      " triangles name no vertex of the file and are dropped");
    }

    if (!c.value(count) || !countFits(c, count, kGroupFixedBytes)) return fail(path, "group list cut short");
    groups_.resize(count);
    for (Group& g : groups_) {
        uint16_t n = 0;
        // The order of the operands matters: n has to be read before its list of 2-byte triangle
        // numbers can be measured. kGroupFixedBytes covers only the fixed part, so the outer check
        // does not vouch for these lists.
        if (!c.value(g.flags) || !c.bytes(g.name, kNameSize) || !c.value(n) || !countFits(c, n, 2)) {
            return fail(path, "group cut short");
        }
        g.triangle_indices.resize(n);
        if (!c.bytes(g.triangle_indices.data(), 2u * n) || !c.value(g.material_index)) {
            return fail(path, "group cut short");
        }
    }

    if (!c.value(count) || !countFits(c, count, kMaterialBytes)) return fail(path, "material list cut short");
    materials_.resize(count);
    for (Material& m : materials_) {
        c.bytes(m.name, kNameSize);
        readFloats(c, m.ambient, 4);
        readFloats(c, m.diffuse, 4);
        readFloats(c, m.specular, 4);
        readFloats(c, m.emissive, 4);
        c.value(m.shininess);
        c.value(m.transparency);
        c.value(m.mode);
        c.bytes(m.texture, kFileNameSize);
        c.bytes(m.alpha_map, kFileNameSize);
        // The transparency value replaces the fourth component of all four colours, whatever the
        // file stored there.
        m.ambient[3] = m.diffuse[3] = m.specular[3] = m.emissive[3] = m.transparency;
    }

    if (!c.value(fps_) || !c.value(current_time_) || !c.value(total_frames_)) {
        return fail(path, "animation settings cut short");
    }
    // Also catches a value that is no number.
    if (!(fps_ >= kLowestFramesPerSecond)) fps_ = kLowestFramesPerSecond;

    if (!c.value(count) || !countFits(c, count, kJointFixedBytes)) return fail(path, "joint list cut short");
    joints_.resize(count);
    for (Joint& j : joints_) {
        uint16_t rotations = 0;
        uint16_t translations = 0;
        // The two key counts are added as 32-bit numbers and checked together: 2 rotations and 3
        // translations need 5 * 16 = 80 bytes. After that the key reads below cannot run out of
        // data.
        if (!c.value(j.flags) || !c.bytes(j.name, kNameSize) || !c.bytes(j.parent_name, kNameSize) ||
            !readFloats(c, j.rotation, 3) || !readFloats(c, j.position, 3) || !c.value(rotations) ||
            !c.value(translations) || !countFits(c, static_cast<uint32_t>(rotations) + translations, kKeyBytes)) {
            return fail(path, "joint cut short");
        }
        j.rotation_keys.resize(rotations);
        j.translation_keys.resize(translations);
        for (std::vector<Key>* keys : {&j.rotation_keys, &j.translation_keys}) {
            for (Key& k : *keys) {
                c.value(k.time);
                // At 24 frames per second a stored time of 0.5 becomes frame 12.
                readFloats(c, k.value, 3);
                // Key times are kept in frames.
                k.time *= fps_;
            }
        }
    }

    // The optional sections: each is read while data remains; one that is
    // cut short ends the reading, and what came before it stands.
    bool complete = true;
    if (c.left() > 0) {
        int32_t sub = 0;
        complete = c.value(sub);
        if (complete && sub == 1) {
            // The three lists follow each other without separators, so their order is fixed, and
            // the first one cut short stops the rest from being read.
            complete = readComments(c, groups_) && readComments(c, materials_) && readComments(c, joints_);
            int32_t modelComments = 0;
            if (complete) complete = c.value(modelComments);
            if (complete && modelComments == 1) {
                uint32_t length = 0;
                complete = c.value(length) && length <= c.left();
                if (complete) {
                    model_comment_.assign(length, '\0');
                    complete = c.bytes(model_comment_.data(), length);
                }
            }
        }
    }
    if (complete && c.left() > 0) {
        int32_t sub = 0;
        complete = c.value(sub);
        if (complete && (sub == 1 || sub == 2)) {
            // Three bone ids and three weights take a byte each, 6 in all; form 2 adds the 4-byte
            // extra value. The check covers one record for every vertex, so either all vertices
            // get this data or none do.
            const uint32_t each = sub == 2 ? 10u : 6u;
            complete = countFits(c, static_cast<uint32_t>(vertices_.size()), each);
            for (size_t i = 0; complete && i < vertices_.size(); ++i) {
                Vertex& v = vertices_[i];
                c.bytes(v.bone_ids, 3);
                c.bytes(v.weights, 3);
                if (sub == 2) c.value(v.extra);
            }
        }
    }
    if (complete && c.left() > 0) {
        int32_t sub = 0;
        complete = c.value(sub);
        if (complete && sub == 1) {
            complete = countFits(c, static_cast<uint32_t>(joints_.size()), kJointColourBytes);
            for (size_t i = 0; complete && i < joints_.size(); ++i) readFloats(c, joints_[i].colour, 3);
        }
    }
    if (complete && c.left() > 0) {
        int32_t sub = 0;
        complete = c.value(sub);
        if (complete && sub == 1) {
            // Read into locals first, so a section that ends halfway leaves all three defaults
            // from clear in place.
            float size = 0;
            int32_t mode = 0;
            float ref = 0;
            complete = c.value(size) && c.value(mode) && c.value(ref);
            if (complete) {
                joint_size_ = size;
                transparency_mode_ = mode;
                alpha_ref_ = ref;
            }
        }
    }
    if (!complete) LOG_WARNING(Log::LOADING, "Milkshape \"" + path + "\": optional data cut short, ignored");
    return true;
}

// Keeps the group's own order and its repeats, leaving out numbers past the triangle list and
// triangles marked invalid. Callers may therefore index triangles_ and vertices_ with the result
// unchecked.
std::vector<uint16_t> Milkshape3DFile::drawnTriangles(const Group& g) const {
    std::vector<uint16_t> out;
    out.reserve(g.triangle_indices.size());
    for (uint16_t t : g.triangle_indices) {
        if (t < triangles_.size() && triangle_valid_[t]) out.push_back(t);
    }
    return out;
}

ref_ptr<VertexBuffer> Milkshape3DFile::buildVertexBuffer(const VertexDescription&) {
    // One output vertex per file vertex, in the same order, so the file's vertex numbers serve
    // directly as indices. A vertex that no drawn triangle uses still keeps its place, with only
    // its position filled in.
    std::vector<modelio::MeshVertex> out(vertices_.size());
    for (size_t i = 0; i < vertices_.size(); ++i) {
        out[i] = modelio::MeshVertex{};
        std::memcpy(out[i].position, vertices_[i].position, sizeof(out[i].position));
    }
    // A vertex used by several corners keeps the last corner's values.
    for (const Group& g : groups_) {
        for (uint16_t t : drawnTriangles(g)) {
            const Triangle& tri = triangles_[t];
            for (int k = 0; k < 3; ++k) {
                modelio::MeshVertex& v = out[tri.vertex_indices[k]];
                std::memcpy(v.normal, tri.normals[k], sizeof(v.normal));
                v.uv[0] = d3dximage::floatToHalf(tri.s[k]);
                v.uv[1] = d3dximage::floatToHalf(tri.t[k]);
            }
        }
    }
    return modelio::makeMeshVertexBuffer(kMilkshape3DDebugName, out.data(), static_cast<uint32_t>(out.size()));
}

ref_ptr<IndexBuffer> Milkshape3DFile::buildMeshIndexBuffer() {
    std::vector<uint32_t> indices;
    size_t dropped = 0;
    for (const Group& g : groups_) {
        const std::vector<uint16_t> drawn = drawnTriangles(g);
        // Counts both numbers beyond the triangle list and triangles parse marked invalid, once
        // for each time a group lists them.
        dropped += g.triangle_indices.size() - drawn.size();
        for (uint16_t t : drawn) {
            for (uint16_t v : triangles_[t].vertex_indices) indices.push_back(v);
        }
    }
    if (dropped) {
        LOG_WARNING(Log::LOADING, "Milkshape file: " + Log::int2Str(static_cast<int>(dropped)) +
                                      " group triangles name no usable triangle and are dropped");
    }
    // Vertex numbers are 16-bit in the file, so 16-bit indices hold them all.
    return modelio::makeMeshIndexBuffer(kMilkshape3DDebugName, IndexBuffer::INDEX_16, indices.data(),
                                        static_cast<uint32_t>(indices.size()));
}

M3DMeshDesc Milkshape3DFile::getMeshDesc(int index) const {
    M3DMeshDesc desc;
    // An index out of range gives a default description, not an error.
    if (index < 0 || static_cast<size_t>(index) >= groups_.size()) return desc;
    uint32_t first = 0;
    // Counts drawn triangles, not listed ones, since only those reach the index buffer. If groups
    // 0 and 1 draw 2 and 3 triangles, mesh 1 starts at index 6 and has 9 indices.
    for (int i = 0; i < index; ++i) first += static_cast<uint32_t>(drawnTriangles(groups_[i]).size() * 3);
    const Group& g = groups_[static_cast<size_t>(index)];
    const std::vector<uint16_t> drawn = drawnTriangles(g);
    desc.name = modelio::fixedName(g.name, kNameSize);
    desc.first_index = first;
    desc.index_count = static_cast<uint32_t>(drawn.size() * 3);
    // A negative or too large material index leaves the material name as the description was
    // constructed.
    if (g.material_index >= 0 && static_cast<size_t>(g.material_index) < materials_.size()) {
        desc.material = modelio::fixedName(materials_[static_cast<size_t>(g.material_index)].name, kNameSize);
    }
    // The bounds take in only vertices of drawn triangles, so stray vertices do not enlarge them.
    // parse has refused non-finite positions, so none can reach the box.
    for (uint16_t t : drawn) {
        for (uint16_t v : triangles_[t].vertex_indices) {
            const float* p = vertices_[v].position;
            desc.bounds.ExpandBy(Point3D(p[0], p[1], p[2]));
        }
    }
    return desc;
}

// The file names no textures the engine takes.
ref_ptr<ManagedTexture2> Milkshape3DFile::loadTexture(const std::string&, const std::string&, bool, int, int) {
    return nullptr;
}
