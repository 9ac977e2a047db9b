// The sky of sky dome mode: a hemisphere around the camera whose vertices
// carry the environment's sky colour in their direction, sampled again when
// the light moves on and darkened for the night on every light update. Its
// average colour is the environment's ambient sky colour.
#pragma once

#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/ref_ptr.h"
#include "Scene/AbstractEntity.h"

class CameraEngine;
class Effect;
class Texture;
class VertexBuffer;

namespace Sky {

class SkyDome : public AbstractEntity {
public:
    static constexpr int kBands = 17;
    static constexpr int kQuadsPerBand = 24;
    static constexpr int kVertexCount = kBands * kQuadsPerBand * 4;
    static constexpr float kRadius = 5000.0f;
    // The lowest ring goes on down the sphere this many degrees below the horizon, closing the dome there: far
    // enough below that a level view of the widest field of view (70 degrees high) never looks past its edge onto
    // the empty target, and on the sphere, so that it stays inside the far plane.
    static constexpr float kSkirtDegreesBelowHorizon = 60.0f;

    SkyDome();
    ENTITY_TYPE_OPERATIONS(SkyDome)
    void Init(const char*) override;
    void RenderPrepass() override {}
    void Render() override;
    // Draws the sun into the sun technique's mask; the fog pass asks for it.
    void RenderSun();
    void FrameMove(const FrameContext&) override {}
    void UpdateFromCamera(const AbstractCamera*) override { sun_size_scale_ = 1.0f; }

    static SkyDome* this_;
    static SkyDome* current() { return this_; }

    void initEffects();
    void updateSkyColors(float unused = 1.1f);
    void uploadSkyColors(float unused = 1.1f);
    const Point3D& getAverageSkyColor() const { return average_night_scaled_; }
    // The sun where the environment puts it, on a sphere of 1000, and its
    // size: (1 - bad weather) x size scale x 1000 + bias.
    const Point3D& getSunPosition() const { return sun_position_; }
    float getSunSize() const;
    // Takes the sun's position from the environment, without drawing.
    void UpdateSun(const AbstractCamera* camera);
    void setSkyTexture(ref_ptr<Texture> texture);
    ref_ptr<Texture> getSkyTextureRef() const;

    int getVertexCount() const { return vertex_count_; }
    // Zenith angle and azimuth (radians) of every vertex, and its position.
    const std::vector<float>& getDirections() const { return directions_; }
    const std::vector<Point3D>& getPositions() const { return positions_; }
    const std::vector<Point3D>& getColours() const { return colours_; }
    VertexBuffer* getVertexBuffer() const { return vertices_.get(); }

protected:
    ~SkyDome() override;

private:
    void Build();

    Point3D sun_position_{0.0f, 0.0f, 0.0f};
    ref_ptr<VertexBuffer> vertices_;
    ref_ptr<VertexBuffer> sun_quad_;
    int vertex_count_ = kVertexCount;
    float sun_size_bias_ = 0.0f;
    float radius_ = kRadius;
    CameraEngine* cameras_ = nullptr;
    std::vector<Point3D> colours_;
    std::vector<float> directions_;
    std::vector<Point3D> positions_;
    float sun_size_scale_ = 0.0f;
    Effect* sun_effect_ = nullptr;
    Effect* sky_dome_effect_ = nullptr;
    ref_ptr<Texture> sky_texture_;
    Point3D average_{0.0f, 0.0f, 0.0f};
    Point3D average_night_scaled_{0.0f, 0.0f, 0.0f};
    Point3D sun_colour_{0.0f, 0.0f, 0.0f};
};

}  // namespace Sky
