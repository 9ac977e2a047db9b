// A view volume of eight corners and six inward-facing planes: corners 0..3 on
// the near rectangle, 4 + i behind corner i on the far one. A point is inside
// when its signed distance n.x + d to every plane is positive.
#pragma once

#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"

class Frustum {
public:
    enum ECullResult { CULL_INSIDE = 0, CULL_OUTSIDE = 1, CULL_INTERSECTING = 2 };
    enum EFrustumPlanes { PLANE_NEAR = 0, PLANE_FAR, PLANE_LEFT, PLANE_RIGHT, PLANE_BOTTOM, PLANE_TOP };
    enum EFrustumPlanePoints { POINT_TOP_LEFT = 0, POINT_BOTTOM_LEFT, POINT_BOTTOM_RIGHT, POINT_TOP_RIGHT };

    Frustum();
    Frustum(const Frustum&) = default;
    Frustum& operator=(const Frustum&) = default;
    Frustum(const Point3D& eye, const Point3D& dir, float farDist, float angleDeg);
    Frustum(const Point3D& eye, const Point3D& dir, const Point3D& right, const Point3D& up, float fovYDeg,
            float aspect, float zNear, float zFar);
    Frustum(const matrix_t& camera, const matrix_t& projection);
    virtual ~Frustum() = default;

    // A spot-light cone; the angle (degrees) runs from the axis to each side.
    void calculateFrustum(const Point3D& eye, const Point3D& dir, float farDist, float angleDeg);
    // A camera from its vectors; the planes face inwards whatever the handedness of right and up.
    void calculateFrustum(const Point3D& eye, const Point3D& dir, const Point3D& right, const Point3D& up,
                          float fovYDeg, float aspect, float zNear, float zFar);
    // A camera frame and a depth-0-to-1 projection; the planes face inwards
    // whether sideways = upward x forward (as makeLookAt builds it) or the mirror.
    void calculateFrustum(const matrix_t& camera, const matrix_t& projection);

    bool PointInFrustum(const Point3D& p) const;
    ECullResult SphereInFrustum(const Point3D& centre, float radius) const;
    ECullResult AABBInFrustum(const AABB& box) const;
    bool CubeInFrustum(const Point3D& centre, float halfSize) const;
    void calculateBoundingBox(AABB& box) const;

    Point4D& getPlaneData(int plane) { return plane_[plane]; }
    const Point4D& getPlaneData(int plane) const { return plane_[plane]; }
    void getNearPlanePoints(Point3D* out) const;
    void getFarPlanePoints(Point3D* out) const;
    Point3D& getFrustumPointNearPlane(int i) { return corner_[i]; }
    Point3D& getFrustumPointFarPlane(int i) { return corner_[4 + i]; }
    const Point3D& getFrustumPointNearPlane(int i) const { return corner_[i]; }
    const Point3D& getFrustumPointFarPlane(int i) const { return corner_[4 + i]; }
    Point3D& getEye() { return eye_; }
    const Point3D& getEye() const { return eye_; }

    // a is the part between the left edge and the cut, b the rest.
    void verticalSlice(float t, Frustum& a, Frustum& b) const;
    // a is the top part, b the rest.
    void horizontalSlice(float t, Frustum& a, Frustum& b) const;
    // nx by ny cells, cell (i, j) at out[i + j * nx].
    void slice(int nx, int ny, std::vector<Frustum>& out) const;

protected:
    static Point4D calculatePlaneEquation(const Point3D& p0, const Point3D& p1, const Point3D& p2);
    // The planes through the corners, each turned to face the volume's centre.
    void calculatePlanes();
    Point3D centroid() const;
    void orientPlane(int plane, const Point3D& inside);
    float distance(int plane, const Point3D& p) const {
        const Point4D& q = plane_[plane];
        return q.x * p.x + q.y * p.y + q.z * p.z + q.w;
    }

    Point3D corner_[8];
    Point4D plane_[6];
    Point3D eye_;
};
