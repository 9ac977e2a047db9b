/*
 * Checks a path made of points, times and stored segment lengths: how the arrays are filled, how a
 * distance along the path becomes a position, and how the whole is written to and read from bytes.
 * The lengths are measured when points are set or added and then kept, so they can differ from the
 * points after setPoint() until a clone measures them again. Tests of distances therefore use the
 * path's own measured lengths, and compare with exact geometry only within a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Scene/Path3D.h"

namespace {

// The tolerance applies to each axis by itself, not to the distance between the points; 0 demands
// equal coordinates.
void path3DExpectNear(const Point3D& a, const Point3D& b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// An L-shaped path with legs of 4 and 3 units, about 7 in all.
Path3D threePoints() {
    Path3D path;
    path.set({Point3D(0, 0, 0), Point3D(4, 0, 0), Point3D(4, 3, 0)});
    return path;
}

TEST(Path3DTest, SetGivesEvenTimesAndMeasuresEachSegment) {
    Path3D path = threePoints();
    ASSERT_EQ(path.getNumPoints(), 3u);
    EXPECT_FLOAT_EQ(path.getTimes()[0], 0.0f);
    // Times are spaced by index, not by length: the middle point gets 1 / 2, although it lies 4 /
    // 7 of the way along.
    EXPECT_FLOAT_EQ(path.getTimes()[1], 0.5f);
    EXPECT_FLOAT_EQ(path.getTimes()[2], 1.0f);
    ASSERT_EQ(path.getNumSegments(), 2u);
    EXPECT_NEAR(path.getSegmentLengths()[0], 4.0f, 0.08f);  // the kernel's approximate distance
    EXPECT_NEAR(path.getSegmentLengths()[1], 3.0f, 0.06f);
    EXPECT_FLOAT_EQ(path.getPathLength(), path.getSegmentLengths()[0] + path.getSegmentLengths()[1]);

    // An empty list is ignored, so the three earlier points remain.
    path.set({});
    EXPECT_EQ(path.getNumPoints(), 3u);
    Path3D single;
    single.set({Point3D(1, 2, 3)});
    ASSERT_EQ(single.getNumPoints(), 1u);
    // With one point, index / (count - 1) would divide zero by zero, so this case must give a
    // plain 0.
    EXPECT_EQ(single.getTimes()[0], 0.0f);
    EXPECT_EQ(single.getNumSegments(), 0u);
}

TEST(Path3DTest, AddPointAddsOneSegmentFromTheSecondPointOn) {
    Path3D path;
    path.addPoint(Point3D(1, 1, 1), 0.0f);
    EXPECT_EQ(path.getNumPoints(), 1u);
    EXPECT_EQ(path.getNumSegments(), 0u);
    EXPECT_EQ(path.getPathLength(), 0.0f);
    path.addPoint(Point3D(1, 1, 3), 2.0f);
    EXPECT_EQ(path.getNumSegments(), 1u);
    EXPECT_NEAR(path.getPathLength(), 2.0f, 0.04f);
}

TEST(Path3DTest, EndsAndEmptyPaths) {
    const Path3D path = threePoints();
    // The first value is the exact end and the second lies past it; both must give the last point
    // itself, hence the zero tolerance below.
    for (float beyond : {path.getPathLength(), path.getPathLength() + 5.0f}) {
        path3DExpectNear(path.getPathPosLinear(beyond), Point3D(4, 3, 0), 0.0f);
        path3DExpectNear(path.getPathPosSpline(beyond), Point3D(4, 3, 0), 0.0f);
    }
    const Path3D empty;
    path3DExpectNear(empty.getPathPosLinear(1.0f), Point3D(0, 0, 0), 0.0f);
    path3DExpectNear(empty.getPathPosSpline(0.0f), Point3D(0, 0, 0), 0.0f);
    // A negative distance runs backwards from the first point along the first segment.
    path3DExpectNear(path.getPathPosLinear(-1.0f), Point3D(-1, 0, 0), 1e-5f);
}

TEST(Path3DTest, TwoPointSplineIsStraight) {
    Path3D path;
    path.set({Point3D(2, 0, 0), Point3D(6, 4, 8)});
    // The missing neighbours are the end points themselves, which reduces the curve to p1 + d *
    // 0.5 (u + 3u^2 - 2u^3), with d = p2 - p1. At u = 0.5 the factor is 0.5 * (0.5 + 0.75 - 0.25)
    // = 0.5, the midpoint. Elsewhere the point stays on the line but does not move evenly.
    path3DExpectNear(path.getPathPosSpline(path.getPathLength() * 0.5f), Point3D(4, 2, 4), 1e-5f);
    // The linear form walks the exact direction by the measured (approximate) distance.
    const Point3D direction = Point3D(4, 4, 8) * (1.0f / std::sqrt(96.0f));
    path3DExpectNear(path.getPathPosLinear(path.getPathLength() * 0.5f),
                     Point3D(2, 0, 0) + direction * (path.getPathLength() * 0.5f), 1e-4f);
}

// 0.5 [2 p1 + (p2 - p0) u + (2 p0 - 5 p1 + 4 p2 - p3) u^2 + (3 p1 - p0 - 3 p2 + p3) u^3]
float closedForm(float p0, float p1, float p2, float p3, double u) {
    // Worked out in double, so that rounding in the reference stays well below the 2e-5 tolerance.
    return float(0.5 * (2.0 * p1 + (p2 - p0) * u + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * u * u +
                        (3.0 * p1 - p0 - 3.0 * p2 + p3) * u * u * u));
}

TEST(Path3DTest, SplineMatchesTheClosedFormCatmullRom) {
    const std::vector<Point3D> points = {Point3D(0, 0, 0), Point3D(5, 2, 1), Point3D(9, -1, 3), Point3D(14, 4, 0),
                                         Point3D(20, 0, -2)};
    Path3D path;
    path.set(points);
    float start = 0.0f;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        // The first and last segments lack an outer neighbour, so the end point is used twice.
        const Point3D& p0 = points[i > 0 ? i - 1 : 0];
        const Point3D& p1 = points[i];
        const Point3D& p2 = points[i + 1];
        const Point3D& p3 = i + 2 < points.size() ? points[i + 2] : p2;
        const float length = path.getSegmentLengths()[i];
        for (int j = 0; j < 20; ++j) {
            // j stops at 19 because a distance of start + length already belongs to the next
            // segment, or to the end of the path.
            const float distance = start + length * float(j) / 20.0f;
            // u is taken back from the rounded distance, not from j / 20, so both sides work from
            // the same input.
            const double u = (distance - start) / length;
            const Point3D got = path.getPathPosSpline(distance);
            EXPECT_NEAR(got.x, closedForm(p0.x, p1.x, p2.x, p3.x, u), 2e-5f);
            EXPECT_NEAR(got.y, closedForm(p0.y, p1.y, p2.y, p3.y, u), 2e-5f);
            EXPECT_NEAR(got.z, closedForm(p0.z, p1.z, p2.z, p3.z, u), 2e-5f);
        }
        // Segment starts are the running sum of the stored lengths, the same measure that
        // getPathPosSpline() takes.
        start += length;
    }
}

TEST(Path3DTest, SetPointKeepsTheOldLengthsUntilCloned) {
    Path3D path = threePoints();
    const float before = path.getPathLength();
    // Index 3 is one past the last point; the call changes nothing and does not grow the path.
    path.setPoint(3, Point3D(9, 9, 9));
    EXPECT_EQ(path.getNumPoints(), 3u);
    path.setPoint(2, Point3D(4, 10, 0), 7.0f);
    EXPECT_EQ(path.getPathLength(), before);
    EXPECT_EQ(path.getTimes()[2], 7.0f);
    // clone() measures the moved points, 4 + 10 = 14, while the source still reports about 7. The
    // caller owns the result.
    std::unique_ptr<Path3D> copy(path.clone());
    EXPECT_NEAR(copy->getPathLength(), 14.0f, 0.3f);
    EXPECT_EQ(copy->getTimes()[2], 7.0f);
}

TEST(Path3DTest, RecordRoundTripsExactlyAndRefusesOtherVersions) {
    Path3D path = threePoints();
    path.setPoint(1, Point3D(4, 1, 0));  // stored lengths no longer match the points, and stay so
    ByteWriter writer;
    ASSERT_TRUE(path.serialize(writer));
    // 31 fixed bytes, 16 for each of three points (position and time) and 4 for each of two
    // segment lengths: 87 in all.
    ASSERT_EQ(writer.getBufferSize(), 31 + 16 * 3 + 4 * 2);
    ByteReader reader(writer.getBuffer(), uint32_t(writer.getBufferSize()), false);
    Path3D read;
    ASSERT_TRUE(read.deserialize(reader));
    EXPECT_EQ(read.getPathLength(), path.getPathLength());
    EXPECT_EQ(read.getSegmentLengths(), path.getSegmentLengths());
    EXPECT_EQ(read.getTimes(), path.getTimes());
    for (unsigned i = 0; i < 3; ++i) path3DExpectNear(read.getPoints()[i], path.getPoints()[i], 0.0f);

    std::vector<uint8_t> bytes(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
    struct Damage {
        const char* what;
        size_t offset;
        uint8_t value;
        size_t keep;  // bytes kept of the record
    };
    // Each row overwrites one byte and keeps a given number of bytes. The 0x80 at offset 30 sets
    // the top bit of a count and so makes it negative; the last row is about its three missing
    // bytes.
    const Damage damages[] = {
        {"version 2", 15, 2, bytes.size()},         {"identifier", 0, 'Q', bytes.size()},
        {"byte order", 11, 7, bytes.size()},        {"point count beyond the bytes", 26, 0x40, bytes.size()},
        {"negative count", 30, 0x80, bytes.size()}, {"cut short", 0, 'P', bytes.size() - 3},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + long(d.keep));
        damaged[d.offset] = d.value;
        ByteReader bad(damaged.data(), uint32_t(damaged.size()), false);
        // The target starts with points of its own, so a refused record that had already
        // overwritten part of it would show.
        Path3D untouched = threePoints();
        EXPECT_FALSE(untouched.deserialize(bad)) << d.what;
        EXPECT_EQ(untouched.getNumPoints(), 3u) << d.what;
        EXPECT_EQ(untouched.getTimes()[1], 0.5f) << d.what;
    }
}

}  // namespace
