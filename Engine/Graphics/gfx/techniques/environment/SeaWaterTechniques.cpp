/*
 * Shades the sea's water plane in three kinds, full, low and deferred, through one shared base.
 * Init creates the shader variables its kind uses and leaves the other handles null, and later
 * steps read those nulls as "not for this kind". Begin sends what holds for the whole pass, such
 * as light, camera, time and depth planes, and opens the pass. FillBuffer adds the sky, the
 * textures and the draw's own values, commits them and draws the parts of the grid in view. It
 * relies on the camera height kept by Begin and on the height values it has just set, so the order
 * matters.
 */
#include "Graphics/gfx/techniques/environment/SeaWaterTechniques.h"

#include <cmath>

#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/IndexBuffer.h"
#include "Renderer/ManagedTexture2.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexElement.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/environment/SeaWaterLevel.h"
#include "Graphics/environment/SkyBox.h"
#include "Graphics/environment/SkyDome.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/RenderjobEngine.h"
#include "Graphics/gfx/techniques/assets/AssetFamilySupport.h"
#include "Graphics/gfx/techniques/assets/AssetShaderSupport.h"
#include "Graphics/gfx/techniques/environment/SunTechnique.h"
#include "Graphics/gfx/techniques/post/OfferTechnique.h"

namespace {
// The planes the linear depth is reconstructed with.
constexpr float kLinearNear = 0.1f;
constexpr float kLinearFar = 1000.0f;

}  // namespace

// Solves the two projection terms back for the planes: n = -B / A and f = B / (1 - A). For
// example, planes 1 and 5 give A = 1.25 and B = -1.25, from which n = 1.25 / 1.25 = 1 and f =
// -1.25 / -0.25 = 5.
Point2D SeaWaterTechniqueBase::depthPlanes(const matrix_t* projection) {
    if (!projection) return Point2D(kLinearNear, kLinearFar);
    // z' = (z A + B) / z with A = f / (f - n), B = -n f / (f - n).
    const float a = (*projection)(2, 2), b = (*projection)(3, 2);
    // A of 0 or 1 would divide by zero below; A is 1 when the far plane lies at infinity.
    if (!std::isfinite(a) || !std::isfinite(b) || a == 0.0f || a == 1.0f) return Point2D(kLinearNear, kLinearFar);
    const float n = -b / a, f = b / (1.0f - a);
    // Written as negated comparisons so that a NaN fails them too and ends in the default planes.
    if (!(n > 0.0f) || !(f > n) || !std::isfinite(f)) return Point2D(kLinearNear, kLinearFar);
    return Point2D(n, f);
}

namespace {
// A null stage is skipped, so callers may pass stages their kind does not have. A null texture
// clears the stage instead of leaving the last one bound.
void assign(ShaderTextureStage* stage, ref_ptr<Texture> texture) {
    if (!stage) return;
    if (texture) {
        stage->takeTexture(texture);
    } else {
        stage->clearTexture();
    }
}

ref_ptr<Texture> managed(const EffectParams& params, EffectParams::ETextureParam slot) {
    return asset_shader::requestTexture(params.Get(slot), asset_shader::texturePriority(params));
}
}  // namespace

SeaWaterTechniqueBase::SeaWaterTechniqueBase(Kind kind, ETechniqueQualityType quality, TechniqueStage stage)
    : AbstractShaderTechnique(quality, kPriority, stage), kind_(kind) {}

const char* SeaWaterTechniqueBase::shaderTechniqueFor(Kind kind) {
    switch (kind) {
    case FULL: return "SeaWater";
    case LOW: return "SeaWaterSimple";
    case DEFERRED: return "SeaWaterDeferred";
    }
    // Reached only by a value outside the enum, which is treated as the full kind.
    return "SeaWater";
}

// Decides by render mode rather than by the device: the deferred kind is accepted in deferred mode
// and the two forward kinds in the others. Without a graphics engine the mode counts as forward.
bool SeaWaterTechniqueBase::IsSupportedByHardware() {
    const GraphicsEngine* graphics = GraphicsEngine::current();
    const bool deferred = graphics && graphics->getRenderMode() == RENDER_MODE_DEFERRED;
    return kind_ == DEFERRED ? deferred : !deferred;
}

// Several handles are created for some kinds only. Resetting them all first keeps a repeated Init
// from leaving stale pointers where null is expected.
void SeaWaterTechniqueBase::clearHandles() {
    dir_from_light_ = nullptr;
    camera_position_ = nullptr;
    light_color_ = ambient_color_ = nullptr;
    sky_night_share_ = nullptr;
    model_matrix_ = reflection_matrix_ = nullptr;
    timer_ = timer_scale_ = depth_scale_ = deep_depth_scale_ = uv_scale_ = height_scale_ = nullptr;
    clip_value_ = terrain_size_ = fog_density_ = water_height_ = ground_fog_scale_ = nullptr;
    screen_resolution_ = viewport_region_ = fog_color_ = nullptr;
    deep_color_ = shallow_color_ = linear_depth_params_ = nullptr;
    normal_stage_ = foam_stage_ = depth_stage_ = screen_stage_ = fog_stage_ = particles_stage_ = nullptr;
    caustic_stage_ = sun_mask_stage_ = reflection_stage_ = cube_map_stage_ = terrain_normal_stage_ = nullptr;
    shadow_stage_ = nullptr;
}

void SeaWaterTechniqueBase::Init() {
    clearHandles();
    drew_last_ = false;
    if (!initShader(AbstractRenderer::getCurrentRenderer(), kEffectFile, shaderTechniqueFor(kind_),
                    AbstractPrimitives::positionOnlyLayout())) {
        // A null shader makes Begin, FillBuffer and End return at once, so none of them has to
        // test the handles that exist for all kinds.
        shader_ = nullptr;
        return;
    }
    const bool full = kind_ == FULL, deferred = kind_ == DEFERRED;
    if (!deferred) PostEffectEngine::initPostEffectShaderConstants(shader_);
    Shader& s = *shader_;
    dir_from_light_ = s.createVariable<Point3D>("DirFromLight", Point3D(0, 1, 0));
    camera_position_ = s.createVariable<Point4D>("CameraPosition", Point4D(0, 1, 0, 1));
    light_color_ = s.createVariable<Point3D>("LightColor", Point3D(1, 0, 0));
    ambient_color_ = s.createVariable<Point3D>("AmbientLightColor", Point3D(0, 0, 1));
    sky_night_share_ = s.createVariable<float>("SkyNightShare", 1.0f);
    model_matrix_ = s.createVariable<matrix_t>("ModelMatrix", matrix_t());
    timer_ = s.createVariable<float>("Timer", 0.0f);
    timer_scale_ = s.createVariable<float>("TimerScale", 1.0f);
    depth_scale_ = s.createVariable<float>("WaterDepthScale", 1.0f);
    deep_depth_scale_ = s.createVariable<float>("DeepWaterDepthScale", 1.0f);
    uv_scale_ = s.createVariable<float>("UVScale", 1.0f);
    height_scale_ = s.createVariable<float>("HeightScale", 0.01f);
    screen_resolution_ = s.createVariable<Point4D>("ScreenResolution", Point4D(0, 0, 0, 0));
    deep_color_ = s.createVariable<Point3D>("DeepWaterColor", Point3D(0, 0.084f, 0.0074f));
    shallow_color_ = s.createVariable<Point3D>("ShallowWaterColor", Point3D(0, 0.05f, 0.23f));
    // Null for the low kind, so applyTextures has to leave before it touches this handle.
    if (kind_ != LOW) reflection_matrix_ = s.createVariable<matrix_t>("ModelViewReflectionMatrix", matrix_t());
    clip_value_ = s.createVariable<float>("ClipValue", 0.0f);
    terrain_size_ = s.createVariable<float>("TerrainSize", 2048.0f);
    linear_depth_params_ = s.createVariable<Point3D>("LinearDepthParams", Point3D(0, 0, 0));
    fog_density_ = s.createVariable<float>("FogDensity", 0.0f);
    water_height_ = s.createVariable<float>("WaterHeight", 0.0f);
    viewport_region_ = s.createVariable<Point4D>("ViewportRegion", PostEffectEngine::sh_view_port_region_);
    if (deferred) {
        fog_color_ = s.createVariable<Point4D>("FogColor", Point4D(0, 0, 0, 0));
        ground_fog_scale_ = s.createVariable<float>("GroundFogScale", 1.0f);
    }
    // The normal map and the scene's depth are the two textures all kinds read; the stages after
    // them depend on the kind.
    normal_stage_ = s.getTextureStage("normal_texture");
    depth_stage_ = s.getTextureStage("depthtex");
    if (kind_ != LOW) {
        foam_stage_ = s.getTextureStage("foam");
        particles_stage_ = s.getTextureStage("particles");
        sun_mask_stage_ = s.getTextureStage("sun_mask_tex");
        reflection_stage_ = s.getTextureStage("reflection_map");
        cube_map_stage_ = s.getTextureStage("cube_map");
    }
    if (full) fog_stage_ = s.getTextureStage("fogtex");
    if (deferred) {
        screen_stage_ = s.getTextureStage("screentex");
        caustic_stage_ = s.getTextureStage("caustic");
        terrain_normal_stage_ = s.getTextureStage("terrain_normal_texture");
        shadow_stage_ = s.getTextureStage("detail_shadow_map");
    }
    accumulated_time_ = 0.0f;
}

void SeaWaterTechniqueBase::Begin() {
    if (!shader_) return;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    // The view projection set here is read back in FillBuffer to test the sectors against the
    // view.
    if (mvp_variable_) mvp_variable_->set(asset_shader::viewProjection(renderer));
    const Environment* env = Environment::Instance();
    if (env) {
        // After sunset the environment's sun and ambient have dimmed with the dome; the camera's light, the
        // daylight cube map of the sky and the foam are dimmed here by the same share.
        const float share = env->GetSkyNightShare();
        // The deferred kind takes the camera's light and scales it by the night share here; the
        // forward kinds take the environment's diffuse colour unscaled.
        light_color_->set(kind_ == DEFERRED ? env->GetCameraLightColor() * share : env->GetDiffuseColor());
        ambient_color_->set(env->GetAmbientColor());
        sky_night_share_->set(share);
    }
    EffectTools* tools = Effect::Tools();
    if (kind_ == DEFERRED) {
        AbstractTerrain* terrain = AbstractTerrain::current();
        assign(terrain_normal_stage_, terrain ? terrain->getNormalMap() : ref_ptr<Texture>());
        assign(shadow_stage_, tools ? tools->getJobShadowMap(0) : ref_ptr<Texture>());
    }
    if (env) {
        const Point3D sun = env->GetSunLightDirectionDynamic();
        // Negated, so the vector points from the water towards the sun.
        dir_from_light_->set(Point3D(-sun.x, -sun.y, -sun.z));
    }
    const Point3D eye = asset_shader::cameraPosition(renderer);
    camera_position_->set(Point4D(eye.x, eye.y, eye.z, 1.0f));
    // Kept for FillBuffer, which compares it with the sea's level to skip the draw under water.
    camera_height_ = eye.y;
    // Never wrapped: the waves' phase grows with the game's time.
    accumulated_time_ += drawnFrame().time_step_ms * kTimeStep;
    // With a step of 0.01 per millisecond and a scale of 1/512, 51200 ms add up to 512 and give a
    // timer of 1.
    const float timer = accumulated_time_ * kTimerScale;
    // The scene's depth is read back with the planes it was drawn with.
    const Point2D planes = depthPlanes(renderer ? renderer->getProjectionMatrix() : nullptr);
    linear_depth_params_->set(Point3D(planes.x, planes.y, timer));
    timer_->set(timer);
    terrain_size_->set(AbstractTerrain::terrain_world_size_);
    if (cube_map_stage_) assign(cube_map_stage_, asset_family::environmentCubeMap());
    // The environment's density is the starting value; the deferred kind replaces it in applySky
    // when the sky is not a dome.
    if (env) fog_density_->set(env->GetFogFactor() + env->GetBadWeatherFactor());
    const Point2D size = asset_family::colourTargetSize();
    screen_resolution_->set(Point4D(size.x, size.y, 0.0f, 0.0f));
    RenderjobEngine* jobs = asset_family::renderjobEngine();
    clip_value_->set(jobs ? jobs->getReflectionClipValue() : 0.0f);
    viewport_region_->set(PostEffectEngine::sh_view_port_region_);
    shader_->begin(false, 0);
}

// Gives each kind its fog source. The full kind fogs with a texture: the dome's own, or the last
// picture when there is no dome. The deferred kind without a dome takes colour, density and ground
// scale from the sky box. The low kind, and the deferred kind under a dome, need nothing more and
// succeed. A missing environment counts as no dome.
bool SeaWaterTechniqueBase::applySky() {
    const Environment* env = Environment::Instance();
    const bool dome = env && env->GetSkyRenderMode() == Environment::SKY_DOME;
    if (kind_ == FULL) {
        if (!dome) {
            assign(fog_stage_, ref_ptr<Texture>(PostEffectEngine::last_screen_color_.get()));
            return true;
        }
        const Sky::SkyDome* sky = Sky::SkyDome::current();
        ref_ptr<Texture> texture = sky ? sky->getSkyTextureRef() : ref_ptr<Texture>();
        // A dome without its texture skips the draw, so the water is not fogged with whatever the
        // stage held before.
        if (!texture) return false;
        assign(fog_stage_, texture);
        return true;
    }
    if (kind_ == DEFERRED && !dome) {
        const Sky::SkyBox* box = Sky::SkyBox::current();
        if (!box) return false;
        const Point3D fog = box->getFogColor() * box->getFogColorMult();
        fog_color_->set(Point4D(fog.x, fog.y, fog.z, 1.0f));
        fog_density_->set(box->getFogDensity());
        ground_fog_scale_->set(box->getGroundFogScale());
    }
    return true;
}

void SeaWaterTechniqueBase::applyTextures(const EffectParams& params) {
    assign(normal_stage_, managed(params, EffectParams::TEXTURE_PARAM_0));
    if (foam_stage_) assign(foam_stage_, managed(params, EffectParams::TEXTURE_PARAM_6));
    if (kind_ == DEFERRED) {
        const SeaWaterLevel* sea = SeaWaterLevel::current();
        assign(caustic_stage_, sea ? sea->getCausticTexture() : ref_ptr<Texture>());
    }
    // The low kind has no reflection matrix or stage, and the matrix is set below without a test
    // of its handle.
    if (kind_ == LOW) return;
    const void* reflection = params.Get(EffectParams::VOID_PARAM_1);
    // The slot carries an untyped pointer, so whoever fills it must store the address of a
    // matrix_t. When it is empty, the matrix set before stays in use.
    if (reflection) reflection_matrix_->set(*static_cast<const matrix_t*>(reflection));
    RenderjobEngine* jobs = asset_family::renderjobEngine();
    ref_ptr<AbstractRenderTarget> map = jobs ? jobs->getReflectionMap() : ref_ptr<AbstractRenderTarget>();
    ref_ptr<Texture2> mirrored = map ? map->getTexture(0) : ref_ptr<Texture2>();
    // Without a render job engine, a reflection map or its first texture, this clears the stage.
    assign(reflection_stage_, ref_ptr<Texture>(mirrored.get()));
}

void SeaWaterTechniqueBase::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    // Cleared before the first return, so any skipped draw is reported as not drawn.
    drew_last_ = false;
    if (!shader_) return;
    if (particles_stage_) assign(particles_stage_, asset_family::effectTargetTexture());
    if (screen_stage_) assign(screen_stage_, ref_ptr<Texture>(PostEffectEngine::last_screen_color_.get()));
    // The depth and picture are bound again for each draw, since they are shared engine textures
    // and not owned by this technique.
    assign(depth_stage_, ref_ptr<Texture>(PostEffectEngine::last_screen_depth_.get()));
    if (sun_mask_stage_) assign(sun_mask_stage_, SunTechnique::sun_mask_texture_);
    if (!applySky()) return;
    const matrix4_array& models = params.Get(EffectParams::MATRIX4_ARRAY_PARAM_0);
    // Without a matrix in the parameters the model matrix set earlier stays, and the sector test
    // below falls back on that same value.
    if (models.matrices_ && models.count_ > 0) model_matrix_->set(models.matrices_[0]);
    applyTextures(params);
    const Point3D none(0.0f, 0.0f, 0.0f);
    // Both water colours fall back to black when their slot is unset, not to the tints they were
    // created with in Init.
    deep_color_->set(asset_family::vectorOr(params, EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, none));
    shallow_color_->set(asset_family::vectorOr(params, EffectParams::POINT3D_PARAM_2, none));
    // An unset slot gives the value the variable was made with.
    timer_scale_->set(asset_family::floatOr(params, EffectParams::FLOAT_PARAM_2, 1.0f));
    depth_scale_->set(asset_family::floatOr(params, EffectParams::FLOAT_PARAM_3, 1.0f));
    deep_depth_scale_->set(asset_family::floatOr(params, EffectParams::FLOAT_PARAM_0, 1.0f));
    uv_scale_->set(asset_family::floatOr(params, EffectParams::FLOAT_PARAM_1, 1.0f));
    // sectorInView reads this value back as the height of the waves, so it must be set before the
    // sectors are tested.
    height_scale_->set(asset_family::floatOr(params, EffectParams::FLOAT_PARAM_4, 0.01f));
    if (const SeaWaterLevel* sea = SeaWaterLevel::current()) {
        // From below the surface the plane would hang over the camera like a
        // ceiling in front of the sky; under water it is not drawn.
        if (camera_height_ < sea->getLevelHeight()) return;
        water_height_->set(sea->getLevelHeight());
    }
    // The pass was opened in Begin, so values set since then must be committed before any of the
    // draws below.
    shader_->commitChanges();
    if (!chunk) return;
    VertexBuffer* vertices = chunk->getVertices(0);
    // Matches the position-only layout the shader was initialised with.
    if (vertices) vertices->SetComponentMask(VertexElement::COMPONENT_POSITION);
    // The sea leaves out the rings of the grid it knows to lie under dry ground: they come first.
    const float first = asset_family::floatOr(params, EffectParams::FLOAT_PARAM_5, 0.0f);
    IndexBuffer* indices = chunk->getIndices();
    const int count = indices ? indices->GetNumIndices() : 0;
    const SeaWaterLevel* sea = SeaWaterLevel::current();
    const matrix_t* mvp = mvp_variable_ ? mvp_variable_->get() : nullptr;
    // The sector starts are positions in the sea's own index buffer, so they hold only for its own
    // chunk with the full index count and one set of hulls per sector. Any other chunk is drawn
    // without the sector test.
    if (vertices && indices && sea && mvp && count == SeaWaterLevel::kIndexCount && chunk == sea->getWaterChunk() &&
        sea->getSectorHulls().size() == static_cast<size_t>(SeaWaterLevel::kSectors)) {
        // Only the sectors the view can see are drawn (the vertices of a draw are shaded on the issuing thread).
        const int skipped = first >= 1.0f ? SeaWaterLevel::ringsBefore(static_cast<int>(first)) : 0;
        // The hulls are tested under the same matrix the shader draws with; otherwise sectors
        // could vanish while still on screen.
        const matrix_t model = models.matrices_ && models.count_ > 0 ? models.matrices_[0] : *model_matrix_->get();
        vertices->SetIndexBuffer(indices);
        // The run of indices collected so far but not yet drawn; a start of -1 means there is
        // none.
        int open = -1, end = -1;
        for (int sector = 0; sector < SeaWaterLevel::kSectors; ++sector) {
            // The ring number used here also picks the hull below. The two must stay in step, so
            // that the outline tested belongs to the triangles drawn.
            const int from = SeaWaterLevel::sectorRingStart(sector, skipped + 1);
            const int to = SeaWaterLevel::sectorRingStart(sector, SeaWaterLevel::kGridHalf + 2);
            const std::vector<Point3D>& hull =
                sea->getSectorHulls()[static_cast<size_t>(sector)][static_cast<size_t>(skipped + 1)];
            if (from >= to || !sectorInView(hull, model, *mvp)) continue;
            // A visible sector that starts where the run ends extends it, which saves a draw call.
            // Ranges 0 to 300, 300 to 600 and 900 to 1200 become two draws, 0 to 600 and 900 to
            // 1200. An empty or hidden sector leaves the run open, and the next range decides
            // whether it can still join.
            if (open >= 0 && from == end) {
                end = to;
                continue;
            }
            if (open >= 0) vertices->drawRange(static_cast<unsigned>(open), static_cast<unsigned>(end));
            open = from;
            end = to;
        }
        // The loop draws a run only when a later one starts, so the last run is drawn here. With
        // no sector in view there is none.
        if (open >= 0) vertices->drawRange(static_cast<unsigned>(open), static_cast<unsigned>(end));
    } else if (vertices && first >= 1.0f && first < static_cast<float>(count)) {
        vertices->SetIndexBuffer(indices);
        // Both arguments are index positions, a start and an end, not a start and a length.
        // Without an index buffer the count is 0, so this branch is not entered.
        vertices->drawRange(static_cast<unsigned>(first), static_cast<unsigned>(count));
    } else {
        const_cast<GeoChunk*>(chunk)->draw();
    }
    drew_last_ = true;
}

// Tests the corners in clip space, before any division by w, so points behind the eye need no
// special handling. It reads the water height and height scale from the shader variables, so
// FillBuffer has to set them first.
bool SeaWaterTechniqueBase::sectorInView(const std::vector<Point3D>& hull, const matrix_t& model,
                                         const matrix_t& viewProjection) const {
    // A sector without an outline has nothing to test and counts as out of view.
    if (hull.empty()) return false;
    // The waves lift and lower the plane by up to the height scale about the water's height.
    const float height = water_height_ && water_height_->get() ? *water_height_->get() : 0.0f;
    const float lift = height_scale_ && height_scale_->get() ? std::fabs(*height_scale_->get()) : 0.0f;
    // Outside when every corner of the sector's prism lies beyond one side of the view: x, y against w, and
    // behind the eye.
    bool out[5] = {true, true, true, true, true};
    // Each corner is tested twice, at the lowest and highest level of the waves. With a height of
    // 20 and a scale of 0.5 these are 19.5 and 20.5. The model matrix gives only x and z, as y is
    // replaced.
    for (const Point3D& p : hull) {
        Point3D world = model * p;
        for (const float y : {height - lift, height + lift}) {
            world.y = y;
            const Point4D c = viewProjection.transform4D(world);
            // A flag survives only if all corners lie beyond that one side. With w = 10, corners
            // at x = -12 and x = 12 clear both the left and the right flag, so a sector that spans
            // the view is kept although neither corner is inside it.
            out[0] = out[0] && c.x < -c.w;
            out[1] = out[1] && c.x > c.w;
            out[2] = out[2] && c.y < -c.w;
            out[3] = out[3] && c.y > c.w;
            out[4] = out[4] && c.w <= 0.0f;
        }
    }
    // One surviving flag is enough to hide the sector. The test errs towards drawing: a prism
    // outside the view but not wholly beyond a single side is kept, and the far plane is not
    // tested.
    return !(out[0] || out[1] || out[2] || out[3] || out[4]);
}

void SeaWaterTechniqueBase::End() {
    if (!shader_) return;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    // The water reads the scene's depth as a texture, and Direct3D 11 does not let one resource be
    // sampled and written as depth at once. The bound target's depth is therefore attached again
    // for the draws that follow.
    const bool reattach =
        kind_ == DEFERRED || (renderer && renderer->getRenderApi() == AbstractRenderer::RENDER_API_DX11);
    if (reattach) {
        // With no target bound in slot 0 there is no depth to attach, and only the pass is closed.
        if (RenderTargetXBox* target = RenderTargetXBox::getBoundTarget(0)) target->bindDepth();
    }
    shader_->end();
}

SeaWaterLevelEffect::SeaWaterLevelEffect()
    : Effect(VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_TEXCOORD0) {}

// The two forward kinds differ in quality level and stage, while the deferred one is registered
// under its own technique type. IsSupportedByHardware applies the same split by render mode.
void SeaWaterLevelEffect::DefineTechniques() {
    offerTechnique<SeaWaterLevelTechnique>(*this, SeaWaterLevelTechnique::kRegistryName, TT_FORWARD);
    offerTechnique<SeaWaterLevelLowTechnique>(*this, SeaWaterLevelLowTechnique::kRegistryName, TT_FORWARD);
    AddTechnique(new SeaWaterLevelDeferredTechnique(), SeaWaterLevelDeferredTechnique::kKey, TT_DEFERRED);
}
