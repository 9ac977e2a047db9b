// The sun's shadow maps of the frame: once a frame it fits the cascades to
// every active viewport's camera and queues their depth jobs on the scene.
// It draws nothing itself; the maps and matrices reach the techniques
// through the shared render state.
#pragma once

#include <cstdint>
#include <memory>

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Graphics/gfx/CascadedShadowMaps.h"
#include "Graphics/gfx/RenderPipelineHooks.h"

class AbstractRenderer;
class GraphicsEngine;
class Scene3D;

// out := a · b · T (row vectors), T taking clip x and y in -1..1 to texture
// u = 0.5 x + 0.5, v = 0.5 - 0.5 y and keeping z: from a view and a
// projection, the matrix that takes a point to its shadow-map lookup.
void makeTextureSpaceMatrix(matrix_t& out, const matrix_t& a, const matrix_t& b);
// out := a · b · c · T, for a world, a view and a projection.
void makeTextureSpaceMatrix(matrix_t& out, const matrix_t& a, const matrix_t& b, const matrix_t& c);
// The clip-to-texture matrix T itself.
const matrix_t& clipToTextureMatrix();

class ShadowMapEngine : public ShadowMapHook {
public:
    // The deferred light techniques read the cascade arrays only in this mode.
    static constexpr int kCascadedShadowMode = 1;

    // The viewports, their cameras and the head-mounted display are the owner's.
    explicit ShadowMapEngine(GraphicsEngine* owner = nullptr);
    ~ShadowMapEngine() override;
    ShadowMapEngine(const ShadowMapEngine&) = delete;
    ShadowMapEngine& operator=(const ShadowMapEngine&) = delete;

    // Creates the cascades; false, logged, when they cannot be set up (no shadows then).
    bool init(AbstractRenderer* renderer, int resolution) override;
    void renderShadowFrame(Scene3D& scene) override { renderShadowMaps(scene); }
    // A frame without shadows: no job's map is drawn, so none may be read.
    void skipShadowFrame() override { shadowed_jobs_ = 0; }
    // The frame's update: the cascades of every viewport with a camera and a width.
    void renderShadowMaps(Scene3D& scene);
    // The cascades of one camera for one render-job index; false when there are none.
    bool renderShadowMapsForCamera(Scene3D& scene, const Point3D& lightDirection, AbstractCamera* camera, int jobIndex);

    CascadedShadowMaps* getCascadedShadowMaps() const { return cascades_.get(); }
    // The engine the light techniques ask for the shadow mode: the last one
    // made that still lives, or null.
    static ShadowMapEngine* instance() { return instance_; }
    AbstractRenderer* getRenderer() const { return renderer_; }
    int getShadowMode() const { return shadow_mode_; }
    // Whether the frame being drawn queued the cascades of that render job;
    // a map left from an earlier frame (or never drawn) is not to be read.
    bool hasShadowMaps(int jobIndex) const;

private:
    static ShadowMapEngine* instance_;

    GraphicsEngine* owner_;
    AbstractRenderer* renderer_ = nullptr;
    std::unique_ptr<CascadedShadowMaps> cascades_;
    int shadow_mode_ = kCascadedShadowMode;
    bool warned_no_sun_ = false;
    // Bit j: the cascades of render job j were queued for the frame.
    uint32_t shadowed_jobs_ = 0;
};
