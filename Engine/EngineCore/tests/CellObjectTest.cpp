/*
 * Checks how a square grid of cells hands objects to the camera's surroundings. A scene files its
 * objects by cell; an update of the streamer works out the 3 by 3 cells around the camera, tells
 * objects that come into them to enter and those that drop out to leave, and updates the visible
 * ones that ask for it. Box stands in for such an object and counts these calls, so the tests
 * compare the counters with the scene's current neighbourhood. The boxes belong to the tests, and
 * a scene is deleted by name at the end.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>

#include "Graphics/CellObjectStreamer.h"
#include "Graphics/cameras/AbstractCamera.h"

namespace {
class Box : public CellObject {
public:
    Box(float x, float z, bool perFrame) : centre(x, 0.0f, z), per_frame(perFrame) {}
    bool needPerFrameUpdate() override { return per_frame; }
    bool updateInCell(const Point2D&) override {
        ++updates;
        return true;
    }
    AABB getBound() const override { return AABB(centre, 1.0f, 1.0f, 1.0f); }
    void cellEnter(AssetInstanceScene*, const Point2D&) override { ++enters; }
    void cellLeave(AssetInstanceScene*, const Point2D&) override { ++leaves; }
    const char* getDbgName() override { return "box"; }
    // Public so that a test can move the box without telling the scene.
    Point3D centre;
    bool per_frame;
    int enters = 0, leaves = 0, updates = 0;
};

// A fresh streamer per test: the singleton lives between construction and destruction.
class CellTest : public ::testing::Test {
protected:
    CellObjectStreamer streamer;
};
}  // namespace

TEST_F(CellTest, CellIndexAndGridSize) {
    CellObjectScene* scene = streamer.createScene(nullptr, "assets", 1000, 10);
    ASSERT_NE(scene, nullptr);
    // 1000 units over 10 cells give 100 a cell. The grid is centred on the origin and the index is
    // row * 10 + column: (150, -450) lies in column (150 + 500) / 100 = 6 and row 0, so index 6.
    // Positions outside are held to the nearest edge cell.
    EXPECT_EQ(scene->getCellSize(), 100u);
    struct Case {
        Point3D p;
        int index;
    } cases[] = {
        {{-500, 0, -500}, 0}, {{499, 0, 499}, 99}, {{-5000, 0, 0}, 50}, {{5000, 7, 5000}, 99},
        {{0, 0, 0}, 55},      {{-1, 0, -1}, 44},   {{150, 0, -450}, 6},
    };
    for (const auto& c : cases) EXPECT_EQ(scene->cellIndex(c.p), c.index) << c.p.x << "," << c.p.z;

    // A name already in use is refused, not replaced.
    EXPECT_EQ(streamer.createScene(nullptr, "assets", 1000, 10), nullptr);
    CellObjectScene* small = streamer.createScene(nullptr, "small", 300, 2);
    ASSERT_NE(small, nullptr);
    // Two cells per side are raised to three, the width of a neighbourhood.
    EXPECT_EQ(small->getCellsPerSide(), 3u);
    // A grid whose cells would have size 0 is refused.
    EXPECT_EQ(streamer.createScene(nullptr, "tiny", 2, 10), nullptr);
    EXPECT_EQ(streamer.createScene(nullptr, "zero", 0, 3), nullptr);
    EXPECT_EQ(streamer.getScene("tiny"), nullptr);
    EXPECT_TRUE(streamer.deleteScene("small"));
    EXPECT_FALSE(streamer.deleteScene("small"));
    EXPECT_TRUE(streamer.deleteScene("assets"));
}

TEST_F(CellTest, EnterAndLeaveStayBalancedWhileTheCameraWalksAcrossTheGrid) {
    CellObjectScene* scene = streamer.createScene(nullptr, "walk", 1000, 10);
    std::vector<std::unique_ptr<Box>> boxes;
    for (int row = 0; row < 10; ++row) {
        for (int col = 0; col < 10; ++col) {
            // One box stands in the middle of each cell; like a chessboard, half of them ask for
            // updates.
            boxes.push_back(std::make_unique<Box>(-450.0f + 100 * col, -450.0f + 100 * row, (row + col) % 2 == 0));
            scene->addCellObject(boxes.back().get());
        }
    }
    // A walk across the grid and back, through corners and beyond the edges.
    std::vector<Point3D> path;
    // The steps of 35 and 30 are shorter than a cell. At k = 20 the path crosses x = 0, z = 0, and
    // the height of 1 keeps that point apart from the exact origin, which an update ignores.
    for (int k = 0; k <= 40; ++k) path.push_back(Point3D(-700.0f + 35 * k, 1.0f, -600.0f + 30 * k));
    for (int k = 0; k <= 20; ++k) path.push_back(Point3D(700.0f - 70 * k, 1.0f, 450.0f));
    for (const Point3D& p : path) {
        streamer.Update(p);
        const auto& visible = scene->getCurrentNeighbourhood();
        for (const auto& box : boxes) {
            const int cell = scene->cellIndex(box->centre);
            const bool in = std::find(visible.begin(), visible.end(), cell) != visible.end();
            // The difference is 1 inside and 0 outside, so a second enter without a leave between
            // fails as well as a missed one.
            ASSERT_EQ(box->enters - box->leaves, in ? 1 : 0) << "camera " << p.x << "," << p.z << " cell " << cell;
            ASSERT_GE(box->enters, box->leaves);
        }
    }
    int updatedStatics = 0;
    for (const auto& box : boxes) {
        if (!box->per_frame) updatedStatics += box->updates;
    }
    EXPECT_EQ(updatedStatics, 0);
    streamer.deleteScene("walk");
}

TEST_F(CellTest, NeighbourhoodAtTheEdgeAndCameraAtOrigin) {
    CellObjectScene* scene = streamer.createScene(nullptr, "edge", 1000, 10);
    Box box(-450, -450, true);
    scene->addCellObject(&box);
    streamer.Update(Point3D(0, 0, 0));  // not placed yet: nothing happens
    EXPECT_EQ(box.enters, 0);
    streamer.Update(Point3D(-480, 5, 0));  // column 0, row 5
    // The camera's own column comes first with rows 4 to 6, then the column to its right; the
    // column left of the grid fills the end with -1.
    const std::vector<int> expected = {40, 50, 60, 41, 51, 61, -1, -1, -1};
    EXPECT_EQ(scene->getCurrentNeighbourhood(), expected);
    EXPECT_EQ(box.enters, 0);
    // The camera far outside the grid covers no column at all.
    streamer.Update(Point3D(-5000, 5, 0));
    EXPECT_EQ(scene->getCurrentNeighbourhood(), std::vector<int>(9, -1));
    streamer.deleteScene("edge");
}

TEST_F(CellTest, PendingObjectsEnterAtTheNextUpdateAndLeaveSilently) {
    CellObjectScene* scene = streamer.createScene(nullptr, "pending", 1000, 10);
    const Point3D camera(10, 1, 10);
    streamer.Update(camera);
    Box visible(20, 20, true);
    scene->addCellObject(&visible);
    // Adding only queues the object. The next update lets it in and updates it at once, though the
    // camera has not moved.
    EXPECT_EQ(visible.enters, 0);
    streamer.Update(camera);
    EXPECT_EQ(visible.enters, 1);
    EXPECT_EQ(visible.updates, 1);

    Box waiting(20, 20, false);
    scene->addCellObject(&waiting);
    EXPECT_TRUE(scene->removeCellObject(&waiting));
    EXPECT_EQ(waiting.leaves, 0);
    EXPECT_FALSE(scene->removeCellObject(&waiting));

    EXPECT_TRUE(scene->removeCellObject(&visible));
    EXPECT_EQ(visible.leaves, 1);
    streamer.deleteScene("pending");
}

TEST_F(CellTest, AnObjectThatMovedIsStillRemovedFromItsCell) {
    CellObjectScene* scene = streamer.createScene(nullptr, "moved", 1000, 10);
    Box box(20, 20, true);
    scene->addCellObject(&box);
    streamer.Update(Point3D(10, 1, 10));
    ASSERT_EQ(box.enters, 1);
    matrix_t pose;
    pose.setTrans(420, 0, -420);
    // The box was filed in cell 55, and the pose lies in cell 9. Removal has to find it where it
    // was filed, since its bound now names another cell.
    EXPECT_TRUE(scene->movesToOtherCell(&box, pose));
    box.centre = Point3D(420, 0, -420);  // moved without being filed again
    EXPECT_TRUE(scene->removeCellObject(&box));
    EXPECT_EQ(box.leaves, 1);
    std::vector<CellObject*> all;
    scene->collectAllObjects(all);
    EXPECT_TRUE(all.empty());
    // Nothing refers to it any more: later updates never touch it.
    streamer.Update(Point3D(400, 1, -400));
    streamer.Update(Point3D(10, 1, 10));
    EXPECT_EQ(box.enters, 1);
    EXPECT_EQ(box.updates, 1);
    streamer.deleteScene("moved");
}

TEST_F(CellTest, PositionsFarOutsideOrNotANumber) {
    CellObjectScene* scene = streamer.createScene(nullptr, "far", 1000, 10);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Point3D p;
        int index;
    } cases[] = {
        {{3e9f, 0, 3e9f}, 99}, {{-3e9f, 0, -3e9f}, 0}, {{inf, 0, -inf}, 9}, {{nan, 0, 0}, 50}, {{0, 0, nan}, 5},
    };
    for (const auto& c : cases) EXPECT_EQ(scene->cellIndex(c.p), c.index) << c.p.x << "," << c.p.z;

    Box box(20, 20, true);
    scene->addCellObject(&box);
    streamer.Update(Point3D(10, 1, 10));
    ASSERT_EQ(box.enters, 1);
    const std::vector<int> before = scene->getCurrentNeighbourhood();
    // A camera position that is not finite skips the whole update: nobody leaves and nobody is
    // updated.
    streamer.Update(Point3D(nan, 1, 10));
    streamer.Update(Point3D(10, 1, inf));
    EXPECT_EQ(scene->getCurrentNeighbourhood(), before);
    EXPECT_EQ(box.leaves, 0);
    EXPECT_EQ(box.updates, 1);
    // Far but finite: every cell of the grid drops out.
    streamer.Update(Point3D(3e9f, 1, 3e9f));
    EXPECT_EQ(box.leaves, 1);
    streamer.deleteScene("far");
}
