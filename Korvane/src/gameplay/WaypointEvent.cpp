/*
 * Moves an asset instance along a Catmull-Rom path through waypoints while the event node is
 * active. Scene preparation measures the segments and creates the asset, activation enables it at
 * the path's start, and each frame adds to a travelled distance that is turned into a segment, a
 * fraction and then a pose. The segment lengths serve all of these steps and are guarded by
 * lengths_valid_, which must be cleared when the waypoints change. In step mode step_counter_
 * limits how far along the path the asset may go. Ending the scene gives the asset back to the
 * scene that made it.
 */
#include "Korvane/gameplay/WaypointEvent.h"

#include <algorithm>
#include <cmath>

#include "Asset/AssetInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Physic/PhysicContact.h"
#include "Renderer/AbstractPrimitives.h"
#include "Korvane/components/NodeAssetSource.h"
#include "Scene/CatmullRom.h"
#include "Scene/EventRecordChecks.h"

namespace {

constexpr float kDegToRad = 0.017453292f;

bool finiteWaypoint(const WaypointEvent::WaypointData& w) {
    return event_records::finite(w.position_) && event_records::finite(w.pivot_) &&
           event_records::finite(w.rotation_x_) && event_records::finite(w.rotation_y_) &&
           event_records::finite(w.rotation_z_) && event_records::finite(w.speed_) &&
           event_records::finite(w.segment_length_);
}

}  // namespace

WaypointEvent::~WaypointEvent() { releaseAssets(false); }

// Maps a neighbour index into the list. With four waypoints, -1 becomes 3 and 4 becomes 0 on a
// looped path, while an open path clamps them to 0 and 3. The inner "+ n" is needed because %
// keeps the sign of a negative index. There must be at least one waypoint.
int32_t WaypointEvent::wrap(int32_t i) const {
    const int32_t n = static_cast<int32_t>(waypoints_.size());
    if (looped_) return ((i % n) + n) % n;
    return std::clamp(i, 0, n - 1);
}

// Segment i runs from waypoint i to i + 1, and the waypoints on either side shape the curve; at
// the ends of an open path the end waypoint stands in for the missing neighbour. Angles are
// blended as plain numbers, so a change from 350 to 10 degrees runs down through 180.
WaypointEvent::WaypointData WaypointEvent::interpolate(int32_t i, float t) const {
    const WaypointData& p0 = waypoints_[static_cast<size_t>(wrap(i - 1))];
    const WaypointData& p1 = waypoints_[static_cast<size_t>(wrap(i))];
    const WaypointData& p2 = waypoints_[static_cast<size_t>(wrap(i + 1))];
    const WaypointData& p3 = waypoints_[static_cast<size_t>(wrap(i + 2))];
    WaypointData out;
    out.position_ = catmullRom(p0.position_, p1.position_, p2.position_, p3.position_, t);
    out.rotation_x_ = catmullRom(p0.rotation_x_, p1.rotation_x_, p2.rotation_x_, p3.rotation_x_, t);
    out.rotation_y_ = catmullRom(p0.rotation_y_, p1.rotation_y_, p2.rotation_y_, p3.rotation_y_, t);
    out.rotation_z_ = catmullRom(p0.rotation_z_, p1.rotation_z_, p2.rotation_z_, p3.rotation_z_, t);
    out.speed_ = catmullRom(p0.speed_, p1.speed_, p2.speed_, p3.speed_, t);
    out.segment_length_ = 0.0f;
    // The pivot is not blended: the whole segment uses that of its end waypoint.
    out.pivot_ = p2.pivot_;
    return out;
}

void WaypointEvent::setWaypoints(const std::vector<WaypointData>& waypoints) {
    waypoints_ = waypoints;
    // The next initWapoints call measures the new path; until then the segment lengths are those
    // that came with the given data.
    lengths_valid_ = false;
    calcBounds();
    setActiveFlag(false);
}

void WaypointEvent::calcBounds() {
    if (waypoints_.empty()) return;
    const Point3D first = waypoints_[0].position_;
    // Starting 0.1 to each side of the first waypoint keeps the box from being flat when the
    // waypoints share a plane or a point. The node itself is then moved to the centre of the box.
    bounds_ = AABB(first - Point3D(0.1f, 0.1f, 0.1f), first + Point3D(0.1f, 0.1f, 0.1f));
    for (const WaypointData& w : waypoints_) bounds_.ExpandBy(w.position_);
    setPosition(bounds_.GetCenter());
}

bool WaypointEvent::initWapoints() {
    // A path needs two waypoints to have a segment. Callers rely on this check before they read
    // waypoints_[0].
    if (waypoints_.size() < 2) return false;
    if (lengths_valid_) return true;
    total_length_ = 0.0f;
    const int32_t n = static_cast<int32_t>(waypoints_.size());
    for (int32_t i = 0; i < n; ++i) {
        // On an open path the last waypoint is its own successor, so its distance and length are
        // 0. A looped path measures the closing segment back to the first.
        const int32_t next = looped_ ? (i + 1) % n : std::min(i + 1, n - 1);
        const float d =
            waypoints_[static_cast<size_t>(i)].position_.dist(waypoints_[static_cast<size_t>(next)].position_);
        float length = 0.0f;
        // A segment of no length has nothing to measure, and its step would divide by zero.
        if (d > kShortestSegment && std::isfinite(d)) {
            // A tenth of a unit per step, but at most kMaxSteps steps: a far-flung waypoint must not stall the load.
            const float step = std::max(1.0f - (d - 0.1f) / d, 1.0f / static_cast<float>(kMaxSteps));
            for (float s = 0.0f; s < 1.0f; s += step) {
                // The end is capped at 1 so that the last chord does not run past the segment.
                length += interpolate(i, s).position_.dist(interpolate(i, std::min(s + step, 1.0f)).position_);
            }
        }
        waypoints_[static_cast<size_t>(i)].segment_length_ = std::isfinite(length) ? length : 0.0f;
        total_length_ += waypoints_[static_cast<size_t>(i)].segment_length_;
    }
    return true;
}

// Finds the segment that holds a travelled distance. With lengths 4 and 6, distance 7 gives index
// 1 and fraction (7 - 4) / 6 = 0.5, while distance 4 still belongs to index 0 with fraction 1. A
// distance of 0 or one beyond the last segment gives -1.
int32_t WaypointEvent::getIndexAndPercFromTime(float distance, float& fraction) const {
    float sum = 0.0f;
    for (size_t i = 0; i < waypoints_.size(); ++i) {
        const float length = waypoints_[i].segment_length_;
        // A segment of length 0 can never meet both conditions, so the division below never has a
        // zero divisor.
        if (sum < distance && distance <= sum + length) {
            fraction = (distance - sum) / length;
            return static_cast<int32_t>(i);
        }
        sum += length;
    }
    return -1;
}

// Builds the pose at fraction f of segment i. On a segment that is too short, or where no
// direction can be found, it returns with pose and speed untouched, so callers must set both
// beforehand.
void WaypointEvent::getInterpPoseFromPerc(int32_t i, float f, matrix_t& pose, float& speed) const {
    const float length = waypoints_[static_cast<size_t>(i)].segment_length_;
    if (!(length > kShortestSegment)) return;
    const float step = 1.0f - (length - 0.1f) / length;
    // The direction comes from two points about 0.1 units apart. For length 5 the step is 0.02: f
    // = 0.5 compares 0.5 with 0.48, while f = 0 has nothing behind it and compares 0.02 with 0.
    const WaypointData a = interpolate(i, f <= 0.0f ? f + step : f);
    const WaypointData b = interpolate(i, f - step < 0.0f ? 0.0f : f - step);
    if (a.position_.x == b.position_.x && a.position_.y == b.position_.y && a.position_.z == b.position_.z) return;
    // This points from the newer sample to the older one, so the sideways axis faces against the
    // direction of travel.
    Point3D sideways = b.position_ - a.position_;
    sideways.normalize();
    Point3D up(0.0f, 1.0f, 0.0f);
    // On a nearly vertical path the cross product with the world's up would shrink towards zero,
    // so the up axis of the incoming pose is used instead.
    if (std::fabs(sideways.y) > 0.9999f) up = pose.getUpward();
    Point3D forward = sideways.cross(up);
    forward.normalize();
    Point3D upward = forward.cross(sideways);
    upward.normalize();
    pose.setForward(forward);
    pose.setSideways(sideways);
    pose.setUpward(upward);
    pose.setTrans(a.position_);
    speed = a.speed_;
    // The waypoint's turn about its pivot, in the pose's own frame.
    matrix_t r1, r;
    MatrixMultiply(r1, MatrixRotateX(a.rotation_x_ * kDegToRad), MatrixRotateY(a.rotation_y_ * kDegToRad));
    MatrixMultiply(r, r1, MatrixRotateZ(a.rotation_z_ * kDegToRad));
    // Wrapping the turn between the orientation and its inverse makes it act about the pose's own
    // axes. The translation is removed first so that it does not enter the product.
    matrix_t m0 = pose;
    m0.setTrans(Point3D(0.0f, 0.0f, 0.0f));
    matrix_t inverse, c, turned;
    MatrixInverse(inverse, m0);
    MatrixMultiply(c, m0, r);
    MatrixMultiply(turned, c, inverse);
    // The pivot is an offset along the world axes from the path position. With a zero pivot the
    // turn changes the orientation and leaves the position alone.
    const Point3D q = a.pivot_ + pose.getTrans();
    matrix_t to, back, step1, step2, result;
    to.setTrans(q);
    back.setTrans(-q);
    MatrixMultiply(step1, to, turned);
    MatrixMultiply(step2, step1, back);
    MatrixMultiply(result, step2, pose);
    pose = result;
}

bool WaypointEvent::setInput(SourceNodeInfo& info, int input, float value, bool fromConnection) {
    const bool result = AbstractEvent::setInput(info, input, value, fromConnection);
    // Counts inputs for step mode, after the base class has had its chance to change the active
    // state. With four waypoints the counter stops at 5, the value onEndFrameMove needs to see the
    // path as finished.
    if (isActive() && step_counter_ <= static_cast<int32_t>(waypoints_.size())) ++step_counter_;
    return result;
}

// Creates the asset at the first waypoint, so the waypoint count must have been checked already.
// The type name only decides whether an asset is wanted; the instance is made from
// asset_definition_path_.
bool WaypointEvent::initAsset() {
    NodeAssetSource* source = NodeAssetSource::find();
    if (!source) return false;
    if (asset_type_name_.empty()) {
        setActiveFlag(false);
        return false;
    }
    std::replace(asset_type_name_.begin(), asset_type_name_.end(), '\\', '/');
    AssetInstanceDesc desc;
    desc.pose_.identity();
    desc.pose_.setTrans(waypoints_[0].position_);
    ref_ptr<AssetInstance> instance = source->createNodeAssetInstance(asset_definition_path_, desc);
    if (!instance) {
        LOG_ERROR(Log::GAMEPLAY, "WaypointEvent: no asset instance of \"" + asset_definition_path_ + "\"");
        return false;
    }
    instance->raiseFlag(8);
    instance->raiseFlag(16);
    instance->load();
    // The asset stays disabled until onStartFrameMove enables it.
    instance->setEnabled(false, true);
    ref_ptr<WaypointObj> object(new WaypointObj());
    object->asset_ = instance;
    objects_.push_back(object);
    // Remembered so that releaseAssets can tell whether the current scene is still the one that
    // made the asset.
    asset_scene_ = source->getNodeAssetScene();
    return true;
}

void WaypointEvent::onScenePrep() {
    if (!initWapoints()) {
        setActiveFlag(false);
        return;
    }
    // Preparation also runs on a restart, and this keeps it from creating a second asset.
    if (!objects_.empty()) return;
    if (!initAsset()) setActiveFlag(false);
}

void WaypointEvent::resetAssetTimings() {
    for (const ref_ptr<WaypointObj>& object : objects_) {
        object->path_distance_ = 0.0f;
        if (object->asset_) object->asset_->setEnabled(false, true);
    }
}

void WaypointEvent::onSceneBegin() {
    step_counter_ = 0;
    if (isActive()) resetAssetTimings();
    // A node without input connections starts by itself; one with connections waits for an input.
    setActive(getInputConnections().empty(), SourceNodeInfo());
}

void WaypointEvent::onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) {
    (void)actuators;
    if (info.source_kind_ == SourceNodeInfo::KIND_RESTART) {
        // A restart measures the path anew even if the stored lengths were marked valid.
        lengths_valid_ = false;
        onScenePrep();
    }
    if (objects_.empty()) {
        setActiveFlag(false);
        return;
    }
    // Above 1 the path is already under way, so a further step must not put the asset back at the
    // start.
    if (step_counter_ > 1) return;
    WaypointObj& object = *objects_[0];
    if (!object.asset_) return;
    PhysicTrigger none;
    object.asset_->notifyTrigger(none);
    object.asset_->setEnabled(true, true);
    matrix_t pose;
    // The position is set first because getInterpPoseFromPerc may leave the pose as it is. The
    // speed it returns is not used: the asset sets off at the first waypoint's own speed.
    pose.setTrans(waypoints_[0].position_);
    float speed = object.speed_;
    getInterpPoseFromPerc(0, 0.0f, pose, speed);
    object.asset_->setPose(pose, 4);
    object.speed_ = waypoints_[0].speed_;
}

void WaypointEvent::onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) {
    (void)info;
    (void)actuators;
    for (const ref_ptr<WaypointObj>& object : objects_) {
        // dt is in milliseconds: 20 ms at speed 5 advances 0.1 units. The speed is the one found
        // on the path in the previous frame.
        const float advance = dt * 0.001f * object->speed_;
        object->path_distance_ += advance;
        // Taking the advance back holds the asset in place. With step_counter_ at 2, segment 0 is
        // travelled because 0 + 1 < 2; once the asset is in segment 1 it waits just past that
        // waypoint until the next input.
        if (step_ && current_waypoint_ + 1 >= step_counter_) object->path_distance_ -= advance;
        // Subtracting the length instead of setting 0 keeps the overshoot: on a path of 10, a
        // distance of 10.2 continues at 0.2.
        if (looped_ && object->path_distance_ > total_length_) object->path_distance_ -= total_length_;
        if (!object->asset_) continue;
        matrix_t pose = object->asset_->getPose();
        float fraction = 0.0f;
        const int32_t index = getIndexAndPercFromTime(object->path_distance_, fraction);
        current_waypoint_ = index;
        float speed = 1.0f;
        // Past the end of an open path the node goes inactive and the asset keeps its last pose.
        if (index == -1) {
            setActiveFlag(false);
        } else {
            getInterpPoseFromPerc(index, fraction, pose, speed);
        }
        object->asset_->setPose(pose, 0);
        object->speed_ = speed;
    }
}

void WaypointEvent::onEndFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) {
    (void)actuators;
    if (info.source_kind_ == SourceNodeInfo::KIND_RESTART) {
        current_waypoint_ = -1;
        step_counter_ = 0;
    }
    // In step mode the progress outlives a deactivation until the counter has passed the waypoint
    // count, so the next input carries on from where the asset stands.
    if (step_ && step_counter_ < static_cast<int32_t>(waypoints_.size()) + 1) return;
    step_counter_ = 0;
    current_waypoint_ = -1;
    resetAssetTimings();
}

// Clearing the list makes a second call do nothing, as when the destructor runs after onSceneEnd.
// If the scene is gone or is another one, only the reference held here is dropped.
void WaypointEvent::releaseAssets(bool placeAtStart) {
    NodeAssetSource* source = NodeAssetSource::find();
    // Only the scene that made the asset deletes it, and only while its manager still runs.
    AssetInstanceScene* scene = source ? source->getNodeAssetScene() : nullptr;
    for (const ref_ptr<WaypointObj>& object : objects_) {
        if (!object->asset_) continue;
        if (placeAtStart && !waypoints_.empty()) {
            matrix_t pose;
            pose.setTrans(waypoints_[0].position_);
            object->asset_->setPose(pose, 0);
        }
        if (scene && scene == asset_scene_) scene->deleteAssetInstance(object->asset_);
        object->asset_ = nullptr;
    }
    objects_.clear();
    asset_scene_ = nullptr;
}

void WaypointEvent::onSceneEnd() { releaseAssets(true); }

void WaypointEvent::onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                                  const RGBA_float& activeColour) {
    if (!primitives || waypoints_.size() < 2) return;
    RGBA_float solid = isActive() ? activeColour : colour;
    solid.a = 0.4f;
    RGBA_float wire = solid;
    wire.a = 1.0f;
    const int32_t n = static_cast<int32_t>(waypoints_.size());
    for (int32_t i = 0; i < n; ++i) {
        const Point3D& at = waypoints_[static_cast<size_t>(i)].position_;
        const Point3D& next = waypoints_[static_cast<size_t>(wrap(i + 1))].position_;
        const float d = at.dist(next);
        // The last waypoint of an open path is its own successor, so it is skipped here and gets
        // no box.
        if (d <= 0.1f) continue;
        const AABB box(at, 0.5f, 0.5f, 0.5f);
        if (i == 0) {
            primitives->drawAABBSolid(box, RGBA_float(1, 1, 0, 0.4f), true);
            primitives->drawAABB(box, RGBA_float(1, 1, 0, 1), false);
            primitives->drawVector(at, (next - at).getNormalized() * 2.0f, RGBA_float(1, 1, 0, 1), 1.0f);
        } else {
            primitives->drawAABBSolid(box, solid, true);
            primitives->drawAABB(box, wire, false);
        }
        // A distance of 5 gives a step of 0.02, about fifty lines. Below roughly 0.32 the distance
        // itself is the smaller value: 0.2 gives a step of 0.2 rather than 0.5.
        const float step = std::min(d, 0.1f / d);
        Point3D previous = interpolate(i, 0.0f).position_;
        for (float t = step; t <= 1.0f; t += step) {
            const Point3D point = interpolate(i, t).position_;
            primitives->drawLine(previous, point, wire, 1.0f, false);
            previous = point;
        }
    }
}

bool WaypointEvent::onSerializeEvent(ByteWriter& writer) {
    // Forces a new measurement so that the lengths written belong to the current waypoints and
    // loop setting. With fewer than two waypoints nothing is measured and the values held are
    // written.
    lengths_valid_ = false;
    initWapoints();
    writer.writeBufferValidate(kWaypointRecordName, kWaypointRecordVersion);
    writer.writeBool(step_);
    writer.writeBool(looped_);
    writer.writeString(asset_definition_path_);
    writer.writeString(asset_type_name_);
    writer.writeInt(static_cast<uint32_t>(waypoints_.size()));
    for (const WaypointData& w : waypoints_) {
        writer.writePoint3D(w.position_);
        // The angles go out in the order z, y, x, and onDeserializeEvent reads them in the same
        // order.
        writer.writeFloat(w.rotation_z_);
        writer.writeFloat(w.rotation_y_);
        writer.writeFloat(w.rotation_x_);
        writer.writeFloat(w.speed_);
        writer.writePoint3D(w.pivot_);
        writer.writeFloat(w.segment_length_);
    }
    writer.writeFloat(total_length_);
    return true;
}

bool WaypointEvent::onDeserializeEvent(ByteReader& reader) {
    // The destructor runs on every return, refusals included, so the bounds and the node's
    // position always follow the waypoints held at that moment.
    struct Recompute {
        WaypointEvent* self;
        ~Recompute() { self->calcBounds(); }
    } recompute{this};
    int32_t version = 0;
    if (!event_records::readHeaderAnyVersion(reader, kWaypointRecordName, version))
        return event_records::refuse(kTypeName, "not a waypoint record");
    if (version < 1 || version > kWaypointRecordVersion)
        return event_records::refuse(kTypeName, "a waypoint record of another version");
    bool step = false, looped = looped_;
    std::string path, type;
    uint32_t count = 0;
    // The step flag exists from version 3 on and is false for older records. Segment lengths and
    // the total exist from version 2 on.
    if (version >= 3 && !reader.readBool(step)) return event_records::refuse(kTypeName, "cut short");
    if (!reader.readBool(looped)) return event_records::refuse(kTypeName, "cut short");
    if (!event_records::readBoundedString(reader, kMaxPathBytes, path) ||
        !event_records::readBoundedString(reader, kMaxPathBytes, type))
        return event_records::refuse(kTypeName, "an asset name is cut or too long");
    // Two points of 12 bytes and four floats make 40, and the segment length adds 4. The count is
    // checked against this size before the vector is allocated.
    const uint32_t entryBytes = version >= 2 ? 44 : 40;
    if (!event_records::readCount(reader, entryBytes, kMaxWaypoints, count))
        return event_records::refuse(kTypeName, "the waypoint count is cut, too large or more than the record holds");
    std::vector<WaypointData> waypoints(count);
    for (WaypointData& w : waypoints) {
        bool ok = reader.readPoint3D(w.position_) && reader.readFloat(w.rotation_z_) &&
                  reader.readFloat(w.rotation_y_) && reader.readFloat(w.rotation_x_) && reader.readFloat(w.speed_) &&
                  reader.readPoint3D(w.pivot_);
        if (ok && version >= 2) ok = reader.readFloat(w.segment_length_);
        if (!ok) return event_records::refuse(kTypeName, "cut short");
        // A negative length would make the running sum in getIndexAndPercFromTime go backwards.
        if (!finiteWaypoint(w) || w.segment_length_ < 0.0f)
            return event_records::refuse(kTypeName, "a waypoint value is not a number");
    }
    float total = 0.0f;
    if (version >= 2) {
        if (!reader.readFloat(total)) return event_records::refuse(kTypeName, "cut short");
        if (!event_records::finite(total) || total < 0.0f)
            return event_records::refuse(kTypeName, "the path length is not a number");
    }
    // Members change only once the whole record has been read, so a refusal keeps the old path.
    step_ = step;
    looped_ = looped;
    asset_definition_path_ = path;
    asset_type_name_ = type;
    waypoints_ = waypoints;
    total_length_ = total;
    // A version 1 record carries no lengths, so initWapoints has to measure them; later versions
    // use the stored ones.
    lengths_valid_ = version >= 2;
    return true;
}
