/*
 * Two events that act on actuators. The first works once per start, in onStartFrameMove: it can
 * set a spawn pose, move the actuator that came with the signal and apply a force to it. The
 * second turns, frame by frame, the velocity of actuators near a curve through its points:
 * onFrameMove filters by bounds, then alignActuator finds the closest segment, blends the point
 * settings and sets the velocity. The bounds must be recalculated after the points change, as
 * getMatrix and the filter read them. Both load older record versions and keep their settings when
 * a record is refused.
 */
#include "Scene/ActuatorEvent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Renderer/AbstractPrimitives.h"
#include "Scene/AbstractTrigger.h"
#include "Scene/CatmullRom.h"
#include "Scene/EventModule.h"
#include "Scene/EventRecordChecks.h"
#include "Scene/TriggerActuator.h"

namespace {

constexpr float kPi = 3.14159265f;
// One 33-millisecond frame is the unit of the gains.
constexpr float kPerFrame = 0.030303031f;
constexpr float kMetresPerSecondFromMph = 0.44706726f;

// Approximates one over the square root: the float's bits give a first guess and one Newton step
// refines it. For 4 it gives about 0.499. The input must be above zero.
float fastInverseLength(float squared) {
    float y = 0.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &squared, 4);
    bits = 0x5F3759DFu - (bits >> 1);
    std::memcpy(&y, &bits, 4);
    return y * (1.5f - 0.5f * squared * y * y);
}

// Approximates 1 / y in the same way: for 1.5 the first guess is 0.75 and the step gives about
// 0.656.
float fastReciprocal(float y) {
    uint32_t bits = 0;
    std::memcpy(&bits, &y, 4);
    bits = 0x7F000000u - bits;
    float r = 0.0f;
    std::memcpy(&r, &bits, 4);
    return r * (2.0f - y * r);
}

float horizontalDistance(const Point3D& a, const Point3D& b) {
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

// ---- push

Point3D ActuatorEvent::forceFor(const Point3D& actuatorPosition) {
    // The direction runs from the actuator to this node, so a positive directional force pulls and
    // a negative one pushes. It is normalised with its height included: an offset of (3, 4, 0)
    // gives 0.6 on x, so a directional force of 10 and an up force of 2 give (6, 2, 0). At zero
    // distance just the up force remains.
    Point3D n = getPosition() - actuatorPosition;
    const float len2 = n.magsquared();
    if (len2 != 0.0f) n = n / std::sqrt(len2);
    return Point3D(force_directional_ * n.x, force_up_, force_directional_ * n.z);
}

void ActuatorEvent::onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) {
    (void)actuators;
    TriggerActuatorHolder* holder = info.actuator_holder_;
    if (!holder) return;
    // The event acts once per start, so it goes idle here and can take the next signal.
    setActiveFlag(false);
    if (!getScene()) return;
    TriggerActuator* actuator = holder->getActuator();
    if (!actuator) return;
    if (spawn_position_) {
        const matrix_t pose = getMatrix();
        actuator->setFixedSpawnPose(&pose);
    }
    if (move_to_pose_) {
        matrix_t pose = getMatrix();
        EventModule* module = EventModule::getInstance();
        if (EventGroundQuery* ground = module ? module->getGroundQuery() : nullptr) {
            Point3D& at = pose.getTrans();
            // The pose's own height is the starting value, in case the query writes none. A ground
            // height of 10 places the actuator at 11; without a query the pose is used as it is.
            float y = at.y;
            ground->getGroundHeight(at.x, at.z, y);
            at.y = y + 1.0f;
        }
        actuator->setActuatorMatrix(pose);
    }
    const Point3D force = forceFor(holder->position_);
    if (force.x == 0.0f && force.y == 0.0f && force.z == 0.0f) return;
    if (info.source_kind_ == SourceNodeInfo::KIND_TRIGGER && info.source_node_) {
        // The rewrite lasts for this run only: the trigger's stored flags come back at the next scene begin.
        if (auto* trigger = dynamic_cast<AbstractTrigger*>(info.source_node_)) {
            // A trigger that fires each frame would repeat the force each frame. Run flags of 9
            // hold bit 8, so they become 5 and the trigger then fires on entering.
            trigger->rewriteRunFlag(AbstractTrigger::kFlagEveryFrameInside, AbstractTrigger::kFlagOnEnter);
            trigger->rewriteRunFlag(AbstractTrigger::kFlagEveryFrameOutside, AbstractTrigger::kFlagOnLeave);
        }
    }
    actuator->setActuatorForce(force);
}

void ActuatorEvent::onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour, const RGBA_float&) {
    if (!primitives) return;
    RGBA_float opaque = colour;
    opaque.a = 1.0f;
    const matrix_t pose = getMatrix();
    primitives->drawBox(pose, Point3D(3.0f, 2.0f, 1.0f), opaque);
    const Point3D at = pose.getTrans();
    primitives->drawVector(at, pose.getSidewaysFast() * -3.0f, RGBA_float(1, 0, 0, 1), 2.0f);
    primitives->drawVector(at, pose.getUpwardFast() * 2.0f, RGBA_float(0, 1, 0, 1), 1.0f);
    primitives->drawVector(at, pose.getForwardFast(), RGBA_float(0, 0, 1, 1), 1.0f);
}

bool ActuatorEvent::onSerializeEvent(ByteWriter& writer) {
    writer.writeBufferValidate(kActuatorRecordName, kActuatorRecordVersion);
    writer.writeMatrix(getMatrix());
    writer.writeFloat(force_directional_);
    writer.writeFloat(force_up_);
    writer.writeBool(move_to_pose_);
    writer.writeBool(spawn_position_);
    return true;
}

bool ActuatorEvent::onDeserializeEvent(ByteReader& reader) {
    // Version 1 holds a name alone, 2 adds the pose and forces, 3 drops the name and adds the move
    // flag, 4 adds the spawn flag. Values an older version lacks stay as they are. All is read
    // into locals, so a refusal changes no member.
    int32_t version = 0;
    if (!event_records::readHeaderAnyVersion(reader, kActuatorRecordName, version))
        return event_records::refuse(kTypeName, "not an actuator record");
    if (version < 1 || version > kActuatorRecordVersion)
        return event_records::refuse(kTypeName, "an actuator record of another version");
    std::string discarded;
    matrix_t pose = getMatrix();
    float directional = force_directional_;
    float up = force_up_;
    bool move = move_to_pose_;
    bool spawn = spawn_position_;
    if (version <= 2 && !event_records::readBoundedString(reader, kMaxNameBytes, discarded))
        return event_records::refuse(kTypeName, "its name is cut or too long");
    if (version >= 2) {
        if (!reader.readMatrix(pose) || !reader.readFloat(directional) || !reader.readFloat(up))
            return event_records::refuse(kTypeName, "cut short");
        for (float v : pose.m) {
            if (!event_records::finite(v)) return event_records::refuse(kTypeName, "its pose is not a number");
        }
        if (!event_records::finite(directional) || !event_records::finite(up))
            return event_records::refuse(kTypeName, "a force is not a number");
    }
    if (version >= 3 && !reader.readBool(move)) return event_records::refuse(kTypeName, "cut short");
    if (version >= 4 && !reader.readBool(spawn)) return event_records::refuse(kTypeName, "cut short");
    if (version >= 2) setMatrix(pose);
    force_directional_ = directional;
    force_up_ = up;
    move_to_pose_ = move;
    spawn_position_ = spawn;
    return true;
}

// ---- alignment

matrix_t ActuatorAlignmentEvent::getMatrix() {
    // The position is not stored: it is the centre of the bounds, or the origin while they are not
    // valid.
    matrix_t pose;
    pose.setTrans(bounds_.IsValid() ? bounds_.GetCenter() : Point3D(0.0f, 0.0f, 0.0f));
    return pose;
}

void ActuatorAlignmentEvent::setMatrix(const matrix_t& matrix) {
    // Just the translation is used: a centre at x 10 and a matrix at x 15 move each point by 5.
    // Loading into a new node passes here before its points exist, and they come later with their
    // own positions.
    if (points_.empty()) return;
    const Point3D shift = matrix.getTrans() - bounds_.GetCenter();
    for (AlignmentPoint& p : points_) p.position_ += shift;
    calculateAlignmentBounds();
}

Point3D ActuatorAlignmentEvent::segmentDirection(size_t i) const {
    const size_t n = points_.size();
    // Needs two points or more, as n - 2 would wrap below zero. The last point takes the segment
    // before it: of 4 points, index 3 uses segment 2.
    const size_t s = std::min(i, n - 2);
    Point3D d = points_[s + 1].position_ - points_[s].position_;
    if (d.magsquared() != 0.0f) d.normalize();
    return d;
}

void ActuatorAlignmentEvent::getMaxExtendsFromIndex(size_t i, Point3D& left, Point3D& right) const {
    // A lone point is treated as facing along z. For a direction of (0, 0, 1) and a half width of
    // 3, left is 3 lower on x and right 3 higher.
    const Point3D d = points_.size() >= 2 ? segmentDirection(i) : Point3D(0.0f, 0.0f, 1.0f);
    Point3D perp(-d.z, 0.0f, d.x);
    perp.normalize();
    const AlignmentPoint& p = points_[i];
    left = p.position_ + perp * p.half_width_;
    right = p.position_ - perp * p.half_width_;
}

Point3D ActuatorAlignmentEvent::curvePoint(size_t i, float t) const {
    const size_t last = points_.size() - 1;
    // The neighbours are clamped to the list, so the end points repeat. t runs from 0 at point i
    // to 1 at the next.
    const size_t i0 = i == 0 ? 0 : i - 1;
    const size_t i2 = std::min(i + 1, last);
    const size_t i3 = std::min(i + 2, last);
    return catmullRom(points_[i0].position_, points_[i].position_, points_[i2].position_, points_[i3].position_, t);
}

void ActuatorAlignmentEvent::calculateAlignmentBounds() {
    bounds_.Reset();
    for (size_t i = 0; i < points_.size(); ++i) {
        const AlignmentPoint& p = points_[i];
        Point3D left, right;
        getMaxExtendsFromIndex(i, left, right);
        bounds_.ExpandBy(p.position_);
        bounds_.ExpandBy(left);
        bounds_.ExpandBy(right);
        bounds_.ExpandBy(AABB(p.position_, 2.0f * p.half_width_, 2.0f * p.half_width_, 2.0f * p.half_width_));
        if (i + 1 < points_.size()) {
            // The curve can bulge beyond the straight segment, so its middle is added with the
            // same side offsets.
            const Point3D mid = curvePoint(i, 0.5f);
            bounds_.ExpandBy(mid + (left - p.position_));
            bounds_.ExpandBy(mid + (right - p.position_));
        }
    }
}

Point3D ActuatorAlignmentEvent::getInterpFacingDir(size_t i, float t, Point3D& centre) const {
    centre = curvePoint(i, t);
    const float len2 = points_[i + 1].position_.dist2(points_[i].position_);
    const float length = fastReciprocal(fastInverseLength(len2));
    // The step in t is about one unit of distance: points 20 apart give 0.05. The result points
    // backwards along the path, from the point ahead to the centre. Points i and i + 1 must lie
    // apart, or the step has no finite length.
    const Point3D ahead = curvePoint(i, t + 1.0f / length);
    return centre - ahead;
}

size_t ActuatorAlignmentEvent::getclosestEdgeToPoint(const Point3D& q, float& t, float& distance) const {
    size_t best = 0;
    distance = 0.0f;
    t = 0.0f;
    for (size_t i = 0; i + 1 < points_.size(); ++i) {
        const Point3D a = points_[i].position_;
        const Point3D seg = points_[i + 1].position_ - a;
        const float len2 = seg.magsquared();
        // Projects the point and keeps the result on the segment: from (0, 0, 0) to (10, 0, 0), a
        // point at (4, 0, 3) gives 0.4 and a distance of 3. The projection uses height, but the
        // distance compared is horizontal.
        float s = len2 > 0.0f ? (q - a).dot(seg) / len2 : 0.0f;
        s = std::clamp(s, 0.0f, 1.0f);
        const float d = horizontalDistance(q, a + seg * s);
        if (!(distance > 0.0f) || d < distance) {
            best = i;
            t = s;
            distance = d;
        }
    }
    return best;
}

ActuatorAlignmentEvent::AlignmentPoint ActuatorAlignmentEvent::getInterpAlignmentPointInfo(size_t i, float t) const {
    const size_t a = std::min(i, points_.size() - 2);
    const AlignmentPoint& p = points_[a];
    const AlignmentPoint& q = points_[a + 1];
    auto lerp = [t](float x, float y) { return x + (y - x) * t; };
    AlignmentPoint out;
    out.negative_angle_limit_ = lerp(p.negative_angle_limit_, q.negative_angle_limit_);
    out.positive_angle_limit_ = lerp(p.positive_angle_limit_, q.positive_angle_limit_);
    out.strength_ = lerp(p.strength_, q.strength_);
    out.half_width_ = lerp(p.half_width_, q.half_width_);
    out.height_ = lerp(p.height_, q.height_);
    out.width_falloff_ = lerp(p.width_falloff_, q.width_falloff_);
    out.full_effect_speed_ = lerp(p.full_effect_speed_, q.full_effect_speed_);
    out.minimum_speed_ = lerp(p.minimum_speed_, q.minimum_speed_);
    out.target_speed_ = lerp(p.target_speed_, q.target_speed_);
    out.push_ = lerp(p.push_, q.push_);
    // The numbers above are blended, so strengths 2 and 6 at t 0.25 give 3. The position and the
    // air flag are each taken from a single point.
    out.position_ = p.position_;
    out.air_alignment_ = points_[i].air_alignment_;
    return out;
}

float ActuatorAlignmentEvent::calculateSimpleVelocityRotation(const Point3D& a, const Point3D& b) {
    Point3D u(a.x, 0.0f, a.z);
    Point3D v(b.x, 0.0f, b.z);
    u.normalize();
    v.normalize();
    const float c = u.x * v.x + u.z * v.z;
    // Rounding can put the cosine just outside -1 to 1, where acos has no result. A quarter turn
    // is then taken off, so a right angle gives 0 and 60 degrees gives about -0.52.
    const float alpha = c >= 1.0f ? 0.0f : (c <= -1.0f ? kPi : std::acos(c));
    return alpha > 0.0f ? alpha - kPi * 0.5f : 0.0001f;
}

ActuatorAlignmentEvent::AlignResult ActuatorAlignmentEvent::alignActuator(TriggerActuatorHolder* holder, float dt) {
    AlignResult result;
    TriggerActuator* actuator = holder ? holder->getActuator() : nullptr;
    if (!actuator || points_.size() < 2) return result;
    const Point3D q = holder->position_;
    const Point3D v = holder->linear_velocity_;
    float t = 0.0f, edgeDistance = 0.0f;
    const size_t i = getclosestEdgeToPoint(q, t, edgeDistance);
    // A segment of no length has no direction: its facing would be infinite and reach the car as a NaN velocity.
    if (!(points_[i + 1].position_.dist2(points_[i].position_) > kHeightEpsilon * kHeightEpsilon)) return result;
    Point3D c;
    const Point3D f = getInterpFacingDir(i, t, c);
    const AlignmentPoint p = getInterpAlignmentPointInfo(i, t);
    const float h = horizontalDistance(c, q);
    // A height other than 0 replaces the width test by a height test: with height 5 and the curve
    // at y 10, y from 10 to 15 is inside, however far to the side.
    const bool band = p.height_ != 0.0f;
    const bool inside = band ? (q.y - c.y >= 0.0f && q.y - c.y <= p.height_) : (p.half_width_ >= h);
    if (!inside) return result;
    const float speed = v.mag() * kMph;
    if (p.minimum_speed_ > 0.0f && p.minimum_speed_ > speed) return result;
    Point3D d = f;
    if (d.magsquared() != 0.0f) d.normalize();
    Point3D s(-d.z, 0.0f, d.x);
    s.normalize();
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) return result;
    const Point3D& forward = holder->matrix_.getForwardFast();
    if (forward.x * s.x + forward.z * s.z < 0.0f) return result;
    // s lies across the path, so the angle is 0 when the velocity runs along it, in either
    // direction.
    const float theta = calculateSimpleVelocityRotation(v, s);
    result.theta = theta;
    // The first factor is 2 / pi, so this is theta in degrees: -0.5236 becomes -30, which a
    // negative limit of 45 lets through.
    const float deviation = theta * 0.63661975f * 90.0f;
    const bool withinLimits =
        deviation > 0.0f ? deviation < p.positive_angle_limit_ : deviation > -p.negative_angle_limit_;
    if (!withinLimits) return result;
    const float speedFactor = p.full_effect_speed_ == 0.0f ? 1.0f : std::min(speed / p.full_effect_speed_, 1.0f);
    float widthFactor = 1.0f;
    if (p.width_falloff_ != 1.0f && p.half_width_ != 0.0f) {
        // With a half width of 10 and h at 5, a falloff of 0.5 gives a factor of 0.25; a falloff
        // of 1.5 makes w -0.25 and the factor 0.75.
        const float w = h / p.half_width_ * (1.0f - p.width_falloff_);
        widthFactor = w < 0.0f ? 1.0f - std::fabs(w) : w;
    }
    // Turning about the vertical axis keeps the speed. A frame of 33 makes dt * kPerFrame about 1,
    // so strength 0.1 and theta -0.5236 turn by about -0.052 with both factors at 1.
    Point3D turned =
        v.rotate(Point3D(0.0f, 1.0f, 0.0f), dt * kPerFrame * p.strength_ * theta * widthFactor * speedFactor * 1.0f);
    // A band of no height has no scale for the correction: skipped, so no infinity reaches the car's body.
    if (points_[i].air_alignment_ && !actuator->isActuatorOnGround() && std::fabs(p.height_) > kHeightEpsilon) {
        const float theta2 = calculateSimpleVelocityRotation(
            Point3D(turned.x * turned.x + turned.z * turned.z, 0.0f, turned.y * turned.y),
            Point3D(s.x * s.x + s.z * s.z, 0.0f, s.y * s.y));
        turned.y += dt * kPerFrame * ((q.y - c.y) / p.height_ * theta2 * 1.0f);
    }
    Point3D u = turned;
    u.normalize();
    Point3D boost(0.0f, 0.0f, 0.0f);
    if (p.target_speed_ > speed) boost = u * (dt * 0.001f * (p.target_speed_ - speed * kMetresPerSecondFromMph));
    // Boost and push act along the turned direction, with dt taken to seconds. A push of 10 over a
    // frame of 33 adds about 0.15.
    result.velocity = turned + boost + u * (dt * 0.001f * p.push_ * kMetresPerSecondFromMph);
    // Last check before the actuator is written: a result that is infinite or not a number is
    // returned without being applied.
    if (!std::isfinite(result.velocity.x) || !std::isfinite(result.velocity.y) || !std::isfinite(result.velocity.z))
        return result;
    result.aligned = true;
    actuator->setActuatorLinVel(result.velocity);
    EventModule* module = EventModule::getInstance();
    if (AbstractPrimitives* debug = module ? module->getDebugPrimitives() : nullptr) {
        std::ostringstream text;
        text << theta;
        debug->drawText2D(100.0f, 100.0f, 16, RGBA_float(0, 0, 1, 1), text.str(), "");
        debug->drawLine(c, holder->position_, RGBA_float(1, 0, 0, 1), 1.0f, false);
        debug->drawVector(holder->position_, -d, RGBA_float(0, 1, 0, 1), 1.0f);
        debug->drawVector(holder->position_, u * 2.0f, RGBA_float(1, 1, 0, 1), 1.0f);
    }
    return result;
}

void ActuatorAlignmentEvent::onScenePrep() {
    // No connection can bring a signal to an event without inputs, so it starts itself. scenePrep
    // chooses the updater before it calls this hook.
    if (getInputConnections().empty()) setActive(true, SourceNodeInfo());
}

void ActuatorAlignmentEvent::onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) {
    (void)info;
    (void)actuators;
    setLifetimeMax(-1.0f);
    calculateAlignmentBounds();
}

void ActuatorAlignmentEvent::onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) {
    (void)info;
    if (points_.size() < 2) return;
    for (TriggerActuatorHolder* holder : actuators) {
        // A cheap test on x and z that ignores height; alignActuator makes the finer one.
        if (!holder || !bounds_.Contains(holder->position_.x, holder->position_.z)) continue;
        alignActuator(holder, dt);
    }
}

void ActuatorAlignmentEvent::onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                                           const RGBA_float& activeColour) {
    if (!primitives || points_.size() < 2) return;
    const RGBA_float& shown = isActive() ? activeColour : colour;
    RGBA_float opaque = shown;
    opaque.a = 1.0f;
    for (size_t i = 0; i < points_.size(); ++i) {
        Point3D left, right;
        getMaxExtendsFromIndex(i, left, right);
        primitives->drawAABBSolid(AABB(points_[i].position_, 1.0f, 1.0f, 1.0f), shown, true);
        const Point3D dir = segmentDirection(i);
        // An angle of 90 becomes pi / 2, the same scale that alignActuator uses for the limits.
        const float toRad = (1.0f / 90.0f) * kPi * 0.5f;
        primitives->drawVector(points_[i].position_,
                               dir.rotate(Point3D(0, 1, 0), points_[i].positive_angle_limit_ * toRad) * 5.0f, opaque,
                               1.0f);
        primitives->drawVector(points_[i].position_,
                               dir.rotate(Point3D(0, 1, 0), -points_[i].negative_angle_limit_ * toRad) * 5.0f, opaque,
                               1.0f);
        if (i + 1 < points_.size()) {
            Point3D nextLeft, nextRight;
            getMaxExtendsFromIndex(i + 1, nextLeft, nextRight);
            primitives->drawPrismSolid({left, nextLeft, nextRight, right}, shown, true);
            primitives->drawLine(left, nextLeft, opaque, 1.0f, false);
            primitives->drawLine(right, nextRight, opaque, 1.0f, false);
        }
    }
}

bool ActuatorAlignmentEvent::onSerializeEvent(ByteWriter& writer) {
    writer.writeBufferValidate(kAlignmentRecordName, kAlignmentRecordVersion);
    writer.writeBool(apply_air_);
    writer.writeBool(apply_ground_);
    writer.writeInt(static_cast<uint32_t>(points_.size()));
    for (const AlignmentPoint& p : points_) {
        writer.writePoint3D(p.position_);
        writer.writeFloat(p.negative_angle_limit_);
        writer.writeFloat(p.positive_angle_limit_);
        writer.writeFloat(p.strength_);
        writer.writeFloat(p.half_width_);
        writer.writeFloat(p.full_effect_speed_);
        writer.writeFloat(p.width_falloff_);
        writer.writeFloat(p.height_);
        writer.writeFloat(p.push_);
        writer.writeBool(p.air_alignment_);
        writer.writeFloat(p.minimum_speed_);
        writer.writeFloat(p.target_speed_);
    }
    return true;
}

bool ActuatorAlignmentEvent::onDeserializeEvent(ByteReader& reader) {
    // Its destructor runs on each way out, so the bounds match the points held, whether the record
    // replaced them or was refused.
    struct Recompute {
        ActuatorAlignmentEvent* self;
        ~Recompute() { self->calculateAlignmentBounds(); }
    } recompute{this};
    int32_t version = 0;
    if (!event_records::readHeaderAnyVersion(reader, kAlignmentRecordName, version))
        return event_records::refuse(kTypeName, "not an actuator record");
    if (version < 0 || version > kAlignmentRecordVersion)
        return event_records::refuse(kTypeName, "an alignment record of another version");
    bool air = false, ground = false;
    uint32_t count = 0;
    if (!reader.readBool(air) || !reader.readBool(ground)) return event_records::refuse(kTypeName, "cut short");
    // Each version's point holds at least the position and four floats.
    if (!event_records::readCount(reader, 28, kMaxPoints, count))
        return event_records::refuse(kTypeName, "the point count is cut, too large or more than the record holds");
    std::vector<AlignmentPoint> points(count);
    for (AlignmentPoint& p : points) {
        // Version 0 holds 28 bytes a point, 1 adds three floats, 2 the push, 3 the air flag and 4
        // two speeds. What an older version lacks keeps the point type's initial value.
        bool ok = reader.readPoint3D(p.position_) && reader.readFloat(p.negative_angle_limit_) &&
                  reader.readFloat(p.positive_angle_limit_) && reader.readFloat(p.strength_) &&
                  reader.readFloat(p.half_width_);
        if (ok && version >= 1)
            ok = reader.readFloat(p.full_effect_speed_) && reader.readFloat(p.width_falloff_) &&
                 reader.readFloat(p.height_);
        if (ok && version >= 2) ok = reader.readFloat(p.push_);
        if (ok && version >= 3) ok = reader.readBool(p.air_alignment_);
        if (ok && version >= 4) ok = reader.readFloat(p.minimum_speed_) && reader.readFloat(p.target_speed_);
        if (!ok) return event_records::refuse(kTypeName, "cut short");
        for (float f : {p.negative_angle_limit_, p.positive_angle_limit_, p.strength_, p.half_width_, p.height_,
                        p.width_falloff_, p.full_effect_speed_, p.minimum_speed_, p.target_speed_, p.push_}) {
            if (!event_records::finite(f)) return event_records::refuse(kTypeName, "a point value is not a number");
        }
        if (!event_records::finite(p.position_)) return event_records::refuse(kTypeName, "a point is not a number");
    }
    // Reached once each point has passed its checks, so a refusal leaves the old points and flags.
    apply_air_ = air;
    apply_ground_ = ground;
    points_ = points;
    return true;
}
