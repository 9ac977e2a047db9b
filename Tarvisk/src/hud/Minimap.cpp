/*
 * Maps the track and its turrets from the ground plane to a screen rectangle, and picks and draws
 * an icon for each turret and car. An init call fixes the bounds, the gates and the human players,
 * which later calls rely on; draw then stores the rectangle that worldToMap and the icon sizes
 * use, so it has to run before the single drawing methods. Turrets and cars each go through a
 * chooser that returns an icon or -1, and that can also name the team-mate whose help request
 * drives the blinking and the rings. The same choosers feed pictureMarks, which needs no
 * rectangle.
 */
#include "Tarvisk/hud/Minimap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/TextureLoadDesc.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "EngineCore/GameEngine.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/players/GamePlayerManager.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"

namespace {

// A player who has left the race keeps its slot but shows nowhere.
constexpr int32_t kOnlineStateGone = 4;
const RGBA_float kStartLineColour(0.8f, 0.8f, 0.8f, 1.0f);

// Null without resources, and also when the loaded texture is not a Texture2; sprite leaves out an
// icon whose texture is null.
ref_ptr<Texture2> loadIcon(ResourceEngine* resources, const char* file) {
    if (!resources) return ref_ptr<Texture2>();
    TextureLoadDesc desc;
    desc.detailBias = -2;
    ref_ptr<Texture> t = resources->loadTexture(IO_MEDIA_PREFIX + file, desc);
    return ref_ptr<Texture2>(dynamic_cast<Texture2*>(t.get()));
}

// Asked for at each drawing call and not kept, so a change of the current renderer is followed.
// Without one, nothing is drawn.
AbstractPrimitives* batch() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    return renderer ? renderer->getPrimitivesRenderer() : nullptr;
}

Point3D midpoint(const Point3D& a, const Point3D& b) {
    return Point3D((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
}

}  // namespace

Minimap::Minimap(ResourceEngine* resources) : lineColour_(0.6f, 0.6f, 0.6f, 0.6f) {
    if (!resources) {
        GameEngine* engine = GameEngine::getGameEngine();
        resources = engine ? engine->getResourceEngine() : ResourceEngine::getInstance();
    }
    enemyTurretIcon_ = loadIcon(resources, kEnemyTurretIcon);
    turretIcon_ = loadIcon(resources, kTurretIcon);
    carIcon_ = loadIcon(resources, kCarIcon);
    enemyCarIcon_ = loadIcon(resources, kEnemyCarIcon);
    enemyDeadCarIcon_ = loadIcon(resources, kEnemyDeadCarIcon);
    emptyTurretIcon_ = loadIcon(resources, kEmptyTurretIcon);
    occupiedTurretIcon_ = loadIcon(resources, kOccupiedTurretIcon);
    ringIcon_ = loadIcon(resources, kRingIcon);
    mapBounds_.Reset();
}

Minimap::~Minimap() = default;

// Returns a reference to the member, so each path has to end in a stored icon. RING and any value
// outside the list give the ring.
const ref_ptr<Texture2>& Minimap::icon(Icon which) const {
    switch (which) {
    case ENEMY_TURRET: return enemyTurretIcon_;
    case TURRET: return turretIcon_;
    case CAR: return carIcon_;
    case ENEMY_CAR: return enemyCarIcon_;
    case DEAD_CAR: return deadCarIcon_;
    case ENEMY_DEAD_CAR: return enemyDeadCarIcon_;
    case EMPTY_TURRET: return emptyTurretIcon_;
    case OCCUPIED_TURRET: return occupiedTurretIcon_;
    case RING: break;
    }
    return ringIcon_;
}

void Minimap::init(KestruneGameScene* scene) {
    init(scene ? scene->getRaceTrackManager() : nullptr, scene ? scene->getGamePlayerManager() : nullptr);
}

// May be run again for another race, since bounds, gates and players are all emptied first. Either
// argument may be null; the turrets still count towards the bounds then.
void Minimap::init(const TarviskRaceTrackManager* race, const GamePlayerManager* players) {
    mapBounds_.Reset();
    gatePointsFirst_.clear();
    gatePointsSecond_.clear();
    if (race) race->getGatePoints(gatePointsFirst_, gatePointsSecond_);
    for (const Point3D& p : gatePointsFirst_) mapBounds_.ExpandBy(p);
    for (const Point3D& p : gatePointsSecond_) mapBounds_.ExpandBy(p);
    if (TurretManager* turrets = TurretManager::getInstance())
        for (const ref_ptr<Turret>& t : turrets->getAllTurrets())
            if (t) mapBounds_.ExpandBy(t->getGunPosition());
    // With no gate and no turret there are no corners to widen. The corners are copied because
    // ExpandBy changes the box they come from. Only x and z get the margin, as the map ignores
    // height: x from 100 to 900 becomes 36 to 964.
    if (mapBounds_.IsValid()) {
        const Point3D lo = mapBounds_.GetMin(), hi = mapBounds_.GetMax();
        mapBounds_.ExpandBy(Point3D(lo.x - kMargin, lo.y, lo.z - kMargin));
        mapBounds_.ExpandBy(Point3D(hi.x + kMargin, hi.y, hi.z + kMargin));
    }
    // The list is taken once here, so humanOfTeam knows a player who joins later only after the
    // next init.
    humanPlayers_.clear();
    if (players) players->getAllHumanPlayers(humanPlayers_);
}

// World x runs across the picture and world z down it. With x from 36 to 964, a point at 500 gives
// 464 / 928 = 0.5. Nothing is clamped, so a car outside the bounds gets a fraction below 0 or
// above 1.
Point2D Minimap::worldToPicture(const Point3D& world) const {
    const Point3D& lo = mapBounds_.GetMin();
    const Point3D& hi = mapBounds_.GetMax();
    const float w = hi.x - lo.x, d = hi.z - lo.z;
    // An empty or flat area has no scale: everything sits at the rectangle's corner.
    const float fx = w > 0.0f ? (world.x - lo.x) / w : 0.0f;
    const float fz = d > 0.0f ? (world.z - lo.z) / d : 0.0f;
    return Point2D(fx, fz);
}

// On a rectangle at (10, 20) of 200 by 100, the fraction (0.5, 0.25) lands at (110, 45).
Point2D Minimap::worldToMap(const Point3D& world) const {
    const Point2D f = worldToPicture(world);
    return Point2D(f.x * mapSize_.x + mapOrigin_.x, f.y * mapSize_.y + mapOrigin_.y);
}

void Minimap::draw(const Point2D& topLeft, const Point2D& bottomRight,
                   const std::vector<ref_ptr<GamePlayer>>& players) {
    // Set before anything is drawn, as each method below places and sizes its output by them.
    mapOrigin_ = topLeft;
    mapSize_ = Point2D(bottomRight.x - topLeft.x, bottomRight.y - topLeft.y);
    drawStartLine();
    if (TurretManager* turrets = TurretManager::getInstance())
        for (const ref_ptr<Turret>& t : turrets->getAllTurrets())
            if (t) drawTurretIcon(*t);
    for (const ref_ptr<GamePlayer>& p : players) drawCarIcon(p);
}

void Minimap::drawStartLine() {
    // The second gate gives the direction of the track, so one gate alone is not enough.
    if (gatePointsFirst_.size() < 2 || gatePointsSecond_.size() < 2) return;
    const Point3D& a0 = gatePointsFirst_[0];
    const Point3D& b0 = gatePointsSecond_[0];
    const Point3D m0 = midpoint(a0, b0);
    const Point3D m1 = midpoint(gatePointsFirst_[1], gatePointsSecond_[1]);
    const float dx = m1.x - m0.x, dz = m1.z - m0.z;
    // Half the way to the next gate, turned a right angle about the vertical: the gate drawn longer on both ends.
    const float ox = -dz * 0.5f, oz = dx * 0.5f;
    // With the first gate from x -10 to 10 at z 0 and the next one centred at z -40, dx is 0 and
    // dz is -40. That makes ox 20 and oz 0, and the line runs from x -30 to 30.
    line(worldToMap(Point3D(a0.x - ox, a0.y, a0.z - oz)), worldToMap(Point3D(b0.x + ox, b0.y, b0.z + oz)),
         kStartLineColour);
}

void Minimap::drawTrackOutline(const std::vector<Point3D>& points) {
    if (points.size() < 2) return;
    for (size_t i = 0; i + 1 < points.size(); ++i) line(worldToMap(points[i]), worldToMap(points[i + 1]), lineColour_);
    // Joins the ends, so three points give a closed triangle.
    line(worldToMap(points.front()), worldToMap(points.back()), lineColour_);
}

// The pointer is borrowed from humanPlayers_, which keeps the player alive until the next init.
GamePlayer* Minimap::humanOfTeam(uint16_t team) const {
    for (const ref_ptr<GamePlayer>& h : humanPlayers_)
        if (h && h->getTeam() == team) return h.get();
    return nullptr;
}

float Minimap::turretRotation(const Point3D& sideways) {
    const float pi = std::atan2(0.0f, -1.0f);
    // atan2 lies between -pi and pi, so r lies between 0 and 2 pi before the quarter turn is
    // added. A sideways axis along +x gives pi and then 3 pi/2; one along +z gives pi/2 and then
    // pi.
    float r = pi - std::atan2(sideways.z, sideways.x);
    if (r < 0.0f) r += 2.0f * pi;
    return r + pi * 0.5f;
}

// The order of the tests decides the icon. A human at the controls settles it before teams are
// compared and leaves helped null, so that turret does not blink.
int Minimap::turretIconFor(const Turret& turret, KestruneVehiclePlayer** helped) const {
    if (helped) *helped = nullptr;
    KestruneTurretGamePlayer* c = turret.getControllingPlayer();
    if (!c) return EMPTY_TURRET;
    if (c->getOnlineState() == kOnlineStateGone) return -1;
    if (c->getControllerType() == GamePlayerDescription::CT_HUMAN) return TURRET;
    if (GamePlayer* h = humanOfTeam(c->getTeam())) {
        // The turret is run by a non-human on a human's team, so the help request is looked up on
        // that human as the driver. If this yields null, the turret keeps its team icon but
        // neither blinks nor gets rings.
        if (helped) *helped = KestrunePlayerManager::getPlayerAsVehicle(ref_ptr<GamePlayer>(h));
        return TURRET;
    }
    // No human belongs to the controlling player's team here, but one may still sit in the turret,
    // so all occupants are looked through.
    bool humanInside = false;
    for (const auto& occupant : turret.getAllOccupyingPlayers())
        humanInside |= occupant.first && occupant.first->getControllerType() == GamePlayerDescription::CT_HUMAN;
    return humanInside ? OCCUPIED_TURRET : ENEMY_TURRET;
}

// A result of 0 or more guarantees a driver with a vehicle, which is why drawCarIcon and
// pictureMarks follow those pointers without testing them.
int Minimap::carIconFor(const ref_ptr<GamePlayer>& player, KestruneTurretGamePlayer** helped) const {
    if (helped) *helped = nullptr;
    if (!player || player->getPlayerClass() != GamePlayerDescription::PC_DRIVER) return -1;
    if (player->getOnlineState() == kOnlineStateGone) return -1;
    KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(player);
    if (!driver || !driver->getVehicle() || !driver->getVehicle()->getPhysicModel()) return -1;
    const bool wrecked = driver->getVehicle()->getHealth() == 0.0f;
    // A non-human driver counts as the team's own when a human shares the team; that human is then
    // looked up as the gunner whose request makes the car blink. Without such a human the car is
    // an opponent's.
    if (player->getControllerType() != GamePlayerDescription::CT_HUMAN) {
        if (GamePlayer* h = humanOfTeam(player->getTeam())) {
            if (helped) *helped = KestrunePlayerManager::getPlayerAsTurret(ref_ptr<GamePlayer>(h));
        } else {
            return wrecked ? ENEMY_DEAD_CAR : ENEMY_CAR;
        }
    }
    return wrecked ? DEAD_CAR : CAR;
}

void Minimap::drawTurretIcon(const Turret& turret) {
    KestruneVehiclePlayer* helped = nullptr;
    const int which = turretIconFor(turret, &helped);
    if (which < 0) return;
    const Point2D p = worldToMap(turret.getGunPosition());
    const float r = turretRotation(turret.getAimingPose().getSideways());
    float alpha = 1.0f;
    if (helped) {
        const float t = helped->getTeamM8IssuedHelpRequestTime();
        // The rings are handed over before the icon, and the same request time drives both.
        drawHelpRings(p, t);
        alpha = blinkAlpha(t);
    }
    // Both sides come from the width, so the icon stays square on a map of any shape: 20 by 20 on
    // a map 200 wide.
    const float side = mapSize_.x * 0.1f;
    sprite(p, Point2D(side, side), r, alpha, icon(static_cast<Icon>(which)));
}

void Minimap::drawCarIcon(const ref_ptr<GamePlayer>& player) {
    KestruneTurretGamePlayer* helped = nullptr;
    const int which = carIconFor(player, &helped);
    if (which < 0) return;
    KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(player);
    const Point2D p = worldToMap(driver->getVehicle()->getActorPose().getTrans());
    float alpha = 1.0f;
    if (helped) {
        const float t = helped->getTeamM8IssuedHelpRequestTime();
        drawHelpRings(p, t);
        alpha = blinkAlpha(t);
    }
    // Cars are not turned, and each side follows its own map dimension, so a map of 200 by 100
    // gives an icon of 16 by 8.
    sprite(p, Point2D(mapSize_.x * 0.08f, mapSize_.y * 0.08f), 0.0f, alpha, icon(static_cast<Icon>(which)));
}

uint32_t Minimap::markColour(Icon which) {
    switch (which) {
    case CAR: return 0xFFFFD21Eu;
    case ENEMY_CAR: return 0xFFE8282Du;
    case DEAD_CAR:
    case ENEMY_DEAD_CAR: return 0xFF5A5A5Au;
    case TURRET: return 0xFF2EC8FFu;
    case ENEMY_TURRET: return 0xFFFF8A1Eu;
    case OCCUPIED_TURRET: return 0xFFC060FFu;
    case EMPTY_TURRET:
    case RING: break;
    }
    return 0xFFF0F0F0u;
}

// Uses only the bounds and players from init, so it works without a draw. The cars are walked
// twice: the first pass takes the opponents' cars, wrecks included, and the second takes the
// team's running cars. The choosers get null for the helped player because marks do not blink.
std::vector<swf::ImageMark> Minimap::pictureMarks(const std::vector<ref_ptr<GamePlayer>>& players) const {
    std::vector<swf::ImageMark> marks;
    auto mark = [&](const Point3D& world, int which) {
        const Point2D at = worldToPicture(world);
        marks.push_back(swf::ImageMark{at.x, at.y, markColour(static_cast<Icon>(which))});
    };
    if (TurretManager* turrets = TurretManager::getInstance())
        for (const ref_ptr<Turret>& t : turrets->getAllTurrets())
            if (int which = t ? turretIconFor(*t, nullptr) : -1; which >= 0) mark(t->getGunPosition(), which);
    // The opponents' cars first, so that a car of the team beside one stays in sight.
    for (bool team : {false, true})
        for (const ref_ptr<GamePlayer>& p : players)
            if (int which = carIconFor(p, nullptr); which >= 0 && which != DEAD_CAR && (which == CAR) == team)
                mark(KestrunePlayerManager::getPlayerAsVehicle(p)->getVehicle()->getActorPose().getTrans(), which);
    return marks;
}

float Minimap::blinkAlpha(float helpRequestTime) {
    const int ms = static_cast<int>(helpRequestTime * 1000.0f);
    if (ms <= 0) return 1.0f;
    // At 0.25 s, ms is 250 and the distance from 333 is 83, so alpha is about 0.25; at 0.5 s it is
    // 167 / 333, about 0.5. The floor of 0.1 keeps the icon faintly visible at the bottom of the
    // wave.
    const float a = static_cast<float>(std::abs(ms % 666 - 333)) / 333.0f;
    return std::clamp(a, 0.1f, 1.0f);
}

float Minimap::ringProgress(float helpRequestTime, int ring) {
    return std::clamp((3.0f - helpRequestTime - 2.0f * static_cast<float>(ring)) * 0.5f, 0.0f, 1.0f);
}

void Minimap::drawHelpRings(const Point2D& position, float helpRequestTime) {
    if (helpRequestTime <= 0.0f) return;
    for (int i = 0; i < kRingCount; ++i) {
        const float f = ringProgress(helpRequestTime, i);
        // Skips a ring that has not begun and one that is full grown, whose alpha would be 0.
        if (f <= 0.0f || f >= 1.0f) continue;
        // The ring fades as it widens: on a map 200 wide, progress 0.5 gives a side of 40 and an
        // alpha of 0.25.
        const float side = mapSize_.x * 0.4f * f;
        sprite(position, Point2D(side, side), 0.0f, (1.0f - f) * (1.0f - f), ringIcon_);
    }
}

void Minimap::sprite(const Point2D& position, const Point2D& size, float rotation, float alpha,
                     const ref_ptr<Texture2>& texture) {
    // The wrecked team car has no picture of its own; it is left off rather than drawn as a blank square.
    if (!texture) return;
    if (AbstractPrimitives* primitives = batch())
        primitives->drawSprite2D(position, size, 0.5f, rotation, RGBA_float(1.0f, 1.0f, 1.0f, alpha), texture, true);
}

void Minimap::line(const Point2D& from, const Point2D& to, const RGBA_float& colour) {
    if (AbstractPrimitives* primitives = batch()) primitives->drawThickLine2D(from, to, 1.0f, 2.0f, colour, 1.0f);
}
