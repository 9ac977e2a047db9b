/*
 * Turns stored decal records into fields and bakes those fields into a row-major vertex grid.
 * Plain-word records (501 to 900) go through loadFromData, later ones (1000 to 1800) through
 * loadFromReader; both choose a layout by version and check counts before sizing memory.
 * bakeGeometry then picks a builder by type_, which sizes the grid through allocate and fills it.
 * Control points and any precalculated alphas must be set before baking. Reading control points
 * and baking vertices grow bound_, which intersect uses for its first rejection. The sample step
 * follows the current terrain, so grid sizes can change with it.
 */
#include "Graphics/DecalDataDescription.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Graphics/AbstractHeightField.h"
#include "Graphics/AbstractTerrain.h"

namespace {

constexpr uint32_t kWord = 4;
// A full control point is four floats (x, y, z, w); a position is three. The 4 normal bytes are
// three packed components followed by the alpha.
constexpr uint32_t kPointBytes = 16;
constexpr uint32_t kPositionBytes = 12;
constexpr uint32_t kNormalBytes = 4;
// No decal has more control points or handles than this.
constexpr uint32_t kMaxElements = 1u << 20;
// A stored grid larger than this cannot be drawn with 16-bit indices.
constexpr uint64_t kMaxRecordVertices = 65536;
// Extra bytes per vertex of a plain-word raw mesh.
constexpr int32_t kMaxExtraPerVertex = 255;

// Little-endian 32-bit words of a plain-word record.
class Words {
public:
    // Does not own or copy the data. The accessors do no bounds check, so has() must have accepted
    // the furthest byte before u, i, f or at is used.
    Words(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
    bool has(uint64_t bytes) const { return data_ != nullptr && bytes <= size_; }
    uint32_t u(uint32_t word) const {
        const uint8_t* p = data_ + static_cast<size_t>(word) * kWord;
        // Assembling the word byte by byte works at any alignment and on any host byte order.
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    }
    int32_t i(uint32_t word) const { return static_cast<int32_t>(u(word)); }
    float f(uint32_t word) const {
        const uint32_t bits = u(word);
        float v;
        // Copying the bits avoids reading an integer through a float pointer, which the aliasing
        // rules forbid.
        std::memcpy(&v, &bits, 4);
        return v;
    }
    const uint8_t* at(uint64_t byte) const { return data_ + byte; }

private:
    const uint8_t* data_;
    uint32_t size_;
};

void putWord(std::vector<uint8_t>& out, uint32_t v) {
    // Lowest byte first, the order in which Words reads it back.
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
}
void putFloat(std::vector<uint8_t>& out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    putWord(out, bits);
}

// Always returns false, so a loader can log the reason and fail in one statement.
bool refuse(const std::string& why) {
    LOG_ERROR(Log::LOADING, "decal record refused: " + why);
    return false;
}

std::string recordName(int32_t version) { return "a record " + std::to_string(version); }

}  // namespace

void DecalDataDescription::growBound() {
    // Only ever widens bound_; what it already covered stays covered, even when control points are
    // replaced.
    for (const DecalControlPoint& p : control_points_) bound_.ExpandBy(Point3D(p.x, p.y, p.z));
}

bool DecalDataDescription::loadFromData(const uint8_t* data, uint32_t size, int32_t version, uint32_t& consumed) {
    switch (version) {
    case 501: return loadFromData501(data, size, consumed);
    case 600: return loadFromData600(data, size, consumed);
    case 700: return loadFromData700(data, size, consumed);
    case 800: return loadFromData800(data, size, consumed);
    case 900: return loadFromData900(data, size, consumed);
    default: return refuse("version " + std::to_string(version) + " is not a plain-word decal record");
    }
}

bool DecalDataDescription::loadFromData501(const uint8_t* data, uint32_t size, uint32_t& consumed) {
    // The braces give word indices and byte offsets of this version's header; -1 marks a word the
    // layout does not have. Here that is the extra-byte count, which is then taken as 0.
    return readLegacyRawMesh(data, size, 501, {0, 1, -1, 2, 3, 4, 5, 24, 24}, consumed);
}

bool DecalDataDescription::loadFromData600(const uint8_t* data, uint32_t size, uint32_t& consumed) {
    return readLegacyRawMesh(data, size, 600, {0, 1, 2, 3, 4, 5, 6, 28, 28}, consumed);
}

bool DecalDataDescription::loadFromData700(const uint8_t* data, uint32_t size, uint32_t& consumed) {
    return readLegacyShaped(data, size, 700, consumed);
}

bool DecalDataDescription::loadFromData800(const uint8_t* data, uint32_t size, uint32_t& consumed) {
    return readLegacyShaped(data, size, 800, consumed);
}

bool DecalDataDescription::loadFromData900(const uint8_t* data, uint32_t size, uint32_t& consumed) {
    return readLegacyShaped(data, size, 900, consumed);
}

// Shared by the plain-word versions that hold a finished grid. All checks come before the first
// assignment to a member, so a refused record leaves the decal as it was. On success consumed is
// the record length, from which the caller can find what follows.
bool DecalDataDescription::readLegacyRawMesh(const uint8_t* data, uint32_t size, int32_t version,
                                             const RawMeshWords& at, uint32_t& consumed) {
    const Words w(data, size);
    if (!w.has(at.tailByte)) return refuse(recordName(version) + " raw mesh is cut");
    const int32_t extra = at.extra >= 0 ? w.i(static_cast<uint32_t>(at.extra)) : 0;
    const int32_t rows = w.i(static_cast<uint32_t>(at.rows)), columns = w.i(static_cast<uint32_t>(at.columns));
    // The sign tests must come first: a negative count cast to 64 bits would become huge. Two
    // non-negative 32-bit counts cannot overflow the 64-bit product.
    if (extra < 0 || extra > kMaxExtraPerVertex || rows < 0 || columns < 0 ||
        static_cast<uint64_t>(rows) * static_cast<uint64_t>(columns) > kMaxRecordVertices) {
        return refuse(recordName(version) + " raw mesh has impossible counts");
    }
    const uint64_t vertices = static_cast<uint64_t>(rows) * static_cast<uint64_t>(columns);
    // With 32 counted header bytes, 10 vertices and 2 extra bytes each, the length is 32 + (12 + 4
    // + 2) * 10 = 212. countedBytes can exceed tailByte, where the vertex data starts: a 900 raw
    // mesh starts its data at byte 28 but counts 32.
    const uint64_t length = at.countedBytes + (kPositionBytes + kNormalBytes + static_cast<uint64_t>(extra)) * vertices;
    if (!w.has(length)) return refuse(recordName(version) + " raw mesh runs past its data");
    type_ = DECAL_RAW_MESH;
    if (at.type >= 0) type_ = w.i(static_cast<uint32_t>(at.type));
    effect_id_ = w.i(static_cast<uint32_t>(at.effect));
    if (at.entry >= 0) texture_entries_[0] = w.i(static_cast<uint32_t>(at.entry));
    texture_repeat_along_ = w.f(static_cast<uint32_t>(at.along));
    texture_repeat_across_ = w.f(static_cast<uint32_t>(at.across));
    // The grid is copied out of the record, so it outlives the file's block.
    allocate(rows, columns, extra);
    // The three blocks lie one after another: all positions, then all normals, then all extra
    // bytes. For 10 vertices with tailByte 24, normals start at 24 + 120 = 144 and extra bytes at
    // 184.
    const uint64_t normalsAt = at.tailByte + vertices * kPositionBytes;
    const uint64_t extraAt = normalsAt + vertices * kNormalBytes;
    // An empty grid is accepted, but its vectors may have null data pointers, which must not be
    // handed to memcpy.
    if (vertices > 0) {
        std::memcpy(positions_.data(), w.at(at.tailByte), vertices * kPositionBytes);
        std::memcpy(normals_.data(), w.at(normalsAt), vertices * kNormalBytes);
        if (!extra_data_.empty()) std::memcpy(extra_data_.data(), w.at(extraAt), extra_data_.size());
    }
    consumed = static_cast<uint32_t>(length);
    return true;
}

// Versions 700 to 900 start with the type word, which decides between a finished grid and a shape
// described by control points. Only that word is checked before branching, because the two header
// sizes differ.
bool DecalDataDescription::readLegacyShaped(const uint8_t* data, uint32_t size, int32_t version, uint32_t& consumed) {
    const Words w(data, size);
    if (!w.has(kWord)) return refuse(recordName(version) + " is cut");
    if (w.i(0) == DECAL_RAW_MESH) {
        // 700 and 800 keep the texture entry after the effect; 900 moved the
        // entries behind the shape. All three count 32 header bytes.
        if (version == 900) return readLegacyRawMesh(data, size, version, {1, -1, 4, 5, 6, 2, 3, 28, 32, 0}, consumed);
        return readLegacyRawMesh(data, size, version, {1, 2, 5, 6, 7, 3, 4, 32, 32, 0}, consumed);
    }
    // Word positions of the shape header: 700 and 800 have the texture entry
    // at word 2 and their points from byte 52, 900 has three entries at
    // words 12-14 and its points from byte 60.
    const uint32_t shift = version == 900 ? 1 : 0;
    const uint32_t headerBytes = version == 900 ? 60 : 52;
    // Records of version 700 store no w, so their points take 12 bytes and w becomes 1.
    const uint32_t pointBytes = version == 700 ? kPositionBytes : kPointBytes;
    if (!w.has(headerBytes)) return refuse(recordName(version) + " is cut");
    const int32_t count = w.i(6 - shift);
    if (count < 0 || static_cast<uint32_t>(count) > kMaxElements) {
        return refuse(recordName(version) + " has an impossible control point count");
    }
    // A version 800 record with 3 points is 52 + 16 * 3 = 100 bytes long; the same points in 700
    // take 52 + 12 * 3 = 88.
    const uint64_t length = headerBytes + uint64_t{pointBytes} * static_cast<uint64_t>(count);
    if (!w.has(length)) return refuse(recordName(version) + " runs past its data");
    type_ = w.i(0);
    effect_id_ = w.i(1);
    if (version == 900) {
        for (int k = 0; k < kTextureEntries; ++k) texture_entries_[k] = w.i(12 + static_cast<uint32_t>(k));
    } else {
        texture_entries_[0] = w.i(2);
    }
    texture_repeat_along_ = w.f(3 - shift);
    texture_repeat_across_ = w.f(4 - shift);
    alignment_ = w.i(5 - shift);
    max_alpha_ = w.f(7 - shift);
    edge_fade_ = w.f(8 - shift);
    fade_steps_ = w.f(9 - shift);
    width_ = w.f(10 - shift);
    cable_slack_ = w.f(11 - shift);
    sample_distance_ = w.f(12 - shift);
    control_points_.resize(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        // Both header sizes and both point sizes are multiples of 4, so the division to a word
        // index is exact. Point 2 of a 900 record starts at byte 60 + 32 = 92, which is word 23.
        const uint32_t first = (headerBytes + pointBytes * static_cast<uint32_t>(k)) / kWord;
        DecalControlPoint& p = control_points_[static_cast<size_t>(k)];
        p = {w.f(first), w.f(first + 1), w.f(first + 2), 1.0f};
        if (pointBytes == kPointBytes) p.w = w.f(first + 3);
    }
    growBound();
    consumed = static_cast<uint32_t>(length);
    return true;
}

// Writes the word order that readLegacyShaped expects for 900: 12 header words, three texture
// entries, then four floats per point. A raw mesh or a decal without control points gives an empty
// vector, which callers must treat as nothing to store.
std::vector<uint8_t> DecalDataDescription::createBinaryData900() const {
    std::vector<uint8_t> out;
    if (type_ == DECAL_RAW_MESH || control_points_.empty()) return out;
    putWord(out, static_cast<uint32_t>(type_));
    putWord(out, static_cast<uint32_t>(effect_id_));
    putFloat(out, texture_repeat_along_);
    putFloat(out, texture_repeat_across_);
    putWord(out, static_cast<uint32_t>(alignment_));
    putWord(out, static_cast<uint32_t>(control_points_.size()));
    for (float f : {max_alpha_, edge_fade_, fade_steps_, width_, cable_slack_, sample_distance_}) putFloat(out, f);
    for (int32_t e : texture_entries_) putWord(out, static_cast<uint32_t>(e));
    for (const DecalControlPoint& p : control_points_) {
        for (float f : {p.x, p.y, p.z, p.w}) putFloat(out, f);
    }
    return out;
}

bool DecalDataDescription::loadFromReader(ByteReader& reader, int32_t version) {
    switch (version) {
    case 1000: return loadFromReader1000(reader);
    case 1100: return loadFromReader1100(reader);
    case 1200: return loadFromReader1200(reader);
    case 1500: return loadFromReader1500(reader);
    case 1600: return loadFromReader1600(reader);
    case 1700: return loadFromReader1700(reader);
    case 1800: return loadFromReader1800(reader);
    default: break;
    }
    // Versions between the named ones up to 1400 share the 1400 layout.
    if (version > 1000 && version <= 1400) return loadFromReader1400(reader);
    return refuse("version " + std::to_string(version) + " is not a versioned decal record");
}

bool DecalDataDescription::loadFromReader1000(ByteReader& reader) {
    if (type_ == DECAL_RAW_MESH) return refuse("a record 1000 cannot hold a raw mesh");
    return readVersioned(reader, 1000);
}
bool DecalDataDescription::loadFromReader1100(ByteReader& reader) {
    if (type_ == DECAL_RAW_MESH) return refuse("a record 1100 cannot hold a raw mesh");
    return readVersioned(reader, 1100);
}
bool DecalDataDescription::loadFromReader1200(ByteReader& reader) { return readVersioned(reader, 1200); }
bool DecalDataDescription::loadFromReader1400(ByteReader& reader) { return readVersioned(reader, 1400); }
bool DecalDataDescription::loadFromReader1500(ByteReader& reader) { return readVersioned(reader, 1500); }
bool DecalDataDescription::loadFromReader1600(ByteReader& reader) { return readVersioned(reader, 1600); }
bool DecalDataDescription::loadFromReader1700(ByteReader& reader) { return readVersioned(reader, 1700); }
bool DecalDataDescription::loadFromReader1800(ByteReader& reader) { return readVersioned(reader, 1800); }

// One reader for all versioned layouts: each version test adds a block that appeared from that
// version on. The order of the reads is the file format, so a field must not be moved without
// breaking stored records. createBinaryData writes the order used for 1800.
bool DecalDataDescription::readVersioned(ByteReader& reader, int32_t version) {
    const std::string name = recordName(version);
    // Read into a copy, so that a refused record changes nothing; fields an
    // older record lacks keep the values they had.
    DecalDataDescription d = *this;
    int32_t count = 0, material = 0;
    // The && chain stops at the first failed read, and the count is only trusted after the whole
    // header has been read. The points themselves come much later in the record.
    bool ok = reader.readInt(d.type_) && reader.readInt(d.effect_id_) && reader.readInt(d.alignment_) &&
              reader.readInt(material) && reader.readInt(count);
    if (version >= 1300) d.material_id_ = material;  // older records carry a stale one
    if (ok && version >= 1100) ok = reader.readInt(d.render_order_);
    ok = ok && reader.readFloat(d.texture_repeat_along_) && reader.readFloat(d.texture_repeat_across_) &&
         reader.readFloat(d.max_alpha_) && reader.readFloat(d.edge_fade_) && reader.readFloat(d.fade_steps_) &&
         reader.readFloat(d.width_) && reader.readFloat(d.cable_slack_);
    if (ok && version >= 1500) ok = reader.read32(d.legacy_color_, 4, 3);
    ok = ok && reader.readFloat(d.sample_distance_);
    if (ok && version >= 1200) {
        ok = reader.read32(d.effect_values_, 4, 3) && reader.readPoint3D(d.color_) &&
             reader.readPoint3D(d.second_color_);
    }
    if (ok && version >= 1600) ok = reader.readBool(d.swap_texture_axes_);
    // Version 1600 stores only two entries, so the third keeps the value copied from the current
    // decal.
    ok = ok && reader.read32(d.texture_entries_, 4, version == 1600 ? 2 : kTextureEntries);
    if (!ok) return refuse(name + " is cut");
    // The count is compared with the bytes left before the vector is resized, so a damaged count
    // cannot cause a huge allocation. A count of 100 needs 1600 remaining bytes.
    if (count < 0 || static_cast<uint32_t>(count) > kMaxElements ||
        static_cast<uint64_t>(count) * kPointBytes > reader.getRemainingSize()) {
        return refuse(name + " claims more control points than it holds");
    }
    d.control_points_.resize(static_cast<size_t>(count));
    for (DecalControlPoint& p : d.control_points_) {
        if (!reader.readFloat(p.x) || !reader.readFloat(p.y) || !reader.readFloat(p.z) || !reader.readFloat(p.w)) {
            return refuse(name + " is cut");
        }
    }
    // The helper fills the copy d and logs its own reason, so failure here still leaves the
    // current decal unchanged.
    if (version >= 1200 && d.type_ == DECAL_RAW_MESH && !d.readVersionedRawMesh(reader, name)) return false;
    if (version >= 1200 && d.type_ == DECAL_BEZIER) {
        int32_t handles = 0;
        if (!reader.readInt(handles) || handles < 0 || static_cast<uint32_t>(handles) > kMaxElements ||
            static_cast<uint64_t>(handles) * kPositionBytes > reader.getRemainingSize()) {
            return refuse(name + " claims more Bezier handles than it holds");
        }
        // Only the 1400 layout insists on this at load time. Other versions accept a different
        // handle count, but bakeSplineGeometry then refuses to bake the decal as a Bezier strip.
        if (version == 1400 && static_cast<size_t>(handles) != 2 * d.control_points_.size()) {
            return refuse(name + " needs two Bezier handles per control point");
        }
        d.bezier_handles_.resize(static_cast<size_t>(handles));
        for (Point3D& h : d.bezier_handles_) {
            if (!reader.readPoint3D(h)) return refuse(name + " is cut");
        }
    }
    if (version >= 1800) {
        uint32_t alphas = 0;
        // One alpha takes one byte, so the count can be compared directly with the remaining size.
        // Zero alphas is valid and leaves the vector empty.
        if (!reader.readInt(alphas) || alphas > reader.getRemainingSize()) {
            return refuse(name + " claims more alphas than it holds");
        }
        d.precalculated_alphas_.resize(alphas);
        if (alphas > 0 && !reader.read8(d.precalculated_alphas_.data(), 1, alphas)) return refuse(name + " is cut");
    }
    // The bound is grown only after every read has succeeded, and the move that follows commits
    // the new state in one step.
    d.growBound();
    *this = std::move(d);
    return true;
}

// Reads the grid that follows the control points of a raw mesh: both dimensions, positions,
// normals, the extra byte total and then the extra bytes. It overwrites members as it goes, so it
// must be called on a copy that can be dropped.
bool DecalDataDescription::readVersionedRawMesh(ByteReader& reader, const std::string& name) {
    int32_t rows = 0, columns = 0, extra = 0;
    if (!reader.readInt(rows) || !reader.readInt(columns) || rows < 0 || columns < 0) {
        return refuse(name + " raw mesh is cut or has impossible counts");
    }
    const uint64_t vertices = static_cast<uint64_t>(rows) * static_cast<uint64_t>(columns);
    // Each vertex needs 12 + 4 = 16 bytes. The limit also keeps the later 32-bit counts in range:
    // 65536 * 3 is 196608.
    if (vertices > kMaxRecordVertices || vertices * (kPositionBytes + kNormalBytes) > reader.getRemainingSize()) {
        return refuse(name + " raw mesh claims more vertices than it holds");
    }
    // The extra total is stored behind the normals and is not known yet, so allocate gets 0 and
    // extra_data_ is sized after the total has been read.
    allocate(rows, columns, 0);
    if ((vertices > 0 && (!reader.read32(positions_.data(), 4, static_cast<uint32_t>(vertices * 3)) ||
                          !reader.read8(normals_.data(), 1, static_cast<uint32_t>(normals_.size())))) ||
        !reader.readInt(extra) || extra < 0 || static_cast<uint64_t>(extra) > reader.getRemainingSize()) {
        return refuse(name + " raw mesh is cut or has impossible counts");
    }
    // The versioned record counts its extra bytes as one total.
    extra_size_ = extra;
    extra_data_.resize(static_cast<size_t>(extra));
    if (extra > 0 && !reader.read8(extra_data_.data(), 1, static_cast<uint32_t>(extra))) {
        return refuse(name + " raw mesh is cut");
    }
    return true;
}

// Writes the layout that readVersioned reads for 1800, without the version number itself, which
// the caller has to keep. Without control points it returns false before anything reaches the
// writer, so no partial record results.
bool DecalDataDescription::createBinaryData(ByteWriter& writer) const {
    if (control_points_.empty()) return false;
    writer.writeInt(type_);
    writer.writeInt(effect_id_);
    writer.writeInt(alignment_);
    writer.writeInt(material_id_);
    writer.writeInt(static_cast<int32_t>(control_points_.size()));
    writer.writeInt(render_order_);
    for (float f :
         {texture_repeat_along_, texture_repeat_across_, max_alpha_, edge_fade_, fade_steps_, width_, cable_slack_}) {
        writer.writeFloat(f);
    }
    writer.write32(legacy_color_, sizeof legacy_color_);
    writer.writeFloat(sample_distance_);
    writer.write32(effect_values_, sizeof effect_values_);
    writer.writePoint3D(color_);
    writer.writePoint3D(second_color_);
    writer.writeBool(swap_texture_axes_);
    writer.write32(texture_entries_, sizeof texture_entries_);
    for (const DecalControlPoint& p : control_points_) {
        for (float f : {p.x, p.y, p.z, p.w}) writer.writeFloat(f);
    }
    if (type_ == DECAL_RAW_MESH) {
        writer.writeInt(rows_);
        writer.writeInt(columns_);
        if (!positions_.empty()) writer.write32(positions_.data(), static_cast<uint32_t>(positions_.size() * 4));
        if (!normals_.empty()) writer.write8(normals_.data(), static_cast<uint32_t>(normals_.size()));
        // This is the total number of extra bytes, not the number per vertex, as
        // readVersionedRawMesh expects.
        writer.writeInt(static_cast<int32_t>(extra_data_.size()));
        if (!extra_data_.empty()) writer.write8(extra_data_.data(), static_cast<uint32_t>(extra_data_.size()));
    }
    if (type_ == DECAL_BEZIER) {
        writer.writeInt(static_cast<uint32_t>(bezier_handles_.size()));
        for (const Point3D& h : bezier_handles_) writer.writePoint3D(h);
    }
    // The alpha count is written even when it is 0, because the 1800 reader always expects it.
    writer.writeInt(static_cast<uint32_t>(precalculated_alphas_.size()));
    if (!precalculated_alphas_.empty()) {
        writer.write8(precalculated_alphas_.data(), static_cast<uint32_t>(precalculated_alphas_.size()));
    }
    return true;
}

// ---------------------------------------------------------------------------
// Baking

namespace {

// Grids beyond this many vertices cannot be drawn with 16-bit indices anyway.
constexpr uint64_t kMaxBakedVertices = 65536;

// A NaN comes out as 0, since std::max keeps its first argument when the comparison fails. The
// later casts to a byte therefore stay in range.
float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

DecalControlPoint lerp(const DecalControlPoint& a, const DecalControlPoint& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

Point3D pos(const DecalControlPoint& p) { return Point3D(p.x, p.y, p.z); }

float length3(const DecalControlPoint& a, const DecalControlPoint& b) { return std::sqrt(pos(b).dist2(pos(a))); }

// Maps -1..1 to 0..255, cutting off the fraction: -1 gives 0, 0 gives 127 and 1 gives 255.
uint8_t packUnit(float n) { return static_cast<uint8_t>(clamp01((n + 1.0f) * 0.5f) * 255.0f); }

// The filtered height and the normal of the current terrain at a world point;
// false without a terrain or its grid.
bool terrainAt(float x, float z, float& height, Point3D& normal) {
    AbstractTerrain* terrain = AbstractTerrain::current();
    AbstractHeightField* field = terrain != nullptr ? terrain->getHeightField() : nullptr;
    // When this returns false, height and normal are untouched. The bakers rely on that: the
    // vertex keeps its own height and the upright normal it was given.
    if (field == nullptr || field->getWidth() < 2 || field->getHeight() < 2) return false;
    const float spacing = field->getVertexSpacing();
    // The grid is centred on the world origin, so half its extent is added before dividing. With
    // width 5 and spacing 2 the half extent is 4: x = -4 falls on sample 0 and x = 0 on sample 2.
    const float cx = (static_cast<float>(field->getWidth() - 1) * spacing * 0.5f + x) / spacing;
    const float cz = (static_cast<float>(field->getHeight() - 1) * spacing * 0.5f + z) / spacing;
    height = field->getHeightPCF(cx, cz);
    normal = Point3D(0.0f, 1.0f, 0.0f);
    terrain->getNormal(x, z, normal);
    return true;
}

}  // namespace

// With a height field, sample_distance_ is a factor on a quarter of the vertex spacing; without
// one it is the step itself. For sample_distance_ 2 and spacing 8 the step is 4, but 2 without
// terrain.
float DecalDataDescription::sampleStep() const {
    AbstractTerrain* terrain = AbstractTerrain::current();
    AbstractHeightField* field = terrain != nullptr ? terrain->getHeightField() : nullptr;
    if (field != nullptr) return field->getVertexSpacing() * 0.25f * sample_distance_;
    return sample_distance_;
}

// Gives a zero-filled grid and discards earlier contents. The dimensions must not be negative, as
// they are cast to unsigned sizes. Builders call it after their size checks, so a refused bake
// leaves the previous geometry in place.
void DecalDataDescription::allocate(int32_t rows, int32_t columns, int32_t extraPerVertex) {
    const size_t n = static_cast<size_t>(rows) * static_cast<size_t>(columns);
    rows_ = rows;
    columns_ = columns;
    positions_.assign(n * 3, 0.0f);
    normals_.assign(n * kNormalBytes, 0);
    extra_data_.assign(n * static_cast<size_t>(extraPerVertex), 0);
    extra_size_ = extraPerVertex;
    owns_geometry_ = true;
}

// Requires allocate to have made room for index. A precalculated alpha scales the computed one:
// 0.8 with a stored 128 becomes about 0.40 and is written as 102. Vertices beyond the end of the
// precalculated list keep their computed alpha.
void DecalDataDescription::storeVertex(size_t index, const Point3D& position, const Point3D& normal, float alpha) {
    if (index < precalculated_alphas_.size()) alpha *= static_cast<float>(precalculated_alphas_[index]) / 255.0f;
    alpha = clamp01(alpha);
    positions_[index * 3] = position.x;
    positions_[index * 3 + 1] = position.y;
    positions_[index * 3 + 2] = position.z;
    normals_[index * 4] = packUnit(normal.x);
    normals_[index * 4 + 1] = packUnit(normal.y);
    normals_[index * 4 + 2] = packUnit(normal.z);
    normals_[index * 4 + 3] = static_cast<uint8_t>(alpha * 255.0f);
    bound_.ExpandBy(position);
}

void DecalDataDescription::releaseGeometry() {
    positions_ = {};
    normals_ = {};
    extra_data_ = {};
}

bool DecalDataDescription::bakeGeometry() {
    switch (type_) {
    case DECAL_QUAD: return bakeQuadGeometry();
    case DECAL_SPLINE:
    case DECAL_BSPLINE:
    case DECAL_BEZIER: return bakeSplineGeometry();
    case DECAL_CABLE: return bakeCableGeometry();
    // A raw mesh already carries its finished grid, so there is nothing to build.
    case DECAL_RAW_MESH: return true;
    default: return false;
    }
}

// Predicts the grid of a quad or strip without building it. It must use the same formulas as the
// bakers, because precalculated alphas are matched to vertices by index alone. Zero rows and
// columns mean that the type has no such size, there are no points, or the step or grid size is
// unusable.
void DecalDataDescription::calculateRawSize(int32_t& rows, int32_t& columns) const {
    rows = columns = 0;
    const float s = sampleStep();
    // Written as a negated comparison so that a NaN step is refused as well.
    if (!(s > 0.0f) || control_points_.empty()) return;
    const size_t last = control_points_.size() - 1;
    if (type_ == DECAL_QUAD) {
        // A quad with fewer than four points repeats its last one. Points 0 and 1 span the first
        // row, points 2 and 3 the last.
        const Point3D a = pos(control_points_[0]), b = pos(control_points_[std::min<size_t>(1, last)]),
                      c = pos(control_points_[std::min<size_t>(2, last)]),
                      d = pos(control_points_[std::min<size_t>(3, last)]);
        const float along = std::max(std::sqrt(c.dist2(a)), std::sqrt(d.dist2(b)));
        const float across = std::max(std::sqrt(a.dist2(b)), std::sqrt(c.dist2(d)));
        // Opposite edges may differ in length, so the longer one sets the resolution. A length of
        // 10 with step 3 gives 1 + 3 = 4 rows. The values stay floats until the limit test, since
        // casting an oversized float to an integer is undefined.
        const float rowsF = 1.0f + std::floor(along / s), columnsF = 1.0f + std::floor(across / s);
        if (!(rowsF * columnsF <= static_cast<float>(kMaxBakedVertices))) return;
        rows = std::max(2, static_cast<int32_t>(rowsF));
        columns = std::max(2, static_cast<int32_t>(columnsF));
        return;
    }
    if (type_ != DECAL_SPLINE && type_ != DECAL_BSPLINE && type_ != DECAL_BEZIER) return;
    const float step = 2.0f * s;
    float total = 0.0f;
    // Each segment is rounded down on its own, as the strip baker does; rounding the summed length
    // could give another row count. Lengths 7 and 5 with step 2 give 3 + 2 = 5 rows, not 6.
    for (size_t i = 0; i < last; ++i) total += std::floor(length3(control_points_[i], control_points_[i + 1]) / step);
    // A width of 5 with step 2 gives 3 intervals and therefore 4 columns.
    const float columnsF = std::ceil(width_ / step) + 1.0f;
    if (!(total * columnsF <= static_cast<float>(kMaxBakedVertices)) || !(columnsF >= 0.0f)) return;
    rows = static_cast<int32_t>(total);
    columns = static_cast<int32_t>(columnsF);
}

void DecalDataDescription::allocatePrecalculatedAlphas() {
    int32_t rows = 0, columns = 0;
    calculateRawSize(rows, columns);
    // Newly added entries are 0, which makes their vertices fully transparent until real values
    // are filled in. Types for which calculateRawSize gives no size end up with an empty list.
    precalculated_alphas_.resize(static_cast<size_t>(rows) * static_cast<size_t>(columns));
}

void DecalDataDescription::setPrecalculatedAlphas(const uint8_t* alphas, uint32_t count) {
    // A null pointer clears the list; the count is then ignored, so no arithmetic is done with it.
    precalculated_alphas_.assign(alphas, alphas + (alphas != nullptr ? count : 0));
}

// Estimates the fade settings from the alpha bytes of an existing grid, comparing the strongest
// vertex with the first one, a corner. With 200 as the largest and 50 at the corner, max_alpha_
// becomes about 0.78 and edge_fade_ 1 - 50 / 200 = 0.75.
void DecalDataDescription::guessFadeValuesFromRawMesh() {
    const size_t vertices = static_cast<size_t>(std::max(rows_, 0)) * static_cast<size_t>(std::max(columns_, 0));
    // The dimensions alone are not enough: releaseGeometry empties normals_ but leaves rows_ and
    // columns_ set.
    if (vertices == 0 || normals_.size() < vertices * kNormalBytes) return;
    uint8_t largest = 0;
    for (size_t v = 0; v < vertices; ++v) largest = std::max(largest, normals_[v * kNormalBytes + 3]);
    const float a = static_cast<float>(largest) / 255.0f, f = static_cast<float>(normals_[3]) / 255.0f;
    max_alpha_ = a;
    if (a > f && a > 0.0f) {
        fade_steps_ = 1.0f;
        edge_fade_ = 1.0f - f / a;
    } else {
        edge_fade_ = 0.0f;
    }
}

void DecalDataDescription::setControlPoints(const Point3D* points, const float* heightOffsets, const float* weights,
                                            uint32_t count) {
    // Null points clear the list. Otherwise each non-null array must hold count elements; missing
    // weights count as 1 and missing height offsets as 0.
    control_points_.resize(points != nullptr ? count : 0);
    for (size_t i = 0; i < control_points_.size(); ++i) {
        DecalControlPoint& p = control_points_[i];
        p = {points[i].x, points[i].y, points[i].z, 1.0f};
        if (weights != nullptr) p.w = weights[i];
        if (heightOffsets != nullptr) p.y += heightOffsets[i];
    }
}

void DecalDataDescription::setControlPoints(const DecalControlPoint* points, uint32_t count) {
    control_points_.assign(points, points + (points != nullptr ? count : 0));
}

// Spreads a regular grid over the four corners by bilinear interpolation.
bool DecalDataDescription::bakeQuadGeometry() {
    if (control_points_.empty()) return false;
    const size_t last = control_points_.size() - 1;
    const Point3D a = pos(control_points_[0]), b = pos(control_points_[std::min<size_t>(1, last)]),
                  c = pos(control_points_[std::min<size_t>(2, last)]),
                  d = pos(control_points_[std::min<size_t>(3, last)]);
    int32_t rows = 0, columns = 0;
    calculateRawSize(rows, columns);
    // Sizes that calculateRawSize rejects arrive as 0. From here both rows - 1 and columns - 1 are
    // at least 1, so the divisions below are valid.
    if (rows < 2 || columns < 2) return false;
    allocate(rows, columns, 0);
    // The fade length is turned into a fraction of the side with more intervals. For 11 rows, 6
    // columns and fade_steps_ 2, f is 2 / 10 = 0.2; a vertex at u = 0.1 is then faded by half of
    // edge_fade_ from the near edge.
    const float f = fade_steps_ / static_cast<float>(std::max(rows - 1, columns - 1));
    // Without a fade length there is no fade band (and no division by it).
    const auto g = [f](float t) { return f > 0.0f ? clamp01((f - t) / f) : 0.0f; };
    // Mirror image of g for the far edge: with f = 0.2 it is 0 up to t = 0.8, 0.5 at 0.9 and 1 at
    // the edge.
    const auto h = [f](float t) { return f > 0.0f ? clamp01((t - (1.0f - f)) / f) : 0.0f; };
    for (int32_t r = 0; r < rows; ++r) {
        const float u = static_cast<float>(r) / static_cast<float>(rows - 1);
        const Point3D left = a + (c - a) * u, right = b + (d - b) * u;
        for (int32_t col = 0; col < columns; ++col) {
            const float v = static_cast<float>(col) / static_cast<float>(columns - 1);
            Point3D p = left + (right - left) * v;
            Point3D normal(0.0f, 1.0f, 0.0f);
            // Alignment 1 drops the vertex onto the terrain and takes its normal from there.
            // Without terrain the vertex stays on the interpolated surface.
            if (alignment_ == 1) terrainAt(p.x, p.z, p.y, normal);
            // Near a corner two edge terms add up, so the sum is clamped before it is used to
            // reduce the alpha.
            const float fade = clamp01(edge_fade_ * (g(u) + h(u) + g(v) + h(v)));
            storeVertex(static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(col), p, normal,
                        (1.0f - fade) * max_alpha_);
        }
    }
    return true;
}

// Evaluates the segment from point i to i + 1 at t in 0..1. It needs a non-empty list and a valid
// i. At the ends the missing neighbours are replaced by the end point itself. The shape is a
// parameter because intersect can ask for another curve than type_.
DecalControlPoint DecalDataDescription::curvePoint(size_t i, float t, int32_t shape) const {
    const size_t last = control_points_.size() - 1;
    const DecalControlPoint& p0 = control_points_[i > 0 ? i - 1 : 0];
    const DecalControlPoint& p1 = control_points_[i];
    const DecalControlPoint& p2 = control_points_[std::min(i + 1, last)];
    const DecalControlPoint& p3 = control_points_[std::min(i + 2, last)];
    const float t2 = t * t, t3 = t2 * t;
    const auto each = [&](auto f) {
        return DecalControlPoint{f(p0.x, p1.x, p2.x, p3.x), f(p0.y, p1.y, p2.y, p3.y), f(p0.z, p1.z, p2.z, p3.z),
                                 f(p0.w, p1.w, p2.w, p3.w)};
    };
    if (shape == DECAL_BSPLINE) {
        return each([&](float a, float b, float c, float d) {
            // Uniform cubic B-spline. It smooths rather than touching its points: at t = 0 the
            // value is (a + 4b + c) / 6, so 0, 6, 0 gives 4.
            return ((-a + 3 * b - 3 * c + d) * t3 + (3 * a - 6 * b + 3 * c) * t2 + (-3 * a + 3 * c) * t +
                    (a + 4 * b + c)) /
                   6.0f;
        });
    }
    if (shape == DECAL_BEZIER && bezier_handles_.size() == 2 * control_points_.size() && i + 1 <= last) {
        // Each point owns two handles, 2k on its incoming side and 2k + 1 on its outgoing side.
        // Segment 0 therefore uses handles 1 and 2. The handles carry no w, so w is interpolated
        // linearly between the points.
        const Point3D h1 = bezier_handles_[2 * i + 1], h2 = bezier_handles_[2 * i + 2];
        const float s = 1.0f - t;
        const Point3D p = pos(p1) * (s * s * s) + h1 * (3 * s * s * t) + h2 * (3 * s * t * t) + pos(p2) * (t3);
        return {p.x, p.y, p.z, p1.w + (p2.w - p1.w) * t};
    }
    return each([&](float a, float b, float c, float d) {
        // Cubic through b at t = 0 and c at t = 1, with half the distance between the neighbours
        // as the slope at each end. A Bezier request whose handle count does not fit also ends up
        // here.
        const float m1 = (c - a) * 0.5f, m2 = (d - b) * 0.5f;
        return b + m1 * t + (3 * (c - b) - 2 * m1 - m2) * t2 + (2 * (b - c) + m1 + m2) * t3;
    });
}

// Builds a strip along the curve: first the centre samples, then for each sample a row of vertices
// across the width. Returns false without changing the geometry when the points, handles, width,
// step or resulting size cannot be used.
bool DecalDataDescription::bakeSplineGeometry() {
    if (control_points_.size() < 2 || !(width_ > 0.0f)) return false;
    if (type_ == DECAL_BEZIER && bezier_handles_.size() != 2 * control_points_.size()) return false;
    const float step = 2.0f * sampleStep();
    if (!(step > 0.0f)) return false;
    const float columnsF = std::ceil(width_ / step) + 1.0f;
    std::vector<int32_t> samples(control_points_.size() - 1);
    uint64_t rows = 0;
    for (size_t i = 0; i + 1 < control_points_.size(); ++i) {
        const float n = std::floor(length3(control_points_[i], control_points_[i + 1]) / step);
        // Tested for each segment, so that the cast below stays in range and a NaN length is
        // refused.
        if (!(n <= static_cast<float>(kMaxBakedVertices))) return false;
        samples[i] = static_cast<int32_t>(n);
        rows += static_cast<uint64_t>(samples[i]);
    }
    // At least two rows are needed, otherwise the direction along the strip would always be zero.
    if (rows < 2 || !(columnsF <= static_cast<float>(kMaxBakedVertices)) ||
        rows * static_cast<uint64_t>(columnsF) > kMaxBakedVertices) {
        return false;
    }
    const int32_t columns = static_cast<int32_t>(columnsF);
    // The whole centre line is computed first because the direction at a row needs the sample
    // after it as well as the one before.
    std::vector<DecalControlPoint> curve;
    curve.reserve(rows);
    for (size_t i = 0; i < samples.size(); ++i) {
        // j stops before the end of the segment, whose point is the first sample of the next one,
        // so joints are not doubled. A segment shorter than one step adds no samples and the
        // division is never reached.
        for (int32_t j = 0; j < samples[i]; ++j) {
            curve.push_back(curvePoint(i, static_cast<float>(j) / static_cast<float>(samples[i]), type_));
        }
    }
    allocate(static_cast<int32_t>(rows), columns, 0);
    const int32_t rowCount = static_cast<int32_t>(rows);
    // Here the fade length is counted directly in rows and columns, not as a fraction as in the
    // quad. With fade_steps_ 4, row 1 gives (4 - 1) / 4 = 0.75, and so does row 18 of 20.
    const float f = fade_steps_;
    const auto g = [f](float i) { return f > 0.0f ? clamp01((f - i) / f) : 0.0f; };
    const auto h = [f](float i, float n) { return f > 0.0f ? clamp01((i - (n - 1.0f - f)) / f) : 0.0f; };
    for (int32_t k = 0; k < rowCount; ++k) {
        const DecalControlPoint& sample = curve[static_cast<size_t>(k)];
        // Uses the samples on both sides of the row; at the two ends the index is clamped, which
        // leaves a one-sided difference.
        const Point3D tangent = pos(curve[static_cast<size_t>(std::min(k + 1, rowCount - 1))]) -
                                pos(curve[static_cast<size_t>(std::max(k - 1, 0))]);
        Point3D up(0.0f, 1.0f, 0.0f);
        if (alignment_ == 1) {
            float ignored = 0.0f;
            terrainAt(sample.x, sample.z, ignored, up);
        }
        Point3D side = tangent.cross(up);
        // Where the strip runs parallel to up the cross product is zero. It must not be normalised
        // then, as that would divide by zero.
        if (side.magsquared() > 0.0f) side = side * (1.0f / std::sqrt(side.magsquared()));
        for (int32_t c = 0; c < columns; ++c) {
            const float o = static_cast<float>(c - columns / 2) / static_cast<float>(columns - 1);
            Point3D p = pos(sample) + side * (o * width_);
            Point3D normal(0.0f, 1.0f, 0.0f);
            if (alignment_ == 1) {
                terrainAt(p.x, p.z, p.y, normal);
            } else if (alignment_ == 0) {
                // The order of the factors matters: side x tangent points to the same side as up,
                // and the reverse would turn the normal over. Alignments other than 0 and 1 keep
                // the upright normal.
                normal = side.cross(tangent);
                if (normal.magsquared() > 0.0f) normal = normal * (1.0f / std::sqrt(normal.magsquared()));
            }
            const float fade = clamp01(
                edge_fade_ * (g(static_cast<float>(k)) + h(static_cast<float>(k), static_cast<float>(rowCount)) +
                              g(static_cast<float>(c)) + h(static_cast<float>(c), static_cast<float>(columns))));
            // The w of the curve sample scales the alpha, so weights on the control points fade
            // the strip along its length. storeVertex clamps values that the curve pushes outside
            // 0..1.
            storeVertex(static_cast<size_t>(k) * static_cast<size_t>(columns) + static_cast<size_t>(c), p, normal,
                        (1.0f - fade) * max_alpha_ * sample.w);
        }
    }
    return true;
}

// Builds two vertices per sample at the same position. They differ only in the fourth normal byte,
// and the normal holds the cable direction. The vertices are written directly instead of through
// storeVertex, so precalculated alphas do not scale that byte.
bool DecalDataDescription::bakeCableGeometry() {
    if (control_points_.size() < 2) return false;
    const float s = sampleStep();
    if (!(s > 0.0f)) return false;
    struct Sample {
        Point3D p;
        uint8_t t, n;
    };
    std::vector<Sample> samples;
    for (size_t i = 0; i + 1 < control_points_.size(); ++i) {
        const float len = length3(control_points_[i], control_points_[i + 1]);
        const float nf = std::floor(len / s);
        // Each sample becomes two vertices, hence half the vertex limit. The first test also keeps
        // the float within range for the cast in the second.
        if (!(nf <= static_cast<float>(kMaxBakedVertices)) ||
            samples.size() + static_cast<size_t>(nf) > kMaxBakedVertices / 2) {
            return false;
        }
        const int32_t n = static_cast<int32_t>(nf);
        for (int32_t j = 0; j < n; ++j) {
            const float t = static_cast<float>(j) / static_cast<float>(n);
            Point3D p = pos(lerp(control_points_[i], control_points_[i + 1], t));
            // The sag is a parabola, 0 at both ends of a segment and greatest in the middle,
            // proportional to the segment length. For length 10 and cable_slack_ 1 it is 2 at t =
            // 0.5 and 1.5 at t = 0.25.
            p.y -= (1.0f - (2.0f * t - 1.0f) * (2.0f * t - 1.0f)) * len * cable_slack_ * 0.2f;
            // Stores the position along the segment and its sample count plus one as bytes. The
            // count is capped at 255 because a larger number would wrap.
            samples.push_back({p, static_cast<uint8_t>(t * 255.0f), static_cast<uint8_t>(std::min(n + 1, 255))});
        }
    }
    if (samples.empty()) return false;
    allocate(static_cast<int32_t>(samples.size()), 2, 2);
    for (size_t k = 0; k < samples.size(); ++k) {
        // Points towards the next sample; the last one reuses the direction from its predecessor.
        // A single sample has a zero direction, which packs to 127 in each component.
        Point3D dir = k + 1 < samples.size() ? samples[k + 1].p - samples[k].p
                                             : (k > 0 ? samples[k].p - samples[k - 1].p : Point3D(0.0f, 0.0f, 0.0f));
        if (dir.magsquared() > 0.0f) dir = dir * (1.0f / std::sqrt(dir.magsquared()));
        for (size_t side = 0; side < 2; ++side) {
            const size_t v = k * 2 + side;
            positions_[v * 3] = samples[k].p.x;
            positions_[v * 3 + 1] = samples[k].p.y;
            positions_[v * 3 + 2] = samples[k].p.z;
            normals_[v * 4] = packUnit(dir.x);
            normals_[v * 4 + 1] = packUnit(dir.y);
            normals_[v * 4 + 2] = packUnit(dir.z);
            // Encodes the side and the width around 0.5: width_ 2 gives 0.3 and 0.7, stored as 76
            // and 178. From a width of 5 on the values are clamped to 0 and 255.
            normals_[v * 4 + 3] = static_cast<uint8_t>(clamp01(0.5f + (side == 0 ? -0.1f : 0.1f) * width_) * 255.0f);
            extra_data_[v * 2] = samples[k].t;
            extra_data_[v * 2 + 1] = samples[k].n;
            bound_.ExpandBy(samples[k].p);
        }
    }
    return true;
}

// Tests whether a ground position lies on a strip and gives the height of the curve there, working
// from control points, so no baked grid is needed. The first segment that matches wins. height is
// also written while testing candidates, so use it only when the result is true.
bool DecalDataDescription::intersect(float x, float z, float& height) const {
    if (type_ != DECAL_SPLINE && type_ != DECAL_BSPLINE && type_ != DECAL_BEZIER) return false;
    if (control_points_.size() < 2) return false;
    // Relies on bound_ having been grown by a load or a bake; setControlPoints does not update it.
    if (!(bound_.GetMin().x <= x && x <= bound_.GetMax().x && bound_.GetMin().z <= z && z <= bound_.GetMax().z)) {
        return false;
    }
    const float r = width_ * 0.5f;
    // Whether (x, z) lies within r of the ground-plane chord a -> b, and the
    // projection parameter along it.
    const auto nearChord = [&](float ax, float az, float bx, float bz) {
        const float dx = bx - ax, dz = bz - az, px = x - ax, pz = z - az;
        const float len2 = dx * dx + dz * dz;
        const float t = len2 > 0.0f ? (px * dx + pz * dz) / len2 : 0.0f;
        // Being within r of the start counts even when the projection falls before it, which
        // rounds off that end of the chord.
        if (px * px + pz * pz < r * r) return true;
        if (t < 0.0f || t > 1.0f) return false;
        const float ex = px - dx * t, ez = pz - dz * t;
        return ex * ex + ez * ez < r * r;
    };
    for (size_t i = 0; i + 1 < control_points_.size(); ++i) {
        const DecalControlPoint& a = control_points_[i];
        const DecalControlPoint& b = control_points_[i + 1];
        const float dx = b.x - a.x, dz = b.z - a.z, px = x - a.x, pz = z - a.z;
        const float len2 = dx * dx + dz * dz;
        const float t = len2 > 0.0f ? (px * dx + pz * dz) / len2 : 0.0f;
        // Cheap selection before the curve is evaluated: the point must be near the start of the
        // segment or project onto it.
        const bool candidate = px * px + pz * pz < r * r || (t >= 0.0f && t <= 1.0f);
        if (!candidate) continue;
        // The ground test follows the Catmull-Rom shape for the Bezier strip too.
        const DecalControlPoint q =
            curvePoint(i, std::min(1.0f, std::max(0.0f, t)), type_ == DECAL_BSPLINE ? DECAL_BSPLINE : DECAL_SPLINE);
        height = q.y;
        // The curve may bulge away from the straight line between a and b, so the segment is
        // tested as two chords through q. If a is (0, 0), b is (10, 0) and q is (5, 2), the
        // position (5, 2) is found even when r is only 1.
        if (nearChord(a.x, a.z, q.x, q.z) || nearChord(q.x, q.z, b.x, b.z)) return true;
    }
    return false;
}
