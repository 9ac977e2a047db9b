#include "Korvane/ImpactEffectManager.h"

#include <cmath>

#include "Core/Kernel/Log.h"
#include "Core/Renderer/Effect.h"
#include "Core/Renderer/EffectRegistry.h"
#include "Engine/GameEngine.h"
#include "Engine/gfx/techniques/assets/AssetTechniqueRecords.h"

namespace {

// Scales the unit sphere to the decal's reach and places it on the impact.
matrix_t sphereMatrix(const Point3D& centre, float reach) {
    matrix_t m;
    for (int i = 0; i < 16; ++i) m.m[i] = 0.0f;
    m.m[0] = reach;
    m.m[5] = reach;
    m.m[10] = reach;
    m.m[12] = centre.x;
    m.m[13] = centre.y;
    m.m[14] = centre.z;
    m.m[15] = 1.0f;
    return m;
}

// World point to decal texture coordinates (row vectors): u along the side
// vector, v down the up vector, both 0 to 1 across the decal's reach.
matrix_t projectionMatrix(const Point3D& centre, const Point3D& side, const Point3D& up, const Point3D& normal,
                          float reach) {
    const float scale = 1.0f / (2.0f * reach);
    const Point3D u = side * scale;
    const Point3D v = up * -scale;
    matrix_t m;
    for (int i = 0; i < 16; ++i) m.m[i] = 0.0f;
    for (int row = 0; row < 3; ++row) {
        m.m[row * 4 + 0] = u[row];
        m.m[row * 4 + 1] = v[row];
        m.m[row * 4 + 2] = normal[row];
    }
    m.m[12] = 0.5f - u.dot(centre);
    m.m[13] = 0.5f - v.dot(centre);
    m.m[14] = -normal.dot(centre);
    m.m[15] = 1.0f;
    return m;
}

}  // namespace

void ImpactEffectManager::Init(const char*) {
    decal_effect_ = gfx::GetEffect(kDecalEffect);
    textured_effect_ = gfx::GetEffect(kTexturedDecalEffect);
    if (!decal_effect_ || !textured_effect_) {
        LOG_WARNING(Log::GFX, "the impact decal effects are not registered; impact decals are not drawn");
    }
}

bool ImpactEffectManager::addDecal(const Point3D& position, const Point3D& normal, const Point3D& side, float radius,
                                   float lifetime, ManagedTexture2* colourTexture, ManagedTexture2* normalTexture) {
    Point3D n = normal;
    if (!(radius > 0.0f) || !(lifetime > 0.0f) || !std::isfinite(radius) || !std::isfinite(lifetime) ||
        !(n.dot(n) > 0.0f)) {
        LOG_ERROR(Log::GFX, "an impact decal needs a positive radius and lifetime and a normal; it is not added");
        return false;
    }
    n.normalize();
    Point3D s = side.projectToPlaneVector(n);
    if (!(s.dot(s) > 1e-12f)) {
        // Any side vector across the normal will do.
        s = std::fabs(n.y) < 0.9f ? Point3D(0, 1, 0).cross(n) : Point3D(1, 0, 0).cross(n);
    }
    s.normalize();
    if (decals_.size() >= kMaxDecals) decals_.pop_front();
    Decal d;
    d.position = position;
    d.normal = n;
    d.side = s;
    d.radius = radius;
    d.lifetime = lifetime;
    d.colour_texture = colourTexture;
    d.normal_texture = normalTexture;
    const float reach = 2.0f * radius;
    d.model = sphereMatrix(position, reach);
    d.projection = projectionMatrix(position, s, n.cross(s), n, reach);
    decals_.push_back(d);
    return true;
}

float ImpactEffectManager::fadeFor(float age, float lifetime) {
    if (!(lifetime > 0.0f)) return 0.0f;
    const float t = age / lifetime;
    if (t < kFadeStart) return 1.0f;
    const float left = 1.0f - t;
    return left > 0.0f ? left * kFadeSlope : 0.0f;
}

void ImpactEffectManager::advance(float milliseconds) {
    const float seconds = milliseconds * 0.001f;
    for (auto it = decals_.begin(); it != decals_.end();) {
        it->age += seconds;
        it = it->age >= it->lifetime ? decals_.erase(it) : std::next(it);
    }
}

void ImpactEffectManager::FrameMove() {
    if (GameEngine* engine = GameEngine::getGameEngine()) advance(engine->getCurrentFrameTime());
}

EffectParams ImpactEffectManager::decalParams(const Decal& decal) {
    EffectParams params;
    params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&decal.model, 1});
    params.Set(EffectParams::POINT3D_PARAM_0, decal.position);
    params.Set(EffectParams::FLOAT_PARAM_3, 2.0f * decal.radius);
    params.Set(EffectParams::FLOAT_PARAM_2, fadeFor(decal.age, decal.lifetime));
    if (isTextured(decal)) {
        params.Set(EffectParams::TEXTURE_PARAM_0, decal.colour_texture);
        params.Set(EffectParams::TEXTURE_PARAM_6, decal.normal_texture);
        params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, decal.side);
        params.Set(EffectParams::POINT3D_PARAM_2, decal.normal);
        AssetTechniqueRecords::setDecalProjection(params, decal.projection);
    }
    return params;
}

void ImpactEffectManager::Render() {
    for (const Decal& decal : decals_) {
        Effect* effect = isTextured(decal) ? textured_effect_ : decal_effect_;
        if (effect) effect->addDrawCommand(nullptr, decalParams(decal));
    }
}
