#include "Engine/DecalDataDescription.h"

#include <cstring>
#include <string>

#include "Core/Kernel/ByteReader.h"
#include "Core/Kernel/ByteWriter.h"
#include "Core/Kernel/Log.h"

namespace {

constexpr uint32_t kWord = 4;
constexpr uint32_t kPointBytes = 16;
constexpr uint32_t kPositionBytes = 12;
constexpr uint32_t kNormalBytes = 4;
// Header words of a record 900: raw mesh and strip forms.
constexpr uint32_t kRawMeshWords = 7;
constexpr uint32_t kRawMeshCountedBytes = 32;
constexpr uint32_t kStripBytes = 60;
// No decal has more points, handles or grid vertices than this.
constexpr uint32_t kMaxElements = 1u << 20;

// Little-endian 32-bit words of a record 900.
class Words {
public:
    Words(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
    bool has(uint64_t bytes) const { return bytes <= size_; }
    uint32_t u(uint32_t word) const {
        const uint8_t* p = data_ + static_cast<size_t>(word) * kWord;
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    }
    int32_t i(uint32_t word) const { return static_cast<int32_t>(u(word)); }
    float f(uint32_t word) const {
        const uint32_t bits = u(word);
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    const uint8_t* at(uint64_t byte) const { return data_ + byte; }

private:
    const uint8_t* data_;
    uint32_t size_;
};

void putWord(std::vector<uint8_t>& out, uint32_t v) {
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
}
void putFloat(std::vector<uint8_t>& out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    putWord(out, bits);
}

bool refuse(const std::string& why) {
    LOG_ERROR(Log::LOADING, "decal record refused: " + why);
    return false;
}

}  // namespace

void DecalDataDescription::growBound() {
    for (const DecalControlPoint& p : control_points_) bound_.ExpandBy(Point3D(p.x, p.y, p.z));
}

bool DecalDataDescription::loadFromData(const uint8_t* data, uint32_t size, int32_t version, uint32_t& consumed) {
    if (version != kLegacyVersion) return refuse("version " + std::to_string(version) + " is not read by this build");
    const Words w(data, size);
    if (data == nullptr || !w.has(4 * kWord)) return refuse("a record 900 is cut");
    const int32_t type = w.i(0);
    if (type == DECAL_RAW_MESH) {
        if (!w.has(kRawMeshWords * kWord)) return refuse("a raw mesh record 900 is cut");
        const int32_t extra = w.i(4), rows = w.i(5), columns = w.i(6);
        if (extra < 0 || rows < 0 || columns < 0 ||
            static_cast<uint64_t>(rows) * static_cast<uint64_t>(columns) > kMaxElements || extra > 255) {
            return refuse("a raw mesh record 900 has impossible counts");
        }
        const uint64_t vertices = static_cast<uint64_t>(rows) * static_cast<uint64_t>(columns);
        const uint64_t length = kRawMeshCountedBytes + (kPositionBytes + kNormalBytes + extra) * vertices;
        if (!w.has(length)) return refuse("a raw mesh record 900 runs past its data");
        type_ = type;
        effect_id_ = w.i(1);
        texture_repeat_along_ = w.f(2);
        texture_repeat_across_ = w.f(3);
        rows_ = rows;
        columns_ = columns;
        extra_size_ = extra;
        const uint64_t tail = kRawMeshWords * kWord;
        positions_.resize(vertices * 3);
        std::memcpy(positions_.data(), w.at(tail), vertices * kPositionBytes);
        normals_.assign(w.at(tail + vertices * kPositionBytes),
                        w.at(tail + vertices * (kPositionBytes + kNormalBytes)));
        extra_data_.assign(w.at(tail + vertices * (kPositionBytes + kNormalBytes)),
                           w.at(tail + vertices * (kPositionBytes + kNormalBytes + extra)));
        owns_geometry_ = true;
        consumed = static_cast<uint32_t>(length);
        return true;
    }
    if (!w.has(kStripBytes)) return refuse("a record 900 is cut");
    const int32_t count = w.i(5);
    if (count < 0 || static_cast<uint32_t>(count) > kMaxElements) return refuse("a record 900 has impossible counts");
    const uint64_t length = kStripBytes + kPointBytes * static_cast<uint64_t>(count);
    if (!w.has(length)) return refuse("a record 900 runs past its data");
    type_ = type;
    effect_id_ = w.i(1);
    texture_repeat_along_ = w.f(2);
    texture_repeat_across_ = w.f(3);
    alignment_ = w.i(4);
    max_alpha_ = w.f(6);
    edge_fade_ = w.f(7);
    fade_steps_ = w.f(8);
    width_ = w.f(9);
    cable_slack_ = w.f(10);
    sample_distance_ = w.f(11);
    for (int k = 0; k < kTextureEntries; ++k) texture_entries_[k] = w.i(12 + static_cast<uint32_t>(k));
    control_points_.resize(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        const uint32_t at = kStripBytes / kWord + 4 * static_cast<uint32_t>(k);
        control_points_[static_cast<size_t>(k)] = {w.f(at), w.f(at + 1), w.f(at + 2), w.f(at + 3)};
    }
    growBound();
    consumed = static_cast<uint32_t>(length);
    return true;
}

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
    if (version != kVersion) return refuse("version " + std::to_string(version) + " is not read by this build");
    return loadFromReader1800(reader);
}

bool DecalDataDescription::loadFromReader1800(ByteReader& reader) {
    // Read into a copy, so that a refused record changes nothing.
    DecalDataDescription d;
    d.bound_ = bound_;
    int32_t count = 0;
    bool ok = reader.readInt(d.type_) && reader.readInt(d.effect_id_) && reader.readInt(d.alignment_) &&
              reader.readInt(d.material_id_) && reader.readInt(count) && reader.readInt(d.render_order_) &&
              reader.readFloat(d.texture_repeat_along_) && reader.readFloat(d.texture_repeat_across_) &&
              reader.readFloat(d.max_alpha_) && reader.readFloat(d.edge_fade_) && reader.readFloat(d.fade_steps_) &&
              reader.readFloat(d.width_) && reader.readFloat(d.cable_slack_) && reader.read32(d.legacy_color_, 4, 3) &&
              reader.readFloat(d.sample_distance_) && reader.read32(d.effect_values_, 4, 3) &&
              reader.readPoint3D(d.color_) && reader.readPoint3D(d.second_color_) &&
              reader.readBool(d.swap_texture_axes_) && reader.read32(d.texture_entries_, 4, kTextureEntries);
    if (!ok) return refuse("a record 1800 is cut");
    if (count < 0 || static_cast<uint64_t>(count) * kPointBytes > reader.getRemainingSize()) {
        return refuse("a record 1800 claims more control points than it holds");
    }
    d.control_points_.resize(static_cast<size_t>(count));
    for (DecalControlPoint& p : d.control_points_) {
        if (!reader.readFloat(p.x) || !reader.readFloat(p.y) || !reader.readFloat(p.z) || !reader.readFloat(p.w)) {
            return refuse("a record 1800 is cut");
        }
    }
    if (d.type_ == DECAL_RAW_MESH) {
        int32_t rows = 0, columns = 0, extra = 0;
        if (!reader.readInt(rows) || !reader.readInt(columns) || rows < 0 || columns < 0) {
            return refuse("a raw mesh record 1800 is cut or has impossible counts");
        }
        const uint64_t vertices = static_cast<uint64_t>(rows) * static_cast<uint64_t>(columns);
        if (vertices > kMaxElements || vertices * (kPositionBytes + kNormalBytes) > reader.getRemainingSize()) {
            return refuse("a raw mesh record 1800 claims more vertices than it holds");
        }
        d.rows_ = rows;
        d.columns_ = columns;
        d.positions_.resize(vertices * 3);
        d.normals_.resize(vertices * kNormalBytes);
        if (!reader.read32(d.positions_.data(), 4, static_cast<uint32_t>(vertices * 3)) ||
            !reader.read8(d.normals_.data(), 1, static_cast<uint32_t>(d.normals_.size())) || !reader.readInt(extra) ||
            extra < 0 || static_cast<uint64_t>(extra) > reader.getRemainingSize()) {
            return refuse("a raw mesh record 1800 is cut or has impossible counts");
        }
        // The versioned record counts its extra bytes as one total.
        d.extra_size_ = extra;
        d.extra_data_.resize(static_cast<size_t>(extra));
        if (!reader.read8(d.extra_data_.data(), 1, static_cast<uint32_t>(extra))) return refuse("a record 1800 is cut");
        d.owns_geometry_ = true;
    }
    if (d.type_ == DECAL_BEZIER) {
        int32_t handles = 0;
        if (!reader.readInt(handles) || handles < 0 ||
            static_cast<uint64_t>(handles) * kPositionBytes > reader.getRemainingSize()) {
            return refuse("a Bezier record 1800 claims more handles than it holds");
        }
        d.bezier_handles_.resize(static_cast<size_t>(handles));
        for (Point3D& h : d.bezier_handles_) {
            if (!reader.readPoint3D(h)) return refuse("a record 1800 is cut");
        }
    }
    uint32_t alphas = 0;
    if (!reader.readInt(alphas) || alphas > reader.getRemainingSize()) {
        return refuse("a record 1800 claims more alphas than it holds");
    }
    d.precalculated_alphas_.resize(alphas);
    if (!reader.read8(d.precalculated_alphas_.data(), 1, alphas)) return refuse("a record 1800 is cut");
    d.growBound();
    *this = std::move(d);
    return true;
}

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
        writer.writeInt(static_cast<int32_t>(extra_data_.size()));
        if (!extra_data_.empty()) writer.write8(extra_data_.data(), static_cast<uint32_t>(extra_data_.size()));
    }
    if (type_ == DECAL_BEZIER) {
        writer.writeInt(static_cast<uint32_t>(bezier_handles_.size()));
        for (const Point3D& h : bezier_handles_) writer.writePoint3D(h);
    }
    writer.writeInt(static_cast<uint32_t>(precalculated_alphas_.size()));
    if (!precalculated_alphas_.empty()) {
        writer.write8(precalculated_alphas_.data(), static_cast<uint32_t>(precalculated_alphas_.size()));
    }
    return true;
}
