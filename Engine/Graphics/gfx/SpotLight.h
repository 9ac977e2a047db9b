// A cone of light with a pose, a range, inner and outer half-angles, an
// optional projected cookie texture, an optional shadow and an optional
// visible cone. Everything the renderer reads comes from the committed pose.
#pragma once

#include <memory>
#include <string>

#include "Kernel/Frustum.h"
#include "Renderer/Texture.h"
#include "Graphics/gfx/Light.h"

class SpotLight : public AnimatedLight {
public:
    SpotLight(const matrix_t& pose, float range, const Point3D& colour, float innerAngle, float outerAngle,
              bool shadowCaster, bool useSpecular, bool coneVisualization, float coneVisualizationFalloff,
              float coneIntensity, bool useTexture, const std::string& cookieTexturePath, eOrientationAxis axis);

    // Degrees to radians as the angle vector takes it.
    static constexpr float kDegreesToRadians = 0.017453292f;
    // Below this gap between the cone cosines the falloff term is the gap floor itself.
    static constexpr float kMinAngleGap = 0.0001f;
    static constexpr float kShadowNear = 0.1f;

    LightType getType() const override { return LT_SPOT; }
    const AABB& getBound() const override { return bound_; }
    float getFarDistance() const override { return range_; }
    bool contains(const Point3D& p) const override { return bound_.Contains(p); }
    const Point3D& getPosition() const override;
    const Point3D& getColor() const override { return colour_; }
    void setColor(const Point3D& colour) override { colour_ = colour; }
    void commitChanges() override;
    Point3D getLighting(const Point3D& position, const Point3D& normal) const override;
    Point3D getLighting(const Point3D& position) const override;
    void debugDraw(const RGBA_float& enabled, const RGBA_float& bound, const RGBA_float& disabled) const override;
    matrix_t toMatrix() const override;
    void insertLightData(std::vector<Point4D>& records, bool cameraInside) override;
    virtual void updateBoundingBox();

    void insertConeLightData(std::vector<Point4D>& records) const;

    // Pose and cone setters: they write the pending state and commit at once
    // unless the light is dynamic.
    void setPosition(const Point3D& position);
    void setGlobalPose(const matrix_t& pose);
    void setDirection(const Point3D& direction);
    void setLightTarget(const Point3D& position, const Point3D& target);
    void setRange(float range);
    void setAngles(float inner, float outer);

    void setOrientationAxis(eOrientationAxis axis);
    void setDirectionFromGlobalPose();
    void setShadowCaster(bool caster);
    void setSpecularUse(bool use) { specular_ = use; }
    void setConeVisualization(bool on) { cone_visualization_ = on; }
    void setConeVisualizationFalloff(float falloff) { cone_falloff_ = falloff; }
    void setConeIntensity(float intensity) { cone_intensity_ = intensity; }
    void setTextureUsage(bool use) { use_texture_ = use; }
    void useHighResCone(bool use) { high_res_cone_ = use; }

    // The path is a name relative to "media:/"; one that is absolute, climbs
    // out or names a storage of its own is refused with a logged error.
    void setCookieTexture(const std::string& path);
    void setCookieTexture(ref_ptr<Texture> texture);
    ref_ptr<Texture> getCookieTexture() const;
    const std::string& getCookieTexturePath() const { return cookie_path_; }
    static bool isPlainMediaRelativePath(const std::string& path);

    float getRange() const { return range_; }
    float getInnerAngle() const { return inner_angle_; }
    float getOuterAngle() const { return outer_angle_; }
    const Point3D& getAngleVector() const { return angle_vector_; }
    Point3D getDirection() const { return direction_; }
    Point3D getUpward() const;
    Point3D getSideways() const;
    const Frustum& getFrustum() const { return *frustum_; }
    bool isShadowCaster() const { return shadow_caster_; }
    bool useSpecular() const { return specular_; }
    bool useConeVisualization() const { return cone_visualization_; }
    float getConeVisualizationFalloff() const { return cone_falloff_; }
    float getConeIntensity() const { return cone_intensity_; }
    LightShadowData* getShadowInformation() const { return shadow_.get(); }
    bool useTexture() const { return use_texture_; }
    eOrientationAxis getOrientationAxis() const { return axis_; }
    bool getHighResConeUse() const { return high_res_cone_; }
    const matrix_t& getGlobalPose() const { return pose_; }

    static Point3D angleVector(float inner, float outer);

protected:
    ~SpotLight() override;

private:
    void commitIfStatic();
    void calculateShadowProjectionMatrix();

    float range_;
    Point3D colour_;
    float inner_angle_;
    float outer_angle_;
    Point3D angle_vector_;
    AABB bound_;
    mutable Point3D position_;
    Point3D direction_;
    std::unique_ptr<Frustum> frustum_;
    bool shadow_caster_;
    bool specular_;
    bool cone_visualization_;
    float cone_falloff_;
    float cone_intensity_;
    std::unique_ptr<LightShadowData> shadow_;
    bool use_texture_;
    ref_ptr<Texture> cookie_;
    std::string cookie_path_;
    eOrientationAxis axis_;
    bool high_res_cone_ = false;
    matrix_t pose_;
    matrix_t pending_pose_;
};
