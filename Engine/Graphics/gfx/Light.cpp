/*
 * Computes what the lights give: colour at a point for the CPU, four-float records for the
 * shaders, and an intensity that varies with the clock. The records carry the animated colour,
 * while the CPU lighting uses the plain one and asks neither the animation nor the enabled flag.
 * Point and blob lights take a new position at once. Hemisphere and cylinder lights write moves to
 * a pending pose, which commitChanges copies to the live pose before it derives direction and
 * bound; a static light commits inside the setter, a dynamic one waits for the call. All
 * animations share one random source.
 */
#include "Graphics/gfx/Light.h"

#include <cmath>
#include <cstring>

#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Graphics/gfx/LightScene.h"
#include "win32/win32_render_rand.h"

namespace {

// The curves use this value of pi as written, and 2 pi as 6.283.
constexpr float kCurvePi = 3.1415f;
constexpr float kCurveTwoPi = 6.283f;
// Maps a draw of 0 to 32767 onto 0 to 1, both ends included.
constexpr float kRandScale = 1.0f / 32767.0f;
constexpr float kMillisecondsToSeconds = 0.001f;
constexpr int kSphereSegments = 8;
constexpr int kHemisphereSegments = 16;
// Flicker: one draw in twenty dims, brightens or keeps the light.
constexpr int kFlickerResidues = 20;

// One source for the whole program: replacing it changes later phases and random curves, while
// phases already drawn stay as they are.
LightAnimation::RandomSource random_source = &crt_render_rand;

int drawRandom() { return random_source(); }

// Swings between 0 and 2 around a mean of 1, so an animated light is on average as bright as a
// steady one. The speed is in radians per second: speed 1 repeats after about 6.28 s, speed 8
// after about 0.79 s.
float curveSine(float phase, float s, float speed) { return std::sin(2.0f * kCurvePi * phase + speed * s) + 1.0f; }

float pulse(float phase, float s, float width, float frequency) {
    const float a = 2.0f * kCurvePi * phase;
    const float e = s * frequency;
    const float k = frequency / width;
    const float period = kCurveTwoPi * k;
    const float x = a * k + e + kCurvePi * width;
    // The first half of the cycle is the dark one. fmod keeps the sign of x, so a negative x is
    // dark as well.
    if (0.5f * period > std::fmod(x, period)) return 0.0f;
    return std::sin(e + a) + 1.0f;
}

float flicker() {
    // Draws anew on each call: remainder 17 halves the light, 19 raises it by half, and the other
    // eighteen leave it alone.
    switch (drawRandom() % kFlickerResidues) {
    case 17: return 0.5f;
    case 19: return 1.5f;
    default: return 1.0f;
    }
}

// Null without a current renderer, so debug drawing has to test the result before use.
AbstractPrimitives* primitives() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    return renderer ? renderer->getPrimitivesRenderer() : nullptr;
}

AABB boxAround(const Point3D& centre, float radius) {
    const Point3D r(radius, radius, radius);
    return AABB(centre - r, centre + r);
}

}  // namespace

// ---- flag words ----

float packLightFlags(bool cameraInside, bool specular) {
    // The bits are copied, not converted: both flags set give the pattern 3, a denormal near
    // 4.2e-45 and not 3.0f. The word must reach its reader unchanged, since arithmetic on it may
    // flush it to zero.
    const uint32_t bits = (cameraInside ? 1u : 0u) | (specular ? 2u : 0u);
    float word;
    std::memcpy(&word, &bits, sizeof word);
    return word;
}

void unpackLightFlags(float word, bool& cameraInside, bool& specular) {
    // Reads the pattern back the same way; a numeric cast would turn such a tiny float into 0 and
    // lose both flags.
    uint32_t bits;
    std::memcpy(&bits, &word, sizeof bits);
    cameraInside = (bits & 1u) != 0;
    specular = (bits & 2u) != 0;
}

// ---- animation ----

void LightAnimation::setRandomSource(RandomSource source) { random_source = source ? source : &crt_render_rand; }

// Takes one draw from the shared source, so creating an animation shifts the numbers that later
// draws receive.
LightAnimation::LightAnimation(AnimType type) : type_(type), phase_(static_cast<float>(drawRandom()) * kRandScale) {}

float LightAnimation::getIntensity() const { return getIntensityAt(LightScene::light_anim_time_); }

// Type 0 and types from 19 up fall to the default and leave the light steady at 1. The sine and
// pulse curves depend only on clock and phase, so they repeat exactly for the same clock; types 11
// to 13 ignore both.
float LightAnimation::getIntensityAt(float clockMs) const {
    const float s = clockMs * kMillisecondsToSeconds;
    const float p = phase_;
    switch (type_) {
    case 1: return curveSine(p, s, 1.0f);
    case 2: return curveSine(p, s, 2.0f);
    case 3: return curveSine(p, s, 4.0f);
    case 4: return curveSine(p, s, 8.0f);
    case 5: return pulse(p, s, 0.5f, 4.0f);
    case 6: return pulse(p, s, 0.5f, 8.0f);
    case 7: return pulse(p, s, 0.5f, 16.0f);
    case 8: return pulse(p, s, 1.0f, 4.0f);
    case 9: return pulse(p, s, 1.0f, 8.0f);
    case 10: return pulse(p, s, 1.0f, 16.0f);
    case 11:
    // Each call draws again, so two reads at the same clock differ and both advance the shared
    // source.
    case 12: return static_cast<float>(drawRandom()) * kRandScale;
    case 13: return flicker();
    case 14: return curveSine(p, s, 16.0f);
    case 15: return curveSine(p, s, 32.0f);
    // A slow swell times a fast ripple. Both factors reach 2, so the product runs from 0 up to at
    // most 4.
    case 16: return curveSine(p, s, 2.0f) * curveSine(p, s, 16.0f);
    case 17: return curveSine(p, s, 4.0f) * curveSine(p, s, 16.0f);
    case 18: return curveSine(p, s, 8.0f) * curveSine(p, s, 16.0f);
    default: return 1.0f;
    }
}

// ---- Light ----

void Light::poseVectors(const matrix_t& pose, eOrientationAxis axis, Point3D& direction, Point3D& up, Point3D& side) {
    // With the rows counted sideways, upward, forward, up is the row before the axis row and side
    // the row after it, wrapping round: for AXIS_UPWARD, up is sideways and side is forward.
    switch (axis) {
    case AXIS_SIDEWAYS:
        direction = pose.getSidewaysFast();
        up = pose.getForwardFast();
        side = pose.getUpwardFast();
        return;
    case AXIS_UPWARD:
        direction = pose.getUpwardFast();
        up = pose.getSidewaysFast();
        side = pose.getForwardFast();
        return;
    case AXIS_FORWARD:
        direction = pose.getForwardFast();
        up = pose.getUpwardFast();
        side = pose.getSidewaysFast();
        return;
    }
    // Reached only by a value outside the enum; direction is left alone, so the caller's earlier
    // one stays in force.
    up.zero();
    side.zero();
}

void Light::buildPoseFromDirection(matrix_t& pose, const Point3D& d, eOrientationAxis axis) {
    const Point3D u(-d.z, 0.0f, d.x);  // d x (0, 1, 0)
    // p is horizontal and at right angles to d, and q is at right angles to both. For d = (0, 0,
    // 1), u is (-1, 0, 0), p is (1, 0, 0) and q is (0, 1, 0). u shrinks to zero when d runs along
    // Y, so d needs some horizontal part for the frame to be defined.
    Point3D p = -u;
    p.normalize();
    Point3D q = u.cross(d);
    q.normalize();
    // d goes in as given, without normalizing, so its length becomes the length of the axis row.
    // The translation is not written, and an unknown axis writes nothing.
    switch (axis) {
    case AXIS_SIDEWAYS:
        pose.setSideways(d);
        pose.setUpward(p);
        pose.setForward(q);
        return;
    case AXIS_UPWARD:
        pose.setSideways(q);
        pose.setUpward(d);
        pose.setForward(p);
        return;
    case AXIS_FORWARD:
        pose.setSideways(p);
        pose.setUpward(q);
        pose.setForward(d);
        return;
    }
}

Point3D Light::radialLighting(const Point3D& lightPos, float radius, const Point3D& colour, const Point3D& p,
                              const Point3D* normal) {
    const Point3D toLight = lightPos - p;
    const float d = toLight.mag();
    // Tested before any division: with a radius of 0, any point off the light leaves here and a
    // point on it leaves at the next test, so d / radius never divides by zero.
    if (d > radius) return Point3D();
    // A point on the light itself: there is no direction to weigh by, and the
    // falloff is at its full value.
    if (d == 0.0f) return colour;
    // With radius 10 and distance 2.5 the light keeps 0.75 of its colour, and a normal at cosine
    // 0.5 brings that to 0.375. At the radius itself it is 0.
    const Point3D lit = colour * (1.0f - d / radius);
    if (!normal) return lit;
    // A cosine only if the normal has unit length; a surface turned away gets nothing rather than
    // negative light.
    const float n = normal->dot(toLight / d);
    if (n < 0.0f) return Point3D();
    return lit * n;
}

// ---- AnimatedLight ----

Point3D AnimatedLight::getColorIntensity() const {
    // For the random curves each call is a new draw, so code that needs one value for a frame must
    // keep the result.
    if (!animation_) return getColor();
    return getColor() * animation_->getIntensity();
}

// Changing from one curve to another keeps the phase, so the light stays out of step with its
// neighbours as before. Going through 0 drops the animation, and the next type draws a new phase.
void AnimatedLight::setLightIntensityAnimation(LightAnimation::AnimType type) {
    if (type == 0) {
        animation_.reset();
    } else if (animation_) {
        animation_->setType(type);
    } else {
        animation_ = std::make_unique<LightAnimation>(type);
    }
}

// ---- PointLight ----

PointLight::PointLight(const Point3D& position, float radius, const Point3D& colour, bool useSpecular)
    : position_(position),
      radius_(radius),
      colour_(colour),
      specular_(useSpecular),
      bound_(boxAround(position, radius)) {}

// A point exactly on the sphere is outside, which agrees with the falloff being 0 there.
bool PointLight::contains(const Point3D& p) const { return radius_ > (p - position_).mag(); }

Point3D PointLight::getLighting(const Point3D& position, const Point3D& normal) const {
    return radialLighting(position_, radius_, colour_, position, &normal);
}

Point3D PointLight::getLighting(const Point3D& position) const {
    return radialLighting(position_, radius_, colour_, position, nullptr);
}

void PointLight::debugDraw(const RGBA_float& enabled, const RGBA_float& bound, const RGBA_float& disabled) const {
    AbstractPrimitives* draw = primitives();
    if (!draw) return;
    draw->drawSphere(position_, getFarDistance(), isEnabled() ? enabled : disabled, kSphereSegments);
    // A bound colour with zero alpha turns the box off; the sphere is drawn for disabled lights
    // too, in their own colour.
    if (isEnabled() && bound.a > 0.0f) draw->drawAABB(bound_, bound, false);
}

// The scalars use the fourth column, beside the rows: the radius at (3, 3) and the type at (2, 3).
// getType is virtual, so a derived light that builds on this gets its own number.
matrix_t PointLight::toMatrix() const {
    matrix_t m;
    m.setTrans(position_);
    m(3, 3) = radius_;
    m.setUpward(Point3D(colour_.x, colour_.y, specular_ ? 1.0f : 0.0f));
    m(2, 3) = static_cast<float>(getType());
    return m;
}

// Appends two records and leaves earlier ones alone. Their order and count are the layout a reader
// of this type relies on, so a change here has to be matched there.
void PointLight::insertLightData(std::vector<Point4D>& records, bool cameraInside) {
    const Point3D c = getColorIntensity();
    records.emplace_back(position_.x, position_.y, position_.z, radius_);
    records.emplace_back(c.x, c.y, c.z, packLightFlags(cameraInside, specular_));
}

// The bound is rebuilt with the position, as nothing else would bring it up to date: commitChanges
// does nothing for this light.
void PointLight::setPosition(const Point3D& position) {
    position_ = position;
    bound_ = boxAround(position_, radius_);
}

void PointLight::setRadius(float radius) {
    radius_ = radius;
    bound_ = boxAround(position_, radius_);
}

// ---- VolumePointLight ----

VolumePointLight::VolumePointLight(const Point3D& position, float radius, const Point3D& colour, bool useSpecular,
                                   float density)
    : PointLight(position, radius, colour, useSpecular), density_(density) {}

matrix_t VolumePointLight::toMatrix() const {
    matrix_t m = PointLight::toMatrix();
    // This slot is free in the base matrix, so the density overwrites nothing set there.
    m(1, 3) = density_;
    return m;
}

void VolumePointLight::insertLightData(std::vector<Point4D>& records, bool cameraInside) {
    PointLight::insertLightData(records, cameraInside);
    // A third record after the point light's two, with the density in its last component.
    records.emplace_back(0.0f, 0.0f, 0.0f, density_);
}

// ---- DirectionalLight ----

DirectionalLight::DirectionalLight(const Point3D& direction, const Point3D& colour)
    : direction_(direction), colour_(colour), shadow_(std::make_unique<LightShadowData>()) {}

Point3D DirectionalLight::getLighting(const Point3D&, const Point3D& normal) const {
    // The dot product is taken without a minus sign, so direction_ points toward the light and not
    // along its rays. The place of the surface does not matter.
    const float n = direction_.dot(normal);
    return n > 0.0f ? colour_ * n : Point3D();
}

matrix_t DirectionalLight::toMatrix() const {
    matrix_t m;
    m.setForward(direction_);
    m.setUpward(colour_);
    m(2, 3) = static_cast<float>(getType());
    return m;
}

void DirectionalLight::insertLightData(std::vector<Point4D>& records, bool) {
    const Point3D c = getColorIntensity();
    records.emplace_back(direction_.x, direction_.y, direction_.z, 1.0f);
    records.emplace_back(c.x, c.y, c.z, 1.0f);
}

// ---- HemisphereLight ----

HemisphereLight::HemisphereLight(const matrix_t& pose, float radius, const Point3D& colour, bool useSpecular,
                                 eOrientationAxis axis)
    : position_(pose.getTrans()),
      radius_(radius),
      colour_(colour),
      specular_(useSpecular),
      bound_(boxAround(pose.getTrans(), radius)),
      axis_(axis),
      pose_(pose),
      pending_pose_(pose) {
    // Done in the body, once pose_ and axis_ are initialized; up and side are only needed to
    // satisfy the call.
    Point3D up, side;
    poseVectors(pose_, axis_, direction_, up, side);
}

// Tests the full sphere around the committed position, including the half behind the direction.
bool HemisphereLight::contains(const Point3D& p) const { return radius_ > (p - pose_.getTrans()).mag(); }

const Point3D& HemisphereLight::getPosition() const {
    // Refreshes the cached copy so that a reference can be returned; on a dynamic light a move
    // still pending does not show.
    position_ = pose_.getTrans();
    return position_;
}

void HemisphereLight::commitChanges() {
    // The copy comes first, since direction and bound are both derived from pose_.
    pose_ = pending_pose_;
    Point3D up, side;
    poseVectors(pose_, axis_, direction_, up, side);
    bound_ = boxAround(pose_.getTrans(), radius_);
}

Point3D HemisphereLight::getLighting(const Point3D& position, const Point3D& normal) const {
    return radialLighting(pose_.getTrans(), radius_, colour_, position, &normal);
}

Point3D HemisphereLight::getLighting(const Point3D& position) const {
    return radialLighting(pose_.getTrans(), radius_, colour_, position, nullptr);
}

void HemisphereLight::debugDraw(const RGBA_float& enabled, const RGBA_float& bound, const RGBA_float& disabled) const {
    AbstractPrimitives* draw = primitives();
    if (!draw) return;
    if (isEnabled()) draw->drawAABB(bound_, bound, false);
    Point3D direction, up, side;
    // A const method cannot write direction_, so the direction goes to a local; direction_ already
    // holds the same row from the last commit.
    poseVectors(pose_, axis_, direction, up, side);
    draw->drawHemisphere(pose_.getTrans(), direction_, up, side, radius_, isEnabled() ? enabled : disabled,
                         kHemisphereSegments);
}

void HemisphereLight::insertLightData(std::vector<Point4D>& records, bool cameraInside) {
    const Point3D& t = pose_.getTrans();
    const Point3D c = getColorIntensity();
    records.emplace_back(t.x, t.y, t.z, radius_);
    // The flag word travels with the direction here, not with the colour as in a point light.
    records.emplace_back(direction_.x, direction_.y, direction_.z, packLightFlags(cameraInside, specular_));
    records.emplace_back(c.x, c.y, c.z, 1.0f);
}

void HemisphereLight::commitIfStatic() {
    // Static lights show a change at once. Dynamic ones gather changes in the pending pose, so
    // position, direction and bound move together at commitChanges.
    if (!isDynamic()) commitChanges();
}

void HemisphereLight::setPosition(const Point3D& position) {
    // Changes the translation only, so a rotation still pending survives.
    pending_pose_.setTrans(position);
    commitIfStatic();
}

void HemisphereLight::setGlobalPose(const matrix_t& pose) {
    pending_pose_ = pose;
    commitIfStatic();
}

// ---- CylinderLight ----

CylinderLight::CylinderLight(const matrix_t& pose, float radius, float length, const Point3D& colour, bool useSpecular,
                             eOrientationAxis axis, float parameterA, float parameterB)
    : position_(pose.getTrans()),
      radius_(radius),
      length_(length),
      parameter_a_(parameterA),
      parameter_b_(parameterB),
      colour_(colour),
      specular_(useSpecular),
      pose_(pose),
      axis_(axis),
      pending_pose_(pose) {
    Point3D up, side;
    poseVectors(pose_, axis_, direction_, up, side);
    updateBound();
}

void CylinderLight::updateBound() {
    // The box runs the length along the axis and half the radius to each side.
    const float h = 0.5f * radius_;
    // Built in the light's own space. With radius 4, length 10 and AXIS_FORWARD it runs from (-2,
    // -2, 0) to (2, 2, 10), so the pose's origin lies at one end of the light and not in its
    // middle.
    Point3D mn(-h, -h, -h), mx(h, h, h);
    const int a = static_cast<int>(axis_);
    // Guards the index: with an unknown axis the box stays a cube around the origin.
    if (a >= 0 && a < 3) {
        mn[a] = 0.0f;
        mx[a] = length_;
    }
    bound_ = AABB(mn, mx);
    // Brings the local box into the world, so the committed pose must already be in place.
    bound_.Transform(pose_);
}

const Point3D& CylinderLight::getPosition() const {
    position_ = pose_.getTrans();
    return position_;
}

void CylinderLight::commitChanges() {
    pose_ = pending_pose_;
    Point3D up, side;
    poseVectors(pose_, axis_, direction_, up, side);
    updateBound();
}

// Falls off from the origin of the pose like a point light; length, direction and the two
// parameters have no part in it.
Point3D CylinderLight::getLighting(const Point3D& position, const Point3D& normal) const {
    return radialLighting(pose_.getTrans(), radius_, colour_, position, &normal);
}

Point3D CylinderLight::getLighting(const Point3D& position) const {
    return radialLighting(pose_.getTrans(), radius_, colour_, position, nullptr);
}

void CylinderLight::debugDraw(const RGBA_float& enabled, const RGBA_float&, const RGBA_float& disabled) const {
    AbstractPrimitives* draw = primitives();
    if (draw) draw->drawAABB(bound_, isEnabled() ? enabled : disabled, false);
}

matrix_t CylinderLight::toMatrix() const {
    matrix_t m;
    m.setTrans(pose_.getTrans());
    m(3, 3) = radius_;
    m.setUpward(Point3D(colour_.x, colour_.y, specular_ ? 1.0f : 0.0f));
    // The length goes to (0, 3). The direction is not part of this matrix; insertLightData passes
    // it on.
    m(0, 3) = length_;
    m(2, 3) = static_cast<float>(getType());
    return m;
}

// Appends five records: place and radius, colour and flags, direction and length, the two
// parameters, and the up vector.
void CylinderLight::insertLightData(std::vector<Point4D>& records, bool cameraInside) {
    const Point3D& t = pose_.getTrans();
    const Point3D c = getColorIntensity();
    Point3D direction, up, side;
    poseVectors(pose_, axis_, direction, up, side);
    records.emplace_back(t.x, t.y, t.z, radius_);
    records.emplace_back(c.x, c.y, c.z, packLightFlags(cameraInside, specular_));
    records.emplace_back(direction_.x, direction_.y, direction_.z, length_);
    records.emplace_back(parameter_a_, parameter_b_, 1.0f, 1.0f);
    records.emplace_back(up.x, up.y, up.z, 1.0f);
}

void CylinderLight::commitIfStatic() {
    if (!isDynamic()) commitChanges();
}

void CylinderLight::setPosition(const Point3D& position) {
    pending_pose_.setTrans(position);
    commitIfStatic();
}

void CylinderLight::setGlobalPose(const matrix_t& pose) {
    // Replaces the whole pending pose, including a position set earlier but not yet committed.
    pending_pose_ = pose;
    commitIfStatic();
}

void CylinderLight::setDirection(const Point3D& direction) {
    // Only the rotation rows change, so a pending position is kept. The row keeps the length of
    // the direction, and the bound is transformed by that pose, so pass a unit vector.
    buildPoseFromDirection(pending_pose_, direction, axis_);
    commitIfStatic();
}

// ---- AmbientBlobLight ----

AmbientBlobLight::AmbientBlobLight(const Point3D& position, float radius, const Point3D& colour)
    : position_(position), radius_(radius), colour_(colour), bound_(boxAround(position, radius)) {}

void AmbientBlobLight::setPosition(const Point3D& position) {
    position_ = position;
    bound_ = boxAround(position_, radius_);
}

bool AmbientBlobLight::contains(const Point3D& p) const { return radius_ > (p - position_).mag(); }

Point3D AmbientBlobLight::getLighting(const Point3D& position) const {
    return radialLighting(position_, radius_, colour_, position, nullptr);
}

void AmbientBlobLight::debugDraw(const RGBA_float& enabled, const RGBA_float& bound, const RGBA_float& disabled) const {
    AbstractPrimitives* draw = primitives();
    if (!draw) return;
    draw->drawSphere(position_, getFarDistance(), isEnabled() ? enabled : disabled, kSphereSegments);
    if (isEnabled()) draw->drawAABB(bound_, bound, false);
}

void AmbientBlobLight::insertLightData(std::vector<Point4D>& records, bool cameraInside) {
    const Point3D c = getColorIntensity();
    records.emplace_back(position_.x, position_.y, position_.z, radius_);
    // A blob never sets the specular bit, so the flag word tells only whether the camera is
    // inside.
    records.emplace_back(c.x, c.y, c.z, packLightFlags(cameraInside, false));
}
