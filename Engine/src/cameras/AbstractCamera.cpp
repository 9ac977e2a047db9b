/*
 * Turns a camera matrix and a lens into a projection and a frustum, then answers box culling
 * queries from that frustum. Lens changes go through rebuildProjection, which remakes both.
 * SetProjectionMatrix leaves the lens fields alone, so the next rebuild overwrites its matrix, and
 * the corner and box helpers, which read the lens, do not see it.
 */
#include "Engine/cameras/AbstractCamera.h"

#include <cmath>

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
}  // namespace

AbstractCamera::AbstractCamera(const std::string& name) : name_(name) { rebuildProjection(); }

Point3D AbstractCamera::getPosition() const { return camera_matrix_.getTrans(); }

void AbstractCamera::SetCameraMatrix(const matrix_t& camera) {
    camera_matrix_ = camera;
    CalculateFrustumFromProjectionMatrix();
}

void AbstractCamera::SetProjectionMatrix(const matrix_t& projection) {
    projection_ = projection;
    CalculateFrustumFromProjectionMatrix();
}

void AbstractCamera::setPerspective(float fovDeg, float aspect, float nearDist, float farDist) {
    if (aspect > 0.0f) aspect_ = aspect;
    if (nearDist > 0.0f && farDist > nearDist) {
        near_ = nearDist;
        far_ = farDist;
    }
    setFOV(fovDeg);
    // setFOV returns early on NaN, so this call is what applies a new aspect or new planes in that
    // case.
    rebuildProjection();
}

void AbstractCamera::setFOV(float fovDeg) {
    if (std::isnan(fovDeg)) return;
    if (fovDeg < 0.0f || fovDeg > kMaxFov) fovDeg = fovDeg < kMinFov ? kMinFov : kMaxFov;
    fov_ = fovDeg;
    rebuildProjection();
}

void AbstractCamera::rebuildProjection() {
    // A lens of no angle has no projection; the last one stays.
    if (!(fov_ > 0.0f)) return;
    projection_.makePerspective(fov_ * kDegToRad, aspect_, near_, far_);
    CalculateFrustumFromProjectionMatrix();
}

void AbstractCamera::CalculateFrustumFromProjectionMatrix() {
    // NaN planes would fail both comparisons in AABBInFrustum and report boxes as inside; the
    // cleared flag makes it answer outside instead.
    if (camera_matrix_.isNaN() || projection_.isNaN()) {
        frustum_valid_ = false;
        return;
    }
    frustum_.calculateFrustum(camera_matrix_, projection_);
    frustum_valid_ = true;
}

void AbstractCamera::validate() {
    if (!frustum_valid_) CalculateFrustumFromProjectionMatrix();
}

AbstractCamera::CullResult AbstractCamera::AABBInFrustum(const AABB& box) const {
    if (!frustum_valid_) return CULL_OUTSIDE;
    static const int kSideWalls[4] = {Frustum::PLANE_LEFT, Frustum::PLANE_RIGHT, Frustum::PLANE_BOTTOM,
                                      Frustum::PLANE_TOP};
    const Point3D c = box.GetCenter();
    const Point3D h = (box.GetMax() - box.GetMin()) * 0.5f;
    bool crossing = false;
    for (int plane : kSideWalls) {
        const Point4D& q = frustum_.getPlaneData(plane);
        // The box's half size projected on the plane normal. With normal (1, 0, 0), w 0, centre x
        // -1 and half width 2, reach is 2 and dist -1: the sum 1 is not outside, the difference -3
        // means crossing.
        const float reach = std::fabs(q.x) * h.x + std::fabs(q.y) * h.y + std::fabs(q.z) * h.z;
        const float dist = q.x * c.x + q.y * c.y + q.z * c.z + q.w;
        if (dist + reach < 0.0f) return CULL_OUTSIDE;
        // No early return here, since a later wall may still put the box outside.
        if (dist - reach < 0.0f) crossing = true;
    }
    return crossing ? CULL_CROSSING : CULL_INSIDE;
}

AABB AbstractCamera::calculateFrustumAABB(float distance) const {
    Point3D dir = -camera_matrix_.getForward();
    return CalculateFrustumAABB(getPosition(), dir.getNormalized(), camera_matrix_.getSideways(),
                                camera_matrix_.getUpward(), fov_, aspect_, 0.0f, distance);
}

void AbstractCamera::CalculateFrustumPoints(const Point3D& position, const Point3D& direction, const Point3D& side,
                                            const Point3D& up, float fovDeg, float aspect, float nearDist,
                                            float farDist, Point3D out[8]) {
    // At 90 degrees t is 1, so distance 10 with aspect 2 gives a half height of 10 and a half
    // width of 20.
    const float t = std::tan(fovDeg * kDegToRad * 0.5f);
    const float dists[2] = {nearDist, farDist};
    for (int face = 0; face < 2; ++face) {
        const Point3D centre = position + direction * dists[face];
        const float hh = t * dists[face];
        const float hw = hh * aspect;
        Point3D* q = out + 4 * face;
        q[0] = centre - side * hw + up * hh;
        q[1] = centre - side * hw - up * hh;
        q[2] = centre + side * hw - up * hh;
        q[3] = centre + side * hw + up * hh;
    }
}

AABB AbstractCamera::CalculateFrustumAABB(const Point3D& position, const Point3D& direction, const Point3D& side,
                                          const Point3D& up, float fovDeg, float aspect, float nearDist,
                                          float farDist) {
    Point3D points[8];
    CalculateFrustumPoints(position, direction, side, up, fovDeg, aspect, nearDist, farDist, points);
    AABB box;
    for (const Point3D& p : points) box.ExpandBy(p);
    return box;
}
