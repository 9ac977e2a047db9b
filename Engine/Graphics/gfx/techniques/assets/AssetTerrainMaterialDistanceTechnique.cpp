#include "Graphics/gfx/techniques/assets/AssetTerrainMaterialDistanceTechnique.h"

#include "Renderer/AbstractRenderer.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/LightListCache.h"
#include "Graphics/gfx/RenderjobEngine.h"
#include "Graphics/gfx/StaticLitObject.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingTechnique.h"

using namespace asset_shader;

namespace {
float reflectionClipValue() {
    GraphicsEngine* graphics = GraphicsEngine::current();
    const auto* jobs = graphics ? dynamic_cast<const RenderjobEngine*>(graphics->getRenderjobEngine()) : nullptr;
    return jobs ? jobs->getReflectionClipValue() : RenderjobEngine::kNoClipValue;
}
}  // namespace

AssetTerrainMaterialDistanceTechnique::AssetTerrainMaterialDistanceTechnique(bool staticLight, bool second, bool third,
                                                                             bool clip)
    : AssetDefaultTechnique(QS_MEDIUM, kAssetPriority, TS_STAGE_6),
      flags_{static_cast<uint8_t>(staticLight), static_cast<uint8_t>(second), static_cast<uint8_t>(third),
             static_cast<uint8_t>(clip)} {}

const char* AssetTerrainMaterialDistanceTechnique::shaderTechnique() const {
    if (isClipped()) return kClipTechnique;
    return isStaticLit() ? kStaticTechnique : kNormalTechnique;
}

void AssetTerrainMaterialDistanceTechnique::Init() {
    clip_value_ = nullptr;
    if (!loadOwnShader(AbstractRenderer::getCurrentRenderer(), kEffectFile, shaderTechnique(), shader_,
                       emptyVertexDescription(), false)) {
        return;
    }
    // The terrain's shader has no maps, shadow or terrain lighting of the asset's own.
    diffuse_stage_ = normal_stage_ = specular_stage_ = shadow_stage_ = second_shadow_stage_ = nullptr;
    terrain_lighting_stage_ = nullptr;
    // The asset's own matrix: the terrain's ModelMatrix stays as the terrain left it.
    bindForward(*shader_, {FP_DIR_FROM_LIGHT,
                           FP_SHADOW_MATRICES,
                           {FP_LIGHT_COLOR, 0.0f},
                           {FP_AMBIENT_COLOR, 0.0f},
                           {FP_MODEL_MATRIX, "AssetModelMatrix"}});
    clip_value_ = shader_->createVariable("ClipValue", 0.0f);
    bindForward(*shader_, {{FP_TERRAIN_SIZE, 0.0f}, FP_NUM_LOCAL_LIGHTS});
    component_mask_ = kComponentMask;
}

void AssetTerrainMaterialDistanceTechnique::Begin() {
    begun_ = false;
    if (!shader_ || !TerrainMaterialBlendingTechnique::isBlendingApplied()) return;
    setFrameConstants();
    // These assets take the plain ambient colour, without the environment's tint.
    if (const Environment* env = Environment::Instance()) {
        const Point3D ambient = env->GetAmbientColor();
        ambient_color_->set(Point4D(ambient.x, ambient.y, ambient.z, 1));
    }
    clip_value_->set(reflectionClipValue());
    // The terrain's materials are those its last blending draw applied.
    TerrainMaterialBlendingTechnique::applyCurrentMaterials(*shader_);
    shader_->begin(false, 0);
    begun_ = true;
}

void AssetTerrainMaterialDistanceTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!begun_ || !TerrainMaterialBlendingTechnique::isBlendingApplied()) return;
    const matrix4_array& models = params.Get(EffectParams::MATRIX4_ARRAY_PARAM_0);
    if (models.matrices_ && models.count_ > 0) model_matrix_->set(models.matrices_[0]);
    if (params.IsSet(EffectParams::VOID_PARAM_0)) {
        // The terrain's shader takes no local lights.
        const LitObject* object = static_cast<const LitObject*>(params.Get(EffectParams::VOID_PARAM_0));
        if (object->getLitObjectHandle()) num_local_lights_->set(0.0f);
    }
    shader_->commitChanges();
    if (!chunk) return;
    GeoChunk* drawn = const_cast<GeoChunk*>(chunk);
    if (isStaticLit()) {
        // The instance behind the chunk's lit object carries the baked light stream, when it has one.
        const auto* object = static_cast<const LitObject*>(params.Get(EffectParams::VOID_PARAM_0));
        const auto* lit = object ? dynamic_cast<const StaticLitObject*>(object) : nullptr;
        ref_ptr<VertexBuffer> light = lit ? lit->getStaticLightingBuffer() : ref_ptr<VertexBuffer>();
        // Chunks are shared by every instance of a mesh: the stream is bound for this draw only.
        VertexBuffer* previous = drawn->getVertices(1);
        drawn->setVertices(light.get(), 1);
        drawn->drawMultipleStreams(2);
        drawn->setVertices(previous, 1);
    } else {
        drawn->draw();
    }
}

void AssetTerrainMaterialDistanceTechnique::End() {
    if (!begun_) return;
    shader_->end();
    begun_ = false;
}
