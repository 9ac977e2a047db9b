/*
 * Keeps a spot light's pose, cone and cookie texture, and derives from them the frustum, the
 * bounding box, the shadow matrices and the packed records for shading. Pose setters write a
 * pending pose; commitChanges makes it the live one and rebuilds what depends on it, at once for a
 * static light and on a separate call for a dynamic one. Readers such as getPosition, toMatrix and
 * insertLightData see the live pose only. Angles are held in degrees, and the outer angle is
 * measured from the axis to the edge of the cone.
 */
#include "Graphics/gfx/SpotLight.h"

#include <cmath>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/TextureLoadDesc.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Texture.h"

namespace {

// Row-vector product a then b: (a * b)(i, j) = sum over k of a(i, k) b(k, j).
matrix_t spotLightProduct(const matrix_t& a, const matrix_t& b) {
    // Summed into a separate matrix, so either factor may be overwritten with the result by the
    // caller.
    matrix_t out;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += a(i, k) * b(k, j);
            out(i, j) = s;
        }
    }
    return out;
}

// From clip space to shadow-map texture space.
matrix_t shadowBias() {
    matrix_t b;
    b(0, 0) = 0.5f;
    // Clip y points up and texture v down, hence the sign: the clip corner (-1, 1) lands on
    // texture (0, 0).
    b(1, 1) = -0.5f;
    b(3, 0) = 0.5f;
    b(3, 1) = 0.5f;
    return b;
}

AbstractPrimitives* spotLightPrimitives() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    // Null without a current renderer; debugDraw then draws nothing.
    return renderer ? renderer->getPrimitivesRenderer() : nullptr;
}

}  // namespace

SpotLight::SpotLight(const matrix_t& pose, float range, const Point3D& colour, float innerAngle, float outerAngle,
                     bool shadowCaster, bool useSpecular, bool coneVisualization, float coneVisualizationFalloff,
                     float coneIntensity, bool useTexture, const std::string& cookieTexturePath, eOrientationAxis axis)
    : range_(range),
      colour_(colour),
      inner_angle_(innerAngle),
      outer_angle_(outerAngle),
      angle_vector_(angleVector(innerAngle, outerAngle)),
      shadow_caster_(shadowCaster),
      specular_(useSpecular),
      cone_visualization_(coneVisualization),
      cone_falloff_(coneVisualizationFalloff),
      cone_intensity_(coneIntensity),
      use_texture_(useTexture),
      cookie_path_(cookieTexturePath),
      axis_(axis),
      pose_(pose),
      pending_pose_(pose) {
    Point3D up, side;
    // The order matters: the frustum needs direction_, and the bounding box is taken from the
    // frustum, which must exist by then.
    poseVectors(pose_, axis_, direction_, up, side);
    frustum_ = std::make_unique<Frustum>(pose_.getTrans(), direction_, range_, outer_angle_);
    updateBoundingBox();
    if (shadowCaster || useTexture) calculateShadowProjectionMatrix();
    if (useTexture) setCookieTexture(cookieTexturePath);
}

SpotLight::~SpotLight() = default;

// Packs the cone for shading as cos(inner), cos(outer) and the reciprocal of their difference,
// which saves a division in a falloff between the two. Inner 30 and outer 45 give 0.866, 0.707 and
// 1 / 0.159, about 6.29. A difference below kMinAngleGap skips the division and yields
// kMinAngleGap itself.
Point3D SpotLight::angleVector(float inner, float outer) {
    const float ci = std::cos(inner * kDegreesToRadians);
    const float co = std::cos(outer * kDegreesToRadians);
    const float gap = ci - co;
    return Point3D(ci, co, gap < kMinAngleGap ? kMinAngleGap : std::fabs(1.0f / gap));
}

const Point3D& SpotLight::getPosition() const {
    // Refreshes a member so that a reference can be returned; a caller holding it sees the value
    // change on a later call. A pending move does not show until it is committed.
    position_ = pose_.getTrans();
    return position_;
}

void SpotLight::updateBoundingBox() { frustum_->calculateBoundingBox(bound_); }

void SpotLight::commitChanges() {
    // The pending pose has to become the live one first, since every step below reads pose_ or
    // something derived from it.
    pose_ = pending_pose_;
    Point3D up, side;
    poseVectors(pose_, axis_, direction_, up, side);
    frustum_->calculateFrustum(pose_.getTrans(), direction_, range_, outer_angle_);
    updateBoundingBox();
    // The matrices are rebuilt only for an enabled light that casts shadows or projects a texture,
    // as nothing else makes use of the inversion and products.
    if (isEnabled() && (shadow_caster_ || use_texture_)) calculateShadowProjectionMatrix();
}

void SpotLight::calculateShadowProjectionMatrix() {
    if (!shadow_) shadow_ = std::make_unique<LightShadowData>();
    matrix_t view = pose_;
    Point3D direction, up, side;
    poseVectors(pose_, axis_, direction, up, side);
    const int axis = static_cast<int>(axis_);
    if (axis >= 0 && axis < 3) {
        // The view's forward vector points backwards, against the light's direction, as in a
        // camera that looks along its negative forward axis.
        const Point3D f = -direction;
        view.setForward(f);
        // The reference vector must not be parallel to f, or the cross product vanishes. The
        // upward axis therefore takes the pose's sideways vector, and the other two axes take its
        // upward vector.
        Point3D sideways = axis == AXIS_UPWARD ? f.cross(pose_.getSidewaysFast()) : pose_.getUpwardFast().cross(f);
        sideways.normalize();
        Point3D upward = sideways.cross(f);
        upward.normalize();
        view.setSideways(sideways);
        view.setUpward(upward);
    }
    shadow_->view_pose_ = view;

    matrix_t projection;
    // The outer angle is half the cone, so it is doubled: 30 degrees gives a field of view of 60.
    // The range serves as the far plane, and the aspect of 1 suits a round cone.
    projection.makePerspective(2.0f * outer_angle_ * kDegreesToRadians, 1.0f, kShadowNear, range_);
    matrix_t inverseView = view;
    inverseView.invert();
    // Takes a world point through the light's view and projection to texture space. It must be
    // computed before the sign changes below, which are meant for drawing the map only.
    shadow_->texture_matrix_ = spotLightProduct(spotLightProduct(inverseView, projection), shadowBias());
    // The shadow map is drawn mirrored in x and y.
    for (int c = 0; c < 4; ++c) {
        // With row vectors, rows 0 and 1 weight the view's x and y, so negating them turns clip
        // (0.5, 0.25) into (-0.5, -0.25) and leaves depth alone.
        projection(0, c) = -projection(0, c);
        projection(1, c) = -projection(1, c);
    }
    shadow_->projection_ = projection;
}

Point3D SpotLight::getLighting(const Point3D& position, const Point3D& normal) const {
    // Only position, range and colour are passed on, not the direction or the angles, so the cone
    // does not narrow the result. The other overload passes null to leave out the normal.
    return radialLighting(pose_.getTrans(), range_, colour_, position, &normal);
}

Point3D SpotLight::getLighting(const Point3D& position) const {
    return radialLighting(pose_.getTrans(), range_, colour_, position, nullptr);
}

void SpotLight::debugDraw(const RGBA_float& enabled, const RGBA_float& bound, const RGBA_float& disabled) const {
    AbstractPrimitives* draw = spotLightPrimitives();
    if (!draw) return;
    Point3D nearCorners[4], farCorners[4];
    frustum_->getNearPlanePoints(nearCorners);
    frustum_->getFarPlanePoints(farCorners);
    if (isEnabled()) {
        draw->drawFrustum(nearCorners, farCorners, enabled);
        draw->drawAABB(bound_, bound, false);
    } else {
        draw->drawFrustum(nearCorners, farCorners, disabled);
    }
}

matrix_t SpotLight::toMatrix() const {
    // A container for light parameters, not a transform: the vectors hold position, direction,
    // cone cosines and colour, while the fourth column carries range, type, and the shadow and
    // specular flags.
    matrix_t m;
    m.setTrans(pose_.getTrans());
    m(3, 3) = range_;
    m.setForward(direction_);
    m(2, 3) = static_cast<float>(getType());
    m.setSideways(angle_vector_);
    m(0, 3) = shadow_caster_ ? 1.0f : 0.0f;
    m.setUpward(colour_);
    m(1, 3) = specular_ ? 1.0f : 0.0f;
    return m;
}

void SpotLight::insertLightData(std::vector<Point4D>& records, bool cameraInside) {
    const Point3D& t = pose_.getTrans();
    const Point3D c = getColorIntensity();
    const Point3D up = getUpward();
    const Point3D side = getSideways();
    // Appends six records in a fixed order that the reader has to match: position and range,
    // direction, cone and shadow flag, colour and flags, up and outer angle, side and
    // cone-visualisation flag.
    records.emplace_back(t.x, t.y, t.z, range_);
    records.emplace_back(direction_.x, direction_.y, direction_.z, 0.0f);
    records.emplace_back(angle_vector_.x, angle_vector_.y, angle_vector_.z, shadow_caster_ ? 1.0f : 0.0f);
    records.emplace_back(c.x, c.y, c.z, packLightFlags(cameraInside, specular_));
    records.emplace_back(up.x, up.y, up.z, outer_angle_);
    records.emplace_back(side.x, side.y, side.z, cone_visualization_ ? 1.0f : 0.0f);
}

void SpotLight::insertConeLightData(std::vector<Point4D>& records) const {
    // One record, with the falloff halved: a cone_falloff_ of 3 is written as 1.5.
    records.emplace_back(cone_intensity_, cone_falloff_ * 0.5f, outer_angle_, high_res_cone_ ? 1.0f : 0.0f);
}

Point3D SpotLight::getUpward() const {
    Point3D direction, up, side;
    // Derived afresh on each call from the live pose and the axis, so there is no stored copy to
    // keep in step.
    poseVectors(pose_, axis_, direction, up, side);
    return up;
}

Point3D SpotLight::getSideways() const {
    Point3D direction, up, side;
    poseVectors(pose_, axis_, direction, up, side);
    return side;
}

void SpotLight::commitIfStatic() {
    // A dynamic light keeps its changes pending, so several setters cost one rebuild when
    // commitChanges is called.
    if (!isDynamic()) commitChanges();
}

void SpotLight::setPosition(const Point3D& position) {
    pending_pose_.setTrans(position);
    commitIfStatic();
}

void SpotLight::setGlobalPose(const matrix_t& pose) {
    pending_pose_ = pose;
    commitIfStatic();
}

void SpotLight::setDirection(const Point3D& direction) {
    buildPoseFromDirection(pending_pose_, direction, axis_);
    commitIfStatic();
}

void SpotLight::setLightTarget(const Point3D& position, const Point3D& target) {
    // The two points must differ, otherwise there is no direction to normalise.
    Point3D d = target - position;
    d.normalize();
    buildPoseFromDirection(pending_pose_, d, axis_);
    // Set after the rotation is built, so the pose ends at position whatever the build wrote
    // there.
    pending_pose_.setTrans(position);
    commitIfStatic();
}

void SpotLight::setRange(float range) {
    // Unlike the pose, the range has no pending copy: getLighting uses the new value at once,
    // while a dynamic light's frustum and box follow at the next commit. The same holds for the
    // angles.
    range_ = range;
    commitIfStatic();
}

void SpotLight::setAngles(float inner, float outer) {
    inner_angle_ = inner;
    outer_angle_ = outer;
    angle_vector_ = angleVector(inner, outer);
    commitIfStatic();
}

void SpotLight::setOrientationAxis(eOrientationAxis axis) {
    axis_ = axis;
    setDirectionFromGlobalPose();
}

void SpotLight::setDirectionFromGlobalPose() {
    Point3D up, side;
    // Reads the live pose, not the pending one, and refreshes direction_ alone; the frustum
    // follows with the next commit.
    poseVectors(pose_, axis_, direction_, up, side);
}

void SpotLight::setShadowCaster(bool caster) {
    shadow_caster_ = caster;
    // Only creates the storage; calculateShadowProjectionMatrix fills in the matrices. Switching
    // the caster off keeps it for later use.
    if (caster && !shadow_) shadow_ = std::make_unique<LightShadowData>();
}

bool SpotLight::isPlainMediaRelativePath(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
    // A colon can introduce a drive letter, and an embedded null would cut the name short in calls
    // that take a C string.
    if (path.find(':') != std::string::npos || path.find('\0') != std::string::npos) return false;
    // No component may climb out of the media folder, with either separator.
    size_t start = 0;
    // Checks whole components: "a/../b" is refused at its second one, while "a/..b" passes. The <=
    // lets an empty last component, as in "a/", go through the loop; compare accepts a start equal
    // to the size.
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

void SpotLight::setCookieTexture(const std::string& path) {
    // The path is remembered even when it is refused or fails to load.
    cookie_path_ = path;
    if (!isPlainMediaRelativePath(path)) {
        LOG_ERROR(Log::NO_NAME, "spot light cookie texture \"" + path +
                                    "\" is not a plain name inside the media folder; no cookie is loaded");
        cookie_ = nullptr;
        return;
    }
    ResourceEngine* resources = ResourceEngine::getInstance();
    ref_ptr<Texture> loaded;
    if (resources) loaded = resources->loadTexture(IO_MEDIA_PREFIX + path, TextureLoadDesc());
    // A failed load, or a missing resource engine, replaces any earlier cookie with null.
    // use_texture_ is only ever switched on here, not off.
    cookie_ = loaded;
    if (cookie_) use_texture_ = true;
}

void SpotLight::setCookieTexture(ref_ptr<Texture> texture) {
    // cookie_path_ is left as it was, so it need not name this texture.
    cookie_ = texture;
    if (cookie_) use_texture_ = true;
}

ref_ptr<Texture> SpotLight::getCookieTexture() const { return cookie_; }
