#include "Kernel/Frustum.h"

#include <cmath>

namespace {
const float kDegToRad = 0.017453292f;
}

Frustum::Frustum() = default;

Frustum::Frustum(const Point3D& eye, const Point3D& dir, float farDist, float angleDeg) {
    calculateFrustum(eye, dir, farDist, angleDeg);
}

Frustum::Frustum(const Point3D& eye, const Point3D& dir, const Point3D& right, const Point3D& up, float fovYDeg,
                 float aspect, float zNear, float zFar) {
    calculateFrustum(eye, dir, right, up, fovYDeg, aspect, zNear, zFar);
}

Frustum::Frustum(const matrix_t& camera, const matrix_t& projection) { calculateFrustum(camera, projection); }

Point4D Frustum::calculatePlaneEquation(const Point3D& p0, const Point3D& p1, const Point3D& p2) {
    Point3D n = (p1 - p0).cross(p2 - p0);
    n.normalize();
    return Point4D(n.x, n.y, n.z, -n.dot(p0));
}

Point3D Frustum::centroid() const {
    Point3D sum(0.0f, 0.0f, 0.0f);
    for (const Point3D& p : corner_) sum += p;
    return sum * 0.125f;
}

void Frustum::orientPlane(int plane, const Point3D& inside) {
    // A mirrored frame (sideways = forward x upward rather than the look-at
    // order) winds the corners the other way round; the volume's own centre
    // says which side is in.
    if (distance(plane, inside) < 0.0f) {
        Point4D& q = plane_[plane];
        q = Point4D(-q.x, -q.y, -q.z, -q.w);
    }
}

void Frustum::calculatePlanes() {
    plane_[PLANE_NEAR] = calculatePlaneEquation(corner_[0], corner_[3], corner_[2]);
    plane_[PLANE_FAR] = calculatePlaneEquation(corner_[7], corner_[4], corner_[5]);
    plane_[PLANE_LEFT] = calculatePlaneEquation(corner_[0], corner_[1], corner_[5]);
    plane_[PLANE_RIGHT] = calculatePlaneEquation(corner_[2], corner_[3], corner_[7]);
    plane_[PLANE_BOTTOM] = calculatePlaneEquation(corner_[1], corner_[2], corner_[6]);
    plane_[PLANE_TOP] = calculatePlaneEquation(corner_[3], corner_[0], corner_[4]);
    const Point3D inside = centroid();
    for (int i = 0; i < 6; ++i) orientPlane(i, inside);
}

void Frustum::calculateFrustum(const Point3D& e, const Point3D& v, float f, float angleDeg) {
    const Point3D S = v.cross(Point3D(0.0f, 1.0f, 0.0f)).getNormalized();
    const Point3D U = S.cross(-v).getNormalized();
    const float n = 0.01f;
    corner_[0] = e - U * n - S * n;
    corner_[1] = e + U * n - S * n;
    corner_[2] = e + U * n + S * n;
    corner_[3] = e - U * n + S * n;
    const Point3D c = e + v * f;
    const float h = std::fabs(std::tan(angleDeg * kDegToRad) * f);
    corner_[4] = c - U * h - S * h;
    corner_[5] = c + U * h - S * h;
    corner_[6] = c + U * h + S * h;
    corner_[7] = c - U * h + S * h;
    calculatePlanes();
    eye_ = e;
}

void Frustum::calculateFrustum(const Point3D& e, const Point3D& v, const Point3D& R, const Point3D& P, float fovYDeg,
                               float aspect, float zNear, float zFar) {
    const float th = std::tan(fovYDeg * kDegToRad * 0.5f);
    const float dists[2] = {zNear, zFar};
    for (int k = 0; k < 2; ++k) {
        const Point3D c = e + v * dists[k];
        const float hh = th * dists[k];
        const float hw = hh * aspect;
        Point3D* q = &corner_[4 * k];
        q[0] = c - R * hw + P * hh;
        q[1] = c - R * hw - P * hh;
        q[2] = c + R * hw - P * hh;
        q[3] = c + R * hw + P * hh;
    }
    calculatePlanes();
    eye_ = e;
}

void Frustum::calculateFrustum(const matrix_t& camera, const matrix_t& projection) {
    // The camera frame looks along its negative forward row.
    matrix_t c = camera;
    c.setForward(-c.getForward());
    matrix_t pinv = projection;
    pinv.invert();
    const matrix_t m = c * pinv;
    static const float clip[4][2] = {{-1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}};
    for (int depth = 0; depth < 2; ++depth) {
        for (int i = 0; i < 4; ++i) {
            corner_[4 * depth + i] = m.multiplyNormalize(Point3D(clip[i][0], clip[i][1], static_cast<float>(depth)));
        }
    }
    calculatePlanes();
    eye_ = (corner_[1] + corner_[3]) * 0.5f;
}

bool Frustum::PointInFrustum(const Point3D& p) const {
    for (int i = 0; i < 6; ++i)
        if (!(distance(i, p) > 0.0f)) return false;
    return true;
}

Frustum::ECullResult Frustum::SphereInFrustum(const Point3D& centre, float r) const {
    bool intersecting = false;
    for (int i = 0; i < 6; ++i) {
        const float d = distance(i, centre);
        if (d < -r) return CULL_OUTSIDE;
        if (d < r) intersecting = true;
    }
    return intersecting ? CULL_INTERSECTING : CULL_INSIDE;
}

Frustum::ECullResult Frustum::AABBInFrustum(const AABB& box) const {
    const Point3D c = box.GetCenter();
    const Point3D h = (box.GetMax() - box.GetMin()) * 0.5f;
    bool intersecting = false;
    for (int i = 0; i < 6; ++i) {
        const Point4D& q = plane_[i];
        const float e = std::fabs(q.x) * h.x + std::fabs(q.y) * h.y + std::fabs(q.z) * h.z;
        const float s = distance(i, c);
        if (s + e < 0.0f) return CULL_OUTSIDE;
        if (s - e < 0.0f) intersecting = true;
    }
    return intersecting ? CULL_INTERSECTING : CULL_INSIDE;
}

bool Frustum::CubeInFrustum(const Point3D& c, float h) const {
    for (int i = 0; i < 6; ++i) {
        bool anyInside = false;
        for (int k = 0; k < 8 && !anyInside; ++k) {
            const Point3D p(c.x + ((k & 1) ? h : -h), c.y + ((k & 2) ? h : -h), c.z + ((k & 4) ? h : -h));
            if (distance(i, p) > 0.0f) anyInside = true;
        }
        if (!anyInside) return false;
    }
    return true;
}

void Frustum::calculateBoundingBox(AABB& box) const {
    box.Reset();
    for (const Point3D& p : corner_) box.ExpandBy(p);
}

void Frustum::getNearPlanePoints(Point3D* out) const {
    for (int i = 0; i < 4; ++i) out[i] = corner_[i];
}

void Frustum::getFarPlanePoints(Point3D* out) const {
    for (int i = 0; i < 4; ++i) out[i] = corner_[4 + i];
}

void Frustum::verticalSlice(float t, Frustum& a, Frustum& b) const {
    a = *this;
    b = *this;
    for (int k = 0; k < 8; k += 4) {
        const Point3D q = corner_[k + 1] + (corner_[k + 2] - corner_[k + 1]) * t;
        const Point3D r = corner_[k + 0] + (corner_[k + 3] - corner_[k + 0]) * t;
        a.corner_[k + 2] = q;
        a.corner_[k + 3] = r;
        b.corner_[k + 1] = q;
        b.corner_[k + 0] = r;
    }
    a.plane_[PLANE_RIGHT] = calculatePlaneEquation(a.corner_[2], a.corner_[3], a.corner_[7]);
    b.plane_[PLANE_LEFT] = calculatePlaneEquation(b.corner_[0], b.corner_[1], b.corner_[5]);
    a.orientPlane(PLANE_RIGHT, a.centroid());
    b.orientPlane(PLANE_LEFT, b.centroid());
    a.eye_ = (a.corner_[4] + a.corner_[6]) * 0.5f;
    b.eye_ = (b.corner_[4] + b.corner_[6]) * 0.5f;
}

void Frustum::horizontalSlice(float t, Frustum& a, Frustum& b) const {
    a = *this;
    b = *this;
    for (int k = 0; k < 8; k += 4) {
        const Point3D q = corner_[k + 0] + (corner_[k + 1] - corner_[k + 0]) * t;
        const Point3D r = corner_[k + 3] + (corner_[k + 2] - corner_[k + 3]) * t;
        a.corner_[k + 1] = q;
        a.corner_[k + 2] = r;
        b.corner_[k + 0] = q;
        b.corner_[k + 3] = r;
    }
    a.plane_[PLANE_BOTTOM] = calculatePlaneEquation(a.corner_[1], a.corner_[2], a.corner_[6]);
    b.plane_[PLANE_TOP] = calculatePlaneEquation(b.corner_[3], b.corner_[0], b.corner_[4]);
    a.orientPlane(PLANE_BOTTOM, a.centroid());
    b.orientPlane(PLANE_TOP, b.centroid());
    a.eye_ = (a.corner_[4] + a.corner_[6]) * 0.5f;
    b.eye_ = (b.corner_[4] + b.corner_[6]) * 0.5f;
}

void Frustum::slice(int nx, int ny, std::vector<Frustum>& out) const {
    out.assign(static_cast<size_t>(nx > 0 && ny > 0 ? nx * ny : 0), Frustum());
    if (nx <= 0 || ny <= 0) return;
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            Frustum& f = out[static_cast<size_t>(i + j * nx)];
            for (int k = 0; k < 8; k += 4) {
                const Point3D X = corner_[k + 3] - corner_[k + 0];
                const Point3D Y = corner_[k + 1] - corner_[k + 0];
                const Point3D base =
                    corner_[k + 0] + X * (static_cast<float>(i) / nx) + Y * (static_cast<float>(j) / ny);
                f.corner_[k + 0] = base;
                f.corner_[k + 3] = base + X / static_cast<float>(nx);
                f.corner_[k + 1] = base + Y / static_cast<float>(ny);
                f.corner_[k + 2] = base + X / static_cast<float>(nx) + Y / static_cast<float>(ny);
            }
            f.calculatePlanes();
            f.eye_ = (f.corner_[4] + f.corner_[6]) * 0.5f;
        }
    }
}
