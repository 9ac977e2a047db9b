// HUD rows: insertion order, lookups by kind and row, hiding sets for a
// while and releasing a row.
#include <gtest/gtest.h>

#include <string>

#include "GUI/ScaleformHUDManager.h"
#include "MovieServiceFixture.h"
#include "TestSupport/LogCapture.h"

namespace {
// Carries a tag so that a lookup result can be told apart from another HUD of the same kind, and
// counts the updates that reach it.
class RowHUD : public ScaleformHUD {
public:
    RowHUD(int kind, const std::string& tag) : ScaleformHUD(kind, 0, 1), tag_(tag) { loadMovie("hud/row.swf"); }
    void update() override { ++updates_; }
    std::string tag_;
    int updates_ = 0;
};

class ScaleformHUDManagerTest : public MovieServiceFixture {
protected:
    // The movie file has to exist before a test builds a RowHUD, because the constructor loads it.
    void SetUp() override {
        MovieServiceFixture::SetUp();
        writeMovie("hud/row.swf");
        manager_ = new ScaleformHUDManager();
    }
    // Drops the manager while the base fixture is still set up.
    void TearDown() override {
        manager_ = nullptr;
        MovieServiceFixture::TearDown();
    }
    // The local reference ends on return, so the raw pointer stays valid only while the manager
    // holds the HUD. Use it with a row the manager accepts.
    RowHUD* add(int kind, const std::string& tag, int row) {
        ref_ptr<RowHUD> hud = new RowHUD(kind, tag);
        manager_->addHud(hud, row);
        return hud.get();
    }
    // The cast relies on these tests adding nothing but RowHUD objects; a failed lookup reads as
    // "none".
    static std::string tag(ScaleformHUD* hud) { return hud ? static_cast<RowHUD*>(hud)->tag_ : "none"; }
    ref_ptr<ScaleformHUDManager> manager_;
};

TEST_F(ScaleformHUDManagerTest, FindsTheFirstHudOfAKindInTheNamedRow) {
    add(6, "map", 0);
    add(6, "pause", 1);
    add(6, "result", 2);
    add(6, "second result", 2);
    add(1, "menu", 1);
    struct Case {
        int kind, row;
        const char* found;
    } cases[] = {{6, 2, "result"}, {6, 0, "map"}, {1, 1, "menu"}, {1, 0, "none"}, {6, 3, "none"}, {6, -1, "none"}};
    // Row 2 holds two HUDs of kind 6 and the earlier one wins; rows 3 and -1 do not exist and find
    // nothing.
    for (const Case& c : cases) EXPECT_EQ(tag(manager_->findHud(c.kind, c.row)), c.found) << c.kind << " " << c.row;
    EXPECT_EQ(tag(manager_->findHudInAnyRow(6)), "map");
    EXPECT_EQ(tag(manager_->findHudInAnyRow(1)), "menu");
    EXPECT_EQ(manager_->getHudCount(2), 2);
    EXPECT_TRUE(manager_->hasHuds(1));
    EXPECT_FALSE(manager_->hasHuds(3));
}

TEST_F(ScaleformHUDManagerTest, ShowHideAndUpdateReachTheHudsOfTheRows) {
    RowHUD* menu = add(1, "menu", 0);
    RowHUD* lobby = add(4, "lobby", 1);
    manager_->showHud(1, 0);
    // No HUD has kind 9, so this call must change nothing.
    manager_->showHud(9, 0);
    EXPECT_TRUE(manager_->isHudPlaying(1, 0));
    EXPECT_FALSE(manager_->isHudPlaying(4, 1));
    lobby->show(false);
    manager_->hideRow(1);
    EXPECT_FALSE(lobby->isPlaying());
    manager_->hideHud(1, 0);
    EXPECT_FALSE(menu->isPlaying());
    // Both HUDs are off the screen by now, yet each still gets its update.
    manager_->updateHuds();
    EXPECT_EQ(menu->updates_, 1);
    EXPECT_EQ(lobby->updates_, 1);
}

TEST_F(ScaleformHUDManagerTest, HidingForAWhileRestoresExactlyTheHudsItHid) {
    RowHUD* menu = add(1, "menu", 0);
    RowHUD* utils = add(5, "utils", 0);
    RowHUD* idle = add(0, "start", 0);
    menu->show(false);
    utils->show(false);
    utils->setMovieHidden(true);
    // Only the menu is both playing and visible: utils is hidden already, the start HUD is not
    // playing and kind 7 is absent.
    manager_->setHudsHidden({{1, 0}, {5, 0}, {0, 0}, {7, 0}}, true);
    EXPECT_TRUE(menu->isMovieHidden());
    EXPECT_FALSE(idle->isMovieHidden());
    // Restoring works from what the manager remembered, not from the list given here, so utils
    // keeps the hiding it had before.
    manager_->setHudsHidden({}, false);
    EXPECT_FALSE(menu->isMovieHidden());
    EXPECT_TRUE(utils->isMovieHidden());
    manager_->setHudsHidden({}, false);
    EXPECT_TRUE(utils->isMovieHidden());
}

TEST_F(ScaleformHUDManagerTest, ClearingARowReleasesItsHudsAndTakesThemOffTheScreen) {
    ref_ptr<RowHUD> kept = new RowHUD(6, "kept");
    manager_->addHud(kept, 2);
    // Shown first, so that its movie is listed and the zero movie count below proves the release
    // unlisted it.
    add(6, "released", 2)->show(false);
    manager_->clearMovieList(2);
    EXPECT_EQ(manager_->getHudCount(2), 0);
    EXPECT_EQ(module_->getMovieCount(0), 0u);
    // The count of 1 is the test's own reference; the row has given up its share.
    EXPECT_EQ(kept->referenceCount(), 1);
}

TEST_F(ScaleformHUDManagerTest, AnUnknownRowIsRefusedWithALoggedError) {
    LogCapture log;
    manager_->addHud(new RowHUD(6, "lost"), 3);
    manager_->clearMovieList(5);
    manager_->hideRow(-1);
    EXPECT_EQ(manager_->getHudCount(3), 0);
    EXPECT_TRUE(log.has({"row 3"}));
}
}  // namespace
