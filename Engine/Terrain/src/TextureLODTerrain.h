// The texture LOD terrain: every selected quadtree node is drawn with one
// shared flat grid of 67 x 67 vertices (the outer ring a skirt), and the
// heights and materials come from the section textures of the terrain
// section database, each node paired with the section texture of its level
// and its rectangle inside it. Selection refines a fixed square of 16384
// world units centred on the origin by frustum and distance, at most 240
// nodes a frame.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Point4D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/IndexBuffer.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexBuffer.h"
#include "Terrain/ChunkLODTerrain.h"
#include "Terrain/TerrainSectionDatabase.h"
#include "Terrain/TerrainSectionHeightField.h"

class AbstractCamera;

class TextureLODTerrain : public AbstractLODTerrain {
public:
    static constexpr int kGridSide = 67;
    static constexpr int kVertexCount = kGridSide * kGridSide;
    static constexpr int kIndexCount = 26112;
    static constexpr float kSkirtOffset = -20.0f;
    static constexpr int kMaxVisibleNodes = 240;
    static constexpr int kHalfWorld = 8192;
    static constexpr float kNodeMaxY = 5000.0f;
    static constexpr float kRootErrorSize = 16.0f;
    // Nodes this wide or narrower are not split.
    static constexpr int kSmallestSplitWidth = 65;
    static constexpr int kCoarsestLevel = 5;

    struct QuadTreeNode {
        int32_t number = 0;
        AABB box;
        float error_size = 0.0f;
        uint8_t flag0 : 1 = 0;
        uint8_t flag1 : 1 = 0;
        uint8_t flag2 : 1 = 0;
        int16_t min_x = 0;
        int16_t min_z = 0;
        int16_t max_x = 0;
        int16_t max_z = 0;

        int width() const { return max_x - min_x; }
    };

    TextureLODTerrain();

    // Keeps the heightfield (not owned) for the texture operations; answers false all the same.
    bool load(HeightFieldT<TerrainSectionDatabase>* heightfield);
    void update(const AbstractCamera* camera, float time) override;
    const std::vector<QuadTreeNode>& getVisibleNodes() const { return visible_; }
    ref_ptr<GeoChunk> getUniformGeochunk() const { return chunk_; }
    ref_ptr<IndexBuffer> getPatchedIndexBuffer() override { return indices_; }
    const ref_ptr<VertexBuffer>& getVertexBuffer() const { return vertices_; }

    static int getTexLevelForNodeWidth(int width);
    bool cacheDetailTexturesForNode(const QuadTreeNode& node);
    // The best section texture there is for the node, and the node's
    // rectangle in it: texel column and row of its corner, world units per
    // texel, and the share of the section's width it covers. None, with a
    // request for the node's own level, when no level has one.
    ref_ptr<Texture2> getDetailHeightTexture(const QuadTreeNode& node, Point4D& rect);
    ref_ptr<Texture2> getDetailMaterialTexture(const QuadTreeNode& node, Point4D& rect);
    void invalidateCache(float minX, float minZ, float maxX, float maxZ) override;
    std::list<uint32_t> intersectRay(const Ray&) override { return {}; }
    void setSuperDivide(int) {}

protected:
    ~TextureLODTerrain() override = default;

    bool buildIndices();
    bool buildUniformGeoChunk();
    void cullNodeDynamic(QuadTreeNode& node, const AbstractCamera* camera);
    // True when the node must be split.
    bool checkErrorMetric(const QuadTreeNode& node, const AbstractCamera* camera) const;

private:
    ref_ptr<Texture2> findTexture(const QuadTreeNode& node, TerrainSectionDatabase::DataContentType type,
                                  Point4D& rect);
    // The database whose section textures are drawn; null before load or while it is closed.
    TerrainSectionDatabase* database() const;

    std::vector<QuadTreeNode> visible_;
    ref_ptr<GeoChunk> chunk_;
    ref_ptr<VertexBuffer> vertices_;
    HeightFieldT<TerrainSectionDatabase>* heightfield_ = nullptr;
    ref_ptr<IndexBuffer> indices_;
};
