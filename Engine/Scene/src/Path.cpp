/*
 * Turns a list of timed control points into positions, directions and distances along a linear or
 * Catmull-Rom path. bake fixes the type and stores the segment lengths; the distance queries read
 * them, so it has to run after the points are edited and before those queries. Lengths and nearest
 * points are worked out on straight chords, one for a linear segment and ten for a spline one. A
 * distance along the path is called a way; time queries find the segment first and then turn the
 * time into a way. The path owns its user data buffers and frees them with delete[].
 */
#include "Scene/Path.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Renderer/AbstractPrimitives.h"
#include "Scene/PathSpline.h"

namespace {
constexpr int kSplineSubSegments = 10;         // chords per spline segment for lengths and searches
constexpr float kTimeCurveStep = 1.0f / 3000;  // parameter step of the time-to-way curve search
constexpr int kTimeCurveSteps = 3000;
constexpr float kDirectionProbe = 1.0f;         // world units between the two probes of a direction
constexpr float kDebugCurveStep = 1.0f / 7000;  // fraction of the length between drawn curve samples
constexpr float kFirstPointRadius = 0.5f;
constexpr float kPointRadius = 0.1f;
constexpr int kDebugSphereSegments = 8;
constexpr int kTickStarts[3] = {123, 13, 133};  // counters of the per-point tick directions

Point3D origin() { return Point3D(0.0f, 0.0f, 0.0f); }

using path_spline::catmullRom;

// A segment sampled at its k + 1 sub-segment steps, and which sample lies nearest a point (the first of equals).
struct SegmentSamples {
    std::vector<Point3D> points;
    int nearest = 0;
    Point3D operator()(int j) const { return points[static_cast<size_t>(j)]; }
};

// Takes k + 1 samples, so a linear segment gives 2 and a spline segment 11. Sample 0 is stored
// before the first comparison, and the strict comparison keeps the earlier of two equally near
// samples.
template <typename SampleAt>
SegmentSamples sampleNear(int k, const Point3D& p, const SampleAt& sampleAt) {
    SegmentSamples s;
    s.points.resize(static_cast<size_t>(k) + 1);
    for (int j = 0; j <= k; ++j) {
        s.points[static_cast<size_t>(j)] = sampleAt(j);
        if (s(j).dist2(p) < s(s.nearest).dist2(p)) s.nearest = j;
    }
    return s;
}

// Projection parameter of p on the chord from a to b (0 at a, 1 at b).
float chordParameter(const Point3D& a, const Point3D& b, const Point3D& p) {
    // The result is not clamped, and callers use values outside 0 to 1 to see that p lies beyond
    // an end. With a at x = 0, b at x = 2 and p at x = 3 it is 6 / 4 = 1.5. A chord without length
    // gives 0 instead of a division by zero.
    const Point3D ab = b - a;
    const float len2 = ab.magsquared();
    return len2 > 0.0f ? ab.dot(p - a) / len2 : 0.0f;
}

// Null stays null. A size of zero or less still allocates one byte, so the copy of a non-null
// buffer is non-null too. The source must hold at least size bytes.
char* copyBuffer(const char* source, int size) {
    if (!source) return nullptr;
    const size_t bytes = size > 0 ? static_cast<size_t>(size) : 0;
    char* copy = new char[bytes > 0 ? bytes : 1];
    if (bytes > 0) std::memcpy(copy, source, bytes);
    return copy;
}
}  // namespace

Path::Path() = default;

// Copies the user data buffers as well, since both paths delete their own. The base starts afresh
// instead of being copied, so the new path does not take over the other's reference state.
Path::Path(const Path& other)
    : Referenced(),
      dirty_(other.dirty_),
      type_(other.type_),
      control_points_(other.control_points_),
      control_times_(other.control_times_),
      string_ids_(other.string_ids_),
      user_data_size_(other.user_data_size_),
      user_data_(copyBuffer(other.user_data_, other.user_data_size_)),
      point_user_data_size_(other.point_user_data_size_),
      segment_lengths_(other.segment_lengths_),
      length_(other.length_),
      name_(other.name_) {
    point_user_data_.reserve(other.point_user_data_.size());
    for (const char* buffer : other.point_user_data_)
        point_user_data_.push_back(copyBuffer(buffer, other.point_user_data_size_));
}

Path::~Path() { clearAllUserData(true); }

// The points, times and string ids are parallel lists and grow together. The stored lengths keep
// their old values until the next bake.
void Path::addControlPoint(const Point3D& point, const float& time, std::string stringId) {
    control_points_.push_back(point);
    control_times_.push_back(time);
    string_ids_.push_back(std::move(stringId));
    dirty_ = true;
}

// The index must name an existing point; it is not checked here.
void Path::setControlPoint3D(int index, const Point3D& point) {
    control_points_[static_cast<size_t>(index)] = point;
    dirty_ = true;
}

void Path::setControlTime(int index, float time) {
    control_times_[static_cast<size_t>(index)] = time;
    dirty_ = true;
}

void Path::clear() {
    clearAllUserData(true);
    control_points_.clear();
    control_times_.clear();
    string_ids_.clear();
    segment_lengths_.clear();
    length_ = 0.0f;
    dirty_ = true;
}

// Takes ownership of the buffer, which must come from new[] because it is released with delete[].
// Setting the buffer already held changes nothing. The size is kept separately and is not updated
// here.
void Path::addUserData(char* buffer) {
    if (user_data_ != buffer) delete[] user_data_;
    user_data_ = buffer;
}

void Path::addPointUserData(int index, char* buffer) {
    if (index >= 0 && static_cast<size_t>(index) < point_user_data_.size()) {
        char*& slot = point_user_data_[static_cast<size_t>(index)];
        if (slot != buffer) delete[] slot;
        slot = buffer;
    } else {
        // An index outside the list appends instead of leaving a gap: with two buffers held, index
        // 7 puts the new one in slot 2.
        point_user_data_.push_back(buffer);
    }
}

char* Path::getPointUserData(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= point_user_data_.size()) return nullptr;
    return point_user_data_[static_cast<size_t>(index)];
}

// With free false the pointers are only forgotten, and whoever else holds the buffers must delete
// them. The sizes go to zero either way, so they have to be set again before new buffers can be
// copied with the path.
void Path::clearAllUserData(bool free) {
    user_data_size_ = 0;
    point_user_data_size_ = 0;
    if (free) {
        delete[] user_data_;
        for (char* buffer : point_user_data_) delete[] buffer;
    }
    user_data_ = nullptr;
    point_user_data_.clear();
}

int Path::getNumSubSegmentsFromType(PathType type) { return type == PATH_TYPE_SPLINE ? kSplineSubSegments : 1; }

// Adds up the chords between successive samples, so the length of a spline segment is an
// approximation that comes out slightly short on bends.
float Path::calculateLengthOfSegement(int index) const {
    const int k = getNumSubSegmentsFromType(type_);
    const float h = 1.0f / float(k);
    float length = 0.0f;
    Point3D previous = control_points_[static_cast<size_t>(index)];
    for (int j = 1; j <= k; ++j) {
        const Point3D next = sample(index, j, h);
        length += previous.dist(next);
        previous = next;
    }
    return length;
}

void Path::bake(PathType type) {
    // The type has to be set first, since the sampling below depends on it.
    type_ = type;
    length_ = 0.0f;
    const int n = getNumControlPoints();
    // One entry per control point, although the last point starts no segment and keeps 0. With the
    // entry appended below, linear points at x = 0, 4 and 10 give the lengths 4, 6, 0, 0 and a
    // total of 10.
    segment_lengths_.assign(static_cast<size_t>(n), 0.0f);
    for (int i = 0; i + 1 < n; ++i) {
        segment_lengths_[static_cast<size_t>(i)] = calculateLengthOfSegement(i);
        length_ += segment_lengths_[static_cast<size_t>(i)];
    }
    segment_lengths_.push_back(0.0f);
    dirty_ = false;
}

Point3D Path::getPositionInSegment(int index, float t) const {
    const int n = getNumControlPoints();
    if (n == 0) return origin();
    // Neighbours beyond either end are replaced by the end point, so the first and last spline
    // segments have their four control values too.
    const auto at = [&](int i) { return control_points_[static_cast<size_t>(std::clamp(i, 0, n - 1))]; };
    const Point3D p0 = at(index - 1), p1 = at(index), p2 = at(index + 1), p3 = at(index + 2);
    switch (type_) {
    case PATH_TYPE_LINEAR: return p1 + (p2 - p1) * t;
    case PATH_TYPE_SPLINE:
        return Point3D(catmullRom(p0.x, p1.x, p2.x, p3.x, t), catmullRom(p0.y, p1.y, p2.y, p3.y, t),
                       catmullRom(p0.z, p1.z, p2.z, p3.z, t));
    }
    return origin();
}

Point3D Path::getPositionFromWayInSegment(int index, float way) const {
    if (control_points_.empty()) return origin();
    const Point3D start = control_points_[static_cast<size_t>(index)];
    if (way < 0.0f) return start;
    const int k = getNumSubSegmentsFromType(type_);
    const float h = 1.0f / float(k);
    float sum = 0.0f;
    Point3D previous = start;
    for (int j = 1; j <= k; ++j) {
        const Point3D next = sample(index, j, h);
        const float d = previous.dist(next);
        sum += d;
        // The earlier chords ended at or before way and this one ends after it, so d is above zero
        // here. On a single chord of length 10, way 4 gives (4 - 0) / 10 = 0.4 of the chord.
        if (way < sum) return previous + (next - previous) * ((way - (sum - d)) / d);
        previous = next;
    }
    // A way at or past the end of the segment gives its last sample.
    return previous;
}

// The percentage is a fraction: 0.5 is the middle of the segment.
Point3D Path::getPositionFromWayPercentageInSegment(int index, float percentage) const {
    return getPositionFromWayInSegment(index, getLengthOfSegment(index) * percentage);
}

// With segment lengths 4 and 6, way 7 gives segment 1 and 6 - (10 - 7) = 3 within it; way 4
// already belongs to segment 1, at 0. A negative way stays negative within the first segment that
// has a length. At or past the end the result is false and both outputs are 0.
bool Path::getWayAndIndexOfSegmentAtAbsoluteWay(float way, float& wayInSegment, unsigned& segment) const {
    wayInSegment = 0.0f;
    segment = 0;
    const size_t n = std::min(control_points_.size(), segment_lengths_.size());
    float sum = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        sum += segment_lengths_[i];
        if (way < sum) {
            segment = static_cast<unsigned>(i);
            wayInSegment = segment_lengths_[i] - (sum - way);
            return true;
        }
    }
    return false;
}

Point3D Path::getPositionAtAbsoluteWay(float way) const {
    if (control_points_.empty()) return origin();
    float inSegment = 0.0f;
    unsigned segment = 0;
    // The search fails at the end of the path and beyond, and also before the first bake, when
    // there are no lengths; all of these give the last point.
    if (!getWayAndIndexOfSegmentAtAbsoluteWay(way, inSegment, segment)) return control_points_.back();
    return getPositionFromWayInSegment(static_cast<int>(segment), inSegment);
}

Point3D Path::getPathDirectionAtAbsoluteWay(float way) const {
    // Positions past the end all fall on the last point, so a forward probe there would shrink to
    // nothing. On a path of length 10, way 9.5 is therefore measured from 8.5 to 9.5. If the two
    // probes still coincide, the result is the zero vector.
    const bool backwards = way + kDirectionProbe > length_;
    const Point3D a = getPositionAtAbsoluteWay(backwards ? way - kDirectionProbe : way);
    const Point3D b = getPositionAtAbsoluteWay(backwards ? way : way + kDirectionProbe);
    Point3D d = b - a;
    const float len = std::sqrt(d.magsquared());
    return len > 0.0f ? d * (1.0f / len) : origin();
}

float Path::sumOfSegments(int count) const {
    float sum = 0.0f;
    for (int i = 0; i < count && static_cast<size_t>(i) < segment_lengths_.size(); ++i)
        sum += segment_lengths_[static_cast<size_t>(i)];
    return sum;
}

// With segment lengths 4 and 6, index 1 and 0.5 give 4 + 6 * 0.5 = 7.
float Path::getAbsoluteWayFromIndexAndSegmentPercentage(unsigned index, float percentage) const {
    return sumOfSegments(static_cast<int>(index)) + getLengthOfSegment(static_cast<int>(index)) * percentage;
}

// Measures to the control points, not to the segments between them. The range is cut to the
// existing points, the lower index wins a tie, and an empty range gives 0.
int Path::getNearestSegmentIndex(const Point3D& p, int from, int to) const {
    const int first = std::max(from, 0);
    const int last = std::min(to, getNumControlPoints() - 1);
    int best = 0;
    float bestDistance = 0.0f;
    for (int i = first; i <= last; ++i) {
        const float d = control_points_[static_cast<size_t>(i)].dist2(p);
        if (i == first || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

int Path::nearestControlPoint(const Point3D& p) const {
    return getNearestSegmentIndex(p, 0, getNumControlPoints() - 1);
}

// Finds the nearest sample, then projects p onto the chords that meet there. The direction handed
// back is the whole chord, not a unit vector. For a linear segment from x = 0 to x = 10 and p at
// (3, 2, 0), the parameter is 0.3, the point (3, 0, 0) and the direction (10, 0, 0).
Point3D Path::getClosestPointOnSegment(int index, const Point3D& p, Point3D& direction) const {
    const int k = getNumSubSegmentsFromType(type_);
    const float h = 1.0f / float(k);
    const SegmentSamples S = sampleNear(k, p, [&](int j) { return sample(index, j, h); });
    const int best = S.nearest;
    if (best == 0) {
        direction = S(1) - S(0);
        const float u = chordParameter(S(0), S(1), p);
        if (u < 0.0f) return S(0);
        if (u >= 1.0f) return S(1);
        return S(0) + direction * u;
    }
    if (best == k) {
        direction = S(k) - S(k - 1);
        const float u = chordParameter(S(k - 1), S(k), p);
        if (u > 1.0f) return S(k);
        return S(k - 1) + direction * u;
    }
    const float u1 = chordParameter(S(best - 1), S(best), p);
    const float u2 = chordParameter(S(best), S(best + 1), p);
    // p falls before the sample on the following chord and not past it on the preceding one, so
    // the preceding chord holds the nearest point.
    if (u1 <= 1.0f && u2 < 0.0f) {
        direction = S(best) - S(best - 1);
        return S(best - 1) + direction * u1;
    }
    direction = S(best + 1) - S(best);
    // On the outer side of a bend p projects beyond both chords, which leaves the sample itself.
    // If p projects onto both chords, the following one is used.
    if (u1 > 1.0f && u2 < 0.0f) return S(best);
    return S(best) + direction * u2;
}

// The result is a fraction of the segment from 0 to 1, not a distance; getAbsoluteWayFromPoint3D
// multiplies it by the length. The cases match getClosestPointOnSegment. With nearest sample 3 and
// h = 0.1, u2 = 0.4 gives 0.3 + 0.04 = 0.34, while u1 = 0.8 with a negative u2 gives 0.3 - 0.02 =
// 0.28.
float Path::getWayToNearestPointOnSegmentToPoint(int index, const Point3D& p) const {
    const int k = getNumSubSegmentsFromType(type_);
    const float h = 1.0f / float(k);
    const SegmentSamples S = sampleNear(k, p, [&](int j) { return sample(index, j, h); });
    const int best = S.nearest;
    if (best == 0) {
        const float u = chordParameter(S(0), S(1), p);
        return u < 0.0f ? 0.0f : h * u;
    }
    if (best == k) {
        const float u = chordParameter(S(k - 1), S(k), p);
        return u > 1.0f ? float(k) * h : float(k) * h + (u - 1.0f) * h;
    }
    const float base = float(best) * h;
    const float u1 = chordParameter(S(best - 1), S(best), p);
    const float u2 = chordParameter(S(best), S(best + 1), p);
    if (u1 <= 1.0f && u2 < 0.0f) return base + (u1 - 1.0f) * h;
    if (u1 > 1.0f && u2 < 0.0f) return base;
    return base + h * u2;
}

// Only two segments are searched: the one that ends at control point c and the one that starts
// there. A positive wayHint picks c as the end of the segment it falls in, which keeps the search
// near a known place; otherwise c is the control point nearest to p.
Point3D Path::getClosestPointOnSpline(Point3D p, float wayHint, Point3D& direction) const {
    const int n = getNumControlPoints();
    if (n == 0) {
        direction = origin();
        return origin();
    }
    int c = 0;
    if (wayHint > 0.0f) {
        float inSegment = 0.0f;
        unsigned segment = 0;
        getWayAndIndexOfSegmentAtAbsoluteWay(wayHint, inSegment, segment);
        c = std::min(static_cast<int>(segment) + 1, n - 1);
    } else {
        c = nearestControlPoint(p);
    }
    const int s = c - 1 >= 1 ? c - 1 : 0;
    Point3D other;
    const Point3D a = getClosestPointOnSegment(s, p, direction);
    const Point3D b = getClosestPointOnSegment(c, p, other);
    // A tie goes to the earlier segment. Past the end of a linear path both results are the last
    // point, but only the earlier segment has a chord with a direction.
    if (a.dist2(p) <= b.dist2(p)) return a;
    direction = other;
    return b;
}

float Path::getAbsoluteWayFromPoint3D(Point3D p, float wayHint, float) const {
    const int n = getNumControlPoints();
    if (n == 0) return 0.0f;
    int c = 0;
    if (wayHint > 0.0f) {
        float inSegment = 0.0f;
        unsigned segment = 0;
        getWayAndIndexOfSegmentAtAbsoluteWay(wayHint, inSegment, segment);
        c = static_cast<int>(segment) + 1;
    } else {
        c = nearestControlPoint(p);
    }
    c = std::min(c, n - 1);  // a hint on the last segment names no segment beyond the path
    int s = c - 1 >= 1 ? c - 1 : 0;
    float t = getWayToNearestPointOnSegmentToPoint(s, p);
    // A fraction of 1 means p lies at or past the end of the first segment, so the next one is
    // measured instead. With linear points at x = 0, 4 and 10 and p at (6, 1, 0), segment 0 gives
    // 1 and segment 1 gives 1/3, so the way is 4 + 6 / 3 = 6.
    if (t >= 1.0f) {
        t = getWayToNearestPointOnSegmentToPoint(c, p);
        s = c;
    }
    return sumOfSegments(s) + getLengthOfSegment(s) * t;
}

// Expects the control times in ascending order. With times 0, 2, 5 and lengths 4, 6, time 3 gives
// segment 1 and wayBefore 4.
int Path::getFirstIndexFromAbsoluteTime(float time, float& wayBefore) const {
    wayBefore = 0.0f;
    const int n = static_cast<int>(control_times_.size());
    if (n < 2 || time < 0.0f) return 0;
    for (int i = 1; i < n; ++i) {
        if (time < control_times_[static_cast<size_t>(i)]) return i - 1;
        // The last segment's length is left out, so a time past the end still gets the way up to
        // the start of the segment returned.
        if (i < n - 1) wayBefore += getLengthOfSegment(i - 1);
    }
    return n - 2;
}

Point3D Path::getPointAtAbsoluteTime(float time) const {
    if (control_points_.size() < 2) return control_points_.empty() ? origin() : control_points_.front();
    float wayBefore = 0.0f;
    const int i = getFirstIndexFromAbsoluteTime(time, wayBefore);
    const float t0 = getControlTime(i), t1 = getControlTime(i + 1);
    // Speed is constant within a segment and may jump at a control point. With times 2 and 5, time
    // 3 gives a third of the segment's length. Times outside the range give a fraction below 0 or
    // above 1, which getPositionFromWayInSegment holds to the segment's ends.
    const float f = t1 != t0 ? (time - t0) / (t1 - t0) : 0.0f;
    return getPositionFromWayInSegment(i, f * getLengthOfSegment(i));
}

// Runs one Catmull-Rom curve through the control times and another through the ways at the same
// points. The parameter at which the first reaches the given time is used on the second, so the
// speed changes smoothly across control points. At either end of the path the missing neighbour
// repeats the end value.
float Path::getWayFromAbsoluteTime(float time) const {
    const int n = static_cast<int>(control_times_.size());
    if (n < 2) return 0.0f;
    float wayBefore = 0.0f;
    const int i = getFirstIndexFromAbsoluteTime(time, wayBefore);
    const int i0 = i > 0 ? i - 1 : 0;
    const int i1 = i + 1;
    const int i2 = i + 1 < n - 1 ? i + 2 : i1;
    const float t0 = getControlTime(i0), t1 = getControlTime(i), t2 = getControlTime(i1), t3 = getControlTime(i2);
    const float w1 = wayBefore;
    const float w0 = i > 0 ? w1 - getLengthOfSegment(i - 1) : w1;
    const float w2 = w1 + getLengthOfSegment(i);
    const float w3 = i2 != i1 ? w2 + getLengthOfSegment(i1) : w2;
    // This last step is the result if no candidate reaches the time, as happens for times past the
    // end. The search takes up to 3000 curve evaluations per call.
    float s = float(kTimeCurveSteps - 1) * kTimeCurveStep;
    for (int j = 0; j < kTimeCurveSteps; ++j) {
        const float candidate = float(j) * kTimeCurveStep;
        if (time <= catmullRom(t0, t1, t2, t3, candidate)) {
            s = candidate;
            break;
        }
    }
    return catmullRom(w0, w1, w2, w3, s);
}

Point3D Path::getPointAtAbsoluteTimeFadeVelocity(float time) const {
    if (control_points_.size() < 2) return control_points_.empty() ? origin() : control_points_.front();
    const float way = getWayFromAbsoluteTime(time);
    float wayBefore = 0.0f;
    const int i = getFirstIndexFromAbsoluteTime(time, wayBefore);
    // Both calls pick the segment from the same time, so the difference is the way within segment
    // i.
    return getPositionFromWayInSegment(i, way - wayBefore);
}

Point3D Path::getPointAtTime(float u) const {
    const int n = getNumControlPoints();
    if (u >= 1.0f || u <= 0.0f) {
        if (n == 0) return Point3D(0.0f, 1.0f, 0.0f);
        return u >= 1.0f ? control_points_.back() : control_points_.front();
    }
    if (n < 2) return n == 0 ? Point3D(0.0f, 1.0f, 0.0f) : control_points_.front();
    const float target = length_ * u;
    int index = 0;
    float f = 0.0f;
    float sum = 0.0f;
    for (int i = 0; i + 1 < n; ++i) {
        const float previous = sum;
        sum += getLengthOfSegment(i);
        if (target <= sum) {
            index = i;
            const float len = getLengthOfSegment(i);
            f = len > 0.0f ? (target - previous) / len : 0.0f;
            break;
        }
    }
    switch (type_) {
    case PATH_TYPE_LINEAR: return getControlPoint(index) + (getControlPoint(index + 1) - getControlPoint(index)) * f;
    case PATH_TYPE_SPLINE: return getPositionFromWayInSegment(index, getLengthOfSegment(index) * f);
    }
    return origin();
}

void Path::drawDebug(AbstractPrimitives* primitives) const {
    if (!primitives || control_points_.empty()) return;
    const RGBA_float pointColour(0.0f, 0.0f, 1.0f, 1.0f);
    const RGBA_float tickColour(0.2f, 0.4f, 0.0f, 1.0f);
    const RGBA_float curveColour(0.5f, 1.0f, 0.0f, 1.0f);
    primitives->drawSphere(control_points_.front(), kFirstPointRadius, pointColour, kDebugSphereSegments);
    // The counters start anew on each call, so a point's tick looks the same every time it is
    // drawn.
    int counters[3] = {kTickStarts[0], kTickStarts[1], kTickStarts[2]};
    for (size_t i = 1; i < control_points_.size(); ++i) {
        const Point3D& p = control_points_[i];
        primitives->drawSphere(p, kPointRadius, pointColour, kDebugSphereSegments);
        Point3D tick(float(counters[0] % 10) * 0.1f - 0.5f, float(counters[1] % 10) * 0.1f - 0.5f,
                     float(counters[2] % 10) * 0.1f - 0.5f);
        for (int c = 0; c < 3; ++c) counters[c] += kTickStarts[c];
        const float len = std::sqrt(tick.magsquared());
        // A component is zero when its counter ends in 5, and a tick of three zeros cannot be
        // normalised.
        if (len > 0.0f) tick = tick * (1.0f / len);
        primitives->drawLine(p, p + tick, tickColour, 1.0f, false);
    }
    const float step = length_ * kDebugCurveStep;
    // With a step of zero the loop below would not advance; written this way, the test stops a NaN
    // length too.
    if (!(step > 0.0f)) return;
    for (float way = 0.0f; way < length_; way += step)
        primitives->drawLine(getPositionAtAbsoluteWay(way), getPositionAtAbsoluteWay(way + step), curveColour, 1.0f,
                             false);
}
