/*
 * Reads a 3DS chunk file from memory and turns it into vertex and index buffers, mesh descriptions
 * and animations. parse() resets the state and walks the nested chunks: editor chunks fill the
 * materials and objects, keyframer chunks the nodes, and finishObject() then completes each
 * object. The buffer, description and animation calls read what parse() left, so it has to succeed
 * first. Nodes belong to objects by their order in the file alone. Data stays in the file's axes
 * until output, where toEngine() reorders it.
 */
#include "Asset/ms3d/Max3DSFile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "FileIO/ResourceEngine.h"
#include "FileIO/TextureLoadDesc.h"
#include "Kernel/ByteReader.h"
#include "Kernel/Log.h"
#include "Renderer/ManagedTexture2.h"

#include "Asset/ms3d/ModelReaderSupport.h"
#include "d3dximage/HalfFloat.h"

namespace {

using modelio::Cursor;

// A chunk starts with a 2-byte id and a 4-byte length, and that length counts these 6 bytes too.
constexpr uint32_t kChunkHeader = 6;
constexpr uint16_t kEditor = 0x3D3D;
constexpr uint16_t kKeyframer = 0xB000;
constexpr uint16_t kMaterial = 0xAFFF;
constexpr uint16_t kObject = 0x4000;
constexpr uint16_t kMaterialName = 0xA000;
constexpr uint16_t kTextureMap = 0xA200;
constexpr uint16_t kTextureMapOld = 0xA030;
constexpr uint16_t kBumpMap = 0xA230;
constexpr uint16_t kSpecularMap = 0xA204;
constexpr uint16_t kMapFileName = 0xA300;
constexpr uint16_t kTriangleMesh = 0x4100;
constexpr uint16_t kVertexList = 0x4110;
constexpr uint16_t kMappingList = 0x4140;
constexpr uint16_t kLocalAxes = 0x4160;
constexpr uint16_t kFaceList = 0x4120;
constexpr uint16_t kFaceMaterial = 0x4130;
constexpr uint16_t kKeyframerHeader = 0xB00A;
constexpr uint16_t kObjectNode = 0xB002;
constexpr uint16_t kPivot = 0xB013;
constexpr uint16_t kPositionTrack = 0xB020;
constexpr uint16_t kRotationTrack = 0xB021;
constexpr uint16_t kScaleTrack = 0xB022;
constexpr uint32_t kNameLimit = 80;
constexpr uint32_t kFaceBytes = 8;
constexpr uint32_t kKeyHeaderBytes = 6;
constexpr int kSplineTermBits = 5;
constexpr float kAxisEpsilon = 1e-8f;
constexpr uint32_t kLargestShortIndex = 0xFFFF;
constexpr char kDebugName[] = "3DS";

std::string hexId(uint16_t id) {
    // Four hex digits, the "0x" and the terminator take 7 bytes, so any 16-bit id fits.
    char text[8];
    std::snprintf(text, sizeof(text), "0x%04X", static_cast<unsigned>(id));
    return text;
}

// The axes move round in a cycle, so (1, 2, 3) becomes (2, 3, 1). Such a cycle is a pure rotation:
// it mirrors nothing, and the triangle winding can stay as it is in the file.
Point3D toEngine(const Point3D& p) { return Point3D(p.y, p.z, p.x); }

bool readValue(Cursor& c, Point3D& p) { return c.point(p); }

bool readValue(Cursor& c, Max3DSRotationKey& key) {
    float v[4];
    if (!c.bytes(v, sizeof(v))) return false;
    key.angle = v[0];
    key.axis.set(v[1], v[2], v[3]);
    return true;
}

bool readKeyValue(Cursor& c, Max3DSKey& key) { return readValue(c, key.value); }
bool readKeyValue(Cursor& c, Max3DSRotationKey& key) { return readValue(c, key); }
// The overload is picked by pointer type alone and the pointer is never read, so readTrack() can
// pass null. The result is the value's size in the file: three floats here, an angle and three
// floats for a rotation.
constexpr uint32_t valueBytes(const Max3DSKey*) { return 12; }
constexpr uint32_t valueBytes(const Max3DSRotationKey*) { return 16; }

// Multiplies two quaternions stored as x, y, z, w, with a on the left. The result is held in
// locals until the end, so out may be the same array as a or b; buildAnimation() relies on this.
void hamilton(const float* a, const float* b, float* out) {
    const float x = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
    const float y = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
    const float z = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
    const float w = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

}  // namespace

// Writes x, y, z, w. The axis need not be unit length, as the sine is divided by its length. The
// angle is in radians and its sign is turned round for the vector part. For angle pi and axis (0,
// 0, 2), s is -1 / 2 and the result is (0, 0, -1, 0).
void Max3DSFile::keyQuaternion(float angle, float ax, float ay, float az, float* out) {
    const float length = std::sqrt(ax * ax + ay * ay + az * az);
    // The negated comparison also catches a length that is not a number. Such an axis, like one
    // near zero, gives the identity instead of a division by almost nothing.
    if (!(length >= kAxisEpsilon)) {
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
        return;
    }
    const float s = std::sin(-angle * 0.5f) / length;
    out[0] = ax * s;
    out[1] = ay * s;
    out[2] = az * s;
    out[3] = std::cos(angle * 0.5f);
}

// Leaves keyframers_ alone, so buildAnimation() can still be called afterwards.
void Max3DSFile::clear() {
    objects_.clear();
    materials_.clear();
}

void Max3DSFile::malformed(const std::string& what) {
    LOG_WARNING(Log::LOADING, "3DS \"" + path_ + "\": " + what + "; the rest of it is skipped");
}

// Children are walked in order; a child whose header does not fit, whose
// length is below its header or reaches past its parent ends the walk. Each
// step moves forward by at least a header.
template <typename Handler>
void Max3DSFile::walk(Span parent, Handler&& handler) {
    uint32_t pos = 0;
    while (pos < parent.size) {
        const uint32_t left = parent.size - pos;
        if (left < kChunkHeader) {
            malformed("a chunk header is cut short");
            return;
        }
        uint16_t id = 0;
        uint32_t length = 0;
        // Chunks may start at odd addresses, so the fields are copied out instead of being read
        // through a cast pointer.
        std::memcpy(&id, parent.data + pos, 2);
        std::memcpy(&length, parent.data + pos + 2, 4);
        // Comparing with the bytes left, rather than adding length to pos, keeps a huge length
        // from wrapping round 32 bits. A length below 6 would let pos advance by less than a
        // header, or not at all for 0.
        if (length < kChunkHeader || length > left) {
            malformed("chunk " + hexId(id) + " has length " + Log::int2Str(static_cast<int>(length)));
            return;
        }
        // The handler gets the body without its header, ready to be passed to another walk() or to
        // a Cursor.
        handler(id, Span{parent.data + pos + kChunkHeader, length - kChunkHeader});
        pos += length;
    }
}

bool Max3DSFile::loadFromBuffer(ByteReader& reader, uint32_t, uint32_t, float scale, M3DLoadingFlags flags,
                                const std::string& path) {
    return parse(reader.getCurrentPtr(), reader.getRemainingSize(), scale, flags, path);
}

bool Max3DSFile::parse(const uint8_t* data, uint32_t size, float scale, M3DLoadingFlags flags,
                       const std::string& path) {
    // Everything from an earlier parse is dropped first, so one reader can be used for several
    // files.
    objects_.clear();
    materials_.clear();
    keyframers_.clear();
    num_vertices_ = 0;
    num_triangles_ = 0;
    scale_ = scale;
    bake_node_transforms_ = (static_cast<uint32_t>(flags) & kMax3DSBakeNodesFlag) != 0;
    path_ = path;
    uint32_t length = 0;
    if (size < kChunkHeader) {
        LOG_ERROR(Log::LOADING, "3DS \"" + path + "\": too short for a chunk");
        return false;
    }
    std::memcpy(&length, data + 2, 4);
    // Only a bad main chunk fails here. Damage further down ends just the walk it occurs in, and
    // what was read before it is kept.
    if (length < kChunkHeader || length > size) {
        LOG_ERROR(Log::LOADING, "3DS \"" + path + "\": the main chunk's length " +
                                    Log::int2Str(static_cast<int>(length)) + " does not fit the file of " +
                                    Log::int2Str(static_cast<int>(size)) + " bytes");
        return false;
    }
    // Bytes after the main chunk's end are ignored. The editor and keyframer chunks may come in
    // either order, and repeated ones add to what is already there.
    walk(Span{data + kChunkHeader, length - kChunkHeader}, [this](uint16_t id, Span chunk) {
        if (id == kEditor) readEditor(chunk);
        if (id == kKeyframer) readKeyframer(chunk);
    });
    // Waits until the walk is over, because it needs the vertices, mapping and faces of an object
    // together.
    for (Max3DSObject& o : objects_) finishObject(o);
    // Positions are checked where the vertex buffer takes them, after the object's placement and the scale: one
    // that is no number would poison the bounds and every triangle that uses it.
    for (size_t i = 0; i < objects_.size(); ++i) {
        const Max3DSObject& o = objects_[i];
        // The transform depends on the keyframer's nodes, which may stand after the objects, so
        // this check cannot move into the vertex reader.
        const matrix_t g = objectTransform(i);
        for (size_t v = 0; v < o.vertices.size(); ++v) {
            const Point3D p = toEngine(g * o.vertices[v]) * scale_;
            if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) continue;
            LOG_ERROR(Log::LOADING, "3DS \"" + path + "\": vertex " + std::to_string(v) + " of object \"" + o.name +
                                        "\" is not a finite position; the file is refused");
            // A refused file leaves no partial content. The vertex and triangle counts are still
            // 0, since they are summed only after this check.
            objects_.clear();
            materials_.clear();
            keyframers_.clear();
            return false;
        }
    }
    for (const Max3DSObject& o : objects_) {
        num_vertices_ += static_cast<int32_t>(o.vertices.size());
        num_triangles_ += static_cast<int32_t>(o.indices.size() / 3);
    }
    return true;
}

// Counts first and fills later. With the vectors at their final size, the references handed to
// readMaterial() and readObject() are not moved by a reallocation. A damaged chunk is reported on
// each of the three passes.
void Max3DSFile::readEditor(Span editor) {
    size_t materials = 0;
    size_t objects = 0;
    walk(editor, [&](uint16_t id, Span) {
        materials += id == kMaterial;
        objects += id == kObject;
    });
    // All materials are read before any object, wherever they stand.
    const size_t firstMaterial = materials_.size();
    // Materials have to be complete before the objects, because readFaces() turns material names
    // into indices. Existing entries are kept, so a second editor chunk appends.
    materials_.resize(firstMaterial + materials);
    size_t k = firstMaterial;
    walk(editor, [&](uint16_t id, Span chunk) {
        if (id == kMaterial && k < materials_.size()) readMaterial(chunk, materials_[k++]);
    });
    const size_t firstObject = objects_.size();
    objects_.resize(firstObject + objects);
    k = firstObject;
    walk(editor, [&](uint16_t id, Span chunk) {
        if (id == kObject && k < objects_.size()) readObject(chunk, objects_[k++]);
    });
}

// A refused name becomes an empty one, which loadTexture() answers with null. The material loses
// that map, but the file still loads.
std::string Max3DSFile::checkedTextureName(const std::string& name) {
    if (name.empty()) return name;
    if (!modelio::isSafeTextureName(name)) {
        LOG_WARNING(Log::LOADING, "3DS \"" + path_ + "\": texture name \"" + name + "\" is refused");
        return std::string();
    }
    // Textures are looked up in the model's folder by file name only.
    return modelio::fileNamePart(name);
}

void Max3DSFile::readMaterial(Span chunk, Max3DSMaterial& material) {
    walk(chunk, [&](uint16_t id, Span child) {
        if (id == kMaterialName) {
            Cursor c(child.data, child.size);
            c.cstring(material.name, child.size);
            return;
        }
        std::string* target = nullptr;
        // Both ids fill the same field, so if a material carries both, the file name read last
        // wins.
        if (id == kTextureMap || id == kTextureMapOld) target = &material.texture_map;
        if (id == kBumpMap) target = &material.bump_map;
        if (id == kSpecularMap) target = &material.specular_map;
        if (!target) return;
        walk(child, [&](uint16_t mapId, Span map) {
            if (mapId != kMapFileName) return;
            Cursor c(map.data, map.size);
            std::string name;
            c.cstring(name, map.size);
            *target = checkedTextureName(name);
        });
    });
}

void Max3DSFile::readObject(Span chunk, Max3DSObject& object) {
    Cursor c(chunk.data, chunk.size);
    object.name.clear();
    // The name ends at a zero byte, at the end of the chunk or after 80 characters, whichever
    // comes first.
    for (uint32_t i = 0; i < kNameLimit; ++i) {
        uint8_t ch = 0;
        if (!c.value(ch) || ch == 0) break;
        object.name.push_back(static_cast<char>(ch));
    }
    // The child chunks start right behind the name and its terminator: for "Box" that is offset 4.
    walk(Span{chunk.data + c.pos(), chunk.size - c.pos()}, [&](uint16_t id, Span child) {
        if (id == kTriangleMesh) readTriangleMesh(child, object);
    });
}

// Two passes, because faces are checked against the vertices and add to their normals. The vertex
// list must therefore be in place even if it stands after the face list.
void Max3DSFile::readTriangleMesh(Span chunk, Max3DSObject& object) {
    walk(chunk, [&](uint16_t id, Span child) {
        Cursor c(child.data, child.size);
        uint16_t count = 0;
        if (id == kVertexList) {
            // The whole list is checked against the bytes left before anything is allocated, which
            // is why the reads in the loop are not tested. Three vertices need 36 bytes after the
            // count.
            if (!c.value(count) || static_cast<uint64_t>(count) * 12 > c.left()) {
                malformed("a vertex list is shorter than its count");
                return;
            }
            object.vertices.assign(count, Point3D());
            object.normals.assign(count, Point3D());
            // A repeated vertex list replaces the earlier one, so its bounds must start afresh as
            // well.
            object.bounds.Reset();
            for (Point3D& v : object.vertices) {
                c.point(v);
                object.bounds.ExpandBy(v);
            }
        } else if (id == kMappingList) {
            if (!c.value(count) || static_cast<uint64_t>(count) * 8 > c.left()) {
                malformed("a mapping list is shorter than its count");
                return;
            }
            object.tex_coords.assign(count, {0.0f, 0.0f});
            for (auto& uv : object.tex_coords) {
                c.value(uv.first);
                c.value(uv.second);
            }
        } else if (id == kLocalAxes) {
            float rows[12];
            if (!c.bytes(rows, sizeof(rows))) {
                malformed("local axes are cut short");
                return;
            }
            matrix_t m;
            for (int r = 0; r < 4; ++r) {
                // The file stores four rows of three floats, and the matrix has rows of four. The
                // fourth column keeps its default, and the last row, starting at rows[9], lands at
                // m.m[12].
                for (int k = 0; k < 3; ++k) m.m[4 * r + k] = rows[3 * r + k];
            }
            object.local_matrix = m;
        }
    });
    walk(chunk, [&](uint16_t id, Span child) {
        if (id == kFaceList) readFaces(child, object);
    });
}

void Max3DSFile::readFaces(Span chunk, Max3DSObject& object) {
    Cursor c(chunk.data, chunk.size);
    uint16_t count = 0;
    if (!c.value(count) || static_cast<uint64_t>(count) * kFaceBytes > c.left()) {
        malformed("a face list is shorter than its count");
        return;
    }
    object.indices.clear();
    object.indices.reserve(3u * count);
    // Normals are summed below, so they restart at zero; otherwise a second face list would add to
    // the first one's sums.
    for (Point3D& n : object.normals) n.set(0, 0, 0);
    const size_t vertices = object.vertices.size();
    size_t dropped = 0;
    for (uint16_t f = 0; f < count; ++f) {
        uint16_t face[4] = {0, 0, 0, 0};
        // Each face has four 16-bit values. The first three are corners; the fourth is read only
        // to step over it.
        c.bytes(face, sizeof(face));
        // Every corner is checked before any normal is touched.
        if (face[0] >= vertices || face[1] >= vertices || face[2] >= vertices) {
            ++dropped;
            continue;
        }
        const Point3D& a = object.vertices[face[0]];
        // The cross product is left at its full length, twice the triangle's area. Larger faces
        // thus weigh more in a shared vertex normal, and finishObject() brings the sum to unit
        // length.
        const Point3D normal = (object.vertices[face[1]] - a).cross(object.vertices[face[2]] - a);
        for (int k = 0; k < 3; ++k) {
            object.indices.push_back(face[k]);
            object.normals[face[k]] += normal;
        }
    }
    if (dropped) {
        LOG_WARNING(Log::LOADING, "3DS \"" + path_ + "\": object \"" + object.name + "\" has " +
                                      Log::int2Str(static_cast<int>(dropped)) +
                                      " faces naming no vertex of it; they are dropped");
    }
    object.material_groups.clear();
    // What follows the face array is a run of chunks again. With 12 faces it starts at 2 + 12 * 8
    // = 98 bytes.
    walk(Span{chunk.data + c.pos(), chunk.size - c.pos()}, [&](uint16_t id, Span child) {
        if (id != kFaceMaterial) return;
        Cursor g(child.data, child.size);
        std::string name;
        g.cstring(name, child.size);
        Max3DSMaterialGroup group;
        // Starts one past the last material, which stands for a name that was not found;
        // getMeshDesc() then fills in no material. If several materials share the name, the first
        // is taken.
        group.material_index = static_cast<int32_t>(materials_.size());
        for (size_t i = 0; i < materials_.size(); ++i) {
            if (materials_[i].name == name) {
                group.material_index = static_cast<int32_t>(i);
                break;
            }
        }
        object.material_groups.push_back(group);
    });
}

void Max3DSFile::readKeyframer(Span chunk) {
    Max3DSKeyframer keyframer;
    walk(chunk, [&](uint16_t id, Span child) {
        if (id == kKeyframerHeader) {
            Cursor c(child.data, child.size);
            uint16_t revision = 0;
            std::string name;
            int32_t length = 0;
            // The length is set only if all three fields were read, so a short header leaves the
            // default.
            if (c.value(revision) && c.cstring(name, kNameLimit) && c.value(length)) keyframer.length = length;
        } else if (id == kObjectNode) {
            // Nodes are stored in file order, and nodeOf() depends on this. The reference from
            // back() is used up before another emplace_back() could move it.
            keyframer.nodes.emplace_back();
            readNode(child, keyframer.nodes.back());
        }
    });
    keyframers_.push_back(std::move(keyframer));
}

void Max3DSFile::readNode(Span chunk, Max3DSNode& node) {
    walk(chunk, [&](uint16_t id, Span child) {
        if (id == kPivot) {
            Cursor c(child.data, child.size);
            Point3D pivot;
            // A cut-off pivot leaves the node's default in place instead of a half-read point.
            if (c.point(pivot)) node.pivot = pivot;
        } else if (id == kPositionTrack) {
            readTrack(child, node.position_keys);
        } else if (id == kRotationTrack) {
            readTrack(child, node.rotation_keys);
        } else if (id == kScaleTrack) {
            readTrack(child, node.scale_keys);
        }
    });
}

// Appends a track's keys to the vector. The header is 2 bytes of flags, 8 unused bytes and a
// 4-byte count, 14 in all.
template <typename KeyType>
void Max3DSFile::readTrack(Span chunk, std::vector<KeyType>& keys) {
    Cursor c(chunk.data, chunk.size);
    int16_t flags = 0;
    int32_t unused[2] = {0, 0};
    int32_t count = 0;
    if (!c.value(flags) || !c.bytes(unused, sizeof(unused)) || !c.value(count)) {
        malformed("a track header is cut short");
        return;
    }
    // An empty or negative count means no keys and is not reported.
    if (count <= 0) return;
    // The smallest possible key is its 6-byte header and its value: 18 bytes for a position or
    // scale, 22 for a rotation. Checking the count against this keeps a broken one from reserving
    // memory the file could never fill.
    const uint64_t smallest = kKeyHeaderBytes + valueBytes(static_cast<const KeyType*>(nullptr));
    if (static_cast<uint64_t>(count) * smallest > c.left()) {
        malformed("a track is shorter than its key count");
        return;
    }
    keys.reserve(keys.size() + static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        KeyType key;
        uint16_t spline = 0;
        bool ok = c.value(key.frame) && c.value(spline);
        for (int bit = 0; ok && bit < kSplineTermBits; ++bit) {
            // Each of the five low bits announces one 4-byte float before the value, so a spline
            // word of 3 skips 8 bytes. Missing this would shift every later key.
            if (spline & (1u << bit)) ok = c.skip(4);
        }
        if (!ok || !readKeyValue(c, key)) {
            // The size check above assumes keys without spline terms, so a track can still run out
            // here. Keys read so far are kept.
            malformed("a track key is cut short");
            return;
        }
        keys.push_back(key);
    }
}

void Max3DSFile::finishObject(Max3DSObject& o) {
    const size_t n = o.vertices.size();
    // A missing mapping uses the file's x and y; a short one is completed
    // the same way, a long one cut to the vertices.
    if (o.tex_coords.size() != n) {
        if (!o.tex_coords.empty()) {
            LOG_WARNING(Log::LOADING, "3DS \"" + path_ + "\": object \"" + o.name + "\" has " +
                                          Log::int2Str(static_cast<int>(o.tex_coords.size())) +
                                          " mapping coordinates for " + Log::int2Str(static_cast<int>(n)) +
                                          " vertices");
        }
        // The number of usable coordinates is the smaller of the two counts. With 10 vertices and
        // 6 coordinates, the first 6 stay and the last 4 are filled from the positions.
        const size_t had = o.tex_coords.size() < n ? o.tex_coords.size() : n;
        o.tex_coords.resize(n);
        for (size_t i = had; i < n; ++i) o.tex_coords[i] = {o.vertices[i].x, o.vertices[i].y};
    }
    o.normals.resize(n);
    for (Point3D& normal : o.normals) {
        const float length = std::sqrt(normal.dot(normal));
        // A vertex that no face uses has a zero sum; it stays zero instead of being divided by
        // zero.
        if (length > 0.0f) normal /= length;
    }
    o.tangents.assign(n, Point3D());
    for (size_t f = 0; f + 2 < o.indices.size(); f += 3) {
        const uint16_t i1 = o.indices[f], i2 = o.indices[f + 1], i3 = o.indices[f + 2];
        const Point3D e1 = o.vertices[i2] - o.vertices[i1];
        const Point3D e2 = o.vertices[i3] - o.vertices[i1];
        const float s1 = o.tex_coords[i2].first - o.tex_coords[i1].first;
        const float s2 = o.tex_coords[i3].first - o.tex_coords[i1].first;
        const float t1 = o.tex_coords[i2].second - o.tex_coords[i1].second;
        const float t2 = o.tex_coords[i3].second - o.tex_coords[i1].second;
        // Twice the signed area of the triangle in texture space, and the divisor when solving for
        // the direction in which the first coordinate grows.
        const float det = s1 * t2 - s2 * t1;
        // A triangle whose mapping has no area gives no direction.
        if (det == 0.0f || !std::isfinite(det)) continue;
        const float r = 1.0f / det;
        // A tiny det can pass the test above and still overflow here: 1e-40 would give 1e40,
        // beyond the range of a float.
        if (!std::isfinite(r)) continue;
        // With edges (1, 0, 0) and (0, 1, 0) mapped to (1, 0) and (0, 1), det is 1 and the
        // direction is (1, 0, 0). Adding it to all three corners averages it over neighbouring
        // triangles.
        const Point3D dir = (e1 * t2 - e2 * t1) * r;
        o.tangents[i1] += dir;
        o.tangents[i2] += dir;
        o.tangents[i3] += dir;
    }
    for (size_t i = 0; i < n; ++i) {
        const Point3D& normal = o.normals[i];
        // Removes the part along the normal and turns the sign round, so the tangent points
        // against the summed direction. Normal (0, 0, 1) and sum (1, 0, 1) give (-1, 0, 0). This
        // needs the unit normals made above.
        Point3D t = normal * normal.dot(o.tangents[i]) - o.tangents[i];
        const float length = std::sqrt(t.dot(t));
        if (length > 0.0f) t /= length;
        o.tangents[i] = t;
    }
}

// Pairs object and node by position and looks only in the first keyframer section. Null means that
// the object has no node, which callers must handle.
const Max3DSNode* Max3DSFile::nodeOf(size_t object) const {
    if (keyframers_.empty() || object >= keyframers_[0].nodes.size()) return nullptr;
    return &keyframers_[0].nodes[object];
}

// Starts from the inverse of the local axes and pivot, which undoes the placement held in the
// file's vertices. On top comes either the node's whole first pose or just its scale, depending on
// the bake flag. parse(), buildVertexBuffer() and getMeshDesc() share it so that they agree on
// positions.
matrix_t Max3DSFile::objectTransform(size_t object) const {
    const Max3DSNode* node = nodeOf(object);
    matrix_t g = objects_[object].local_matrix;
    if (node) MatrixTranslate(g, node->pivot);
    g.invert();
    // Local axes without an inverse (a flat or zero matrix) would turn every
    // vertex into no number; the object is then taken as it stands.
    if (g.isNaN() || g.isInvalid()) g = matrix_t();
    // A track without keys stands for no translation, no turn, unit scale.
    const Point3D unit(1.0f, 1.0f, 1.0f);
    if (bake_node_transforms_) {
        matrix_t n;
        if (node) {
            // Only the first key of each track counts, whatever its frame.
            if (!node->position_keys.empty()) MatrixTranslate(n, node->position_keys[0].value);
            if (!node->rotation_keys.empty()) {
                const Max3DSRotationKey& k = node->rotation_keys[0];
                float q[4];
                keyQuaternion(k.angle, k.axis.x, k.axis.y, k.axis.z, q);
                MatrixRotate(n, q);
            }
            MatrixScale(n, node->scale_keys.empty() ? unit : node->scale_keys[0].value);
        }
        MatrixMultiply(g, n);
    } else {
        matrix_t s;
        // Position and rotation are left out here, since getMeshDesc() hands them out as the pose.
        // The scale is not part of that pose and so has to go into the vertices.
        MatrixScale(s, node && !node->scale_keys.empty() ? node->scale_keys[0].value : unit);
        MatrixMultiply(g, s);
    }
    return g;
}

// The requested description is ignored and the layout is always MeshVertex. Vertices are written
// object by object, an order buildMeshIndexBuffer() depends on.
ref_ptr<VertexBuffer> Max3DSFile::buildVertexBuffer(const VertexDescription&) {
    std::vector<modelio::MeshVertex> out;
    out.reserve(static_cast<size_t>(num_vertices_));
    for (size_t i = 0; i < objects_.size(); ++i) {
        const Max3DSObject& o = objects_[i];
        const matrix_t g = objectTransform(i);
        for (size_t v = 0; v < o.vertices.size(); ++v) {
            // The same expression as in the finite check of parse(). If one changes, the other
            // must too, or unchecked positions would reach the buffer.
            const Point3D p = toEngine(g * o.vertices[v]) * scale_;
            const Point3D n = toEngine(g.transformNormal(o.normals[v]));
            const Point3D t = toEngine(g.transformNormal(o.tangents[v]));
            modelio::MeshVertex mv{};
            mv.position[0] = p.x;
            mv.position[1] = p.y;
            mv.position[2] = p.z;
            mv.normal[0] = n.x;
            mv.normal[1] = n.y;
            mv.normal[2] = n.z;
            mv.tangent[0] = t.x;
            mv.tangent[1] = t.y;
            mv.tangent[2] = t.z;
            mv.tangent[3] = 1.0f;
            mv.uv[0] = d3dximage::floatToHalf(o.tex_coords[v].first);
            // The second coordinate is flipped, so 0.25 in the file becomes 0.75.
            mv.uv[1] = d3dximage::floatToHalf(1.0f - o.tex_coords[v].second);
            out.push_back(mv);
        }
    }
    return modelio::makeMeshVertexBuffer(kDebugName, out.data(), static_cast<uint32_t>(out.size()));
}

ref_ptr<IndexBuffer> Max3DSFile::buildMeshIndexBuffer() {
    std::vector<uint32_t> indices;
    uint32_t base = 0;
    uint32_t largest = 0;
    for (const Max3DSObject& o : objects_) {
        for (uint16_t i : o.indices) {
            // Indices in the file count from 0 within each object. If the first object has 100
            // vertices, index 5 of the second becomes 105.
            const uint32_t index = base + i;
            largest = index > largest ? index : largest;
            indices.push_back(index);
        }
        // Objects without faces still hold their place in the vertex buffer.
        base += static_cast<uint32_t>(o.vertices.size());
    }
    // Many objects together may pass the 16-bit range; the width then grows.
    const IndexBuffer::EType width = largest > kLargestShortIndex ? IndexBuffer::INDEX_32 : IndexBuffer::INDEX_16;
    return modelio::makeMeshIndexBuffer(kDebugName, width, indices.data(), static_cast<uint32_t>(indices.size()));
}

M3DMeshDesc Max3DSFile::getMeshDesc(int index) const {
    M3DMeshDesc desc;
    // An index outside the objects yields an empty description and no error.
    if (index < 0 || static_cast<size_t>(index) >= objects_.size()) return desc;
    const size_t i = static_cast<size_t>(index);
    const Max3DSObject& o = objects_[i];
    desc.name = o.name;
    // The bounds are invalid for an object without vertices, and the description's box then stays
    // as it was made.
    if (o.bounds.IsValid()) {
        AABB box = o.bounds;
        box.Transform(objectTransform(i));
        desc.bounds.ExpandBy(toEngine(box.GetMin()) * scale_);
        desc.bounds.ExpandBy(toEngine(box.GetMax()) * scale_);
    }
    const Max3DSNode* node = nodeOf(i);
    // When nodes are baked, the vertices already contain this placement, and a pose would apply it
    // a second time.
    if (!bake_node_transforms_ && node) {
        matrix_t pose;
        if (!node->position_keys.empty()) MatrixTranslate(pose, toEngine(node->position_keys[0].value) * scale_);
        if (!node->rotation_keys.empty()) {
            const Max3DSRotationKey& k = node->rotation_keys[0];
            float q[4];
            // The axis gets the same y, z, x order as toEngine(). The angle needs no change,
            // because that reordering does not mirror.
            keyQuaternion(k.angle, k.axis.y, k.axis.z, k.axis.x, q);
            MatrixRotate(pose, q);
        }
        desc.pose = pose;
    }
    uint32_t first = 0;
    // Must follow the order of buildMeshIndexBuffer(). After objects with 36 and 12 indices, the
    // third starts at 48.
    for (size_t k = 0; k < i; ++k) first += static_cast<uint32_t>(objects_[k].indices.size());
    desc.first_index = first;
    desc.index_count = static_cast<uint32_t>(o.indices.size());
    // Only the first material group is used. The range test also rejects the one-past-the-end
    // index that readFaces() stores for an unknown name.
    if (!o.material_groups.empty() && o.material_groups[0].material_index >= 0 &&
        static_cast<size_t>(o.material_groups[0].material_index) < materials_.size()) {
        const Max3DSMaterial& m = materials_[static_cast<size_t>(o.material_groups[0].material_index)];
        desc.material = m.name;
        desc.diffuse_texture = m.texture_map;
        desc.normal_texture = m.bump_map;
        desc.specular_texture = m.specular_map;
    }
    return desc;
}

ref_ptr<ManagedTexture2> Max3DSFile::loadTexture(const std::string& folder, const std::string& textureName, bool, int,
                                                 int) {
    if (textureName.empty()) return nullptr;
    // The name is checked here again, as a caller may pass one that never went through
    // checkedTextureName().
    if (!modelio::isSafeTextureName(textureName)) {
        LOG_WARNING(Log::LOADING, "3DS texture name \"" + textureName + "\" is refused");
        return nullptr;
    }
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!resources) return nullptr;
    // The folder is joined to the name as it stands, so it has to end with its own separator.
    ref_ptr<Texture> texture = resources->loadTexture(folder + modelio::fileNamePart(textureName), TextureLoadDesc());
    if (!texture) return nullptr;
    ref_ptr<ManagedTexture2> managed(new ManagedTexture2());
    managed->setManagedTexture(texture);
    return managed;
}

// Samples one keyframer section into a position and a rotation for every frame. Values are held
// from key to key and not interpolated. The index names a section, not an object.
ref_ptr<M3DAnimation> Max3DSFile::buildAnimation(int index) {
    if (index < 0 || static_cast<size_t>(index) >= keyframers_.size()) return nullptr;
    const Max3DSKeyframer& section = keyframers_[static_cast<size_t>(index)];
    // The length comes from the file, so it is limited to 0 up to kMaxFrames before memory is
    // reserved. A length of 0 gives tracks without samples.
    const int frames = section.length <= 0 ? 0 : (section.length > kMaxFrames ? kMaxFrames : section.length);
    ref_ptr<M3DAnimation> animation(new M3DAnimation());
    animation->tracks_.resize(section.nodes.size());
    for (size_t t = 0; t < section.nodes.size(); ++t) {
        const Max3DSNode& node = section.nodes[t];
        M3DAnimationTrack& track = animation->tracks_[t];
        track.positions.reserve(static_cast<size_t>(frames));
        track.rotations.reserve(static_cast<size_t>(frames));
        // The pivot stands in as the position until the first key is reached.
        Point3D held = node.pivot;
        float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        size_t pc = 0;
        size_t rc = 0;
        for (int f = 0; f < frames; ++f) {
            while (pc < node.position_keys.size() && node.position_keys[pc].frame < f) ++pc;
            // With keys at frames 0 and 10, frames 0 to 9 hold the first value and later ones the
            // second. The cursor only moves forward, so keys should ascend; of several keys on one
            // frame only the first is used, and keys before frame 0 are passed over.
            if (pc < node.position_keys.size() && node.position_keys[pc].frame == f)
                held = node.position_keys[pc].value;
            while (rc < node.rotation_keys.size() && node.rotation_keys[rc].frame < f) ++rc;
            // Rotation keys are relative turns: each applies once, at its
            // frame, and the result is held until the next key.
            if (rc < node.rotation_keys.size() && node.rotation_keys[rc].frame == f) {
                const Max3DSRotationKey& k = node.rotation_keys[rc];
                float e[4];
                keyQuaternion(k.angle, k.axis.y, k.axis.z, k.axis.x, e);
                // The new turn is multiplied onto the left of everything accumulated so far.
                // Applying a key on more than its own frame would make the object spin on.
                hamilton(e, rotation, rotation);
            }
            // The held position stays in file axes and is converted for each sample, with the same
            // axis order and scale as the vertices.
            track.positions.push_back(toEngine(held) * scale_);
            track.rotations.emplace_back(rotation[0], rotation[1], rotation[2], rotation[3]);
        }
    }
    return animation;
}
