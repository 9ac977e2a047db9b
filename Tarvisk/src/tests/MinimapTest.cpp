// The race map: where world points land in its rectangle, the area it shows,
// which icon each turret and car gets, the help rings and blinking, and when
// the playing state shows it. The icons are the game's own, loaded from a
// copy of the media folder; the draws are read back from the renderer's
// primitive batch and compared with the batch's own record of the sprite or
// line that should have been queued.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "EngineFrame.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/Settings.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/Texture2.h"
#include "EngineCore/GameStateManager.h"
#include "EventStateTestSupport.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "KestruneTurretGamePlayerTestSupport.h"
#include "Korvane/Korvane.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/EventLoadState.h"
#include "Tarvisk/gamestates/EventPlayingState.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/hud/Minimap.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Two transforms count as equal when each of the 16 entries differs by no more than 1e-4. The
// limit is absolute, so it is the same for a pixel position in the hundreds as for a rotation term
// below one.
bool sameMatrix(const matrix_t& a, const matrix_t& b) {
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.m[i] - b.m[i]) > 1e-4f) return false;
    return true;
}

// Each test puts cars, turrets and gates in place, calls init on the map, then draw, and reads the
// queued sprites and lines. Expected values are made by sending known arguments through the same
// batch, so the tests need not know how the batch builds its matrices.
class MinimapTest : public ShooterFixture {
protected:
    void SetUp() override {
        ShooterFixture::SetUp();
        // A fatal failure inside the base SetUp returns from that function only, so it has to be
        // asked for here before the engine is used.
        if (HasFatalFailure()) return;
        const std::filesystem::path icons = std::filesystem::path(TARVISK_TEST_SOURCE_DIR) / ".." / "media" / "hud";
        // The copy below creates the last folder, minimap, but not its parents, so hud has to
        // exist first. The icons must be in place before a test asks the map for them.
        std::filesystem::create_directories(folder_.root() / "media" / "hud");
        std::filesystem::copy(icons / "minimap", folder_.root() / "media" / "hud" / "minimap");
        race_ = ref_ptr<TarviskRaceTrackManager>(new TarviskRaceTrackManager());
        map_ = std::make_unique<Minimap>(engine_->getResourceEngine());
        // The tests count sprites and lines from zero, so nothing queued during set-up may remain.
        batch()->clearPrimitives();
    }
    // googletest runs this even when SetUp failed, hence the check on the renderer. The map was
    // built on the engine's resource engine, so it and the track are let go before the base class
    // takes its own things down.
    void TearDown() override {
        map_.reset();
        race_ = ref_ptr<TarviskRaceTrackManager>();
        if (renderer_) batch()->clearPrimitives();
        ShooterFixture::TearDown();
    }
    AbstractPrimitives* batch() const { return renderer_->getPrimitivesRenderer(); }
    // This is a reference into the live batch, so clearPrimitives, and with it reference(),
    // changes what it shows. A test that wants to compare a draw must copy the vector first.
    const std::vector<AbstractPrimitives::Sprite2DInfo>& sprites() const {
        return batch()->recordingBatch().spritesAdditive_;
    }
    // Gates from x 100 to 300 and z 50 to 250 (before the margin), the first two across the start.
    void gates() {
        // The three gates also differ in height, 0, 5 and -3, so that the area's height range can
        // be checked. The first two have their midpoints at (100, 60) and (140, 60) in x and z,
        // which fixes the start line.
        race_->setGate(0, Point3D(100, 0, 50), Point3D(100, 0, 70));
        race_->setGate(1, Point3D(140, 5, 50), Point3D(140, 5, 70));
        race_->setGate(2, Point3D(300, -3, 250), Point3D(280, 0, 250));
    }
    // The sprite the batch records for those arguments, the batch left empty.
    AbstractPrimitives::Sprite2DInfo reference(const Point2D& at, const Point2D& size, float rotation, float alpha,
                                               const ref_ptr<Texture2>& texture) {
        // Clearing first throws away whatever the map had drawn, so take a copy of sprites()
        // before calling this.
        batch()->clearPrimitives();
        batch()->drawSprite2D(at, size, 0.5f, rotation, RGBA_float(1, 1, 1, alpha), texture, true);
        // Taken by value, because the next line empties the vector it comes from.
        AbstractPrimitives::Sprite2DInfo info = sprites().back();
        batch()->clearPrimitives();
        return info;
    }
    // Position, size and rotation are all held in the transform, so one matrix comparison covers
    // the three. The red is compared with a plain 1 because reference() draws in white and varies
    // only the alpha.
    void expectSprite(const AbstractPrimitives::Sprite2DInfo& got, const AbstractPrimitives::Sprite2DInfo& want) {
        EXPECT_EQ(got.texture.get(), want.texture.get());
        EXPECT_NEAR(got.colour.a, want.colour.a, 1e-5f);
        EXPECT_EQ(got.colour.r, 1.0f);
        EXPECT_TRUE(sameMatrix(got.transform, want.transform)) << "placed, sized or turned differently";
    }
    // A car of the team and controller kind standing at a point.
    KestruneCar* carAt(uint16_t team, GamePlayerDescription::ControllerType kind, const Point3D& at) {
        KestruneCar* c = car("vehicle/plain.vehicle", kind);
        if (!c) return nullptr;
        c->getGamePlayer()->setTeam(team);
        matrix_t pose;
        pose.setTrans(at);
        c->setActorPose(pose);
        return c;
    }

    ref_ptr<TarviskRaceTrackManager> race_;
    std::unique_ptr<Minimap> map_;
    // The rectangle is 252 pixels on each side (22 to 274 and 500 to 752). The sizes and places
    // expected below are all worked out from that 252.
    const Point2D topLeft_{22, 500}, bottomRight_{274, 752};
};

TEST_F(MinimapTest, TheIconsLoadAndTheDeadCarSlotStaysEmpty) {
    for (Minimap::Icon i : {Minimap::ENEMY_TURRET, Minimap::TURRET, Minimap::CAR, Minimap::ENEMY_CAR,
                            Minimap::ENEMY_DEAD_CAR, Minimap::EMPTY_TURRET, Minimap::OCCUPIED_TURRET, Minimap::RING}) {
        ASSERT_TRUE(map_->icon(i)) << "icon " << i;
        EXPECT_EQ(map_->icon(i)->getWidth(), 64u) << "icon " << i;
    }
    // A wrecked car of the player's own team is not drawn at all, so its slot has no texture. The
    // car tests use DEAD_CAR to mean that nothing is expected.
    EXPECT_FALSE(map_->icon(Minimap::DEAD_CAR));
    EXPECT_NE(map_->icon(Minimap::CAR).get(), map_->icon(Minimap::ENEMY_CAR).get());
}

TEST_F(MinimapTest, TheAreaHoldsEveryGateAndTurretWithAMarginOf64AndMapsOntoTheLastRectangle) {
    gates();
    turret(1);  // unarmed: its gun stands at the origin
    // init works out the area from the gates and turrets present at the time, so it has to follow
    // them. Here x runs from the turret's 0 to the gate's 300, and the margin makes that -64 to
    // 364, a width of 428; z becomes -64 to 314, a depth of 378.
    map_->init(race_.get(), players_.get());
    const AABB& b = map_->getMapBounds();
    EXPECT_FLOAT_EQ(b.GetMin().x, 0.0f - 64.0f);
    EXPECT_FLOAT_EQ(b.GetMin().z, 0.0f - 64.0f);
    EXPECT_FLOAT_EQ(b.GetMax().x, 300.0f + 64.0f);
    EXPECT_FLOAT_EQ(b.GetMax().z, 250.0f + 64.0f);
    EXPECT_FLOAT_EQ(b.GetMin().y, -3.0f) << "no margin in height";
    EXPECT_FLOAT_EQ(b.GetMax().y, 5.0f);
    ASSERT_EQ(map_->getGatePointsFirst().size(), 3u);
    EXPECT_FLOAT_EQ(map_->getGatePointsSecond()[2].x, 280.0f);

    // worldToMap uses the rectangle of the latest draw, so a draw has to come before it. The empty
    // player list means no cars are drawn.
    map_->draw(topLeft_, bottomRight_, {});
    struct Case {
        Point3D world;
        Point2D screen;
    };
    // The two opposite corners of the area must land on the corners of the rectangle. The third
    // point is the middle: (150 + 64) / 428 and (125 + 64) / 378 are both one half, which gives
    // (148, 626).
    const Case cases[] = {
        {Point3D(-64, 0, -64), Point2D(22, 500)},
        {Point3D(364, 99, 314), Point2D(274, 752)},  // height plays no part
        {Point3D(150, 0, 125), Point2D(22 + 252 * 214.0f / 428.0f, 500 + 252 * 189.0f / 378.0f)},
    };
    for (const Case& c : cases) {
        const Point2D p = map_->worldToMap(c.world);
        EXPECT_NEAR(p.x, c.screen.x, 1e-3f) << c.world.x;
        EXPECT_NEAR(p.y, c.screen.y, 1e-3f) << c.world.z;
    }
    // With a rectangle as large as the area one world unit is one pixel, so x 150 lands at 150 +
    // 64 = 214.
    map_->draw(Point2D(0, 0), Point2D(428, 378), {});
    EXPECT_NEAR(map_->worldToMap(Point3D(150, 0, 125)).x, 214.0f, 1e-3f) << "the latest rectangle counts";
}

TEST_F(MinimapTest, WithoutGatesOrTurretsEveryPointSitsAtTheCornerAndNothingIsLineDrawn) {
    // Without gates or turrets the area has no extent to divide by. Each point must then fall on
    // the rectangle's top left corner instead of at an infinite or undefined place.
    map_->init(race_.get(), players_.get());
    map_->draw(topLeft_, bottomRight_, {});
    const Point2D p = map_->worldToMap(Point3D(10, 0, 10));
    EXPECT_FLOAT_EQ(p.x, 22.0f);
    EXPECT_FLOAT_EQ(p.y, 500.0f);
    EXPECT_TRUE(batch()->recordingBatch().linesAA_.empty());
    EXPECT_TRUE(sprites().empty());
}

TEST_F(MinimapTest, TheStartLineIsTheFirstGateLengthenedByHalfTheWayToTheNext) {
    gates();
    map_->init(race_.get(), players_.get());
    map_->draw(topLeft_, bottomRight_, {});
    // Three gates are set and yet a single line is expected: draw adds the start line but not the
    // track outline, which is asked for separately below.
    ASSERT_EQ(batch()->recordingBatch().linesAA_.size(), 1u);
    // Copied, not referenced, since the batch is cleared before the comparison.
    const AbstractPrimitives::LineInfo2DAA got = batch()->recordingBatch().linesAA_[0];
    // Midpoints (100, 60) and (140, 60): d = (40, 0), o = (0, 20); from (100, 30) to (100, 90).
    const Point2D from = map_->worldToMap(Point3D(100, 0, 30)), to = map_->worldToMap(Point3D(100, 0, 90));
    batch()->clearPrimitives();
    batch()->drawLine2DAA(from, to, 1.0f, 2.0f, RGBA_float(0.8f, 0.8f, 0.8f, 1.0f), 1.0f);
    const AbstractPrimitives::LineInfo2DAA want = batch()->recordingBatch().linesAA_[0];
    EXPECT_TRUE(sameMatrix(got.transform, want.transform));
    EXPECT_FLOAT_EQ(got.colour.r, 0.8f);
    EXPECT_FLOAT_EQ(got.colour.a, 1.0f);

    batch()->clearPrimitives();
    // Three points make a closed loop of three lines. A single point has no other to join and must
    // give none, not a line from the point to itself.
    map_->drawTrackOutline({Point3D(0, 0, 0), Point3D(10, 0, 0), Point3D(10, 0, 10)});
    ASSERT_EQ(batch()->recordingBatch().linesAA_.size(), 3u) << "each point to the next, then first to last";
    EXPECT_FLOAT_EQ(batch()->recordingBatch().linesAA_[0].colour.a, 0.6f);
    batch()->clearPrimitives();
    map_->drawTrackOutline({Point3D(0, 0, 0)});
    EXPECT_TRUE(batch()->recordingBatch().linesAA_.empty());
}

TEST_F(MinimapTest, EachTurretGetsTheIconOfWhoHoldsIt) {
    gates();
    // All five turrets stand at the origin, so place cannot tell their sprites apart. The checks
    // rest on the sprites coming in the order in which the turrets were made here.
    ref_ptr<Turret> empty = turret(1), human = turret(2), gone = turret(3), enemy = turret(4), shared = turret(5);
    KestruneTurretGamePlayer* me = gunner(10, 0, GamePlayerDescription::CT_HUMAN);
    KestruneTurretGamePlayer* left = gunner(11, 1);
    KestruneTurretGamePlayer* foe = gunner(12, 2);
    KestruneTurretGamePlayer* foe2 = gunner(13, 3);
    ASSERT_TRUE(me->switchToTurret(human, TimeStamp{}));
    ASSERT_TRUE(left->switchToTurret(gone, TimeStamp{}));
    // The same state value marks a driver who left in the car test below. The turret still has its
    // player, but it must get no icon at all, not even the empty one.
    left->getEditablePlayerDesc().online_state = 4;
    ASSERT_TRUE(foe->switchToTurret(enemy, TimeStamp{}));
    ASSERT_TRUE(foe2->switchToTurret(shared, TimeStamp{}));
    // A second human sits in the opponent's turret without holding it.
    KestruneTurretGamePlayer* guest = gunner(14, 5, GamePlayerDescription::CT_HUMAN);
    advance(10);
    guest->switchToTurret(shared, TimeStamp{});
    // The guest must not have taken the turret over. The occupied icon is for a turret held by an
    // opponent in which a human also sits; if the guest held it, this would test another case.
    ASSERT_EQ(shared->getControllingPlayer(), foe2);
    map_->init(race_.get(), players_.get());
    map_->draw(topLeft_, bottomRight_, {});
    // A copy, because reference() empties the batch for each expected sprite in the loop below.
    const std::vector<AbstractPrimitives::Sprite2DInfo> got = sprites();
    const Point2D at = map_->worldToMap(Point3D(0, 0, 0));
    // A turret icon is a tenth of the rectangle's width, 25.2 pixels here.
    const float side = 252 * 0.1f;
    // An unarmed gun is expected to aim along +x. The rotation test below puts -x at pi / 2 and
    // opposite aims pi apart, so this comes to 3 * pi / 2.
    const float r = Minimap::turretRotation(Point3D(1, 0, 0));
    const std::vector<Minimap::Icon> want = {Minimap::EMPTY_TURRET, Minimap::TURRET, Minimap::ENEMY_TURRET,
                                             Minimap::OCCUPIED_TURRET};
    ASSERT_EQ(got.size(), want.size()) << "the turret of a player who left shows nothing";
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        expectSprite(got[i], reference(at, Point2D(side, side), r, 1.0f, map_->icon(want[i])));
    }
}

TEST_F(MinimapTest, AnAiTeamMatesTurretBlinksWhileItsHumanDriverAsksForHelp) {
    gates();
    ref_ptr<Turret> t = turret(1);
    // The gunner is on team 7 like the human driver made next. The blink is for a team mate's
    // turret, so the two numbers must match.
    KestruneTurretGamePlayer* mate = gunner(10, 7);
    ASSERT_TRUE(mate->switchToTurret(t, TimeStamp{}));
    ASSERT_NE(carAt(7, GamePlayerDescription::CT_HUMAN, Point3D(0, 0, 0)), nullptr);
    // The callout from the mate starts the driver's help request. Its time must be above zero,
    // since blinkAlpha gives a steady 1 at zero and below and the test would then prove nothing
    // about blinking.
    driver(0)->onShooterCalloutMessage(mate, 0);
    const float help = driver(0)->getTeamM8IssuedHelpRequestTime();
    ASSERT_GT(help, 0.0f);
    // init also gathers the human players, so the driver must exist by now; the count of one below
    // confirms that the AI gunner is not among them.
    map_->init(race_.get(), players_.get());
    ASSERT_EQ(map_->getHumanPlayers().size(), 1u);
    map_->draw(topLeft_, bottomRight_, {});
    const std::vector<AbstractPrimitives::Sprite2DInfo> got = sprites();
    ASSERT_FALSE(got.empty());
    // The turret's icon has to be the last sprite queued; whatever comes before it is not looked
    // at. Its alpha must follow the driver's request time, not a clock of the turret's own.
    expectSprite(got.back(), reference(map_->worldToMap(Point3D(0, 0, 0)), Point2D(25.2f, 25.2f),
                                       Minimap::turretRotation(Point3D(1, 0, 0)), Minimap::blinkAlpha(help),
                                       map_->icon(Minimap::TURRET)));
}

TEST_F(MinimapTest, EachCarGetsTheIconOfItsTeamAndStateAndHeadingPlaysNoPart) {
    gates();
    struct Car {
        uint16_t team;
        GamePlayerDescription::ControllerType kind;
        Point3D at;
        bool wrecked;
        Minimap::Icon want;  // DEAD_CAR: nothing drawn
    };
    // The first car belongs to the human, whose team 0 becomes the map's own team. Cars of team 0
    // get the team's icon whether a human or an AI drives, and other teams get the enemy's.
    const Car cars[] = {
        {0, GamePlayerDescription::CT_HUMAN, Point3D(120, 1, 60), false, Minimap::CAR},
        {1, GamePlayerDescription::CT_AI, Point3D(200, 1, 100), false, Minimap::ENEMY_CAR},
        {2, GamePlayerDescription::CT_AI, Point3D(250, 1, 200), true, Minimap::ENEMY_DEAD_CAR},
        {0, GamePlayerDescription::CT_AI, Point3D(150, 1, 70), true, Minimap::DEAD_CAR},
        {0, GamePlayerDescription::CT_AI, Point3D(160, 1, 80), false, Minimap::CAR},
    };
    for (const Car& c : cars) {
        KestruneCar* k = carAt(c.team, c.kind, c.at);
        ASSERT_NE(k, nullptr);
        // Zero health is what makes a car a wreck for the map. The qualified name calls
        // Shootable's own setHealth without virtual dispatch.
        if (c.wrecked) k->Shootable::setHealth(0.0f);
    }
    // A driver who left and a shooter show no car.
    ASSERT_NE(carAt(3, GamePlayerDescription::CT_AI, Point3D(130, 1, 65)), nullptr);
    // back() is the driver of the car made just above. Neither this car nor the gunner, who has no
    // car, may add a sprite to the four expected.
    drivers_.back()->getEditablePlayerDesc().online_state = 4;
    gunner(20, 0);
    map_->init(race_.get(), players_.get());
    map_->draw(topLeft_, bottomRight_, players_->getAllPlayers());
    const std::vector<AbstractPrimitives::Sprite2DInfo> got = sprites();
    std::vector<AbstractPrimitives::Sprite2DInfo> want;
    // The expected sprites are built after the map's own were copied, as reference() clears the
    // batch. worldToMap still answers for the rectangle of the draw above. A car icon is 0.08 of
    // the width, 20.16 pixels, and is never turned.
    for (const Car& c : cars)
        if (c.want != Minimap::DEAD_CAR)
            want.push_back(
                reference(map_->worldToMap(c.at), Point2D(252 * 0.08f, 252 * 0.08f), 0.0f, 1.0f, map_->icon(c.want)));
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        expectSprite(got[i], want[i]);
    }
}

// What the HUD movie is told to show on the level's map picture: a mark
// where each icon lies, as fractions of the map area, in its icon's colour.
TEST_F(MinimapTest, EveryShownIconGetsAMarkOfItsKindWhereItLiesOnTheMapPicture) {
    gates();  // the area: x 36 to 364, z -14 to 314
    ref_ptr<Turret> empty = turret(1);
    KestruneTurretGamePlayer* foe = gunner(12, 2);
    ref_ptr<Turret> held = turret(2);
    ASSERT_TRUE(foe->switchToTurret(held, TimeStamp{}));
    struct Car {
        uint16_t team;
        GamePlayerDescription::ControllerType kind;
        Point3D at;
        bool wrecked;
    };
    const Car cars[] = {
        {0, GamePlayerDescription::CT_HUMAN, Point3D(200, 1, 100), false},
        {1, GamePlayerDescription::CT_AI, Point3D(364, 1, 314), false},
        {2, GamePlayerDescription::CT_AI, Point3D(36, 1, -14), true},
        {0, GamePlayerDescription::CT_AI, Point3D(150, 1, 70), true},  // the team's wreck: no icon, no mark
    };
    for (const Car& c : cars) {
        KestruneCar* k = carAt(c.team, c.kind, c.at);
        ASSERT_NE(k, nullptr);
        if (c.wrecked) k->Shootable::setHealth(0.0f);
    }
    map_->init(race_.get(), players_.get());
    // The turrets' guns stand at the origin, which widens the area to x -64 and z -64.
    const std::vector<swf::ImageMark> got = map_->pictureMarks(players_->getAllPlayers());
    const float w = 364.0f + 64.0f, d = 314.0f + 64.0f;
    // The order is part of the check: turrets first, then opponents, then the team's car, though
    // that car comes first in the player list. The human's car at (200, 100) gives 264 / 428,
    // about 0.617, and 164 / 378, about 0.434.
    const std::vector<swf::ImageMark> want = {
        {64.0f / w, 64.0f / d, Minimap::markColour(Minimap::EMPTY_TURRET)},
        {64.0f / w, 64.0f / d, Minimap::markColour(Minimap::ENEMY_TURRET)},
        {1.0f, 1.0f, Minimap::markColour(Minimap::ENEMY_CAR)},
        {100.0f / w, 50.0f / d, Minimap::markColour(Minimap::ENEMY_DEAD_CAR)},
        {264.0f / w, 164.0f / d, Minimap::markColour(Minimap::CAR)},  // the team's on top
    };
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got[i].u, want[i].u, 1e-5f);
        EXPECT_NEAR(got[i].v, want[i].v, 1e-5f);
        EXPECT_EQ(got[i].colour, want[i].colour);
    }
    // The marks agree with the icons' places in any rectangle.
    map_->draw(topLeft_, bottomRight_, {});
    // Index 4 is the human's car, the last mark. Its fractions times 252 give about 155.4 and
    // 109.3, so both ways must arrive at about (177.4, 609.3).
    const Point2D icon = map_->worldToMap(cars[0].at);
    EXPECT_NEAR(icon.x, topLeft_.x + got[4].u * 252.0f, 1e-3f);
    EXPECT_NEAR(icon.y, topLeft_.y + got[4].v * 252.0f, 1e-3f);
    // Every kind has a colour of its own, and every colour is opaque.
    const Minimap::Icon kinds[] = {Minimap::CAR,         Minimap::ENEMY_CAR,    Minimap::ENEMY_DEAD_CAR,
                                   Minimap::TURRET,      Minimap::ENEMY_TURRET, Minimap::OCCUPIED_TURRET,
                                   Minimap::EMPTY_TURRET};
    for (Minimap::Icon a : kinds) {
        // The alpha is the top byte of the colour, so 0xFF there means opaque.
        EXPECT_EQ(Minimap::markColour(a) >> 24, 0xFFu) << a;
        for (Minimap::Icon b : kinds) {
            if (a != b) {
                EXPECT_NE(Minimap::markColour(a), Minimap::markColour(b)) << a << " " << b;
            }
        }
    }
}

TEST_F(MinimapTest, HelpRingsGrowAndFadeOnlyWhileTheirProgressIsBetweenZeroAndOne) {
    gates();
    map_->init(race_.get(), players_.get());
    map_->draw(topLeft_, bottomRight_, {});
    // Removes the start line and any sprites of the draw. The draw itself was needed, because the
    // rings take their size from the rectangle it set.
    batch()->clearPrimitives();
    const Point2D at(100, 600);
    map_->drawHelpRings(at, 2.0f);
    std::vector<AbstractPrimitives::Sprite2DInfo> got = sprites();
    ASSERT_EQ(got.size(), 1u) << "ring 0 at half its growth, ring 1 not begun";
    // At time 2 ring 0 has progress 0.5, which is expected as a fifth of the width, 50.4 pixels,
    // at alpha 0.25.
    expectSprite(got[0], reference(at, Point2D(252 * 0.2f, 252 * 0.2f), 0.0f, 0.25f, map_->icon(Minimap::RING)));
    // At 3 ring 0 is just at 0, and at 1 it is just at 1 while ring 1 is still at 0, so both ends
    // of the range draw nothing. Times of 0 and below draw nothing either, although ringProgress
    // itself still gives a value there, as the last case below shows.
    for (float t : {0.0f, -1.0f, 3.0f, 1.0f}) {
        batch()->clearPrimitives();
        map_->drawHelpRings(at, t);
        EXPECT_TRUE(sprites().empty()) << t;
    }
    struct Case {
        float t;
        int ring;
        float progress;
    };
    // The time counts down, and the cases fit (3 - 2 * ring - t) / 2 with results below 0 raised
    // to 0. Ring 1 at 0.5 gives 0.5 / 2 = 0.25; ring 2 at 0.5 would give -0.75 and so is 0.
    for (const Case& c : {Case{3.0f, 0, 0.0f}, Case{2.0f, 0, 0.5f}, Case{1.0f, 0, 1.0f}, Case{0.5f, 1, 0.25f},
                          Case{0.5f, 2, 0.0f}, Case{-2.0f, 2, 0.5f}})
        EXPECT_FLOAT_EQ(Minimap::ringProgress(c.t, c.ring), c.progress) << c.t << " ring " << c.ring;
}

TEST_F(MinimapTest, TheBlinkIsATriangleWaveOf666MsBetweenATenthAndOne) {
    struct Case {
        float t;
        float alpha;
    };
    // The wave starts at 1, falls to its floor at 0.333 and is back at 1 at 0.666. Time 1.0 lies
    // 0.334 into the second period, where the wave is almost at zero and is held at 0.1. A time of
    // zero or less means no blinking, so the alpha is 1.
    for (const Case& c : {Case{0.0f, 1.0f}, Case{-1.0f, 1.0f}, Case{0.333f, 0.1f}, Case{0.666f, 1.0f},
                          Case{0.1665f, 0.5f}, Case{0.0005f, 1.0f}, Case{1.0f, 0.1f}})
        EXPECT_NEAR(Minimap::blinkAlpha(c.t), std::clamp(c.alpha, 0.1f, 1.0f), 0.01f) << c.t;
}

TEST_F(MinimapTest, OppositeAimsTurnTheTurretIconByPiAndEveryTurnLiesInItsRange) {
    // A step of 0.25 is exact in binary, so the sum does not drift and the loop does reach 3.0.
    for (float a = -3.0f; a <= 3.0f; a += 0.25f) {
        const Point3D s(std::cos(a), 0, std::sin(a)), opposite(-std::cos(a), 0, -std::sin(a));
        const float r = Minimap::turretRotation(s), o = Minimap::turretRotation(opposite);
        EXPECT_GE(r, kPi / 2 - 1e-5f);
        EXPECT_LT(r, 2.5f * kPi + 1e-5f);
        // Both turns lie in one range 2 * pi wide, so either may be the larger; the absolute value
        // and the remainder make the order irrelevant.
        const float diff = std::fmod(std::fabs(r - o), 2 * kPi);
        EXPECT_NEAR(diff, kPi, 1e-4f) << a;
    }
    // Aiming along -x gives the low end of the range, pi / 2.
    EXPECT_NEAR(Minimap::turretRotation(Point3D(-1, 0, 0)), kPi / 2, 1e-5f);
}

TEST_F(MinimapTest, ThePlayingStatePlacesTheMapAboveTheBottomLeftCornerAndSkipsItWhenItShouldNot) {
    Point2D tl, br;
    // Only the screen's height is passed: the map keeps 22 pixels from the left and 24 from the
    // bottom at a fixed size of 252. For 720 that makes y 444 to 696.
    EventPlayingState::minimapRectangle(720.0f, tl, br);
    EXPECT_FLOAT_EQ(tl.x, 22.0f);
    EXPECT_FLOAT_EQ(tl.y, 720.0f - 24.0f - 252.0f);
    EXPECT_FLOAT_EQ(br.x, 274.0f);
    EXPECT_FLOAT_EQ(br.y, 696.0f);

    KestruneCar* mine = carAt(0, GamePlayerDescription::CT_HUMAN, Point3D(0, 0, 0));
    ASSERT_NE(mine, nullptr);
    const ref_ptr<GamePlayer> me(drivers_[0].get());
    struct Case {
        bool ui;
        double time;
        bool want;
    };
    // Both conditions must hold: the interface is switched on, and enough time has passed, where
    // 1.0 is still too early and 1.5 is enough. A late time does not make up for the interface
    // being off.
    for (const Case& c : {Case{true, 1.5, true}, Case{true, 1.0, false}, Case{false, 5.0, false}})
        EXPECT_EQ(EventPlayingState::minimapShown(me, c.ui, c.time), c.want) << c.ui << " " << c.time;
    EXPECT_TRUE(EventPlayingState::minimapShown(ref_ptr<GamePlayer>(), true, 2.0)) << "a race without a local human";
    // Wrecked only now, because the cases above need the human's car whole. Flag and time are both
    // in favour below, so the wreck alone hides the map.
    mine->Shootable::setHealth(0.0f);
    EXPECT_FALSE(EventPlayingState::minimapShown(me, true, 5.0)) << "the human's car is wrecked";

    // A human shooter has no car, and that must not be taken for a wreck: the map shows until the
    // shooter opens the turret map, which replaces it.
    KestruneTurretGamePlayer* gunnerMe = gunner(30, 1, GamePlayerDescription::CT_HUMAN);
    const ref_ptr<GamePlayer> shooter(gunnerMe);
    EXPECT_TRUE(EventPlayingState::minimapShown(shooter, true, 5.0));
    gunnerMe->toggleTurretMap();
    ASSERT_TRUE(gunnerMe->isTurretMapActive());
    EXPECT_FALSE(EventPlayingState::minimapShown(shooter, true, 5.0)) << "the turret map is open";
}

// The yard's level settings name its minimap picture; the race's load state
// asks the engine's texture loader for exactly that file, and the file is a
// PNG the loader reads at the size its own header gives.
TEST_F(MinimapTest, TheRaceLoadsTheYardsOwnMinimapPicture) {
    const std::filesystem::path media = std::filesystem::path(TARVISK_TEST_SOURCE_DIR) / ".." / "media";
    std::filesystem::create_directories(folder_.root() / "media" / "levels" / "yard");
    std::filesystem::copy_file(media / "levels" / "yard" / "yard.cfg",
                               folder_.root() / "media" / "levels" / "yard" / "yard.cfg");
    Settings level;
    ASSERT_TRUE(level.load(IO_MEDIA_PREFIX + "levels/yard/yard.cfg"));
    LevelDescription description;
    Korvane::fillLevelDescription(level, description);
    const std::string picture = description.HUD_mini_map_image_path;
    ASSERT_EQ(picture, "levels/yard/yard_minimap.png");
    // Looks in the game's own media folder, so a missing picture is reported here by name before
    // the copy below would throw.
    ASSERT_TRUE(std::filesystem::is_regular_file(media / picture)) << "the game's media lack " << picture;
    std::filesystem::copy_file(media / picture, folder_.root() / "media" / picture);

    // The picture's own size, from its PNG header.
    std::ifstream in(media / picture, std::ios::binary);
    // The extra brackets around the first iterator keep the line from being read as a function
    // declaration.
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A PNG begins with 8 signature bytes, then the first chunk's 4 length and 4 type bytes, then
    // the width at byte 16 and the height at byte 20. So 24 bytes are the least that can be read
    // here.
    ASSERT_GE(bytes.size(), 24u);
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_TRUE(std::equal(signature, signature + 8, bytes.begin())) << picture << " is no PNG";
    // PNG stores its numbers with the highest byte first; 00 00 02 00 is 512. Each byte is made
    // unsigned before the shift, as a byte of 0x80 or more shifted by 24 would not fit a signed
    // int.
    const auto bigEndian = [&](size_t at) {
        return (unsigned(bytes[at]) << 24) | (unsigned(bytes[at + 1]) << 16) | (unsigned(bytes[at + 2]) << 8) |
               unsigned(bytes[at + 3]);
    };
    const unsigned width = bigEndian(16), height = bigEndian(20);
    ASSERT_GT(width, 4u);

    // The shared HUD movie, whose "minimap" image the state replaces with the picture.
    std::filesystem::copy_file(media / EventLoadState::kSharedMovie,
                               folder_.root() / "media" / EventLoadState::kSharedMovie);
    ScaleformModule movies;

    std::vector<std::string> hooks;  // outlives the stack, whose states record into it
    KestruneGameScene scene;
    // Declared after the scene, so it is destroyed before it. That is why the scene's pointer to
    // it is cleared on the last line of the test.
    GameStateManager states;
    scene.setGameStateManager(&states);
    scene.setLevelDescription(description);
    // Takes the place of the state that follows loading, so the load state has somewhere to go,
    // and records that it was entered.
    states.addState(ref_ptr<GameState>(new RecordingState("EventIntroState", hooks)));
    // The test keeps its own reference beside the manager's, because it asks the state for its
    // texture after the manager has moved on to the next state.
    ref_ptr<EventLoadState> load(new EventLoadState(&scene));
    states.addState(ref_ptr<GameState>(load.get()));
    states.setInitial("EventLoadState", GameStateOptions());
    // One update must be enough to load everything and change state; the single entry in hooks
    // confirms it.
    states.update(engineFrame());
    EXPECT_EQ(hooks, std::vector<std::string>{"EventIntroState enter from EventLoadState"});

    const ref_ptr<Texture> loaded = load->getMinimapTexture();
    ASSERT_TRUE(loaded) << "the engine's loader did not read " << picture;
    EXPECT_EQ(loaded->getFileName(), IO_MEDIA_PREFIX + picture);
    // A default texture would pass the null check above, so it has to be ruled out by identity.
    EXPECT_NE(loaded.get(), engine_->getResourceEngine()->getDefaultTexture().get());
    const auto* texture = dynamic_cast<const Texture2*>(loaded.get());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getWidth(), width);
    EXPECT_EQ(texture->getHeight(), height);
    // The state put the picture into the movie it loaded under this name. The pointer comparison
    // below holds only if this load hands back that same movie, not a fresh one with its own
    // image.
    const ref_ptr<ScaleformMovieBase> shared =
        engine_->getResourceEngine()->loadAs<ScaleformMovieBase>(IO_MEDIA_PREFIX + EventLoadState::kSharedMovie, true);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->findImageTexture("minimap"), texture) << "the race HUD's map shows the yard's picture";
    scene.setGameStateManager(nullptr);
}

}  // namespace
