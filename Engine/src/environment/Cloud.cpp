/*
 * Moves clouds and writes each as a four-vertex quad. drift advances a cloud by its velocity
 * scaled with the weather, move wraps it along x, and fillVertices emits the corners from bounds_.
 * CloudBuffy gathers its travel in drift_ and derives position_ and bounds_ from it in moveIn, so
 * a drift shows only after a move; CloudLayer shifts bounds_ directly.
 */
#include "Engine/environment/Cloud.h"

#include <algorithm>
#include <cmath>
#include <win32/win32_crt.h>

#include "Engine/environment/Environment.h"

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
    const float half = size_ * scale_;
    bounds_.Set(position_ - Point3D(half, half, half), position_ + Point3D(half, half, half));
}

void Cloud::fillVertices(float* out, int first) const {
    float* v = out + first * cloud_vertex::kFloats;
    const Point3D centre = bounds_.GetCenter();
    const float h = size_ * scale_ * (1.0f + 2.5f * badWeather());
    float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    if (rotation_ != 0) {
        const float angle = static_cast<float>(rotation_) * kRadiansPerDegree;
        const float a = std::cos(angle) * h, b = std::sin(angle) * h;
        // Corners a quarter turn apart, h from the centre: 90 degrees gives (0, h), (-h, 0), (0,
        // -h), (h, 0).
        const float turned[4][2] = {{a, b}, {-b, a}, {-a, -b}, {b, -a}};
        std::copy(&turned[0][0], &turned[0][0] + 8, &corners[0][0]);
    }
    // The texture is a 4 by 4 grid: tile 6 is column 2, row 1, so U is 0.5 and V 0.25.
    const float U = static_cast<float>(tile_ % 4) * 0.25f, V = static_cast<float>(tile_ / 4) * 0.25f;
    const float uv[4][2] = {{U + 0.25f, V + 0.25f}, {U, V + 0.25f}, {U, V}, {U + 0.25f, V}};
    const float params[4] = {shade_, second_parameter_, 0.0f,
                             opacity_ * brightness_ * distance_fade_ * weather_visibility_};
    for (int k = 0; k < 4; ++k)
        writeVertex(v + k * cloud_vertex::kFloats, centre, corners[k][0], corners[k][1], uv[k][0], uv[k][1], params);
}

CloudBuffy::CloudBuffy(int tile) : Cloud(tile) { rotation_ = tile == 3 ? 0 : crt_rand() % 360; }

// Needs position_ set first, as the offset, direction and start of the drift are all taken from
// it.
void CloudBuffy::setCenter(const Point3D& centre) {
    centre_ = centre;
    offset_ = position_ - centre;
    direction_ = offset_.getNormalized();
    drift_ = position_;
}

void CloudBuffy::drift(float steps) { drift_ += velocity_ * (weatherSpeed() * steps); }

void CloudBuffy::move() {
    const Environment* e = Environment::Instance();
    moveIn(e ? e->GetSunLightDirectionDynamic() : Point3D(0.0f, -1.0f, 0.0f), badWeather());
}

void CloudBuffy::moveIn(const Point3D& light, float badWeather) {
    // Only the +x side wraps: kWrap + 1 becomes -kWrap + 1. Beyond -kWrap the cloud fades instead,
    // half gone at half of kFadeWidth.
    if (drift_.x > kWrap) drift_.x -= 2.0f * kWrap;
    const float ax = std::fabs(drift_.x);
    distance_fade_ = ax > kWrap ? std::max(0.0f, 1.0f - (ax - kWrap) / kFadeWidth) : 1.0f;
    const float swell = badWeather * 6.0f;
    // Bad weather spreads clouds sideways from the centre: at 0.5 an x offset of 10 adds 30.
    // drift_ is left out of it, so the spread does not build up from frame to frame.
    position_ = Point3D(drift_.x + offset_.x * swell, drift_.y, drift_.z + offset_.z * swell);
    // With a unit light vector this runs from 0.875 on the side away from the light to 1.125
    // facing it.
    shade_ = 0.875f + 0.25f * std::max(0.0f, -direction_.dot(light));
    Cloud::updateBounds();
}

CloudLayer::CloudLayer(int tile) : Cloud(tile) {
    shade_ = 2.0f;
    second_parameter_ = 0.0f;
    opacity_ = 1.0f;
}

void CloudLayer::drift(float steps) {
    const Point3D step = velocity_ * (weatherSpeed() * steps);
    // position_ is not moved, so a later updateBounds puts the layer back there.
    bounds_.Set(bounds_.GetMin() + step, bounds_.GetMax() + step);
}

void CloudLayer::move() {
    if (std::max(bounds_.GetMin().x, 0.0f) > kJump) {
        // Adding the layer's full width means a left edge just past kJump brings the right edge to
        // just past -kJump.
        const float back = 2.0f * kJump + 2.0f * size_ * scale_;
        bounds_.GetMin().x -= back;
        bounds_.GetMax().x -= back;
    }
}

void CloudLayer::updateBounds() {
    const float half = size_ * scale_;
    bounds_.Set(position_ - Point3D(half, 100.0f, half), position_ + Point3D(half, 100.0f, half));
}

void CloudLayer::fillVertices(float* out, int first) const {
    float* v = out + first * cloud_vertex::kFloats;
    // Dimming widens the quad: at brightness 0.4, e is 0.6 and a corner 100 from the middle moves
    // to 160.
    const float e = 1.0f - brightness_;
    const Point3D& lo = bounds_.GetMin();
    const Point3D& hi = bounds_.GetMax();
    const float cx = 0.5f * (lo.x + hi.x), cz = 0.5f * (lo.z + hi.z);
    const float corners[4][2] = {{lo.x, hi.z}, {lo.x, lo.z}, {hi.x, lo.z}, {hi.x, hi.z}};
    const float U = static_cast<float>(tile_ % 4) * 0.25f, V = static_cast<float>(tile_ / 4) * 0.25f;
    const float uv[4][2] = {{U, V}, {U + 0.25f, V}, {U + 0.25f, V + 0.25f}, {U, V + 0.25f}};
    const float params[4] = {shade_, second_parameter_, 0.0f, opacity_ * brightness_};
    for (int k = 0; k < 4; ++k) {
        const Point3D p(corners[k][0] + (corners[k][0] - cx) * e, lo.y, corners[k][1] + (corners[k][1] - cz) * e);
        writeVertex(v + k * cloud_vertex::kFloats, p, 0.0f, 0.0f, uv[k][0], uv[k][1], params);
    }
}
