/*
 * Lights a deferred frame in two phases. UpdateFromCamera gathers one camera's lights into the
 * shared record lists and queues a draw per non-empty block between an opening and a closing
 * technique. When those techniques begin, openLightingPass takes the G-buffer textures from the
 * scene target, turns the target to its accumulation texture and draws the full-screen light, and
 * closeLightingPass makes the lit picture the scene colour and runs the pre-fog stage. The target
 * and the viewport are carried from opening to closing in members, so the two must run as a pair,
 * and initialise must have run before either.
 */
#include "Graphics/gfx/DeferredLightingEngine.h"

#include <optional>
#include <string>

#include "Kernel/AABB.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectParams.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "Renderer/RenderProfiler.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "EngineSettings/ApplicationSettings.h"
#include "Graphics/gfx/GBufferStencil.h"
#include "Graphics/gfx/GraphicsRunningHost.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/LightScene.h"
#include "Graphics/gfx/LightingEffect.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/PostEffectEngine.h"

namespace {

const ViewportDesc kWholeTarget{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
// The grey a grey-block frame paints over the albedo before lighting.
constexpr float kGreyBlock[4] = {0.3f, 0.3f, 0.3f, 0.2f};

struct MaterialId {
    const char* name;
    float id;
};
// Searched from the top by exact, case-sensitive name. A name that is not listed gets
// kDefaultMaterialId, the same 1.0 as DIFFUSE_METALLIC_MATERIAL.
constexpr MaterialId kMaterialIds[] = {
    {"EMISSIVE_MATERIAL", 0.0f},
    {"DIFFUSE_MATERIAL", 0.2f},
    {"DIFFUSE_TERRAIN_MATERIAL", 0.6f},
    {"DIFFUSE_METALLIC_MATERIAL", 1.0f},
};
constexpr float kDefaultMaterialId = 1.0f;

// A viewport reaching past the edges counts as covering. The right half of a split screen (x 0.5,
// width 0.5) fails on x, the left half (x 0, width 0.5) on its right edge.
bool coversWholeTarget(const ViewportDesc& v) {
    return v.x <= 0.0f && v.y <= 0.0f && v.x + v.width >= 1.0f && v.y + v.height >= 1.0f;
}

// The target drawn into at colour slot 0: the deferred job's scene target.
AbstractRenderTarget* boundSceneTarget() {
    // The bound target wins over the renderer's scene target; null comes back when nothing is
    // bound and there is no renderer, so callers must test the result.
    if (RenderTargetXBox* bound = RenderTargetXBox::getBoundTarget(0)) return bound;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    return renderer ? renderer->getSceneRenderTarget().get() : nullptr;
}

void applyPostEffect(const char* name) {
    // The cast gives null both for a missing effect and for one that is not a PostEffect; either
    // way the pass goes on without it.
    PostEffect* effect = dynamic_cast<PostEffect*>(gfx::GetEffect(name));
    if (effect) {
        effect->apply();
    } else {
        LOG_WARNING(Log::GFX, std::string("the post effect \"") + name + "\" is not registered; the pass skips it");
    }
}

bool greyBlockMode() {
    const ApplicationSettings* settings = graphics_host::settings();
    return settings && settings->grayblock_mode_;
}

// Whether the pre-fog stage has draws for this job: in the recording it plays, or queued live.
bool preFogDraws() {
    constexpr int stage = DeferredLightingEngine::kPreFogStage;
    RecordedRenderJob* recorded = Effect::Tools() ? Effect::Tools()->getRecordedRenderJob() : nullptr;
    // Without a recording the live queue is asked; with one, only the recording counts, even if
    // live draws are queued.
    if (!recorded) return gfx::CountDrawCommands(stage, stage) > 0;
    const DrawCommandChunkMap& stages = recorded->getStages();
    const auto it = stages.find(stage);
    if (it == stages.end()) return false;
    for (const DrawCommandChunk& chunk : it->second) {
        // A chunk counts only if it has a technique and at least one command in any of its three
        // lists, so a stage present in the recording but empty gives false.
        if (chunk.technique && ((chunk.commands && chunk.commands->size() > 0) || !chunk.legacy_commands.empty() ||
                                !chunk.legacy_param_commands.empty()))
            return true;
    }
    return false;
}

// The lighting pass is timed from the opening technique to the closing one.
void profilerPass(bool begin) {
    FrameProfiler* profiler = FrameProfiler::instance();
    if (!profiler) return;
    if (begin) {
        profiler->beginPass(FrameProfiler::PS_LIGHTING_PASS);
    } else {
        profiler->endPass(FrameProfiler::PS_LIGHTING_PASS);
    }
}

}  // namespace

float deferredMaterialId(const std::string& material) {
    for (const MaterialId& entry : kMaterialIds) {
        if (material == entry.name) return entry.id;
    }
    return kDefaultMaterialId;
}

// The order must follow LightEffectSlot, because lookUpEffects stores each effect under the index
// of its name here and getLightEffect reads it by slot.
const char* const DeferredLightingEngine::kEffectNames[NUM_EFFECTS] = {
    "DirectionalLightingEffect", "SpotLightEffect",           "SpotLightShadowEffect", "PointLightEffect",
    "CameraPointLightEffect",    "AmbientLightEffect",        "SpotLightConeEffect",   "HemisphereLightEffect",
    "AmbientBlobLightEffect",    "ShadowDebugLightingEffect", "CylinderLightEffect",   "AmbientBlobCylinderLightEffect",
    "VolumePointLightEffect",    "LightProbeLightEffect",
};

// The timer starts before the pass opens, so the linear depth and the full-screen light are part
// of the measured time.
void PreDeferredShadingTechnique::Begin() {
    profilerPass(true);
    if (DeferredLightingEngine* engine = DeferredLightingEngine::current()) engine->openLightingPass();
}

// The timer stops after the pass has closed, so the composite and the pre-fog stage that
// closeLightingPass runs are measured too.
void PostDeferredShadingTechnique::Begin() {
    if (DeferredLightingEngine* engine = DeferredLightingEngine::current()) engine->closeLightingPass();
    profilerPass(false);
}

DeferredLightingEngine::DeferredLightingEngine() : AbstractEntity("DeferredLightingEngine", kRenderStage) {}

DeferredLightingEngine::~DeferredLightingEngine() {
    // A newer engine may have made itself current in initialise. The shared G-buffer textures and
    // record pointer are then its own, and an older engine going away must leave them alone.
    if (current_ == this) {
        current_ = nullptr;
        DeferredGBuffer::release();
        if (DeferredLightRecords::current() == &records_) DeferredLightRecords::setCurrent(nullptr);
    }
}

void DeferredLightingEngine::Init(const char*) {
    if (!initialise()) LOG_ERROR(Log::GFX, "the deferred lighting engine has no spot-light shadow target");
}

bool DeferredLightingEngine::initialise() {
    current_ = this;
    DeferredLightRecords::setCurrent(&records_);
    lookUpEffects();
    // The registry owns the techniques; an earlier engine's stay registered and are shared.
    if (!gfx::GetTechnique(PreDeferredShadingTechnique::kName)) {
        gfx::RegisterTechnique(new PreDeferredShadingTechnique(), PreDeferredShadingTechnique::kName);
    }
    if (!gfx::GetTechnique(PostDeferredShadingTechnique::kName)) {
        gfx::RegisterTechnique(new PostDeferredShadingTechnique(), PostDeferredShadingTechnique::kName);
    }
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const Environment* environment = Environment::Instance();
    Point3D eye;
    if (renderer && renderer->getCameraMatrix()) eye = renderer->getCameraMatrix()->getTrans();
    camera_light_ =
        new PointLight(eye, kCameraLightRadius, environment ? environment->GetCameraLightColor() : Point3D(), false);
    sun_light_ = new DirectionalLight(environment ? -environment->GetSunLightDirectionDynamic() : Point3D(0, -1, 0),
                                      environment ? environment->GetDiffuseColor() : Point3D());
    // Set before the steps that can fail: without a renderer or a shadow target the engine still
    // lights, and passTechnique may still register its techniques again.
    initialised_ = true;
    if (!renderer) return false;
    RenderTargetDesc desc(kSpotShadowTargetName);
    desc.num_textures = kSpotShadowMaps;
    desc.width = kSpotShadowMapSize;
    desc.height = kSpotShadowMapSize;
    desc.color_format = Texture::FORMAT_R32F;
    desc.has_depth = true;
    ref_ptr<AbstractRenderTarget> target = renderer->createRenderTarget();
    // The member takes the target only once it was created in full, so getSpotLightShadowMap hands
    // out a texture of a complete target or null.
    if (!target || !target->create(desc)) {
        spot_shadow_target_ = nullptr;
        return false;
    }
    spot_shadow_target_ = target;
    return true;
}

void DeferredLightingEngine::lookUpEffects() {
    for (int i = 0; i < NUM_EFFECTS; ++i) effects_[i] = gfx::GetEffect(kEffectNames[i]);
    // The generation is stored with the pointers it vouches for; getLightEffect compares it on
    // each call and looks the effects up again when it differs.
    effects_generation_ = gfx::GetRegistryGeneration();
}

LightingEffect* DeferredLightingEngine::getLightEffect(LightEffectSlot slot) const {
    // A rebuilt registry invalidates the pointers taken at start-up.
    if (effects_generation_ != gfx::GetRegistryGeneration()) const_cast<DeferredLightingEngine*>(this)->lookUpEffects();
    // Null when the slot's effect is not registered or is not a LightingEffect; queueBlock and
    // drawWholeScreenLight both skip the draw then.
    return dynamic_cast<LightingEffect*>(effects_[slot]);
}

// Meant for the two pass technique names alone: when nothing is registered under the name, any
// name but the opening one's gets a closing technique. Before initialise a missing technique stays
// null.
Technique* DeferredLightingEngine::passTechnique(const char* name) const {
    Technique* technique = gfx::GetTechnique(name);
    if (!technique && initialised_) {
        // The registry was rebuilt since start-up: the pass techniques join it again.
        if (std::string(name) == PreDeferredShadingTechnique::kName) {
            technique = new PreDeferredShadingTechnique();
        } else {
            technique = new PostDeferredShadingTechnique();
        }
        gfx::RegisterTechnique(technique, name);
    }
    return technique;
}

void DeferredLightingEngine::getSpotLightShadowMap(ref_ptr<Texture2>& out, int n) const {
    out = spot_shadow_target_ ? spot_shadow_target_->getTexture(n) : ref_ptr<Texture2>();
}

// The draw finds its lights through the parameters: 0 is the block's first record, 3 its number of
// lights, 2 the volume test flag or, for cones, the first record of the paired spot block.
// Parameter 1 is set for cones alone and tells shadowed ones (1) from plain ones (0). Three point
// lights after an earlier camera's two give start 4 and count 3.
void DeferredLightingEngine::queueBlock(LightEffectSlot slot, const DeferredLightRecords::Block& block,
                                        float secondParam, float thirdParam) {
    if (block.count == 0) return;
    LightingEffect* effect = getLightEffect(slot);
    if (!effect) return;
    EffectParams params = EffectParams::createEmptyEffectParams();
    params.Set(EffectParams::FLOAT_PARAM_0, static_cast<float>(block.start));
    if (slot == EFFECT_SPOT_CONE) params.Set(EffectParams::FLOAT_PARAM_1, secondParam);
    params.Set(EffectParams::FLOAT_PARAM_2, thirdParam);
    params.Set(EffectParams::FLOAT_PARAM_3, static_cast<float>(block.count));
    effect->addDrawCommand(nullptr, params);
}

void DeferredLightingEngine::UpdateFromCamera(const AbstractCamera* camera) {
    if (!camera || Effect::getEffectType() != Effect::TT_DEFERRED) return;
    DeferredLightRecords::setCurrent(&records_);
    // Only the first camera after the flag was raised empties the lists. Later cameras must
    // append, because the draws already queued refer to their blocks by offset.
    if (reset_light_lists_) {
        records_.reset();
        spot_shadow_records_.clear();
        reset_light_lists_ = false;
    }
    involved_lights_.clear();
    if (LightScene* scene = LightScene::getInstance()) scene->getInvolvedLights(camera, involved_lights_, true);
    const DeferredLightRecords::CameraBlocks blocks =
        records_.appendCamera(camera->getPosition(), camera->getNearPlane(), involved_lights_);

    const EffectParams empty = EffectParams::createEmptyEffectParams();
    // The opening and closing draws are queued even when no light is involved, since the
    // full-screen light and the handover of the lit picture depend on them.
    if (Technique* pre = passTechnique(PreDeferredShadingTechnique::kName)) pre->addDrawCommand(nullptr, empty);
    const float volume = volume_test_enabled_ ? 1.0f : 0.0f;
    typedef DeferredLightRecords R;
    queueBlock(EFFECT_POINT, blocks[R::POINT_LIGHTS], 0.0f, volume);
    queueBlock(EFFECT_SPOT, blocks[R::SPOT_LIGHTS], 0.0f, volume);
    queueBlock(EFFECT_SPOT_SHADOW, blocks[R::SHADOW_SPOT_LIGHTS], 0.0f, volume);
    queueBlock(EFFECT_HEMISPHERE, blocks[R::HEMISPHERE_LIGHTS], 0.0f, volume);
    queueBlock(EFFECT_AMBIENT_BLOB, blocks[R::AMBIENT_BLOBS], 0.0f, volume);
    // Cone draws pair their records with the spot records of the matching list.
    queueBlock(EFFECT_SPOT_CONE, blocks[R::SHADOW_SPOT_CONES], 1.0f,
               static_cast<float>(blocks[R::SHADOW_SPOT_LIGHTS].start));
    // Cones and spot lights have different record sizes, so the two starts differ: after an
    // earlier camera's two spot lights the cone block starts at 2 and its spot block at 12.
    queueBlock(EFFECT_SPOT_CONE, blocks[R::SPOT_CONES], 0.0f, static_cast<float>(blocks[R::SPOT_LIGHTS].start));
    queueBlock(EFFECT_CYLINDER, blocks[R::CYLINDER_LIGHTS], 0.0f, volume);
    queueBlock(EFFECT_AMBIENT_BLOB_CYLINDER, blocks[R::AMBIENT_BLOB_CYLINDERS], 0.0f, volume);
    queueBlock(EFFECT_VOLUME_POINT, blocks[R::VOLUME_POINT_LIGHTS], 0.0f, volume);
    queueBlock(EFFECT_LIGHT_PROBE, blocks[R::LIGHT_PROBES], 0.0f, volume);
    if (Technique* post = passTechnique(PostDeferredShadingTechnique::kName)) post->addDrawCommand(nullptr, empty);
}

void DeferredLightingEngine::openLightingPass() {
    // Kept until closeLightingPass, which needs it to tell whether the view fills the target and
    // to restore the viewport at its end.
    if (Effect::tools_) saved_viewport_ = *Effect::tools_->getViewport();
    PostEffectEngine::sh_view_port_region_ =
        Point4D(saved_viewport_.x, saved_viewport_.y, saved_viewport_.width, saved_viewport_.height);
    AbstractRenderTarget* target = boundSceneTarget();
    // Held so that the closing works on this very target, whatever is bound by then; when null,
    // the closing looks for the bound target afresh.
    pass_target_ = target;
    if (!target) {
        LOG_ERROR(Log::GFX, "the lighting pass found no scene target; the view stays unlit");
        return;
    }
    DeferredGBuffer::gbuffer_texture_0 = target->getTexture(0);
    DeferredGBuffer::gbuffer_texture_1 = target->getTexture(1);
    DeferredGBuffer::gbuffer_texture_2 = target->getTexture(2);
    DeferredGBuffer::gbuffer_depth_texture = target->getDepthTexture();
    PostEffectEngine::last_screen_depth_ = DeferredGBuffer::gbuffer_depth_texture;
    applyPostEffect(kLinearDepthEffect);
    // Must come before the switch to the accumulation texture, or the grey would land there
    // instead of on the albedo.
    if (greyBlockMode()) target->clearColor(kGreyBlock[0], kGreyBlock[1], kGreyBlock[2], kGreyBlock[3]);
    target->unbind(false);
    // The index is changed between unbind and bind, so that the light draws that follow go to the
    // accumulation texture while the G-buffer textures are read.
    target->setCurrentTextureIndex(kAccumulationIndex);
    target->bind(true);
    target->setViewport(kWholeTarget);
    // Where no surface was drawn the light would add nothing but its alpha.
    if (gbuffer_stencil::testable(target)) {
        // A part no draw can reach costs its full-screen depth and stencil tests alone: it is left out.
        for (const gbuffer_stencil::Part part :
             {gbuffer_stencil::Part::kDepthWritten, gbuffer_stencil::Part::kMarkedAtFar}) {
            if (gbuffer_stencil::mayReach(part)) drawWholeScreenLight(part);
        }
        gbuffer_stencil::endTesting();
    } else {
        drawWholeScreenLight();
    }
    // The light draws queued after the opening run with the camera's own viewport again.
    target->setViewport(saved_viewport_);
}

void DeferredLightingEngine::drawWholeScreenLight(std::optional<gbuffer_stencil::Part> part) {
    const Environment* environment = Environment::Instance();
    // The stencil part is chosen after beginLighting and before the draw, so it applies to the
    // draw whatever state the effect sets on beginning. An effect that refuses to begin is not
    // ended either.
    auto draw = [part](LightingEffect* effect, Light* light) {
        if (!effect || !effect->beginLighting()) return;
        if (part) gbuffer_stencil::testPart(*part);
        effect->setLight(light);
        effect->renderLighting();
        effect->endLighting();
    };
    // Exactly one branch is taken: the sun goes before the camera light, and the ambient effect,
    // which gets no light, is left for when neither is enabled or there is no environment. Colours
    // and directions are read anew here, so changes since initialise show.
    if (environment && environment->getDeferredSunLightEnabled()) {
        sun_light_->setDirection(-environment->GetSunLightDirectionDynamic());
        sun_light_->setColor(environment->GetDiffuseColor());
        draw(getLightEffect(EFFECT_DIRECTIONAL), sun_light_.get());
    } else if (environment && environment->getDeferredCameraLightEnabled()) {
        camera_light_->setColor(environment->GetCameraLightColor());
        AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
        if (renderer && renderer->getCameraMatrix())
            camera_light_->setPosition(renderer->getCameraMatrix()->getTrans());
        const Point3D half(kCameraLightRadius, kCameraLightRadius, kCameraLightRadius);
        // The bound is a cube round the light and does not follow it by itself, so it is rebuilt
        // after the position is set. Without a camera matrix the light stays where it last was.
        camera_light_->setBound(AABB(camera_light_->getPosition() - half, camera_light_->getPosition() + half));
        draw(getLightEffect(EFFECT_CAMERA_POINT), camera_light_.get());
    } else {
        draw(getLightEffect(EFFECT_AMBIENT), nullptr);
    }
}

void DeferredLightingEngine::closeLightingPass() {
    AbstractRenderTarget* target = pass_target_ ? pass_target_.get() : boundSceneTarget();
    // Switched even when there is no target, so that whatever draws after the lighting, the
    // pre-fog stage first, runs as forward rendering.
    Effect::setEffectType(Effect::TT_FORWARD);
    if (target) {
        target->unbind(true);
        // A view over the whole target takes the lit picture as its colour texture as it is; the albedo's texture
        // becomes the next frame's accumulation, which its clear makes whole. A view sharing the target with
        // others copies its own part over the albedo's.
        const bool swapped =
            trade_lit_picture_ && coversWholeTarget(saved_viewport_) && target->swapTextures(0, kAccumulationIndex);
        // Slot 0 is the scene colour for everything after the pass: after a swap it already holds
        // the lit picture, otherwise the composite below fills it.
        target->setCurrentTextureIndex(0);
        target->bind(true);
        if (swapped) {
            PostEffectEngine::last_screen_color_ = target->getTexture(0);
            // This reference still names the albedo's texture, which the swap has made the
            // accumulation texture, so it is dropped.
            DeferredGBuffer::gbuffer_texture_0 = nullptr;
        } else {
            target->setViewport(kWholeTarget);
            // The composite reads the accumulation texture while slot 0 is drawn into, so source
            // and destination are different textures.
            PostEffectEngine::last_screen_color_ = target->getTexture(kAccumulationIndex);
            applyPostEffect(kCompositeEffect);
        }
        target->setViewport(saved_viewport_);
    }
    pass_target_ = nullptr;
    gbuffer_stencil::forget();
    // What the pre-fog stage draws may write depth after the linear depth was made of it.
    if (preFogDraws()) PostEffectEngine::linear_depth_source_ = nullptr;
    // Comes last, so that its draws land on the finished lit picture in the camera's own viewport.
    gfx::ExecuteDrawCommands(kPreFogStage, kPreFogStage, true);
}
