/*
 * Hands out ground textures per quadtree node and schedules their rendering. A lookup climbs from
 * the wanted node towards the root until it meets a finished one, giving missing nodes a slot and
 * a place in queue_ where it can. createRenderJobs later picks from that queue, adds a colour and
 * a height job to the scene and marks the node ready. Both sides meet in current_frame_: lookups
 * stamp nodes with it, and selection drops queued nodes whose stamp is old. createCache must
 * succeed before a lookup can return textures.
 */
#include "Terrain/TerrainTextureCache.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Kernel/Point2D.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/RGBA_float.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "Renderer/Texture.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/Scene3D.h"
#include "Graphics/gfx/LightScene.h"
#include "Graphics/gfx/RenderjobEngine.h"
#include "Terrain/ChunkLODTerrain.h"

namespace {

// The registry makes the shared tools on first use.
EffectTools* effectTools() {
    // The second read can still give null, so both callers test the result before using it.
    if (Effect::Tools() == nullptr) gfx::GetNumEffects();
    return Effect::Tools();
}

// Without a current graphics engine the answer is false. createCache asks once and keeps the
// result in deferred_, so a later change of render mode has no effect on the cache until
// createCache runs again.
bool deferredMode() {
    GraphicsEngine* graphics = GraphicsEngine::current();
    return graphics != nullptr && graphics->getRenderMode() == RENDER_MODE_DEFERRED;
}

// Returns an empty reference after logging when the target cannot be made; createCache then gives
// up as a whole.
ref_ptr<AbstractRenderTarget> createTarget(AbstractRenderer* renderer, const char* name, unsigned size, int textures,
                                           bool deferred) {
    RenderTargetDesc desc(name);
    desc.has_depth = false;
    desc.num_textures = textures;
    desc.width = desc.height = size;
    desc.resolve = true;
    desc.reserved3 = deferred ? 1 : 0;
    desc.target = Texture::TARGET_RENDER_COLOR;
    desc.color_format = Texture::FORMAT_RGBA8;
    desc.depth_format = Texture::FORMAT_DEPTH32;
    desc.multisample = 0;
    ref_ptr<AbstractRenderTarget> target = renderer->createRenderTarget();
    if (!target || !target->create(desc)) {
        LOG_ERROR(Log::GFX, std::string("the render target \"") + name + "\" of " + std::to_string(textures) +
                                " textures of " + std::to_string(size) + " texels could not be created");
        return {};
    }
    return target;
}

// Each slot needs a colour texture of its own because the colour render target is shared by all
// slots and its content is copied out after a node is drawn. Height needs no such texture, as the
// height target holds one per slot.
ref_ptr<ManagedTexture2> createColorTexture(ResourceEngine* resources, unsigned size) {
    TextureDesc desc(TerrainTextureCache::kColorTextureName);
    desc.width = desc.height = size;
    desc.format = Texture::FORMAT_RGBA8;
    desc.num_levels = TerrainTextureCache::kColorMipLevels;
    desc.target = Texture::TARGET_RENDER_COLOR;
    ref_ptr<Texture2> texture = resources->createRawTexture(desc);
    if (!texture) return {};
    return ref_ptr<ManagedTexture2>(new ManagedTexture2(ref_ptr<Texture>(texture)));
}

ref_ptr<ManagedTexture2> createDebugTexture(ResourceEngine* resources, uint32_t argb) {
    constexpr uint32_t n = TerrainTextureCache::kDebugTextureSize;
    // The descriptor below only points into this vector, which dies when the function returns, so
    // the pixel data must not be read after that. For 16 by 16 texels the row pitch is 64 bytes
    // and the size 1024.
    std::vector<uint32_t> texels(n * n, argb);
    TextureDesc desc(TerrainTextureCache::kDebugTextureName);
    desc.width = desc.height = n;
    desc.format = Texture::FORMAT_RGBA8_DEFAULT;
    desc.levels[0].row_pitch = static_cast<int32_t>(n * 4);
    desc.levels[0].data = texels.data();
    desc.levels[0].size = static_cast<int32_t>(texels.size() * 4);
    ref_ptr<Texture2> texture = resources->createRawTexture(desc);
    if (!texture) return {};
    return ref_ptr<ManagedTexture2>(new ManagedTexture2(ref_ptr<Texture>(texture)));
}

// The ground plane is x and z, so the rectangle's y holds a world z and its w the z extent. A box
// from (-64, 0, 32) to (0, 50, 96) gives (-64, 32, 64, 64).
Point4D rectOf(const AABB& box) {
    const Point3D& mn = box.GetMin();
    const Point3D& mx = box.GetMax();
    return Point4D(mn.x, mn.z, mx.x - mn.x, mx.z - mn.z);
}

// Compares the distance of the centres with half the summed extents on each axis. Touching counts:
// spans 0 to 64 and 64 to 128 have centres 64 apart and a limit of (64 + 64) * 0.5 = 64, so a
// change in one node also reaches neighbours that share its edge.
bool overlaps(const AABB& a, const AABB& b) {
    const Point3D ca = a.GetCenter(), cb = b.GetCenter();
    const Point3D sa = a.GetMax() - a.GetMin(), sb = b.GetMax() - b.GetMin();
    return std::abs(ca.x - cb.x) <= (sa.x + sb.x) * 0.5f && std::abs(ca.y - cb.y) <= (sa.y + sb.y) * 0.5f &&
           std::abs(ca.z - cb.z) <= (sa.z + sb.z) * 0.5f;
}

// Both ends are inclusive, so a point on the edge between two nodes lies in both.
bool contains(const AABB& box, const Point3D& p) {
    const Point3D& mn = box.GetMin();
    const Point3D& mx = box.GetMax();
    return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
}

// Null for an empty reference and also when the wrapped texture is not a Texture2;
// createRenderJobForBound skips the copy for a null colour texture.
Texture2* asTexture2(const ref_ptr<ManagedTexture2>& managed) {
    if (!managed) return nullptr;
    return dynamic_cast<Texture2*>(managed->getTexture().get());
}

}  // namespace

BatchCamera::BatchCamera() : AbstractCamera("BatchCamera") { fov_ = kFieldOfView; }

// The job does not own lit: the node's destructor deletes it, so the node has to outlive the time
// in which the job can be asked for its handle.
CamFromBoundSceneRenderJob::CamFromBoundSceneRenderJob(const AABB& bound, float texelOffset, LitObjectHandle* lit)
    : bound_(bound), texel_offset_(texelOffset), lit_(lit) {}

CamFromBoundSceneRenderJob::~CamFromBoundSceneRenderJob() {
    // Only while a cache job plays is its lit handle published.
    EffectTools* tools = effectTools();
    // Compare before clearing: a later cache job may have published itself in the meantime, and
    // its entry has to stay.
    if (tools != nullptr && tools->getTerrainCacheJob() == this) tools->setTerrainCacheJob(nullptr);
}

// Places the camera over the middle of the box, looking down the y axis, and fits an orthographic
// volume to it. Both half extents come from the x width, so the box must be square in x and z to
// be covered exactly. With a lift of 1000, near 1 and far 2000, heights from 999 above to 1000
// below the box's centre are inside the volume.
void CamFromBoundSceneRenderJob::cameraFromBound(const AABB& bound, float texelOffset, AbstractRenderer* renderer,
                                                 matrix_t& view, matrix_t& projection) {
    const Point3D& mn = bound.GetMin();
    const Point3D& mx = bound.GetMax();
    // The offset arrives as a fraction of the box width and becomes world units here. It shifts
    // the camera and also widens the half extent e.
    const float o = (mx.x - mn.x) * texelOffset;
    const float h = (mx.x - mn.x) * 0.5f;
    const float rows[4][3] = {{1.0f, 0.0f, 0.0f},
                              {0.0f, 0.0f, -1.0f},
                              {0.0f, 1.0f, 0.0f},
                              {(mn.x + mx.x) * 0.5f + o, (mn.y + mx.y) * 0.5f + kCameraLift, (mn.z + mx.z) * 0.5f + o}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) view(r, c) = rows[r][c];

    const float e = h + o;
    if (renderer != nullptr && renderer->getProjectionMatrix() != nullptr) {
        // A copy, not the pointer, because setOrtho replaces the matrix the renderer holds.
        // Putting the copy back afterwards leaves the renderer's projection as it was found.
        const matrix_t saved = *renderer->getProjectionMatrix();
        renderer->setOrtho(-e, e, -e, e, kNear, kFar);
        projection = *renderer->getProjectionMatrix();
        renderer->setProjectionMatrix(&saved);
    } else {
        projection.makeOrthoDX(-e, e, e, -e, kNear, kFar);
    }
}

// Poses the camera when the job is prepared, not when it is queued, because all colour jobs share
// one camera and all height jobs another. The frustum is computed last since it depends on the
// matrices set just before.
void CamFromBoundSceneRenderJob::prepare(AbstractRenderer* renderer) {
    cameraFromBound(bound_, texel_offset_, renderer, camera_matrix_, projection_);
    if (camera_) {
        camera_->SetCameraMatrix(camera_matrix_);
        camera_->SetProjectionMatrix(projection_);
        camera_->CalculateFrustumFromProjectionMatrix();
    }
}

// From here until the job is destroyed, or another cache job executes, the effect tools lead to
// this job and through it to its lit handle.
void CamFromBoundSceneRenderJob::execute(AbstractRenderer*) {
    EffectTools* tools = effectTools();
    if (tools != nullptr) tools->setTerrainCacheJob(this);
}

// The handle starts with an empty box; createRenderJobs gives it the node's real box before the
// jobs are queued.
TerrainTextureNode::TerrainTextureNode() {
    LightScene* lights = LightScene::getInstance();
    lit = lights != nullptr ? lights->createLitObjectHandle(AABB()) : nullptr;
    // Lit handles switched off still leave the node a handle of its own.
    if (lit == nullptr) lit = new LitObjectHandle;
}

TerrainTextureNode::~TerrainTextureNode() { delete lit; }

TerrainTextureCache::TerrainTextureCache() : color_camera_(new BatchCamera()), height_camera_(new BatchCamera()) {}

TerrainTextureCache::~TerrainTextureCache() {
    releaseCache();
    debug_red_ = nullptr;
    debug_blue_ = nullptr;
    color_camera_ = nullptr;
    height_camera_ = nullptr;
    queue_.clear();
    color_target_ = nullptr;
    height_target_ = nullptr;
}

// Builds all slots or none: the first failure ends the loop, and releaseCache then drops whatever
// was already made. The requested sizes and use_parent_ are stored first, so their getters report
// the new values even after a failure.
bool TerrainTextureCache::createCache(unsigned int count, unsigned int colorSize, unsigned int heightSize,
                                      bool useParent) {
    color_size_ = colorSize;
    height_size_ = heightSize;
    use_parent_ = useParent;
    // The old nodes must go first, since the loop below appends to nodes_ and adds slots without
    // looking for existing ones.
    if (hasCache()) releaseCache();
    if (count == 0 || colorSize == 0 || heightSize == 0) {
        LOG_ERROR(Log::GFX, "a terrain texture cache of " + std::to_string(count) + " slots of " +
                                std::to_string(colorSize) + " and " + std::to_string(heightSize) +
                                " texels cannot be made");
        return false;
    }
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (renderer == nullptr || resources == nullptr) {
        LOG_ERROR(Log::GFX, "the terrain texture cache needs a renderer and a resource engine");
        return false;
    }
    deferred_ = deferredMode();
    // The colour target has three textures in deferred mode and one otherwise.
    // createRenderJobForBound copies out texture 0, and in deferred mode texture 1 as well.
    color_target_ = createTarget(renderer, kColorTargetName, colorSize, deferred_ ? 3 : 1, deferred_);
    // The slot count is the number of textures here: slot i draws its height straight into texture
    // i.
    height_target_ = createTarget(renderer, kHeightTargetName, heightSize, static_cast<int>(count), false);
    bool ok = color_target_ && height_target_;
    for (unsigned i = 0; ok && i < count; ++i) {
        TerrainTextureNode* node = new TerrainTextureNode();
        // Goes into nodes_ before its textures are checked, so that releaseCache also frees a node
        // that was only half built.
        nodes_.push_back(node);
        node->color = createColorTexture(resources, colorSize);
        if (deferred_) node->color2 = createColorTexture(resources, colorSize);
        ref_ptr<Texture2> height = height_target_->getTexture(static_cast<int>(i));
        if (height) node->height = new ManagedTexture2(ref_ptr<Texture>(height));
        node->slot = static_cast<int32_t>(i);
        ok = node->color && node->height && (!deferred_ || node->color2);
        // Only complete nodes become slots, so a lookup never meets one without its textures.
        if (ok) addSlot(node);
    }
    if (ok) {
        debug_red_ = createDebugTexture(resources, 0xFFFF0000u);
        debug_blue_ = createDebugTexture(resources, 0xFF0000FFu);
        ok = debug_red_ && debug_blue_;
    }
    if (!ok) {
        LOG_ERROR(Log::GFX, "the terrain texture cache of " + std::to_string(count) + " slots could not be made");
        releaseCache();
        return false;
    }
    return true;
}

void TerrainTextureCache::deleteNodes() {
    for (TerrainTextureNode* node : nodes_) {
        // The height texture belongs to the render target.
        if (node->height) node->height->clearTexture();
        delete node;
    }
    nodes_.clear();
}

// The slot list and queue_ point at the nodes that deleteNodes frees, so both are emptied right
// after it and must not be walked in between. Setting the frame back to 0 matches the zero stamps
// of newly made nodes.
void TerrainTextureCache::releaseCache() {
    deleteNodes();
    clear();
    queue_.clear();
    current_frame_ = 0;
    color_target_ = nullptr;
    height_target_ = nullptr;
    debug_red_ = nullptr;
    debug_blue_ = nullptr;
}

bool TerrainTextureCache::isQueued(const TerrainTextureNode* node) const {
    return std::find(queue_.begin(), queue_.end(), node) != queue_.end();
}

// Keeps a node in the queue at most once, however many chunks ask for it in a frame, so that it is
// not rendered twice.
void TerrainTextureCache::enqueue(TerrainTextureNode* node) {
    if (!isQueued(node)) queue_.push_back(node);
}

// Also refreshes the request stamp, without which chooseNextNode would drop the node. The front
// place decides only between nodes of equal extent, because the selection sorts by extent first.
void TerrainTextureCache::moveToQueueFront(TerrainTextureNode* node) {
    queue_.remove(node);
    node->last_request_frame = current_frame_;
    queue_.push_front(node);
}

// Clears needs_render too, so a caller that recycles the node has to set the flag again after this
// call, not before.
void TerrainTextureCache::dequeue(TerrainTextureNode* node) {
    queue_.remove(node);
    node->needs_render = 0;
}

// Binds the slot at the tail of the list to node n and queues it for rendering. It leaves
// last_request_frame alone; the lookup that called it must stamp the node, or the next selection
// would drop it from the queue.
TerrainTextureNode* TerrainTextureCache::takeSlot(unsigned int n) {
    const Slot* last = tail();
    if (last == nullptr) return nullptr;
    // A slot whose textures went out this frame is still being drawn from.
    const TerrainTextureNode* lru = last->value;
    // The used_frames test matters because stamps start at 0: in frame 0 a slot that was never
    // handed out would otherwise look as if it had been used just now. A key of -1 means the slot
    // has no node yet, so it is free to take.
    if (last->key != -1 && lru->used_frames > 0 && lru->last_used_frame == current_frame_) return nullptr;
    int32_t oldKey = -1;
    TerrainTextureNode* node = acquireSlot(static_cast<int32_t>(n), oldKey);
    if (node == nullptr) return nullptr;
    // A recycled slot may still be queued on behalf of its former node. It has to leave the queue
    // before the flags are set, as dequeue resets needs_render.
    if (isQueued(node)) dequeue(node);
    node->needs_render = 1;
    node->invalid = 0;
    node->invalid_age = 0;
    node->used_frames = 0;
    node->box = nodeBounds(n);
    node->rect = rectOf(node->box);
    enqueue(node);
    return node;
}

TerrainTextureNode* TerrainTextureCache::findOrTakeSlot(unsigned int n) {
    TerrainTextureNode* node = findAndTouch(static_cast<int32_t>(n));
    if (node != nullptr) return node;
    // Only misses count towards the limit. The old value is compared, so 10000 misses pass and the
    // next one gets null, until createRenderJobs with a budget above zero resets the counter.
    if (new_slot_requests_++ >= kMaxNewSlotRequestsPerFrame) return nullptr;
    return takeSlot(n);
}

// Fills the outputs and records the use. used_frames counts frames, not calls: three requests in
// one frame raise it by one. The test for zero covers a recycled slot whose old stamp happens to
// equal the current frame. The new stamp is what makes takeSlot refuse the slot for the rest of
// the frame.
void TerrainTextureCache::setReadyOutputs(TerrainTextureNode* node, ref_ptr<ManagedTexture2>& color,
                                          ref_ptr<ManagedTexture2>& color2, ref_ptr<ManagedTexture2>& height,
                                          Point4D& rect, LitObjectHandle** lit, int& usedFrames) {
    rect = node->rect;
    color = node->color;
    color2 = node->color2;
    height = node->height;
    if (lit != nullptr) *lit = node->lit;
    if (node->last_used_frame != current_frame_ || node->used_frames == 0) ++node->used_frames;
    usedFrames = static_cast<int>(node->used_frames);
    node->last_used_frame = current_frame_;
}

bool TerrainTextureCache::getTexturesForChunk(TerrainChunk* chunk, ref_ptr<ManagedTexture2>& color,
                                              ref_ptr<ManagedTexture2>& color2, ref_ptr<ManagedTexture2>& third,
                                              ref_ptr<ManagedTexture2>& height, Point4D& rect,
                                              ref_ptr<ManagedTexture2>& parentHeight, Point4D& parentRect,
                                              LitObjectHandle** lit, int& usedFrames) {
    if (chunk == nullptr) {
        // Only colour and height are cleared; the other outputs keep what the caller passed in,
        // here and in the two lookups below when they return false.
        color = height = nullptr;
        return false;
    }
    return getTexturesForChunkNode(chunk->node, color, color2, third, height, rect, parentHeight, parentRect, lit,
                                   usedFrames);
}

// Tries the node itself first and, if it is not ready, leaves the climb through its ancestors to
// getTexturesForNode. Requests are counted here alone, so one call adds one to requests_ however
// far it climbs.
bool TerrainTextureCache::getTexturesForChunkNode(unsigned int chunkNode, ref_ptr<ManagedTexture2>& color,
                                                  ref_ptr<ManagedTexture2>& color2, ref_ptr<ManagedTexture2>& third,
                                                  ref_ptr<ManagedTexture2>& height, Point4D& rect,
                                                  ref_ptr<ManagedTexture2>& parentHeight, Point4D& parentRect,
                                                  LitObjectHandle** lit, int& usedFrames) {
    uint32_t n = chunkNode;
    // With use_parent_ a chunk draws from its parent's textures, so the four children of a node
    // share one slot. The root has no parent and keeps its own number.
    if (use_parent_ && n > 0) n = nodeParent(n);
    ++requests_;
    TerrainTextureNode* node = findOrTakeSlot(n);
    if (node != nullptr) {
        node->last_request_frame = current_frame_;
        if (node->needs_render) {
            // Needed for a node that kept its slot but was dropped from the queue by an earlier
            // selection; for one still queued it changes nothing.
            enqueue(node);
        } else {
            // The parent is only looked up, not given a slot. If it has none or is not rendered
            // yet, the node's own height texture and rectangle stand in, so parentHeight and
            // parentRect still describe a matching pair.
            const TerrainTextureNode* parent = n > 0 ? lookup(static_cast<int32_t>(nodeParent(n))) : nullptr;
            const bool parentReady = parent != nullptr && !parent->needs_render;
            parentHeight = parentReady ? parent->height : node->height;
            parentRect = parentReady ? parent->rect : node->rect;
            // A node's first hand-out in a frame is a unique request.
            if (node->last_used_frame != current_frame_ || node->used_frames == 0) ++unique_requests_;
            // Must come after the unique-request test, because it changes both values that test
            // reads.
            setReadyOutputs(node, color, color2, height, rect, lit, usedFrames);
            return true;
        }
    }
    if (n > 1)
        return getTexturesForNode(nodeParent(n), color, color2, third, height, rect, parentHeight, parentRect, lit,
                                  usedFrames);
    // Nothing on the path is ready, so this last node, which could serve everything below it, goes
    // ahead of others of its size.
    if (node != nullptr) moveToQueueFront(node);
    color = height = nullptr;
    return false;
}

// Climbs until a ready node is found. Missing nodes passed on the way are stamped and queued too,
// so later requests for the same area find a nearer ancestor ready. On success the parent outputs
// are the found node's own height and rectangle, without looking one level further up.
bool TerrainTextureCache::getTexturesForNode(unsigned int n, ref_ptr<ManagedTexture2>& color,
                                             ref_ptr<ManagedTexture2>& color2, ref_ptr<ManagedTexture2>&,
                                             ref_ptr<ManagedTexture2>& height, Point4D& rect,
                                             ref_ptr<ManagedTexture2>& parentHeight, Point4D& parentRect,
                                             LitObjectHandle** lit, int& usedFrames) {
    for (;;) {
        TerrainTextureNode* node = findOrTakeSlot(n);
        if (node != nullptr && !node->needs_render) {
            setReadyOutputs(node, color, color2, height, rect, lit, usedFrames);
            parentHeight = node->height;
            parentRect = node->rect;
            return true;
        }
        // The node can be null when the tail slot was already handed out this frame or the limit
        // of new slots is reached; the climb goes on without it.
        if (node != nullptr) {
            node->last_request_frame = current_frame_;
            enqueue(node);
        }
        if (n > 1) {
            n = nodeParent(n);
            continue;
        }
        if (node != nullptr) moveToQueueFront(node);
        color = height = nullptr;
        return false;
    }
}

// Only marks the nodes. Their old textures are still handed out until chooseNextNode picks them
// for a refresh, which it does when no queued node is waiting. Slots whose box is not valid are
// passed over.
void TerrainTextureCache::invaldiateBound(const AABB& box) {
    for (const Slot* s = head(); s != nullptr; s = s->next) {
        TerrainTextureNode* node = s->value;
        if (node->box.IsValid() && overlaps(node->box, box)) node->invalid = 1;
    }
}

void TerrainTextureCache::invaldiateBound(const Point3D& point) {
    for (const Slot* s = head(); s != nullptr; s = s->next) {
        TerrainTextureNode* node = s->value;
        if (node->box.IsValid() && contains(node->box, point)) node->invalid = 1;
    }
}

// Does nothing for a node that already has a slot, rendered or not. The request stamp holds for
// the current frame only: a node cached ahead in frame 7 and not picked by that frame's
// createRenderJobs is dropped in frame 8 unless a lookup asks for it.
void TerrainTextureCache::preCacheNode(unsigned int n) {
    if (lookup(static_cast<int32_t>(n)) != nullptr) return;
    int32_t oldKey = -1;
    TerrainTextureNode* node = acquireSlot(static_cast<int32_t>(n), oldKey);
    if (node == nullptr) return;
    if (isQueued(node)) dequeue(node);
    node->box = nodeBounds(n);
    node->rect = rectOf(node->box);
    node->last_request_frame = current_frame_;
    node->needs_render = 1;
    node->invalid = 0;
    node->invalid_age = 0;
    node->used_frames = 0;
    enqueue(node);
}

// Queued nodes come first, as a chunk has to borrow an ancestor's textures while they are missing.
// Only with an empty queue is an invalid node chosen, since its old textures can still be drawn.
TerrainTextureNode* TerrainTextureCache::chooseNextNode() {
    if (!queue_.empty()) {
        // Nodes nobody asked for since the last selection wait for their next request.
        queue_.remove_if([this](const TerrainTextureNode* node) { return node->last_request_frame < current_frame_; });
        if (!queue_.empty()) {
            std::vector<TerrainTextureNode*> sorted(queue_.begin(), queue_.end());
            // Largest z extent first, because a coarse node can stand in for many missing ones.
            // Stability keeps the queue order among equals: extents 64, 256, 64 become 256
            // followed by the two 64s in their old order. The first is taken and the rest go back
            // sorted.
            std::stable_sort(
                sorted.begin(), sorted.end(),
                [](const TerrainTextureNode* a, const TerrainTextureNode* b) { return a->rect.w > b->rect.w; });
            queue_.assign(sorted.begin() + 1, sorted.end());
            return sorted.front();
        }
    }
    TerrainTextureNode* chosen = nullptr;
    for (const Slot* s = head(); s != nullptr; s = s->next) {
        TerrainTextureNode* node = s->value;
        if (!node->invalid) continue;
        // Every invalid slot ages at each pass, even one not drawn this frame and so not eligible.
        // When it comes into use again its higher age puts it ahead; on equal ages the one nearer
        // the head of the list wins.
        ++node->invalid_age;
        if ((chosen == nullptr || node->invalid_age > chosen->invalid_age) && node->last_used_frame == current_frame_)
            chosen = node;
    }
    return chosen;
}

// Renders one node and calls itself for the rest of the budget. Each path that ends the recursion
// advances current_frame_, and the successful path leaves that to the nested call, hence one step
// in total. With budget 3 and two nodes to render, the third selection finds nothing, advances the
// frame and the result is 1 + 1 + 0 = 2.
int TerrainTextureCache::createRenderJobs(unsigned int budget) {
    if (budget == 0) {
        ++current_frame_;
        return 0;
    }
    requests_ = unique_requests_ = new_slot_requests_ = 0;
    TerrainTextureNode* node = chooseNextNode();
    if (node == nullptr) {
        ++current_frame_;
        return 0;
    }
    LightScene* lights = LightScene::getInstance();
    // A slot changes its ground area when it is recycled, so the lit handle has to follow the box
    // before the jobs use it.
    if (lights != nullptr) lights->updateLitObjectHandleBound(node->lit, node->box);
    if (!createRenderJobForBound(node->box, node->slot, node->lit, asTexture2(node->color), nullptr,
                                 deferred_ ? asTexture2(node->color2) : nullptr, nullptr)) {
        // Not rendered: it stays wanted and rejoins the queue at its next request.
        node->needs_render = 1;
        ++current_frame_;
        return 0;
    }
    // Ready means that the jobs are queued, not that they have run. Lookups hand the textures out
    // from now on, which relies on the jobs being played before anything draws with them.
    node->needs_render = 0;
    node->invalid = 0;
    node->invalid_age = 0;
    return 1 + createRenderJobs(budget - 1);
}

// Draws the box twice: colour into the shared target, then copied to the node's textures, and
// height directly into the slot's own texture. The unnamed texture parameters are ignored. A null
// scene or target is reported before either job is created.
bool TerrainTextureCache::createRenderJobForBound(const AABB& box, int slot, LitObjectHandle* lit, Texture2* color,
                                                  Texture2*, Texture2* color2, Texture2*) {
    GraphicsEngine* graphics = GraphicsEngine::current();
    Scene3D* scene = graphics != nullptr ? graphics->getScene3D() : nullptr;
    if (scene == nullptr || !color_target_ || !height_target_) {
        LOG_ERROR(Log::GFX, "a terrain texture cache job cannot be queued without a scene and the cache's targets");
        return false;
    }
    CamFromBoundSceneRenderJob* colorJob = new CamFromBoundSceneRenderJob(box, 0.0f, lit);
    colorJob->target_ = color_target_;
    colorJob->color_index_ = 0;
    colorJob->kind_ = SceneRenderJob::KIND_TERRAIN_COLOR_CACHE;
    colorJob->bounds_ = box;
    colorJob->clear_ = true;
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::copy(black, black + 4, colorJob->clear_color_);
    colorJob->resolve_ = false;
    colorJob->z_prepass_ = false;
    colorJob->camera_ = ref_ptr<AbstractCamera>(color_camera_.get());
    // These are whatever matrices the shared camera holds at the moment; the job's prepare
    // replaces them with ones fitted to its box.
    colorJob->camera_matrix_ = color_camera_->GetCameraMatrix();
    colorJob->projection_ = color_camera_->GetProjectionMatrix();
    scene->addRenderJob(colorJob, Scene3D::RJS_DEFAULT);

    // Half a height texel as a fraction of the box width. With 128 texels it is 0.5 / 128 =
    // 0.00390625, which cameraFromBound turns into 0.25 world units for a box 64 wide, where a
    // texel covers 0.5.
    const float texel = height_size_ > 0 ? 0.5f / static_cast<float>(height_size_) : 0.0f;
    CamFromBoundSceneRenderJob* heightJob = new CamFromBoundSceneRenderJob(box, texel, lit);
    heightJob->target_ = height_target_;
    // Must be the node's slot number, since node->height wraps the target's texture of the same
    // index.
    heightJob->color_index_ = slot;
    heightJob->kind_ = SceneRenderJob::KIND_TERRAIN_HEIGHT_CACHE;
    heightJob->bounds_ = box;
    heightJob->clear_ = true;
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    std::copy(green, green + 4, heightJob->clear_color_);
    heightJob->z_prepass_ = false;
    heightJob->camera_ = ref_ptr<AbstractCamera>(height_camera_.get());
    heightJob->camera_matrix_ = height_camera_->GetCameraMatrix();
    heightJob->projection_ = height_camera_->GetProjectionMatrix();
    scene->addRenderJob(heightJob, Scene3D::RJS_DEFAULT);

    RenderjobEngine* jobs = dynamic_cast<RenderjobEngine*>(graphics->getRenderjobEngine());
    if (jobs == nullptr) {
        LOG_ERROR(Log::GFX, "the terrain texture cache's colour cannot be copied without the render-job engine");
        return true;
    }
    if (color != nullptr) jobs->processTextureMipMapUpdate(color_target_->getTexture(0), ref_ptr<Texture2>(color));
    if (deferred_ && color2 != nullptr)
        jobs->processTextureMipMapUpdate(color_target_->getTexture(1), ref_ptr<Texture2>(color2));
    return true;
}

void TerrainTextureCache::renderDebugStructur(const Point3D& viewer) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (renderer == nullptr) return;
    // Maps an offset from the viewer to pixels: -1024 gives 0, 0 gives 360 and 1024 gives 720, so
    // the map is a 720 pixel square with the viewer in its middle.
    auto screen = [](float v) { return (v / 1024.0f + 1.0f) * 360.0f; };
    for (const Slot* s = head(); s != nullptr; s = s->next) {
        const TerrainTextureNode* node = s->value;
        const float dx = node->rect.x - viewer.x;
        const float dz = node->rect.y - viewer.z;
        const float x0 = screen(dx), z0 = screen(dz);
        const float x1 = screen(dx + node->rect.z), z1 = screen(dz + node->rect.w);
        // Fades from green to red over 100 frames: used this frame gives t = 1, 50 frames ago 0.5,
        // 100 or more 0 after the clamp. Both counters become floats before the subtraction
        // because an unsigned difference would wrap round.
        float t = (static_cast<float>(node->last_used_frame) - static_cast<float>(current_frame_) + 100.0f) * 0.01f;
        if (t < 0.0f) t = 0.0f;
        const RGBA_float colour(1.0f - t, t, 0.0f, 1.0f);
        renderer->drawLine2D(Point2D(x0, z0), Point2D(x1, z0), colour, 1.0f);
        renderer->drawLine2D(Point2D(x1, z0), Point2D(x1, z1), colour, 1.0f);
        renderer->drawLine2D(Point2D(x1, z1), Point2D(x0, z1), colour, 1.0f);
        renderer->drawLine2D(Point2D(x0, z1), Point2D(x0, z0), colour, 1.0f);
    }
}
