#include "Graphics/gfx/techniques/decals/AbstractTerrainDecalTechnique.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractRenderer.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexElement.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/DecalVertexDescription.h"
#include "Graphics/gfx/Light.h"
#include "Graphics/gfx/LightListCache.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/TechniqueTextures.h"

namespace {

const Point3D kLocalLightColours[AbstractTerrainDecalTechnique::kLocalLights] = {Point3D(1, 0, 0), Point3D(0, 1, 0),
                                                                                 Point3D(0, 0, 1), Point3D(0, 0, 1)};

}  // namespace

AbstractTerrainDecalTechnique::AbstractTerrainDecalTechnique(ETechniqueQualityType quality, TechniqueStage stage)
    : AbstractShaderTechnique(quality, kPriority, stage), vertex_description_(decalVertexDescription(true)) {
    detail_shadow_projection_ = matrix_t();
}

AbstractTerrainDecalTechnique::~AbstractTerrainDecalTechnique() {
    normal_fallback_ = nullptr;
    specular_fallback_ = nullptr;
}

void AbstractTerrainDecalTechnique::releaseMembers() {
    dir_from_light_ = light_color_ = ambient_light_color_ = tangent_vec_ = nullptr;
    eye_pos_ = nullptr;
    alpha_fade_ = terrain_size_ = num_local_lights_ = nullptr;
    decal_projection_ = nullptr;
    normal_stage_ = color_stage_ = terrain_normal_stage_ = detail_shadow_stage_ = nullptr;
    for (int i = 0; i < kLocalLights; ++i) {
        local_light_[i] = nullptr;
        local_light_color_[i] = nullptr;
    }
    specular_fallback_ = nullptr;
    normal_fallback_ = nullptr;
}

bool AbstractTerrainDecalTechnique::initDecalShader(const std::string& technique) {
    releaseMembers();
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    GraphicsEngine* graphics = GraphicsEngine::current();
    const bool deferred = graphics && graphics->getRenderMode() == RENDER_MODE_DEFERRED;
    if (!renderer ||
        !initShader(renderer, deferred ? kDeferredEffectFile : kForwardEffectFile, technique, vertex_description_)) {
        shader_ = ref_ptr<Shader>();
        return false;
    }
    Shader& s = *shader_;
    color_stage_ = s.getTextureStage("color_texture");
    normal_stage_ = s.getTextureStage("normal_texture");
    terrain_normal_stage_ = s.getTextureStage("terrain_normal_texture");
    dir_from_light_ = s.createVariable("DirFromLight", Point3D(0, 1, 0));
    eye_pos_ = s.createVariable("EyePos", Point4D(0, 1, 0, 1));
    tangent_vec_ = s.createVariable("TangentVec", Point3D(0, 1, 0));
    light_color_ = s.createVariable("LightColor", Point3D(1, 0, 0));
    ambient_light_color_ = s.createVariable("AmbientLightColor", Point3D(0, 0, 1));
    alpha_fade_ = s.createVariable("AlphaFade", 1.0f);
    decal_projection_ = s.createVariable("DecalProjection", false);
    light_color_->set(Point3D(0.9255f, 0.92f, 0.95f));
    ambient_light_color_->set(Point3D(0.34f, 0.38f, 0.47f));
    terrain_size_ = s.createVariable("TerrainSize", kDefaultTerrainSize);
    specular_fallback_ = technique_textures::loadMediaTexture("the decal fallback texture", kSpecularFallback);
    normal_fallback_ = technique_textures::loadMediaTexture("the decal fallback texture", kNormalFallback);
    num_local_lights_ = s.createVariable("NumLocalLights", 0.0f);
    for (int i = 0; i < kLocalLights; ++i)
        local_light_[i] = s.createVariable("LocalLight" + std::to_string(i), Point4D(0, 0, 0, 1));
    for (int i = 0; i < kLocalLights; ++i)
        local_light_color_[i] = s.createVariable("LocalLight" + std::to_string(i) + "Color", kLocalLightColours[i]);
    return true;
}

void AbstractTerrainDecalTechnique::beginDecalPass() {
    if (!shader_ || !alpha_fade_) return;
    const Environment* environment = Environment::Instance();
    if (environment) {
        light_color_->set(environment->GetDiffuseColor());
        ambient_light_color_->set(environment->GetAmbientColor());
    }
    if (terrain_normal_stage_) {
        AbstractTerrain* terrain = AbstractTerrain::current_terrain_;
        const ref_ptr<Texture> map = terrain ? terrain->getNormalMap() : ref_ptr<Texture>();
        if (map) {
            terrain_normal_stage_->takeTexture(map);
        } else {
            terrain_normal_stage_->clearTexture();
        }
    }
    shader_->begin(false, static_cast<int>(pass_));
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (mvp_variable_) mvp_variable_->set(renderer ? renderer->getWorldViewProjectionMatrix() : nullptr);
    if (environment) {
        const Point3D sun = environment->GetSunLightDirectionDynamic();
        dir_from_light_->set(Point3D(-sun.x, -sun.y, -sun.z));
    }
    const matrix_t* camera = renderer ? renderer->getCameraMatrix() : nullptr;
    const Point3D eye = camera ? camera->getTrans() : Point3D(0, 0, 0);
    eye_pos_->set(Point4D(eye.x, eye.y, eye.z, 1.0f));
    const Effect::TechniqueType type = Effect::getEffectType();
    decal_projection_->set(type == Effect::TT_TERRAIN_CACHE_0 || type == Effect::TT_TERRAIN_CACHE_1 ||
                           type == Effect::TT_TERRAIN_DECAL);
    terrain_size_->set(AbstractTerrain::terrain_world_size_);
    // Local lights belong to the ground a texture-cache job draws: its node's lights light the decals
    // projected into it; no other pass has any.
    applyLocalLights(LightListCache::getTerrainCacheJobLights());
}

void AbstractTerrainDecalTechnique::applyLocalLights(const std::vector<ref_ptr<Light>>* lights) {
    LightListCache::uploadLocalLights(lights, num_local_lights_, local_light_, local_light_color_, kLocalLights);
}

float AbstractTerrainDecalTechnique::floatOr(const EffectParams& params, EffectParams::EFloatParam which,
                                             float fallback) {
    return params.IsSet(which) ? params.Get(which) : fallback;
}

void AbstractTerrainDecalTechnique::bindDecalTexture(ShaderTextureStage* stage, const EffectParams& params,
                                                     EffectParams::ETextureParam which,
                                                     const ref_ptr<Texture>& fallback) const {
    if (!stage) return;
    ManagedTexture2* managed = params.Get(which);
    ref_ptr<Texture> texture = managed ? managed->requestTexture(params.Get(EffectParams::FLOAT_PARAM_5)) : fallback;
    if (!texture) texture = fallback;
    if (texture) {
        stage->takeTexture(texture);
    } else {
        stage->clearTexture();
    }
}

void AbstractTerrainDecalTechnique::drawChunk(const GeoChunk* chunk, bool positionOnly) {
    shader_->commitChanges();
    if (!chunk) return;
    if (positionOnly) {
        if (VertexBuffer* vertices = chunk->getVertices(0))
            vertices->SetComponentMask(VertexElement::COMPONENT_POSITION);
    }
    const_cast<GeoChunk*>(chunk)->draw();
}

void AbstractTerrainDecalTechnique::End() {
    if (shader_ && shader_->isInPass()) shader_->end();
}

void AbstractTerrainDecalTechnique::beginTrailLight(float elevation) {
    if (!shader_ || !dir_from_light_) return;
    const Point3D* current = dir_from_light_->get();
    Point3D d = current ? *current : Point3D(0, 1, 0);
    const float across = std::sqrt(d.x * d.x + d.z * d.z);
    if (across > 0.0f) {
        d.x /= across;
        d.z /= across;
    }
    d.y = elevation;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length > 0.0f) d = Point3D(d.x / length, d.y / length, d.z / length);
    dir_from_light_->set(d);
    if (color_stage_) color_stage_->clearTexture();
    if (normal_stage_) normal_stage_->clearTexture();
    shader_->commitChanges();
}

Point4D AbstractTerrainDecalTechnique::boundTargetSize() {
    const AbstractRenderTarget* target = RenderTargetXBox::getBoundTarget(0);
    return target ? Point4D(static_cast<float>(target->getDesc().width), static_cast<float>(target->getDesc().height),
                            0, 0)
                  : Point4D(0, 0, 0, 0);
}

matrix_t AbstractTerrainDecalTechnique::currentProjection() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const matrix_t* projection = renderer ? renderer->getProjectionMatrix() : nullptr;
    matrix_t m;
    if (projection) {
        m = *projection;
    } else {
        std::memset(m.m, 0, sizeof m.m);
    }
    return m;
}

void AbstractTerrainDecalTechnique::bindScreenReads(ShaderTextureStage* particles, ShaderTextureStage* screen,
                                                    ShaderTextureStage* depth) {
    using technique_textures::bindOrClear;
    if (particles) {
        EffectTools* tools = Effect::Tools();
        const ref_ptr<AbstractRenderTarget> effects =
            tools ? tools->getEffectRenderTarget() : ref_ptr<AbstractRenderTarget>();
        bindOrClear(particles, effects ? ref_ptr<Texture>(effects->getTexture(0).get()) : ref_ptr<Texture>());
    }
    if (screen) bindOrClear(screen, ref_ptr<Texture>(PostEffectEngine::last_screen_color_.get()));
    if (depth) bindOrClear(depth, ref_ptr<Texture>(PostEffectEngine::last_screen_depth_.get()));
}
