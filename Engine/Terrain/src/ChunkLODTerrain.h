// The chunk LOD terrain: per camera it chooses which quadtree nodes of the
// terrain are drawn and at which size, by a screen-space metric with one
// threshold, and keeps their geometry in a fixed pool of 300 chunks. Every
// node is drawn as the same 65 x 65 vertex grid (with a lowered skirt), so a
// larger node is a coarser piece. Chunks are filled from the height fields
// at once or by memory-manager jobs; a node gives way to its four children
// only once all four have their vertices.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/OneShotLoader.h"
#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/IndexBuffer.h"
#include "Renderer/VertexBuffer.h"
#include "Terrain/SurfaceFlagStorage.h"
#include "Terrain/TerrainQuadtree.h"

class AbstractCamera;
class AbstractHeightField;
class MemoryManager;
struct Ray;

// One pooled chunk: its vertex buffer and geometry piece, and the node it holds.
struct TerrainChunk {
    ref_ptr<VertexBuffer> vertex_buffer;
    // The node's box until the chunk is filled, then the box of its vertices.
    AABB box;
    bool full_resolution = false;
    ref_ptr<GeoChunk> geometry;
    uint32_t node = 0;
    // Set when the buffer holds the node's vertices and no job works on the chunk; the only hand-over between the
    // stream thread and the main thread.
    std::atomic<bool> ready{true};
    // The update that last asked for the chunk: it is not handed to another node in the same update.
    uint32_t touched_in_update = 0;
};

class AbstractLODTerrain : public Referenced {
public:
    float getThreshold() const { return threshold_; }
    void setThreshold(float threshold) { threshold_ = threshold; }

    virtual void update(const AbstractCamera* camera, float lodScale) = 0;
    virtual ref_ptr<IndexBuffer> getPatchedIndexBuffer() = 0;
    virtual void invalidateCache(float minX, float minZ, float maxX, float maxZ) = 0;
    virtual std::list<uint32_t> intersectRay(const Ray& ray) = 0;

    // Fills the buffer with the indices of an n x n grid with a one-vertex border ring.
    static bool buildCustomChunkIndices(IndexBuffer* buffer, int n);

protected:
    float threshold_ = 2.5f;
};

class ChunkLODTerrain : public AbstractLODTerrain {
public:
    static constexpr int kPoolSize = 300;
    static constexpr int kGridCells = 64;
    // Grid rows and columns run from -1 to 65: the node's 65 x 65 and the skirt ring.
    static constexpr int kGridSide = kGridCells + 3;
    static constexpr int kVertexCount = kGridSide * kGridSide;
    static constexpr int kVertexBytes = 12;
    static constexpr int kSharedIndexCount = (66 * 66 - 4) * 6;
    // Heights outside this band are written as 0.
    static constexpr float kMaxAbsHeight = 6000.0f;
    static constexpr float kDefaultScreenFactor = 630.0f;
    static constexpr float kThresholdSpacing = 6.5f;

    ChunkLODTerrain();
    ChunkLODTerrain(const ChunkLODTerrain&) = delete;
    ChunkLODTerrain& operator=(const ChunkLODTerrain&) = delete;

    // Forgets every cached node and scales the threshold to the fine spacing;
    // the quadtree is laid over the fine field. Without a coarse field the fine
    // one, clamped to its grid, serves near and past its border.
    void setHeightFields(AbstractHeightField* fine, AbstractHeightField* coarse);
    // The jobs go to this manager; none fills every chunk at once.
    void setMemoryManager(MemoryManager* memory) { memory_ = memory; }
    void setAsynchronousFill(bool on) { asynchronous_fill_ = on; }
    void setProgressiveSelection(bool on) { progressive_selection_ = on; }
    void enableStreaming(bool on) { asynchronous_fill_ = progressive_selection_ = on; }

    // The operations the terrain entity drives the quadtree with.
    // Builds the chunk quadtree over the grid (the panorama grid, or none, beyond it): every cached chunk is
    // forgotten and made again from the grids when next selected. The chunks' vertices carry heights alone, so
    // the surface flags are not read.
    void buildFromHeightFields(AbstractHeightField* grid, AbstractHeightField* panorama,
                               const SurfaceFlagStorage<char>* surfaceFlags);
    // Chooses the chunks to draw for the camera; a distance factor below 1 keeps coarser chunks nearer.
    void selectLevels(const AbstractCamera* camera, float distanceFactor) { update(camera, distanceFactor); }
    // After the heights of a world rectangle changed: its chunks are made again from the grids when next selected.
    void rebuildRegion(float x0, float z0, float x1, float z1) { invalidateCache(x0, z0, x1, z1); }
    // The quadtree leaves the ray crosses, in the order of the walk.
    void castRay(std::list<uint32_t>& nodes, const Ray& ray) { nodes = intersectRay(ray); }

    void update(const AbstractCamera* camera, float lodScale) override;
    ref_ptr<IndexBuffer> getPatchedIndexBuffer() override { return shared_index_buffer_; }
    void invalidateCache(float minX, float minZ, float maxX, float maxZ) override;
    std::list<uint32_t> intersectRay(const Ray& ray) override;

    // The ready chunks to draw after the last update, highest node first.
    const std::vector<TerrainChunk*>& getVisibleChunks() const { return visible_; }
    const std::vector<ChunkSelection>& getSelection() const { return selection_; }
    float getScreenFactor() const { return screen_factor_; }
    // The chunk of a node, filled or being filled; null when every chunk is
    // held by a node of this update.
    TerrainChunk* cacheChunkForNode(uint32_t node, bool touch);
    TerrainChunk* lookupChunk(uint32_t node) const { return cache_->lookup(static_cast<int32_t>(node)); }

    // The node's box laid over the fine field (the plain quadtree box without one).
    AABB nodeBox(uint32_t node) const;
    // Writes the node's 4489 vertices (when data is given) and reports their box and resolution.
    void fillChunkVertices(uint32_t node, uint8_t* data, AABB& box, bool& fullResolution) const;
    // The morph value the update writes into a chunk's parameters.
    static float morphValue(float parentExcess);

protected:
    // Lets every fill job finish before the chunks go.
    ~ChunkLODTerrain() override;

private:
    bool buildSharedIndexBuffer();
    float metric(uint32_t node, const AABB& box, const Point3D& eye) const;
    void addNode(uint32_t node, float parentExcess);
    void selectNodes(uint32_t node, const AbstractCamera& camera, float parentExcess);
    void selectNodesProgressive(uint32_t node, const AbstractCamera& camera, float parentExcess);
    // False when any of the four children is not ready yet.
    bool requestChildChunks(uint32_t node);
    void waitUntilReady(TerrainChunk& chunk);
    bool viewportSize(int& width, int& height) const;

    std::vector<ChunkSelection> selection_;
    std::vector<TerrainChunk*> visible_;
    ref_ptr<SlotCache<TerrainChunk>> cache_;
    std::unique_ptr<TerrainChunk[]> chunks_;
    AbstractHeightField* fine_ = nullptr;
    AbstractHeightField* coarse_ = nullptr;
    MemoryManager* memory_ = nullptr;
    float screen_factor_ = kDefaultScreenFactor;
    bool asynchronous_fill_ = true;
    bool progressive_selection_ = true;
    uint32_t update_count_ = 1;
    ref_ptr<IndexBuffer> shared_index_buffer_;
};

// Fills one chunk on the memory manager's stream thread; locking and
// unlocking run in its context pass on the main thread, where the filled box
// and the morph value are handed to the chunk.
class ChunkVertexBufferCalculator : public OneShotLoader {
public:
    ChunkVertexBufferCalculator(ChunkLODTerrain* terrain, TerrainChunk* chunk, uint32_t node);

    void streamedIOLoading() override {}
    void contextLocking() override;
    void streamedFilling() override;
    void contextUnlocking() override;

private:
    ChunkLODTerrain* terrain_;
    TerrainChunk* chunk_;
    uint32_t node_;
    uint8_t* data_ = nullptr;
    AABB box_;
    bool full_resolution_ = false;
};
