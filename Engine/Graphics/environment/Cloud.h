// The sky's clouds: camera-facing puffs grouped into clusters and flat
// sheets, each one quad of the cloud vertex buffer.
#pragma once

#include <algorithm>
#include <cmath>

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"

namespace cloud_vertex {
// Position 3, corner offset 2, texture coordinate 2, parameters 4.
constexpr int kFloats = 11;
constexpr int kPerCloud = 4;
}  // namespace cloud_vertex

class CloudManager;

// What moving, culling and writing a cloud reads and writes every update. A
// cloud keeps its own until a manager takes it into the flat array of its
// visible clouds, so that one update walks contiguous memory rather than a
// thousand separate objects.
struct CloudState {
    AABB bounds{Point3D(-100.0f, -100.0f, -100.0f), Point3D(100.0f, 100.0f, 100.0f)};
    Point3D position{0.0f, 0.0f, 0.0f};
    float size = 100.0f;
    float scale = 1.0f;
    float shade = 1.0f;
    float distance_fade = 1.0f;
    // Puffs only: where the puff drifts, its place in its cluster and the way it faces from the centre.
    Point3D drift{0.0f, 0.0f, 0.0f};
    Point3D offset{0.0f, 0.0f, 0.0f};
    Point3D direction{0.0f, 0.0f, 0.0f};
    Point3D velocity{0.0f, 0.0f, 0.0f};
    // What writing the quad reads besides: the atlas cell, the rotation's cosine and sine (fixed
    // once the cloud is made) and the vertex parameters.
    int tile = 0;
    int rotation = 0;
    float turn_cos = 1.0f;
    float turn_sin = 0.0f;
    float second_parameter = 0.5f;
    float opacity = 1.0f;
    float weather_visibility = 1.0f;
};

class Cloud : public Referenced {
public:
    explicit Cloud(int tile) { own_.tile = tile; }
    Cloud(const Cloud&) = delete;
    Cloud& operator=(const Cloud&) = delete;

    virtual void move() = 0;
    // The same move with the frame's sun light direction and bad-weather factor
    // already looked up, as a manager moving many clouds in one update does.
    virtual void moveIn(const Point3D& light, float badWeather) {
        (void)light;
        (void)badWeather;
        move();
    }
    // Moves the cloud by this many updates' worth of its velocity.
    virtual void drift(float steps) { (void)steps; }
    virtual void updateBounds();
    // Writes the cloud's four vertices at vertex index first of out.
    virtual void fillVertices(float* out, int first) const;
    // The same with the bad-weather factor looked up once for many clouds.
    virtual void fillVerticesIn(float* out, int first, float badWeather) const;
    // A puff's quad from its state alone.
    static void writePuffQuad(float* out, int first, const CloudState& s, float badWeather);

    const Point3D& getPosition() const { return state_->position; }
    void setPosition(const Point3D& p) {
        state_->position = p;
        updateBounds();
    }
    float getSize() const { return state_->size; }
    void setSize(float size) {
        state_->size = size;
        updateBounds();
    }
    float getScale() const { return state_->scale; }
    void setScale(float scale) { state_->scale = scale; }
    int getTile() const { return state_->tile; }
    float getShade() const { return state_->shade; }
    void setShade(float shade) { state_->shade = shade; }
    float getSecondParameter() const { return state_->second_parameter; }
    void setSecondParameter(float value) { state_->second_parameter = value; }
    float getOpacity() const { return state_->opacity; }
    void setOpacity(float opacity) { state_->opacity = opacity; }
    float getDistanceFade() const { return state_->distance_fade; }
    int getFadeGroup() const { return fade_group_; }
    void setFadeGroup(int group) { fade_group_ = group; }
    float getWeatherVisibility() const { return state_->weather_visibility; }
    void setWeatherVisibility(float value) { state_->weather_visibility = value; }
    void fadeWeatherVisibility() { state_->weather_visibility *= 0.92f; }
    bool isVisible() const { return visible_; }
    void setVisible(bool visible) {
        if (visible == visible_) return;
        visible_ = visible;
        ++visibility_changes_;
    }
    // Counts every change of any cloud's visibility, so that a list of the
    // visible clouds can tell that it is out of date.
    static unsigned visibilityChanges() { return visibility_changes_; }
    int getRotation() const { return state_->rotation; }
    const Point3D& getVelocity() const { return state_->velocity; }
    void setVelocity(const Point3D& v) { state_->velocity = v; }
    const AABB& getBounds() const { return state_->bounds; }
    void setBounds(const AABB& bounds) { state_->bounds = bounds; }

    // 0.08 + 0.7 x the clamped bad-weather factor: how fast weather drives clouds.
    static float weatherSpeed();
    // The environment's clamped bad-weather factor, 0 without an environment.
    static float badWeather();
    // 1 - 0.5 x bad weather after a weather update; dims every cloud.
    static float brightness_;

protected:
    friend class CloudManager;
    static unsigned visibility_changes_;

    ~Cloud() override = default;
    void setRotation(int degrees);

    CloudState* state_ = &own_;
    int fade_group_ = -1;
    bool visible_ = false;

private:
    // Takes the state back from a manager's array into the cloud.
    void keepOwnState() {
        if (state_ == &own_) return;
        own_ = *state_;
        state_ = &own_;
    }
    CloudState own_;
};

// One puff of a cluster: it drifts, wraps round, swells away from its
// cluster's centre in bad weather and is lit on the sun's side.
class CloudBuffy final : public Cloud {
public:
    static constexpr float kWrap = 6000.0f;
    static constexpr float kFadeWidth = 750.0f;

    explicit CloudBuffy(int tile);
    void move() override;
    void moveIn(const Point3D& light, float badWeather) override;
    void setCenter(const Point3D& centre);
    void drift(float steps) override;
    // A puff's move on its state alone, so that a manager can move its puffs where they lie in its array.
    static void moveState(CloudState& s, const Point3D& light, float badWeather) {
        if (s.drift.x > kWrap) s.drift.x -= 2.0f * kWrap;
        const float ax = std::fabs(s.drift.x);
        s.distance_fade = ax > kWrap ? std::max(0.0f, 1.0f - (ax - kWrap) / kFadeWidth) : 1.0f;
        const float swell = badWeather * 6.0f;
        s.position = Point3D(s.drift.x + s.offset.x * swell, s.drift.y, s.drift.z + s.offset.z * swell);
        s.shade = 0.875f + 0.25f * std::max(0.0f, -s.direction.dot(light));
        const float half = s.size * s.scale;
        s.bounds.Set(s.position - Point3D(half, half, half), s.position + Point3D(half, half, half));
    }

    const Point3D& getCenter() const { return centre_; }
    const Point3D& getOffset() const { return state_->offset; }
    const Point3D& getDirection() const { return state_->direction; }
    const Point3D& getDriftPosition() const { return state_->drift; }
    void setDriftPosition(const Point3D& p) { state_->drift = p; }

protected:
    ~CloudBuffy() override = default;

private:
    Point3D centre_{0.0f, 0.0f, 0.0f};
};

// A horizontal sheet; it drifts by its bounds and jumps back past x = 20000.
class CloudLayer : public Cloud {
public:
    static constexpr float kJump = 20000.0f;

    explicit CloudLayer(int tile);
    void move() override;
    void drift(float steps) override;
    void updateBounds() override;
    void fillVertices(float* out, int first) const override;
    void fillVerticesIn(float* out, int first, float) const override { CloudLayer::fillVertices(out, first); }

protected:
    ~CloudLayer() override = default;
};
