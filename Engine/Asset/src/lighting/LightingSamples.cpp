// Light values of single points: the ambient term (the share of the sky a
// point sees, where a ray that hits something may bring back bounced sun) and
// the sun term, by rays against the terrain and the cooker's trees.
#include <cmath>
#include <cstdlib>

#include "Kernel/Log.h"
#include "Graphics/AbstractHeightField.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/environment/Environment.h"

#include "Asset/lighting/LightingCooker.h"
#include "Asset/ms3d/M3DBoundNodeTriangleClass.h"

namespace {

using Tree = M3DBoundNodeTriangleClass;

constexpr uint32_t kSampleMultiplier = 16807;
constexpr uint32_t kSampleMask = 0x7FFFFFFF;
constexpr float kTwoToMinus31 = 4.656612873077393e-10f;
constexpr float kTwoPi = 6.2831855f;
// A terrain visibility below this ends a test before any tree is searched.
constexpr float kTerrainCutoff = 0.01f;
// Step factor of the terrain march in the jittered test.
constexpr float kJitterMarchStep = 0.5f;
// Jitter draws are 15-bit (0 to 32767) whatever the runtime's RAND_MAX, so
// that the centre and scale below turn them into -1..1 and 0..1.
constexpr int kRandRange = 32768;
constexpr float kHalfRandRange = 16384.0f;
constexpr float kRandMax = 32767.0f;
// A bounce ray leaves the surface it hit by this much along the surface
// normal, so that it does not find that same surface at its start.
constexpr float kBounceStartOffset = 1e-3f;

const Tree* presentOrLogged(const Tree* tree, bool& logged, const char* what) {
    if (tree) {
        logged = false;
    } else if (!logged) {
        logged = true;
        LOG_ERROR(Log::NO_NAME, std::string("no ") + what + " tree: rays meet no occluders");
    }
    return tree;
}

// The terrain part of every test: 1 without a terrain.
float terrainVisibility(const Ray& ray) {
    AbstractTerrain* terrain = AbstractTerrain::current_terrain_;
    return terrain ? terrain->getShadow(ray.origin, ray.direction, false) : 1.0f;
}

}  // namespace

int LightingCooker::countSampleRays(int samples) {
    const int k = static_cast<int>(std::floor(std::sqrt(static_cast<float>(samples < 1 ? 1 : samples))));
    const float cell = 1.0f / static_cast<float>(k);
    int steps = 0;
    for (float u = 0.0f; u < 1.0f; u += cell) ++steps;
    return steps * steps;
}

namespace {

// Calls f with one direction per cell of the stratified grid over the sphere.
// Sample counts below 1 count as 1.
template <typename F>
void forEachSphereDirection(uint32_t& state, int samples, F&& f) {
    const int k = static_cast<int>(std::floor(std::sqrt(static_cast<float>(samples < 1 ? 1 : samples))));
    const float cell = 1.0f / static_cast<float>(k);
    for (float u = 0.0f; u < 1.0f; u += cell) {
        for (float v = 0.0f; v < 1.0f; v += cell) {
            state *= kSampleMultiplier;
            const uint32_t r1 = state & kSampleMask;
            state *= kSampleMultiplier;
            const uint32_t r2 = state & kSampleMask;
            const float z = (static_cast<float>(r1) * kTwoToMinus31 * cell + u) * 2.0f - 1.0f;
            const float phi = (static_cast<float>(r2) * kTwoToMinus31 * cell + v) * kTwoPi;
            const float rho = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
            f(Point3D(std::cos(phi) * rho, std::sin(phi) * rho, z));
        }
    }
}

float treeTest(const Ray& ray, const Tree* tree) {
    const float t = terrainVisibility(ray);
    if (t < kTerrainCutoff) return 0.0f;
    return tree && tree->raycast(ray) ? 0.0f : t;
}

float leafTest(const Ray& ray, const Tree* tree, const Tree* leaf) {
    if (!leaf) return treeTest(ray, tree);
    const float t = terrainVisibility(ray);
    if (t < kTerrainCutoff) return 0.0f;
    return leaf->raycastReverse(ray, nullptr) ? 0.0f : t;
}

float jitteredTest(const Ray& ray, const Tree* tree) {
    float t = 1.0f;
    AbstractTerrain* terrain = AbstractTerrain::current_terrain_;
    if (const AbstractHeightField* field = terrain ? terrain->getHeightField() : nullptr) {
        float mx, my;
        field->worldToMapF(ray.origin.x, ray.origin.z, mx, my);
        const float s = field->getVertexSpacing();
        const float h = field->getHeight(mx * s, my * s);
        t = field->getShadowValueLinearHeight(mx, h, my, ray.direction, kJitterMarchStep);
        if (t < kTerrainCutoff) return 0.0f;
    }
    return tree && tree->raycast(ray) ? 0.0f : t;
}

// The environment's light direction (from the sun into the scene); without
// an environment, the cooker's own direction toward the sun, reversed.
Point3D sceneLightDirection() {
    if (const Environment* env = Environment::Instance()) return env->GetSunLightDirectionStatic();
    return -LightingCooker::getPrimaryLightDirection();
}

float bounceTest(const Ray& ray, const Tree* tree) {
    AbstractTerrain* terrain = AbstractTerrain::current_terrain_;
    Point3D terrainHit, terrainNormal(0.0f, 1.0f, 0.0f);
    const bool onTerrain = terrain && terrain->raycast(ray, true, terrainHit);
    if (onTerrain) terrain->getNormal(terrainHit.x, terrainHit.z, terrainNormal);
    Point3D meshHit, meshNormal;
    const bool onMesh = tree && tree->raycast(ray, meshHit, meshNormal);
    if (!onTerrain && !onMesh) return 1.0f;
    const bool takeTerrain = onTerrain && (!onMesh || terrainHit.dist2(ray.origin) <= meshHit.dist2(ray.origin));
    const Point3D hit = takeTerrain ? terrainHit : meshHit;
    Point3D normal = takeTerrain ? terrainNormal : meshNormal;
    // The back of a surface brings back nothing.
    if (ray.direction.dot(normal) > 0.0f) return 0.0f;
    normal.normalize();
    const Point3D light = sceneLightDirection();
    const float cosine = -light.dot(normal);
    if (cosine < 0.0f) return 0.0f;
    const Ray toSun{hit + normal * kBounceStartOffset, -light};
    return treeTest(toSun, tree) * cosine * LightingCooker::getLightBounceFactor();
}

float localTest(const Ray& ray, const Tree* tree) { return tree && tree->raycast(ray) ? 0.0f : 1.0f; }

float rand15() { return static_cast<float>(std::rand() % kRandRange); }

float randUnit() { return rand15() / kRandMax; }

}  // namespace

Point4D LightingCooker::computeVertexLighting(const Point3D& position, const Point3D& normal) {
    if (!this_) createInstance();
    const Tree* occluders = presentOrLogged(this_->occlusion_tree_, this_->missing_occlusion_logged_, "occlusion");
    const bool jitter = std::fabs(ray_tangent_rand_) > 0.0f;
    Point3D tangent1, tangent2;
    if (jitter) {
        tangent1 = normal.cross(Point3D(0.0f, 0.0f, 1.0f));
        tangent1.normalize();
        tangent1 *= ray_tangent_rand_;
        tangent2 = normal.cross(Point3D(1.0f, 0.0f, 0.0f));
        tangent2.normalize();
        tangent2 *= ray_tangent_rand_;
    }
    const Point3D base = position + normal * ray_normal_offset_ + Point3D(0.0f, ray_y_offset_, 0.0f);
    int depth = 0;
    const Tree* leaf = occluders ? occluders->getLeaf(base, depth) : nullptr;

    float sum = 0.0f;
    int cells = 0;
    forEachSphereDirection(lighting_sample_state_, occlusion_num_samples_, [&](const Point3D& sphere) {
        Point3D d = normal + sphere;
        d.normalize();
        Ray ray{base + d * ray_dir_offset_, d};
        float value;
        if (jitter) {
            const float j1 = rand15() / kHalfRandRange - 1.0f;
            const float j2 = rand15() / kHalfRandRange - 1.0f;
            ray.origin += tangent2 * j1 + tangent1 * j2;
            value = jitteredTest(ray, occluders);
        } else if (light_bounce_factor_ != 0.0f) {
            value = bounceTest(ray, occluders);
        } else {
            value = leafTest(ray, occluders, leaf);
        }
        sum += value;
        ++cells;
    });
    // Divided by the rays cast, which may be more than the samples asked for.
    const float ambient = sum / static_cast<float>(cells);

    float sun = 1.0f;
    if (diffuse_num_samples_ > 0) {
        const Point3D& light = primary_light_direction_;
        if (light.dot(normal) < 0.0f) {
            sun = 0.0f;
        } else {
            // Every sun test casts the same ray, so their mean is one test.
            const Tree* casters = presentOrLogged(this_->shadow_tree_, this_->missing_shadow_logged_, "shadow");
            sun = treeTest(Ray{position + light, light}, casters);
        }
    }
    return Point4D(0.0f, ambient, sun, 1.0f);
}

Point4D LightingCooker::getSceneLighting(const Point3D& position, const Point3D&) {
    if (!this_) createInstance();
    const Tree* occluders = presentOrLogged(this_->occlusion_tree_, this_->missing_occlusion_logged_, "occlusion");
    float sum = 0.0f;
    int cells = 0;
    forEachSphereDirection(lighting_sample_state_, occlusion_num_samples_, [&](const Point3D& sphere) {
        sum += treeTest(Ray{position + sphere * ray_dir_offset_, sphere}, occluders);
        ++cells;
    });
    const float ambient = sum / static_cast<float>(cells);
    float sun = 1.0f;
    if (diffuse_num_samples_ > 0) {
        const Tree* casters = presentOrLogged(this_->shadow_tree_, this_->missing_shadow_logged_, "shadow");
        const Point3D& light = primary_light_direction_;
        sun = treeTest(Ray{position + light, light}, casters);
    }
    return Point4D(0.0f, ambient, sun, 1.0f);
}

float LightingCooker::getLocalOcclusionOnPosition(const M3DBoundNodeTriangleClass* tree, const Point3D& position) {
    if (!this_) createInstance();
    local_occlusion_tree_ = presentOrLogged(tree, this_->missing_local_logged_, "local occlusion");
    float sum = 0.0f;
    int cells = 0;
    forEachSphereDirection(lighting_sample_state_, occlusion_num_samples_, [&](const Point3D& sphere) {
        sum += localTest(Ray{position + sphere * ray_dir_offset_, sphere}, local_occlusion_tree_);
        ++cells;
    });
    return std::fmin(1.0f, sum / static_cast<float>(cells));
}

float LightingCooker::getLocalOcclusionOnPosition(const M3DBoundNodeTriangleClass* tree, const Point3D& position,
                                                  const Point3D& jitter) {
    if (!this_) createInstance();
    local_occlusion_tree_ = presentOrLogged(tree, this_->missing_local_logged_, "local occlusion");
    local_occlusion_jitter_ = jitter;
    float sum = 0.0f;
    int cells = 0;
    forEachSphereDirection(lighting_sample_state_, occlusion_num_samples_, [&](const Point3D& sphere) {
        Ray ray{position + sphere * ray_dir_offset_, sphere};
        const float a = randUnit();
        const float b = randUnit();
        const float c = randUnit();
        ray.origin +=
            Point3D((2.0f * a - 1.0f) * local_occlusion_jitter_.x, (2.0f * b - 1.0f) * local_occlusion_jitter_.y,
                    (2.0f * c - 1.0f) * local_occlusion_jitter_.z);
        sum += localTest(ray, local_occlusion_tree_);
        ++cells;
    });
    return std::fmin(1.0f, sum / static_cast<float>(cells));
}
