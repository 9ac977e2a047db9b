// One-off scene renders besides the frame's views: the planar reflection of
// the scene for water and reflective terrain, and the GPU texture jobs that
// compress a texture or rebuild its mip levels. Owns the reflection map, the
// reflection matrix and the clip value that reflective techniques read.
#pragma once

#include <cstdint>

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/CameraMatrixCalculator.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/Texture2.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/gfx/RenderPipelineHooks.h"
#include "Graphics/gfx/SceneRenderJob.h"

class AbstractRenderer;
class GraphicsEngine;
class RenderjobEngine;

// The camera of a one-off job: its matrices and frustum are set directly.
class RenderjobCam : public AbstractCamera {
public:
    RenderjobCam() : AbstractCamera("RenderjobCam") {}
    void FrameMove(const FrameContext&) override {}
};

// Forward planar reflection of the scene about the plane y = height.
// prepare (main thread) records the scene; execute (drawing thread) only
// clears its region and replays, so the image is the same with the render
// thread on or off.
class ReflectionMapRenderPass : public SceneRenderJob {
public:
    ReflectionMapRenderPass(RenderjobEngine* engine, GraphicsEngine* graphics);
    void prepare(AbstractRenderer* renderer) override;
    void execute(AbstractRenderer* renderer) override;

    float reflection_height_ = 0.0f;

private:
    RenderjobEngine* engine_;
    GraphicsEngine* graphics_;
    RecordedRenderJob recorded_;
};

// The reflection render of deferred reflective materials: the mesh scene seen
// by the current job's camera (not mirrored) into the reflection map.
// prepare (main thread) records, execute (drawing thread) only replays.
class ReflectionMapDeferredRenderPass : public SceneRenderJob {
public:
    explicit ReflectionMapDeferredRenderPass(GraphicsEngine* graphics);
    void prepare(AbstractRenderer* renderer) override;
    void execute(AbstractRenderer* renderer) override;

private:
    GraphicsEngine* graphics_;
    RecordedRenderJob recorded_;
};

// A top-down render of the scene into the screenshot map: forward into colour
// texture 1 and fogged into texture 0, or through the G-buffer and the
// lighting stages in the deferred mode. prepare (main thread) records,
// execute (drawing thread) only replays.
class OrthogonalSceneRenderPass : public SceneRenderJob {
public:
    OrthogonalSceneRenderPass(RenderjobEngine* engine, GraphicsEngine* graphics);
    void prepare(AbstractRenderer* renderer) override;
    void execute(AbstractRenderer* renderer) override;

private:
    RenderjobEngine* engine_;
    GraphicsEngine* graphics_;
    RecordedRenderJob recorded_;
};

// Compresses source_texture_ into destination_texture_ through the
// "TextureCompressionEffect" where the scene plays its jobs back.
class TextureCompressionRenderJob : public SceneRenderJob {
public:
    static constexpr const char* kEffectName = "TextureCompressionEffect";
    TextureCompressionRenderJob();
    ~TextureCompressionRenderJob() override;
    void execute(AbstractRenderer* renderer) override;

    ref_ptr<Texture2> source_texture_;
    ref_ptr<Texture2> destination_texture_;
    Texture::EFormat requested_format_ = Texture::FORMAT_NONE;
};

// Copies source_texture_ into the first level of destination_texture_ and
// rebuilds its further levels through the "TextureMipMapEffect".
class TextureMipMapUpdateRenderJob : public SceneRenderJob {
public:
    static constexpr const char* kEffectName = "TextureMipMapEffect";
    TextureMipMapUpdateRenderJob();
    ~TextureMipMapUpdateRenderJob() override;
    void execute(AbstractRenderer* renderer) override;

    ref_ptr<Texture2> source_texture_;
    ref_ptr<Texture2> destination_texture_;
};

class RenderjobEngine : public SubEngineHook {
public:
    static constexpr float kNoClipValue = -2000.0f;
    static constexpr int kDeferredReflectionWidth = 640;
    static constexpr int kDeferredReflectionHeight = 360;
    // Entity render stage 6 queues the reflection of a viewport; the pass draws stages 2, 4 and 6.
    static constexpr SceneRenderJob::SceneContent kViewportReflectionContent = 0x40;
    static constexpr SceneRenderJob::SceneContent kReflectionPassContent = 0x54;
    static constexpr float kReflectionCullDistance = 0.3f;
    // Entity render stage 4: the texture jobs.
    static constexpr SceneRenderJob::SceneContent kTextureJobContent = 16;
    // The mesh scene is the entity of render stage 6.
    static constexpr SceneRenderJob::SceneContent kMeshSceneContent = 0x40;
    // The top-down camera's height and depth range.
    static constexpr float kOrthogonalHeight = 2000.0f;
    static constexpr float kOrthogonalNear = 10.0f;
    static constexpr float kOrthogonalFar = 10000.0f;

    // The graphics engine's renderer makes the targets and the matrix calculator; its scene takes the jobs.
    explicit RenderjobEngine(GraphicsEngine* graphics);
    ~RenderjobEngine() override;
    RenderjobEngine(const RenderjobEngine&) = delete;
    RenderjobEngine& operator=(const RenderjobEngine&) = delete;

    bool init() override;
    void createReflectionMap(int width, int height);
    ref_ptr<AbstractRenderTarget> getReflectionMap() const { return reflection_map_; }
    bool isReflectionMapAvailable() const { return reflection_map_available_; }
    void setReflectionMapAvailable(bool on) { reflection_map_available_ = on; }
    const matrix_t& getReflectionMatrix() const { return reflection_matrix_; }
    void setReflectionMatrix(const matrix_t& m) { reflection_matrix_ = m; }
    float getReflectionClipValue() const { return reflection_clip_value_; }
    void setReflectionClipValue(float value) { reflection_clip_value_ = value; }
    void createScreenshotMap(int width, int height);
    ref_ptr<AbstractRenderTarget> getScreenShotMap() const { return screenshot_map_; }
    bool isScreenshotMapAvailable() const { return screenshot_map_available_; }
    void setScreenshotMapAvailable(bool on) { screenshot_map_available_ = on; }

    // Fills reflection with the mirrored world x view x projection of the
    // viewport's camera and queues that viewport's reflection job.
    void processReflectionMapRendering(ref_ptr<AbstractRenderTarget> target, float height, matrix_t& reflection,
                                       const Point3D& unused, unsigned viewport);
    // A reflection in the plane through point for the camera of the current
    // render job's viewport, with the calculator's projection.
    void processReflectionMapRendering(ref_ptr<AbstractRenderTarget> target, const Point3D& point,
                                       const Point3D& unused);
    // The deferred reflection of the current render job; makes a 640 x 360
    // reflection map first when there is none.
    void processDeferredReflectionMap();
    // A top-down render of the square from -halfSize to halfSize in x and z.
    void processOrthogonalSceneRendering(ref_ptr<AbstractRenderTarget> target, int halfSize);

    // Queue the GPU texture jobs; the textures' own compression and mip
    // updates come here once init has run.
    void processTextureCompression(ref_ptr<Texture2> source, ref_ptr<Texture2> destination, Texture::EFormat format);
    void processTextureMipMapUpdate(ref_ptr<Texture2> source, ref_ptr<Texture2> destination);

    // World x view x projection of camera and projection seen in the plane y = height.
    static matrix_t mirroredWorldViewProjection(CameraMatrixCalculator& calculator, const matrix_t& camera,
                                                const matrix_t& projection, float height);

private:
    GraphicsEngine* graphics_;
    matrix_t reflection_matrix_;
    float reflection_clip_value_ = kNoClipValue;
    bool reflection_map_available_ = false;
    ref_ptr<AbstractRenderTarget> reflection_map_;
    ref_ptr<AbstractRenderTarget> screenshot_map_;
    bool screenshot_map_available_ = false;
    ref_ptr<CameraMatrixCalculator> camera_matrix_calculator_;
};
