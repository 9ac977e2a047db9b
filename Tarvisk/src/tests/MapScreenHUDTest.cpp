// The shooter's turret map on the shipped movie: opening and closing, the
// icons on the level's map picture, the selection the movie answers with and
// the pick it reports.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "GUI/ScaleformMovieBase.h"
#include "ShippedMovieFixture.h"
#include "Tarvisk/hud/MapScreenHUD.h"

namespace {
// Keeps the order in which the movie recorded the calls and matches the path exactly, so a test
// that compares the whole list notices an extra or reordered call as well as a missing one.
std::vector<std::string> mapScreenHUDCallsOf(const ref_ptr<ScaleformMovieInstance>& movie, const std::string& path) {
    std::vector<std::string> texts;
    for (const ScaleformMovieCall& call : movie->getCalls())
        if (call.path == path) texts.push_back(call.toText());
    return texts;
}
// The game's own media: the map movie imports its picture from the shared movie beside it.
class MapScreenHUDTest : public ShippedMovieFixture {
protected:
    // The load is checked with EXPECT because gtest's ASSERT macros return without a value and
    // cannot be used in a function that returns one.
    ref_ptr<MapScreenHUD> openMap() {
        ref_ptr<MapScreenHUD> map = new MapScreenHUD(0, MapScreenHUD::loadMovie());
        EXPECT_TRUE(map->getMovie());
        return map;
    }
};
}  // namespace

TEST_F(MapScreenHUDTest, OpeningAnOpenMapOrClosingAClosedOneSendsNothing) {
    ref_ptr<MapScreenHUD> map = openMap();
    // Five requests but only two changes of state: the map starts closed, so the first false sends
    // nothing, the first true sends 1, the next false sends 0, and the repeats add no call.
    const bool steps[] = {false, true, true, false, false};
    for (bool open : steps) map->playerHudSetMapVisible(open);
    EXPECT_EQ(mapScreenHUDCallsOf(map->getMovie(), MapScreenHUD::kMapVisible),
              (std::vector<std::string>{"root.map_visible = 1", "root.map_visible = 0"}));
    EXPECT_FALSE(map->isPlaying());
    EXPECT_TRUE(map->getMovie()->isHidden());
}

TEST_F(MapScreenHUDTest, IconsReachTheMapPictureAndNoNumberIsPlacedAtZero) {
    ref_ptr<MapScreenHUD> map = openMap();
    ASSERT_EQ(map->getMovie()->getImageNames(), std::vector<std::string>{MapScreenHUD::kLevelMapSymbol});
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    map->setTurret(7, 0.25f, 0.5f, 1, 90);
    // NaN and infinity each have to arrive as 0, because neither is a usable position on the
    // picture.
    map->setTurret(3, nan, inf, 0, 0);
    map->setVehicle(0, 0.75f, 0.125f, true, 359);
    // Only the bad coordinate is replaced: x becomes 0 while y keeps its 0.5.
    map->setVehicle(1, -inf, 0.5f, false, 0);
    // Hidden (the map is closed), the icons are still sent.
    const std::vector<std::string> turrets = mapScreenHUDCallsOf(map->getMovie(), "root.set_turret");
    // ASSERT stops the test here, since the lines below index both entries.
    ASSERT_EQ(turrets.size(), 2u);
    EXPECT_EQ(turrets[0], "root.set_turret(7, 0.25, 0.5, 1, 90)");
    EXPECT_EQ(turrets[1], "root.set_turret(3, 0, 0, 0, 0)");
    EXPECT_EQ(mapScreenHUDCallsOf(map->getMovie(), "root.set_vehicle").back(), "root.set_vehicle(1, 0, 0.5, false, 0)");
    // Cars first, then the turrets, the chosen one (the first given, 7) last.
    const std::vector<swf::ImageMark> marks = map->getMovie()->getImageMarks(MapScreenHUD::kLevelMapSymbol);
    // Turret 7 was set before turret 3 yet comes after it, because the chosen mark is moved to the
    // end. The fractions used are exact in binary, so comparing floats for equality holds.
    const std::vector<swf::ImageMark> expected = {{0.75f, 0.125f, MapScreenHUD::kTeamCar},
                                                  {0.0f, 0.5f, MapScreenHUD::kEnemyCar},
                                                  {0.0f, 0.0f, MapScreenHUD::kFreeTurret},
                                                  {0.25f, 0.5f, MapScreenHUD::kChosenTurret}};
    EXPECT_EQ(marks, expected);
}

TEST_F(MapScreenHUDTest, TheSelectionWalksTheTurretsInIdOrderOnlyWhileTheMapShows) {
    ref_ptr<MapScreenHUD> map = openMap();
    // The ids are given out of order so that walking by id (2, 5, 9) can be told apart from
    // walking in the order of arrival (9, 2, 5).
    for (int32_t id : {9, 2, 5}) map->setTurret(id, 0.5f, 0.5f, 0, 0);
    EXPECT_EQ(map->nextTurret(), -1) << "closed: the movie is not asked";
    EXPECT_TRUE(mapScreenHUDCallsOf(map->getMovie(), "root.nextTurret").empty());
    EXPECT_EQ(map->getChosenTurret(), 9) << "the first turret given";
    map->playerHudSetMapVisible(true);
    struct Step {
        int step;
        int32_t answer;
    };
    // Starting from 9, the first step forward wraps to 2, and the last step back wraps from 2 to
    // 9. Step 0 confirms, which answers the current turret without moving the selection.
    const Step steps[] = {{1, 2}, {1, 5}, {1, 9}, {-1, 5}, {-1, 2}, {-1, 9}, {0, 9}};
    for (const Step& s : steps) {
        const int32_t got = s.step > 0   ? map->nextTurret()
                            : s.step < 0 ? map->previousTurret()
                                         : map->confirmTurretSelection();
        EXPECT_EQ(got, s.answer) << s.step;
    }
    EXPECT_EQ(mapScreenHUDCallsOf(map->getMovie(), "root.confirmTurretSelection").size(), 1u);
    std::string shown;
    ASSERT_TRUE(map->getMovie()->getText(MapScreenHUD::kSelectionText, shown));
    EXPECT_EQ(shown, "TURRET 9");
    const std::vector<swf::ImageMark> marks = map->getMovie()->getImageMarks(MapScreenHUD::kLevelMapSymbol);
    // The size is checked first because back() on an empty vector is undefined.
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks.back().colour, MapScreenHUD::kChosenTurret);
}

TEST_F(MapScreenHUDTest, TheLaterOfTwoReportsIsTakenOnceAndAnEmptyOneIsIgnored) {
    ref_ptr<MapScreenHUD> map = openMap();
    const ref_ptr<ScaleformMovieInstance>& movie = map->getMovie();
    // The id may come as an integer or as a floating number. Only one report is held: 6 replaces
    // 4, and the call without arguments leaves the 6 in place.
    movie->dispatchExternalInterface(MapScreenHUD::kCallback, {ScaleformValue::ofInteger(4)});
    movie->dispatchExternalInterface(MapScreenHUD::kCallback, {ScaleformValue::ofNumber(6.0)});
    movie->dispatchExternalInterface(MapScreenHUD::kCallback, {});
    EXPECT_EQ(map->takeSelectedTurret(), 6);
    // Taking the pick clears it, so a second take answers -1, the value for no turret.
    EXPECT_EQ(map->takeSelectedTurret(), -1);
    movie->dispatchExternalInterface(MapScreenHUD::kCallback, {ScaleformValue::ofNumber(1e30)});
    EXPECT_EQ(map->takeSelectedTurret(), -1) << "a number past int is no turret";
}

// Needs no fixture, as no movie is loaded. A turret is set before the navigation is asked, so the
// -1 answers come from the absent movie and not from an empty map.
TEST(MapScreenHUD, WithoutAMovieNothingOpensAndTheNavigationAnswersNone) {
    ref_ptr<MapScreenHUD> map = new MapScreenHUD(0, ref_ptr<ScaleformMovieInstance>());
    map->playerHudSetMapVisible(true);
    EXPECT_FALSE(map->isPlaying());
    map->setTurret(1, 0.5f, 0.5f, 0, 0);
    EXPECT_EQ(map->nextTurret(), -1);
    EXPECT_EQ(map->confirmTurretSelection(), -1);
    EXPECT_EQ(map->takeSelectedTurret(), -1);
}
