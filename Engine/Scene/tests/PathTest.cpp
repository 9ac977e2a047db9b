/*
 * Checks a path of control points with times, ids and user bytes: its baking, its positions by way
 * or by time, its nearest-point searches and its copying. Most tests get a baked path from
 * straightPath() and query it, because baking is what measures the segment lengths that the way
 * queries rest on. Those lengths are approximate, so expected values are built from the path's own
 * lengths where precision matters, and from plain geometry only with a wider tolerance.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Kernel/ref_ptr.h"
#include "Scene/Path.h"

namespace {

// Points get the times 0, 1, 2 and the ids "id0", "id1", "id2", and so on. The path is baked
// before it is returned; with the spline type it curves between its points.
ref_ptr<Path> straightPath(std::initializer_list<Point3D> points, Path::PathType type) {
    ref_ptr<Path> path(new Path());
    float time = 0.0f;
    for (const Point3D& p : points) {
        path->addControlPoint(p, time, "id" + std::to_string(int(time)));
        time += 1.0f;
    }
    path->bake(type);
    return path;
}

void expectPathNear(const Point3D& a, const Point3D& b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(PathTest, EditingMarksThePathDirtyAndBakingClearsIt) {
    Path path;
    // A new path counts as up to date although it was never baked.
    EXPECT_FALSE(path.isDirty());
    EXPECT_EQ(path.getType(), Path::PATH_TYPE_SPLINE);
    EXPECT_EQ(path.getNumControlPoints(), 0);
    path.addControlPoint(Point3D(1, 2, 3), 0.5f, "a");
    EXPECT_TRUE(path.isDirty());
    path.bake(Path::PATH_TYPE_LINEAR);
    EXPECT_FALSE(path.isDirty());
    // Changing only a time is an edit too, even though no point moves.
    path.setControlTime(0, 2.0f);
    EXPECT_TRUE(path.isDirty());
    // The overall time is that of the last control point and needs no new bake.
    EXPECT_FLOAT_EQ(path.getOverallTime(), 2.0f);
    EXPECT_EQ(path.getStringId(0), "a");
}

TEST(PathTest, LinearBakeKeepsOneLengthPerPointAndTwoTrailingZeros) {
    ref_ptr<Path> path = straightPath({Point3D(0, 0, 0), Point3D(3, 0, 0), Point3D(3, 4, 0)}, Path::PATH_TYPE_LINEAR);
    const float a = path->getLengthOfSegment(0), b = path->getLengthOfSegment(1);
    EXPECT_NEAR(a, 3.0f, 0.05f);  // the kernel's distance is approximate
    EXPECT_NEAR(b, 4.0f, 0.05f);
    EXPECT_EQ(path->getLengthOfSegment(2), 0.0f);
    // Three points have only segments 0 and 1, but indices 2 and 3 can still be asked for and
    // answer 0.
    EXPECT_EQ(path->getLengthOfSegment(3), 0.0f);
    EXPECT_FLOAT_EQ(path->getLength(), a + b);

    // Start values that no right answer below would give, so a call that leaves them unwritten
    // shows up.
    float inSegment = -1;
    unsigned segment = 7;
    // The first segment uses up a, which leaves 1 unit inside segment 1.
    EXPECT_TRUE(path->getWayAndIndexOfSegmentAtAbsoluteWay(a + 1.0f, inSegment, segment));
    EXPECT_EQ(segment, 1u);
    EXPECT_NEAR(inSegment, 1.0f, 1e-4f);
    // The full length lies in no segment: the call answers false and resets both results to 0, so
    // a caller must check the answer before using them. The position query below gives the last
    // point for the same way.
    EXPECT_FALSE(path->getWayAndIndexOfSegmentAtAbsoluteWay(a + b, inSegment, segment));
    EXPECT_EQ(segment, 0u);
    EXPECT_EQ(inSegment, 0.0f);
    expectPathNear(path->getPositionAtAbsoluteWay(a + b), Point3D(3, 4, 0), 0.0f);
    expectPathNear(path->getPositionAtAbsoluteWay(1e6f), Point3D(3, 4, 0), 0.0f);
    // A negative way stops at the first point and does not run backwards.
    expectPathNear(path->getPositionAtAbsoluteWay(-2.0f), Point3D(0, 0, 0), 0.0f);
    // The approximation cancels out: half of the measured length is half of the segment, 1.5 of 3.
    expectPathNear(path->getPositionAtAbsoluteWay(a * 0.5f), Point3D(1.5f, 0, 0), 1e-4f);
}

TEST(PathTest, SplinePassesThroughItsControlPoints) {
    ref_ptr<Path> path = straightPath({Point3D(0, 0, 0), Point3D(10, 0, 0), Point3D(10, 10, 0), Point3D(0, 10, 5)},
                                      Path::PATH_TYPE_SPLINE);
    for (int i = 0; i < 3; ++i) {
        expectPathNear(path->getPositionInSegment(i, 0.0f), path->getControlPoint(i), 1e-5f);
        // At 1 every term of the polynomial takes part, so more rounding is allowed than at 0.
        expectPathNear(path->getPositionInSegment(i, 1.0f), path->getControlPoint(i + 1), 1e-4f);
    }
    // On the last point the spline leaves along its tangent and comes back.
    const Point3D last = path->getControlPoint(3);
    expectPathNear(path->getPositionInSegment(3, 0.0f), last, 1e-5f);
    expectPathNear(path->getPositionInSegment(3, 1.0f), last, 1e-4f);
    // A curved segment is longer than its chord.
    EXPECT_GT(path->getLengthOfSegment(1), 10.0f);
}

TEST(PathTest, DirectionLooksBackwardsNearTheEndAndIsZeroOnAPoint) {
    ref_ptr<Path> path = straightPath({Point3D(0, 0, 0), Point3D(0, 0, 10)}, Path::PATH_TYPE_LINEAR);
    expectPathNear(path->getPathDirectionAtAbsoluteWay(2.0f), Point3D(0, 0, 1), 1e-4f);
    // Close to the end the direction is taken from behind, yet it must still point forwards along
    // the path.
    expectPathNear(path->getPathDirectionAtAbsoluteWay(path->getLength() - 0.5f), Point3D(0, 0, 1), 1e-4f);
    // Two equal points leave a difference of length zero, which cannot be normalised, so the zero
    // vector is the answer.
    ref_ptr<Path> still = straightPath({Point3D(1, 1, 1), Point3D(1, 1, 1)}, Path::PATH_TYPE_LINEAR);
    expectPathNear(still->getPathDirectionAtAbsoluteWay(0.0f), Point3D(0, 0, 0), 0.0f);
}

TEST(PathTest, NearestQueriesFindTheFootOfThePerpendicular) {
    ref_ptr<Path> path = straightPath({Point3D(0, 0, 0), Point3D(10, 0, 0), Point3D(20, 0, 0)}, Path::PATH_TYPE_LINEAR);
    // The range is cut to the valid indices, and the result is the nearest control point: point 2
    // at squared distance 1 + 9 = 10, against 81 + 9 = 90 for point 1.
    EXPECT_EQ(path->getNearestSegmentIndex(Point3D(19, 3, 0), -5, 1000), 2);
    // A range that runs backwards answers 0.
    EXPECT_EQ(path->getNearestSegmentIndex(Point3D(19, 3, 0), 2, 1), 0);
    Point3D direction;
    expectPathNear(path->getClosestPointOnSegment(0, Point3D(4, 5, 0), direction), Point3D(4, 0, 0), 1e-4f);
    // The direction is the whole segment vector, not a unit vector.
    expectPathNear(direction, Point3D(10, 0, 0), 1e-4f);
    expectPathNear(path->getClosestPointOnSpline(Point3D(14, -2, 0), 0.0f, direction), Point3D(14, 0, 0), 1e-4f);
    // Baked lengths carry the kernel's approximate distance: the way is 1.4 segments of it.
    EXPECT_NEAR(path->getAbsoluteWayFromPoint3D(Point3D(14, -2, 0), 0.0f, 0.0f),
                path->getLengthOfSegment(0) + 0.4f * path->getLengthOfSegment(1), 1e-4f);
    EXPECT_NEAR(path->getAbsoluteWayFromPoint3D(Point3D(14, -2, 0), 0.0f, 0.0f), 14.0f, 0.3f);
}

TEST(PathTest, TimeQueriesInterpolateInsideTheTimedSegment) {
    ref_ptr<Path> path = straightPath({Point3D(0, 0, 0), Point3D(10, 0, 0), Point3D(20, 0, 0)}, Path::PATH_TYPE_LINEAR);
    float before = -1;
    // Time 1.5 lies between the times 1 and 2, so the index is 1 and the way before it is the
    // length of segment 0.
    EXPECT_EQ(path->getFirstIndexFromAbsoluteTime(1.5f, before), 1);
    EXPECT_NEAR(before, path->getLengthOfSegment(0), 1e-5f);
    EXPECT_EQ(path->getFirstIndexFromAbsoluteTime(9.0f, before), 1);  // past the end: the last segment
    EXPECT_NEAR(before, path->getLengthOfSegment(0), 1e-5f);
    EXPECT_NEAR(path->getPointAtAbsoluteTime(0.5f).x, 5.0f, 0.05f);
    EXPECT_NEAR(path->getPointAtAbsoluteTimeFadeVelocity(1.0f).x, 10.0f, 0.1f);
    ref_ptr<Path> two = straightPath({Point3D(0, 0, 0), Point3D(4, 2, 0)}, Path::PATH_TYPE_LINEAR);
    expectPathNear(two->getPointAtTime(0.5f), Point3D(2, 1, 0), 1e-4f);
    Path empty;
    // An empty path answers (0, 1, 0) here, not the origin.
    expectPathNear(empty.getPointAtTime(1.0f), Point3D(0, 1, 0), 0.0f);
}

TEST(PathTest, ACopyOwnsItsOwnUserData) {
    ref_ptr<Path> path = straightPath({Point3D(0, 0, 0), Point3D(1, 0, 0)}, Path::PATH_TYPE_LINEAR);
    path->setPointUserDataSize(4);
    path->addPointUserData(0, new char[4]{'a', 'b', 'c', 'd'});
    // The path has two points, so index 5 is out of range and the call must do no harm.
    path->addPointUserData(5, nullptr);
    path->setUserDataSize(2);
    path->addUserData(new char[2]{'x', 'y'});
    ref_ptr<Path> copy(new Path(*path));
    ASSERT_NE(copy->getPointUserData(0), nullptr);
    // Different pointers with equal bytes show a deep copy; the null of point 1 stays null.
    EXPECT_NE(copy->getPointUserData(0), path->getPointUserData(0));
    EXPECT_EQ(std::memcmp(copy->getPointUserData(0), "abcd", 4), 0);
    EXPECT_EQ(copy->getPointUserData(1), nullptr);
    EXPECT_EQ(copy->getPointUserData(9), nullptr);
    path = nullptr;  // the source goes; the copy's bytes stay
    // If the copy shared the source's buffer, this would read memory already released with the
    // source.
    EXPECT_EQ(std::memcmp(copy->getUserData(), "xy", 2), 0);
    copy->clear();
    EXPECT_EQ(copy->getNumControlPoints(), 0);
    EXPECT_EQ(copy->getUserData(), nullptr);
    // Clearing also resets the size per point, so it must be set again before new point data is
    // added.
    EXPECT_EQ(copy->getPointUserDataSize(), 0);
}

}  // namespace
