// The light effects of the deferred path. Each draws full-screen passes of
// the effect file "DeferredLights" into the light accumulation target,
// adding albedo x light by its light class's falloff. The batched ones read
// one camera's block of the frame's record lists (start offset in float
// parameter 0, light count in float parameter 3); the sun, camera and
// ambient lights light the whole screen from the effect's current light.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Kernel/Point4D.h"
#include "Core/Kernel/matrix_t.h"
#include "Core/Kernel/ref_ptr.h"
#include "Core/Renderer/Shader.h"
#include "Core/Renderer/Technique.h"
#include "Engine/gfx/DeferredLightRecords.h"
#include "Engine/gfx/LightingEffect.h"

// What the sun technique needs to look up the cascaded shadow of the
// current render job: one matrix, split distance and atlas column per
// cascade, the atlas and its size.
struct SunShadowLookup {
    static constexpr int kMaxCascades = 3;

    bool enabled = false;
    int cascades = 0;
    matrix_t matrices[kMaxCascades];
    // Far end of each cascade along the view direction.
    float splits[kMaxCascades] = {0.0f, 0.0f, 0.0f};
    // Left edge of each cascade in the atlas, as a fraction of its width.
    float offsets[kMaxCascades] = {0.0f, 0.0f, 0.0f};
    // World size of one shadow texel of each cascade; the lookup point is
    // pushed this far along the surface normal so a surface does not shadow itself.
    float texel_world[kMaxCascades] = {0.0f, 0.0f, 0.0f};
    // Width of one cascade as a fraction of the atlas.
    float cascade_width = 0.0f;
    int atlas_width = 0;
    int atlas_height = 0;
    ref_ptr<Texture> map;
};

// A run of whole light records drawn by one pass.
struct LightBatch {
    const Point4D* records = nullptr;
    uint32_t lights = 0;
};

class DeferredLightTechnique : public Technique {
public:
    enum Source {
        SOURCE_RECORDS,       // a block of one record list
        SOURCE_CONE_PAIRS,    // a cone record paired with its spot's six records
        SOURCE_SUN,           // the effect's directional light
        SOURCE_CAMERA_POINT,  // the effect's point light
        SOURCE_AMBIENT,       // the environment's ambient colour
        SOURCE_DEBUG,         // the G-buffer itself
    };

    // Records one pass can take: the size of the effect file's record array.
    static constexpr uint32_t kMaxBatchRecords = 210;
    static constexpr const char* kEffectFolder = "korvanemedia:/shader/";
    static constexpr const char* kEffectFile = "DeferredLights";

    DeferredLightTechnique(LightingEffect* owner, const std::string& technique, Source source,
                           DeferredLightRecords::List list);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}
    // Inert once its shader failed to load.
    bool IsSupportedByHardware() override { return !init_tried_ || shader_; }

    const std::string& getShaderTechnique() const { return technique_; }
    DeferredLightRecords::List getList() const { return list_; }

    // Splits count lights of recordsPerLight records each, from record start
    // of a list of listSize records, into batches of whole lights. False,
    // with out empty, when the block is not whole numbers inside the list.
    static bool planBatches(const Point4D* list, uint32_t listSize, float start, float count, uint32_t recordsPerLight,
                            std::vector<LightBatch>& out);
    // The sun's shadow for the current render job: enabled only while the
    // shadow map engine runs cascaded shadow maps and drew the job's maps this frame.
    static SunShadowLookup sunShadowLookup();
    // The cone records of one block interleaved with the six records of their spots.
    static bool pairCones(const DeferredLightRecords& records, bool shadowed, float coneStart, float spotStart,
                          float count, std::vector<Point4D>& out);

private:
    void drawBatch(const Point4D* records, uint32_t lights);
    void drawWhole();
    void bindFrame();
    void bindSunShadow();

    LightingEffect* owner_;
    std::string technique_;
    Source source_;
    DeferredLightRecords::List list_;
    bool init_tried_ = false;
    ref_ptr<Shader> shader_;
    ShaderVariable<Point4D_array>* records_var_ = nullptr;
    ShaderVariable<float>* count_var_ = nullptr;
    ShaderVariable<matrix_t>* inverse_view_projection_ = nullptr;
    ShaderVariable<Point4D>* camera_position_ = nullptr;
    ShaderVariable<Point4D>* light_position_ = nullptr;
    ShaderVariable<Point4D>* light_direction_ = nullptr;
    ShaderVariable<Point4D>* light_colour_ = nullptr;
    ShaderVariable<Point4D>* ambient_colour_ = nullptr;
    ShaderTextureStage* stages_[4] = {nullptr, nullptr, nullptr, nullptr};
    ShaderVariable<Point4D>* view_direction_ = nullptr;
    ShaderVariable<float>* shadow_enabled_ = nullptr;
    ShaderVariable<matrix_t>* shadow_matrices_[SunShadowLookup::kMaxCascades] = {nullptr, nullptr, nullptr};
    ShaderVariable<Point4D>* shadow_splits_ = nullptr;
    ShaderVariable<Point4D>* shadow_offsets_ = nullptr;
    ShaderVariable<Point4D>* shadow_normal_offsets_ = nullptr;
    ShaderVariable<Point4D>* shadow_atlas_size_ = nullptr;
    ShaderTextureStage* shadow_stage_ = nullptr;
    std::vector<LightBatch> batches_;
    std::vector<Point4D> staging_;
};

// One light effect: its registry name, the technique it draws with and
// where that technique takes its lights from.
class DeferredLightEffect : public DefaultLightingEffect {
public:
    DeferredLightEffect(const char* name, const char* technique, DeferredLightTechnique::Source source,
                        DeferredLightRecords::List list)
        : name_(name), technique_(technique), source_(source), list_(list) {}

    Effect* Clone() override { return new DeferredLightEffect(name_, technique_, source_, list_); }
    const char* GetName() const override { return name_; }
    void DefineTechniques() override;

private:
    const char* name_;
    const char* technique_;
    DeferredLightTechnique::Source source_;
    DeferredLightRecords::List list_;
};

// The fourteen light effects under their registry names.
#define TARVISK_DEFERRED_LIGHT_EFFECT(ClassName, Technique, Source, List)                                 \
    class ClassName : public DeferredLightEffect {                                                        \
    public:                                                                                               \
        ClassName() : DeferredLightEffect(#ClassName, Technique, DeferredLightTechnique::Source, List) {} \
        Effect* Clone() override { return new ClassName(); }                                              \
    };

TARVISK_DEFERRED_LIGHT_EFFECT(PointLightEffect, "PointLight", SOURCE_RECORDS, DeferredLightRecords::POINT_LIGHTS)
TARVISK_DEFERRED_LIGHT_EFFECT(SpotLightEffect, "SpotLight", SOURCE_RECORDS, DeferredLightRecords::SPOT_LIGHTS)
// No spot light is given a shadow map yet, so the shadowed list stays empty
// and these spots are lit as the unshadowed ones are.
TARVISK_DEFERRED_LIGHT_EFFECT(SpotLightShadowEffect, "SpotLight", SOURCE_RECORDS,
                              DeferredLightRecords::SHADOW_SPOT_LIGHTS)
TARVISK_DEFERRED_LIGHT_EFFECT(SpotLightConeEffect, "SpotLightCone", SOURCE_CONE_PAIRS, DeferredLightRecords::SPOT_CONES)
TARVISK_DEFERRED_LIGHT_EFFECT(HemisphereLightEffect, "HemisphereLight", SOURCE_RECORDS,
                              DeferredLightRecords::HEMISPHERE_LIGHTS)
TARVISK_DEFERRED_LIGHT_EFFECT(AmbientBlobLightEffect, "AmbientBlobLight", SOURCE_RECORDS,
                              DeferredLightRecords::AMBIENT_BLOBS)
TARVISK_DEFERRED_LIGHT_EFFECT(CylinderLightEffect, "CylinderLight", SOURCE_RECORDS,
                              DeferredLightRecords::CYLINDER_LIGHTS)
TARVISK_DEFERRED_LIGHT_EFFECT(AmbientBlobCylinderLightEffect, "AmbientBlobCylinderLight", SOURCE_RECORDS,
                              DeferredLightRecords::AMBIENT_BLOB_CYLINDERS)
TARVISK_DEFERRED_LIGHT_EFFECT(VolumePointLightEffect, "VolumePointLight", SOURCE_RECORDS,
                              DeferredLightRecords::VOLUME_POINT_LIGHTS)
TARVISK_DEFERRED_LIGHT_EFFECT(LightProbeLightEffect, "LightProbe", SOURCE_RECORDS, DeferredLightRecords::LIGHT_PROBES)
TARVISK_DEFERRED_LIGHT_EFFECT(DirectionalLightingEffect, "DirectionalLight", SOURCE_SUN,
                              DeferredLightRecords::NUM_LISTS)
TARVISK_DEFERRED_LIGHT_EFFECT(CameraPointLightEffect, "CameraPointLight", SOURCE_CAMERA_POINT,
                              DeferredLightRecords::NUM_LISTS)
TARVISK_DEFERRED_LIGHT_EFFECT(AmbientLightEffect, "AmbientLight", SOURCE_AMBIENT, DeferredLightRecords::NUM_LISTS)
TARVISK_DEFERRED_LIGHT_EFFECT(ShadowDebugLightingEffect, "ShadowDebug", SOURCE_DEBUG, DeferredLightRecords::NUM_LISTS)

#undef TARVISK_DEFERRED_LIGHT_EFFECT
