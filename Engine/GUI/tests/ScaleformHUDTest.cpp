// The HUD base over the movie service: showing, hiding and moving a HUD's
// movie, the calls it records, and a HUD whose movie did not load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GUI/ScaleformArgument.h"
#include "GUI/ScaleformHUD.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieInstance.h"
#include "MovieServiceFixture.h"

namespace {
// A HUD of kind 6 that plays a test movie and forwards the senders.
class TestHUD : public ScaleformHUD {
public:
    // Viewport and stage have defaults, so a test that builds a HUD from a file name alone gets
    // viewport 0, apart from the fixture's HUD on viewport 1.
    TestHUD(const std::string& file, int viewport = 0, int stage = ScaleformModule::STAGE_HUD)
        : ScaleformHUD(KIND_SCREEN, viewport, stage) {
        loadMovie(file);
    }
    using ScaleformHUD::invoke;
    using ScaleformHUD::setNumber;
    using ScaleformHUD::setText;
};

class ScaleformHUDTest : public MovieServiceFixture {
protected:
    // The file is written before the HUD loads it. The fatal assertion keeps a test body from
    // running, and dereferencing the movie, when loading failed.
    void SetUp() override {
        MovieServiceFixture::SetUp();
        writeMovie("hud/test_hud.swf");
        hud_ = new TestHUD("hud/test_hud.swf", 1);
        ASSERT_TRUE(hud_->hasMovie());
    }
    // Releases the HUD before the base fixture is taken down, so its destructor can still unlist
    // the movie from a living module.
    void TearDown() override {
        hud_ = nullptr;
        MovieServiceFixture::TearDown();
    }
    // Counts entries instead of returning a flag, so that an expected 1 catches a duplicate as
    // well as a missing entry. Movies are compared by identity, and the viewport must match too.
    size_t listed(ScaleformModule::ScalefromRenderstage stage, int viewport) const {
        size_t count = 0;
        for (const auto& entry : module_->getMovieList(stage))
            count += entry.movie.get() == hud_->getMovie().get() && entry.viewport == viewport;
        return count;
    }
    ref_ptr<TestHUD> hud_;
};

TEST_F(ScaleformHUDTest, ShowListsTheMovieOnceOnItsViewportAndStageAndHideTakesItOff) {
    EXPECT_FALSE(hud_->isPlaying());
    hud_->show(false);
    // The repeated call must not add a second entry; the count of 1 below would become 2.
    hud_->show(false);
    EXPECT_TRUE(hud_->isPlaying());
    EXPECT_EQ(listed(ScaleformModule::STAGE_HUD, 1), 1u);
    // Viewport 0 stays empty, which shows that the HUD used its own viewport 1.
    EXPECT_EQ(module_->getMovieCount(0), 0u);
    hud_->hide();
    EXPECT_FALSE(hud_->isPlaying());
    EXPECT_EQ(module_->getMovieCount(1), 0u);
}

TEST_F(ScaleformHUDTest, ShowingAPlayingMovieResetsItsPlacementAndMode) {
    hud_->show(true);
    // Moves the movie away from the defaults in three fields, so that the second show has
    // something to reset: x returns to 0, width to 1 and full_screen to false.
    ScaleformMovieInstance::Placement moved;
    moved.x = 0.5f;
    moved.width = 0.25f;
    moved.full_screen = true;
    hud_->getMovie()->setPlacement(moved);
    hud_->show(false);
    const auto& placement = hud_->getMovie()->getPlacement();
    EXPECT_EQ(placement.x, 0.0f);
    EXPECT_EQ(placement.width, 1.0f);
    EXPECT_EQ(placement.height, 1.0f);
    EXPECT_EQ(placement.far_value, 1.0f);
    EXPECT_FALSE(placement.full_screen);
    // The reset happens on the existing entry, without listing the movie again.
    EXPECT_EQ(listed(ScaleformModule::STAGE_HUD, 1), 1u);
}

// A HUD counts as playing only through an entry on its own viewport. Here the movie runs on
// viewport 3 while the HUD belongs to viewport 1, and show leaves that foreign entry alone instead
// of adding one.
TEST_F(ScaleformHUDTest, AMovieStartedElsewhereIsNotPlayingAndShowDoesNotMoveIt) {
    module_->playMovie(hud_->getMovie(), 3, ScaleformModule::STAGE_OVERLAY);
    EXPECT_FALSE(hud_->isPlaying());
    hud_->show(false);
    EXPECT_FALSE(hud_->isPlaying());
    EXPECT_EQ(listed(ScaleformModule::STAGE_OVERLAY, 3), 1u);
    EXPECT_EQ(module_->getMovieCount(1), 0u);
}

TEST_F(ScaleformHUDTest, SetShownKeepsThePlacementOfAPlayingHud) {
    hud_->setShown(true);
    ScaleformMovieInstance::Placement moved;
    moved.y = 0.75f;
    hud_->getMovie()->setPlacement(moved);
    // Unlike show, setShown(true) does nothing to a HUD that is already playing, so y stays 0.75
    // instead of going back to its default.
    hud_->setShown(true);
    EXPECT_EQ(hud_->getMovie()->getPlacement().y, 0.75f);
    hud_->setShown(false);
    EXPECT_FALSE(hud_->isPlaying());
    // Hiding a HUD that is already off is harmless.
    hud_->setShown(false);
    EXPECT_FALSE(hud_->isPlaying());
}

TEST_F(ScaleformHUDTest, MoveToViewportMovesOnlyAPlayingHud) {
    // The HUD is on viewport 1 already and idle, so the move must not start it.
    hud_->moveToViewport(1, true);
    EXPECT_FALSE(hud_->isPlaying());
    // An idle HUD just remembers the new viewport; the movie gets listed there when show is
    // called.
    hud_->moveToViewport(2, true);
    EXPECT_EQ(hud_->getViewport(), 2);
    EXPECT_EQ(module_->getMovieCount(2), 0u);
    hud_->show(false);
    EXPECT_EQ(listed(ScaleformModule::STAGE_HUD, 2), 1u);
    // While playing, the entry itself moves: viewport 2 empties, viewport 0 gains one, and the
    // flag passed here ends up in the placement as full_screen.
    hud_->moveToViewport(0, true);
    EXPECT_EQ(module_->getMovieCount(2), 0u);
    EXPECT_EQ(listed(ScaleformModule::STAGE_HUD, 0), 1u);
    EXPECT_TRUE(hud_->getMovie()->getPlacement().full_screen);
}

TEST_F(ScaleformHUDTest, CallsReachTheMovieInOrderAsTextAndNotWhileHidden) {
    // Each argument keeps its kind in the recorded text: 3 stays an integer, 2.5 a number, the
    // string gains quotes and the flag is written as true.
    EXPECT_TRUE(hud_->invoke("root.set_turret", 3, 2.5, std::string("rail"), true));
    EXPECT_TRUE(hud_->setNumber("root.speed", 0.1));
    EXPECT_TRUE(hud_->setText("root.name", "Ana"));
    hud_->setValueArray("root.slots", {ScaleformValue::ofInteger(4), ScaleformValue::ofText("x")});
    // An empty array sends nothing, which is why the expected list has a single entry for
    // root.slots.
    hud_->setValueArray("root.slots", {});
    hud_->setMovieHidden(true);
    EXPECT_TRUE(hud_->isMovieHidden());
    // Senders report false while the movie is hidden, and their calls are neither recorded nor
    // applied: the speed read back at the end is 0.1, not 9.
    EXPECT_FALSE(hud_->invoke("root.alert", std::string("hidden")));
    EXPECT_FALSE(hud_->setNumber("root.speed", 9.0));
    const std::vector<std::string> expected = {"root.set_turret(3, 2.5, \"rail\", true)", "root.speed = 0.1",
                                               "root.name = \"Ana\"", "root.slots = [4, \"x\"]"};
    EXPECT_EQ(hud_->getMovieCallTexts(), expected);
    double speed = 0.0;
    ASSERT_TRUE(hud_->getMovie()->getNumber("root.speed", speed));
    EXPECT_EQ(speed, 0.1);
}

TEST_F(ScaleformHUDTest, TheModuleHidesAndShowsEveryListedMovieWhichStaysListed) {
    // This HUD is loaded but not shown, so it is absent from the module's list and hideAllMovies
    // passes it by.
    ref_ptr<TestHUD> idle = new TestHUD("hud/test_hud.swf");
    hud_->show(false);
    module_->hideAllMovies();
    EXPECT_TRUE(hud_->isMovieHidden());
    EXPECT_FALSE(idle->isMovieHidden());
    // Hidden and playing are separate states: the movie keeps its entry while hidden.
    EXPECT_TRUE(hud_->isPlaying());
    EXPECT_FALSE(hud_->invoke("root.alert", std::string("hidden")));
    module_->showAllMovies();
    EXPECT_FALSE(hud_->isMovieHidden());
    EXPECT_TRUE(hud_->invoke("root.alert", std::string("shown")));
}

TEST_F(ScaleformHUDTest, ElementVisibilityAndTheTransformComeFromTheMovie) {
    EXPECT_FALSE(hud_->isElementVisible("root.panel"));
    // Visibility is read from the number stored under the element's path plus ".visible"; without
    // that number the element counts as not visible.
    hud_->getMovie()->setNumber("root.panel.visible", 1.0);
    EXPECT_TRUE(hud_->isElementVisible("root.panel"));
    float matrix[16];
    for (int i = 0; i < 16; ++i) matrix[i] = static_cast<float>(i);
    hud_->setMovieTransform3D(matrix, 2.0f);
    EXPECT_EQ(hud_->getMovie()->getTransform3D()[15], 15.0f);
    // A null matrix still marks the transform as set and takes the scale. Element 15 goes from 15
    // to 0, so the earlier matrix does not linger.
    hud_->setMovieTransform3D(nullptr, 0.5f);
    EXPECT_TRUE(hud_->getMovie()->isTransform3DSet());
    EXPECT_EQ(hud_->getMovie()->getTransform3D()[15], 0.0f);
    EXPECT_EQ(hud_->getMovie()->getTransform3DScale(), 0.5f);
}

TEST_F(ScaleformHUDTest, DestroyingAHudUnlistsItsMovieAndToleratesAModuleThatIsGone) {
    hud_->show(false);
    // Drops the last reference, and the destructor takes the movie off viewport 1.
    hud_ = nullptr;
    EXPECT_EQ(module_->getMovieCount(1), 0u);
    ref_ptr<TestHUD> late = new TestHUD("hud/test_hud.swf");
    late->show(false);
    // The HUD now outlives the module, so both hide and the destructor have to cope without it.
    dropModule();
    late->hide();
    EXPECT_FALSE(late->isPlaying());
    late = nullptr;
}

// When the file is absent the HUD object still exists, but its calls must do nothing, senders and
// queries must answer false, and no call may be recorded.
TEST_F(ScaleformHUDTest, AHudWithoutItsMovieIgnoresEverything) {
    ref_ptr<TestHUD> missing = new TestHUD("hud/absent.swf");
    EXPECT_FALSE(missing->hasMovie());
    missing->show(false);
    missing->setMovieHidden(true);
    missing->setMovieTransform3D(nullptr, 1.0f);
    missing->setValueArray("root.list", {ScaleformValue::ofInteger(1)});
    EXPECT_FALSE(missing->invoke("root.alert", std::string("x")));
    EXPECT_FALSE(missing->isPlaying());
    EXPECT_FALSE(missing->isMovieHidden());
    EXPECT_FALSE(missing->isElementVisible("root"));
    EXPECT_TRUE(missing->getMovieCalls().empty());
    EXPECT_EQ(module_->getMovieCount(0), 0u);
}

TEST_F(ScaleformHUDTest, WithoutTheMovieServiceNoMovieLoads) {
    // The file does exist here, so the failed load can be put down to the absent module.
    writeMovie("hud/never_loaded.swf");
    dropModule();
    ref_ptr<TestHUD> hud = new TestHUD("hud/never_loaded.swf");
    EXPECT_FALSE(hud->hasMovie());
    hud->show(false);
    EXPECT_FALSE(hud->isPlaying());
}
}  // namespace
