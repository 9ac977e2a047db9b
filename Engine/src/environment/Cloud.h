// The sky's clouds: camera-facing puffs grouped into clusters and flat
// sheets, each one quad of the cloud vertex buffer.
#pragma once

#include "Core/Kernel/AABB.h"
#include "Core/Kernel/Point3D.h"
#include "Core/Kernel/Referenced.h"

namespace cloud_vertex {
// Position 3, corner offset 2, texture coordinate 2, parameters 4.
constexpr int kFloats = 11;
constexpr int kPerCloud = 4;
}  // namespace cloud_vertex

class Cloud : public Referenced {
public:
    explicit Cloud(int tile) : tile_(tile) {}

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

    const Point3D& getPosition() const { return position_; }
    void setPosition(const Point3D& p) {
        position_ = p;
        updateBounds();
    }
    float getSize() const { return size_; }
    void setSize(float size) {
        size_ = size;
        updateBounds();
    }
    float getScale() const { return scale_; }
    void setScale(float scale) { scale_ = scale; }
    int getTile() const { return tile_; }
    float getShade() const { return shade_; }
    void setShade(float shade) { shade_ = shade; }
    float getSecondParameter() const { return second_parameter_; }
    void setSecondParameter(float value) { second_parameter_ = value; }
    float getOpacity() const { return opacity_; }
    void setOpacity(float opacity) { opacity_ = opacity; }
    float getDistanceFade() const { return distance_fade_; }
    int getFadeGroup() const { return fade_group_; }
    void setFadeGroup(int group) { fade_group_ = group; }
    float getWeatherVisibility() const { return weather_visibility_; }
    void setWeatherVisibility(float value) { weather_visibility_ = value; }
    void fadeWeatherVisibility() { weather_visibility_ *= 0.92f; }
    bool isVisible() const { return visible_; }
    void setVisible(bool visible) {
        if (visible == visible_) return;
        visible_ = visible;
        ++visibility_changes_;
    }
    // Counts every change of any cloud's visibility, so that a list of the
    // visible clouds can tell that it is out of date.
    static unsigned visibilityChanges() { return visibility_changes_; }
    int getRotation() const { return rotation_; }
    const Point3D& getVelocity() const { return velocity_; }
    void setVelocity(const Point3D& v) { velocity_ = v; }
    const AABB& getBounds() const { return bounds_; }
    void setBounds(const AABB& bounds) { bounds_ = bounds; }

    // 0.08 + 0.7 x the clamped bad-weather factor: how fast weather drives clouds.
    static float weatherSpeed();
    // The environment's clamped bad-weather factor, 0 without an environment.
    static float badWeather();
    // 1 - 0.5 x bad weather after a weather update; dims every cloud.
    static float brightness_;

protected:
    static unsigned visibility_changes_;

    ~Cloud() override = default;

    Point3D position_{0.0f, 0.0f, 0.0f};
    AABB bounds_{Point3D(-100.0f, -100.0f, -100.0f), Point3D(100.0f, 100.0f, 100.0f)};
    float size_ = 100.0f;
    float scale_ = 1.0f;
    int tile_;
    float shade_ = 1.0f;
    float second_parameter_ = 0.5f;
    float opacity_ = 1.0f;
    float distance_fade_ = 1.0f;
    int fade_group_ = -1;
    float weather_visibility_ = 1.0f;
    bool visible_ = false;
    int rotation_ = 0;
    Point3D velocity_{0.0f, 0.0f, 0.0f};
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

    const Point3D& getCenter() const { return centre_; }
    const Point3D& getOffset() const { return offset_; }
    const Point3D& getDirection() const { return direction_; }
    const Point3D& getDriftPosition() const { return drift_; }
    void setDriftPosition(const Point3D& p) { drift_ = p; }

protected:
    ~CloudBuffy() override = default;

private:
    Point3D centre_{0.0f, 0.0f, 0.0f};
    Point3D offset_{0.0f, 0.0f, 0.0f};
    Point3D direction_{0.0f, 0.0f, 0.0f};
    Point3D drift_{0.0f, 0.0f, 0.0f};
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

protected:
    ~CloudLayer() override = default;
};
