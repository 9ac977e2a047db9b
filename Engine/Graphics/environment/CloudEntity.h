// The sky's clouds as an engine entity: generates the whole cloud field from
// the weather's cloud base height and drives its manager from the frame loop.
#pragma once

#include <cfloat>
#include <cstdint>

#include "Kernel/Point3D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/Texture2.h"
#include "Scene/AbstractEntity.h"
#include "Graphics/gfx/SceneRenderJob.h"

class Cloud;
class CloudBuffy;
class CloudManager;

// The cloud-shadow job: a top-down orthographic view of the clouds. It holds
// the target it clears, and looks the cloud entity up by name when it runs,
// so an entity removed since it was queued is never reached.
class CloudEntityhadowRenderPass : public SceneRenderJob {
public:
    CloudEntityhadowRenderPass() { kind_ = KIND_CUSTOM; }
    void execute(AbstractRenderer* renderer) override;
};

class CloudEntity : public AbstractEntity {
public:
    static constexpr int kRenderStage = 7;
    static constexpr int kDensityValues = 200;

    CloudEntity();
    ENTITY_TYPE_OPERATIONS(CloudEntity)

    static CloudEntity* this_;
    static CloudEntity* current() { return this_; }

    void Init(const char*) override;
    void FrameMoveNoPhysic(const FrameContext& frame) override;
    void UpdateFromCamera(const AbstractCamera* camera) override;
    void Render() override {}
    void RenderPostFog();
    // The puffs alone, or the sheets alone, as RenderPostFog draws them.
    void RenderPostFogPuffs();
    void RenderPostFogLayers();
    void RenderOnly();

    // Queues the cloud-shadow job for this frame, into the shadow target.
    void InitializeCloudEntityhadowRenderJob();
    // The shadow target's colour texture; empty without a target.
    ref_ptr<Texture2> GetCloudEntityhadows() const;
    float getShadowHalfSize() const { return shadow_half_size_; }
    float getShadowHeight() const { return shadow_height_; }

    void setCloudBaseHeight(float height);
    void generateClouds(float height);
    void generateCumulusCloud(const Point3D& centre, float radius);
    void generateAltocumulusCloud(const Point3D& centre, float radius);
    void generateAltocumulusBiggerCloud(const Point3D& centre, float radius);
    void generateStratocumulusCloud(const Point3D& centre, float size);
    void generateCirrostratusCloud(const Point3D& centre, float size);
    void generateSnowGhosts() {}

    void addCloud_D(Cloud* cloud);
    void removeCloud(Cloud* cloud);
    void updateBounds();

    CloudManager* getManager() const { return manager_; }
    float getBaseHeight() const { return base_height_; }
    const float* getDensityTable() const { return density_; }

    // The cloud generator: state = state x 16807, wrapping at 32 bits.
    static uint32_t nextRandom();
    static uint32_t getGeneratorState() { return generator_state_; }
    static void setGeneratorState(uint32_t state) { generator_state_ = state; }
    static int getPuffCounter() { return puff_counter_; }
    static void setPuffCounter(int count) { puff_counter_ = count; }
    // The offset's length as the cluster discs measure it.
    static float discDistance(float x, float z);

    static int dirty_;
    static int draw_switch_;

protected:
    ~CloudEntity() override;

private:
    void addPuff(CloudBuffy* puff, const Point3D& centre);

    CloudManager* manager_ = nullptr;
    float shadow_half_size_ = 8192.0f;
    float shadow_height_ = 6500.0f;
    ref_ptr<AbstractRenderTarget> shadow_target_;
    // Zero until Init, so a field generated earlier has no altocumulus grid.
    float density_[kDensityValues] = {};
    float base_height_ = FLT_MAX;

    static uint32_t generator_state_;
    static int puff_counter_;
};
