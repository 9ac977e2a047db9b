/*
 * Draws a head chunk into the G-buffer with one fixed head shader technique. Init loads the shader
 * and looks up the tint and cube map, and FillBuffer does nothing while there is no shader. A draw
 * first copies the avatar's colours and tones, then installs the joint stream, sets the material
 * parameters and draws.
 */
#include "Graphics/gfx/techniques/assets/AvatarHeadDeferredDullTechnique.h"

#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Renderer/Shader.h"
#include "Renderer/VertexElement.h"
#include "Graphics/gfx/techniques/assets/AvatarDrawRecords.h"
#include "Graphics/gfx/techniques/assets/AvatarTechniqueSupport.h"

namespace {
const Point3D kAvatarHeadDeferredDullNoTint(1.0f, 1.0f, 1.0f);
constexpr uint32_t kHeadComponents = VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_NORMAL |
                                     VertexElement::COMPONENT_TEXCOORD0 | VertexElement::COMPONENT_BLENDWEIGHT |
                                     VertexElement::COMPONENT_BLENDINDICES | VertexElement::COMPONENT_TANGENT |
                                     VertexElement::COMPONENT_BINORMAL;

void bindEnvironmentMap(ShaderTextureStage* stage) {
    if (!stage) return;
    if (EffectTools* tools = Effect::Tools()) {
        stage->takeTexture(tools->getEnvironmentCubeMap());
    } else {
        // Without the tools the stage is emptied, so it does not keep the texture of an earlier
        // draw.
        stage->clearTexture();
    }
}
}  // namespace

AvatarHeadDeferredDullTechnique::AvatarHeadDeferredDullTechnique() : AvatarDeferredTechnique(TS_POSTFOG) {
    fixed_mesh_type_ = kMeshHead;
}

void AvatarHeadDeferredDullTechnique::Init() {
    // Both are cleared before the load, so a failed one leaves null here and not pointers from an
    // earlier Init.
    tint_colour_ = nullptr;
    cube_map_ = nullptr;
    if (!initAvatarShader(kShaderTechnique)) return;
    tint_colour_ = shader_->createVariable<Point3D>("TintColor", kAvatarHeadDeferredDullNoTint);
    component_mask_ = kHeadComponents;
    cube_map_ = shader_->getTextureStage("cube_map");
    bindEnvironmentMap(cube_map_);
}

void AvatarHeadDeferredDullTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    // Asked for again at each draw, so the stage follows whatever cube map the tools hold now.
    bindEnvironmentMap(cube_map_);
    if (params.Get(EffectParams::VOID_PARAM_1)) {
        copyColourRecord(params);
        AvatarToneSet tones;
        if (avatar_records::faceTones(params, tones)) copyToneSet(tones);
    }
    avatar_support::installJointStream(chunk, params);
    setMaterialParameters(chunk, params);
    if (tint_colour_) tint_colour_->set(kAvatarHeadDeferredDullNoTint);
    drawChunk(chunk);
}
