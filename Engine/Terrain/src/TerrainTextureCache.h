// Ready-made ground textures per quadtree node for the batch terrain: the
// shaded colour seen from above (a second colour layer in the deferred mode)
// and a height texture, rendered once per node by two scene jobs into a fixed
// pool of slots recycled least recently used first. A chunk whose node is not
// rendered yet gets its nearest ready ancestor's textures with the rectangle
// they cover; the missing nodes queue, and one of them renders per frame,
// coarse ones first. Main thread only; the jobs play back later in the frame.
#pragma once

#include <cstdint>
#include <list>

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/ManagedTexture2.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/gfx/SceneRenderJob.h"
#include "Terrain/TerrainQuadtree.h"

class AbstractRenderer;
class Texture2;
struct LitObjectHandle;
struct TerrainChunk;

// The camera of the cache's jobs: posed and projected by each job, never by a frame update.
class BatchCamera : public AbstractCamera {
public:
    static constexpr float kFieldOfView = 10.0f;
    BatchCamera();
    void FrameMove(const FrameContext&) override {}

protected:
    ~BatchCamera() override = default;
};

// A scene job that looks straight down on a box with an orthographic
// projection fitted to it, and publishes itself as the running cache job.
class CamFromBoundSceneRenderJob : public SceneRenderJob {
public:
    static constexpr float kCameraLift = 1000.0f;
    static constexpr float kNear = 1.0f;
    static constexpr float kFar = 2000.0f;

    CamFromBoundSceneRenderJob(const AABB& bound, float texelOffset, LitObjectHandle* lit);
    ~CamFromBoundSceneRenderJob() override;

    void prepare(AbstractRenderer* renderer) override;
    void execute(AbstractRenderer* renderer) override;

    // The view and projection for a box; view keeps the elements it had outside the pose rows.
    // Without a renderer the projection is built here the way the renderer builds it.
    static void cameraFromBound(const AABB& bound, float texelOffset, AbstractRenderer* renderer, matrix_t& view,
                                matrix_t& projection);

    const AABB& getBound() const { return bound_; }
    float getTexelOffset() const { return texel_offset_; }
    LitObjectHandle* getLitHandle() const { return lit_; }
    LitObjectHandle* getLitObjectHandle() const override { return lit_; }

private:
    AABB bound_;
    float texel_offset_;
    LitObjectHandle* lit_;
};

class TerrainTextureCache;

struct TerrainTextureNode {
    TerrainTextureNode();
    ~TerrainTextureNode();
    TerrainTextureNode(const TerrainTextureNode&) = delete;
    TerrainTextureNode& operator=(const TerrainTextureNode&) = delete;

    LitObjectHandle* lit = nullptr;
    ref_ptr<ManagedTexture2> color;
    ref_ptr<ManagedTexture2> color2;
    ref_ptr<ManagedTexture2> height;
    int32_t slot = 0;
    // x origin, z origin, x extent, z extent of the ground covered.
    Point4D rect{0.0f, 0.0f, 1.0f, 1.0f};
    AABB box;
    uint8_t needs_render = 0;
    uint8_t invalid = 0;
    uint32_t invalid_age = 0;
    uint32_t last_used_frame = 0;
    uint32_t last_request_frame = 0;
    uint32_t used_frames = 0;
};

class TerrainTextureCache : public SlotCache<TerrainTextureNode> {
public:
    typedef ::TerrainTextureNode TerrainTextureNode;

    static constexpr uint32_t kMaxNewSlotRequestsPerFrame = 10000;
    static constexpr const char* kColorTargetName = "TerrainTextureCache";
    static constexpr const char* kHeightTargetName = "TerrainTextureCache HF";
    static constexpr const char* kColorTextureName = "TerrainTextureCache Color";
    static constexpr const char* kDebugTextureName = "TerrainTextureCache Debug";
    static constexpr int kColorMipLevels = 5;
    static constexpr uint32_t kDebugTextureSize = 16;

    TerrainTextureCache();

    // False, with no slots and a logged error, when the device cannot make the targets or textures.
    bool createCache(unsigned int count, unsigned int colorSize, unsigned int heightSize, bool useParent);
    void releaseCache();
    bool hasCache() const { return size() > 0; }

    // The third texture is never written.
    bool getTexturesForChunk(TerrainChunk* chunk, ref_ptr<ManagedTexture2>& color, ref_ptr<ManagedTexture2>& color2,
                             ref_ptr<ManagedTexture2>& third, ref_ptr<ManagedTexture2>& height, Point4D& rect,
                             ref_ptr<ManagedTexture2>& parentHeight, Point4D& parentRect, LitObjectHandle** lit,
                             int& usedFrames);
    // The chunk lookup for the chunk of a quadtree node, for terrains that keep their own chunk records.
    bool getTexturesForChunkNode(unsigned int chunkNode, ref_ptr<ManagedTexture2>& color,
                                 ref_ptr<ManagedTexture2>& color2, ref_ptr<ManagedTexture2>& third,
                                 ref_ptr<ManagedTexture2>& height, Point4D& rect,
                                 ref_ptr<ManagedTexture2>& parentHeight, Point4D& parentRect, LitObjectHandle** lit,
                                 int& usedFrames);
    bool getTexturesForNode(unsigned int node, ref_ptr<ManagedTexture2>& color, ref_ptr<ManagedTexture2>& color2,
                            ref_ptr<ManagedTexture2>& third, ref_ptr<ManagedTexture2>& height, Point4D& rect,
                            ref_ptr<ManagedTexture2>& parentHeight, Point4D& parentRect, LitObjectHandle** lit,
                            int& usedFrames);

    void invaldiateBound(const AABB& box);
    void invaldiateBound(const Point3D& point);
    void preCacheNode(unsigned int node);

    // Renders up to budget nodes; returns how many. The frame counter advances once per call.
    int createRenderJobs(unsigned int budget);
    // Queues the colour and height jobs of a box and the colour copies; false when there is no scene.
    bool createRenderJobForBound(const AABB& box, int slot, LitObjectHandle* lit, Texture2* color, Texture2* height,
                                 Texture2* color2, Texture2* third);

    void renderDebugStructur(const Point3D& viewer);

    int numOpenJobs() const { return static_cast<int>(queue_.size()); }
    int numRequestsThisFrame() const { return static_cast<int>(requests_); }
    int numUniqueRequestsThisFrame() const { return static_cast<int>(unique_requests_); }
    void setMipRequestOffset(int offset) { mip_request_offset_ = offset; }
    int getMipRequestOffset() const { return mip_request_offset_; }

    ref_ptr<AbstractRenderTarget>& getColorRenderTarget() { return color_target_; }
    const ref_ptr<AbstractRenderTarget>& getHeightRenderTarget() const { return height_target_; }
    const ref_ptr<BatchCamera>& getColorCamera() const { return color_camera_; }
    const ref_ptr<BatchCamera>& getHeightCamera() const { return height_camera_; }
    const ref_ptr<ManagedTexture2>& getRedDebugTexture() const { return debug_red_; }
    const ref_ptr<ManagedTexture2>& getBlueDebugTexture() const { return debug_blue_; }
    uint32_t getCurrentFrame() const { return current_frame_; }
    unsigned getColorSize() const { return color_size_; }
    unsigned getHeightSize() const { return height_size_; }
    bool getUseParent() const { return use_parent_; }
    bool isDeferred() const { return deferred_; }
    bool isQueued(const TerrainTextureNode* node) const;

protected:
    ~TerrainTextureCache() override;

private:
    // The slot for a node number, taken from the least recently used one;
    // null when there is none or that one was handed out this frame.
    TerrainTextureNode* takeSlot(unsigned int n);
    TerrainTextureNode* findOrTakeSlot(unsigned int n);
    void setReadyOutputs(TerrainTextureNode* node, ref_ptr<ManagedTexture2>& color, ref_ptr<ManagedTexture2>& color2,
                         ref_ptr<ManagedTexture2>& height, Point4D& rect, LitObjectHandle** lit, int& usedFrames);
    void enqueue(TerrainTextureNode* node);
    void moveToQueueFront(TerrainTextureNode* node);
    void dequeue(TerrainTextureNode* node);
    TerrainTextureNode* chooseNextNode();
    void deleteNodes();

    ref_ptr<AbstractRenderTarget> color_target_;
    ref_ptr<AbstractRenderTarget> height_target_;
    std::list<TerrainTextureNode*> queue_;
    uint32_t current_frame_ = 0;
    uint32_t requests_ = 0;
    uint32_t unique_requests_ = 0;
    uint32_t new_slot_requests_ = 0;
    int32_t mip_request_offset_ = 0;
    ref_ptr<BatchCamera> color_camera_;
    ref_ptr<BatchCamera> height_camera_;
    ref_ptr<ManagedTexture2> debug_red_;
    ref_ptr<ManagedTexture2> debug_blue_;
    uint32_t color_size_ = 0;
    uint32_t height_size_ = 0;
    bool use_parent_ = false;
    bool deferred_ = false;
    // The nodes themselves; the slot cache only points at them.
    std::list<TerrainTextureNode*> nodes_;
};
