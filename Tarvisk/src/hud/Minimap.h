// The small map of the track in a corner of the race view: the start line,
// an icon for every turret turned the way it aims, an icon for every car, and
// growing rings round an icon while a team-mate asks for help. It draws
// sprites and lines straight into the current renderer's 2-D primitive batch.
// It also tells where its icons lie on the level's map picture, for the HUD
// movie that shows that picture. The playing state owns one, sets it up on
// entry and draws it each frame.
#pragma once

#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Point2D.h"
#include "Kernel/Point3D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/RGBA_float.h"
#include "Renderer/Texture2.h"
#include "SwfPlayer.h"

class AbstractPrimitives;
class GamePlayer;
class GamePlayerManager;
class KestruneGameScene;
class KestruneTurretGamePlayer;
class KestruneVehiclePlayer;
class ResourceEngine;
class TarviskRaceTrackManager;
class Turret;

class Minimap {
public:
    static constexpr const char* kEnemyTurretIcon = "hud/minimap/enemy_turret_icon.png";
    static constexpr const char* kTurretIcon = "hud/minimap/turret_icon.png";
    static constexpr const char* kCarIcon = "hud/minimap/car_icon.png";
    static constexpr const char* kEnemyCarIcon = "hud/minimap/enemy_car_icon.png";
    static constexpr const char* kEnemyDeadCarIcon = "hud/minimap/enemy_car_icon_dead.png";
    static constexpr const char* kEmptyTurretIcon = "hud/minimap/empty_turret.png";
    static constexpr const char* kOccupiedTurretIcon = "hud/minimap/occupied_turret_icon.png";
    static constexpr const char* kRingIcon = "hud/minimap/THE_RING.png";
    // World units added round the track and the turrets on every side.
    static constexpr float kMargin = 64.0f;
    static constexpr int kRingCount = 6;

    // The icons come from the given resources, or the engine's when null.
    explicit Minimap(ResourceEngine* resources = nullptr);
    ~Minimap();
    Minimap(const Minimap&) = delete;
    Minimap& operator=(const Minimap&) = delete;

    // Fixes the area shown and the human players for the race.
    void init(KestruneGameScene* scene);
    void init(const TarviskRaceTrackManager* race, const GamePlayerManager* players);
    void draw(const Point2D& topLeft, const Point2D& bottomRight, const std::vector<ref_ptr<GamePlayer>>& players);

    Point2D worldToMap(const Point3D& world) const;
    // The same mapping onto the unit square: fractions of the map from its top left.
    Point2D worldToPicture(const Point3D& world) const;
    // A mark for every icon a draw would show (the team's wrecks have none), at its place on the map
    // (worldToPicture) and in its icon's colour (markColour): the turrets, then the opponents' cars, then the
    // team's, which so lie on top. The help rings and the blinking are left to the icons.
    std::vector<swf::ImageMark> pictureMarks(const std::vector<ref_ptr<GamePlayer>>& players) const;
    void drawTrackOutline(const std::vector<Point3D>& points);
    void drawCarIcon(const ref_ptr<GamePlayer>& player);
    void drawTurretIcon(const Turret& turret);
    void drawHelpRings(const Point2D& position, float helpRequestTime);

    // The icon alpha while a help request of that age runs: a 666 ms triangle wave between 0.1 and 1.
    static float blinkAlpha(float helpRequestTime);
    // How far ring i has grown (0 to 1) at that help-request time.
    static float ringProgress(float helpRequestTime, int ring);
    // The icon turn for a turret aiming with that sideways axis: from pi/2 up to 5 pi/2.
    static float turretRotation(const Point3D& sideways);

    const AABB& getMapBounds() const { return mapBounds_; }
    const std::vector<Point3D>& getGatePointsFirst() const { return gatePointsFirst_; }
    const std::vector<Point3D>& getGatePointsSecond() const { return gatePointsSecond_; }
    const std::vector<ref_ptr<GamePlayer>>& getHumanPlayers() const { return humanPlayers_; }

    // The icons as loaded, for whoever checks which one a draw took; the dead-car slot stays empty.
    enum Icon { ENEMY_TURRET, TURRET, CAR, ENEMY_CAR, DEAD_CAR, ENEMY_DEAD_CAR, EMPTY_TURRET, OCCUPIED_TURRET, RING };
    const ref_ptr<Texture2>& icon(Icon which) const;
    // A mark's colour (0xAARRGGBB): the team's cars yellow, opponents' red, wrecks grey, the team's turrets
    // light blue, opponents' orange, those a human shares with an opponent violet, empty ones white.
    static uint32_t markColour(Icon which);

private:
    void drawStartLine();
    void sprite(const Point2D& position, const Point2D& size, float rotation, float alpha,
                const ref_ptr<Texture2>& texture);
    void line(const Point2D& from, const Point2D& to, const RGBA_float& colour);
    // The first human of the player's team; null when there is none.
    GamePlayer* humanOfTeam(uint16_t team) const;
    // The icon a turret or a car is shown with, -1 for none; with the team-mate whose help request its icon
    // blinks with, when asked for.
    int turretIconFor(const Turret& turret, KestruneVehiclePlayer** helped) const;
    int carIconFor(const ref_ptr<GamePlayer>& player, KestruneTurretGamePlayer** helped) const;

    std::vector<Point3D> gatePointsFirst_;
    std::vector<Point3D> gatePointsSecond_;
    AABB mapBounds_;
    Point2D mapOrigin_;
    Point2D mapSize_;
    std::vector<ref_ptr<GamePlayer>> humanPlayers_;
    ref_ptr<Texture2> enemyTurretIcon_;
    ref_ptr<Texture2> turretIcon_;
    ref_ptr<Texture2> carIcon_;
    ref_ptr<Texture2> enemyCarIcon_;
    ref_ptr<Texture2> deadCarIcon_;
    ref_ptr<Texture2> enemyDeadCarIcon_;
    ref_ptr<Texture2> emptyTurretIcon_;
    ref_ptr<Texture2> occupiedTurretIcon_;
    ref_ptr<Texture2> ringIcon_;
    RGBA_float lineColour_;
};
