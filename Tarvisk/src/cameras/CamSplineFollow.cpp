/*
 * Flies the camera along recorded flights, which hold node positions, look-at targets, speeds,
 * rolls and fields of view. loadCamFlightFromFile or setCamData supplies the list, start picks a
 * flight, and FrameMove then turns elapsed time into a distance and walks it over the segments.
 * The shared state is the segment index current_index_ and the fraction percentage_pos_ within it,
 * which the sampling methods take as segment and t. At the last node processLastIndex may start
 * another flight, which calls FrameMove again inside the same frame; frame_depth_ and
 * flights_this_frame_ bound that recursion.
 */
#include "Tarvisk/cameras/CamSplineFollow.h"

#include <algorithm>
#include <cmath>

#include "FileIO/ResourceEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/Log.h"
#include "Kernel/Quaternion.h"
#include "EngineCore/GameEngine.h"
#include "Scene/MessageEngine.h"
#include "Graphics/cameras/SmoothDamp.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieInstance.h"
#include "Tarvisk/cameras/CamSplineDataRW.h"
#include "Tarvisk/cameras/CamSplineFollowMessages.h"
#include "Tarvisk/cameras/GameCameraSupport.h"

namespace {
// Speeds are distances per this many milliseconds, see the division in FrameMove.
constexpr float kFramePeriodMs = 30.0f;
constexpr float kShakeSideRange = 0.01f;
constexpr float kShakeUpRange = 1.5f;
constexpr float kEyeShakeShare = 0.3f;
constexpr float kFocalAreaBase = 10.0f;
constexpr float kFocalAreaPerHeight = 0.1f;
constexpr int kMovieViewport = 0;

// Callers pass a fresh message and give it up. Without a message engine a temporary ref_ptr takes
// it, so that it is released and not leaked.
void post(const WorldHost& world, GSMessage* message) {
    if (MessageEngine* messages = world.messages()) {
        messages->sendMessage(message, false);
    } else {
        ref_ptr<GSMessage> dropped(message);
    }
}

// The indices of the four control points of segment i over a list of n
// entries; false where the window is not defined.
bool window(int n, int i, int idx[4]) {
    if (n < 2 || i < 0) return false;
    // End points are doubled where a neighbour is lacking. With n = 5, segment 0 gives 0,0,1,2,
    // segment 1 gives 0,1,2,3 and segment 3 gives 2,3,4,4. An index past the last segment also
    // gets 2,3,4,4, so callers that want something else there must test for it first.
    if (n == 2) {
        idx[0] = 0, idx[1] = 0, idx[2] = 1, idx[3] = 1;
    } else if (i == 0) {
        idx[0] = 0, idx[1] = 0, idx[2] = 1, idx[3] = 2;
    } else if (i < n - 2) {
        idx[0] = i - 1, idx[1] = i, idx[2] = i + 1, idx[3] = i + 2;
    } else {
        idx[0] = n - 3, idx[1] = n - 2, idx[2] = n - 1, idx[3] = n - 1;
    }
    return true;
}

// A walk along a segment's curve from t in steps of d, at most the curve's
// steps and never past its end, until the length walked reaches a distance.
struct CurveWalk {
    bool reached = false;
    float at = 1.0f;  // where the distance was reached
    // The sum of the chords so far; when the distance was not reached, the caller subtracts this
    // from what it still has to travel.
    float walked = 0.0f;
};

CurveWalk walkCurve(const Point3D& p0, const Point3D& p1, const Point3D& p2, const Point3D& p3, float t, float d,
                    float distance) {
    CurveWalk walk;
    Point3D previous = CamSplineFollow::curve(p0, p1, p2, p3, t);
    for (int k = 1; k <= CamSplineFollow::kLengthSteps; ++k) {
        const float s = t + static_cast<float>(k) * d;
        // Rounding can push the last sample just above 1, in which case the walk stops one step
        // short of the end.
        if (s > 1.0f) break;
        const Point3D point = CamSplineFollow::curve(p0, p1, p2, p3, s);
        walk.walked += (point - previous).mag();
        previous = point;
        if (walk.walked >= distance) {
            walk.reached = true;
            // The result snaps to the sample that reached the distance, with no interpolation
            // back. On evenly spaced points 0, 1, 2, 3 with t = 0 and d = 0.001, a distance of
            // 0.0035 ends at the fourth sample, 0.004.
            walk.at = s;
            return walk;
        }
    }
    return walk;
}
}  // namespace

// Only the host's address is kept, so the host must outlive the camera.
CamSplineFollow::CamSplineFollow(const GameHost& host) : AbstractCamera("CamSplineFollow"), host_(&host) {}

CamSplineFollow::~CamSplineFollow() = default;

bool CamSplineFollow::loadCamFlightFromFile(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> blocks;
    if (!CamSplineDataRW::readAllCamDataFromFile(path, blocks) || blocks.empty()) {
        LOG_ERROR(Log::LOADING, "camera flights \"" + path + "\": the file cannot be read or holds no flight");
        return false;
    }
    std::vector<ref_ptr<CamSplineFollowData>> flights;
    for (const auto& [name, bytes] : blocks) {
        ref_ptr<CamSplineFollowData> flight(new CamSplineFollowData());
        ByteReader reader(bytes.data(), static_cast<unsigned>(bytes.size()), false);
        if (flight->deserialize(reader)) {
            flights.push_back(flight);
        } else {
            LOG_ERROR(Log::LOADING, "camera flights \"" + path + "\": the flight \"" + name + "\" is skipped");
        }
    }
    if (flights.empty()) return false;
    // Flights with equal order_ keep their file order, which needs the stable sort. Orders 2, -1,
    // 0, 2 end up as 0, 2, 2, the negative one being dropped below. The flightIndex given to start
    // counts positions in this final list, not order_ values.
    std::stable_sort(flights.begin(), flights.end(),
                     [](const ref_ptr<CamSplineFollowData>& a, const ref_ptr<CamSplineFollowData>& b) {
                         return a->order_ < b->order_;
                     });
    flights.erase(std::remove_if(flights.begin(), flights.end(),
                                 [](const ref_ptr<CamSplineFollowData>& f) { return f->order_ < 0; }),
                  flights.end());
    setCamData(flights);
    return true;
}

// Selects the first flight without starting it: the node, the fraction and the active flag are
// left for start to set.
void CamSplineFollow::setCamData(const std::vector<ref_ptr<CamSplineFollowData>>& data) {
    cam_data_ = data;
    if (!cam_data_.empty()) current_data_ = cam_data_.front();
    current_flight_ = 0;
}

// Takes the overlay off the screen but keeps the instance, so showCamOverlayHud(true) can play it
// again.
void CamSplineFollow::removeOverlay() {
    ScaleformModule* module = ScaleformModule::instance_;
    if (module != nullptr && cam_overlay_hud_ && module->isPlaying(cam_overlay_hud_, kMovieViewport))
        module->removeMovie(cam_overlay_hud_);
}

void CamSplineFollow::showFlightHud(const CamSplineFollowData& flight) {
    if (flight.hud_movie_.empty()) {
        removeOverlay();
        cam_overlay_hud_ = ref_ptr<ScaleformMovieInstance>();
        overlay_movie_ = ref_ptr<ScaleformMovieBase>();
        return;
    }
    // Posted before the load is tried, so listeners are told the movie's name even when it then
    // fails to load.
    post(*host_, new CamSplineFollowLoadHUDMessage(flight.hud_movie_));
    // Only a name that stays inside the media storage is loaded.
    const std::string path = flight.getHudMoviePath();
    ResourceEngine* resources = ResourceEngine::getInstance();
    ref_ptr<ScaleformMovieBase> movie;
    if (!path.empty() && resources != nullptr) movie = resources->loadAs<ScaleformMovieBase>(path, true);
    if (!movie) {
        LOG_ERROR(Log::LOADING, "camera flight \"" + flight.name_ + "\": the HUD movie \"" + flight.hud_movie_ +
                                    "\" does not load; the overlay stays as it was");
        return;
    }
    // An instance made from the same movie is kept, so consecutive flights sharing a HUD do not
    // restart it. Otherwise the old instance has to leave the screen before the pointer to it is
    // overwritten.
    if (!cam_overlay_hud_ || overlay_movie_.get() != movie.get()) {
        removeOverlay();
        cam_overlay_hud_ = movie->createInstance();
        overlay_movie_ = movie;
    }
    showCamOverlayHud(true);
}

void CamSplineFollow::start(unsigned startNode, unsigned flightIndex) {
    if (flightIndex >= cam_data_.size()) return;
    current_flight_ = flightIndex;
    current_data_ = cam_data_[flightIndex];
    // camera_speed_ is not reset, so the first step of a flight runs at the speed the previous one
    // ended with.
    percentage_pos_ = 0.0f;
    current_index_ = static_cast<int>(startNode);
    active_ = true;
    // Comes before the HUD call below, so that the call reaches this flight's overlay and not the
    // previous one's.
    showFlightHud(*current_data_);
    if (hud_messaging_enabled_ && !current_data_->hud_call_.empty()) {
        post(*host_, new CamSplineFollowCallHUDMessageMessage(current_data_->hud_call_));
        if (cam_overlay_hud_) cam_overlay_hud_->invoke(current_data_->hud_call_);
    }
    // A start from outside a move runs a frame at once. A nested one does so only while fewer
    // flights were started in this frame than the list holds, which ends the recursion when
    // looping flights are all short enough to finish in one step. With two such flights, the third
    // nested start just sets the state, and the flight moves on in the next frame.
    if (frame_depth_ == 0 || flights_this_frame_ < cam_data_.size()) {
        ++flights_this_frame_;
        // Started from a message as well as from a move: the frame comes from the host's clock.
        FrameMove(host_->frame());
    }
}

void CamSplineFollow::stop() {
    active_ = false;
    removeOverlay();
}

void CamSplineFollow::showCamOverlayHud(bool show) {
    ScaleformModule* module = ScaleformModule::instance_;
    if (!cam_overlay_hud_ || module == nullptr) return;
    if (show) {
        if (!module->isPlaying(cam_overlay_hud_, kMovieViewport))
            module->playMovie(cam_overlay_hud_, kMovieViewport, ScaleformModule::STAGE_HUD);
    } else {
        removeOverlay();
    }
}

int CamSplineFollow::getLastIndex() const {
    return current_data_ ? static_cast<int>(current_data_->positions_.size()) : 0;
}

Point3D CamSplineFollow::curve(const Point3D& p0, const Point3D& p1, const Point3D& p2, const Point3D& p3, float t) {
    return Point3D(curve(p0.x, p1.x, p2.x, p3.x, t), curve(p0.y, p1.y, p2.y, p3.y, t),
                   curve(p0.z, p1.z, p2.z, p3.z, t));
}

// Cubic Hermite curve from p1 at t = 0 to p2 at t = 1, whose tangents are half the difference of
// the neighbouring points (Catmull-Rom). For 0, 0, 1, 1 both tangents are 0.5, and t = 0.5 gives
// 0.25 + 0.375 - 0.125 = 0.5.
float CamSplineFollow::curve(float p0, float p1, float p2, float p3, float t) {
    const float m1 = (p2 - p0) * 0.5f;
    const float m2 = (p3 - p1) * 0.5f;
    return p1 + m1 * t + (3.0f * (p2 - p1) - 2.0f * m1 - m2) * t * t + (2.0f * (p1 - p2) + m1 + m2) * t * t * t;
}

void CamSplineFollow::getSourrounding4Points(bool positions, int segment, Point3D& p0, Point3D& p1, Point3D& p2,
                                             Point3D& p3) const {
    if (!current_data_) return;
    const std::vector<Point3D>& list = positions ? current_data_->positions_ : current_data_->targets_;
    int idx[4];
    // The window is taken from the number of positions for targets as well, so that both lists use
    // the same nodes. When it does not fit the chosen list, the four outputs are left as the
    // caller passed them.
    if (!window(static_cast<int>(current_data_->positions_.size()), segment, idx)) return;
    if (idx[3] >= static_cast<int>(list.size())) return;
    p0 = list[idx[0]], p1 = list[idx[1]], p2 = list[idx[2]], p3 = list[idx[3]];
}

float CamSplineFollow::scalarCurve(const std::vector<float>& values, float t, int segment, float fallback) const {
    // A list under two entries has no window: its one value, or the fallback.
    if (values.size() < 2) return values.empty() ? fallback : values.front();
    int idx[4];
    if (!window(static_cast<int>(values.size()), segment, idx)) return fallback;
    return curve(values[idx[0]], values[idx[1]], values[idx[2]], values[idx[3]], t);
}

float CamSplineFollow::getVelocityFromPercentage(float t, int segment) const {
    if (!current_data_) return 0.0f;
    const std::vector<float>& v = current_data_->velocities_;
    // Tested before scalarCurve, whose window would repeat the last segment. Three velocities
    // cover segments 0 and 1; from segment 2 on the current speed is kept.
    if (v.size() >= 2 && segment >= static_cast<int>(v.size()) - 1) return camera_speed_;
    return scalarCurve(v, t, segment, camera_speed_);
}

float CamSplineFollow::getRollFromPercentage(float t, int segment) const {
    if (!current_data_) return 0.0f;
    const std::vector<float>& r = current_data_->rolls_;
    // Past the last segment that has rolls the camera is level, whereas the velocity keeps its
    // last value.
    if (r.size() >= 2 && segment >= static_cast<int>(r.size()) - 1) return 0.0f;
    return scalarCurve(r, t, segment, 0.0f);
}

float CamSplineFollow::getFoVFromPercentage(float t, int segment) const {
    if (!current_data_) return 0.0f;
    const std::vector<float>& f = current_data_->fovs_;
    if (f.size() < 2) return f.empty() ? fov_ : f.front();
    if (segment < 0 || segment >= static_cast<int>(f.size()) - 1) return fov_;
    // The field of view is blended linearly, unlike speed and roll, so it stays between its two
    // node values: from 60 to 40 at t = 0.25 it is 55.
    return f[segment] + (f[segment + 1] - f[segment]) * t;
}

// Approximates the length by kLengthSteps chords. It measures the curve even for a segment whose
// flag makes the flight go straight.
float CamSplineFollow::getDistance(int segment) const {
    Point3D p0, p1, p2, p3;
    getSourrounding4Points(true, segment, p0, p1, p2, p3);
    float sum = 0.0f;
    Point3D previous = curve(p0, p1, p2, p3, 0.0f);
    for (int k = 1; k <= kLengthSteps; ++k) {
        const Point3D point = curve(p0, p1, p2, p3, static_cast<float>(k) / kLengthSteps);
        sum += (point - previous).mag();
        previous = point;
    }
    return sum;
}

// Works on the current segment only: a distance longer than what is left of it gives 1, and
// nothing carries over to the next segment.
float CamSplineFollow::findPercentageBySplineLength(float t, float distance) const {
    if (!current_data_ || current_data_->positions_.size() < 2) return 0.0f;
    Point3D p0, p1, p2, p3;
    getSourrounding4Points(true, current_index_, p0, p1, p2, p3);
    const float d = (1.0f - t) * 0.001f;
    if (d < kSmallestStep) return 1.0f;
    const CurveWalk walk = walkCurve(p0, p1, p2, p3, t, d, distance);
    return walk.reached ? walk.at : 1.0f;
}

bool CamSplineFollow::segmentCurved(const std::vector<bool>& flags, int segment) const {
    // A segment without a flag counts as straight, so the flag lists may be shorter than the node
    // list.
    return segment >= 0 && segment < static_cast<int>(flags.size()) && flags[segment];
}

void CamSplineFollow::passNode(float& t, int& segment) {
    // The message carries the index of the segment just finished, so it has to be made before the
    // increment.
    post(*host_, new CamSplineFollowNodePassedMessage(segment));
    segment += 1;
    t = 0.0f;
}

bool CamSplineFollow::updateProgressValuesLinear(float& t, int& segment, float& distance) {
    Point3D p0, p1, p2, p3;
    getSourrounding4Points(true, segment, p0, p1, p2, p3);
    const float length = (p2 - p1).mag();
    // Must be computed before passNode sets t to 0. With a length of 4 and t = 0.5 the rest is 2:
    // a distance of 1 moves t to 0.75, while a distance of 3 passes the node and leaves 1 for the
    // next segment.
    const float rest = (1.0f - t) * length;
    if (distance <= rest) {
        // A segment of no length holds only a step of no length; any positive one passes it.
        if (length > 0.0f) t += distance / length;
        return false;
    }
    passNode(t, segment);
    distance -= rest;
    return true;
}

bool CamSplineFollow::updateProgressValuesSpline(float& t, int& segment, float& distance) {
    Point3D p0, p1, p2, p3;
    getSourrounding4Points(true, segment, p0, p1, p2, p3);
    for (;;) {
        const float d = (1.0f - t) * 0.001f;
        if (d >= kSmallestStep) {
            const CurveWalk walk = walkCurve(p0, p1, p2, p3, t, d, distance);
            if (walk.reached) {
                t = walk.at;
                return false;
            }
            distance -= walk.walked;
            // 1000 * d is the whole remaining 1 - t: from t = 0.2, d is 0.0008 and t moves to
            // about 1. What was walked is already subtracted, so the next pass deals only with the
            // tiny remainder.
            t += 1000.0f * d;
            continue;
        }
        // The segment is practically finished: the chord to its end is what is left.
        const float g = (curve(p0, p1, p2, p3, 1.0f) - curve(p0, p1, p2, p3, t)).mag();
        if (distance <= g) {
            if (g > 0.0f) t += (1.0f - t) * distance / g;
            return false;
        }
        passNode(t, segment);
        distance -= g;
        return true;
    }
}

// Returns true once the last node is reached and false when the distance is used up before it. For
// straight segments of length 2 and 4, starting at t = 0.5 in segment 0, a distance of 2 spends 1
// on the first segment and ends in segment 1 at t = 0.25. The distance is a copy, so whatever is
// left over at the last node is dropped.
bool CamSplineFollow::updateProgressValues(float& t, int& segment, float distance) {
    if (!current_data_) return false;
    const int n = static_cast<int>(current_data_->positions_.size());
    for (;;) {
        // Node n - 1 has no segment after it. Testing this first also keeps the segment functions
        // from being called without a valid window.
        if (segment >= n - 1) return true;
        const bool passed = segmentCurved(current_data_->position_curve_flags_, segment)
                                ? updateProgressValuesSpline(t, segment, distance)
                                : updateProgressValuesLinear(t, segment, distance);
        if (!passed) return false;
    }
}

bool CamSplineFollow::isLastIndex() const {
    return current_data_ && current_index_ >= static_cast<int>(current_data_->positions_.size()) - 1;
}

void CamSplineFollow::processLastIndex() {
    // With three flights, the one after index 2 is index 0 when looping; otherwise the finished
    // message goes out and the flight ends.
    unsigned next = current_flight_ + 1;
    if (next >= cam_data_.size()) {
        if (!looping_) {
            post(*host_, new CamSplineFollowFinishedTransitionMessage());
            active_ = false;
            removeOverlay();
            return;
        }
        next = 0;
    }
    start(0, next);
}

void CamSplineFollow::FrameMove(const FrameContext& frame) {
    if (!active_ || !current_data_) return;
    const CamSplineFollowData& flight = *current_data_;
    if (flight.positions_.size() < 2 || flight.targets_.size() < 2) return;
    // Only the outermost call resets the count; a nested one would otherwise undo the limit that
    // start checks.
    if (frame_depth_ == 0) flights_this_frame_ = 0;
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        // The destructor lowers the depth on the early return below as well.
        ~Depth() { --depth; }
    } depth(frame_depth_);

    // In slow motion the flight keeps its real-time speed.
    const float frameTime = frame.time_step_ms;
    const float dt = !host_->engineRunning() || host_->gameTimeMult() >= 1.0f
                         ? frameTime
                         : static_cast<float>(host_->hwFrameTimeMs());

    // Uses the speed sampled in the previous frame, since this frame's speed depends on where the
    // move ends. With a factor of 1, a speed of 2 and 15 ms the distance is 2 * 15 / 30 = 1.
    const float distance = flight.speed_factor_ * camera_speed_ * dt / kFramePeriodMs;
    if (updateProgressValues(percentage_pos_, current_index_, distance) && isLastIndex()) {
        processLastIndex();
        // Nothing may follow here: a nested FrameMove may have placed the camera already, and
        // current_data_ may now be another flight than the one flight refers to.
        return;
    }

    Point3D p0, p1, p2, p3, q0, q1, q2, q3;
    getSourrounding4Points(true, current_index_, p0, p1, p2, p3);
    getSourrounding4Points(false, current_index_, q0, q1, q2, q3);
    const float t = percentage_pos_;

    // The speed term subtracts twice the previous speed: about minus the speed while it changes slowly.
    const float previous = camera_speed_;
    camera_speed_ = getVelocityFromPercentage(t, current_index_);
    const float speedTerm = camera_speed_ - 2.0f * previous;
    const float roll = getRollFromPercentage(t, current_index_);
    setFOV(getFoVFromPercentage(t, current_index_));

    Point3D eye =
        segmentCurved(flight.position_curve_flags_, current_index_) ? curve(p0, p1, p2, p3, t) : p1 + (p2 - p1) * t;
    // The target shares t with the eye, so its pace follows the length of the position path and
    // not that of its own.
    Point3D target =
        segmentCurved(flight.target_curve_flags_, current_index_) ? curve(q0, q1, q2, q3, t) : q1 + (q2 - q1) * t;

    if (shake_enabled_) {
        float a = shake_multi_;
        if (shake_speed_mod_) a *= speedTerm;
        // Squaring removes the sign of the speed term. At a steady speed of 2 the term is 2 - 4 =
        // -2, and with a multiplier of 0.5 a is -1 and the amplitude 1.
        const float amplitude = a * a;
        const float gx = GameCamera::random(-kShakeSideRange, kShakeSideRange);
        const float gy = GameCamera::random(-kShakeUpRange, kShakeUpRange);
        const float gz = GameCamera::random(-kShakeSideRange, kShakeSideRange);
        // Smoothed over the plain frame time, so in slow motion the shake slows down although the
        // flight does not.
        smoothDampPoint3D(shake_offset_, Point3D(gx, gy, gz) * amplitude, shake_velocity_, kShakeSmoothTime, frameTime);
        // Read before LookAt below, so the offsets lie along the axes the camera had before this
        // frame's new pose.
        const Point3D up = camera_matrix_.getUpward();
        const Point3D forward = camera_matrix_.getForward();
        const Point3D side = camera_matrix_.getSideways();
        const Point3D& s = shake_offset_;
        target += up * s.y + forward * s.x + side * s.y;
        eye += (up * s.z + forward * s.y + side * s.x) * kEyeShakeShare;
    }

    look_at_ = target;
    // The roll has to come after this call, as it turns the axes of the finished pose.
    LookAt(eye, target);
    matrix_t rollMatrix;
    EulerToMatrix(rollMatrix, 0.0, 0.0, roll);
    // The roll turns the camera's own axes: R x pose in the usual order, which the
    // engine's product (rows of the left by the right's elements) writes pose * R.
    camera_matrix_ = camera_matrix_ * rollMatrix;

    focal_point_ = getPosition();
    float ground = focal_point_.y;
    const bool hasGround = GameCamera::terrainHeight(focal_point_.x, focal_point_.z, ground);
    focal_point_.y = ground;
    // The area widens with the height above ground: 50 units up gives 2 * (10 + 5) = 30. A camera
    // below the terrain counts as height 0, which gives 20, the same as with no terrain.
    focal_area_ = hasGround ? 2.0f * (kFocalAreaBase + kFocalAreaPerHeight * std::max(0.0f, getPosition().y - ground))
                            : 2.0f * kFocalAreaBase;
}
