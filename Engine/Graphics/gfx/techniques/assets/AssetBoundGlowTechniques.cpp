/*
 * Draws the out-of-bounds walls and the glowing meshes through two techniques that share the
 * random and draw helpers below. Init loads the shader and looks up its variables and stages,
 * Begin sets what holds for a run of draws, FillBuffer sets the values of one draw, commits them
 * and draws, and End closes the pass. After a failed load Init returns before the handles are
 * filled, and the other calls rely on shader_ being null then. The glow opens its pass in Begin
 * only for a one-pass shader, and End repeats that test so that the two stay paired.
 */
#include "Graphics/gfx/techniques/assets/AssetBoundGlowTechniques.h"

#include "FileIO/ResourceEngine.h"
#include "FileIO/TextureLoadDesc.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/MaterialConfig.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/OutOfBoundsBounce.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/assets/AssetFamilySupport.h"
#include "win32/win32_crt.h"
#include "win32/win32_render_rand.h"

using namespace asset_family;
using namespace asset_shader;

namespace {

const Point3D kBlack(0.0f, 0.0f, 0.0f);
const Point3D kNoTint(1.0f, 1.0f, 1.0f);
// Only the value Color1 is created with: FillBuffer sets the colour on each draw and falls back to
// black, not to this.
const Point3D kDefaultBoundColour(0.4f, 1.0f, 0.5f);
// Near and far plane until a Begin finds a camera. A later Begin without one keeps the planes that
// were set last.
const Point2D kDefaultDepthRange(0.1f, 1000.0f);

// The technique keeps one pass of its own whatever the shader has: the
// boundary shader draws in one, the glow loops over its shader's passes itself.
constexpr uint32_t kOwnPasses = 1;

// Both ends are included: 0 gives 0 and CRT_RAND_MAX gives 1. The casts matter, since an integer
// division would give 0 for every value below the maximum.
float random01() { return static_cast<float>(crt_render_rand()) / static_cast<float>(CRT_RAND_MAX); }

// The mask is set on the vertex buffer, not handed to the draw, so it is written before each draw
// in case another user of the buffer left a different one. A null chunk draws nothing, and a chunk
// without a first stream is drawn with no mask set.
void drawMasked(const GeoChunk* chunk, uint32_t mask) {
    if (!chunk) return;
    if (VertexBuffer* vertices = chunk->getVertices(0)) vertices->SetComponentMask(static_cast<int>(mask));
    const_cast<GeoChunk*>(chunk)->draw();
}

}  // namespace

void AssetBoundEffect::DefineTechniques() {
    AddTechnique(new AssetBoundTechnique(), "AssetBoundTechnique()", TT_FORWARD);
}

void AssetGlowEffect::DefineTechniques() {
    AddTechnique(new AssetGlowTechnique(TS_REFRACTIVE_PARTICLE_STAGE),
                 "AssetGlowTechnique(TS_REFRACTIVE_PARTICLE_STAGE)", TT_DEFERRED);
}

// ---- out-of-bounds walls ----

AssetBoundTechnique::AssetBoundTechnique()
    : AssetDefaultTechnique(QS_MEDIUM, kAssetPriority, TS_POSTFOG_PARTICLE_STAGE) {}

void AssetBoundTechnique::Init() {
    const bool loaded = loadOwnShader(AbstractRenderer::getCurrentRenderer(), kEffectFile, kTechniqueName, shader_,
                                      emptyVertexDescription(), false);
    // Set before the load result is tested, so the count is 1 after a failed load too.
    num_passes_ = kOwnPasses;
    if (!loaded) return;
    bindForward(*shader_, {FP_DIR_FROM_LIGHT, FP_CAMERA_POSITION, FP_LIGHT_COLOR, FP_AMBIENT_COLOR, FP_MATERIAL_PARAMS,
                           FP_EXT_MATERIAL_PARAMS, FP_TERRAIN_SIZE});
    screen_resolution_ = shader_->createVariable("ScreenResolution", Point2D(0, 0));
    screen_stage_ = shader_->getTextureStage("screentex");
    depth_stage_ = shader_->getTextureStage("depthtex");
    noise_stage_ = shader_->getTextureStage("noise_2d_tex");
    bindForward(*shader_, {FP_SHADOW_MATRICES, FP_MODEL_MATRIX, FP_NUM_LOCAL_LIGHTS});
    loadFallbackTextures();
    component_mask_ = kComponentMask;
    color_ = shader_->createVariable("Color1", kDefaultBoundColour);
    bounce_position_ = shader_->createVariable("BouncePosition", kBlack);
    linear_depth_params_ = shader_->createVariable("LinearDepthParams", kDefaultDepthRange);
}

void AssetBoundTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    screen_resolution_->set(colourTargetSize());
    if (const AbstractCamera* camera = currentJobCamera()) {
        linear_depth_params_->set(Point2D(camera->getNearPlane(), camera->getFarPlane()));
    }
    shader_->begin(false, 0);
}

void AssetBoundTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    applyEffectParams(params, false, false, false, false);
    // Set even when the parameter is absent, so that a wall without a colour does not keep the
    // colour of the wall drawn before it.
    color_->set(vectorOr(params, EffectParams::POINT3D_PARAM_2, kBlack));
    // A job the list has no entry for (or no list yet) gets the origin.
    bounce_position_->set(OutOfBoundsBounce::positionForJob(currentJobIndex()));
    if (ManagedTexture2* noise = params.Get(EffectParams::TEXTURE_PARAM_6)) {
        noise_stage_->takeTexture(requestTexture(noise, texturePriority(params)));
    } else {
        // Otherwise the stage would still hold the noise of the previous wall.
        noise_stage_->clearTexture();
    }
    // Fetched at each draw and not in Begin, so screen textures replaced between two draws are
    // picked up.
    screen_stage_->takeTexture(ref_ptr<Texture>(PostEffectEngine::last_screen_color_.get()));
    depth_stage_->takeTexture(ref_ptr<Texture>(PostEffectEngine::last_screen_depth_.get()));
    shader_->commitChanges();
    drawMasked(chunk, component_mask_);
}

void AssetBoundTechnique::End() {
    if (shader_) shader_->end();
}

// ---- glow ----

AssetGlowTechnique::AssetGlowTechnique(TechniqueStage stage)
    : AssetDefaultTechnique(QS_MEDIUM, kAssetPriority, stage) {}

void AssetGlowTechnique::Init() {
    const bool loaded = loadOwnShader(AbstractRenderer::getCurrentRenderer(), kEffectFile, kTechniqueName, shader_,
                                      emptyVertexDescription(), false);
    num_passes_ = kOwnPasses;
    if (!loaded) return;
    bindForward(*shader_, {FP_MATERIAL_PARAMS, FP_EXT_MATERIAL_PARAMS, FP_TERRAIN_SIZE, FP_CAMERA_POSITION,
                           FP_DIFFUSE_MAP, FP_NORMAL_MAP, FP_SHADOW_MATRICES, FP_MODEL_MATRIX});
    cube_map_stage_ = shader_->getTextureStage("cube_map");
    cube_map_ = environmentCubeMap();
    cube_map_stage_->setTexture(cube_map_);
    noise_stage_ = shader_->getTextureStage("noise_2d_tex");
    if (ResourceEngine* resources = ResourceEngine::getInstance()) {
        TextureLoadDesc desc;
        desc.cached = true;
        desc.mipMaps = true;
        noise_texture_ = resources->loadTexture(kNoiseTexture, desc);
    }
    if (!noise_texture_) LOG_WARNING(Log::GFX, std::string("the glow noise texture could not be loaded"));
    noise_stage_->setTexture(noise_texture_);
    timer_ = shader_->createVariable("Timer", Point4D(0, 0, 0, 0));
    tint_color_ = shader_->createVariable("TintColor", kBlack);
    depth_stage_ = shader_->getTextureStage("spec");
    linear_depth_params_ = shader_->createVariable("LinearDepthParams", kBlack);
    component_mask_ = kComponentMask;
}

void AssetGlowTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    // With more passes FillBuffer begins and ends each pass itself.
    if (shader_->getPassCount() == 1) shader_->begin(false, 0);
    // Fetched again at each Begin, so an environment map that has changed since Init is followed;
    // the member keeps a reference to it until the next Begin.
    cube_map_ = environmentCubeMap();
    cube_map_stage_->setTexture(cube_map_);
    noise_stage_->setTexture(noise_texture_);
    if (const AbstractCamera* camera = currentJobCamera()) {
        linear_depth_params_->set(Point3D(camera->getNearPlane(), camera->getFarPlane(), 1.0f));
    }
}

void AssetGlowTechnique::drawOnce(const GeoChunk* chunk) {
    shader_->commitChanges();
    drawMasked(chunk, component_mask_);
}

void AssetGlowTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    // The shader variable itself stores the drift: x and y are read back, moved and written again,
    // so nothing else may reset them. From x = 0 a random 0.5 gives 0.99 * 0 + 0.01 * 0.5 = 0.005,
    // and a following 1 gives 0.00495 + 0.01 = 0.01495. As a weighted mean of values from 0 to 1
    // the result stays in that range. The step is taken per draw, so more glowing chunks make it
    // drift faster. The last two components carry the target size.
    const Point4D* last = timer_->get();
    const float x = last ? last->x : 0.0f, y = last ? last->y : 0.0f;
    const Point2D size = colourTargetSize();
    const float r1 = random01(), r2 = random01();
    timer_->set(Point4D((1.0f - kDrift) * x + kDrift * r1, (1.0f - kDrift) * y + kDrift * r2, size.x, size.y));
    applyEffectParams(params, false, false, false, false);
    depth_stage_->takeTexture(ref_ptr<Texture>(PostEffectEngine::last_screen_linear_depth_.get()));
    tint_color_->set(vectorOr(params, EffectParams::POINT3D_PARAM_2, kNoTint));
    const int passes = shader_->getPassCount();
    if (passes == 1) {
        drawOnce(chunk);
        return;
    }
    // Each pass draws the same chunk and commits inside its own begin and end. The timer was moved
    // before the loop, so a draw advances it once however many passes follow.
    for (int pass = 0; pass < passes; ++pass) {
        setPass(static_cast<uint32_t>(pass));
        shader_->begin(false, pass);
        drawOnce(chunk);
        shader_->end();
    }
}

void AssetGlowTechnique::End() {
    if (shader_ && shader_->getPassCount() == 1) shader_->end();
}

// Writes white as the tint, so a tint of the instance has to be set after this call or it is lost.
void AssetGlowTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (!material || !params) return;
    params->Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING,
                Point3D(materialFloat(*material, "cubemap_amount"), material->getRim(), material->getAmbientSpec()));
    params->raiseFlag(kMaterialColourFlag);
    params->Set(EffectParams::POINT3D_PARAM_2, kNoTint);
}
