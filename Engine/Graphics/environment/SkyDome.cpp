/*
 * Builds a dome of separate quads and keeps a position, a direction and an undarkened colour for
 * every vertex. Colours reach the screen in two steps: updateSkyColors samples the environment by
 * direction, then uploadSkyColors applies the night scale to copies and writes them to the vertex
 * buffer. The split lets the night darkening change without sampling the sky again. The sun is
 * taken from the environment and put on a sphere of its own, well inside the dome.
 */
#include "Graphics/environment/SkyDome.h"

#include <cmath>

#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/Texture.h"
#include "Renderer/VertexBuffer.h"
#include "Scene/EntityFactory.h"
#include "Graphics/gfx/GraphicsRunningHost.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/environment/SkyGeometry.h"

ENTITY_FACTORY_REGISTER_NAMED(Sky::SkyDome, SkyDome)

namespace Sky {

SkyDome* SkyDome::this_ = nullptr;

namespace {
constexpr float kSkyDomeRadiansPerDegree = 0.017453292f;
constexpr float kSunSphere = 1000.0f;
constexpr int kSkyDomeRenderStage = 2;
// The zenith angles of the rings, in degrees; 17 bands lie between them.
constexpr float kRings[SkyDome::kBands + 1] = {0, 5, 10, 15, 20, 30, 35, 50, 60, 70, 75, 78, 80, 82, 84, 86, 88, 90};
constexpr float kAzimuthStep = 15.0f;
}  // namespace

SkyDome::SkyDome() : AbstractEntity("SkyDome", kSkyDomeRenderStage) {
    this_ = this;
    Build();
}

SkyDome::~SkyDome() {
    if (this_ == this) this_ = nullptr;
}

// Makes 17 * 24 * 4 = 1632 vertices drawn as one strip. Neighbouring quads repeat their shared
// edge, and each band starts at the point where the last one ended (360 degrees is 0 again), so
// the joining triangles have practically no area.
void SkyDome::Build() {
    positions_.clear();
    directions_.clear();
    positions_.reserve(kVertexCount);
    directions_.reserve(2 * kVertexCount);
    for (int band = 0; band < kBands; ++band) {
        for (int quad = 0; quad < kQuadsPerBand; ++quad) {
            const float a0 = kAzimuthStep * static_cast<float>(quad), a1 = a0 + kAzimuthStep;
            // Upper and lower ring at one azimuth, then the same at the next: the zigzag order a
            // triangle strip needs.
            const float corners[4][2] = {
                {kRings[band], a0}, {kRings[band + 1], a0}, {kRings[band], a1}, {kRings[band + 1], a1}};
            for (int c = 0; c < 4; ++c) {
                const float z = corners[c][0] * kSkyDomeRadiansPerDegree, a = corners[c][1] * kSkyDomeRadiansPerDegree;
                // The skirt's vertices lie below the horizon but take the horizon's colour (their direction).
                const bool skirt = band == kBands - 1 && (c == 1 || c == 3);
                // The last ring is placed at 90 + 60 = 150 degrees, which is about 4330 below the
                // centre on the 5000 sphere, while the stored zenith angle stays 90.
                const float placed = skirt ? z + kSkirtDegreesBelowHorizon * kSkyDomeRadiansPerDegree : z;
                positions_.emplace_back(std::sin(placed) * std::cos(a) * radius_, std::cos(placed) * radius_,
                                        std::sin(placed) * std::sin(a) * radius_);
                // Two floats per vertex, zenith angle then azimuth: vertex i reads them back at 2
                // * i and 2 * i + 1.
                directions_.push_back(z);
                directions_.push_back(a);
            }
        }
    }
    colours_.assign(kVertexCount, Point3D(0.0f, 0.0f, 0.0f));
    vertices_ = sky_geometry::createStrip("SkyDome", sky_geometry::positionColourLayout(), kVertexCount);
    sun_quad_ = sky_geometry::buildSunQuad("SkyDome Sun");
    // Sampling must precede the upload, which only darkens and copies what is in colours_. Without
    // an environment both return early and the colours stay black.
    updateSkyColors(1.1f);
    uploadSkyColors(1.1f);
}

void SkyDome::Init(const char*) {
    initEffects();
    cameras_ = graphics_host::cameras();
    SetRenderStage(kSkyDomeRenderStage);
    // A texture set before Init is dropped here, so setSkyTexture belongs after it.
    sky_texture_ = nullptr;
}

void SkyDome::initEffects() {
    sun_effect_ = gfx::GetEffect("SunEffect");
    sky_dome_effect_ = gfx::GetEffect("SkyDomeEffect");
}

void SkyDome::Render() {
    if (sky_dome_effect_ && vertices_) sky_dome_effect_->addDrawCommandLegacyVB(vertices_.get(), 0, vertex_count_);
}

void SkyDome::RenderSun() {
    if (!sun_effect_) return;
    UpdateSun(nullptr);
    sky_geometry::drawSun(sun_effect_, sun_quad_.get(), sun_position_, getSunSize(), sun_colour_);
}

// The argument is ignored. The stored colours stay free of night darkening, so uploadSkyColors can
// apply it afresh each time.
void SkyDome::updateSkyColors(float) {
    const Environment* env = Environment::InstancePtr();
    if (!env) return;
    Point3D sum(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < vertex_count_; ++i) {
        Point3D& c = colours_[static_cast<size_t>(i)];
        env->GetSkyColorNoNightScale(directions_[2 * i], directions_[2 * i + 1], c.x, c.y, c.z);
        sum += c;
    }
    // Every vertex weighs the same, so the closely spaced rings near the horizon count for more
    // than their area.
    average_ = sum / static_cast<float>(vertex_count_);
    average_night_scaled_ = average_;
    env->ApplyNightScale(average_night_scaled_.x, average_night_scaled_.y, average_night_scaled_.z);
}

void SkyDome::uploadSkyColors(float) {
    const Environment* env = Environment::InstancePtr();
    if (colours_.empty() || !env) return;
    if (vertices_) {
        if (auto* out = static_cast<float*>(vertices_->LockVertices("SkyDome colours"))) {
            for (int i = 0; i < vertex_count_; ++i) {
                // A copy, because scaling colours_ itself would darken the sky further with each
                // upload.
                Point3D c = colours_[static_cast<size_t>(i)];
                env->ApplyNightScale(c.x, c.y, c.z);
                const Point3D& p = positions_[static_cast<size_t>(i)];
                const float vertex[sky_geometry::kPositionColourFloats] = {p.x, p.y, p.z, c.x, c.y, c.z, 1.0f};
                std::copy(std::begin(vertex), std::end(vertex), out + i * sky_geometry::kPositionColourFloats);
            }
            vertices_->UnlockVertices();
            vertices_->Upload(false);
        }
    }
    // Runs even when there is no buffer to fill, so the ambient average still follows the night.
    average_night_scaled_ = average_;
    env->ApplyNightScale(average_night_scaled_.x, average_night_scaled_.y, average_night_scaled_.z);
}

// The size scale starts at 0 and the bias is 0, so the sun has no size until UpdateFromCamera sets
// the scale to 1. After that, a bad weather factor of 0.4 gives 600.
float SkyDome::getSunSize() const {
    const Environment* env = Environment::InstancePtr();
    const float badWeather = env ? env->GetBadWeatherFactor() : 0.0f;
    return (1.0f - badWeather) * sun_size_scale_ * kSunSphere + sun_size_bias_;
}

// Keeps the direction the environment gives and rescales its length: (0, 2000, 0) becomes (0,
// 1000, 0). Without an environment the last position stays.
void SkyDome::UpdateSun(const AbstractCamera*) {
    const Environment* env = Environment::InstancePtr();
    if (!env) return;
    Point3D p = env->GetSunPositionDynamic();
    const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    if (length > 0.0f) p = p * (kSunSphere / length);
    sun_position_ = p;
}

void SkyDome::setSkyTexture(ref_ptr<Texture> texture) { sky_texture_ = texture; }

ref_ptr<Texture> SkyDome::getSkyTextureRef() const { return sky_texture_; }

}  // namespace Sky
