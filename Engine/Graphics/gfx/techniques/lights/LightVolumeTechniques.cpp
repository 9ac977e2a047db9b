#include "Graphics/gfx/techniques/lights/LightVolumeTechniques.h"

#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/GeoChunk.h"
#include "Graphics/gfx/LightScene.h"

namespace {

constexpr float kLightVolumeVolumeReach = 1.1f;
// The unit cylinder's radius is 0.5.
constexpr float kCylinderMeshDiameterScale = 2.0f;

typedef LightVolumeFamily F;
typedef DeferredLightRecords R;

}  // namespace

// The ambient-blob cylinder shares the cylinder lights' packing (five entries,
// up axis in the fifth), so it steps and reads its records as they are packed.
const LightVolumeFamily LightVolumeFamily::kPoint = {
    "PointLight",     TS_DEFERRED_LIGHTS, R::POINT_LIGHTS,    2,    2, F::SPHERE, true,
    F::SPECULAR_FLAG, kSphereInsideCull,  kSphereOutsideCull, true, 0};
const LightVolumeFamily LightVolumeFamily::kAmbientBlob = {
    "AmbientBlobLight", TS_AMBIENT_BLOB_LIGHTS, R::AMBIENT_BLOBS,   2,     2, F::SPHERE, false,
    F::SPECULAR_NEVER,  kSphereInsideCull,      kSphereOutsideCull, false, 0};
const LightVolumeFamily LightVolumeFamily::kHemisphere = {
    "HemisphereLight", TS_DEFERRED_LIGHTS, R::HEMISPHERE_LIGHTS, 3,     3, F::SPHERE, true,
    F::SPECULAR_FLAG,  kSphereInsideCull,  kSphereOutsideCull,   false, 0};
const LightVolumeFamily LightVolumeFamily::kVolumePoint = {
    "VolumePointLight", TS_POSTFOG,        R::VOLUME_POINT_LIGHTS, 3,    3, F::SPHERE, true,
    F::SPECULAR_INSIDE, kSphereInsideCull, kSphereOutsideCull,     true, 0};
const LightVolumeFamily LightVolumeFamily::kCylinder = {
    "CylinderLight",  TS_DEFERRED_LIGHTS,  R::CYLINDER_LIGHTS,   5,     5, F::CYLINDER, true,
    F::SPECULAR_FLAG, kCylinderInsideCull, kCylinderOutsideCull, false, 4};
const LightVolumeFamily LightVolumeFamily::kAmbientBlobCylinder = {
    "AmbientBlobLightCylinder", TS_AMBIENT_BLOB_LIGHTS, R::AMBIENT_BLOB_CYLINDERS, 5,     4, F::CYLINDER, true,
    F::SPECULAR_FLAG,           kCylinderInsideCull,    kCylinderOutsideCull,      false, 4};

LightVolumeTechnique::LightVolumeTechnique(LightingEffect* owner, const LightVolumeFamily& family)
    : DefaultLigthingTechnique(owner, family.stage), family_(family) {}

void LightVolumeTechnique::Init() {
    if (!initDeferredShader(AbstractRenderer::getCurrentRenderer(), family_.shader_technique, shader_)) return;
    Shader* s = shader_.get();
    if (family_.mesh == LightVolumeFamily::SPHERE) {
        s->createVariable("LightPosition", Point3D(0, 0, 0));
        s->createVariable("LightIntensity", 0.0f);
    }
    model_matrix_ = s->createVariable("ModelMatrix", identity_);
    if (family_.specular == LightVolumeFamily::SPECULAR_INSIDE) {
        use_specular_float_ = s->createVariable("UseSpecular", 1.0f);
    } else {
        use_specular_ = s->createVariable("UseSpecular", false);
    }
    single_light_data_ = takeBlock(s, "SingleLightData", family_.upload, kSingleLightRegister);
}

void LightVolumeTechnique::Begin() {
    if (!shader_) return;
    refreshScreenSize();
    updateSharedConstants();
    shader_->begin(true, 0);
}

matrix_t LightVolumeTechnique::modelMatrix(const LightVolumeFamily& family, const Point4D* record) {
    matrix_t m;
    const float reach = kLightVolumeVolumeReach * record[0].w;
    const Point3D position(record[0].x, record[0].y, record[0].z);
    if (family.mesh == LightVolumeFamily::SPHERE) {
        m(0, 0) = m(1, 1) = m(2, 2) = reach;
        m.setTrans(position);
        return m;
    }
    // Scale first, then orientation and translation: each orientation row
    // times its scale. The unit cylinder has radius 0.5 and runs from z 0 to
    // 1, while the light reaches its radius around the whole segment, ends
    // included: the volume is widened and lengthened to enclose that reach.
    const Point3D forward = Point3D(record[2].x, record[2].y, record[2].z).getNormalized();
    const Point3D up =
        Point3D(record[family.up_entry].x, record[family.up_entry].y, record[family.up_entry].z).getNormalized();
    const Point3D side = up.cross(forward);
    m.setSideways(side * (kCylinderMeshDiameterScale * reach));
    m.setUpward(up * (kCylinderMeshDiameterScale * reach));
    m.setForward(forward * (record[2].w + 2.0f * reach));
    m.setTrans(position - forward * reach);
    return m;
}

void LightVolumeTechnique::FillBuffer(const GeoChunk*, const EffectParams& params) {
    if (!shader_) return;
    AbstractPrimitives* draw = primitives();
    const LightArray lights = LightArray::of(family_.list);
    const LightDrawParams p = LightDrawParams::from(params);
    if (!draw || lights.empty() || p.light_count_ <= 0 || p.light_first_ < 0) return;
    assignGBuffer(shared_, family_.material);
    ref_ptr<GeoChunk> mesh =
        family_.mesh == LightVolumeFamily::SPHERE ? draw->getSphereChunk() : draw->getCylinderChunk();
    for (int k = 0; k < p.light_count_; ++k) {
        const int64_t at = static_cast<int64_t>(p.light_first_) + static_cast<int64_t>(k) * family_.stride;
        // A block reaching past the list is cut at the last whole record.
        if (at + family_.stride > lights.size) break;
        const Point4D* record = lights.data + at;
        bool inside = false, specular = false;
        LightScene::readLightFlagsFloat(record[1].w, inside, specular);
        if (family_.specular == LightVolumeFamily::SPECULAR_FLAG && use_specular_) use_specular_->set(specular);
        const matrix_t model = modelMatrix(family_, record);
        if (p.light_aux_ > 0) {
            // Only the lighting pass draws with the scene's depth bound, and only the sphere is known to enclose
            // its light's reach whatever the record (a cylinder's axes may lean on one another).
            setVolumeStates(inside, family_.inside_cull, family_.outside_cull, model,
                            family_.stage == TS_DEFERRED_LIGHTS && family_.mesh == LightVolumeFamily::SPHERE);
            if (use_specular_float_) use_specular_float_->set(inside ? 1.0f : 0.0f);
        }
        model_matrix_->set(model);
        // Committed before the raw write, so no variable upload can overwrite the record's registers.
        shader_->commitChanges();
        uploadBlock(shader_.get(), single_light_data_, record, family_.upload);
        if (mesh) mesh->draw();
    }
    // What draws next expects the usual less-or-equal test, not the inside volumes' reversed one.
    if (p.light_aux_ > 0) {
        if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) renderer->setDepthFunc(0);
    }
}

void LightVolumeTechnique::End() {
    if (!shader_) return;
    shader_->end();
    if (!family_.resets_states) return;
    if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) renderer->defaultStates();
}
