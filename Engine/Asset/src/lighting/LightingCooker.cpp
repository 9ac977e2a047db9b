/*
 * Holds the cooker's settings, its two triangle trees and the throttle for progress reports. The
 * occlusion and shadow trees are built from the mesh scene through instance and mesh filters, and
 * each is stamped with the scene's static change count. While that count stands still a build call
 * keeps the existing tree; once it moves, the tree is stale. Sampling settings, clock, light
 * direction and progress state are static, so they outlive a deleted cooker.
 */
#include "Asset/lighting/LightingCooker.h"

#include "Kernel/Log.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/MaterialConfig.h"

#include "Asset/HighResolutionClock.h"
#include "Asset/ms3d/M3DBoundNodeTriangleClass.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Asset/ms3d/M3DMesh.h"
#include "Asset/ms3d/M3DScene.h"

namespace {

// The material name that marks helper geometry no light should see.
constexpr const char* kVoidMaterial = "void";
// Weight of the newest speed in the smoothed progress rate.
constexpr float kRateSmoothing = 0.1f;

// The part of QualitySettings that a quality level decides; ray_start_offset is not in it and
// survives a change of level.
struct Preset {
    bool smooth_shadows;
    float terrain_step_factor;
    float terrain_sample_spacing;
    bool asset_shadows;
    float asset_sample_spacing;
};
// Indexed by LightingQuality, so the rows must stay in the order low, medium, high.
constexpr Preset kPresets[] = {
    {true, 0.5f, 2.0f, false, 2.0f},
    {true, 0.2f, 2.0f, true, 1.0f},
    {false, 0.1f, 0.5f, true, 0.5f},
};

}  // namespace

LightingCooker::LightingCooker() { setQuality(LQ_MEDIUM); }

LightingCooker::~LightingCooker() { deleteTrees(); }

// A second call keeps the existing cooker and its trees. The test takes no lock, so calls must
// come from one thread.
void LightingCooker::createInstance() {
    if (this_) return;
    this_ = new LightingCooker();
}

void LightingCooker::deleteInstance() {
    delete this_;
    // Cleared so that getInstance returns null and createInstance can make a new cooker.
    this_ = nullptr;
}

void LightingCooker::setQuality(LightingQuality quality) {
    // Happens before the range check, so an unknown level clears this flag too. The check then
    // keeps the table index within 0 to 2.
    quality_.no_back_faces = false;
    if (quality < LQ_LOW || quality > LQ_HIGH) {
        LOG_WARNING(Log::NO_NAME, "unknown lighting quality " + std::to_string(static_cast<int>(quality)) +
                                      "; the other quality settings are kept");
        return;
    }
    const Preset& p = kPresets[quality];
    quality_.smooth_shadows = p.smooth_shadows;
    quality_.terrain_step_factor = p.terrain_step_factor;
    quality_.terrain_sample_spacing = p.terrain_sample_spacing;
    quality_.asset_shadows = p.asset_shadows;
    quality_.asset_sample_spacing = p.asset_sample_spacing;
}

// Overwrites three values that setQuality also sets, so call it after choosing a level or the
// preset replaces them.
void LightingCooker::setShadowSettings(const Point3D& direction, float terrainSampleSpacing, float assetSampleSpacing,
                                       bool smoothShadows, float rayStartOffset) {
    primary_light_direction_ = direction;
    quality_.terrain_sample_spacing = terrainSampleSpacing;
    quality_.asset_sample_spacing = assetSampleSpacing;
    quality_.smooth_shadows = smoothShadows;
    quality_.ray_start_offset = rayStartOffset;
}

void LightingCooker::setOcclusionSettings(int occlusionSamples, int diffuseSamples, float rayNormalOffset,
                                          float rayDirOffset, float rayYOffset, float rayTangentRand,
                                          float lightBounceFactor) {
    occlusion_num_samples_ = occlusionSamples;
    diffuse_num_samples_ = diffuseSamples;
    ray_normal_offset_ = rayNormalOffset;
    ray_dir_offset_ = rayDirOffset;
    ray_y_offset_ = rayYOffset;
    ray_tangent_rand_ = rayTangentRand;
    light_bounce_factor_ = lightBounceFactor;
}

void LightingCooker::setClock(Clock clock) { clock_ = clock; }

// ---- triangle trees ----

bool LightingCooker::isOccluderInstance(const M3DInstance* instance, bool) {
    // Occlusion is opt-out: an instance takes part unless it is flagged. Shadow casting below is
    // opt-in and needs its flag. The unnamed bool is there for the filter signature.
    return instance && !instance->readFlag(M3DI_NO_OCCLUSION);
}

bool LightingCooker::isShadowCasterInstance(const M3DInstance* instance, bool) {
    return instance && instance->readFlag(M3DI_STATIC_SHADOW_CASTER);
}

// Filters meshes for both trees. A mesh without a chunk or material counts as an occluder; only
// the void material takes it out.
bool LightingCooker::isOccluderMesh(const M3DMesh* mesh) {
    if (!mesh) return false;
    const GeoChunk* chunk = mesh->getGeoChunk().get();
    MaterialConfig* material = chunk ? chunk->getMaterial() : nullptr;
    return !material || material->getMaterialName() != kVoidMaterial;
}

void LightingCooker::buildOcclusionTriangleTree(const AABB& box) {
    M3DScene* scene = M3DScene::getInstance();
    if (!scene) {
        LOG_ERROR(Log::NO_NAME, "no mesh scene: the occlusion tree cannot be built");
        return;
    }
    const int32_t count = scene->getNumStaticSceneChanges();
    // The box matters only when a tree is really built; a current tree is returned to as it is.
    if (occlusion_tree_ && occlusion_tree_scene_count_ == count) return;
    delete occlusion_tree_;
    const M3DScene::InstanceFilter instances = &LightingCooker::isOccluderInstance;
    const M3DScene::MeshFilter meshes = &LightingCooker::isOccluderMesh;
    occlusion_tree_ = scene->buildSceneTriangleTree(box, &instances, &meshes);
    // Stamped even when the build gave null. The next call still tries again, because the reuse
    // test also asks for a tree.
    occlusion_tree_scene_count_ = count;
    if (!occlusion_tree_) LOG_ERROR(Log::NO_NAME, "the occluders hold too many triangles for an occlusion tree");
}

void LightingCooker::buildShadowTriangleTreeAll() {
    M3DScene* scene = M3DScene::getInstance();
    if (!scene) {
        LOG_ERROR(Log::NO_NAME, "no mesh scene: the shadow tree cannot be built");
        return;
    }
    const int32_t count = scene->getNumStaticSceneChanges();
    if (shadow_tree_ && shadow_tree_scene_count_ == count) return;
    delete shadow_tree_;
    const M3DScene::InstanceFilter instances = &LightingCooker::isShadowCasterInstance;
    const M3DScene::MeshFilter meshes = &LightingCooker::isOccluderMesh;
    shadow_tree_ = scene->buildSceneTriangleTree(AABB(), &instances, &meshes);
    shadow_tree_scene_count_ = count;
    if (!shadow_tree_) LOG_ERROR(Log::NO_NAME, "the shadow casters hold too many triangles for a shadow tree");
}

// True when either tree is missing or was stamped with another count, for example 7 when the scene
// now reports 8.
bool LightingCooker::needOcclusionAndShadowTreeRebuild() const {
    const M3DScene* scene = M3DScene::getInstance();
    const int32_t count = scene ? scene->getNumStaticSceneChanges() : 0;
    return !occlusion_tree_ || count != occlusion_tree_scene_count_ || !shadow_tree_ ||
           count != shadow_tree_scene_count_;
}

// Each build checks its own stamp, so a tree that is still current is not built again.
void LightingCooker::rebuildOcclusionAndShadowTree() {
    buildOcclusionTriangleTree(AABB());
    buildShadowTriangleTreeAll();
}

// The stamps may stay as they are: a null tree is enough to make the next build run.
void LightingCooker::deleteTrees() {
    delete occlusion_tree_;
    occlusion_tree_ = nullptr;
    delete shadow_tree_;
    shadow_tree_ = nullptr;
}

void LightingCooker::forceRebuildTrees() {
    deleteTrees();
    rebuildOcclusionAndShadowTree();
}

// Keeps trees of older geometry in use by giving them the present count, so no rebuild is asked
// for until the scene changes again. Needs both trees and a scene; otherwise nothing is changed.
bool LightingCooker::overrideOcclusionAndShadowTreeWithOld() {
    const M3DScene* scene = M3DScene::getInstance();
    if (!occlusion_tree_ || !shadow_tree_ || !scene) return false;
    occlusion_tree_scene_count_ = scene->getNumStaticSceneChanges();
    shadow_tree_scene_count_ = occlusion_tree_scene_count_;
    return true;
}

// ---- progress ----

bool LightingCooker::smartProgressReporter(const char* text, int32_t step, int32_t steps, float fraction) {
    if (!progress_report_) return true;
    // Read before the callback runs, so time spent inside the callback counts towards the next
    // speed.
    const double now = clock_ ? clock_() : highResolutionNow();
    // A falling fraction marks a new task. The stored fraction starts at 1, so the very first
    // report below 1 also comes through here.
    if (fraction < last_reported_fraction_) {
        // A new task: passed on at once.
        const bool goOn = progress_report_(text, step, steps, fraction);
        last_report_time_ = now;
        last_reported_fraction_ = fraction;
        progress_rate_ = 0.0f;
        next_report_fraction_ = fraction;
        return goOn;
    }
    // Calls in between return true without asking the callback, so a cancel is noticed only at the
    // next report that is passed on.
    if (fraction <= next_report_fraction_) return true;
    const double elapsed = now - last_report_time_;
    // Two reports at the same clock reading count as speed 0 rather than dividing by zero.
    const float speed = elapsed > 0.0 ? static_cast<float>((fraction - last_reported_fraction_) / elapsed) : 0.0f;
    // The rate starts at 0 for each task and climbs slowly, so early reports come closer together.
    // If a task goes from 0 to 0.1 in one second, speed is 0.1, the rate 0.9 * 0 + 0.1 * 0.1 =
    // 0.01, and the next report waits until the fraction passes 0.11.
    progress_rate_ = (1.0f - kRateSmoothing) * progress_rate_ + kRateSmoothing * speed;
    last_report_time_ = now;
    last_reported_fraction_ = fraction;
    // The rate is a share per second, so the next call falls about a second on.
    next_report_fraction_ = fraction + progress_rate_;
    return progress_report_(text, step, steps, fraction);
}
