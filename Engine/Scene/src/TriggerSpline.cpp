/*
 * Tests actuators against a tube around a Catmull-Rom curve. setPoints, also used when a record is
 * read, stores the points and has initSplineInfo derive one box per point and one around them all.
 * containsActuator first rejects by these boxes, then projects the position onto a straight
 * segment and evaluates the curve at the parameter found. Code that changes points_ must call
 * initSplineInfo afterwards, or the boxes describe the old curve.
 */
#include "Scene/TriggerSpline.h"

#include <algorithm>
#include <cmath>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Intersection.h"
#include "Renderer/AbstractPrimitives.h"
#include "Scene/CatmullRom.h"
#include "Scene/EventRecordChecks.h"
#include "Scene/TriggerActuator.h"

namespace {

// Leaves y out on purpose: a height of 0 means no vertical limit, so a box must not reject an
// actuator for being far above it.
bool containsXZ(const AABB& box, const Point3D& p) {
    return p.x >= box.GetMin().x && p.x <= box.GetMax().x && p.z >= box.GetMin().z && p.z <= box.GetMax().z;
}

}  // namespace

TriggerSpline::TriggerSpline() : AbstractTrigger(kTypeName) { setAllTriggerFlag(getDefaultFlags()); }

matrix_t TriggerSpline::getMatrix() {
    matrix_t pose;
    pose.setTrans(bounds_.GetCenter());
    return pose;
}

void TriggerSpline::setMatrix(const matrix_t& matrix) {
    (void)matrix;
    initSplineInfo();
}

void TriggerSpline::setPoints(const std::vector<TriggerSplinePoint>& points) {
    points_ = points;
    initSplineInfo();
}

TriggerSpline::TriggerSplinePoint TriggerSpline::interpolate(size_t index, float t) const {
    TriggerSplinePoint out;
    if (points_.empty()) return out;
    const size_t last = points_.size() - 1;
    // Neighbours are clamped to the list. With three points, index 2 uses points 1, 2, 2, 2, so no
    // caller needs to add extra end points.
    const size_t i1 = std::min(index, last);
    const size_t i0 = i1 == 0 ? 0 : i1 - 1;
    const size_t i2 = std::min(i1 + 1, last);
    const size_t i3 = std::min(i1 + 2, last);
    const TriggerSplinePoint& p0 = points_[i0];
    const TriggerSplinePoint& p1 = points_[i1];
    const TriggerSplinePoint& p2 = points_[i2];
    const TriggerSplinePoint& p3 = points_[i3];
    out.position_ = catmullRom(p0.position_, p1.position_, p2.position_, p3.position_, t);
    out.radius_ = catmullRom(p0.radius_, p1.radius_, p2.radius_, p3.radius_, t);
    out.height_ = catmullRom(p0.height_, p1.height_, p2.height_, p3.height_, t);
    return out;
}

// The parameter comes from the straight line between two points, so on a bend the result
// approximates the nearest curve point. index must be below points_.size(), because points_[index]
// is read here without the clamping that interpolate does.
TriggerSpline::TriggerSplinePoint TriggerSpline::getDataFromIndexToPos(size_t index, const Point3D& position) const {
    const size_t last = points_.empty() ? 0 : points_.size() - 1;
    const size_t next = std::min(index + 1, last);
    float t = 0.0f;
    Util::getLineIntersecPointDot(position, points_[index].position_, points_[next].position_, true, &t);
    return interpolate(index, t);
}

void TriggerSpline::initSplineInfo() {
    if (points_.empty()) return;
    const size_t last = points_.size() - 1;
    for (size_t i = 0; i < points_.size(); ++i) {
        TriggerSplinePoint& p = points_[i];
        const TriggerSplinePoint& next = points_[std::min(i + 1, last)];
        // The larger radius and height of both ends seed the box; the samples below then widen it
        // where the curve bows out of the straight line.
        const float r = std::max(p.radius_, next.radius_);
        const float h = std::max(p.height_, next.height_);
        p.bounds_ = AABB(p.position_, 2.0f * r, 2.0f * h, 2.0f * r);
        for (float t = 0.0f; t <= 1.0f; t += 0.1f) {
            const TriggerSplinePoint at = interpolate(i, t);
            p.bounds_.ExpandBy(AABB(at.position_, 2.0f * at.radius_, 2.0f * at.height_, 2.0f * at.radius_));
        }
    }
    bounds_.Reset();
    for (const TriggerSplinePoint& p : points_) bounds_.ExpandBy(p.bounds_);
}

bool TriggerSpline::containsActuator(TriggerActuatorHolder* holder) {
    if (!holder || points_.empty()) return false;
    const Point3D& p = holder->position_;
    if (!containsXZ(bounds_, p)) return false;
    for (size_t i = 0; i < points_.size(); ++i) {
        if (!containsXZ(points_[i].bounds_, p)) continue;
        const TriggerSplinePoint at = getDataFromIndexToPos(i, p);
        // Takes a real square root, not the fast distance of getDistanceFromTrigger, so the two
        // can disagree near the edge. A position exactly at the radius is outside. A miss moves on
        // to the next point, since neighbouring boxes overlap.
        if (!(std::sqrt(p.dist2(at.position_)) < at.radius_)) continue;
        // With the centre line at y 2 and height 3, y from 2 to 5 is inside and anything below 2
        // is not.
        if (at.height_ > 0.0f && !(p.y >= at.position_.y && p.y <= at.position_.y + at.height_)) continue;
        return true;
    }
    return false;
}

float TriggerSpline::getDistanceFromTrigger(const Point3D& point, Point3D* closest) {
    // Without points this value is returned and closest is never written, so a caller must not
    // read closest then.
    float best = 3.4028235e38f;
    for (size_t i = 0; i < points_.size(); ++i) {
        const TriggerSplinePoint at = getDataFromIndexToPos(i, point);
        const float d = point.dist(at.position_);
        if (d < best) {
            best = d;
            if (closest) *closest = at.position_;
        }
    }
    return best;
}

// Returns an offset, not a position. If two segments give trimmed offsets of length 4 and 7, the
// one of length 7 wins.
Point3D TriggerSpline::getClosestPointInTrigger(const Point3D& point) {
    Point3D longest(0.0f, 0.0f, 0.0f);
    if (!containsXZ(bounds_, point)) return longest;
    for (size_t i = 0; i < points_.size(); ++i) {
        if (!containsXZ(points_[i].bounds_, point)) continue;
        const TriggerSplinePoint at = getDataFromIndexToPos(i, point);
        Point3D offset = point - at.position_;
        Util::trimVector(offset, 1.0f, at.radius_);
        if (offset.magsquared() > longest.magsquared()) longest = offset;
    }
    return longest;
}

bool TriggerSpline::onSerializeTrigger(ByteWriter& writer) {
    writer.writeBufferValidate(kSplineRecordName, kSplineRecordVersion);
    writer.writeInt(static_cast<uint32_t>(points_.size()));
    for (const TriggerSplinePoint& p : points_) {
        writer.writePoint3D(p.position_);
        writer.writeFloat(p.radius_);
        writer.writeFloat(p.height_);
    }
    return true;
}

bool TriggerSpline::onDeserializeTrigger(ByteReader& reader) {
    int32_t version = 0;
    if (!event_records::readHeaderAnyVersion(reader, kSplineRecordName, version))
        return event_records::refuse(kTypeName, "not a spline record");
    if (version != kSplineRecordVersion) {
        // The current points stay; only their boxes are rebuilt.
        initSplineInfo();
        return event_records::refuse(kTypeName, "a spline record of another version");
    }
    uint32_t count = 0;
    // A point takes 20 bytes: three position floats, radius and height. Checking the count against
    // them comes before the allocation below.
    if (!event_records::readCount(reader, 20, kMaxPoints, count))
        return event_records::refuse(kTypeName, "the point count is cut, too large or more than the record holds");
    // Filled apart from points_, so a record refused halfway leaves the current spline whole.
    std::vector<TriggerSplinePoint> points(count);
    for (TriggerSplinePoint& p : points) {
        if (!reader.readPoint3D(p.position_) || !reader.readFloat(p.radius_) || !reader.readFloat(p.height_))
            return event_records::refuse(kTypeName, "cut short");
        if (!event_records::finite(p.position_) || !event_records::finite(p.radius_) ||
            !event_records::finite(p.height_))
            return event_records::refuse(kTypeName, "a point is not a number");
    }
    setPoints(points);
    return true;
}

void TriggerSpline::onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                                  const RGBA_float& triggeredColour) {
    if (!primitives || points_.empty()) return;
    const RGBA_float& shown = isTriggeredThisFrame() ? triggeredColour : colour;
    RGBA_float opaque = shown;
    opaque.a = 1.0f;
    for (const TriggerSplinePoint& p : points_) {
        const AABB unit(p.position_, 1.0f, 1.0f, 1.0f);
        primitives->drawAABB(unit, opaque, false);
        primitives->drawAABBSolid(unit, shown, true);
    }
    for (size_t end : {size_t(0), points_.size() - 1}) {
        const TriggerSplinePoint& p = points_[end];
        Point3D previous = p.position_ + Point3D(p.radius_, 0.0f, 0.0f);
        // The end lies just past two pi, about 6.2832, so the last line closes the circle.
        for (float a = 0.04f; a < 6.3232f; a += 0.04f) {
            const Point3D next = p.position_ + Point3D(std::cos(a) * p.radius_, 0.0f, std::sin(a) * p.radius_);
            primitives->drawLine(previous, next, opaque, 1.0f, false);
            previous = next;
        }
    }
    for (size_t i = 0; i + 1 < points_.size(); ++i) {
        const float d = std::sqrt(points_[i].position_.dist2(points_[i + 1].position_));
        if (d <= 0.1f) continue;
        // A segment 50 long gets steps of 0.02, about one unit each; one 0.5 long gets steps of
        // 0.5. The check above keeps very short segments out.
        const float step = std::min(d, 1.0f / d);
        TriggerSplinePoint a = interpolate(i, 0.0f);
        // The half step of slack keeps the final sample when the summed t lands slightly above 1,
        // and the min below holds it at the segment's end.
        for (float t = step; t <= 1.0f + step * 0.5f; t += step) {
            const TriggerSplinePoint b = interpolate(i, std::min(t, 1.0f));
            Point3D dir = b.position_ - a.position_;
            dir.y = 0.0f;
            dir.normalize();
            const Point3D side(-dir.z, 0.0f, dir.x);
            primitives->drawLine(a.position_ + side * a.radius_, b.position_ + side * b.radius_, opaque, 1.0f, false);
            primitives->drawLine(a.position_ - side * a.radius_, b.position_ - side * b.radius_, opaque, 1.0f, false);
            a = b;
        }
        for (float t = 0.0f; t <= 1.0f; t += 0.2f) {
            const TriggerSplinePoint at = interpolate(i, t);
            if (at.height_ <= 0.0f) continue;
            primitives->drawLine(at.position_, at.position_ + Point3D(0.0f, at.height_, 0.0f), shown, 1.0f, false);
        }
    }
}
