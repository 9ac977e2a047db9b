// The sampled volume of a model: per mesh, the points of a regular grid that
// lie inside it and those on its boundary, each with the colour of the
// model's texture there. Kept in a cache file per model file and scale,
// which also names the model path it was sampled from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ByteReader;
class ByteWriter;

struct VolumePoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    uint32_t colour = 0;
};
static_assert(sizeof(VolumePoint) == 16, "a volume point is four 32-bit words");

struct MeshVolume {
    std::vector<VolumePoint> volume;
    std::vector<VolumePoint> boundary;
};

struct AssetVolumeDef {
    static constexpr const char* kTypeName = "AVE";
    // 4 was the form without the source's hash.
    static constexpr int32_t kVersion = 5;
    // The density the volumes are sampled with.
    static constexpr float kDensity = 0.7f;
    static constexpr uint32_t kMaxMeshes = 4096;

    std::vector<MeshVolume> meshes;
    float density = 0.0f;

    // "pmedia:/physic/" + the model's file name (extension kept) + "_" + the
    // bit pattern of its scale as a signed integer + ".ave".
    static std::string getCachePath(const std::string& modelFile, float scale);

    void write(ByteWriter& out, const std::string& modelFile) const;
    // False, with an error logged and the definition unchanged, for a file of
    // another type or version, of another model, or cut, lying or too large.
    bool read(ByteReader& in, const std::string& modelFile, const std::string& source);
    // The cache serves while it is as new as the model, was sampled from
    // this model at the component's density, and reads whole.
    bool loadCache(const std::string& modelFile, float scale);
    bool saveCache(const std::string& modelFile, float scale) const;
};
