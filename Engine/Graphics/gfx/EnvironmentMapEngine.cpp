/*
 * Captures the scene around a point as six cube faces and, apart from that, chooses which stored
 * cube map the renderer uses as the camera moves. A capture queues a render job per face: prepare
 * records the face's draw commands on the main thread, and execute plays them into the shared
 * environment map target and copies the result into the destination cube if there is one. In
 * deferred mode the job also runs the lighting stages and a fog pass before the copy. The stored
 * maps come from a list of boxes with positions, which is read from and written to a versioned
 * binary file. setNextCubeMapOnTrack looks up the box around a position, waits for its map to
 * stream in and then blends over to it, so it has to be called repeatedly to make progress.
 */
#include "Graphics/gfx/EnvironmentMapEngine.h"

#include <windows.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Renderer/Texture2.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/Scene3D.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/environment/SkyDome.h"
#include "Graphics/gfx/DeferredLightingEngine.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/ShadowMapEngine.h"
#include "Graphics/gfx/techniques/post/FogPostEffect.h"
#include "Graphics/gfx/techniques/post/PostViewports.h"
#include "Graphics/gfx/RenderjobEngine.h"
#include "Scene/FrameClock.h"

namespace {

// The ranges 1 to 3 and 4 to 19 must stay adjacent: the forward pass plays them separately with
// the sky between them, so a gap would drop a stage and an overlap would draw one twice. Stages 20
// to 22 are the lighting passes of DeferredLightingEngine, from its opening to its closing
// technique.
constexpr int kEnvironmentMapEngineFirstColorStage = 1;
constexpr int kEnvironmentMapEngineLastOpaqueStage = 3;
constexpr int kEnvironmentMapEngineFirstLateStage = 4;
constexpr int kEnvironmentMapEngineLastColorStage = 19;
constexpr int kEnvironmentMapEngineFirstLightStage = 20;
constexpr int kEnvironmentMapEngineLastLightStage = 22;
// Must differ from 0, because the fog pass reads the lit face from colour texture 0 while it
// writes here.
constexpr int kFoggedTexture = 1;
constexpr const char* kCaptureFog = "FogPostEffect";
constexpr int kForwardColorTextures = 6;
constexpr int kDeferredColorTextures = 4;
constexpr Effect::TechniqueType kCaptureTechnique = Effect::TT_ENVIRONMENT;
// The largest priority asks the streamer for full detail.
constexpr float kFullDetailPriority = FLT_MAX;
// Name (at least its NUL), position and size.
constexpr uint32_t kMinEntryBytes = 1 + 3 * 4 + 4;

// The viewing axes of one cube face, with one forward direction for captures into a destination
// cube and another for captures that stay in the render target.
struct FaceRow {
    Point3D forwardWithDestination;
    Point3D forwardWithout;
    Point3D upward;
};
// The row number is the face number, which is also the colour texture index in a forward capture
// and the face index passed to the cube copy. The two forward columns differ in rows 2 and 3
// alone, where x changes sign; faceCameraMatrix flips the sideways axis to match.
const FaceRow kEnvironmentMapEngineFaces[EnvironmentMapEngine::kNumFaces] = {
    {Point3D(0, -1, 0), Point3D(0, -1, 0), Point3D(0, 0, -1)}, {Point3D(0, 1, 0), Point3D(0, 1, 0), Point3D(0, 0, 1)},
    {Point3D(-1, 0, 0), Point3D(1, 0, 0), Point3D(0, 1, 0)},   {Point3D(1, 0, 0), Point3D(-1, 0, 0), Point3D(0, 1, 0)},
    {Point3D(0, 0, -1), Point3D(0, 0, -1), Point3D(0, 1, 0)},  {Point3D(0, 0, 1), Point3D(0, 0, 1), Point3D(0, 1, 0)},
};

// The order of the arguments decides the sign: (1,0,0) with (0,1,0) gives (0,0,1), and swapping
// them gives (0,0,-1). faceCameraMatrix relies on this to mirror a face.
Point3D environmentMapEngineCross(const Point3D& a, const Point3D& b) {
    return Point3D(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The borders count as inside, so a point on the shared side of two touching boxes is in both, and
// the distance test of the caller decides between them.
bool environmentMapEngineInside(const AABB& box, const Point3D& p) {
    const Point3D& mn = box.GetMin();
    const Point3D& mx = box.GetMax();
    return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
}

// With the fog on, the sky dome draws into its own sky texture rather than the
// face, so the face takes that texture as its background, behind the rest of
// the scene. With the fog off the dome is already in the face.
void drawDomeSky(AbstractRenderer* renderer) {
    // Draws nothing when there is no dome, when the fog post effect is off, or when the sky
    // texture is not a Texture2, since the cast then yields null.
    const Sky::SkyDome* dome = Sky::SkyDome::current();
    if (!dome || !postchain::useFogPostEffect()) return;
    ref_ptr<Texture> sky = dome->getSkyTextureRef();
    if (auto* texture = dynamic_cast<Texture2*>(sky.get())) renderer->drawTexturedFullScreenQuad(texture, false, false);
}

// Can still return null, so setNextCubeMapOnTrack tests the result before each use.
EffectTools* environmentMapEngineTools() {
    gfx::GetNumEffects();  // makes the registry and its shared render state when missing
    return Effect::Tools();
}

// The renderer's camera and projection for a face, its world matrix reset.
void setFaceView(AbstractRenderer& renderer, const matrix_t& camera, const matrix_t& projection) {
    renderer.setCameraMatrix(&camera);
    renderer.loadIdentity();
    renderer.setProjectionMatrix(&projection);
}
}  // namespace

// The bound is an axis-aligned cube centred on the position, with size as its full edge length:
// position x = 10 and size 4 cover x from 8 to 12.
EnvironmentMapItem::EnvironmentMapItem(const std::string& name, const Point3D& position, float size)
    : position_(position),
      size_(size),
      name_(name),
      bound_(Point3D(position.x - size / 2, position.y - size / 2, position.z - size / 2),
             Point3D(position.x + size / 2, position.y + size / 2, position.z + size / 2)) {}

// KIND_CUSTOM marks a job that brings its own prepare and execute.
EnvironmentMapRenderPass::EnvironmentMapRenderPass(EnvironmentMapEngine* engine, GraphicsEngine* graphics)
    : engine_(engine), graphics_(graphics), recorded_(this) {
    kind_ = KIND_CUSTOM;
}

EnvironmentMapRenderPass::~EnvironmentMapRenderPass() { destination_cube_ = nullptr; }

// Records one face. The live queues are global, so the stages are emptied first to keep earlier
// commands out of this face, and what the scene then queues is pulled into the job's own storage
// for execute. The effect type is switched around the recording because entities queue their draws
// under the current type, and the previous value comes back afterwards for whoever records next.
void EnvironmentMapRenderPass::prepare(AbstractRenderer*) {
    // Recording touches the entities and the live draw queues: main thread only.
    Scene3D* scene = graphics_ ? graphics_->getScene3D() : nullptr;
    // Without a scene nothing is recorded, and execute then plays empty stages over a cleared
    // face.
    if (!scene) return;
    const Effect::TechniqueType before = Effect::getEffectType();
    Effect::setEffectType(kCaptureTechnique);
    gfx::ClearDrawCommands(kEnvironmentMapEngineFirstColorStage, kEnvironmentMapEngineLastColorStage);
    scene->RecordColorScene(content_, camera_.get());
    gfx::PullDrawCommands(kEnvironmentMapEngineFirstColorStage, kEnvironmentMapEngineLastColorStage,
                          recorded_.getStages());
    Effect::setEffectType(before);
}

// Plays the recorded face into the colour texture with the face's own number. The stages are
// cleared on each way out, so the recorded commands are dropped even when nothing could be drawn.
void EnvironmentMapRenderPass::execute(AbstractRenderer* renderer) {
    if (!target_ || !renderer) {
        recorded_.getStages().clear();
        return;
    }
    if (color_index_ < 0 || color_index_ >= target_->getDesc().num_textures) {
        // The deferred capture target holds four colour textures, not one per face.
        LOG_ERROR(Log::GFX, "environment map face " + std::to_string(color_index_) + " has no colour texture in \"" +
                                std::string(target_->getDesc().name) + "\"");
        recorded_.getStages().clear();
        return;
    }
    // Copied by value, because setFaceView overwrites the matrix this pointer refers to.
    const matrix_t remembered = *renderer->getCameraMatrix();
    setFaceView(*renderer, camera_matrix_, projection_);
    target_->setViewport(viewport_);
    target_->setCurrentTextureIndex(color_index_);
    target_->bind(true);
    target_->clear(0.0f, 0.0f, 0.0f, 0.0f);

    RenderjobEngine* jobs = graphics_ ? dynamic_cast<RenderjobEngine*>(graphics_->getRenderjobEngine()) : nullptr;
    // The clip value belongs to reflection rendering and would cut geometry out of the face, so it
    // is switched off for the capture and put back at the very end. Without a RenderjobEngine
    // there is nothing to switch.
    const float clip = jobs ? jobs->getReflectionClipValue() : RenderjobEngine::kNoClipValue;
    if (jobs) jobs->setReflectionClipValue(RenderjobEngine::kNoClipValue);

    // Set again here because prepare restored the earlier type once recording was done. After
    // playback the type becomes TT_FORWARD, whatever it was before.
    Effect::setEffectType(kCaptureTechnique);
    renderer->setCullMode(SceneRenderJob::CULL_CCW);
    setFaceView(*renderer, camera_matrix_, projection_);
    recorded_.playStageRange(kEnvironmentMapEngineFirstColorStage, kEnvironmentMapEngineLastOpaqueStage);
    // The sky goes in between the two ranges: after the opaque stages 1 to 3 and before the late
    // stages 4 to 19, which then draw over it.
    drawDomeSky(renderer);
    recorded_.playStageRange(kEnvironmentMapEngineFirstLateStage, kEnvironmentMapEngineLastColorStage);
    recorded_.getStages().clear();
    renderer->setCullMode(SceneRenderJob::CULL_CW);
    target_->unbind(true);
    Effect::setEffectType(Effect::TT_FORWARD);
    if (keep_sun_ == 0) {
        if (Environment* environment = Environment::Instance()) environment->setRenderSun(true);
    }

    setFaceView(*renderer, remembered, projection_);
    // The map counts as available once face 5 has been played, so the faces have to be queued in
    // ascending order for the flag to mean that all six are there.
    if (color_index_ == EnvironmentMapEngine::kNumFaces - 1) engine_->setEnvironmentMapAvailable(true);
    // The cube's own face numbering maps engine face n onto the cube face it looks along.
    if (destination_cube_) destination_cube_->copyFaceFromRenderTarget(target_, color_index_, color_index_);
    if (jobs) jobs->setReflectionClipValue(clip);
}

DeferredEnvironmentMapRenderPass::DeferredEnvironmentMapRenderPass(EnvironmentMapEngine* engine,
                                                                   GraphicsEngine* graphics)
    : engine_(engine), graphics_(graphics), recorded_(this) {
    kind_ = KIND_CUSTOM;
}

DeferredEnvironmentMapRenderPass::~DeferredEnvironmentMapRenderPass() { destination_cube_ = nullptr; }

// Works like the forward recording, but under TT_DEFERRED and up to stage 22, so that the opening
// pass, the light effects and the closing pass that the lighting engine queues for this camera
// land in the job too.
void DeferredEnvironmentMapRenderPass::prepare(AbstractRenderer*) {
    // Recording touches the entities and the live draw queues: main thread only.
    Scene3D* scene = graphics_ ? graphics_->getScene3D() : nullptr;
    if (!scene || !target_) return;
    const Effect::TechniqueType before = Effect::getEffectType();
    Effect::setEffectType(Effect::TT_DEFERRED);
    gfx::ClearDrawCommands(kEnvironmentMapEngineFirstColorStage, kEnvironmentMapEngineLastLightStage);
    // The face camera is inside no light volume of the view: the lights queue without that test.
    auto* lighting = dynamic_cast<DeferredLightingEngine*>(graphics_->getDeferredLightingEngine().get());
    // The flag is shared with the ordinary views, so it must be true again as soon as the face is
    // recorded; left off, their lights would queue without the volume test as well.
    if (lighting) lighting->volume_test_enabled_ = false;
    scene->RecordColorScene(content_, camera_.get());
    if (lighting) lighting->volume_test_enabled_ = true;
    gfx::PullDrawCommands(kEnvironmentMapEngineFirstColorStage, kEnvironmentMapEngineLastLightStage,
                          recorded_.getStages());
    Effect::setEffectType(before);
}

// Renders the face in three steps that depend on each other: the G-buffer goes into all colour
// textures, the light stages turn it into a lit picture in texture 0, and the fog pass reads that
// and writes texture 1, which is copied to the cube. The same four textures serve all six faces,
// so the copy has to happen inside this job, before the next face clears them.
void DeferredEnvironmentMapRenderPass::execute(AbstractRenderer* renderer) {
    if (!target_ || !renderer) {
        recorded_.getStages().clear();
        return;
    }
    const matrix_t remembered = *renderer->getCameraMatrix();
    setFaceView(*renderer, camera_matrix_, projection_);
    target_->setViewport(viewport_);
    Effect::setEffectType(Effect::TT_DEFERRED);

    target_->setCurrentTextureIndex(0);
    // Multiple render targets are on for stages 1 to 19 only, where materials fill the G-buffer.
    // They must end before stage 20, because the lighting passes read those textures.
    target_->beginMRT();
    target_->bind(true);
    target_->clear(0.0f, 0.0f, 0.0f, 0.0f);
    renderer->setCullMode(SceneRenderJob::CULL_CCW);
    recorded_.playStageRange(kEnvironmentMapEngineFirstColorStage, kEnvironmentMapEngineLastColorStage);
    target_->endMRT();
    target_->setCurrentTextureIndex(0);
    renderer->setCullMode(SceneRenderJob::CULL_CCW);
    recorded_.playStageRange(kEnvironmentMapEngineFirstLightStage, kEnvironmentMapEngineLastLightStage);
    recorded_.getStages().clear();
    Effect::setEffectType(Effect::TT_FORWARD);
    renderer->setCullMode(SceneRenderJob::CULL_CW);
    target_->unbind(true);

    // The lit face is fogged into colour texture 1, without the sun.
    target_->setCurrentTextureIndex(kFoggedTexture);
    target_->bind(false);
    Environment* environment = Environment::Instance();
    // Remembers the actual setting, so a sun that was already off stays off after the capture.
    // Without an Environment the value is unused.
    const bool sun = environment ? environment->RenderSun() : false;
    if (environment) environment->setRenderSun(false);
    // The fog effect takes its input from these two statics, so they must point at this face's
    // depth and lit colour before it runs.
    PostEffectEngine::last_screen_depth_ = target_->getDepthTexture();
    PostEffectEngine::last_screen_color_ = target_->getTexture(0);
    const bool fogTarget = FogPostEffect::getUseEffectTarget();
    // With its own effect target switched off, the fog draws into the texture bound above, which
    // is the one copied to the cube. The previous setting is put back on the last line.
    FogPostEffect::setUseEffectTarget(false);
    auto* post = graphics_ ? dynamic_cast<PostEffectEngine*>(graphics_->getPostEffectEngine()) : nullptr;
    if (post) post->renderPostEffect(kCaptureFog);
    target_->unbind(true);
    if (environment) environment->setRenderSun(sun);
    setFaceView(*renderer, remembered, projection_);

    if (color_index_ == EnvironmentMapEngine::kNumFaces - 1) engine_->setEnvironmentMapAvailable(true);
    // The source index is the fogged texture for each face and only the cube face changes, unlike
    // the forward pass, where both indices are the face number.
    if (destination_cube_) destination_cube_->copyFaceFromRenderTarget(target_, kFoggedTexture, color_index_);
    renderer->defaultStates();
    FogPostEffect::setUseEffectTarget(fogTarget);
}

// The clock may be empty; now() then falls back to the frame clock or the performance counter.
EnvironmentMapEngine::EnvironmentMapEngine(GraphicsEngine* graphics, std::function<double()> clock)
    : graphics_(graphics), clock_(std::move(clock)) {
    // One camera per face, because queued jobs keep a pointer to theirs until they are recorded.
    // With a single shared camera all six faces would be recorded with the frustum of the last one
    // queued.
    for (auto& cam : face_cameras_) cam = new EnvironmentMapCam();
}

EnvironmentMapEngine::~EnvironmentMapEngine() { clearEnvironmentMapItems(); }

bool EnvironmentMapEngine::init() {
    createEnvironmentMap(kDefaultMapSize);
    default_folder_ = kDefaultFolder;
    return environment_map_target_.get() != nullptr;
}

// Replaces the current target with a square one. A missing renderer or a size of zero or less is
// logged and leaves the old target in place.
void EnvironmentMapEngine::createEnvironmentMap(int size) {
    AbstractRenderer* renderer = graphics_ ? graphics_->getRenderer() : nullptr;
    if (!renderer || size <= 0) {
        LOG_ERROR(Log::GFX, "cannot create an environment map of size " + std::to_string(size));
        return;
    }
    environment_map_target_ = renderer->createRenderTarget();
    if (!environment_map_target_) return;
    const bool deferred = graphics_->getRenderMode() == RENDER_MODE_DEFERRED;
    RenderTargetDesc desc("environment_map");
    desc.has_depth = true;
    // A forward capture needs six textures, one for each face. A deferred capture needs four, the
    // G-buffer set up to the light accumulation at index 3, and reuses them for face after face.
    desc.num_textures = deferred ? kDeferredColorTextures : kForwardColorTextures;
    desc.width = static_cast<uint32_t>(size);
    desc.height = static_cast<uint32_t>(size);
    desc.resolve = true;
    desc.target = Texture::TARGET_RENDER_COLOR;
    desc.color_format = Texture::FORMAT_RGBA8;
    desc.depth_format = Texture::FORMAT_DEPTH32;
    desc.multisample = 0;
    desc.shared = deferred;
    if (!environment_map_target_->create(desc)) LOG_ERROR(Log::GFX, "the environment map could not be created");
}

EnvironmentMapCam* EnvironmentMapEngine::getFaceCamera(int face) const {
    return face >= 0 && face < kNumFaces ? face_cameras_[static_cast<size_t>(face)].get() : nullptr;
}

// Builds the camera from the face table. The set without a destination is the other one mirrored
// in x. Face 0 looks along (0,-1,0) in both, but its sideways axis is (1,0,0) with a destination
// and (-1,0,0) without; face 2 looks along (-1,0,0) or (1,0,0) and keeps (0,0,-1) as its sideways
// axis. A face number out of range returns the matrix as constructed.
matrix_t EnvironmentMapEngine::faceCameraMatrix(unsigned face, const Point3D& position, bool withDestination) {
    matrix_t m;
    if (face >= static_cast<unsigned>(kNumFaces)) return m;
    const FaceRow& row = kEnvironmentMapEngineFaces[face];
    const Point3D forward = withDestination ? row.forwardWithDestination : row.forwardWithout;
    m.setForward(forward);
    m.setUpward(row.upward);
    m.setSideways(withDestination ? environmentMapEngineCross(forward, row.upward)
                                  : environmentMapEngineCross(row.upward, forward));
    m.setTrans(position);
    return m;
}

// Sets up the face camera and queues one job for it. Nothing is drawn here: the drawing waits
// until the scene runs its jobs. Without a scene, or for a face above 5, the call does nothing.
void EnvironmentMapEngine::queueFace(unsigned face, const Point3D& position, SceneRenderJob::SceneContent content,
                                     bool withDestination, ref_ptr<TextureCube> destination, bool deferred) {
    Scene3D* scene = graphics_ ? graphics_->getScene3D() : nullptr;
    if (!scene || face >= static_cast<unsigned>(kNumFaces)) return;
    EnvironmentMapCam* cam = face_cameras_[face].get();
    const matrix_t camera = faceCameraMatrix(face, position, withDestination);
    AbstractRenderer* renderer = graphics_->getRenderer();
    matrix_t projection;
    if (renderer) {
        // The projection is set on the renderer and read back so that it follows the renderer's
        // own conventions. This leaves the face projection as the renderer's current one.
        renderer->setPerspective(kFaceFov, 1.0f, kFaceNear, kFaceFar);
        projection = *renderer->getProjectionMatrix();
    } else {
        // Without a renderer the camera's own left-handed perspective stands in.
        cam->setPerspective(kFaceFov, 1.0f, kFaceNear, kFaceFar);
        projection = cam->GetProjectionMatrix();
    }
    cam->SetCameraMatrix(camera);
    cam->SetProjectionMatrix(projection);
    // Has to follow both matrix calls, since the frustum is derived from them.
    cam->CalculateFrustumFromProjectionMatrix();

    // Fills the fields that both job types inherit from SceneRenderJob, so the two branches below
    // cannot drift apart.
    auto fill = [&](SceneRenderJob* job) {
        job->target_ = environment_map_target_;
        job->color_index_ = static_cast<int32_t>(face);
        job->viewport_ = ViewportDesc{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
        job->camera_matrix_ = camera;
        job->projection_ = projection;
        job->camera_ = ref_ptr<AbstractCamera>(cam);
        job->content_ = content;
    };
    SceneRenderJob* queued = nullptr;
    if (deferred) {
        auto* shadows = dynamic_cast<ShadowMapEngine*>(graphics_->getShadowMapEngine());
        Environment* environment = Environment::Instance();
        if (shadows && environment) {
            // Shadow maps are fitted to a camera, so each deferred face asks for its own set, and
            // does so before its job is added.
            shadows->renderShadowMapsForCamera(*scene, environment->GetSunLightDirectionStatic(), cam, 0);
        }
        auto* job = new DeferredEnvironmentMapRenderPass(this, graphics_);
        fill(job);
        job->destination_cube_ = destination;
        job->keep_sun_ = 0;
        queued = job;
    } else {
        auto* job = new EnvironmentMapRenderPass(this, graphics_);
        fill(job);
        job->destination_cube_ = destination;
        job->keep_sun_ = 0;
        queued = job;
    }
    scene->addRenderJob(queued, Scene3D::RJS_DEFAULT);
}

// Captures around the camera of viewport 0 with no destination cube, so the faces stay in the
// colour textures of the render target and use the mirrored orientation.
void EnvironmentMapEngine::processEnvironmentMapRendering(bool fullContent) {
    Scene3D* scene = graphics_ ? graphics_->getScene3D() : nullptr;
    CameraEngine* cameras = scene ? scene->getCameraEngine() : nullptr;
    ref_ptr<AbstractCamera> camera = cameras ? cameras->GetViewportCamera(0) : ref_ptr<AbstractCamera>();
    if (!camera) {
        LOG_ERROR(Log::GFX, "no camera in viewport 0 to capture an environment map from");
        return;
    }
    const Point3D at = camera->getPosition();
    for (unsigned face = 0; face < static_cast<unsigned>(kNumFaces); ++face) {
        queueFace(face, at, fullContent ? SceneRenderJob::kAllContent : kCaptureContent, false, nullptr);
    }
}

// Captures around a given point into a cube. The render mode is read once, so all six faces use
// the same kind of job.
void EnvironmentMapEngine::processEnvironmentMapRendering(ref_ptr<TextureCube> destination, const Point3D& position,
                                                          bool fullContent) {
    const bool deferred = graphics_ && graphics_->getRenderMode() == RENDER_MODE_DEFERRED;
    for (unsigned face = 0; face < static_cast<unsigned>(kNumFaces); ++face) {
        queueFace(face, position, fullContent ? SceneRenderJob::kAllContent : kDestinationCaptureContent, true,
                  destination, deferred);
    }
    last_destination_texture_ = destination;
}

void EnvironmentMapEngine::updateEnvironmentMapFace(ref_ptr<TextureCube> destination, const Point3D& position,
                                                    unsigned face, bool fullContent) {
    if (face >= static_cast<unsigned>(kNumFaces)) return;
    queueFace(face, position, fullContent ? SceneRenderJob::kAllContent : kCaptureContent, true, destination);
}

// An empty value is a valid setting that means no list: it drops the items and the file name and
// counts as success.
bool EnvironmentMapEngine::applyEnvironmentMapListSetting(const std::string& value) {
    if (!value.empty()) return loadEnvironmentMapItems(value);
    clearEnvironmentMapItems();
    list_filename_.clear();
    return true;
}

// Makes the next setNextCubeMapOnTrack choose afresh. The cube maps already set in the shared
// render state are left alone, so the picture does not change at this moment.
void EnvironmentMapEngine::forgetChoice() {
    current_item_ = nullptr;
    pending_cube_map_ = nullptr;
    switched_ = false;
}

// Loads the map by the item's name. It is streamed, so it may not be ready for some time, which is
// why setNextCubeMapOnTrack checks its state before using it. Without a ResourceEngine a null map
// is stored.
void EnvironmentMapEngine::appendItem(EnvironmentMapItem* item) {
    ResourceEngine* resources = ResourceEngine::getInstance();
    ref_ptr<ManagedTexture2> map;
    if (resources) {
        ManagedTextureLoadDesc desc;
        desc.streamed = true;
        map = resources->loadManagedTexture(std::string(kMediaPrefix) + item->getName(), desc);
    }
    appendItem(item, map);
}

// Both vectors are indexed together, so item i always has its map at i; anything that adds or
// removes must touch both. The engine holds one reference for each entry.
void EnvironmentMapEngine::appendItem(EnvironmentMapItem* item, ref_ptr<ManagedTexture2> cubeMap) {
    item->ref();
    items_.push_back(item);
    item_cube_maps_.push_back(cubeMap);
}

// Names are checked before they are joined to the media prefix. A null item is turned down
// silently; one with a bad name is logged, and taking and dropping a reference frees it if nobody
// else holds it.
bool EnvironmentMapEngine::acceptItem(EnvironmentMapItem* item) {
    if (!item) return false;
    if (isPlainRelativeName(item->getName())) return true;
    LOG_ERROR(Log::GFX, "environment map \"" + item->getName() + "\" is not a plain name inside " + kMediaPrefix);
    // The engine owned it from the call on.
    item->ref();
    item->unref();
    return false;
}

void EnvironmentMapEngine::addEnvironmentMapItem(EnvironmentMapItem* item) {
    if (!acceptItem(item)) return;
    // Comes after the check, so a rejected item does not disturb the current choice or a running
    // switch.
    forgetChoice();
    appendItem(item);
}

void EnvironmentMapEngine::addEnvironmentMapItem(EnvironmentMapItem* item, ref_ptr<ManagedTexture2> cubeMap) {
    if (!acceptItem(item)) return;
    forgetChoice();
    appendItem(item, cubeMap);
}

void EnvironmentMapEngine::removeEnvironmentMapItem(EnvironmentMapItem* item) {
    bool removed = false;
    // Walks backwards so that erasing an entry does not shift the ones still to be visited. An
    // item that was added twice loses both entries, with one reference released for each.
    for (size_t i = items_.size(); i-- > 0;) {
        if (items_[i] != item) continue;
        items_.erase(items_.begin() + static_cast<long>(i));
        item_cube_maps_.erase(item_cube_maps_.begin() + static_cast<long>(i));
        // Back to the caller: the engine's reference goes without deleting it.
        item->release();
        removed = true;
    }
    if (removed) forgetChoice();
}

void EnvironmentMapEngine::clearEnvironmentMapItems() {
    // The choice goes first, so that current_item_ does not outlast the items released in the next
    // line.
    forgetChoice();
    for (EnvironmentMapItem* item : items_) item->unref();
    items_.clear();
    item_cube_maps_.clear();
}

std::string EnvironmentMapEngine::getLastCubemapName() const {
    return items_.empty() ? std::string() : items_.back()->getName();
}

ref_ptr<ManagedTexture2> EnvironmentMapEngine::getItemCubeMap(size_t index) const {
    return index < item_cube_maps_.size() ? item_cube_maps_[index] : ref_ptr<ManagedTexture2>();
}

// Accepts names that stay below the folder they are appended to: no empty name, leading slash,
// backslash, colon or control character, and no ".." as a whole path part. "sky/../a" fails on its
// second part, while "sky/a..b" passes because the dots are only part of a name.
bool EnvironmentMapEngine::isPlainRelativeName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
        name.find(':') != std::string::npos) {
        return false;
    }
    for (char c : name) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative and be
        // refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20) return false;
    }
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = name.find('/', start);
        const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..") return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

// The layout is the header, the count, then name, position and size for each item. readList reads
// the same order, so a change here needs one there and a new kListVersion. The cube maps are not
// stored; they are loaded again by name.
void EnvironmentMapEngine::writeList(ByteWriter& w, const std::vector<EnvironmentMapItem*>& items) {
    w.writeBufferValidate(kListType, kListVersion);
    w.writeInt(static_cast<int32_t>(items.size()));
    for (const EnvironmentMapItem* item : items) {
        w.writeString(item->getName());
        w.writePoint3D(item->getPosition());
        w.writeFloat(item->getSize());
    }
}

// Adds to the output only after the whole list has passed, so a failure leaves it as it was. Older
// versions are accepted and read with the same layout; newer ones are refused.
bool EnvironmentMapEngine::readList(ByteReader& r, std::vector<ListEntry>& out) {
    int32_t version = 0;
    if (r.getRemainingSize() < ByteReader::calculateHeaderSize(kListType) ||
        r.validateBufferAnyVersion(kListType, version) != HEADER_VALID) {
        LOG_ERROR(Log::GFX, "not an environment map list");
        return false;
    }
    if (version > kListVersion) {
        LOG_ERROR(Log::GFX, "environment map list version " + std::to_string(version) + " is newer than " +
                                std::to_string(kListVersion));
        return false;
    }
    int32_t count = 0;
    // Bounds the count by the bytes left before memory is reserved for it. An entry takes at least
    // 17 bytes, so 100 remaining bytes can hold 5 entries and a count of 6 is refused. The
    // negative test must come before the unsigned cast.
    if (!r.readInt(count) || count < 0 || static_cast<uint32_t>(count) > r.getRemainingSize() / kMinEntryBytes) {
        LOG_ERROR(Log::GFX, "environment map list holds an item count its size cannot hold");
        return false;
    }
    std::vector<ListEntry> read;
    read.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        ListEntry e;
        // The read position shows whether the terminator was really there: a name of 5 characters
        // has to advance it by exactly 6.
        const uint32_t before = r.getIter();
        // The name must end in its NUL inside the buffer.
        if (!r.readString(e.name) || r.getIter() != before + e.name.size() + 1 || !r.readPoint3D(e.position) ||
            !r.readFloat(e.size)) {
            LOG_ERROR(Log::GFX, "environment map list ends inside item " + std::to_string(i));
            return false;
        }
        if (!isPlainRelativeName(e.name)) {
            LOG_ERROR(Log::GFX,
                      "environment map list names \"" + e.name + "\", not a plain name inside " + kMediaPrefix);
            return false;
        }
        read.push_back(std::move(e));
    }
    out.insert(out.end(), read.begin(), read.end());
    return true;
}

// The old items go first, so any failure leaves an empty list rather than the previous one. The
// file name is remembered even when the load fails.
bool EnvironmentMapEngine::loadEnvironmentMapItems(const std::string& fileName) {
    clearEnvironmentMapItems();
    list_filename_ = fileName;
    IOEngine* io = IOEngine::getInstance();
    if (!io || !isPlainRelativeName(fileName)) {
        LOG_ERROR(Log::GFX, "cannot read the environment map list \"" + fileName + "\"");
        return false;
    }
    ByteReader reader;
    if (io->readEntireFileBlocking(kMediaPrefix + fileName, reader) != IOSTATUS_OK) {
        LOG_ERROR(Log::GFX, "cannot read the environment map list \"" + fileName + "\"");
        return false;
    }
    // Parsed completely before the first item is made, so a file that breaks off half way adds
    // none of its entries.
    std::vector<ListEntry> entries;
    if (!readList(reader, entries)) return false;
    for (const ListEntry& e : entries) {
        io->logExternalFileAccess(kMediaPrefix + e.name);
        appendItem(new EnvironmentMapItem(e.name, e.position, e.size));
    }
    return true;
}

// Writes the current items under the media prefix. The name becomes the list's file name whether
// or not the write succeeds.
bool EnvironmentMapEngine::saveEnvironmentMapItems(const std::string& fileName) {
    list_filename_ = fileName;
    IOEngine* io = IOEngine::getInstance();
    if (!io || !isPlainRelativeName(fileName)) {
        LOG_ERROR(Log::GFX, "cannot write the environment map list \"" + fileName + "\"");
        return false;
    }
    ByteWriter writer;
    writeList(writer, items_);
    if (io->writeEntireFileBlocking(kMediaPrefix + fileName, writer) != IOSTATUS_OK) {
        LOG_ERROR(Log::GFX, "cannot write the environment map list \"" + fileName + "\"");
        return false;
    }
    return true;
}

// Seconds from the first source there is: the injected clock, the frame clock, then the
// performance counter. The sources need not share a starting point, so a switch time is only
// comparable with later readings of the same one.
double EnvironmentMapEngine::now() const {
    if (clock_) return clock_();
    if (FrameClock::installed()) return FrameClock::frame().clock;
    // The high-resolution clock now, as the frame loop reads it.
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Moves the switch forward by one step per call: a call that finds a new nearest item notes its
// map, later calls request that map until it is loaded, and the call that finds it loaded swaps it
// in and starts the blend. Outside all boxes the choice stays, so the last map remains in use.
void EnvironmentMapEngine::setNextCubeMapOnTrack(const Point3D& position) {
    if (items_.empty()) return;
    EnvironmentMapItem* found = nullptr;
    ref_ptr<ManagedTexture2> foundMap;
    float best = FLT_MAX;
    for (size_t i = 0; i < items_.size(); ++i) {
        EnvironmentMapItem* item = items_[i];
        if (!environmentMapEngineInside(item->getBound(), position)) continue;
        const Point3D d(item->getPosition().x - position.x, item->getPosition().y - position.y,
                        item->getPosition().z - position.z);
        const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Strictly nearer only: at equal distance the earlier item stays.
        if (distance < best) {
            best = distance;
            found = item;
            foundMap = item_cube_maps_[i];
        }
    }
    const double t = now() - switch_time_;
    // The share of the blend time that has passed since the last switch: a quarter of
    // kBlendSeconds gives 0.25, and from the full time on it stays 1. The clamp also turns a
    // negative time into 0.
    float blend = t < kBlendSeconds ? static_cast<float>(std::clamp(t * (1.0 / kBlendSeconds), 0.0, 1.0)) : 1.0f;
    EffectTools* state = environmentMapEngineTools();
    if (state) state->setEnvironmentBlend(blend);

    if (found && found != current_item_) {
        // Only noted here; the request starts with the next call that still finds this item.
        if (foundMap) pending_cube_map_ = foundMap;
        current_item_ = found;
        switched_ = false;
    } else if (found && !switched_ && pending_cube_map_) {
        // Repeated on each call until the map is loaded, at the highest priority. Until then the
        // old map stays in place, so a slow load delays the switch instead of showing an
        // unfinished texture.
        ref_ptr<Texture> texture = pending_cube_map_->requestTexture(kFullDetailPriority);
        if (texture && pending_cube_map_->getCurrentState() == kLoadedState && state) {
            // The outgoing map has to move to the next slot before the new one takes its place, or
            // it would be lost to the blend. The blend then restarts at 0 from the time stored
            // here.
            state->setNextEnvironmentCubeMap(state->getEnvironmentCubeMap());
            state->setEnvironmentCubeMap(texture);
            switched_ = true;
            switch_time_ = now();
            blend = 0.0f;
        }
    }
    if (state) state->setEnvironmentBlend(blend);
}
