/*
 * Checks which calls a cell makes on its objects, and in what order, as they move from its pending
 * list to the per-frame or the passive one. The recorders and the fixture share one journal, and
 * taking it empties it, so an expectation covers only the calls since the last take. An update
 * first enters the pending objects and sorts them by their answer, then updates the per-frame
 * ones. Leaving and entering the whole cell keeps that sorting, and a removal asked for during
 * such a pass waits for its end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Scene/ObjectCell.h"

namespace {
// Writes every call it gets into a shared journal as "<name>.<call>".
class ObjectCellRecorder : public CellObject {
public:
    // The journal is held by reference, so it must outlive the recorder.
    ObjectCellRecorder(const std::string& name, std::vector<std::string>& journal, bool perFrame = true)
        : name_(name), journal_(journal), per_frame_(perFrame) {}
    bool needPerFrameUpdate() override {
        journal_.push_back(name_ + ".need");
        return per_frame_;
    }
    bool updateInCell(const Point2D& p) override {
        journal_.push_back(name_ + ".update");
        last_ = p;
        return true;
    }
    AABB getBound() const override { return AABB(Point3D(0, 0, 0), 1, 1, 1); }
    void cellEnter(AssetInstanceScene*, const Point2D& p) override {
        journal_.push_back(name_ + ".enter");
        last_ = p;
        // The callback runs after the entry is written, so calls it causes appear behind this
        // object's own ".enter".
        if (on_enter) on_enter();
    }
    void cellLeave(AssetInstanceScene*, const Point2D& p) override {
        // The point is part of the text because it tells two cases apart: leaving with the cell
        // passes the viewer's point, while a removal passes (0,0).
        journal_.push_back(name_ + ".leave(" + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + ")");
    }
    const char* getDbgName() override { return name_.c_str(); }

    void setPerFrame(bool on) { per_frame_ = on; }
    std::function<void()> on_enter;
    Point2D last_;

private:
    std::string name_;
    std::vector<std::string>& journal_;
    bool per_frame_;
};

class ObjectCellTest : public ::testing::Test {
protected:
    std::vector<std::string> take() {
        // Swapping hands over the entries and leaves the journal empty for the next step.
        std::vector<std::string> out;
        out.swap(journal_);
        return out;
    }
    using Calls = std::vector<std::string>;

    // Declared before the recorders, which keep a reference to it.
    std::vector<std::string> journal_;
    ObjectCell cell_;
    // Differs from (0,0), so the journal shows which kind of leave took place.
    const Point2D viewer_{3.0f, 4.0f};
    // A and C ask for updates in each frame and B does not, so both sorted lists can be filled.
    ObjectCellRecorder a_{"A", journal_, true};
    ObjectCellRecorder b_{"B", journal_, false};
    ObjectCellRecorder c_{"C", journal_, true};
};
}  // namespace

TEST_F(ObjectCellTest, AnObjectWalksThroughTheStatesOfTheCell) {
    struct Step {
        const char* what;
        std::function<void(ObjectCell&, CellObject*)> act;
        Calls calls;
    };
    const Point2D viewer = viewer_;
    const Step steps[] = {
        {"add", [](ObjectCell& c, CellObject* o) { c.addObject(o); }, {}},
        {"enter pending",
         [&](ObjectCell& c, CellObject*) { c.update(nullptr, viewer); },
         {"A.enter", "A.need", "A.update"}},
        {"update", [&](ObjectCell& c, CellObject*) { c.update(nullptr, viewer); }, {"A.update"}},
        {"leave", [&](ObjectCell& c, CellObject*) { c.leaveAll(nullptr, viewer); }, {"A.leave(3,4)"}},
        {"enter again", [&](ObjectCell& c, CellObject*) { c.enterAll(nullptr, viewer); }, {"A.enter"}},
        {"remove", [](ObjectCell& c, CellObject* o) { EXPECT_TRUE(c.removeObject(nullptr, o)); }, {"A.leave(0,0)"}},
        {"gone", [&](ObjectCell& c, CellObject*) { c.update(nullptr, viewer); }, {}},
    };
    // The steps share one cell and build on each other, so their order matters.
    for (const Step& step : steps) {
        step.act(cell_, &a_);
        EXPECT_EQ(take(), step.calls) << step.what;
    }
}

TEST_F(ObjectCellTest, AnObjectKeepsTheListItWasSortedInto) {
    cell_.addObject(&b_);
    cell_.update(nullptr, viewer_);
    EXPECT_EQ(take(), (Calls{"B.enter", "B.need"}));
    // The answer changes only after B was sorted. It is asked for once, when the object leaves the
    // pending list, so B stays passive through leaving and entering again.
    b_.setPerFrame(true);
    cell_.leaveAll(nullptr, viewer_);
    cell_.enterAll(nullptr, viewer_);
    cell_.update(nullptr, viewer_);
    EXPECT_EQ(take(), (Calls{"B.leave(3,4)", "B.enter"})) << "no need asked again, no update";
    EXPECT_EQ(cell_.passive_objects_.size(), 1u);
}

TEST_F(ObjectCellTest, AnEmptyPendingListCostsNothing) {
    cell_.addObject(&a_);
    cell_.update(nullptr, viewer_);
    take();
    EXPECT_EQ(cell_.pending_objects_.capacity(), 0u) << "the pass released the pending storage";
    // The reserved storage serves as a marker: a pass that released the list even when it was
    // empty would bring the capacity back to 0.
    cell_.pending_objects_.reserve(8);
    cell_.enterAll(nullptr, viewer_);
    cell_.update(nullptr, viewer_);
    EXPECT_EQ(take(), (Calls{"A.enter", "A.update"}));
    EXPECT_EQ(cell_.pending_objects_.capacity(), 8u) << "untouched when nothing was pending";
}

// A pending object has not been entered, so there is nothing to leave. It stays pending for the
// next update.
TEST_F(ObjectCellTest, LeavingACellOfPendingObjectsCallsNothing) {
    cell_.addObject(&a_);
    cell_.leaveAll(nullptr, viewer_);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(cell_.pending_objects_.size(), 1u);
}

TEST_F(ObjectCellTest, AnObjectAddedTwiceIsEnteredListedAndRemovedTwice) {
    cell_.addObject(&a_);
    cell_.addObject(&a_);
    cell_.update(nullptr, viewer_);
    // Each entry is entered and asked in turn, and the updates follow only when both are sorted.
    EXPECT_EQ(take(), (Calls{"A.enter", "A.need", "A.enter", "A.need", "A.update", "A.update"}));
    std::vector<CellObject*> listed;
    cell_.collectObjects(listed);
    EXPECT_EQ(listed.size(), 2u);
    // A single removal takes out both entries, with one leave for each.
    EXPECT_TRUE(cell_.removeObject(nullptr, &a_));
    EXPECT_EQ(take(), (Calls{"A.leave(0,0)", "A.leave(0,0)"}));
    EXPECT_TRUE(cell_.per_frame_objects_.empty());
}

TEST_F(ObjectCellTest, RemovingAPendingOrAStrangerCallsNothing) {
    cell_.addObject(&a_);
    EXPECT_TRUE(cell_.removeObject(nullptr, &a_));
    // B was never added, so the result is false. A pending object counts as found but gets no
    // leave.
    EXPECT_FALSE(cell_.removeObject(nullptr, &b_));
    EXPECT_TRUE(take().empty());
}

TEST_F(ObjectCellTest, ClearDropsEveryObjectWithoutACall) {
    cell_.addObject(&a_);
    cell_.update(nullptr, viewer_);
    // B is still pending when the cell is cleared, so a sorted and a pending object are both
    // covered.
    cell_.addObject(&b_);
    take();
    cell_.clear();
    cell_.update(nullptr, viewer_);
    cell_.leaveAll(nullptr, viewer_);
    EXPECT_TRUE(take().empty());
}

TEST_F(ObjectCellTest, CollectListsPerFrameThenPassiveThenPendingAfterWhatWasThere) {
    std::vector<CellObject*> out;
    cell_.collectObjects(out);
    EXPECT_TRUE(out.empty());
    cell_.addObject(&a_);
    cell_.addObject(&b_);
    cell_.update(nullptr, viewer_);
    cell_.addObject(&c_);
    // C is already in the output before collecting and appears again at its end, which shows that
    // the list is appended to and not replaced.
    out.push_back(&c_);
    cell_.collectObjects(out);
    EXPECT_EQ(out, (std::vector<CellObject*>{&c_, &a_, &b_, &c_}));
}

TEST_F(ObjectCellTest, AnObjectAppendedByAnEnterCallbackIsEnteredInTheSamePass) {
    a_.on_enter = [this] {
        a_.on_enter = nullptr;
        cell_.addObject(&c_);
    };
    cell_.addObject(&a_);
    cell_.update(nullptr, viewer_);
    // C joins the pending list while that list is being worked through, so the pass must not rely
    // on the size it started with. C is still sorted in time for the updates of the same call.
    EXPECT_EQ(take(), (Calls{"A.enter", "A.need", "C.enter", "C.need", "A.update", "C.update"}));
    EXPECT_TRUE(cell_.pending_objects_.empty());
}

TEST_F(ObjectCellTest, ARemovalFromTheCellsOwnCallbackWaitsForThePassToEnd) {
    cell_.addObject(&a_);
    cell_.addObject(&b_);
    cell_.addObject(&c_);
    cell_.update(nullptr, viewer_);
    cell_.leaveAll(nullptr, viewer_);
    take();
    // A's entering takes C (already entered, later in the same list) out.
    a_.on_enter = [this] { EXPECT_TRUE(cell_.removeObject(nullptr, &c_)); };
    cell_.enterAll(nullptr, viewer_);
    // C is entered although its removal has already been accepted, and its leave comes only after
    // the passive list with B is done. Removing it at once would change a list that is still being
    // walked.
    EXPECT_EQ(take(), (Calls{"A.enter", "C.enter", "B.enter", "C.leave(0,0)"}));
    std::vector<CellObject*> listed;
    cell_.collectObjects(listed);
    EXPECT_EQ(listed, (std::vector<CellObject*>{&a_, &b_}));
}
