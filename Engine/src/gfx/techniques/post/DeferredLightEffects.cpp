/*
 * Draws the deferred path's lights as full-screen rectangles through one technique class, whose
 * source value decides where a draw gets its light data. Init loads the shader and fetches its
 * variables, Begin binds the G-buffer and the camera, and FillBuffer sets the light data and
 * draws. Light records are cut into batches that fit the shader's array, cone records being
 * interleaved with those of their spots first. The sun also gathers the cascaded shadow data of
 * the current render job before its draw. Without a loaded shader, Begin and FillBuffer do
 * nothing.
 */
#include "Engine/gfx/techniques/post/DeferredLightEffects.h"

#include <algorithm>
#include <cmath>

#include "Core/Kernel/Log.h"
#include "Core/Renderer/AbstractPrimitives.h"
#include "Core/Renderer/AbstractRenderer.h"
#include "Core/Renderer/Effect.h"
#include "Core/Renderer/EffectRegistry.h"
#include "Core/Renderer/EffectTools.h"
#include "Core/Renderer/ShaderCompilation.h"
#include "Engine/environment/Environment.h"
#include "Engine/gfx/CascadedShadowMaps.h"
#include "Engine/gfx/Light.h"
#include "Engine/gfx/ShadowMapEngine.h"

namespace {

constexpr int kLightTechniquePriority = 10;
constexpr const char* kTextureNames[4] = {"gbuffer_texture_0", "gbuffer_texture_1", "gbuffer_texture_2",
                                          "gbuffer_depth_texture"};
// A cone record and the six records of its spot.
constexpr uint32_t kConePairRecords = 7;
// How far, in shadow texels, the sun's lookup point leaves the surface along its normal.
constexpr float kShadowNormalOffsetTexels = 1.0f;
constexpr const char* kShadowMatrixNames[SunShadowLookup::kMaxCascades] = {"ShadowMatrix0", "ShadowMatrix1",
                                                                           "ShadowMatrix2"};

// A float parameter that names a whole, non-negative count.
bool wholeNumber(float v, uint32_t& out) {
    // The first test is written as a negation so that NaN fails it too. The upper bound is the
    // largest float below 2^32, which keeps the cast in range: 12.0 gives 12, while 12.5 and -1.0
    // are refused.
    if (!(v >= 0.0f) || v > 4294967040.0f || std::floor(v) != v) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

AbstractPrimitives* primitives() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    return renderer ? renderer->getPrimitivesRenderer() : nullptr;
}

ref_ptr<Texture> asTexture(const ref_ptr<Texture2>& t) { return ref_ptr<Texture>(t.get()); }

}  // namespace

DeferredLightTechnique::DeferredLightTechnique(LightingEffect* owner, const std::string& technique, Source source,
                                               DeferredLightRecords::List list)
    : Technique(QS_MEDIUM, kLightTechniquePriority, TS_DEFERRED_LIGHTS),
      owner_(owner),
      technique_(technique),
      source_(source),
      list_(list) {}

void DeferredLightTechnique::Init() {
    // Set before anything can fail: from here on IsSupportedByHardware answers by shader_, whereas
    // before Init it answers true.
    init_tried_ = true;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (renderer) {
        shader_ = createShaderFromFile(renderer, kEffectFolder, kEffectFile, technique_, {}, false,
                                       AbstractPrimitives::positionTexcoordLayout());
    }
    // A shader without passes is treated like one that failed to load.
    if (shader_ && shader_->getPassCount() <= 0) shader_ = nullptr;
    if (!shader_) {
        LOG_ERROR(Log::GFX, "the light technique " + technique_ + " of " + kEffectFile +
                                " could not be loaded; its lights are not drawn");
        return;
    }
    num_passes_ = static_cast<uint32_t>(shader_->getPassCount());
    // The variables are later set without null checks, so code that uses them has to sit behind a
    // test of shader_, as in Begin and FillBuffer.
    records_var_ = shader_->createVariable("LightRecords", Point4D_array());
    count_var_ = shader_->createVariable("LightCount", 0.0f);
    inverse_view_projection_ = shader_->createVariable("InvViewProjection", matrix_t());
    camera_position_ = shader_->createVariable("CameraPosition", Point4D(0, 0, 0, 1));
    light_position_ = shader_->createVariable("LightPosition", Point4D(0, 0, 0, 1));
    light_direction_ = shader_->createVariable("LightDirection", Point4D(0, -1, 0, 0));
    light_colour_ = shader_->createVariable("LightColour", Point4D(1, 1, 1, 1));
    ambient_colour_ = shader_->createVariable("AmbientColour", Point4D(0.2f, 0.2f, 0.2f, 1));
    for (int i = 0; i < 4; ++i) stages_[i] = shader_->getTextureStage(kTextureNames[i]);
    // These members stay null for every other source, so bindSunShadow may be reached only for
    // SOURCE_SUN.
    if (source_ == SOURCE_SUN) {
        view_direction_ = shader_->createVariable("ViewDirection", Point4D(0, 0, 1, 0));
        shadow_enabled_ = shader_->createVariable("ShadowEnabled", 0.0f);
        for (int i = 0; i < SunShadowLookup::kMaxCascades; ++i) {
            shadow_matrices_[i] = shader_->createVariable(kShadowMatrixNames[i], matrix_t());
        }
        shadow_splits_ = shader_->createVariable("ShadowSplits", Point4D(0, 0, 0, 0));
        shadow_offsets_ = shader_->createVariable("ShadowAtlasOffsets", Point4D(0, 0, 0, 0));
        shadow_normal_offsets_ = shader_->createVariable("ShadowNormalOffsets", Point4D(0, 0, 0, 0));
        shadow_atlas_size_ = shader_->createVariable("ShadowAtlasSize", Point4D(1, 1, 1, 1));
        shadow_stage_ = shader_->getTextureStage("shadow_map_texture");
    }
}

// Starts from a disabled result and returns it as it stands at the first missing condition;
// enabled is set last, once every field is filled.
SunShadowLookup DeferredLightTechnique::sunShadowLookup() {
    SunShadowLookup out;
    const ShadowMapEngine* engine = ShadowMapEngine::instance();
    const CascadedShadowMaps* cascades = CascadedShadowMaps::instance;
    if (!engine || engine->getShadowMode() != ShadowMapEngine::kCascadedShadowMode || !cascades) return out;
    const ref_ptr<CascadedShadowMapRenderer> renderer = cascades->getRenderer();
    // Clamped because the result's arrays have room for kMaxCascades entries; further cascades are
    // left out.
    const int count = std::min(cascades->getCount(), SunShadowLookup::kMaxCascades);
    if (!renderer || count <= 0 || cascades->getSplitDistances().size() < static_cast<size_t>(count) ||
        cascades->getAtlasOffsets().size() < static_cast<size_t>(count) || renderer->getCascadeSize() <= 0)
        return out;
    // The count is dropped: the call is made for the tools it may bring into being, and Tools() is
    // read again and checked for null.
    if (!Effect::Tools()) gfx::GetNumEffects();
    const EffectTools* state = Effect::Tools();
    if (!state || !engine->hasShadowMaps(state->getCurrentJobIndex())) return out;
    out.map = state->getJobShadowMap(0);
    if (!out.map) return out;
    out.cascades = count;
    out.atlas_width = renderer->getAtlasWidth();
    out.atlas_height = renderer->getCascadeSize();
    // Divides by the renderer's own cascade count, not the clamped one: with 4 cascades the
    // fraction is 0.25, although only three are looked up.
    out.cascade_width = 1.0f / static_cast<float>(renderer->getCascadeCount());
    for (int i = 0; i < count; ++i) {
        out.matrices[i] = *state->getJobMatrix(i);
        out.splits[i] = cascades->getSplitDistances()[static_cast<size_t>(i)];
        out.offsets[i] = cascades->getAtlasOffsets()[static_cast<size_t>(i)];
        // Texture u per world unit along each axis: the matrix's first column.
        const matrix_t& m = out.matrices[i];
        // The column's length is the change of u per world unit. A column of (0.006, 0, 0.008) has
        // length 0.01; with a cascade size of 1000 that is 10 texels per unit, so one texel spans
        // 0.1 units.
        const float perUnit = std::sqrt(m(0, 0) * m(0, 0) + m(1, 0) * m(1, 0) + m(2, 0) * m(2, 0));
        // A zero or non-finite length gives 0, which means no offset, instead of an infinite or
        // NaN one.
        out.texel_world[i] =
            perUnit > 0.0f && std::isfinite(perUnit) ? 1.0f / (perUnit * renderer->getCascadeSize()) : 0.0f;
    }
    out.enabled = true;
    return out;
}

void DeferredLightTechnique::bindSunShadow() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (renderer) {
        if (const matrix_t* camera = renderer->getCameraMatrix()) {
            // A camera looks along its negated forward row.
            const Point3D f = camera->getForward();
            view_direction_->set(Point4D(-f.x, -f.y, -f.z, 0.0f));
        }
    }
    const SunShadowLookup lookup = sunShadowLookup();
    // The flag and the map are set even when the lookup is disabled, so values from an earlier
    // draw do not linger; the map is null in that case.
    shadow_enabled_->set(lookup.enabled ? 1.0f : 0.0f);
    if (shadow_stage_) shadow_stage_->takeTexture(lookup.map);
    if (!lookup.enabled) return;
    for (int i = 0; i < SunShadowLookup::kMaxCascades; ++i) shadow_matrices_[i]->set(lookup.matrices[i]);
    const float n = static_cast<float>(lookup.cascades);
    // The fourth component carries the number of cascades, which tells filled entries from the
    // zeros after them.
    shadow_splits_->set(Point4D(lookup.splits[0], lookup.splits[1], lookup.splits[2], n));
    // The fourth component carries the width of one cascade as a fraction of the atlas.
    shadow_offsets_->set(Point4D(lookup.offsets[0], lookup.offsets[1], lookup.offsets[2], lookup.cascade_width));
    shadow_normal_offsets_->set(Point4D(kShadowNormalOffsetTexels * lookup.texel_world[0],
                                        kShadowNormalOffsetTexels * lookup.texel_world[1],
                                        kShadowNormalOffsetTexels * lookup.texel_world[2], 0.0f));
    // Size first, then its reciprocals: a 3072 by 1024 atlas gives (3072, 1024, 1/3072, 1/1024).
    shadow_atlas_size_->set(Point4D(static_cast<float>(lookup.atlas_width), static_cast<float>(lookup.atlas_height),
                                    1.0f / static_cast<float>(lookup.atlas_width),
                                    1.0f / static_cast<float>(lookup.atlas_height)));
}

void DeferredLightTechnique::bindFrame() {
    const ref_ptr<Texture2>* textures[4] = {&DeferredGBuffer::gbuffer_texture_0, &DeferredGBuffer::gbuffer_texture_1,
                                            &DeferredGBuffer::gbuffer_texture_2,
                                            &DeferredGBuffer::gbuffer_depth_texture};
    for (int i = 0; i < 4; ++i) {
        // The textures are read from DeferredGBuffer at each Begin and not kept from Init, so a
        // replaced target is picked up.
        if (stages_[i]) stages_[i]->takeTexture(asTexture(*textures[i]));
    }
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;
    if (const matrix_t* vp = renderer->getViewProjectionMatrix()) {
        // Inverted in a copy, because the renderer's own matrix must stay as it is for other
        // draws.
        matrix_t inverse = *vp;
        inverse.invert();
        inverse_view_projection_->set(inverse);
    }
    if (const matrix_t* camera = renderer->getCameraMatrix()) {
        const Point3D& p = camera->getTrans();
        camera_position_->set(Point4D(p.x, p.y, p.z, 1.0f));
    }
}

void DeferredLightTechnique::Begin() {
    if (shader_) bindFrame();
}

void DeferredLightTechnique::drawBatch(const Point4D* records, uint32_t lights) {
    Point4D_array block;
    // The block points at the caller's records and holds no copy, so they have to stay in place
    // through the draw.
    block.data_ = records;
    // Counted in records, while LightCount below is counted in lights: 30 cone pairs make 210
    // records.
    block.count_ =
        lights * (source_ == SOURCE_CONE_PAIRS ? kConePairRecords : DeferredLightRecords::recordsPerLight(list_));
    records_var_->set(block);
    count_var_->set(static_cast<float>(lights));
    drawWhole();
}

void DeferredLightTechnique::drawWhole() {
    AbstractPrimitives* draw = primitives();
    if (!draw) return;
    shader_->begin(true, static_cast<int>(pass_));
    draw->drawRawRect();
    shader_->end();
}

bool DeferredLightTechnique::planBatches(const Point4D* list, uint32_t listSize, float start, float count,
                                         uint32_t recordsPerLight, std::vector<LightBatch>& out) {
    out.clear();
    uint32_t first = 0, lights = 0;
    if (recordsPerLight == 0 || !wholeNumber(start, first) || !wholeNumber(count, lights)) return false;
    // The start is an offset in records but the count is in lights: start 12 with 40 lights of six
    // records ends at 252. The 64-bit arithmetic keeps a huge count from wrapping round and
    // passing the range check.
    const uint64_t end = static_cast<uint64_t>(first) + static_cast<uint64_t>(lights) * recordsPerLight;
    if (end > listSize || (lights > 0 && !list)) return false;
    // Integer division keeps a light's records within one batch. Six records per light give 35
    // lights per batch, so 80 lights become batches of 35, 35 and 10.
    const uint32_t perBatch = kMaxBatchRecords / recordsPerLight;
    for (uint32_t done = 0; done < lights; done += perBatch) {
        LightBatch batch;
        batch.records = list + first + static_cast<uint64_t>(done) * recordsPerLight;
        batch.lights = lights - done < perBatch ? lights - done : perBatch;
        out.push_back(batch);
    }
    return true;
}

// Pairs the i-th cone of one list with the i-th spot of the other. planBatches serves here only to
// check both ranges and find each block's first record; how it splits them is ignored, since its
// batches lie one after another in the list.
bool DeferredLightTechnique::pairCones(const DeferredLightRecords& records, bool shadowed, float coneStart,
                                       float spotStart, float count, std::vector<Point4D>& out) {
    out.clear();
    const DeferredLightRecords::List cones =
        shadowed ? DeferredLightRecords::SHADOW_SPOT_CONES : DeferredLightRecords::SPOT_CONES;
    const DeferredLightRecords::List spots =
        shadowed ? DeferredLightRecords::SHADOW_SPOT_LIGHTS : DeferredLightRecords::SPOT_LIGHTS;
    std::vector<LightBatch> coneBlock, spotBlock;
    if (!planBatches(records.getData(cones), records.size(cones), coneStart, count,
                     DeferredLightRecords::recordsPerLight(cones), coneBlock) ||
        !planBatches(records.getData(spots), records.size(spots), spotStart, count,
                     DeferredLightRecords::recordsPerLight(spots), spotBlock)) {
        return false;
    }
    // A count of zero is a valid block: the result is true with out empty, so the caller draws
    // nothing and logs no error.
    if (coneBlock.empty()) return true;
    const Point4D* cone = coneBlock.front().records;
    const Point4D* spot = spotBlock.front().records;
    const uint32_t n = static_cast<uint32_t>(count);
    out.reserve(static_cast<size_t>(n) * kConePairRecords);
    for (uint32_t i = 0; i < n; ++i) {
        out.push_back(cone[i]);
        // A spot takes six records and a cone one: for i = 2 this appends spot records 12 to 17
        // behind cone record 2, and the pair starts at index 14 of out.
        out.insert(out.end(), spot + 6 * i, spot + 6 * i + 6);
    }
    return true;
}

void DeferredLightTechnique::FillBuffer(const GeoChunk*, const EffectParams& params) {
    if (!shader_) return;
    const DeferredLightRecords* records = DeferredLightRecords::current();
    switch (source_) {
    case SOURCE_RECORDS: {
        if (!records) return;
        // Parameter 0 is the first record and parameter 3 the number of lights. A block that does
        // not fit its list is logged and skipped whole, not cut short.
        if (!planBatches(records->getData(list_), records->size(list_), params.Get(EffectParams::FLOAT_PARAM_0),
                         params.Get(EffectParams::FLOAT_PARAM_3), DeferredLightRecords::recordsPerLight(list_),
                         batches_)) {
            LOG_ERROR(Log::GFX, "the light technique " + technique_ + " was given a block outside its records");
            return;
        }
        for (const LightBatch& b : batches_) drawBatch(b.records, b.lights);
        return;
    }
    case SOURCE_CONE_PAIRS: {
        if (!records) return;
        // Exactly 1 selects the shadowed cone and spot lists; any other value selects the
        // unshadowed ones.
        const bool shadowed = params.Get(EffectParams::FLOAT_PARAM_1) == 1.0f;
        // Cones and spots have separate start offsets, in parameters 0 and 2, but share the count
        // in parameter 3.
        if (!pairCones(*records, shadowed, params.Get(EffectParams::FLOAT_PARAM_0),
                       params.Get(EffectParams::FLOAT_PARAM_2), params.Get(EffectParams::FLOAT_PARAM_3), staging_)) {
            LOG_ERROR(Log::GFX, "the light technique " + technique_ + " was given a block outside its records");
            return;
        }
        const uint32_t lights = static_cast<uint32_t>(staging_.size() / kConePairRecords);
        // Seven records per pair fill the array exactly with 30 pairs, so 70 pairs are drawn as
        // 30, 30 and 10.
        const uint32_t perBatch = kMaxBatchRecords / kConePairRecords;
        for (uint32_t done = 0; done < lights; done += perBatch) {
            drawBatch(staging_.data() + static_cast<size_t>(done) * kConePairRecords,
                      lights - done < perBatch ? lights - done : perBatch);
        }
        return;
    }
    case SOURCE_SUN:
    case SOURCE_CAMERA_POINT: {
        // The light is read from the owning effect at draw time, so it must be set there before
        // the draw; without one nothing is drawn.
        const Light* light = owner_ ? owner_->getLight() : nullptr;
        if (!light) return;
        const Point3D c = light->getColorIntensity();
        light_colour_->set(Point4D(c.x, c.y, c.z, 1.0f));
        const Point3D& p = light->getPosition();
        if (source_ == SOURCE_SUN) {
            // A directional light's position is its direction.
            light_direction_->set(Point4D(p.x, p.y, p.z, 0.0f));
            bindSunShadow();
        } else {
            // The fourth component carries the light's far distance, not the usual 1 of a
            // position.
            light_position_->set(Point4D(p.x, p.y, p.z, light->getFarDistance()));
        }
        drawWhole();
        return;
    }
    case SOURCE_AMBIENT: {
        // Without an environment the draw still happens, with the colour set last or the 0.2 grey
        // given in Init.
        if (const Environment* env = Environment::Instance()) {
            const Point3D a = env->GetAmbientColor();
            ambient_colour_->set(Point4D(a.x, a.y, a.z, 1.0f));
        }
        drawWhole();
        return;
    }
    case SOURCE_DEBUG: drawWhole(); return;
    }
}

void DeferredLightEffect::DefineTechniques() {
    // Passing this lets the technique read the effect's current light, so the effect must outlive
    // its draws. The registered name comes from the effect, as in "SpotLightEffect_Deferred",
    // which keeps apart two effects that use the same shader technique.
    AddTechnique(new DeferredLightTechnique(this, technique_, source_, list_), std::string(name_) + "_Deferred",
                 TT_DEFERRED);
}
