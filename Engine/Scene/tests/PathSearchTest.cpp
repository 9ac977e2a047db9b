// The path's curve and its searches checked against the closed-form
// Catmull-Rom polynomial and against brute-force searches over a dense
// sampling of the curve.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Kernel/ref_ptr.h"
#include "Scene/Path.h"

namespace {

constexpr int kDenseSamples = 1000;  // per segment, for the brute-force searches
constexpr int kQueries = 10000;
// Ways agree to a tenth of one of the ten chords of a segment 10 units long.
constexpr float kWayTolerance = 0.1f;

// 0.5 [2 p1 + (p2 - p0) t + (2 p0 - 5 p1 + 4 p2 - p3) t^2 + (3 p1 - p0 - 3 p2 + p3) t^3]
Point3D searchClosedForm(const Point3D& p0, const Point3D& p1, const Point3D& p2, const Point3D& p3, float t) {
    const double tt = t, t2 = tt * tt, t3 = t2 * tt;
    auto c = [&](float a0, float a1, float a2, float a3) {
        return float(0.5 * (2.0 * a1 + (a2 - a0) * tt + (2.0 * a0 - 5.0 * a1 + 4.0 * a2 - a3) * t2 +
                            (3.0 * a1 - a0 - 3.0 * a2 + a3) * t3));
    };
    return Point3D(c(p0.x, p1.x, p2.x, p3.x), c(p0.y, p1.y, p2.y, p3.y), c(p0.z, p1.z, p2.z, p3.z));
}

float exactDistance(const Point3D& a, const Point3D& b) { return std::sqrt(a.dist2(b)); }

// A winding spline with evenly spaced control points.
ref_ptr<Path> windingPath() {
    ref_ptr<Path> path(new Path());
    for (int i = 0; i < 8; ++i) {
        const float x = float(i) * 10.0f;
        path->addControlPoint(Point3D(x, 2.0f * std::sin(float(i)), 6.0f * std::cos(float(i) * 0.7f)), float(i), "");
    }
    path->bake(Path::PATH_TYPE_SPLINE);
    return path;
}

struct DenseCurve {
    std::vector<Point3D> points;  // kDenseSamples + 1 per segment, segments in order
    std::vector<float> ways;      // exact arc length at each sample
    float chordError = 0.0f;      // largest distance of the curve from the 10 chords of its segment
    float spacing = 0.0f;         // largest distance between neighbouring samples
};

// The way the path gives a curve parameter: the parameter's share of its segment's length.
float wayOfSample(const Path& path, size_t sample) {
    const int segment = int(sample / (kDenseSamples + 1));
    const float t = float(sample % (kDenseSamples + 1)) / kDenseSamples;
    return path.getAbsoluteWayFromIndexAndSegmentPercentage(unsigned(segment), t);
}

DenseCurve sampleDensely(const Path& path) {
    DenseCurve dense;
    const int k = Path::getNumSubSegmentsFromType(Path::PATH_TYPE_SPLINE);
    float way = 0.0f;
    for (int i = 0; i + 1 < path.getNumControlPoints(); ++i) {
        for (int j = 0; j <= kDenseSamples; ++j) {
            const Point3D p = path.getPositionInSegment(i, float(j) / kDenseSamples);
            if (!dense.points.empty()) {
                way += exactDistance(dense.points.back(), p);
                dense.spacing = std::max(dense.spacing, exactDistance(dense.points.back(), p));
            }
            dense.points.push_back(p);
            dense.ways.push_back(way);
            // Distance from the chord this sample lies under.
            const int chord = std::min(j * k / kDenseSamples, k - 1);
            const Point3D a = path.getPositionInSegment(i, float(chord) / float(k));
            const Point3D b = path.getPositionInSegment(i, float(chord + 1) / float(k));
            const Point3D ab = b - a;
            const float u = std::clamp(ab.dot(p - a) / ab.magsquared(), 0.0f, 1.0f);
            dense.chordError = std::max(dense.chordError, exactDistance(a + ab * u, p));
        }
    }
    return dense;
}

size_t nearestSample(const DenseCurve& dense, const Point3D& p) {
    size_t best = 0;
    for (size_t i = 1; i < dense.points.size(); ++i)
        if (dense.points[i].dist2(p) < dense.points[best].dist2(p)) best = i;
    return best;
}

TEST(PathSearchTest, SplineSegmentsMatchTheClosedFormCatmullRom) {
    ref_ptr<Path> path = windingPath();
    const int n = path->getNumControlPoints();
    for (int i = 0; i + 1 < n; ++i) {
        const Point3D p0 = path->getControlPoint(std::max(i - 1, 0));
        const Point3D p1 = path->getControlPoint(i);
        const Point3D p2 = path->getControlPoint(i + 1);
        const Point3D p3 = path->getControlPoint(std::min(i + 2, n - 1));
        for (int j = 0; j <= 50; ++j) {
            const float t = float(j) / 50.0f;
            const Point3D want = searchClosedForm(p0, p1, p2, p3, t);
            const Point3D got = path->getPositionInSegment(i, t);
            const float scale = std::max(1.0f, std::sqrt(want.magsquared()));
            EXPECT_NEAR(got.x, want.x, 1e-5f * scale) << "segment " << i << " t " << t;
            EXPECT_NEAR(got.y, want.y, 1e-5f * scale) << "segment " << i << " t " << t;
            EXPECT_NEAR(got.z, want.z, 1e-5f * scale) << "segment " << i << " t " << t;
        }
    }
}

class PathBruteForceTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = windingPath();
        dense_ = sampleDensely(*path_);
        // Query points near the curve. Those nearest the last control point
        // are left out: there the search also weighs the little curve the
        // spline form makes beyond the last point, which is no part of the path.
        std::mt19937 random(42);
        std::uniform_real_distribution<float> along(0.02f, 0.98f);
        std::uniform_real_distribution<float> aside(-1.0f, 1.0f);
        const int segments = path_->getNumControlPoints() - 1;
        std::uniform_int_distribution<int> segment(0, segments - 1);
        while (queries_.size() < size_t(kQueries)) {
            const Point3D on = path_->getPositionInSegment(segment(random), along(random));
            const Point3D p = on + Point3D(aside(random), aside(random), aside(random));
            if (path_->getNearestSegmentIndex(p, 0, segments) == segments) continue;
            queries_.push_back(p);
        }
    }

    ref_ptr<Path> path_;
    DenseCurve dense_;
    std::vector<Point3D> queries_;
};

TEST_F(PathBruteForceTest, ClosestPointOnSplineIsTheNearestPointOfTheCurve) {
    ASSERT_GT(dense_.chordError, 0.0f);
    int failures = 0;
    for (const Point3D& p : queries_) {
        Point3D direction;
        const Point3D got = path_->getClosestPointOnSpline(p, 0.0f, direction);
        const float best = exactDistance(dense_.points[nearestSample(dense_, p)], p);
        const float onCurve = exactDistance(dense_.points[nearestSample(dense_, got)], got);
        const float tolerance = dense_.chordError + dense_.spacing;
        if (exactDistance(got, p) > best + tolerance || onCurve > tolerance) ++failures;
        if (direction.magsquared() <= 0.0f) ++failures;
    }
    EXPECT_EQ(failures, 0);
}

TEST_F(PathBruteForceTest, AbsoluteWayFromPointNamesThePointNearestOnTheCurve) {
    int failures = 0;
    for (const Point3D& p : queries_) {
        const float way = path_->getAbsoluteWayFromPoint3D(p, 0.0f, 0.0f);
        const float want = wayOfSample(*path_, nearestSample(dense_, p));
        if (std::fabs(way - want) > kWayTolerance) ++failures;
    }
    EXPECT_EQ(failures, 0);
}

TEST_F(PathBruteForceTest, PositionAtAbsoluteWayLiesOnTheCurveAtThatArcLength) {
    const float length = path_->getLength();
    const float exactLength = dense_.ways.back();
    // The baked lengths use the kernel's approximate distance.
    EXPECT_NEAR(length, exactLength, 0.02f * exactLength);
    int failures = 0;
    for (int q = 0; q < kQueries; ++q) {
        const float way = length * float(q) / float(kQueries);
        const Point3D got = path_->getPositionAtAbsoluteWay(way);
        const size_t nearest = nearestSample(dense_, got);
        if (exactDistance(dense_.points[nearest], got) > dense_.chordError + dense_.spacing) ++failures;
        if (std::fabs(dense_.ways[nearest] - way * exactLength / length) > kWayTolerance) ++failures;
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
