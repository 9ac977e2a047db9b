// The camera base of every view: a pose (row 0 sideways, row 1 upward, row 2
// forward, row 3 position; the camera looks along the negative of row 2), a
// left-handed depth-0-to-1 projection from a vertical field of view, and six
// frustum planes (right, left, bottom, top, far, near) the culling tests use.
#pragma once

#include <string>

#include "Kernel/AABB.h"
#include "Kernel/Frustum.h"
#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Scene/FrameContext.h"

struct PhysicTrigger;
struct PhysicContact;
struct ShadowmapSyncEntry;

class AbstractCamera : public Referenced {
public:
    enum CullResult { CULL_OUTSIDE = 0, CULL_INTERSECT = 1, CULL_INSIDE = 2 };
    enum FrustumPlane { PLANE_RIGHT = 0, PLANE_LEFT, PLANE_BOTTOM, PLANE_TOP, PLANE_FAR, PLANE_NEAR, PLANE_COUNT };

    static constexpr float kDefaultFov = 70.0f;
    static constexpr float kDefaultNear = 0.3f;
    static constexpr float kDefaultFar = 7000.0f;
    static constexpr float kDefaultAspect = 16.0f / 9.0f;
    static constexpr float kDefaultFocalArea = 7.0f;
    static constexpr float kMinFov = 0.1f;  // what a negative field of view becomes
    static constexpr float kMaxFov = 360.0f;

    explicit AbstractCamera(const std::string& typeName);
    AbstractCamera(const AbstractCamera&) = default;
    AbstractCamera& operator=(const AbstractCamera&) = default;

    virtual void OnTrigger(PhysicTrigger& trigger);
    virtual void OnContact(PhysicContact& contact);
    virtual bool isTriggeringGameplayScreenParticles() { return false; }
    virtual void FrameMove(const FrameContext& frame) = 0;
    virtual void Render() {}
    virtual Point3D getPosition() const;
    virtual Point3D getTarget() const { return Point3D(0.0f, 0.0f, 0.0f); }
    // Sets the aspect ratio, renormalises the axes and rebuilds projection and planes.
    virtual void CalculateFrustum(float aspectRatio);
    virtual Point3D getFocalPoint() const { return getPosition(); }
    // False in the base: the entry is left untouched.
    virtual bool getShadowCorrection(const Point3D& from, const Point3D& to, ShadowmapSyncEntry& entry) const;
    // A missing or unreadable file leaves the camera as it was.
    virtual void setPoseFromFile(const std::string& path);
    virtual bool savePoseToFile(const std::string& path);

    const std::string& getTypeName() const { return type_name_; }
    int GetViewportID() const { return viewport_id_; }
    bool isBoundToAnyViewport() const { return bound_to_viewport_; }

    const matrix_t& GetCameraMatrix() const { return camera_matrix_; }
    void GetCameraMatrix(matrix_t& out) const { out = camera_matrix_; }
    // Copies the pose in as it is; the planes follow at the next CalculateFrustum.
    void SetCameraMatrix(const matrix_t& camera) { camera_matrix_ = camera; }
    const matrix_t& GetProjectionMatrix() const { return projection_matrix_; }
    // The planes are not rebuilt: callers follow with CalculateFrustumFromProjectionMatrix.
    void SetProjectionMatrix(const matrix_t& projection) { projection_matrix_ = projection; }
    void GetCameraRotationMatrix(matrix_t& out) const;
    void GetCameraTranslationMatrix(matrix_t& out) const;
    void GetCameraVectorPosition(Point3D& out) const { out = camera_matrix_.getTrans(); }
    Point3D getSideways() const;
    Point3D getUpward() const;
    // The stored row 2: the opposite of the viewing direction.
    Point3D getForward() const;
    void UpdateDirectionVectors();

    float getFOV() const { return fov_; }
    float getNearPlane() const { return near_plane_; }
    float getFarPlane() const { return far_plane_; }
    float getAspectRatio() const { return aspect_ratio_; }
    float getFocalArea() const { return focal_area_; }
    // NaN is ignored; above 360 becomes 360, below 0 becomes 0.1.
    void setFOV(float degrees);
    void setFOVHorizontal(float degrees);
    float getFOVHorizontal() const;
    void setInvertedYAxis(bool inverted) { inverted_y_axis_ = inverted; }
    bool isInvertedYAxis() const { return inverted_y_axis_; }
    // Stores the lens and rebuilds projection and planes with the given aspect
    // ratio, for views that are not driven by a viewport slot. A near and far
    // pair that is not 0 < near < far keeps the old pair.
    void setPerspective(float fovDegrees, float aspectRatio, float nearDistance, float farDistance);

    // Up falls back to +x when looking almost straight up or down.
    void LookAt(const Point3D& eye, const Point3D& target);
    // Up falls back to -x when looking along a near-vertical up; an up parallel
    // to the view in any other direction leaves the pose as it was.
    void LookAt(const Point3D& eye, const Point3D& target, const Point3D& up);
    // A singular or non-finite pose or projection leaves the frustum invalid.
    void CalculateFrustumFromProjectionMatrix();
    Frustum getFrustum() const;
    bool hasValidFrustum() const { return frustum_valid_; }
    const Point4D& getFrustumPlane(int plane) const { return frustum_planes_[plane]; }
    // Near quad, far quad, then the quad at depth 0.5, each (-1,-1), (-1,1), (1,1), (1,-1).
    void GetFrustumPoints(Point3D out[12]) const;
    AABB calculateFrustumAABB(float farDistance) const;
    static void CalculateFrustumPoints(const Point3D& position, const Point3D& direction, const Point3D& sideways,
                                       const Point3D& upward, float fov, float aspectRatio, float nearDistance,
                                       float farDistance, Point3D out[8]);
    static AABB CalculateFrustumAABB(const Point3D& position, const Point3D& direction, const Point3D& sideways,
                                     const Point3D& upward, float fov, float aspectRatio, float nearDistance,
                                     float farDistance);

    // Only the four side planes are tested; near and far cut nothing. Only the
    // box tests look at the valid flag (an invalid frustum culls every box).
    bool PointInFrustum(float x, float y, float z) const {
        for (int i = PLANE_RIGHT; i <= PLANE_TOP; ++i) {
            if (distance(i, x, y, z) <= 0.0f) return false;
        }
        return true;
    }
    bool PointInFrustumSideWalls(float x, float y, float z) const {
        return distance(PLANE_LEFT, x, y, z) > 0.0f && distance(PLANE_RIGHT, x, y, z) > 0.0f;
    }
    // Touching or cutting counts as inside.
    bool SphereInFrustum(float x, float y, float z, float radius) const {
        for (int i = PLANE_RIGHT; i <= PLANE_TOP; ++i) {
            if (distance(i, x, y, z) <= -radius) return false;
        }
        return true;
    }
    // The sphere must lie wholly inside the four side planes.
    bool SphereInFrustum2(float x, float y, float z, float radius) const {
        for (int i = PLANE_RIGHT; i <= PLANE_TOP; ++i) {
            if (distance(i, x, y, z) < radius) return false;
        }
        return true;
    }
    bool CubeInFrustum(float x, float y, float z, float halfSize) const;
    CullResult AABBInFrustum(const AABB& box) const { return boxAgainstPlanes(box, PLANE_TOP); }
    CullResult AABBInFrustumSideWallsOnly(const AABB& box) const { return boxAgainstPlanes(box, PLANE_LEFT); }
    // True when the right, left, bottom, top and far planes hold only finite values.
    bool validate() const;

    // Screen x runs 0 to 1 rightwards, y 0 to 1 downwards, z is the projected depth.
    Point3D projectToScreen(const Point3D& world) const;
    Point3D unProjectFromScreen(const Point3D& screen) const;

protected:
    ~AbstractCamera() override = default;

    float distance(int plane, float x, float y, float z) const {
        const Point4D& q = frustum_planes_[plane];
        return q.x * x + q.y * y + q.z * z + q.w;
    }
    CullResult boxAgainstPlanes(const AABB& box, int lastPlane) const {
        if (!frustum_valid_) return CULL_OUTSIDE;
        const Point3D& mn = box.GetMin();
        const Point3D& mx = box.GetMax();
        const float hx = (mx.x - mn.x) * 0.5f, hy = (mx.y - mn.y) * 0.5f, hz = (mx.z - mn.z) * 0.5f;
        const float cx = mn.x + hx, cy = mn.y + hy, cz = mn.z + hz;
        CullResult result = CULL_INSIDE;
        for (int i = PLANE_RIGHT; i <= lastPlane; ++i) {
            const Point4D& q = frustum_planes_[i];
            const float e =
                (q.x < 0.0f ? -q.x : q.x) * hx + (q.y < 0.0f ? -q.y : q.y) * hy + (q.z < 0.0f ? -q.z : q.z) * hz;
            const float s = q.x * cx + q.y * cy + q.z * cz + q.w;
            if (s + e < 0.0f) return CULL_OUTSIDE;
            if (s - e < 0.0f) result = CULL_INTERSECT;
        }
        return result;
    }
    // The pose with row 2 negated: the frame the view transform inverts.
    matrix_t viewFrame() const;

    std::string type_name_;
    bool frustum_valid_ = false;
    bool inverted_y_axis_ = false;
    Point4D frustum_planes_[PLANE_COUNT];
    matrix_t camera_matrix_;
    matrix_t projection_matrix_;
    float fov_ = kDefaultFov;
    float near_plane_ = kDefaultNear;
    float far_plane_ = kDefaultFar;
    float aspect_ratio_ = kDefaultAspect;
    float focal_area_ = kDefaultFocalArea;
    int viewport_id_ = 0;
    bool bound_to_viewport_ = false;

    friend class CameraEngine;
};
