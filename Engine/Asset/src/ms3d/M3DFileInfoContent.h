// The description of one mesh of a file and the summary of a whole file, with
// the summary's stored "FIC" record (always written big-endian).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Referenced.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"

class ByteReader;
class ByteWriter;

struct M3DMeshDesc {
    std::string material;
    std::string name;
    uint32_t first_index = 0;
    uint32_t index_count = 0;
    std::string diffuse_texture;
    std::string normal_texture;
    std::string specular_texture;
    std::string ambient_texture;
    float mesh_scalar = 0.0f;
    // Empty means none: the record stores a count of 0 and no values.
    std::vector<float> material_properties;
    matrix_t pose;
    AABB bounds;

    int32_t getNumMaterialProperties() const { return static_cast<int32_t>(material_properties.size()); }
};

class M3DFileInfoContent : public Referenced {
public:
    static constexpr const char* kTypeName = "FIC";
    static constexpr int32_t kVersion = 12;

    M3DFileInfoContent() = default;
    M3DFileInfoContent(const M3DFileInfoContent& o);

    int getNumMeshes() const { return static_cast<int>(meshes.size()); }

    // Appends the record, big-endian whatever the writer was set to before.
    void write(ByteWriter& writer) const;
    // False, with a logged reason, for a bad header, a record cut short, a
    // count larger than the bytes left could hold or a string without its
    // end. The fields keep what was read up to the failure.
    bool read(ByteReader& reader);

    uint32_t byte_size = 0;
    uint32_t num_vertices = 0;
    uint32_t component_mask = 0;
    int32_t flags = 0;
    AABB bounds;
    int32_t num_animations = 0;
    bool has_skeleton = false;
    std::vector<M3DMeshDesc> meshes;
};

// The lower-cased file-name part of a path (after the last '/' or '\').
std::string lowerCaseFileName(const std::string& path);

// Record helpers shared by the summary and the cooked mesh reader.
namespace m3dio {
// A NUL-terminated string that must end inside the data.
bool readCString(ByteReader& reader, std::string& out);
bool readBox(ByteReader& reader, AABB& box);
void writeBox(ByteWriter& writer, const AABB& box);
}  // namespace m3dio
