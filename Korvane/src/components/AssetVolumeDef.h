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
class M3DBase;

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
    // The side of the texel copy the points take their colours from.
    static constexpr uint32_t kTexelSide = 512;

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

    // Samples every mesh of the model on a grid of 1 / cbrt(density) in its
    // posed space, keeping the points in the mesh's own space; texels is the
    // kTexelSide x kTexelSide copy, row by row. False for a wrong texel count.
    bool build(const M3DBase& model, const std::vector<uint32_t>& texels, float sampleDensity);
    // The texture of the model's first mesh as a kTexelSide x kTexelSide copy,
    // each texel its four bytes as stored (B, G, R, A from the low byte up).
    // False, logged, when the mesh has no texture or it cannot be read.
    static bool readModelTexels(M3DBase& model, std::vector<uint32_t>& texels);
    // The cache when it serves, else sampled from the model and written;
    // false when neither can be had.
    bool loadOrBuild(M3DBase& model);
};
