// Reader for models in the 3DS chunk format: one mesh per named object,
// materials with three texture maps, and the keyframer's rest poses and mesh
// animations. File axes (x, y, z) become engine axes (y, z, x).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"

#include "Asset/ms3d/M3DFile.h"

// Loading flag under which node transforms are baked into the vertices.
constexpr uint32_t kMax3DSBakeNodesFlag = 0x10;

struct Max3DSMaterial {
    std::string name;
    std::string texture_map;
    std::string bump_map;
    std::string specular_map;
};

struct Max3DSMaterialGroup {
    // Position of the first material of that name; the material count when none.
    int32_t material_index = 0;
};

struct Max3DSObject {
    static constexpr size_t kNameSize = 80;
    std::string name;
    matrix_t local_matrix;
    AABB bounds;
    std::vector<Point3D> vertices;
    std::vector<Point3D> normals;
    std::vector<Point3D> tangents;
    std::vector<std::pair<float, float>> tex_coords;
    std::vector<uint16_t> indices;
    std::vector<Max3DSMaterialGroup> material_groups;
};

struct Max3DSKey {
    int32_t frame = 0;
    Point3D value;
};

struct Max3DSRotationKey {
    int32_t frame = 0;
    float angle = 0.0f;
    Point3D axis;
};

struct Max3DSNode {
    Point3D pivot;
    std::vector<Max3DSKey> position_keys;
    std::vector<Max3DSRotationKey> rotation_keys;
    std::vector<Max3DSKey> scale_keys;
};

struct Max3DSKeyframer {
    int32_t length = 0;
    std::vector<Max3DSNode> nodes;
};

class Max3DSFile : public M3DFile {
public:
    static constexpr int kMaxFrames = 3000;

    Max3DSFile() = default;
    ~Max3DSFile() override = default;

    bool loadFromBuffer(ByteReader& reader, uint32_t stampLow, uint32_t stampHigh, float scale, M3DLoadingFlags flags,
                        const std::string& path) override;
    void clear() override;
    float getScale() const override { return scale_; }
    int getNumMeshes() const override { return static_cast<int>(objects_.size()); }
    ref_ptr<VertexBuffer> buildVertexBuffer(const VertexDescription& layout) override;
    ref_ptr<IndexBuffer> buildMeshIndexBuffer() override;
    ref_ptr<ManagedTexture2> loadTexture(const std::string& folder, const std::string& textureName,
                                         bool compressAsNormalMap, int option0, int option1) override;
    M3DMeshDesc getMeshDesc(int index) const override;
    int getNumAnimations() const override { return static_cast<int>(keyframers_.size()); }
    int getNumBoneAnimations() const override { return 0; }
    ref_ptr<M3DAnimation> buildAnimation(int index) override;
    ref_ptr<M3DAnimation> buildBoneAnimation(int) override { return nullptr; }
    ref_ptr<M3DSkeleton> buildSkeleton() override { return nullptr; }

    // Parses the file from memory; what loadFromBuffer runs. False when the
    // file's first chunk is no chunk at all, or when a vertex position, as
    // placed and scaled, is not a finite number (nothing is kept then).
    bool parse(const uint8_t* data, uint32_t size, float scale, M3DLoadingFlags flags, const std::string& path);

    const std::vector<Max3DSMaterial>& materials() const { return materials_; }
    const std::vector<Max3DSObject>& objects() const { return objects_; }
    const std::vector<Max3DSKeyframer>& keyframers() const { return keyframers_; }
    int32_t numVertices() const { return num_vertices_; }
    int32_t numTriangles() const { return num_triangles_; }

    // The quaternion (x, y, z, w) of a rotation by `angle` about the axis.
    static void keyQuaternion(float angle, float ax, float ay, float az, float* out);

private:
    struct Span {
        const uint8_t* data;
        uint32_t size;
    };
    template <typename Handler>
    void walk(Span parent, Handler&& handler);
    void readEditor(Span editor);
    void readMaterial(Span chunk, Max3DSMaterial& material);
    void readObject(Span chunk, Max3DSObject& object);
    void readTriangleMesh(Span chunk, Max3DSObject& object);
    void readFaces(Span chunk, Max3DSObject& object);
    void readKeyframer(Span chunk);
    void readNode(Span chunk, Max3DSNode& node);
    template <typename KeyType>
    void readTrack(Span chunk, std::vector<KeyType>& keys);
    void finishObject(Max3DSObject& object);
    std::string checkedTextureName(const std::string& name);
    void malformed(const std::string& what);

    const Max3DSNode* nodeOf(size_t object) const;
    matrix_t objectTransform(size_t object) const;

    int32_t num_vertices_ = 0;
    int32_t num_triangles_ = 0;
    float scale_ = 1.0f;
    std::vector<Max3DSMaterial> materials_;
    std::vector<Max3DSObject> objects_;
    std::vector<Max3DSKeyframer> keyframers_;
    bool bake_node_transforms_ = false;
    std::string path_;
};
