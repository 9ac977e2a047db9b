/*
 * Picks, per camera, which quadtree nodes to draw and keeps their vertices in pooled chunks that a
 * slot cache assigns to nodes. update() walks the tree from node 0 into a selection, then asks
 * cacheChunkForNode for each node's chunk, which is either filled on the spot or handed to a
 * ChunkVertexBufferCalculator job. Main thread and jobs meet at a chunk's atomic ready flag,
 * stored with release and read with acquire. The height fields are borrowed raw pointers, and
 * until setHeightFields has given a fine one the walk selects nothing.
 */
#include "Terrain/ChunkLODTerrain.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "Kernel/Intersection.h"
#include "Kernel/Log.h"
#include "Kernel/MemoryManageable.h"
#include "Kernel/MemoryManager.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectParams.h"
#include "Graphics/AbstractHeightField.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/gfx/TerrainVertexDescription.h"

namespace {

// The default window, for updates without a renderer to ask.
constexpr int kDefaultViewportWidth = 1280;
constexpr int kDefaultViewportHeight = 720;
// The root has no parent whose metric could exceed the threshold, so the walk starts with this
// excess; morphValue turns it into 0.5.
constexpr float kRootExcess = 1.0f;
constexpr float kFilledBoxLift = 0.3f;
constexpr const char* kLockLabel = "undefined";
// The layout is filled before any technique asks for it.
const VertexDescription* const kChunkLayout = terrainVertexDescription(true);

// Rows and columns start at -1 for the skirt ring, hence the + 1 on both. With kGridSide 67, (-1,
// -1) is vertex 0, (0, 0) is 68 and (65, 65) is 4488, the last one.
int vertexNumber(int row, int column) { return (row + 1) * ChunkLODTerrain::kGridSide + (column + 1); }

// Where a field's grid sits: its map coordinates of a box's corners, the map step per grid cell and its origin.
struct FieldFrame {
    // Null for a missing coarse field. sample() and inside() dereference it, so the caller must
    // check first.
    const AbstractHeightField* field = nullptr;
    float minX = 0, minZ = 0, stepX = 0, stepZ = 0, originX = 0, originZ = 0, spacing = 1;

    // Maps two opposite box corners into the field's fractional map coordinates and splits the
    // span into 64 steps. A node 128 samples wide gets stepX 2, so its vertices take every second
    // sample.
    FieldFrame(const AbstractHeightField* f, const AABB& box) : field(f) {
        if (field == nullptr) return;
        float maxX = 0, maxZ = 0;
        field->worldToMapF(box.GetMin().x, box.GetMin().z, minX, minZ);
        field->worldToMapF(box.GetMax().x, box.GetMax().z, maxX, maxZ);
        stepX = (maxX - minX) / ChunkLODTerrain::kGridCells;
        stepZ = (maxZ - minZ) / ChunkLODTerrain::kGridCells;
        spacing = field->getVertexSpacing();
        // The world position of map coordinate 0, which sample() uses to get back to world space.
        // 257 samples at spacing 2 around centre 0 give -256.
        originX = field->getCenter().x - static_cast<float>(field->getWidth() - 1) * spacing * 0.5f;
        originZ = field->getCenter().z - static_cast<float>(field->getHeight() - 1) * spacing * 0.5f;
    }
    // The height and world position at grid sample (cc, cr); clamped into the grid when asked.
    void sample(int cc, int cr, bool clamp, float& height, float& x, float& z) const {
        float mx = static_cast<float>(cc) * stepX + minX, mz = static_cast<float>(cr) * stepZ + minZ;
        if (clamp) {
            // x and z below are derived from the clamped position too, so vertices beyond the
            // border collapse onto it instead of stretching its height outwards.
            mx = std::clamp(mx, 0.0f, static_cast<float>(field->getWidth() - 1));
            mz = std::clamp(mz, 0.0f, static_cast<float>(field->getHeight() - 1));
        }
        height = field->getHeightPCF(mx, mz);
        x = mx * spacing + originX;
        z = mz * spacing + originZ;
    }
    // Keeps a margin of two samples on each side: in a field 1025 wide, mx may run from 2 up to,
    // but not including, 1023.
    bool inside(int cc, int cr) const {
        const float mx = static_cast<float>(cc) * stepX + minX, mz = static_cast<float>(cr) * stepZ + minZ;
        return mx >= 2.0f && mx < static_cast<float>(field->getWidth()) - 2.0f && mz >= 2.0f &&
               mz < static_cast<float>(field->getHeight()) - 2.0f;
    }
};

// Compares the distance of the centres with the sum of the half extents on each axis. Double
// precision is needed because invalidateCache passes heights of -FLT_MAX to FLT_MAX, whose
// difference overflows a float. Boxes that only touch count as overlapping.
bool boxesOverlap(const AABB& a, const AABB& b) {
    for (int i = 0; i < 3; ++i) {
        const double ca = 0.5 * (static_cast<double>(a.GetMin()[i]) + a.GetMax()[i]);
        const double cb = 0.5 * (static_cast<double>(b.GetMin()[i]) + b.GetMax()[i]);
        const double ea = 0.5 * (static_cast<double>(a.GetMax()[i]) - a.GetMin()[i]);
        const double eb = 0.5 * (static_cast<double>(b.GetMax()[i]) - b.GetMin()[i]);
        if (std::fabs(ca - cb) > ea + eb) return false;
    }
    return true;
}

void setMorph(TerrainChunk& chunk, float morph) {
    if (chunk.geometry) chunk.geometry->getEffectParams().Set(EffectParams::FLOAT_PARAM_4, morph);
}

}  // namespace

// The vertex grid is n + 3 on a side and the indices have 16 bits, so n can be at most 253, where
// 256 * 256 is exactly 65536. The ring included there are (n + 2)^2 - 4 = n * (n + 4) cells of six
// indices.
bool AbstractLODTerrain::buildCustomChunkIndices(IndexBuffer* buffer, int n) {
    if (buffer == nullptr || n < 1 || (n + 3) * (n + 3) > 65536) return false;
    if (!buffer->Allocate(static_cast<unsigned>(n * (n + 4) * 6))) return false;
    auto* out = static_cast<uint16_t*>(buffer->LockIndices());
    if (out == nullptr) return false;
    const int side = n + 1;
    for (int x = 0; x <= side; ++x) {
        for (int y = 0; y <= side; ++y) {
            // The ring's four corner cells are not part of the allocated count, so writing them
            // would run past the buffer.
            if ((x == 0 || x == side) && (y == 0 || y == side)) continue;
            const int d = y * (n + 3) + x;
            // The row stride is n + 3, so both triangles share the diagonal from d to d + n + 4.
            // buildSharedIndexBuffer cuts its cells along the other diagonal.
            const int quad[6] = {d, d + n + 4, d + 1, d + n + 3, d + n + 4, d};
            for (int k = 0; k < 6; ++k) *out++ = static_cast<uint16_t>(quad[k]);
        }
    }
    buffer->UnlockIndices();
    buffer->Upload(false);
    return true;
}

ChunkLODTerrain::ChunkLODTerrain() : cache_(new SlotCache<TerrainChunk>()), chunks_(new TerrainChunk[kPoolSize]) {
    // The engine's memory manager while one runs.
    memory_ = MemoryManageable::memory_manager_.load(std::memory_order_acquire);
    // Without a current renderer the chunks get no vertex buffer. cacheChunkForNode then computes
    // just their boxes, at once and without a job.
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (renderer != nullptr) buildSharedIndexBuffer();
    for (int i = 0; i < kPoolSize; ++i) {
        TerrainChunk& chunk = chunks_[i];
        if (renderer != nullptr) {
            chunk.vertex_buffer = renderer->createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "TerrainChunk", false, 2);
            if (chunk.vertex_buffer) {
                chunk.vertex_buffer->setVertexDescription(kChunkLayout);
                chunk.vertex_buffer->Allocate(kVertexCount);
                chunk.vertex_buffer->Upload(true);
            }
        }
        // All geometries share one index buffer, so every chunk must number its vertices the same
        // way.
        chunk.geometry = new GeoChunk();
        chunk.geometry->setVertices(chunk.vertex_buffer.get(), 0);
        chunk.geometry->setIndices(shared_index_buffer_.get());
        // The cache stores pointers into chunks_, an array that is never resized, so they hold as
        // long as the terrain does.
        cache_->addSlot(&chunk);
    }
}

ChunkLODTerrain::~ChunkLODTerrain() {
    // Fill jobs keep raw pointers to this terrain and to its chunks, so none may still run when
    // the members are destroyed.
    if (memory_ != nullptr) memory_->finishAllOneShots();
    // chunks_ is declared after cache_ and is therefore destroyed first; the cache is emptied
    // while the chunks still exist.
    cache_->clear();
}

bool ChunkLODTerrain::buildSharedIndexBuffer() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    shared_index_buffer_ = nullptr;
    if (renderer == nullptr) return false;
    shared_index_buffer_ = renderer->createIndexBuffer(IndexBuffer::USAGE_DEVICE, IndexBuffer::INDEX_16, 1, "");
    if (!shared_index_buffer_ || !shared_index_buffer_->Allocate(kSharedIndexCount)) return false;
    auto* out = static_cast<uint16_t*>(shared_index_buffer_->LockIndices());
    if (out == nullptr) return false;
    for (int x = 0; x <= kGridCells + 1; ++x) {
        for (int y = 0; y <= kGridCells + 1; ++y) {
            // Leaves out the four corners of the ring, as kSharedIndexCount expects: (66 * 66 - 4)
            // * 6 = 26112 indices.
            if ((x == 0 || x == kGridCells + 1) && (y == 0 || y == kGridCells + 1)) continue;
            const int v = y * kGridSide + x;
            const int quad[6] = {v, v + kGridSide, v + 1, v + kGridSide, v + kGridSide + 1, v + 1};
            for (int k = 0; k < 6; ++k) *out++ = static_cast<uint16_t>(quad[k]);
        }
    }
    shared_index_buffer_->UnlockIndices();
    shared_index_buffer_->Upload(false);
    return true;
}

void ChunkLODTerrain::setHeightFields(AbstractHeightField* fine, AbstractHeightField* coarse) {
    fine_ = fine;
    coarse_ = coarse;
    cache_->resetKeys();
    // A wider spacing lowers the threshold: 6.5 at spacing 1, 3.25 at spacing 2. A value given
    // through setThreshold before this call is overwritten.
    if (fine_ != nullptr && fine_->getVertexSpacing() > 0.0f)
        threshold_ = kThresholdSpacing / fine_->getVertexSpacing();
}

void ChunkLODTerrain::buildFromHeightFields(AbstractHeightField* grid, AbstractHeightField* panorama,
                                            const SurfaceFlagStorage<char>*) {
    setHeightFields(grid, panorama);
}

AABB ChunkLODTerrain::nodeBox(uint32_t node) const {
    const AABB plain = nodeBounds(node);
    // With fewer than two samples on a side the field spans nothing, and scaling by it would
    // flatten every box.
    if (fine_ == nullptr || fine_->getWidth() < 2 || fine_->getHeight() < 2) return plain;
    // The root spans the fine field, its larger side, around the field's centre.
    const float spacing = fine_->getVertexSpacing();
    // The larger side is used for both axes, so the boxes stay square and part of the root lies
    // beyond the shorter side of an oblong field.
    const float span = std::max(fine_->getWidth() - 1, fine_->getHeight() - 1) * spacing;
    const float scale = span / TERRAIN_WORLD_SIZE;
    const Point3D& c = fine_->getCenter();
    return AABB(Point3D(plain.GetMin().x * scale + c.x, plain.GetMin().y, plain.GetMin().z * scale + c.z),
                Point3D(plain.GetMax().x * scale + c.x, plain.GetMax().y, plain.GetMax().z * scale + c.z));
}

float ChunkLODTerrain::metric(uint32_t node, const AABB& box, const Point3D& eye) const {
    // The node's size in the field's units, so the metric does not change with the span.
    const AABB nominal = nodeBox(node);
    // The width comes from nodeBox and not from the box passed in, because a filled chunk's box
    // can be narrower where its vertices were clamped to the field.
    const float scale =
        (nominal.GetMax().x - nominal.GetMin().x) / (nodeBounds(node).GetMax().x - nodeBounds(node).GetMin().x);
    return nodeMetric(node, box, eye, screen_factor_) * scale;
}

// Falls linearly with the parent's excess over the threshold: 0 gives 1, 1 gives 0.5, and 2 or
// more gives 0.
float ChunkLODTerrain::morphValue(float parentExcess) { return std::clamp(1.0f - 0.5f * parentExcess, 0.0f, 1.0f); }

bool ChunkLODTerrain::viewportSize(int& width, int& height) const {
    width = kDefaultViewportWidth;
    height = kDefaultViewportHeight;
    // The screen in pixels times the viewport's fractions of it.
    if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) {
        width = static_cast<int>(static_cast<float>(renderer->getScreenWidth()) * renderer->getViewport().width);
        height = static_cast<int>(static_cast<float>(renderer->getScreenHeight()) * renderer->getViewport().height);
    }
    return width > 0 && height > 0;
}

void ChunkLODTerrain::update(const AbstractCamera* camera, float lodScale) {
    // A null camera leaves the last selection and visible list in place; the later exits have
    // already emptied both.
    if (camera == nullptr) return;
    selection_.clear();
    visible_.clear();
    // Must be raised before the selection, since cacheChunkForNode compares it with
    // touched_in_update to protect the chunks of the running update.
    ++update_count_;
    int width = 0, height = 0;
    if (!viewportSize(width, height)) return;
    if (!chunkScreenFactor(camera->getFOV(), width, height, lodScale, screen_factor_)) return;
    // Asynchronous fills need the progressive walk: the plain one would select nodes that are
    // still being filled, and the ready test below would leave holes there.
    if (asynchronous_fill_ || progressive_selection_) {
        selectNodesProgressive(0, *camera, kRootExcess);
    } else {
        selectNodes(0, *camera, kRootExcess);
    }
    // Deeper levels have higher node numbers, so the finest nodes claim their chunks first and a
    // coarse one may go without when the pool runs out.
    std::sort(selection_.begin(), selection_.end(),
              [](const ChunkSelection& a, const ChunkSelection& b) { return a.node > b.node; });
    for (const ChunkSelection& s : selection_) {
        TerrainChunk* chunk = cacheChunkForNode(s.node, true);
        if (chunk == nullptr) continue;
        // Written here on the main thread only; a job gives its chunk 1.0 when it hands it over.
        setMorph(*chunk, morphValue(s.parent_excess));
        if (chunk->ready.load(std::memory_order_acquire)) visible_.push_back(chunk);
    }
}

void ChunkLODTerrain::addNode(uint32_t node, float parentExcess) {
    // Once the limit is reached further nodes are dropped, so ground the walk reaches late is not
    // drawn.
    if (selection_.size() >= kMaxSelectedNodes) return;
    selection_.push_back(ChunkSelection{node, parentExcess});
}

// Takes a node whose metric is under the threshold, or a leaf, and otherwise visits all four
// children. With threshold 2.5 and metric 3.1 they get an excess of 0.6 and so a morph of 0.7. A
// node outside the frustum drops its whole subtree.
void ChunkLODTerrain::selectNodes(uint32_t node, const AbstractCamera& camera, float parentExcess) {
    if (fine_ == nullptr) return;
    const AABB box = nodeBox(node);
    if (camera.AABBInFrustum(box) == AbstractCamera::CULL_OUTSIDE) return;
    const float m = metric(node, box, camera.getPosition());
    if (m < threshold_ || isLeafNode(node)) {
        addNode(node, parentExcess);
        return;
    }
    uint32_t children[4];
    nodeChildren(node, children);
    for (uint32_t child : children) selectNodes(child, camera, m - threshold_);
}

void ChunkLODTerrain::selectNodesProgressive(uint32_t node, const AbstractCamera& camera, float parentExcess) {
    if (fine_ == nullptr) return;
    const AABB box = nodeBox(node);
    if (camera.AABBInFrustum(box) == AbstractCamera::CULL_OUTSIDE) return;
    const Point3D eye = camera.getPosition();
    float m = metric(node, box, eye);
    if (m < threshold_) {
        addNode(node, parentExcess);
        return;
    }
    // A filled chunk knows its real height range; one still being filled is judged by its node box.
    if (const TerrainChunk* chunk = lookupChunk(node);
        chunk != nullptr && chunk->ready.load(std::memory_order_acquire)) {
        m = metric(node, chunk->box, eye);
        if (m < threshold_) {
            addNode(node, parentExcess);
            return;
        }
    }
    // The leaf test must come first, as requestChildChunks asks the cache for all four children.
    // Until they are ready this node stays selected in their place.
    if (isLeafNode(node) || !requestChildChunks(node)) {
        addNode(node, parentExcess);
        return;
    }
    uint32_t children[4];
    nodeChildren(node, children);
    for (uint32_t child : children) selectNodesProgressive(child, camera, m - threshold_);
}

bool ChunkLODTerrain::requestChildChunks(uint32_t node) {
    uint32_t children[4];
    nodeChildren(node, children);
    bool ready = true;
    // The loop does not stop at the first child that is not ready: each call starts all missing
    // fills and marks all four as used in this update.
    for (uint32_t child : children) {
        const TerrainChunk* chunk = cacheChunkForNode(child, true);
        if (chunk == nullptr || !chunk->ready.load(std::memory_order_acquire)) ready = false;
    }
    return ready;
}

// Runs the memory manager's events until the job that still owns the chunk hands it over. The
// render context is given up around doEvents and taken back only if it was held on entry. Without
// a manager nothing could finish the job, so the loop ends.
void ChunkLODTerrain::waitUntilReady(TerrainChunk& chunk) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    while (!chunk.ready.load(std::memory_order_acquire)) {
        const bool held = renderer != nullptr && renderer->hasRenderContext();
        if (held) renderer->releaseRenderContext();
        if (memory_ != nullptr) memory_->doEvents();
        if (held) renderer->getRenderContext("begin - after cacheChunkForNode");
        if (memory_ == nullptr) break;
    }
}

TerrainChunk* ChunkLODTerrain::cacheChunkForNode(uint32_t node, bool touch) {
    // Keys are signed because -1 marks an empty slot.
    const int32_t key = static_cast<int32_t>(node);
    TerrainChunk* chunk = touch ? cache_->findAndTouch(key) : cache_->lookup(key);
    if (chunk != nullptr) {
        if (touch) chunk->touched_in_update = update_count_;
        return chunk;
    }
    // A chunk this update asked for already is not taken away again within it.
    const SlotCache<TerrainChunk>::Slot* tail = cache_->tail();
    // The tail speaks for the whole pool: if even that slot was asked for in this update, no other
    // is free and the caller must do without a chunk.
    if (tail == nullptr || (tail->value->touched_in_update == update_count_ && tail->key != -1)) return nullptr;
    int32_t oldKey = -1;
    chunk = cache_->acquireSlot(key, oldKey);
    if (chunk == nullptr) return nullptr;
    // A job may still be writing the slot's previous node. Its contextUnlocking also sets the box,
    // so the fields below may change only after it has ended.
    waitUntilReady(*chunk);
    chunk->box = nodeBox(node);
    chunk->node = node;
    chunk->touched_in_update = update_count_;
    if (asynchronous_fill_ && memory_ != nullptr && chunk->vertex_buffer) {
        // The job's constructor locks the buffer and clears ready, so the chunk already reads as
        // unfinished when it is returned.
        memory_->addOneShotLoader(new ChunkVertexBufferCalculator(this, chunk, node));
        return chunk;
    }
    uint8_t* data =
        chunk->vertex_buffer ? static_cast<uint8_t*>(chunk->vertex_buffer->LockVertices(kLockLabel)) : nullptr;
    AABB box;
    bool full = false;
    fillChunkVertices(node, data, box, full);
    if (data != nullptr) {
        chunk->vertex_buffer->UnlockVertices();
        chunk->vertex_buffer->Upload(false);
    }
    chunk->box = box;
    chunk->full_resolution = full;
    setMorph(*chunk, 1.0f);
    // The release store comes last: whoever reads true with acquire also sees the box and
    // resolution written above.
    chunk->ready.store(true, std::memory_order_release);
    return chunk;
}

// Runs on the stream thread for jobs, so it writes only through its arguments. Ring positions are
// clamped to the nearest edge vertex, which puts the skirt straight below the node's edge.
void ChunkLODTerrain::fillChunkVertices(uint32_t node, uint8_t* data, AABB& box, bool& fullResolution) const {
    box.Reset();
    fullResolution = false;
    if (fine_ == nullptr) return;
    const AABB bounds = nodeBox(node);
    const FieldFrame fine(fine_, bounds);
    const FieldFrame coarse(coarse_, bounds);
    fullResolution = fine.stepX <= 1.0f && fine.stepZ <= 1.0f;
    std::vector<float> heights(kVertexCount, 0.0f);
    for (int r = -1; r <= kGridCells + 1; ++r) {
        for (int c = -1; c <= kGridCells + 1; ++c) {
            const int cr = std::clamp(r, 0, kGridCells), cc = std::clamp(c, 0, kGridCells);
            const bool skirt = r < 0 || c < 0 || r > kGridCells || c > kGridCells;
            float h = 0, x = 0, z = 0;
            if (fine.inside(cc, cr)) {
                fine.sample(cc, cr, false, h, x, z);
            } else if (coarse_ != nullptr) {
                coarse.sample(cc, cr, false, h, x, z);
            } else {
                // Without a coarse field the fine one answers, clamped to its grid.
                fine.sample(cc, cr, true, h, x, z);
            }
            // The range test is negated so that a NaN height becomes 0 as well.
            if (!(h >= -kMaxAbsHeight && h <= kMaxAbsHeight)) h = 0.0f;
            // The skirt hangs deeper on coarser nodes: a step of 4 fine samples lowers it by 8.
            if (skirt) h -= 2.0f * fine.stepX;
            const int n = vertexNumber(r, c);
            heights[static_cast<size_t>(n)] = h;
            // The morph target is the vertex at the even grid position at or before this one.
            const int tr = std::clamp(2 * static_cast<int>(std::floor(r / 2.0f)) + 1, 0, kGridSide - 1);
            const int tc = std::clamp(2 * static_cast<int>(std::floor(c / 2.0f)) + 1, 0, kGridSide - 1);
            const float target = heights[static_cast<size_t>(tr * kGridSide + tc)];
            if (data != nullptr) {
                uint8_t* vertex = data + static_cast<size_t>(n) * kVertexBytes;
                const int32_t number = n;
                // A vertex is its height, its morph target and its number. x and z are not stored;
                // the number alone tells the vertex's place in the grid.
                std::memcpy(vertex, &h, 4);
                std::memcpy(vertex + 4, &target, 4);
                std::memcpy(vertex + 8, &number, 4);
            }
            // Skirt vertices count too, so the box reaches down to the lowered ring.
            box.ExpandBy(Point3D(x, h, z));
        }
    }
    box.GetMax().y += kFilledBoxLift;
}

void ChunkLODTerrain::invalidateCache(float minX, float minZ, float maxX, float maxZ) {
    const AABB rectangle(Point3D(minX, -FLT_MAX, minZ), Point3D(maxX, FLT_MAX, maxZ));
    std::vector<int32_t> dropped;
    // The keys are gathered first, so the walk over the slot list is finished before dropKey
    // alters the cache.
    for (const SlotCache<TerrainChunk>::Slot* s = cache_->head(); s != nullptr; s = s->next) {
        if (s->key != -1 && boxesOverlap(s->value->box, rectangle)) dropped.push_back(s->key);
    }
    for (int32_t key : dropped) cache_->dropKey(key);
}

std::list<uint32_t> ChunkLODTerrain::intersectRay(const Ray& ray) {
    std::list<uint32_t> hits;
    if (fine_ == nullptr) return hits;
    std::vector<uint32_t> pending{0};
    while (!pending.empty()) {
        const uint32_t node = pending.back();
        pending.pop_back();
        AABB box = nodeBox(node);
        if (!rayIntersectsAABB(ray, box)) continue;
        if (!isLeafNode(node)) {
            uint32_t children[4];
            nodeChildren(node, children);
            // Pushed last first, so the children are visited in order.
            for (int k = 3; k >= 0; --k) pending.push_back(children[k]);
            continue;
        }
        float lo = FLT_MAX, hi = -FLT_MAX;
        // Samples at every world unit from the box's low corner, whatever the field's spacing is.
        for (float x = box.GetMin().x; x <= box.GetMax().x; x += 1.0f) {
            for (float z = box.GetMin().z; z <= box.GetMax().z; z += 1.0f) {
                int mx = 0, mz = 0;
                fine_->worldToMap(x, z, mx, mz);
                // Negative map positions are raised to 0 before the cast, which would turn -1 into
                // a huge unsigned index.
                const float h =
                    fine_->getHeightAt(static_cast<uint32_t>(std::max(mx, 0)), static_cast<uint32_t>(std::max(mz, 0)));
                lo = std::min(lo, h);
                hi = std::max(hi, h);
            }
        }
        if (lo > hi) continue;
        box.GetMin().y = lo;
        box.GetMax().y = hi;
        if (rayIntersectsAABB(ray, box)) hits.push_back(node);
    }
    return hits;
}

ChunkVertexBufferCalculator::ChunkVertexBufferCalculator(ChunkLODTerrain* terrain, TerrainChunk* chunk, uint32_t node)
    : OneShotLoader("ChunkVertexBufferCalculator", true, 1, 100), terrain_(terrain), chunk_(chunk), node_(node) {
    // Locks on the thread that creates the job, so streamedFilling finds the memory ready; the
    // lock lasts until contextUnlocking. The chunk must own a vertex buffer, which
    // cacheChunkForNode checks.
    data_ = static_cast<uint8_t*>(chunk_->vertex_buffer->LockVertices(kLockLabel));
    chunk_->ready.store(false, std::memory_order_release);
}

void ChunkVertexBufferCalculator::contextLocking() { chunk_->ready.store(false, std::memory_order_release); }

void ChunkVertexBufferCalculator::streamedFilling() {
    // Only the locked memory and this job's own box are written off the main thread.
    terrain_->fillChunkVertices(node_, data_, box_, full_resolution_);
}

// The vertices are uploaded and the box is in place before ready is stored, because update() lists
// a chunk for drawing as soon as it reads true.
void ChunkVertexBufferCalculator::contextUnlocking() {
    if (data_ != nullptr) {
        chunk_->vertex_buffer->UnlockVertices();
        chunk_->vertex_buffer->Upload(false);
    }
    chunk_->box = box_;
    chunk_->full_resolution = full_resolution_;
    if (chunk_->geometry) chunk_->geometry->getEffectParams().Set(EffectParams::FLOAT_PARAM_4, 1.0f);
    chunk_->ready.store(true, std::memory_order_release);
}
