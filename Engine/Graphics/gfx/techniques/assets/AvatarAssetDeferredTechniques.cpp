/*
 * Draws the items avatars wear, dull or metal, into the G-buffer and as reflections in the ground.
 * The constructors pick a shader name and stage; the base Init loads that shader and then has the
 * family create its own variables through createMembers. For each chunk the base FillBuffer runs
 * the shared set-up, the family's values, the material id and the ground values, in that order,
 * then commits and draws. A variable the family did not create stays null, and its null test is
 * what switches that feature off, so one FillBuffer serves all four classes.
 */
#include "Graphics/gfx/techniques/assets/AvatarAssetDeferredTechniques.h"

#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/Shader.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/environment/SkyTopAndHorizon.h"
#include "Graphics/gfx/techniques/assets/AvatarDeferredReflectionTechnique.h"
#include "Graphics/gfx/techniques/assets/AvatarDrawRecords.h"
#include "Graphics/gfx/techniques/assets/AvatarTechniqueSupport.h"

namespace {

const Point3D kZero(0.0f, 0.0f, 0.0f);
// The horizon, in radians from the zenith.
const Point3D kWhite(1.0f, 1.0f, 1.0f);

// Texture skinning is tested first and has a single dull name, so a transparent item skinned that
// way gets the same technique as an opaque one.
const char* dullDeferredName(bool transparent, AssetMetalSwitches::SkinningKind skinning) {
    if (skinning == AssetMetalSwitches::SK_TEXTURE) return "AssetSkinningTexDullDeferredEffect";
    // These strings go unchanged to the shader loader. The opaque name is spelled "Deffered" and
    // the transparent one "Deferred", so evening out the spelling here would ask for a different
    // technique.
    return transparent ? "DullSkinningAvatarAssetDeferredTransparentEffect" : "DullSkinningAvatarAssetDefferedEffect";
}

const char* dullReflectionName(bool transparent, AssetMetalSwitches::SkinningKind skinning) {
    if (skinning == AssetMetalSwitches::SK_TEXTURE) return "AssetSkinningTexDullDeferredReflectionEffect";
    return transparent ? "MetalSkinningAvatarAssetDeferredTransparentReflectionEffect"
                       : "DullSkinningAvatarAssetDefferedReflectionEffect";
}

// Unlike the dull items, metal ones have a separate transparent technique for either kind of
// skinning, so the four combinations give four names.
const char* metalDeferredName(bool transparent, AssetMetalSwitches::SkinningKind skinning) {
    if (skinning == AssetMetalSwitches::SK_TEXTURE) {
        return transparent ? "AssetSkinningTexTransparentDeferredEffect" : "AssetSkinningTexDeferredEffect";
    }
    return transparent ? "MetalSkinningAvatarAssetDeferredTransparentEffect" : "MetalSkinningAvatarAssetDefferedEffect";
}

// Transparency is no input: transparent and opaque metal items share one reflection technique per
// kind of skinning.
const char* metalReflectionName(AssetMetalSwitches::SkinningKind skinning) {
    return skinning == AssetMetalSwitches::SK_TEXTURE ? "AssetSkinningTexDeferredReflectionEffect"
                                                      : "MetalSkinningAvatarAssetDeferredReflectionEffect";
}

// Tests IsSet first, so a draw that brings no glow feeds 0 to the pulse and not whatever an unset
// parameter holds.
float floatOrZero(const EffectParams& params, EffectParams::EFloatParam which) {
    return params.IsSet(which) ? params.Get(which) : 0.0f;
}

}  // namespace

AvatarAssetDeferredTechniqueBase::AvatarAssetDeferredTechniqueBase(bool transparent, SkinningKind skinning,
                                                                   TechniqueStage stage, const char* file,
                                                                   const char* shaderTechnique)
    : AssetMetalDeferredTechnique(false, false, false, false, skinning, false),
      transparent_(transparent),
      effect_file_(file),
      shader_technique_(shaderTechnique) {
    // Assigned in the body because the parent constructor is given no stage, and a base class's
    // member cannot be named in this initialiser list.
    stage_ = stage;
}

void AvatarAssetDeferredTechniqueBase::Init() {
    // All cleared before loading, so that after a failed load, or in a family that does not create
    // some of them, they are null and not left over from an earlier shader.
    bone_stage_ = nullptr;
    cube_map_stage_ = nullptr;
    camera_position_ = nullptr;
    tint_colour_ = nullptr;
    glow_factor_ = nullptr;
    track_normal_ = nullptr;
    track_height_ = nullptr;
    track_position_ = nullptr;
    reflection_matrix_ = nullptr;
    if (!initDeferredAssetShader(AbstractRenderer::getCurrentRenderer(), effect_file_, shader_technique_, shader_,
                                 asset_shader::emptyVertexDescription())) {
        return;
    }
    if (switches_.skinning == SK_TEXTURE) bone_stage_ = shader_->getTextureStage("bone_matrices");
    // Called from Init and not from the constructor, where a virtual call would not yet reach the
    // derived class. It follows the successful load because the overrides use shader_ without
    // testing it.
    createMembers();
    // Bound at once, no reference held: Begin binds the map current then.
    if (cube_map_stage_) {
        EffectTools* tools = Effect::Tools();
        ref_ptr<Texture> map = tools ? tools->getEnvironmentCubeMap() : ref_ptr<Texture>();
        if (map) {
            cube_map_stage_->takeTexture(map);
        } else {
            cube_map_stage_->clearTexture();
        }
    }
}

void AvatarAssetDeferredTechniqueBase::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    ManagedTexture2* bones = params.Get(EffectParams::TEXTURE_PARAM_7);
    // The bone texture is bound only for texture skinning; with the other kinds bone_stage_ is
    // null and parameter 7 is ignored.
    if (switches_.skinning == SK_TEXTURE && bone_stage_ && bones) {
        bone_stage_->takeTexture(asset_shader::requestTexture(bones, asset_shader::texturePriority(params)));
    }
    applyEffectParams(params, true, true, true);
    if (ext_material_params_ && ext_material_params_->get()) {
        // Only x is forced to 1; the variable is set as a whole, so the other three are read and
        // written back. For example (0.3, 0.5, 0, 2) becomes (1, 0.5, 0, 2). This comes after
        // applyEffectParams so that the shared set-up cannot overwrite it.
        Point4D ext = *ext_material_params_->get();
        ext.x = 1.0f;
        ext_material_params_->set(ext);
    }
    applyFamilyParams(params);
    if (material_id_) material_id_->set(kMetallicMaterialId);
    applyGround(params);
    // Everything set above reaches the draw through this commit, so new per-chunk values belong
    // before it. A null chunk still commits but draws nothing.
    shader_->commitChanges();
    if (chunk) const_cast<GeoChunk*>(chunk)->drawMultipleStreams(2);
}

void AvatarAssetDeferredTechniqueBase::applyGround(const EffectParams& params) {
    // The G-buffer families create none of these four, so they skip the record lookup.
    if (!track_position_ && !track_normal_ && !track_height_ && !reflection_matrix_) return;
    matrix_t pose;
    // A draw without a ground record leaves the four variables untouched.
    if (!avatar_records::groundPose(params, pose)) return;
    if (track_position_) track_position_->set(pose.getTrans());
    if (track_normal_) track_normal_->set(pose.getUpward());
    // The height is the y of the position: a ground at (4, 1.5, -2) gives 1.5. Position, normal,
    // height and mirror matrix all come from one pose, so they describe the same plane.
    if (track_height_) track_height_->set(pose.getTrans().y);
    if (reflection_matrix_) reflection_matrix_->set(buildPlaneReflectionMatrix(pose));
}

// --- dull, G-buffer ---

AssetDullAvatarAssetDeferredTechnique::AssetDullAvatarAssetDeferredTechnique(bool transparent, SkinningKind skinning)
    : AvatarAssetDeferredTechniqueBase(transparent, skinning, TS_POSTFOG, kAvatarAssetsDeferredFile,
                                       dullDeferredName(transparent, skinning)) {}

void AssetDullAvatarAssetDeferredTechnique::createMembers() {
    // Of these, the tint is set per chunk, while the camera position and cube map are filled by
    // the inherited Begin once per pass.
    tint_colour_ = shader_->createVariable<Point3D>("TintColor", kWhite);
    camera_position_ = shader_->createVariable<Point3D>("CameraPosition", kZero);
    cube_map_stage_ = shader_->getTextureStage("cube_map");
}

void AssetDullAvatarAssetDeferredTechnique::applyFamilyParams(const EffectParams&) {
    // The tint is a constant and takes nothing from the draw, which is why the parameter has no
    // name.
    if (tint_colour_) tint_colour_->set(kWhite);
}

// --- dull, deferred reflection ---

AssetDullAvatarAssetDeferredReflectionTechnique::AssetDullAvatarAssetDeferredReflectionTechnique(bool transparent,
                                                                                                 SkinningKind skinning)
    : AvatarAssetDeferredTechniqueBase(transparent, skinning, TS_SKINNED, asset_shader::kAssetsDeferredFile,
                                       dullReflectionName(transparent, skinning)) {}

void AssetDullAvatarAssetDeferredReflectionTechnique::createMembers() {
    tint_colour_ = shader_->createVariable<Point3D>("TintColor", kWhite);
    track_normal_ = shader_->createVariable<Point3D>("TrackNormal", kZero);
    track_height_ = shader_->createVariable<float>("TrackHeight", 0.0f);
    track_position_ = shader_->createVariable<Point3D>("TrackPosition", kZero);
    // Creating these four ground variables is what makes applyGround take effect for this class.
    reflection_matrix_ = shader_->createVariable<matrix_t>("ReflectionMatrix", matrix_t());
}

void AssetDullAvatarAssetDeferredReflectionTechnique::applyFamilyParams(const EffectParams&) {
    if (tint_colour_) tint_colour_->set(kWhite);
}

// --- metal, G-buffer ---

AssetMetalAvatarAssetDeferredTechnique::AssetMetalAvatarAssetDeferredTechnique(bool transparent, SkinningKind skinning)
    : AvatarAssetDeferredTechniqueBase(transparent, skinning, transparent ? TS_POSTFOG_PARTICLE_STAGE : TS_SKINNED,
                                       kAvatarAssetsDeferredFile, metalDeferredName(transparent, skinning)) {}

void AssetMetalAvatarAssetDeferredTechnique::createMembers() {
    // The base Init clears only the pointers it knows; these four are private to this class and
    // are cleared here.
    glow_fade_in_ = nullptr;
    diffuse_bright_ = nullptr;
    sky_top_ = nullptr;
    sky_horizon_ = nullptr;
    camera_position_ = shader_->createVariable<Point3D>("CameraPosition", kZero);
    glow_factor_ = shader_->createVariable<float>("GlowFactor", 0.0f);
    glow_fade_in_ = shader_->createVariable<Point3D>("GlowFadeInFactor", kWhite);
    cube_map_stage_ = shader_->getTextureStage("cube_map");
    diffuse_bright_ = shader_->createVariable<Point3D>("DiffuseBrightColor", kZero);
    sky_top_ = shader_->createVariable<Point3D>("SkyTopColor", kZero);
    sky_horizon_ = shader_->createVariable<Point3D>("SkyHorizonColor", kZero);
}

void AssetMetalAvatarAssetDeferredTechnique::Begin() {
    AssetMetalDeferredTechnique::Begin();
    // The environment colours are for transparent items only. Opaque ones create the same
    // variables but leave them at the zero they start with. They are set here and not per chunk
    // because they do not depend on the draw.
    if (!shader_ || !transparent_) return;
    Environment* environment = Environment::Instance();
    if (!environment) return;
    if (diffuse_bright_) diffuse_bright_->set(environment->GetDiffuseBrightColor());
    // The sky straight up and at the horizon, as the environment gives it.
    const SkyTopAndHorizon sky = skyTopAndHorizon(*environment);
    if (sky_horizon_) sky_horizon_->set(sky.horizon);
    if (sky_top_) sky_top_->set(sky.top);
}

void AssetMetalAvatarAssetDeferredTechnique::applyFamilyParams(const EffectParams& params) {
    if (glow_factor_) {
        // pulse_ is static, so all instances of this class, transparent or not, run on one pulse.
        // The reflection class has a separate one.
        glow_factor_->set(pulse_.apply(floatOrZero(params, EffectParams::FLOAT_PARAM_2), drawnFrame().time_step_ms));
    }
    if (glow_fade_in_) {
        // A draw without a fade-in gets zero, not the (1, 1, 1) the variable was created with.
        glow_fade_in_->set(params.IsSet(EffectParams::POINT3D_PARAM_2) ? params.Get(EffectParams::POINT3D_PARAM_2)
                                                                       : kZero);
    }
}

// --- metal, deferred reflection ---

AssetMetalAvatarAssetDeferredReflectionTechnique::AssetMetalAvatarAssetDeferredReflectionTechnique(
    bool transparent, SkinningKind skinning)
    : AvatarAssetDeferredTechniqueBase(transparent, skinning, TS_SKINNED, kAvatarAssetsDeferredFile,
                                       metalReflectionName(skinning)) {}

// Combines the metal glow with the ground variables, but creates no fade-in or sky colours: those
// belong to the G-buffer class alone.
void AssetMetalAvatarAssetDeferredReflectionTechnique::createMembers() {
    camera_position_ = shader_->createVariable<Point3D>("CameraPosition", kZero);
    glow_factor_ = shader_->createVariable<float>("GlowFactor", 0.0f);
    cube_map_stage_ = shader_->getTextureStage("cube_map");
    track_normal_ = shader_->createVariable<Point3D>("TrackNormal", kZero);
    track_height_ = shader_->createVariable<float>("TrackHeight", 0.0f);
    track_position_ = shader_->createVariable<Point3D>("TrackPosition", kZero);
    reflection_matrix_ = shader_->createVariable<matrix_t>("ReflectionMatrix", matrix_t());
}

void AssetMetalAvatarAssetDeferredReflectionTechnique::applyFamilyParams(const EffectParams& params) {
    if (glow_factor_) {
        // Uses the same glow parameter and frame time step as the G-buffer class, but its own
        // static pulse, so the state of one does not advance the other.
        glow_factor_->set(pulse_.apply(floatOrZero(params, EffectParams::FLOAT_PARAM_2), drawnFrame().time_step_ms));
    }
}
