/*
 * Keeps a camera's pose, lens and frustum planes in step and answers culling, projection and
 * pose-file requests from them. The lens values feed CalculateFrustum, which builds the projection
 * and hands over to CalculateFrustumFromProjectionMatrix, which combines it with the inverted pose
 * and extracts the planes. The planes are a cache: LookAt, setFOV and setPoseFromFile leave them
 * describing the old view until one of those two runs again, while setPerspective rebuilds them
 * itself. Screen projection reads the matrices directly, so it follows a new pose at once but a
 * new field of view only after CalculateFrustum.
 */
#include "Graphics/cameras/AbstractCamera.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FileIO/Settings.h"
#include "Kernel/Log.h"

namespace {
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29577951f;
// Looking along a near-vertical up vector: the three-argument form's test.
constexpr float kParallelUpDot = 0.99f;
constexpr float kVerticalUpY = 0.9f;
// The two-argument form's test for looking almost straight up or down.
constexpr float kVerticalViewY = 0.999f;
constexpr float kPoseFileFov = 40.0f;

// Row-vector products: p x (a b) applies a, then b.
matrix_t product(const matrix_t& a, const matrix_t& b) {
    matrix_t out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[4 * r + k] * b.m[4 * k + c];
            out.m[4 * r + c] = sum;
        }
    }
    return out;
}

Point4D rowTimes(const float v[4], const matrix_t& m) {
    float r[4];
    for (int c = 0; c < 4; ++c) r[c] = v[0] * m.m[c] + v[1] * m.m[4 + c] + v[2] * m.m[8 + c] + v[3] * m.m[12 + c];
    return Point4D(r[0], r[1], r[2], r[3]);
}

bool isFinite(const matrix_t& m) {
    for (float v : m.m) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// The inverse, or false when the matrix is singular or not finite.
bool inverseOf(const matrix_t& in, matrix_t& out) {
    // The input is checked first, then the result: a singular matrix is recognised by an inverse
    // that is not finite. By then out has been written, so a caller must not use it after false.
    if (!isFinite(in)) return false;
    MatrixInverse(out, in);
    return isFinite(out);
}

// The reciprocal square root by one Newton step from the bit-pattern guess:
// the plane normalisation runs for every camera every frame.
float fastInverseSqrt(float x) {
    uint32_t bits;
    // memcpy reads the float's bits without breaking the aliasing rules, which a pointer cast
    // would do.
    std::memcpy(&bits, &x, sizeof bits);
    bits = 0x5F3759DFu - (bits >> 1);
    float y;
    std::memcpy(&y, &bits, sizeof y);
    // For x = 4 the guess is about 0.483 and this step brings it to about 0.499 instead of 0.5.
    // Plane normals therefore end up close to unit length, not exactly there.
    return y * (1.5f - 0.5f * x * y * y);
}

// One root and one division for the three parts: a camera normalises several axes a frame.
Point3D unitOrZero(const Point3D& p) {
    const float m2 = p.magsquared();
    // A zero vector is returned as it is, which avoids dividing by zero. The test is on the
    // squared length, so a vector so tiny that its square underflows to 0 also comes back
    // unchanged.
    return m2 == 0.0f ? p : p * (1.0f / std::sqrt(m2));
}

Point3D normalisedOrZero(const Point3D& p) {
    Point3D q = p;
    q.normalize();
    return q;
}

float clampedFov(float degrees, float current) {
    // NaN has to be caught first: it fails both comparisons below and would be returned as the new
    // value. Values from 0 to 0.1 pass unchanged, so -5 becomes 0.1 but 0.05 stays 0.05.
    if (std::isnan(degrees)) return current;
    if (degrees > AbstractCamera::kMaxFov) return AbstractCamera::kMaxFov;
    if (degrees < 0.0f) return AbstractCamera::kMinFov;
    return degrees;
}
}  // namespace

// Only the name is set here. The frustum starts invalid, so the AABB tests report every box as
// outside until the planes are first built.
AbstractCamera::AbstractCamera(const std::string& typeName) : type_name_(typeName) {}

void AbstractCamera::OnTrigger(PhysicTrigger&) {}
void AbstractCamera::OnContact(PhysicContact&) {}

Point3D AbstractCamera::getPosition() const { return camera_matrix_.getTrans(); }

bool AbstractCamera::getShadowCorrection(const Point3D&, const Point3D&, ShadowmapSyncEntry&) const { return false; }

void AbstractCamera::GetCameraRotationMatrix(matrix_t& out) const {
    out = camera_matrix_;
    // Only the position row is cleared; any scale in the axes stays in the result.
    out.m[12] = out.m[13] = out.m[14] = 0.0f;
}

void AbstractCamera::GetCameraTranslationMatrix(matrix_t& out) const {
    out.identity();
    out.setTrans(camera_matrix_.getTrans());
}

// These three normalise a copy, so a scaled pose gives unit axes without being changed.
// UpdateDirectionVectors is the one that writes the unit axes back.
Point3D AbstractCamera::getSideways() const { return normalisedOrZero(camera_matrix_.getSidewaysFast()); }
Point3D AbstractCamera::getUpward() const { return normalisedOrZero(camera_matrix_.getUpwardFast()); }
Point3D AbstractCamera::getForward() const { return normalisedOrZero(camera_matrix_.getForwardFast()); }

void AbstractCamera::UpdateDirectionVectors() {
    camera_matrix_.getSidewaysFast() = unitOrZero(camera_matrix_.getSidewaysFast());
    camera_matrix_.getUpwardFast() = unitOrZero(camera_matrix_.getUpwardFast());
    camera_matrix_.getForwardFast() = unitOrZero(camera_matrix_.getForwardFast());
}

void AbstractCamera::setFOV(float degrees) { fov_ = clampedFov(degrees, fov_); }

void AbstractCamera::setFOVHorizontal(float degrees) {
    if (std::isnan(degrees)) return;
    // The stored angle is vertical, so the half-angle tangent is divided by the aspect ratio. At
    // 16:9, 90 degrees across gives tan 45 = 1, then 0.5625, then about 58.7 degrees. The aspect
    // ratio in force now is used; a later change keeps the vertical angle and alters the
    // horizontal one.
    const float vertical = 2.0f * std::atan(std::tan(degrees * kDegToRad * 0.5f) / aspect_ratio_) * kRadToDeg;
    setFOV(vertical);
}

float AbstractCamera::getFOVHorizontal() const {
    return 2.0f * std::atan(std::tan(fov_ * kDegToRad * 0.5f) * aspect_ratio_) * kRadToDeg;
}

void AbstractCamera::setPerspective(float fovDegrees, float aspectRatio, float nearDistance, float farDistance) {
    // Near and far are accepted or refused as a pair, which keeps far - near above zero for the
    // divisions in CalculateFrustum. NaN fails the comparisons and is refused too.
    if (nearDistance > 0.0f && farDistance > nearDistance) {
        near_plane_ = nearDistance;
        far_plane_ = farDistance;
    }
    // The field of view must be stored before CalculateFrustum, which reads it for the projection.
    setFOV(fovDegrees);
    CalculateFrustum(aspectRatio > 0.0f ? aspectRatio : aspect_ratio_);
}

void AbstractCamera::LookAt(const Point3D& eye, const Point3D& target, const Point3D& upVector) {
    Point3D d = target - eye;
    if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) return;
    d.normalize();
    Point3D up = upVector;
    // Both limits are applied to the up vector as passed, so they correspond to angles only when
    // it has unit length.
    if (std::fabs(d.dot(up)) > kParallelUpDot && std::fabs(up.y) > kVerticalUpY) up = Point3D(-1.0f, 0.0f, 0.0f);
    Point3D s = d.cross(up);
    // An up along the view that is not near vertical gives no sideways axis:
    // the pose stays rather than collapsing.
    if (s.x == 0.0f && s.y == 0.0f && s.z == 0.0f) return;
    // The cross product's length shrinks as up nears the view direction, so it is normalised here.
    // The next cross product joins two perpendicular unit vectors and needs no such step.
    s.normalize();
    const Point3D u = s.cross(d);
    camera_matrix_.identity();
    camera_matrix_.setSideways(s);
    camera_matrix_.setUpward(u);
    // Row 2 points backwards. Looking along (0,0,-1) with up (0,1,0) gives sideways (1,0,0),
    // upward (0,1,0) and row 2 (0,0,1), the identity axes.
    camera_matrix_.setForward(-d);
    camera_matrix_.setTrans(eye);
}

void AbstractCamera::LookAt(const Point3D& eye, const Point3D& target) {
    const Point3D toTarget = target - eye;
    const float m2 = toTarget.magsquared();
    if (m2 == 0.0f) return;
    const Point3D d = toTarget * (1.0f / std::sqrt(m2));
    // The limit is reached within about 2.6 degrees of vertical, where +y would give a sideways
    // axis near zero length.
    const Point3D up = std::fabs(d.y) > kVerticalViewY ? Point3D(1.0f, 0.0f, 0.0f) : Point3D(0.0f, 1.0f, 0.0f);
    const Point3D s = unitOrZero(d.cross(up));
    const Point3D u = s.cross(d);
    // The rows normalised again as UpdateDirectionVectors does, before they are stored: the chase views
    // call this every frame, and reading the rows back from the matrix only waits on the stores.
    camera_matrix_.identity();
    camera_matrix_.setSideways(unitOrZero(s));
    camera_matrix_.setUpward(unitOrZero(u));
    camera_matrix_.setForward(unitOrZero(-d));
    camera_matrix_.setTrans(eye);
}

void AbstractCamera::CalculateFrustum(float aspectRatio) {
    aspect_ratio_ = aspectRatio;
    // The axes must be unit length before the pose is inverted below, or their scale would carry
    // over into the planes.
    UpdateDirectionVectors();
    frustum_valid_ = false;
    const float cot = 1.0f / std::tan(fov_ * kDegToRad * 0.5f);
    projection_matrix_.identity();
    projection_matrix_.m[0] = cot / aspectRatio;
    projection_matrix_.m[5] = cot;
    // Rows 2 and 3 map view depth z to z * far / (far - near) - near * far / (far - near), and
    // m[11] copies z into w. After the division by w, z = near gives 0 and z = far gives 1.
    projection_matrix_.m[10] = far_plane_ / (far_plane_ - near_plane_);
    projection_matrix_.m[11] = 1.0f;
    projection_matrix_.m[14] = -near_plane_ * far_plane_ / (far_plane_ - near_plane_);
    projection_matrix_.m[15] = 0.0f;
    CalculateFrustumFromProjectionMatrix();
}

void AbstractCamera::CalculateFrustumFromProjectionMatrix() {
    frustum_valid_ = false;
    matrix_t view;
    // On failure the previous plane values stay in place, and only the cleared flag tells that
    // they no longer match the camera.
    if (!inverseOf(camera_matrix_, view) || !isFinite(projection_matrix_)) return;
    matrix_t flipped = projection_matrix_;
    // Negating row 2 of the projection has the same effect as inverting viewFrame() instead of the
    // pose: depth becomes positive in the viewing direction.
    for (int i = 8; i < 12; ++i) flipped.m[i] = -flipped.m[i];
    const matrix_t m = product(view, flipped);
    // With row vectors, each clip coordinate is the point's dot product with one column. Sums and
    // differences of columns are therefore planes in world space; w - x, for example, is positive
    // on the inner side of the right plane.
    auto column = [&m](int k) { return Point4D(m.m[k], m.m[4 + k], m.m[8 + k], m.m[12 + k]); };
    const Point4D c0 = column(0), c1 = column(1), c2 = column(2), c3 = column(3);
    auto plus = [](const Point4D& a, const Point4D& b, float sign) {
        return Point4D(a.x + sign * b.x, a.y + sign * b.y, a.z + sign * b.z, a.w + sign * b.w);
    };
    frustum_planes_[PLANE_RIGHT] = plus(c3, c0, -1.0f);
    frustum_planes_[PLANE_LEFT] = plus(c3, c0, 1.0f);
    frustum_planes_[PLANE_BOTTOM] = plus(c3, c1, 1.0f);
    frustum_planes_[PLANE_TOP] = plus(c3, c1, -1.0f);
    frustum_planes_[PLANE_FAR] = plus(c3, c2, -1.0f);
    frustum_planes_[PLANE_NEAR] = plus(c3, c2, 1.0f);
    for (Point4D& q : frustum_planes_) {
        const float r = fastInverseSqrt(q.x * q.x + q.y * q.y + q.z * q.z);
        // w is scaled along with the normal, so distance() gives world units that the sphere tests
        // can compare with a radius.
        q = Point4D(q.x * r, q.y * r, q.z * r, q.w * r);
    }
    frustum_valid_ = true;
}

matrix_t AbstractCamera::viewFrame() const {
    matrix_t c = camera_matrix_;
    for (int i = 8; i < 11; ++i) c.m[i] = -c.m[i];
    return c;
}

Frustum AbstractCamera::getFrustum() const { return Frustum(camera_matrix_, projection_matrix_); }

bool AbstractCamera::CubeInFrustum(float x, float y, float z, float halfSize) const {
    // The cube is rejected only when all eight corners lie on or behind the same side plane. A
    // cube beyond an edge where two planes meet can therefore still pass. The valid flag is not
    // consulted.
    for (int i = PLANE_RIGHT; i <= PLANE_TOP; ++i) {
        bool anyInside = false;
        for (int corner = 0; corner < 8 && !anyInside; ++corner) {
            // The three bits of corner pick the signs: corner 5 is +x, -y, +z.
            const float cx = x + ((corner & 1) ? halfSize : -halfSize);
            const float cy = y + ((corner & 2) ? halfSize : -halfSize);
            const float cz = z + ((corner & 4) ? halfSize : -halfSize);
            anyInside = distance(i, cx, cy, cz) > 0.0f;
        }
        if (!anyInside) return false;
    }
    return true;
}

bool AbstractCamera::validate() const {
    for (int i = PLANE_RIGHT; i <= PLANE_FAR; ++i) {
        const Point4D& q = frustum_planes_[i];
        if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w)) return false;
    }
    return true;
}

void AbstractCamera::GetFrustumPoints(Point3D out[12]) const {
    static const float kCorners[4][2] = {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}};
    // Projected depth is not linear, so 0.5 is far from the middle of the view. With near 0.3 and
    // far 7000 that quad lies about 0.6 units in front of the camera.
    static const float kDepths[3] = {0.0f, 1.0f, 0.5f};
    matrix_t unproject;
    MatrixInverse(unproject, projection_matrix_);
    const matrix_t toWorld = product(unproject, viewFrame());
    for (int quad = 0; quad < 3; ++quad) {
        for (int i = 0; i < 4; ++i) {
            const float ndc[4] = {kCorners[i][0], kCorners[i][1], kDepths[quad], 1.0f};
            const Point4D r = rowTimes(ndc, toWorld);
            out[4 * quad + i] = Point3D(r.x / r.w, r.y / r.w, r.z / r.w);
        }
    }
}

void AbstractCamera::CalculateFrustumPoints(const Point3D& position, const Point3D& direction, const Point3D& sideways,
                                            const Point3D& upward, float fov, float aspectRatio, float nearDistance,
                                            float farDistance, Point3D out[8]) {
    // fov is the full vertical angle in degrees. With 90 degrees and aspect 2, the quad at
    // distance 10 has half height 10 and half width 20.
    const float t = std::tan(fov * kDegToRad / 2.0f);
    const float distances[2] = {nearDistance, farDistance};
    for (int quad = 0; quad < 2; ++quad) {
        const float h = t * distances[quad];
        const float w = h * aspectRatio;
        const Point3D c = position + direction * distances[quad];
        Point3D* q = out + 4 * quad;
        // The order starts at sideways plus upward and differs from that of GetFrustumPoints, so
        // corner indices cannot be swapped between the two.
        q[0] = c + sideways * w + upward * h;
        q[1] = c - sideways * w + upward * h;
        q[2] = c - sideways * w - upward * h;
        q[3] = c + sideways * w - upward * h;
    }
}

AABB AbstractCamera::CalculateFrustumAABB(const Point3D& position, const Point3D& direction, const Point3D& sideways,
                                          const Point3D& upward, float fov, float aspectRatio, float nearDistance,
                                          float farDistance) {
    Point3D points[8];
    CalculateFrustumPoints(position, direction, sideways, upward, fov, aspectRatio, nearDistance, farDistance, points);
    AABB box;
    for (const Point3D& p : points) box.ExpandBy(p);
    return box;
}

AABB AbstractCamera::calculateFrustumAABB(float farDistance) const {
    // The helper wants the viewing direction, hence the negated row 2. A near distance of 0
    // collapses the first quad onto the eye, so the box includes the camera position.
    const Point3D direction = normalisedOrZero(-camera_matrix_.getForwardFast());
    return CalculateFrustumAABB(getPosition(), direction, getSideways(), getUpward(), fov_, aspect_ratio_, 0.0f,
                                farDistance);
}

Point3D AbstractCamera::projectToScreen(const Point3D& world) const {
    matrix_t view;
    MatrixInverse(view, viewFrame());
    const float p[4] = {world.x, world.y, world.z, 1.0f};
    const Point4D clip = rowTimes(p, product(view, projection_matrix_));
    // With the projection from CalculateFrustum, w is the view depth. A point behind the camera
    // has a negative w and still yields coordinates, but with a depth above 1; callers can use
    // that to reject it.
    const Point3D n(clip.x / clip.w, clip.y / clip.w, clip.z / clip.w);
    // Clip y points up and screen y down, hence the flip: y = 1 lands on 0, and the centre (0, 0)
    // lands on (0.5, 0.5).
    return Point3D((n.x + 1.0f) / 2.0f, 1.0f - (n.y + 1.0f) / 2.0f, n.z);
}

Point3D AbstractCamera::unProjectFromScreen(const Point3D& screen) const {
    matrix_t unproject;
    MatrixInverse(unproject, projection_matrix_);
    // Exact reverse of the mapping in projectToScreen, so screen.z must be a projected depth and
    // not a distance.
    const float n[4] = {2.0f * screen.x - 1.0f, 2.0f * (1.0f - screen.y) - 1.0f, screen.z, 1.0f};
    const Point4D r = rowTimes(n, product(unproject, viewFrame()));
    return Point3D(r.x / r.w, r.y / r.w, r.z / r.w);
}

void AbstractCamera::setPoseFromFile(const std::string& path) {
    Settings pose;
    std::vector<std::string> includes;
    if (!pose.load(path, includes)) {
        LOG_ERROR(Log::NO_NAME, "the camera pose file " + path + " cannot be read; the camera stays where it is");
        return;
    }
    const Point3D eye(pose.getFloat("CAMERA_EYE_X", 0.0f), pose.getFloat("CAMERA_EYE_Y", 0.0f),
                      pose.getFloat("CAMERA_EYE_Z", 0.0f));
    const Point3D direction(pose.getFloat("CAMERA_TAR_X", 0.0f), pose.getFloat("CAMERA_TAR_Y", 0.0f),
                            pose.getFloat("CAMERA_TAR_Z", 0.0f));
    // The CAMERA_TAR values are a direction, not a point, so the eye is added. A zero direction
    // makes LookAt return early, and then the eye position is not taken over either, though the
    // near distance and field of view below still are.
    LookAt(eye, eye + direction);
    near_plane_ = pose.getFloat("CAMERA_NEAR", kDefaultNear);
    fov_ = pose.getFloat("CAMERA_FOV", kPoseFileFov);
}

bool AbstractCamera::savePoseToFile(const std::string& path) {
    const Point3D eye = getPosition();
    // Only the eye and viewing direction are written, so roll is lost on reloading:
    // setPoseFromFile derives the up axis afresh. CAMERA_FOV_HORIZONTAL is written but not read
    // back there.
    const Point3D direction = normalisedOrZero(-camera_matrix_.getForwardFast());
    Settings pose;
    pose.set("CAMERA_EYE_X", eye.x);
    pose.set("CAMERA_EYE_Y", eye.y);
    pose.set("CAMERA_EYE_Z", eye.z);
    pose.set("CAMERA_TAR_X", direction.x);
    pose.set("CAMERA_TAR_Y", direction.y);
    pose.set("CAMERA_TAR_Z", direction.z);
    pose.set("CAMERA_FOV", fov_);
    pose.set("CAMERA_FOV_HORIZONTAL", getFOVHorizontal());
    pose.set("CAMERA_NEAR", near_plane_);
    const bool saved = pose.save(path);
    if (!saved) LOG_ERROR(Log::NO_NAME, "the camera pose file " + path + " cannot be written");
    return saved;
}
