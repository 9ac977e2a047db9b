/*
 * Stores and restores the summary of a mesh file as one binary record: a validated header, the
 * totals, then one entry per mesh. write() and read() walk the same fields in the same order, so a
 * field added to one must be added to the other at the same place, with kVersion and
 * kMinMeshRecordBytes kept in step. Reading checks each count against the bytes left before it
 * allocates.
 */
#include "Asset/ms3d/M3DFileInfoContent.h"

#include <cctype>
#include <cstring>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"

namespace {

// The fewest bytes one stored mesh description takes: four empty strings,
// two empty ones more, two index words, a pose, a box, the scalar and the
// property count.
constexpr uint32_t kMinMeshRecordBytes = 6 + 4 + 4 + 64 + 28 + 4 + 4;

}  // namespace

// "Textures\Wood.DDS" gives "wood.dds"; a path without a separator is lowered whole.
std::string lowerCaseFileName(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast to unsigned char.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

namespace m3dio {

// Searches for the terminator within the remaining bytes only, so a string that runs off the end
// fails and leaves both the reader and the output as they were. On success the position moves past
// the NUL: "abc" advances it by 4.
bool readCString(ByteReader& reader, std::string& out) {
    const uint32_t left = reader.getRemainingSize();
    const uint8_t* at = reader.getCurrentPtr();
    const void* end = left ? std::memchr(at, 0, left) : nullptr;
    if (!end) return false;
    const uint32_t length = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - at);
    out.assign(reinterpret_cast<const char*>(at), length);
    reader.setIter(reader.getIter() + length + 1);
    return true;
}

bool readBox(ByteReader& reader, AABB& box) {
    // A flag word, then the two corners; the flag carries no meaning here.
    uint32_t words[7];
    if (!reader.read32(words, 4, 7)) return false;
    float f[6];
    // Skips the flag word and reinterprets the other six as floats, minimum corner first, as
    // writeBox lays them out.
    std::memcpy(f, words + 1, sizeof f);
    box.Set(Point3D(f[0], f[1], f[2]), Point3D(f[3], f[4], f[5]));
    return true;
}

void writeBox(ByteWriter& writer, const AABB& box) {
    const uint32_t flag = 0;
    writer.writeDWORD(flag);
    writer.writePoint3D(box.GetMin());
    writer.writePoint3D(box.GetMax());
}

}  // namespace m3dio

// The base is built fresh instead of copied, so the copy starts with its own reference count and
// not that of the object it came from.
M3DFileInfoContent::M3DFileInfoContent(const M3DFileInfoContent& o)
    : Referenced(),
      byte_size(o.byte_size),
      num_vertices(o.num_vertices),
      component_mask(o.component_mask),
      flags(o.flags),
      bounds(o.bounds),
      num_animations(o.num_animations),
      has_skeleton(o.has_skeleton),
      meshes(o.meshes) {}

void M3DFileInfoContent::write(ByteWriter& writer) const {
    // The writer's byte order is put back at the end, because the record may sit inside a larger
    // stream that uses another one.
    const bool wasSwapped = writer.isEndianSwapped();
    writer.enableEndianSwap(true);
    writer.writeBufferValidate(kTypeName, kVersion);
    writer.writeDWORD(byte_size);
    writer.writeDWORD(num_vertices);
    writer.writeDWORD(component_mask);
    writer.writeInt(flags);
    m3dio::writeBox(writer, bounds);
    writer.writeDWORD(static_cast<uint32_t>(meshes.size()));
    writer.writeInt(num_animations);
    writer.writeBool(has_skeleton);
    for (const M3DMeshDesc& m : meshes) {
        writer.writeString(m.name);
        writer.writeDWORD(m.first_index);
        writer.writeDWORD(m.index_count);
        writer.writeMatrix(m.pose);
        m3dio::writeBox(writer, m.bounds);
        writer.writeFloat(m.mesh_scalar);
        writer.writeString(m.material);
        // Texture names lose their folder and letter case here; mesh and material names are stored
        // as they are.
        writer.writeString(lowerCaseFileName(m.diffuse_texture));
        writer.writeString(lowerCaseFileName(m.normal_texture));
        writer.writeString(lowerCaseFileName(m.specular_texture));
        writer.writeInt(m.getNumMaterialProperties());
        if (!m.material_properties.empty()) {
            writer.write32(m.material_properties.data(), static_cast<uint32_t>(m.material_properties.size() * 4));
        }
        // The ambient texture comes after the property values, apart from the other three, and
        // read() expects it there.
        writer.writeString(lowerCaseFileName(m.ambient_texture));
    }
    writer.enableEndianSwap(wasSwapped);
}

bool M3DFileInfoContent::read(ByteReader& reader) {
    const HeaderValidateResult header = reader.validateBuffer(kTypeName, kVersion);
    if (header != HEADER_VALID) {
        LOG_ERROR(Log::LOADING, "mesh summary: bad header (" + Log::int2Str(header) + ")");
        return false;
    }
    uint32_t meshCount = 0;
    if (!reader.readDWORD(byte_size) || !reader.readDWORD(num_vertices) || !reader.readDWORD(component_mask) ||
        !reader.readInt(flags) || !m3dio::readBox(reader, bounds) || !reader.readDWORD(meshCount) ||
        !reader.readInt(num_animations) || !reader.readBool(has_skeleton)) {
        LOG_ERROR(Log::LOADING, "mesh summary: record cut short");
        return false;
    }
    // Dividing avoids the overflow a multiplication could have. A record takes at least 114 bytes,
    // so with 1140 left a count of 10 passes and 11 is refused before the resize allocates
    // anything.
    if (meshCount > reader.getRemainingSize() / kMinMeshRecordBytes) {
        LOG_ERROR(Log::LOADING,
                  "mesh summary: " + Log::int2Str(static_cast<int>(meshCount)) + " meshes do not fit the bytes left");
        return false;
    }
    // Cleared first so that a summary read twice keeps nothing old: the property list below is
    // resized only for a positive count and would otherwise survive a count of 0.
    meshes.clear();
    meshes.resize(meshCount);
    for (M3DMeshDesc& m : meshes) {
        int32_t properties = 0;
        bool ok = m3dio::readCString(reader, m.name) && reader.readDWORD(m.first_index) &&
                  reader.readDWORD(m.index_count) && reader.readMatrix(m.pose) && m3dio::readBox(reader, m.bounds) &&
                  reader.readFloat(m.mesh_scalar) && m3dio::readCString(reader, m.material) &&
                  m3dio::readCString(reader, m.diffuse_texture) && m3dio::readCString(reader, m.normal_texture) &&
                  m3dio::readCString(reader, m.specular_texture) && reader.readInt(properties);
        // The sign is tested before the cast, which would turn -1 into a huge count. With 40 bytes
        // left, at most 10 values are possible.
        if (ok && (properties < 0 || static_cast<uint32_t>(properties) > reader.getRemainingSize() / 4)) {
            LOG_ERROR(Log::LOADING, "mesh summary: property count " + Log::int2Str(properties) + " is not possible");
            return false;
        }
        if (ok && properties > 0) {
            m.material_properties.resize(static_cast<size_t>(properties));
            ok = reader.read32(m.material_properties.data(), 4, static_cast<uint32_t>(properties));
        }
        ok = ok && m3dio::readCString(reader, m.ambient_texture);
        if (!ok) {
            LOG_ERROR(Log::LOADING, "mesh summary: mesh record cut short or a string without its end");
            return false;
        }
    }
    return true;
}
