/*
 * Moves clouds and turns each into four vertices of eleven floats. Drifting shifts only a puff's
 * drift point or a sheet's bounds; moving then wraps it and, for a puff, rebuilds position, shade
 * and bounds; filling reads the bounds last. Puffs write one shared centre plus corner offsets,
 * while sheets write world corners and zero offsets. A cloud reaches its values through state_,
 * which may point into a manager's array, and brightness_ dims both kinds.
 */
#include "Graphics/environment/Cloud.h"

#include <algorithm>
#include <cmath>
#include "win32/win32_render_rand.h"

#include "Graphics/environment/Environment.h"

float Cloud::brightness_ = 1.0f;
unsigned Cloud::visibility_changes_ = 0;

namespace {
constexpr float kRadiansPerDegree = 0.017453292f;

void writeVertex(float* v, const Point3D& p, float cx, float cy, float u, float t, const float params[4]) {
    v[0] = p.x;
    v[1] = p.y;
    v[2] = p.z;
    v[3] = cx;
    v[4] = cy;
    v[5] = u;
    v[6] = t;
    for (int k = 0; k < 4; ++k) v[7 + k] = params[k];
}
}  // namespace

float Cloud::badWeather() {
    const Environment* e = Environment::Instance();
    return e ? std::clamp(e->GetBadWeatherFactor(), 0.0f, 1.0f) : 0.0f;
}

float Cloud::weatherSpeed() { return 0.08f + 0.7f * badWeather(); }

void Cloud::updateBounds() {
    CloudState& s = *state_;
    const float half = s.size * s.scale;
    s.bounds.Set(s.position - Point3D(half, half, half), s.position + Point3D(half, half, half));
}

void Cloud::setRotation(int degrees) {
    CloudState& s = *state_;
    s.rotation = degrees;
    const float angle = static_cast<float>(s.rotation) * kRadiansPerDegree;
    s.turn_cos = std::cos(angle);
    s.turn_sin = std::sin(angle);
}

void Cloud::fillVertices(float* out, int first) const { fillVerticesIn(out, first, badWeather()); }

void Cloud::fillVerticesIn(float* out, int first, float badWeather) const {
    writePuffQuad(out, first, *state_, badWeather);
}

void Cloud::writePuffQuad(float* out, int first, const CloudState& s, float badWeather) {
    float* v = out + first * cloud_vertex::kFloats;
    // The centre comes from the bounds, not the position, so the bounds must be current before
    // this runs.
    const Point3D centre = s.bounds.GetCenter();
    // The quad grows while the bounds do not: size 200 at scale 1 gives h = 200 in calm and 700 at
    // factor 1.
    const float h = s.size * s.scale * (1.0f + 2.5f * badWeather);
    float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    if (s.rotation != 0) {
        // Turned corners lie h from the centre: at 90 degrees they are (0, h), (-h, 0), (0, -h)
        // and (h, 0).
        const float a = s.turn_cos * h, b = s.turn_sin * h;
        const float turned[4][2] = {{a, b}, {-b, a}, {-a, -b}, {b, -a}};
        std::copy(&turned[0][0], &turned[0][0] + 8, &corners[0][0]);
    }
    // Tiles index a 4 by 4 atlas row by row: tile 6 gives U = 0.5, V = 0.25. The tile must stay
    // within 0 to 15.
    const float U = static_cast<float>(s.tile % 4) * 0.25f, V = static_cast<float>(s.tile / 4) * 0.25f;
    const float uv[4][2] = {{U + 0.25f, V + 0.25f}, {U, V + 0.25f}, {U, V}, {U + 0.25f, V}};
    const float params[4] = {s.shade, s.second_parameter, 0.0f,
                             s.opacity * brightness_ * s.distance_fade * s.weather_visibility};
    for (int k = 0; k < 4; ++k)
        writeVertex(v + k * cloud_vertex::kFloats, centre, corners[k][0], corners[k][1], uv[k][0], uv[k][1], params);
}

CloudBuffy::CloudBuffy(int tile) : Cloud(tile) { setRotation(tile == 3 ? 0 : crt_render_rand() % 360); }

void CloudBuffy::setCenter(const Point3D& centre) {
    CloudState& s = *state_;
    centre_ = centre;
    // Needs the puff's final position: offset, direction and drift all derive from it here, and
    // later moves rebuild the position from them.
    s.offset = s.position - centre;
    s.direction = s.offset.getNormalized();
    s.drift = s.position;
}

void CloudBuffy::drift(float steps) { state_->drift += state_->velocity * (weatherSpeed() * steps); }

void CloudBuffy::move() {
    const Environment* e = Environment::Instance();
    moveIn(e ? e->GetSunLightDirectionDynamic() : Point3D(0.0f, -1.0f, 0.0f), badWeather());
}

void CloudBuffy::moveIn(const Point3D& light, float badWeather) { moveState(*state_, light, badWeather); }

CloudLayer::CloudLayer(int tile) : Cloud(tile) {
    state_->shade = 2.0f;
    state_->second_parameter = 0.0f;
    state_->opacity = 1.0f;
}

void CloudLayer::drift(float steps) {
    CloudState& s = *state_;
    const Point3D step = s.velocity * (weatherSpeed() * steps);
    // Only the bounds travel; calling updateBounds afterwards puts the sheet back around its
    // stored position.
    s.bounds.Set(s.bounds.GetMin() + step, s.bounds.GetMax() + step);
}

void CloudLayer::move() {
    CloudState& s = *state_;
    if (std::max(s.bounds.GetMin().x, 0.0f) > kJump) {
        // A sheet of size 5000 goes back 50000: x from 20001..30001 becomes -29999..-19999. Both
        // ends shift alike, so the width holds.
        const float back = 2.0f * kJump + 2.0f * s.size * s.scale;
        s.bounds.GetMin().x -= back;
        s.bounds.GetMax().x -= back;
    }
}

void CloudLayer::updateBounds() {
    CloudState& s = *state_;
    const float half = s.size * s.scale;
    s.bounds.Set(s.position - Point3D(half, 100.0f, half), s.position + Point3D(half, 100.0f, half));
}

void CloudLayer::fillVertices(float* out, int first) const {
    float* v = out + first * cloud_vertex::kFloats;
    // Dimming also spreads the sheet: brightness 0.5 puts each corner half as far again from the
    // centre, 5000 becoming 7500.
    const float e = 1.0f - brightness_;
    const Point3D& lo = state_->bounds.GetMin();
    const Point3D& hi = state_->bounds.GetMax();
    const float cx = 0.5f * (lo.x + hi.x), cz = 0.5f * (lo.z + hi.z);
    const float corners[4][2] = {{lo.x, hi.z}, {lo.x, lo.z}, {hi.x, lo.z}, {hi.x, hi.z}};
    const CloudState& s = *state_;
    const float U = static_cast<float>(s.tile % 4) * 0.25f, V = static_cast<float>(s.tile / 4) * 0.25f;
    const float uv[4][2] = {{U, V}, {U + 0.25f, V}, {U + 0.25f, V + 0.25f}, {U, V + 0.25f}};
    const float params[4] = {s.shade, s.second_parameter, 0.0f, s.opacity * brightness_};
    for (int k = 0; k < 4; ++k) {
        const Point3D p(corners[k][0] + (corners[k][0] - cx) * e, lo.y, corners[k][1] + (corners[k][1] - cz) * e);
        writeVertex(v + k * cloud_vertex::kFloats, p, 0.0f, 0.0f, uv[k][0], uv[k][1], params);
    }
}
