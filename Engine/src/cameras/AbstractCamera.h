// The camera base of the viewports: a camera (world) matrix, a left-handed
// projection built from a vertical field of view, and the view frustum the
// culling code asks. A camera looks along the negative of its forward row.
#pragma once

#include <string>

#include "Core/Kernel/AABB.h"
#include "Core/Kernel/Frustum.h"
#include "Core/Kernel/Point3D.h"
#include "Core/Kernel/matrix_t.h"
#include "Core/Kernel/ref_ptr.h"

class AbstractCamera : public Referenced {
public:
    enum CullResult { CULL_OUTSIDE = 0, CULL_CROSSING = 1, CULL_INSIDE = 2 };

    static constexpr float kDefaultFov = 60.0f;
    static constexpr float kDefaultAspect = 16.0f / 9.0f;
    static constexpr float kDefaultNear = 0.5f;
    static constexpr float kDefaultFar = 5000.0f;
    static constexpr float kMinFov = 0.1f;
    static constexpr float kMaxFov = 360.0f;

    explicit AbstractCamera(const std::string& name = std::string());

    const std::string& getName() const { return name_; }

    // The translation of the camera matrix unless a camera knows better.
    virtual Point3D getPosition() const;
    virtual void FrameMove() {}
    virtual void FrameMovePaused() {}

    const matrix_t& GetCameraMatrix() const { return camera_matrix_; }
    const matrix_t& GetProjectionMatrix() const { return projection_; }
    // Both setters bring the frustum up to date at once.
    void SetCameraMatrix(const matrix_t& camera);
    void SetProjectionMatrix(const matrix_t& projection);
    // Stores the lens and rebuilds the projection from it.
    void setPerspective(float fovDeg, float aspect, float nearDist, float farDist);
    void CalculateFrustumFromProjectionMatrix();
    // Brings the frustum up to date before culling.
    void validate();

    float getFOV() const { return fov_; }
    // NaN is ignored; values outside 0 to 360 are clamped into 0.1 to 360.
    void setFOV(float fovDeg);
    float getAspectRatio() const { return aspect_; }
    float getNearPlane() const { return near_; }
    float getFarPlane() const { return far_; }

    Frustum getFrustum() const { return frustum_; }
    bool hasValidFrustum() const { return frustum_valid_; }

    // Only the four side walls are tested: the near and far walls cut nothing.
    CullResult AABBInFrustum(const AABB& box) const;

    // The frustum's box from the camera position to the given distance.
    AABB calculateFrustumAABB(float distance) const;

    // Near-face corners, then far-face corners, each face in the order
    // (-side, +up), (-side, -up), (+side, -up), (+side, +up).
    static void CalculateFrustumPoints(const Point3D& position, const Point3D& direction, const Point3D& side,
                                       const Point3D& up, float fovDeg, float aspect, float nearDist, float farDist,
                                       Point3D out[8]);
    static AABB CalculateFrustumAABB(const Point3D& position, const Point3D& direction, const Point3D& side,
                                     const Point3D& up, float fovDeg, float aspect, float nearDist, float farDist);

protected:
    ~AbstractCamera() override = default;
    void rebuildProjection();

private:
    std::string name_;
    matrix_t camera_matrix_;
    matrix_t projection_;
    float fov_ = kDefaultFov;
    float aspect_ = kDefaultAspect;
    float near_ = kDefaultNear;
    float far_ = kDefaultFar;
    Frustum frustum_;
    bool frustum_valid_ = false;
};

// A camera that is only a position.
class PositionCamera : public AbstractCamera {
public:
    explicit PositionCamera(const Point3D& position) : AbstractCamera("position_camera"), position_(position) {}
    Point3D getPosition() const override { return position_; }
    void setPosition(const Point3D& position) { position_ = position; }

private:
    Point3D position_;
};
