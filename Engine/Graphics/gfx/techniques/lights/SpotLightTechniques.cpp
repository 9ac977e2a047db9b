/*
 * Draws spot lights as volumes: a pyramid that lights the scene, and a solid cone that shows the
 * beam. Light data comes from shared arrays of Point4D, and the draw parameters say where a run of
 * lights starts and how many it holds. For each light, FillBuffer builds a model matrix, sets the
 * size variables, commits, uploads the constant blocks and draws. The cone technique borrows the
 * matrix and radius helpers of the pyramid technique, so both read the same six-entry record and
 * must agree on its layout.
 */
#include "Graphics/gfx/techniques/lights/SpotLightTechniques.h"

#include <cmath>

#include "FileIO/ResourceEngine.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Graphics/gfx/GraphicsRunningHost.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/DeferredLightingEngine.h"
#include "Graphics/gfx/LightScene.h"
#include "Graphics/gfx/LightingEffect.h"
#include "Graphics/gfx/PostEffectEngine.h"

namespace {

constexpr float kSpotTechniqueDegreesToRadians = 0.017453292f;
// Compared with a squared length, so an axis shorter than 0.0001 counts as unset.
constexpr float kMinAxisSquared = 1e-8f;
// The cone's wind-blown noise moves this much faster than the wind.
constexpr float kWindScale = 500.0f;
constexpr float kConeEndFalloff = 0.5f;
constexpr float kConeIntensity = 1.0f;
// The noise texture's load option: the size its file is stored at.
constexpr int kNoiseDetail = 256;

// Drops w, which in the light records carries an unrelated value such as the range, the shadow
// index or the angle.
Point3D xyz(const Point4D& p) { return Point3D(p.x, p.y, p.z); }

}  // namespace

// ---- spot light ----

SpotLightTechnique::SpotLightTechnique(LightingEffect* owner, bool shadowed, bool flag)
    : DefaultLigthingTechnique(owner), shadowed_(shadowed), flag_(flag) {}

// Gives the half width of the volume at the far end of its range: 30 degrees at range 20 gives
// 0.577 x 20, about 11.5. The absolute value keeps the size positive for a negative angle or
// range. The result grows without bound as the angle nears 90 degrees.
float SpotLightTechnique::pyramidRadius(float angleDegrees, float range) {
    return std::fabs(std::tan(angleDegrees * kSpotTechniqueDegreesToRadians) * range);
}

// Reads entries 0 to 5, so the pointer must have a whole record behind it. Length and radius are
// not part of the matrix and reach the shader as variables of their own.
matrix_t SpotLightTechnique::modelMatrix(const Point4D* record) {
    matrix_t m;
    const Point3D forward = xyz(record[1]);
    Point3D up = xyz(record[4]);
    Point3D side = xyz(record[5]);
    // A light whose pose leaves its up or sideways axis unset (its direction
    // along the pose's up axis) still gets a whole pyramid: any axes square to its direction.
    if (up.magsquared() < kMinAxisSquared || side.magsquared() < kMinAxisSquared) {
        const Point3D f = forward.getNormalized();
        // The helper must not be parallel to the direction, or the cross product would vanish. A
        // direction of (0, 0, 1) takes the helper (0, 1, 0) and gives side (1, 0, 0) and up (0, 1,
        // 0); a direction of (0, 1, 0) fails the 0.9 test and takes (1, 0, 0) instead.
        const Point3D helper = std::fabs(f.y) < 0.9f ? Point3D(0, 1, 0) : Point3D(1, 0, 0);
        side = helper.cross(f).getNormalized();
        up = f.cross(side);
    }
    m.setTrans(xyz(record[0]));
    m.setForward(forward);
    m.setUpward(up);
    m.setSideways(side);
    return m;
}

void SpotLightTechnique::Init() {
    if (!initDeferredShader(AbstractRenderer::getCurrentRenderer(), shadowed_ ? "SpotLightShadow" : "SpotLight",
                            shader_))
        return;
    Shader* s = shader_.get();
    shadow_matrices_ = s->createVariable("shadow_proj_detail_matrices", matrix4_array());
    detail_shadow_map_ = s->getTextureStage("detail_shadow_map");
    use_specular_ = s->createVariable("UseSpecular", false);
    model_matrix_ = s->createVariable("ModelMatrix", identity_);
    // No handle is kept for the cookie switch, so it stays false for this technique.
    s->createVariable("UseCookieTexture", false);
    s->getTextureStage("cookie_texture");
    pyramid_length_ = s->createVariable("PyramidLength", 0.0f);
    pyramid_radius_ = s->createVariable("PyramidRadius", 0.0f);
    // The block holds four Point4D entries, the part of a record that FillBuffer uploads.
    single_light_data_ = takeBlock(s, "SingleLightData", kUploadCount, kSingleLightRegister);
}

void SpotLightTechnique::Begin() {
    if (!shader_) return;
    refreshScreenSize();
    updateSharedConstants();
    shader_->begin(false, 0);
}

// Draws the run of lights named by the parameters. light_first_ counts Point4D entries, not
// lights, and light_aux_ serves here as a switch for the volume states.
void SpotLightTechnique::FillBuffer(const GeoChunk*, const EffectParams& params) {
    if (!shader_) return;
    AbstractPrimitives* draw = primitives();
    const LightArray lights =
        LightArray::of(shadowed_ ? DeferredLightRecords::SHADOW_SPOT_LIGHTS : DeferredLightRecords::SPOT_LIGHTS);
    const LightDrawParams p = LightDrawParams::from(params);
    if (!draw || lights.empty() || p.light_count_ <= 0 || p.light_first_ < 0) return;
    assignGBuffer(shared_, true);
    const DeferredLightingEngine* engine = DeferredLightingEngine::current();
    for (int k = 0; k < p.light_count_; ++k) {
        // With light_first_ 12, the light at k = 2 starts at 12 + 2 x 6 = 24 and needs 30 entries
        // in the array. The sum is done in 64 bits so that a large start or count cannot overflow,
        // and the loop can stop at the first record that does not fit because later ones lie
        // further on.
        const int64_t at = static_cast<int64_t>(p.light_first_) + static_cast<int64_t>(k) * kRecordSize;
        if (at + kRecordSize > lights.size) break;
        const Point4D* record = lights.data + at;
        bool inside = false, specular = false;
        LightScene::readLightFlagsFloat(record[3].w, inside, specular);
        use_specular_->set(specular);
        if (shadowed_ && detail_shadow_map_) {
            // The w of the forward entry holds the index of the light's shadow record as a float.
            // An index outside the list clears the map, so the light is not drawn with the map of
            // the light before it.
            const int i = static_cast<int>(record[1].w);
            const std::vector<LightShadowData>* list = engine ? &engine->getSpotShadowRecords() : nullptr;
            if (list && i >= 0 && i < static_cast<int>(list->size())) {
                // The matrix is copied into a member because the array passed on holds only its
                // address, which has to stay valid through the commit and the draw.
                shadow_matrix_ = (*list)[static_cast<size_t>(i)].projection_;
                shadow_matrices_->set(matrix4_array{&shadow_matrix_, 1});
                ref_ptr<Texture2> map;
                engine->getSpotLightShadowMap(map, (*list)[static_cast<size_t>(i)].shadow_map_index_);
                detail_shadow_map_->takeTexture(ref_ptr<Texture>(map.get()));
            } else {
                detail_shadow_map_->clearTexture();
            }
        }
        pyramid_radius_->set(pyramidRadius(record[4].w, record[0].w));
        pyramid_length_->set(record[0].w);
        const matrix_t model = modelMatrix(record);
        model_matrix_->set(model);
        shader_->commitChanges();
        // Only entries 0 to 3 are uploaded. The up and sideways axes and the angle in entries 4
        // and 5 reach the shader through the model matrix and the radius.
        uploadBlock(shader_.get(), single_light_data_, record, kUploadCount);
        if (p.light_aux_ > 0) {
            // Not depth tested: a less-or-equal test against the scene dropped a strip of lit ground by the apex, so
            // what the spot lights is not yet known to lie within its pyramid.
            setVolumeStates(inside, kPyramidInsideCull, kPyramidOutsideCull, model, false);
            // Both sides compare less-or-equal.
            if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) renderer->setDepthFunc(0);
        }
        draw->drawPhyramid();
    }
}

// The default states are restored after the shader is closed, because FillBuffer may have changed
// the culling and depth states for its volumes.
void SpotLightTechnique::End() {
    if (!shader_) return;
    shader_->end();
    if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) renderer->defaultStates();
}

// ---- spot cone ----

SpotLightConeTechnique::SpotLightConeTechnique(LightingEffect* owner)
    : DefaultLigthingTechnique(owner, TS_SPOT_LIGHT_CONES) {}

SpotLightConeTechnique::~SpotLightConeTechnique() { noise_ = nullptr; }

void SpotLightConeTechnique::Init() {
    if (!initDeferredShader(AbstractRenderer::getCurrentRenderer(), "SpotLightCone", shader_)) return;
    Shader* s = shader_.get();
    // The variables created without keeping a handle hold their first values, since no method of
    // this technique can set them later.
    s->createVariable("LightIntensity", 0.0f);
    s->createVariable("LightPosition", Point3D(0, 0, 0));
    s->createVariable("SpotLightAngles", Point3D(0, 0, 0));
    s->getTextureStage("detail_shadow_map");
    s->createVariable("UseSpecular", false);
    model_matrix_ = s->createVariable("ModelMatrix", identity_);
    cone_length_ = s->createVariable("ConeLength", 0.0f);
    cone_radius_ = s->createVariable("ConeRadius", 0.0f);
    s->createVariable("ConeEndFalloff", kConeEndFalloff);
    s->createVariable("ConeIntensity", kConeIntensity);
    // These near and far distances serve until Begin finds a viewport camera.
    linear_depth_params_ = s->createVariable("LinearDepthParams", Point3D(0.1f, 1000.0f, 1.0f));
    wind_direction_ = s->createVariable("WindDirection", Point3D(0, 0, 0));
    ShaderTextureStage* noise = s->getTextureStage("noise_3d_tex");
    if (ResourceEngine* resources = ResourceEngine::getInstance()) {
        TextureLoadDesc desc;
        desc.detailBias = 0;
        desc.cached = true;
        (void)kNoiseDetail;
        // The member keeps a reference to the texture for as long as the technique lives. The
        // texture is put into its stage once, here, and not again for each pass.
        noise_ = resources->loadTexture(kNoiseTexture, desc);
    }
    if (noise_ && noise) noise->takeTexture(noise_);
    single_light_data_ = takeBlock(s, "SingleLightData", SpotLightTechnique::kUploadCount, kSingleLightRegister);
    single_cone_data_ = takeBlock(s, "SingleConeData", 1, kConeRegister);
}

void SpotLightConeTechnique::Begin() {
    if (!shader_) return;
    refreshScreenSize();
    updateSharedConstants();
    const EffectTools* tools = Effect::Tools();
    CameraEngine* cameras = graphics_host::cameras();
    if (cameras && tools) {
        const ref_ptr<AbstractCamera>& camera = cameras->GetViewportCamera(tools->getCurrentJobIndex());
        if (camera) linear_depth_params_->set(Point3D(camera->getNearPlane(), camera->getFarPlane(), 1.0f));
    }
    // The environment publishes no wind yet: the noise stands still.
    wind_direction_->set(Point3D(0, 0, 0) * kWindScale);
    shader_->begin(true, 0);
}

// Walks two arrays in step: the spot records and the one-entry cone records. In this technique
// light_first_ is the start in the cone array, while light_aux_ is the start in the spot array, so
// a negative value of either draws nothing.
void SpotLightConeTechnique::FillBuffer(const GeoChunk*, const EffectParams& params) {
    if (!shader_) return;
    if (shared_.color_buffer)
        shared_.color_buffer->takeTexture(ref_ptr<Texture>(DeferredGBuffer::gbuffer_texture_0.get()));
    if (shared_.depth_buffer)
        shared_.depth_buffer->takeTexture(ref_ptr<Texture>(PostEffectEngine::last_screen_depth_.get()));
    if (shared_.normal_buffer)
        shared_.normal_buffer->takeTexture(ref_ptr<Texture>(DeferredGBuffer::gbuffer_texture_1.get()));
    const LightDrawParams p = LightDrawParams::from(params);
    const LightArray spots = LightArray::of(p.light_shadowed_ ? DeferredLightRecords::SHADOW_SPOT_LIGHTS
                                                              : DeferredLightRecords::SPOT_LIGHTS);
    const LightArray cones =
        LightArray::of(p.light_shadowed_ ? DeferredLightRecords::SHADOW_SPOT_CONES : DeferredLightRecords::SPOT_CONES);
    AbstractPrimitives* draw = primitives();
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!draw || spots.empty() || cones.empty() || p.light_count_ <= 0 || p.light_first_ < 0 || p.light_aux_ < 0)
        return;
    for (int k = 0; k < p.light_count_; ++k) {
        const int64_t spotAt =
            static_cast<int64_t>(p.light_aux_) + static_cast<int64_t>(k) * SpotLightTechnique::kRecordSize;
        const int64_t coneAt = static_cast<int64_t>(p.light_first_) + k;
        // With light_aux_ 6 and light_first_ 3, the light at k = 2 uses spot entries 18 to 23 and
        // cone entry 5. Both must fit, or the loop ends.
        if (spotAt + SpotLightTechnique::kRecordSize > spots.size || coneAt + 1 > cones.size) break;
        const Point4D* spot = spots.data + spotAt;
        const Point4D& cone = cones.data[coneAt];
        // A light whose sideways entry has a w below 1 shows no cone. Skipping it with continue
        // keeps k, and so the pairing of both arrays, intact.
        if (spot[5].w < 1.0f) continue;
        model_matrix_->set(SpotLightTechnique::modelMatrix(spot));
        // The angle is the cone's own, not the one in the spot record, so the visible beam can
        // differ in width from the lit pyramid, while the length is the light's range for both.
        cone_radius_->set(SpotLightTechnique::pyramidRadius(cone.z, spot[0].w));
        cone_length_->set(spot[0].w);
        shader_->commitChanges();
        if (renderer) renderer->setDepthFunc(0);
        uploadBlock(shader_.get(), single_light_data_, spot, SpotLightTechnique::kUploadCount);
        uploadBlock(shader_.get(), single_cone_data_, &cone, 1);
        draw->drawConeSolid(cone.w > 0.0f);
    }
}

void SpotLightConeTechnique::End() {
    if (shader_) shader_->end();
}
