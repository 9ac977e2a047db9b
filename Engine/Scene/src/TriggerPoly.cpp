/*
 * Tests actuator positions against a polygon outline seen from above, with an optional height
 * limit. The points are the source of truth and the bounds are derived from them, so every change
 * of the points ends in calculateOuterBounds. Pose and size are read from the bounds, while the
 * crossings test walks the points and takes only the height from the bounds.
 */
#include "Scene/TriggerPoly.h"

#include <algorithm>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Renderer/AbstractPrimitives.h"
#include "Scene/EventRecordChecks.h"
#include "Scene/TriggerActuator.h"

TriggerPoly::TriggerPoly() : AbstractTrigger(kTypeName) {
    setAllTriggerFlag(getDefaultFlags());
    calculateOuterBounds();
}

TriggerPoly::TriggerPoly(const std::vector<Point3D>& points) : TriggerPoly() { setPoly(points); }

Point3D TriggerPoly::getScale() { return bounds_.GetMax() - bounds_.GetMin(); }

matrix_t TriggerPoly::getMatrix() {
    matrix_t pose;
    pose.setTrans(bounds_.GetCenter());
    return pose;
}

void TriggerPoly::setMatrix(const matrix_t& matrix) {
    if (points_.empty()) return;
    // The centre lies 2.5 above the lowest point, not at the points' mean height: with the lowest
    // at y = 2 the centre is 4.5, and a matrix at y = 10 lifts every point by 5.5.
    const Point3D shift = matrix.getTrans() - bounds_.GetCenter();
    for (Point3D& p : points_) p += shift;
    calculateOuterBounds();
}

void TriggerPoly::setPoly(const std::vector<Point3D>& points) {
    points_ = points;
    calculateOuterBounds();
}

void TriggerPoly::addPoint(const Point3D& point) {
    points_.push_back(point);
    calculateOuterBounds();
}

void TriggerPoly::calculateOuterBounds() {
    if (points_.empty()) {
        bounds_ = AABB(Point3D(0.0f, 0.0f, 0.0f), Point3D(0.0f, 0.0f, 0.0f));
        return;
    }
    // Without the reset the box would still enclose points that were moved or replaced.
    bounds_.Reset();
    for (const Point3D& p : points_) bounds_.ExpandBy(p);
    // Only the lowest point sets the height: points at y = 1 and y = 9 give a prism from 1 to 6.
    bounds_.GetMax().y = bounds_.GetMin().y + kPrismHeight;
}

bool TriggerPoly::crossingsTest(const Point3D& position) const {
    if (use_height_ && (position.y > bounds_.GetMax().y || position.y < bounds_.GetMin().y)) return false;
    if (points_.empty()) return false;
    const float px = position.x;
    const float pz = position.z;
    bool inside = false;
    const size_t n = points_.size();
    // The modulo joins the last point to the first, closing the outline. A single point makes an
    // edge to itself, which is skipped as level, so nothing is inside.
    for (size_t i = 0; i < n; ++i) {
        const Point3D& a = points_[i];
        const Point3D& b = points_[(i + 1) % n];
        const float x1 = a.x, z1 = a.z, x2 = b.x, z2 = b.z;
        // The lower end of an edge is open and the upper end closed, so a ray through a vertex crosses once
        // where the outline passes from below to above.
        if (!(pz > std::min(z1, z2)) || z1 == z2 || !(pz <= std::max(z1, z2)) || !(px <= std::max(x1, x2))) continue;
        // An upright edge needs no interpolation, as px has already passed the maximum x. For the
        // edge (0, 0) to (4, 4) and pz = 1 the crossing is at x = 1: px = 0.5 flips the state, px
        // = 2 does not.
        if (x1 == x2 || px <= (pz - z1) * (x2 - x1) / (z2 - z1) + x1) inside = !inside;
    }
    return inside;
}

bool TriggerPoly::containsActuator(TriggerActuatorHolder* holder) {
    if (!holder) return false;
    // Tests the holder's copied position, not its bounding box, so an actuator may count as inside
    // while part of it sticks out.
    return crossingsTest(holder->position_);
}

bool TriggerPoly::onSerializeTrigger(ByteWriter& writer) {
    writer.writeBufferValidate(kPolyRecordName, kPolyRecordVersion);
    writer.writeInt(static_cast<uint32_t>(points_.size()));
    for (const Point3D& p : points_) writer.writePoint3D(p);
    writer.writeBool(use_height_);
    return true;
}

bool TriggerPoly::onDeserializeTrigger(ByteReader& reader) {
    if (reader.validateBuffer(kPolyRecordName, kPolyRecordVersion) != HEADER_VALID)
        return event_records::refuse(kTypeName, "not a polygon record of version 1");
    uint32_t count = 0;
    if (!event_records::readCount(reader, 12, kMaxPoints, count))
        return event_records::refuse(kTypeName, "the point count is cut, too large or more than the record holds");
    // Sized only after the count was accepted, and filled apart from the members, so a refusal
    // further down leaves the polygon and its height flag unchanged.
    std::vector<Point3D> points(count);
    for (Point3D& p : points) {
        if (!reader.readPoint3D(p)) return event_records::refuse(kTypeName, "cut short");
        if (!event_records::finite(p)) return event_records::refuse(kTypeName, "a point is not a number");
    }
    bool useHeight = false;
    if (!reader.readBool(useHeight)) return event_records::refuse(kTypeName, "cut short");
    points_.insert(points_.end(), points.begin(), points.end());
    use_height_ = useHeight;
    calculateOuterBounds();
    return true;
}

void TriggerPoly::onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                                const RGBA_float& triggeredColour) {
    if (!primitives || points_.empty()) return;
    const RGBA_float& shown = isTriggeredThisFrame() ? triggeredColour : colour;
    RGBA_float opaque = shown;
    opaque.a = 1.0f;
    for (size_t i = 0; i < points_.size(); ++i) {
        // The first point is joined to the last, so the drawn outline is closed like the tested
        // one.
        const Point3D& from = points_[i == 0 ? points_.size() - 1 : i - 1];
        primitives->drawAABBSolid(AABB(points_[i], 0.5f, 0.5f, 0.5f), RGBA_float(1.0f, 0.0f, 1.0f, 0.5f), true);
        primitives->drawLine(from, points_[i], opaque, 1.0f, false);
    }
    primitives->drawPrismSolid(points_, shown, true);
}
