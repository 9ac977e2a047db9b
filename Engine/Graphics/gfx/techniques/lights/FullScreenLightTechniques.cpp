/*
 * Draws the ambient, sun and camera lights as full-screen rectangles that read the G-buffer. Init
 * loads a shader and creates its variables, the frame's values are then written into them, and
 * FillBuffer binds the G-buffer, commits and draws. The sun pass has two shaders, one of which
 * adds the camera light, with a separate variable set for each. Its shadow comes from a snapshot
 * of the current job's cascades, taken anew in Begin. The snapshot reduces the cascades to one
 * matrix plus a scale and an offset per cascade, which works only while the cascades differ by
 * scaling and shifting alone.
 */
#include "Graphics/gfx/techniques/lights/FullScreenLightTechniques.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Kernel/Log.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/environment/SkyTopAndHorizon.h"
#include "Graphics/gfx/CascadedShadowMaps.h"
#include "Graphics/gfx/Light.h"
#include "Graphics/gfx/LightingEffect.h"
#include "Graphics/gfx/ShadowMapEngine.h"

namespace {

// How far, in shadow texels, the sun's lookup point leaves the surface along its normal.
constexpr float kShadowNormalOffsetTexels = 1.0f;
constexpr float kDefaultTerrainSize = 2048.0f;
// Length passed along with the getJobMatrices() pointer, so the array behind it must hold at least
// this many matrices.
constexpr int kJobMatrices = 4;
// Both name tables are indexed by cascade. Raising kMaxCascades needs a new name in each, since a
// missing entry would be a null pointer, and updateSunVariables also packs exactly three splits
// into one Point4D.
constexpr const char* kTexelScaleNames[SunShadowLookup::kMaxCascades] = {"ShadowCascadeScale0", "ShadowCascadeScale1",
                                                                         "ShadowCascadeScale2"};
constexpr const char* kTexelOffsetNames[SunShadowLookup::kMaxCascades] = {
    "ShadowCascadeOffset0", "ShadowCascadeOffset1", "ShadowCascadeOffset2"};
// A split no view depth lies before: the cascade not drawn is never chosen.
constexpr float kNoCascade = -3.0e38f;
// How far a cascade's axis may leave the first's direction, relative to its length, and still count as scaled.
constexpr float kSameAxis = 1.0e-4f;

// Without a current renderer or its primitives nothing is drawn, and the caller is not told.
void drawRectangle() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (AbstractPrimitives* draw = renderer ? renderer->getPrimitivesRenderer() : nullptr) draw->drawRawRect();
}

}  // namespace

// Collects the cascaded shadow state of the current job. Every condition that fails returns a
// result whose enabled flag was never set; the flag is raised only after all cascades have been
// converted, so a reader that sees it can rely on the matrices, splits and texel values up to the
// cascade count.
SunShadowLookup SunShadowLookup::current() {
    SunShadowLookup out;
    const ShadowMapEngine* engine = ShadowMapEngine::instance();
    const CascadedShadowMaps* cascades = CascadedShadowMaps::instance;
    if (!engine || engine->getShadowMode() != ShadowMapEngine::kCascadedShadowMode || !cascades) return out;
    const ref_ptr<CascadedShadowMapRenderer> renderer = cascades->getRenderer();
    // Cascades beyond kMaxCascades are ignored. The split and offset lists must cover the clamped
    // count because the loop below indexes them unchecked.
    const int count = std::min(cascades->getCount(), kMaxCascades);
    if (!renderer || count <= 0 || cascades->getSplitDistances().size() < static_cast<size_t>(count) ||
        cascades->getAtlasOffsets().size() < static_cast<size_t>(count) || renderer->getCascadeSize() <= 0)
        return out;
    // The returned number is dropped: the call is made for its effect on Effect::Tools(), which is
    // read again afterwards and may still be null.
    if (!Effect::Tools()) gfx::GetNumEffects();
    const EffectTools* state = Effect::Tools();
    if (!state || !engine->hasShadowMaps(state->getCurrentJobIndex())) return out;
    // One texture serves all cascades. They lie side by side in it, which is why each one needs a
    // left edge.
    out.map = state->getJobShadowMap(0);
    if (!out.map) return out;
    out.cascades = count;
    out.atlas_width = renderer->getAtlasWidth();
    out.atlas_height = renderer->getCascadeSize();
    // Divides by the renderer's full cascade count, not the clamped one, because the atlas has a
    // column for each cascade it renders. Three columns in a 3072 texel wide atlas give a width of
    // 1/3, or 1024 texels.
    out.cascade_width = 1.0f / static_cast<float>(renderer->getCascadeCount());
    const float widthTexels = out.cascade_width * static_cast<float>(out.atlas_width);
    const float heightTexels = static_cast<float>(out.atlas_height);
    for (int i = 0; i < count; ++i) {
        out.matrices[i] = *state->getJobMatrix(i);
        out.splits[i] = cascades->getSplitDistances()[static_cast<size_t>(i)];
        out.offsets[i] = cascades->getAtlasOffsets()[static_cast<size_t>(i)];
        // Texture u per world unit along each axis: the matrix's first column.
        const matrix_t& m = out.matrices[i];
        // The length of that column is the change of u per world unit, whatever way the light
        // faces. If a cascade spans 64 units, perUnit is 1/64, and at 1024 texels one texel covers
        // 64 / 1024 = 0.0625 units. A zero or non-finite length gives 0, which also makes the
        // normal offset 0.
        const float perUnit = std::sqrt(m(0, 0) * m(0, 0) + m(1, 0) * m(1, 0) + m(2, 0) * m(2, 0));
        out.texel_world[i] =
            perUnit > 0.0f && std::isfinite(perUnit) ? 1.0f / (perUnit * renderer->getCascadeSize()) : 0.0f;
        // Into atlas texels: u across the cascade's columns from its left edge, v down the rows, the depth negated
        // as the depth job stored it.
        Point3D scale, shift;
        // Cascade 0 is compared with itself and yields scale 1 and shift 0, so it needs no special
        // case.
        if (!scaledFromFirst(out.matrices[0], m, scale, shift)) {
            // The lookup is rebuilt for each sun pass, so the static flag keeps a lasting mismatch
            // from filling the log.
            static bool reported = false;
            if (!reported) {
                reported = true;
                LOG_ERROR(Log::GFX, "shadow cascade " + std::to_string(i) +
                                        " is not the first cascade's view scaled; the sun is drawn without shadow");
            }
            // A fresh value rather than out, which by now holds the map and some cascades.
            // updateSunVariables binds the map even when the lookup is disabled.
            return SunShadowLookup{};
        }
        const float left = out.offsets[i] * static_cast<float>(out.atlas_width);
        // Example with 1024 texel columns and a left edge of 1024: scale.x 0.25 and shift.x 0.375
        // become 256 and 1408. A first-cascade u of 0.5 then lands on 0.5 * 256 + 1408 = 1536, the
        // middle of the second column. The w component carries the normal offset in world units.
        out.texel_scale[i] = Point4D(scale.x * widthTexels, scale.y * heightTexels, -scale.z,
                                     kShadowNormalOffsetTexels * out.texel_world[i]);
        // The left edge is already added to x; w repeats it alone, so that the column's start can
        // be told from the packed values.
        out.texel_offset[i] = Point4D(shift.x * widthTexels + left, shift.y * heightTexels, -shift.z, left);
    }
    out.enabled = true;
    return out;
}

// Tests whether each output of cascade equals the same output of first times a factor plus a
// constant, and returns those factors and constants. scale and shift are written only on success.
bool SunShadowLookup::scaledFromFirst(const matrix_t& first, const matrix_t& cascade, Point3D& scale, Point3D& shift) {
    // Row-vector matrices: output c of a point p is sum over r of p[r] m(r, c), plus m(3, c).
    for (const matrix_t* m : {&first, &cascade}) {
        // The fourth column must be (0, 0, 0, 1), so that w stays 1 and no divide is needed; a
        // perspective matrix fails here.
        const float w =
            std::fabs((*m)(0, 3)) + std::fabs((*m)(1, 3)) + std::fabs((*m)(2, 3)) + std::fabs((*m)(3, 3) - 1.0f);
        // Written as a negated comparison so that a NaN sum is rejected too.
        if (!(w <= kSameAxis)) return false;
    }
    float factors[3], shifts[3];
    for (int c = 0; c < 3; ++c) {
        float along = 0.0f, length = 0.0f, own = 0.0f;
        for (int r = 0; r < 3; ++r) {
            // along / length is the factor that brings first's axis closest to cascade's. For axes
            // (0.02, 0, 0) and (0.005, 0, 0) it is 0.0001 / 0.0004 = 0.25.
            along += first(r, c) * cascade(r, c);
            length += first(r, c) * first(r, c);
            own += cascade(r, c) * cascade(r, c);
        }
        if (!std::isfinite(length) || !std::isfinite(own)) return false;
        // An axis that does not move with the point (a constant depth) stays constant in the other only.
        const float k = length > 0.0f ? along / length : 1.0f;
        float off = 0.0f;
        for (int r = 0; r < 3; ++r) {
            const float d = cascade(r, c) - k * first(r, c);
            off += d * d;
        }
        // off and own are squared lengths, so the tolerance is squared as well and the test stays
        // relative to the cascade's size. Where first's axis is zero, cascade's must be exactly
        // zero.
        if (length > 0.0f ? off > kSameAxis * kSameAxis * own : own > 0.0f) return false;
        factors[c] = k;
        // With both translations at 0.5 and a factor of 0.25 the shift is 0.5 - 0.125 = 0.375.
        shifts[c] = cascade(3, c) - k * first(3, c);
    }
    scale = Point3D(factors[0], factors[1], factors[2]);
    shift = Point3D(shifts[0], shifts[1], shifts[2]);
    return true;
}

void SkyColourVariables::create(Shader* shader) {
    top = shader->createVariable("SkyTopColor", Point3D(0, 0, 0));
    horizon = shader->createVariable("SkyHorizonColor", Point3D(0, 0, 0));
}

// Without an Environment the colours keep their last values, black after create().
void SkyColourVariables::update() {
    Environment* env = Environment::Instance();
    if (!env || !top) return;
    const SkyTopAndHorizon sky = ambientSkyTopAndHorizon(*env);
    horizon->set(sky.horizon);
    top->set(sky.top);
}

// ---- ambient ----

void AmbientLightTechnique::Init() {
    // ReInit comes through here as well, and the sky variables have to be created again because
    // they belong to the shader just loaded.
    if (initDeferredShader(AbstractRenderer::getCurrentRenderer(), "AmbientLight", shader_)) sky_.create(shader_.get());
}

void AmbientLightTechnique::Begin() {
    if (!shader_) return;
    sky_.update();
    refreshScreenSize();
    updateSharedConstants();
    shader_->begin(true, 0);
}

void AmbientLightTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    if (!shader_) return;
    // The ambient pass asks for no material buffer, unlike the sun and camera passes. The stages
    // change after begin(), so commitChanges() has to stand between them and the draw.
    assignGBuffer(shared_, false);
    shader_->commitChanges();
    drawRectangle();
}

// ---- directional ----

DirectionalLightingTechnique::~DirectionalLightingTechnique() { second_shader_ = nullptr; }

// Fills one variable set for one shader; Init runs it once per loaded sun shader. Shadows start
// switched off and stay so until updateSunVariables finds an enabled lookup.
void DirectionalLightingTechnique::createSunVariables(Shader* s, SunVariables& v) {
    v.terrain_lighting = s->getTextureStage("terrain_lighting");
    v.terrain_size = s->createVariable("TerrainSize", kDefaultTerrainSize);
    v.shadow_matrices = s->createVariable("shadow_proj_detail_matrices", matrix4_array());
    v.detail_shadow_map = s->getTextureStage("detail_shadow_map");
    v.camera_light_color = s->createVariable("CameraLightColor", Point3D(0, 0, 0));
    v.use_light_shadows = s->createVariable("UseLightShadows", 0.0f);
    v.sky.create(s);
    v.old_cube_map = s->getTextureStage("old_cube_map");
    if (Effect::Tools()) v.old_cube_map->takeTexture(Effect::Tools()->getNextEnvironmentCubeMap());
    v.cube_map_fade = s->createVariable("CubeMapFadeVal", 1.0f);
    v.num_cube_mips = s->createVariable("NumCubeMipMaps", 1.0f);
    v.view_direction = s->createVariable("ViewDirection", Point4D(0, 0, 1, 0));
    v.shadow_enabled = s->createVariable("ShadowEnabled", 0.0f);
    v.first_cascade_matrix = s->createVariable("ShadowMatrix0", matrix_t());
    v.splits = s->createVariable("ShadowSplits", Point4D(0, 0, 0, 0));
    for (int i = 0; i < SunShadowLookup::kMaxCascades; ++i) {
        v.texel_scales[i] = s->createVariable(kTexelScaleNames[i], Point4D(0, 0, 0, 0));
        v.texel_offsets[i] = s->createVariable(kTexelOffsetNames[i], Point4D(0, 0, 0, 0));
    }
    v.cascade_texels = s->createVariable("ShadowCascadeTexels", Point2D(1, 1));
    v.shadow_stage = s->getTextureStage("shadow_map_texture");
}

void DirectionalLightingTechnique::Init() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!initDeferredShader(renderer, "DirLight", shader_)) return;
    createSunVariables(shader_.get(), sun_);
    // The second shader is a separate effect instance here, so it carries
    // its own copies of the values the pass reads; its G-buffer stages follow the main shader's.
    if (loadDeferredShader(renderer, "DirAndCamLight", second_shader_, nullptr, second_shared_)) {
        createSunVariables(second_shader_.get(), second_sun_);
        for (const char* name : {"color_buffer", "depth_buffer", "normal_buffer", "material_buffer"}) {
            second_shader_->bindTexture(shader_->getTextureStage(name));
        }
    } else {
        second_shader_ = nullptr;
    }
}

bool DirectionalLightingTechnique::cameraLightOn() const {
    const Environment* env = Environment::Instance();
    return env && env->getDeferredCameraLightEnabled();
}

// Begin, FillBuffer and End each ask again, so the camera light setting has to stay the same from
// Begin to End for them to agree on one shader. Callers test shader_ first, which makes the result
// non-null.
Shader* DirectionalLightingTechnique::passShader() const {
    // Without "DirAndCamLight" the sun is drawn alone.
    return cameraLightOn() && second_shader_ ? second_shader_.get() : shader_.get();
}

// Both variable sets are refreshed, whichever shader the pass will use, so switching the camera
// light on or off finds current values.
void DirectionalLightingTechnique::updateSharedConstants() {
    DefaultLigthingTechnique::updateSharedConstants();
    if (second_shader_) DefaultLigthingTechnique::updateSharedConstants(second_shader_.get(), second_shared_);
}

// Writes only the set it is given. The other shader's set keeps older values until Begin selects
// it.
void DirectionalLightingTechnique::updateSunVariables(SunVariables& v) {
    const EffectTools* tools = Effect::Tools();
    const Environment* env = Environment::Instance();
    // Steps 2 to 7: terrain, job shadow, camera light and the environment cube maps.
    if (v.terrain_lighting) {
        const AbstractTerrain* terrain = AbstractTerrain::current();
        ref_ptr<Texture> normals = terrain ? terrain->getNormalMap() : ref_ptr<Texture>();
        // Falls back from the terrain's normal map to the default texture, and to null when there
        // are no tools either.
        v.terrain_lighting->takeTexture(normals ? normals : (tools ? tools->getDefaultTexture() : ref_ptr<Texture>()));
    }
    if (tools) {
        v.shadow_matrices->set(matrix4_array{tools->getJobMatrices(), kJobMatrices});
        if (v.detail_shadow_map) v.detail_shadow_map->takeTexture(tools->getJobShadowMap(0));
        ref_ptr<Texture> next = tools->getNextEnvironmentCubeMap();
        // When no next cube map is pending, the current one takes its place.
        if (v.old_cube_map) v.old_cube_map->takeTexture(next ? next : tools->getEnvironmentCubeMap());
        v.cube_map_fade->set(tools->getEnvironmentBlend());
    }
    if (env) v.camera_light_color->set(env->GetCameraLightColor());
    v.sky.update();
    // The sun's cascaded shadow of the current job.
    const SunShadowLookup lookup = SunShadowLookup::current();
    v.use_light_shadows->set(lookup.enabled ? 1.0f : 0.0f);
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (renderer && renderer->getCameraMatrix()) {
        // A camera looks along its negated forward row.
        const Point3D f = renderer->getCameraMatrix()->getForward();
        v.view_direction->set(Point4D(-f.x, -f.y, -f.z, 0.0f));
    }
    v.shadow_enabled->set(lookup.enabled ? 1.0f : 0.0f);
    if (v.shadow_stage) v.shadow_stage->takeTexture(lookup.map);
    // The flags and the map are written before this return, so a shadow that has gone away is
    // switched off in the shader. The cascade values below may then stay stale.
    if (!lookup.enabled) return;
    v.first_cascade_matrix->set(lookup.matrices[0]);
    float splits[SunShadowLookup::kMaxCascades];
    for (int i = 0; i < SunShadowLookup::kMaxCascades; ++i) {
        splits[i] = i < lookup.cascades ? lookup.splits[i] : kNoCascade;
        v.texel_scales[i]->set(lookup.texel_scale[i]);
        v.texel_offsets[i]->set(lookup.texel_offset[i]);
    }
    // With two cascades this is (split 0, split 1, kNoCascade, 2).
    v.splits->set(Point4D(splits[0], splits[1], splits[2], static_cast<float>(lookup.cascades)));
    v.cascade_texels->set(Point2D(lookup.cascade_width * static_cast<float>(lookup.atlas_width),
                                  static_cast<float>(lookup.atlas_height)));
}

void DirectionalLightingTechnique::Begin() {
    if (!shader_) return;
    refreshScreenSize();
    updateSharedConstants();
    // Decides which set receives the sun values; it must match the shader begun below.
    const bool second = passShader() != shader_.get();
    updateSunVariables(second ? second_sun_ : sun_);
    passShader()->begin(false, 0);
}

void DirectionalLightingTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    if (!shader_) return;
    const bool second = passShader() != shader_.get();
    SharedVariables& v = second ? second_shared_ : shared_;
    // Without an owner or a light, the direction and colour set last remain in use.
    if (const Light* light = owner_ ? owner_->getLight() : nullptr) {
        // A directional light's position is its direction.
        v.light_direction->set(light->getPosition());
        v.light_color->set(light->getColorIntensity());
    }
    // Takes the main set even for the second shader, whose G-buffer stages Init bound to these
    // same objects. The light values above have no such link and go to the chosen set.
    assignGBuffer(shared_, true);
    passShader()->commitChanges();
    drawRectangle();
}

void DirectionalLightingTechnique::End() {
    // Begin starts nothing without shader_, so there is nothing to end then.
    if (shader_) passShader()->end();
}

// ---- camera light ----

void CameraPointLightTechnique::Init() {
    if (!initDeferredShader(AbstractRenderer::getCurrentRenderer(), "CameraLight", shader_)) return;
    light_position_ = shader_->createVariable("LightPosition", Point3D(0, 0, 0));
    sky_.create(shader_.get());
}

void CameraPointLightTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    if (!shader_) return;
    // The sky colours are refreshed at the draw here, not in a Begin of its own, and must be set
    // before commitChanges().
    sky_.update();
    if (const Light* light = owner_ ? owner_->getLight() : nullptr) {
        shared_.light_color->set(light->getColorIntensity());
        // Here the position is passed on as a point, whereas the sun pass uses the same getter for
        // a direction.
        light_position_->set(light->getPosition());
    }
    assignGBuffer(shared_, true);
    shader_->commitChanges();
    drawRectangle();
}
