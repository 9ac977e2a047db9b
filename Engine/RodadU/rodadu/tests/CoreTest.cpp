#include <gtest/gtest.h>

#include <sstream>

#include "rodadu/core/Geometry.h"
#include "rodadu/core/StandardException.h"

using Rodad::Core::Point;
using Rodad::Core::Rectangle;

namespace {

std::string form(const Rectangle& r) {
    std::ostringstream out;
    out << r;
    return out.str();
}

TEST(RodaduGeometry, CornersInAnyOrderGiveAPositiveExtent) {
    struct Case {
        Point a, b;
        float x, y, w, h;
    } cases[] = {
        {{3, 4}, {1, 8}, 1, 4, 2, 4},
        {{1, 8}, {3, 4}, 1, 4, 2, 4},
        {{5, 9}, {5, 2}, 5, 2, 0, 7},
    };
    for (const Case& c : cases) {
        const Rectangle r(c.a, c.b);
        EXPECT_EQ(r, Rectangle::fromPositionAndSize(c.x, c.y, c.w, c.h)) << form(r);
    }
}

TEST(RodaduGeometry, PointInsideCountsEveryEdge) {
    const Rectangle r(Point(10, 10), Point(14, 20));
    for (const Point& p : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), r.center()}) {
        EXPECT_TRUE(r.isPointInside(p));
    }
    for (const Point& p : {Point(9.99f, 15), Point(14.01f, 15), Point(12, 9.99f), Point(12, 20.01f)}) {
        EXPECT_FALSE(r.isPointInside(p));
    }
    const Rectangle line(Point(5, 0), Point(5, 10));
    EXPECT_TRUE(line.isPointInside(Point(5, 3)));
    EXPECT_FALSE(line.isPointInside(Point(5.01f, 3)));
}

TEST(RodaduGeometry, RoundingAndExpanding) {
    EXPECT_EQ(Point(2.5f, -2.5f).rounded(), Point(3, -2));
    EXPECT_EQ(Point(-0.5f, 0.49f).rounded(), Point(0, 0));
    Point kept(2.5f, 1.0f);
    kept.rounded();
    EXPECT_EQ(kept, Point(2.5f, 1.0f));
    Rectangle r = Rectangle::fromPositionAndSize(10, 10, 4, 4);
    EXPECT_EQ(Rectangle(r).expand(1), Rectangle::fromPositionAndSize(9, 9, 6, 6));
    EXPECT_EQ(Rectangle(r).expandVertically(1), Rectangle::fromPositionAndSize(10, 9, 4, 6));
    // Position and size round each on their own.
    EXPECT_EQ(Rectangle::fromPositionAndSize(0.4f, 0, 0.4f, 1).round(), Rectangle::fromPositionAndSize(0, 0, 0, 1));
    EXPECT_EQ(form(Rectangle::fromPositionAndSize(0, 0, 10, 20)), "[(0, 0) -> (10, 20)]");
    std::ostringstream p;
    p << Point(1.5f, 2);
    EXPECT_EQ(p.str(), "(1.5, 2)");
}

TEST(RodaduAssertion, MessageIsThePlainConcatenation) {
    EXPECT_EQ(Rodad::Core::assertionText("a > 0", "P", 7), "Assertion <a > 0> failedfilename: P   line: 7");
    EXPECT_EQ(Rodad::Core::rodadIntToString(-12), "-12");
    EXPECT_EQ(Rodad::Core::rodadIntToString(0), "0");
    EXPECT_EQ(Rodad::Core::rodadBoolToString(true), "True");
    EXPECT_EQ(Rodad::Core::rodadBoolToString(false), "False");
    try {
        const int a = 0;
        RODAD_ASSERT_IN("Unit", a > 0);
        FAIL() << "no throw";
    } catch (const Rodad::Core::StandardException& e) {
        const Rodad::Core::StandardException copy(e);
        EXPECT_EQ(std::string(copy.what()).rfind("Assertion <a > 0> failedfilename: Unit   line: ", 0), 0u);
    }
}

}  // namespace
