// Reader for Wavefront OBJ text: positions and faces only, one mesh.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"

#include "Asset/ms3d/M3DFile.h"

// Loading flag under which the file's axes are turned into the engine's.
constexpr uint32_t kOBJConvertAxesFlag = 0x8;

struct OBJFace {
    // Vertex numbers counted from 1, relative numbers already resolved.
    int32_t index[3] = {0, 0, 0};
};

class OBJFile : public M3DFile {
public:
    OBJFile() = default;
    ~OBJFile() override = default;

    bool loadFromBuffer(ByteReader& reader, uint32_t stampLow, uint32_t stampHigh, float scale, M3DLoadingFlags flags,
                        const std::string& path) override;
    void clear() override;
    float getScale() const override { return 1.0f; }
    int getNumMeshes() const override { return 1; }
    ref_ptr<VertexBuffer> buildVertexBuffer(const VertexDescription& layout) override;
    ref_ptr<IndexBuffer> buildMeshIndexBuffer() override;
    ref_ptr<ManagedTexture2> loadTexture(const std::string& folder, const std::string& textureName,
                                         bool compressAsNormalMap, int option0, int option1) override;
    M3DMeshDesc getMeshDesc(int index) const override;
    int getNumAnimations() const override { return 0; }
    int getNumBoneAnimations() const override { return 0; }
    ref_ptr<M3DAnimation> buildAnimation(int) override { return nullptr; }
    ref_ptr<M3DAnimation> buildBoneAnimation(int) override { return nullptr; }
    ref_ptr<M3DSkeleton> buildSkeleton() override { return nullptr; }
    bool readsFromBuffer() const override { return true; }
    bool loadFromFile(const std::string& nativePath, float scale, M3DLoadingFlags flags) override;

    // Parses text straight from memory; what loadFromBuffer runs. False, with
    // nothing kept, when a vertex position is not a finite number.
    bool parse(const char* text, size_t size, M3DLoadingFlags flags, const std::string& path);

    const std::vector<Point3D>& positions() const { return positions_; }
    const std::vector<OBJFace>& faces() const { return faces_; }
    const AABB& bound() const { return bound_; }

private:
    // False for a vertex line whose position is not a finite number.
    bool parseLine(const char* begin, const char* end, bool convertAxes, size_t& dropped);

    std::vector<Point3D> positions_;
    std::vector<OBJFace> faces_;
    AABB bound_;
    std::vector<int32_t> corners_;
};
