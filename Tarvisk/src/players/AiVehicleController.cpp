/*
 * Drives the computer's cars along the level's paths and moves registered path observers along
 * them too. Per frame, driveUpdate copies the car's position into its observer, searches a segment
 * if there is none, and lets evaluateIndexedSection measure the car against it and move on to the
 * next. The stuck tests come after that; then updateHeading sets a target point ahead and
 * updateSteering turns it into steer and throttle. The observer's section carries the state from
 * frame to frame; respawned_ asks for a new search, and lost_ parks a car whose search failed
 * until a respawn.
 */
#include "Tarvisk/players/AiVehicleController.h"

#include <win32/win32_crt.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Kernel/AABB.h"
#include "Kernel/Intersection.h"
#include "Kernel/Log.h"
#include "Vehicle/VehiclePhysicModel.h"
#include "EngineCore/GameEngine.h"
#include "Scene/MessageEngine.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/players/ai/AiNodeData.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"

namespace {
constexpr float kAiVehicleControllerPi = 3.14159265f;
constexpr float kIdleRevRate = 2.0f;      // throttle per second at the largest draw
constexpr float kLostHandbrake = 0.2f;    // a lost car stands with a light handbrake
constexpr int32_t kDrivenChannelBit = 1;  // paths of channel 0 are the drivers'
constexpr int32_t kBiasChannelShift = 3;  // the bias channels follow three other bits
constexpr float kMinNodeDistance = 1.0f;  // near and far distances are at least this in the ratios
constexpr float kMinSegmentParam = 0.0001f;
constexpr float kMaxSegmentParam = 0.9999f;
constexpr float kBackOutMotor = 1.0f;  // full throttle in reverse while a stuck car backs out
constexpr float kBackOutSpeed = 4.0f;  // m/s: up to this speed backwards
constexpr float kUprightUp = 0.3f;     // a car whose upward axis points less up than this is on its side or roof

Point3D aiVehicleControllerFlat(const Point3D& p) { return Point3D(p.x, 0.0f, p.z); }

// The parameter in [0, 1] of the point of segment a-b nearest to p on the ground plane.
float groundParam(const Point3D& p, const Point3D& a, const Point3D& b) {
    const Point3D ab = aiVehicleControllerFlat(b - a);
    const float len2 = ab.magsquared();
    if (len2 <= 0.0f) return 0.0f;
    const float t = (aiVehicleControllerFlat(p - a)).dot(ab) / len2;
    return std::clamp(t, 0.0f, 1.0f);
}

// Ground-plane distance from p to the segment a-b.
float groundDistance(const Point3D& p, const Point3D& a, const Point3D& b) {
    const float t = groundParam(p, a, b);
    const Point3D nearest = a + (b - a) * t;
    return aiVehicleControllerFlat(nearest - p).mag();
}

// Euclidean distance from p to the box (0 inside).
float boxDistance(const Point3D& p, const AABB& box) {
    const Point3D& mn = box.GetMin();
    const Point3D& mx = box.GetMax();
    const float dx = std::max({mn.x - p.x, 0.0f, p.x - mx.x});
    const float dy = std::max({mn.y - p.y, 0.0f, p.y - mx.y});
    const float dz = std::max({mn.z - p.z, 0.0f, p.z - mx.z});
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool insideOnGround(const Point3D& p, const AABB& box) {
    const Point3D& mn = box.GetMin();
    const Point3D& mx = box.GetMax();
    return mn.x <= p.x && p.x <= mx.x && mn.z <= p.z && p.z <= mx.z;
}

bool drivable(const AiPath* path, int node) {
    return path && path->getData() && (path->getData()->ai_mask_ & kDrivenChannelBit) != 0 && path->isOpen(node);
}

int pointCount(const AiPath* path) { return path && path->getPath() ? path->getPath()->getNumControlPoints() : 0; }

// The first segment of the path nearest to p on the ground plane; 0 for fewer than two points.
int closestForwardPoint(const AiPath* path, const Point3D& p, float& distance) {
    distance = std::numeric_limits<float>::max();
    int best = 0;
    const int n = pointCount(path);
    for (int k = 0; k + 1 < n; ++k) {
        const float d = groundDistance(p, path->getPath()->getControlPoint(k), path->getPath()->getControlPoint(k + 1));
        if (d < distance) {
            distance = d;
            best = k;
        }
    }
    return best;
}

}  // namespace

AiVehicleController::AiVehicleController(PlayerControllerManager* manager) : PlayerController(manager) {
    if (MessageEngine* engine = msgAccess()) engine->addSubscriber(this);
}

AiVehicleController::~AiVehicleController() {
    if (MessageEngine* engine = msgAccess()) engine->removeSubscriber(this);
}

void AiVehicleController::onMessage(GSMessage* message) { path_map_.handleMessage(message); }

bool AiVehicleController::loadPathMap(const std::string& fileName) { return path_map_.loadTrackFile(fileName); }

// Adds the car's record and the base class's entry together; unregisterPlayer and clearPlayers
// undo both. A second registration of the same driver changes nothing, since two records would
// give one car two inputs a frame.
void AiVehicleController::registerPlayer(ref_ptr<GamePlayer> player) {
    auto* driver = dynamic_cast<KestruneVehiclePlayer*>(player.get());
    if (!driver) {
        LOG_WARNING(Log::NO_NAME, "the AI driver controller takes drivers only; player not registered");
        return;
    }
    if (getControlledVehicle(driver)) return;
    vehicles_.push_back(ref_ptr<AiControlledVehicle>(new AiControlledVehicle(driver, int32_t(vehicles_.size()))));
    PlayerController::registerPlayer(player);
}

void AiVehicleController::unregisterPlayer(ref_ptr<GamePlayer> player) {
    PlayerController::unregisterPlayer(player);
    auto it = std::find_if(vehicles_.begin(), vehicles_.end(),
                           [&](const ref_ptr<AiControlledVehicle>& v) { return v->player_.get() == player.get(); });
    if (it != vehicles_.end()) vehicles_.erase(it);
}

void AiVehicleController::clearPlayers() {
    vehicles_.clear();
    PlayerController::clearPlayers();
    idle_random_ = kIdleRandomSeed;
}

ref_ptr<AiControlledVehicle> AiVehicleController::getControlledVehicle(const GamePlayer* player) const {
    for (const ref_ptr<AiControlledVehicle>& v : vehicles_)
        if (v->player_.get() == player) return v;
    return ref_ptr<AiControlledVehicle>();
}

void AiVehicleController::notifyPlayerRespawned(const GamePlayer* player) {
    if (!path_map_.hasPaths()) return;
    if (ref_ptr<AiControlledVehicle> v = getControlledVehicle(player)) v->respawned_ = true;
}

// Observers are kept as plain pointers without ownership, so one has to be unregistered before it
// is destroyed. A second registration of the same observer is dropped.
void AiVehicleController::registerPathObserver(PathObserver* observer) {
    if (observer && std::find(path_observers_.begin(), path_observers_.end(), observer) == path_observers_.end())
        path_observers_.push_back(observer);
}

void AiVehicleController::unregisterPathObserver(PathObserver* observer) {
    path_observers_.erase(std::remove(path_observers_.begin(), path_observers_.end(), observer), path_observers_.end());
}

float AiVehicleController::drawIdleRandom() {
    // The state must not be 0, or it would stay 0. The mask keeps 31 bits, which are divided by
    // 2^31 for a draw from 0 to 1; the largest values round up to exactly 1 as floats.
    idle_random_ *= 16807u;
    return float(idle_random_ & 0x7FFFFFFFu) / 2147483648.0f;
}

void AiVehicleController::update(float frameTime) {
    if (!path_map_.hasPaths()) return;
    for (size_t i = 0; i < vehicles_.size(); ++i) {
        AiControlledVehicle& vehicle = *vehicles_[i];
        KestruneCar* car = vehicle.getVehicle();
        // The configuration is fetched on one frame and used from the next, as the car may not
        // exist yet when its driver is registered.
        if (!vehicle.config_) {
            if (car) vehicle.config_ = car->getAiVehicleConfig();
            continue;
        }
        const int32_t state = vehicle.player_->getPlayingState();
        if (state != GamePlayerDescription::PS_RACING && state != GamePlayerDescription::PS_RANKED) {
            idleUpdate(vehicle, frameTime);
            continue;
        }
        // A reset gives a lost car a fresh search.
        if (vehicle.lost_ && vehicle.respawned_) {
            vehicle.lost_ = false;
            vehicle.observer_.section_ = KestruneCarIndexedTrackSection();
        }
        if (vehicle.lost_) {
            KestruneCarInputParams input;
            input.handbrake = kLostHandbrake;
            vehicle.setVehicleInput(input);
            continue;
        }
        if (!car) continue;
        // Far down the list the scale would reach 0 and below, which reads as on the path.
        vehicle.observer_.distance_scale_ = std::max(1.0f - 0.1f * float(i), kMinDistanceScale);
        driveUpdate(vehicle, frameTime);
    }
    for (PathObserver* observer : path_observers_) {
        // An observer without a section is searched for again on later frames until a path is
        // found. The arguments ask for a look-ahead of one unit and none by speed. The observer's
        // positions are not written here; its owner supplies them.
        if (!observer->section_.from.valid && !searchPathPosition(*observer)) continue;
        if (evaluateIndexedSection(*observer)) updateHeading(*observer, 1.0f, 1.0f, 0.0f);
    }
}

void AiVehicleController::idleUpdate(AiControlledVehicle& vehicle, float frameTime) {
    KestruneCar* car = vehicle.getVehicle();
    if (!car || !car->getPhysicModel()) return;
    restartProgress(vehicle);
    KestruneCarInputParams input;
    // The draw scales a rise of at most 2 a second, which is 0.032 in a 16 ms frame. Past 1 the
    // throttle falls to 0 and climbs again, so the engine revs while the car waits.
    input.motor = car->getPhysicModel()->getMotorInput() + frameTime * 0.001f * kIdleRevRate * drawIdleRandom();
    if (input.motor > 1.0f) input.motor = 0.0f;
    vehicle.setVehicleInput(input);
    vehicle.dispatchVehicleUpdateMessage();
}

// The steps build on one another: the position copies feed the search, evaluateIndexedSection
// fills the section that the progress watch and updateHeading read, and the heading target feeds
// updateSteering. A failure or a reset returns early and sets no input for this frame.
void AiVehicleController::driveUpdate(AiControlledVehicle& vehicle, float frameTime) {
    PathObserver& observer = vehicle.observer_;
    observer.position_ = vehicle.getActuatorPosition();
    observer.projected_position_ = vehicle.getProjectedPosition();
    if (!observer.config_) observer.config_ = vehicle.config_;
    // Clearing respawned_ here keeps the next block from searching a second time in the same
    // frame. Both blocks restart the progress, because lengths summed along the old section say
    // nothing about the new one.
    if (!observer.section_.from.valid) {
        vehicle.respawned_ = false;
        restartProgress(vehicle);
        if (!searchPathPosition(observer)) {
            vehicle.lost_ = true;
            return;
        }
    }
    if (vehicle.respawned_) {
        vehicle.respawned_ = false;
        restartProgress(vehicle);
        if (!searchPathPosition(observer)) {
            vehicle.lost_ = true;
            return;
        }
    }
    if (!evaluateIndexedSection(observer)) return;
    // A car held at its start place is waiting for the start: neither watch counts it.
    KestruneCar* car = vehicle.getVehicle();
    const bool held = car && car->getPhysicModel() && car->getPhysicModel()->isFixedPose();
    // Goes before watchProgress because it also catches a car below the ground, and a car that is
    // put back needs no further verdict this frame.
    if (isStuck(vehicle, frameTime, held)) {
        resetStuckCar(vehicle, vehicle.getActuatorPosition().y < 0.0f ? "below the ground" : "slow for its stuck time");
        return;
    }
    const bool upright = vehicle.getActuatorMatrix().getUpward().y > kUprightUp;
    const AiStuckWatch::Verdict verdict = watchProgress(vehicle, frameTime, held, upright);
    if (verdict == AiStuckWatch::Verdict::kPutBack) {
        resetStuckCar(vehicle, upright ? AiStuckWatch::describe(verdict)
                                       : "on its side or roof, no ground gained along its path: put back on it");
        return;
    }
    if (verdict == AiStuckWatch::Verdict::kBackOut) {
        const Point3D at = vehicle.getActuatorPosition();
        LOG_INFO(Log::GAMEPLAY, std::string("AiVehicleController: ") + vehicle.player_->getPlayerName() + ", " +
                                    AiStuckWatch::describe(verdict) + " at (" + std::to_string(int(at.x)) + ", " +
                                    std::to_string(int(at.z)) + ")");
    }
    const AiVehicleConfig& config = *vehicle.config_;
    vehicle.speed_ = vehicle.getLinearVelocity().mag();
    updateHeading(observer, vehicle.speed_, config.ai_base_forward_, config.ai_speed_step_);
    vehicle.steer_target_ = observer.heading_target_;

    KestruneCarInputParams input;
    // A car without health skips the steering and keeps the motor and steer values a new input
    // starts with; boost and shield are still set.
    if (car->getHealth() > 0.0f) updateSteering(vehicle, input);
    input.boost = car->getAvailableNitro() > 0.0f ? 1.0f : 0.0f;
    input.anglefire = 0.0f;
    input.shield = car->getElectricShieldPercentage() > 0.0f ? 1.0f : 0.0f;
    if (vehicle.progress_watch_.backingOut()) {
        // In reverse, on the opposite lock: the nose swings round towards the target as the car backs away. Held
        // to a walking pace: faster, it rolls on backwards well after backing out and has the more to make up.
        const float backwards = -vehicle.getLinearVelocity().dot(vehicle.getActuatorMatrix().getForward());
        // Full reverse below 4 m/s backwards and none from there on: at 3 the motor is -1, at 4 it
        // is 0. This block has to follow updateSteering, whose steer it negates and whose motor it
        // replaces.
        input.motor = backwards < kBackOutSpeed ? -kBackOutMotor : 0.0f;
        input.overdrive = 0.0f;
        input.steer = -input.steer;
        input.boost = 0.0f;
    }
    vehicle.setVehicleInput(input);
    vehicle.dispatchVehicleUpdateMessage();
}

// The old section is overwritten once a path is found, so a search without a result leaves it as
// it was. node + 1 may lie past the path's last node; evaluateIndexedSection then picks a
// following path, and with none to pick this returns false.
bool AiVehicleController::searchPathPosition(PathObserver& observer) {
    int32_t path = -1, node = -1;
    if (!calcClosestPath(observer.position_, path, node)) return false;
    KestruneCarIndexedTrackSection& section = observer.section_;
    section = KestruneCarIndexedTrackSection();
    section.from = KestruneCarIndexedTrackPosition{true, path, node};
    section.to = KestruneCarIndexedTrackPosition{true, path, node + 1};
    return evaluateIndexedSection(observer);
}

bool AiVehicleController::calcClosestPath(const Point3D& position, int32_t& path, int32_t& node) const {
    // The nodes found at the position are asked first; the walk over all paths runs when they give
    // nothing. The first search writes path and node on success alone, so a miss leaves no half
    // result.
    return calcClosestPathCulled(position, path, node) || calcClosestCulledPathRecursiveAll(position, path, node);
}

bool AiVehicleController::calcClosestPathCulled(const Point3D& position, int32_t& path, int32_t& node) const {
    std::vector<AiNodeData*> nodes;
    if (!path_map_.getNodesAtPosition(position, nodes)) return false;
    float best = std::numeric_limits<float>::max();
    bool found = false;
    for (const AiNodeData* candidate : nodes) {
        const int k = candidate->index_;
        const AiPath* owner = candidate->path_;
        // A candidate node k stands for the segment that ends in it, so node 0 has none and is
        // skipped. The result is that segment's start: for k = 4 the distance is taken to the line
        // between points 3 and 4, and node becomes 3.
        if (k < 1 || k >= pointCount(owner) || !drivable(owner, k)) continue;
        const float d =
            groundDistance(position, owner->getPath()->getControlPoint(k - 1), owner->getPath()->getControlPoint(k));
        if (d < best) {
            best = d;
            path = owner->getIndex();
            node = k - 1;
            found = true;
        }
    }
    return found;
}

// One pass with two ways to win. Paths whose box holds the position on the ground compete by their
// nearest segment; the nearest box counts just while no such path has turned up. A path around the
// car therefore wins even if another path's segment is closer.
bool AiVehicleController::calcClosestCulledPathRecursiveAll(const Point3D& position, int32_t& path,
                                                            int32_t& node) const {
    const AiPath* bestInside = nullptr;
    int bestInsideNode = 0;
    float bestInsideDistance = std::numeric_limits<float>::max();
    const AiPath* nearestBox = nullptr;
    float nearestBoxDistance = std::numeric_limits<float>::max();
    for (const auto& candidate : path_map_.getAllPaths()) {
        const AiPath* p = candidate.get();
        if (!drivable(p, 0)) continue;
        if (insideOnGround(position, p->getBound())) {
            float d = 0.0f;
            const int k = closestForwardPoint(p, position, d);
            if (!bestInside || d < bestInsideDistance) {
                bestInside = p;
                bestInsideNode = k;
                bestInsideDistance = d;
            }
        } else if (!bestInside) {
            const float d = boxDistance(position, p->getBound());
            if (!nearestBox || d < nearestBoxDistance) {
                nearestBox = p;
                nearestBoxDistance = d;
            }
        }
    }
    if (bestInside) {
        path = bestInside->getIndex();
        node = bestInsideNode;
        return true;
    }
    if (!nearestBox) return false;
    float ignored = 0.0f;
    path = nearestBox->getIndex();
    node = closestForwardPoint(nearestBox, position, ignored);
    return true;
}

// Null means there is no such node. Callers take it as the end of the path, which is how node + 1
// past the last node leads to getNextPath.
AiNodeData* AiVehicleController::nodeAt(const KestruneCarIndexedTrackPosition& position) const {
    if (!position.valid) return nullptr;
    const AiPath* path = path_map_.getPath(position.path);
    if (!path || position.node < 0 || size_t(position.node) >= path->getNodes().size()) return nullptr;
    return path->getNodes()[size_t(position.node)].get();
}

// Returns the first node of a path that follows the node's own. With a configured observer and two
// or more choices the lowest score wins; otherwise, or when no choice could be scored, the plain
// draw below decides. Repeated calls may answer differently, so a choice that must last is written
// to the section.
AiNodeData* AiVehicleController::getNextPath(AiNodeData* node, PathObserver* observer,
                                             KestruneCarIndexedTrackSection* section) {
    if (!node || !node->path_ || !node->path_->getData()) return nullptr;
    const std::vector<uint32_t>& next = node->path_->getData()->next_paths_;
    if (next.empty()) return nullptr;
    const AiPath* chosen = nullptr;
    if (observer && observer->config_ && next.size() >= 2) {
        // Scored: a random share, the distance to the path's first segment, and the bias channel's bonus.
        const AiVehicleConfig& config = *observer->config_;
        observer->candidates_.clear();
        for (uint32_t index : next) {
            const AiPath* p = path_map_.getPath(int(index));
            if (!p || !p->isOpen(0) || p->getNodes().empty() || pointCount(p) < 1) continue;
            const Point3D first = p->getPath()->getControlPoint(0);
            const Point3D second = pointCount(p) > 1 ? p->getPath()->getControlPoint(1) : first;
            const float r = float(crt_rand()) / float(CRT_RAND_MAX + 1);
            const float d = groundDistance(observer->projected_position_, first, second);
            const int32_t channel = config.path_biass_channel_;
            // The bound keeps the shifted bit below the sign bit: channel 27 uses bit 30, channel
            // 28 gets no bonus. Channel 0 tests bit 3, and a negative channel means no bias.
            const bool biased = channel >= 0 && channel + kBiasChannelShift < 31 && p->getData() &&
                                (p->getData()->ai_mask_ & (1 << (channel + kBiasChannelShift))) != 0;
            // Lower is better. With a random weight of 10, a draw of 0.5, a distance of 4 and a
            // vehicle weight of 6, an ordinary path scores 9 and a biased one 3.
            const float score = r * config.path_random_weight_ + d - (biased ? config.path_vehicle_weight_ : 0.0f);
            observer->candidates_.emplace_back(score, p->getNodes().front().get());
        }
        // Stable, so equal scores keep the order of next_paths_.
        std::stable_sort(observer->candidates_.begin(), observer->candidates_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        if (!observer->candidates_.empty()) chosen = observer->candidates_.front().second->path_;
        observer->candidates_.clear();
    }
    if (!chosen) {
        const AiPath* picked = path_map_.getPath(int(next[size_t(crt_rand()) % next.size()]));
        // A closed pick gives way to the list's paths in order; when all are closed the last one tried stays.
        for (size_t i = 0; (!picked || !picked->isOpen(0)) && i < next.size(); ++i) {
            if (const AiPath* p = path_map_.getPath(int(next[i]))) picked = p;
        }
        chosen = picked;
    }
    if (!chosen || chosen->getNodes().empty()) return nullptr;
    if (section) section->to = KestruneCarIndexedTrackPosition{true, chosen->getIndex(), 0};
    return chosen->getNodes().front().get();
}

// Measures the observer against the segment from A to B. If B is missing, getNextPath writes its
// pick into section.to, so the draw is made once and holds until the observer has passed. False
// means there is no segment to follow.
bool AiVehicleController::evaluateIndexedSection(PathObserver& observer) {
    KestruneCarIndexedTrackSection& section = observer.section_;
    AiNodeData* a = nodeAt(section.from);
    if (!a) return false;
    AiNodeData* b = nodeAt(section.to);
    if (!b) b = getNextPath(a, &observer, &section);
    if (!b) return false;

    const Point3D pa = a->getPosition();
    const Point3D pb = b->getPosition();
    const Point3D q = observer.projected_position_;
    const float m = groundParam(q, pa, pb);
    section.segment_param = m;
    section.closest_point = pa + (pb - pa) * m;
    section.offset = Point3D(section.closest_point.x - q.x, 0.0f, section.closest_point.z - q.z);
    // With a scale of 1, a distance of 3, an inner distance of 4 and an outer one of 8 the ratios
    // are 0.75 and 0.375. The scale is 1 for the first car in the list and 0.7 for the fourth, so
    // later cars count as nearer to their line.
    section.distance = section.offset.mag() * observer.distance_scale_;
    section.near_ratio = std::min(section.distance / std::max(a->inner_distance_, kMinNodeDistance), 1.0f);
    section.far_ratio = std::min(section.distance / std::max(a->outer_distance_, kMinNodeDistance), 1.0f);
    section.from_node = a;
    section.to_node = b;
    if (m < 1.0f) return true;

    // Past B: B starts the next segment.
    const KestruneCarIndexedTrackPosition oldTo = section.to;
    // One call moves on by at most one segment, and measureProgress counts on that when it adds a
    // single length.
    AiNodeData* next = nullptr;
    if (oldTo.node + 1 < int32_t(b->path_->getNodes().size())) {
        section.to = KestruneCarIndexedTrackPosition{true, oldTo.path, oldTo.node + 1};
        next = nodeAt(section.to);
    } else {
        next = getNextPath(b, &observer, &section);
    }
    if (!next) return false;
    // from moves after a next node is known, so at a dead end it keeps its place. The distance and
    // the ratios keep the values measured on the segment just left until the next call.
    section.from = oldTo;
    section.from_node = b;
    section.to_node = next;
    return true;
}

void AiVehicleController::updateHeading(PathObserver& observer, float speed, float baseForward, float speedStep) {
    KestruneCarIndexedTrackSection& section = observer.section_;
    const AiNodeData* a = section.from_node;
    const AiNodeData* b = section.to_node;
    if (!a || !b) return;
    const Point3D pa = a->getPosition();
    const Point3D pb = b->getPosition();
    const float length = (pb - pa).mag();
    float u = 0.0f;
    // The look-ahead is a distance, turned into a parameter by the length. With length 20,
    // parameter 0.5, speed 10, speedStep 0.2, baseForward 3 and far_ratio 0 this gives (10 + 2 +
    // 3) / 20 = 0.75. The speed part fades to nothing at far_ratio 1.
    if (length > 0.0f)
        u = (section.segment_param * length + speed * speedStep * (1.0f - std::min(section.far_ratio, 1.0f)) +
             baseForward) /
            length;
    Point3D correction(0.0f, 0.0f, 0.0f);
    // offset points towards the line, so taking it from the target moves the target to the car's
    // own side and lets it run parallel. With an inner distance of 4 and a scale of 1, a car 1 off
    // keeps its whole offset (limit 3), one 3 off keeps 1, and from 4 on the target lies on the
    // line itself.
    if (section.offset.magsquared() > 0.0f && section.far_ratio != 1.0f) {
        correction = section.offset;
        Util::trimVector(correction, 0.0f, (1.0f - std::min(section.near_ratio, 1.0f)) * a->inner_distance_);
    }
    // The look-ahead can pass the end of a short segment; the clamp holds the target inside until
    // the section moves on.
    u = std::clamp(u, kMinSegmentParam, kMaxSegmentParam);
    // The path's own curve runs only between neighbouring points of one path; from a path's last point on
    // to the first of the next (or of itself, round a loop) there is no segment of it, and the curve would
    // stop at the last point, leaving the target behind a car that has passed it.
    if (a->index_ >= 1 && a->path_ == b->path_ && b->index_ == a->index_ + 1)
        observer.path_target_ = a->path_->getPath()->getPositionInSegment(a->index_, u);
    else
        observer.path_target_ = pa + (pb - pa) * u;
    observer.heading_target_ = observer.path_target_ - correction;
}

// Flat angle between the car's heading and the target, growing towards the sideways axis in the
// first row of the pose. Straight ahead c is 0, and acos(0) minus half pi is 0; a target 30
// degrees towards that axis has c = -0.5 and gives 2.094 - 1.571, about 0.524.
float AiVehicleController::calcSteerAngle(const matrix_t& pose, const Point3D& target) {
    const Point3D position = pose.getTrans();
    Point3D d = aiVehicleControllerFlat(target - position);
    d.normalize();
    const Point3D side(pose.m[0], 0.0f, pose.m[2]);
    const float c = -(d.x * side.x + d.z * side.z);
    float g = 0.0f;
    // Rounding can push c a little past 1 or -1, where acos gives NaN.
    if (c >= 1.0f)
        g = 0.0f;
    else if (c <= -1.0f)
        g = kAiVehicleControllerPi;
    else
        g = std::acos(c);
    return g > 0.0f ? g - kAiVehicleControllerPi * 0.5f : 0.0001f;
}

// updateSteering subtracts the result, so angles towards neighbours turn the car away from them.
// With ai_max_distance at 20, a car 5 away weighs 0.75 and one at 20 or more nothing. The divisor
// counts this car too, and a neighbour weighs less in a larger field.
float AiVehicleController::getAiSeperation(const AiControlledVehicle& vehicle, float angle) const {
    const AiVehicleConfig& config = *vehicle.config_;
    const matrix_t pose = vehicle.getActuatorMatrix();
    const Point3D position = pose.getTrans();
    float sum = -angle;
    for (const ref_ptr<AiControlledVehicle>& other : vehicles_) {
        if (other.get() == &vehicle) continue;
        const Point3D there = other->getActuatorPosition();
        const float w =
            config.ai_max_distance > 0.0f ? std::min(position.dist(there) / config.ai_max_distance, 1.0f) : 1.0f;
        if (w < 1.0f) sum += calcSteerAngle(pose, there) * (1.0f - w);
    }
    return vehicles_.size() > 1 ? sum / float(vehicles_.size()) : sum;
}

void AiVehicleController::updateSteering(AiControlledVehicle& vehicle, KestruneCarInputParams& input) {
    const AiVehicleConfig& config = *vehicle.config_;
    const KestruneCarIndexedTrackSection& section = vehicle.observer_.section_;
    const AiNodeData* a = section.from_node;
    const float minGas = vehicle.speed_ <= config.ai_max_speed_for_min_gas_ ? config.ai_min_gas : 0.0f;
    const float angle =
        calcSteerAngle(vehicle.getActuatorMatrix(), vehicle.steer_target_) * config.ai_steering_sensitivity;
    const float separation = getAiSeperation(vehicle, angle);
    // The angles grow towards the pose's sideways axis, which in this right-handed frame is the driver's left;
    // the car's steer input grows to the right.
    input.steer =
        -std::clamp(angle - (1.0f - section.near_ratio) * config.ai_controll_seperation * separation, -1.0f, 1.0f);
    // Throttle falls across the band between the inner and the outer distance: with 4 and 10, a
    // car 7 from its line is 3 beyond, so t is 0.5 and the throttle 0.5.
    const float nearDistance = a ? a->inner_distance_ : 0.0f;
    const float band = a ? a->outer_distance_ - a->inner_distance_ : 0.0f;
    const float beyond = std::max(section.distance - nearDistance, 0.0f);
    // A node whose far distance is not beyond its near one has no band: past it is full correction.
    float t = band > 0.0f ? beyond / band : (beyond > 0.0f ? 1.0f : 0.0f);
    // Backed out and off its line, the car drives back to it as a car on it does: at the least throttle it would
    // creep back, and roll on backwards from backing out the while.
    if (vehicle.progress_watch_.rejoining()) t = 0.0f;
    // The least throttle applies first, so the node's factor and ai_max_gas_value_ below can still
    // bring the motor under it.
    input.motor = std::max(1.0f - std::min(t, 1.0f), minGas);
    if (config.ai_allow_path_speed_factor_ && a) input.motor *= a->extra_value_;
    input.motor = std::min(input.motor, config.ai_max_gas_value_);
    input.overdrive = 0.0f;
    // Throttle above the threshold moves to overdrive: with a threshold of 0.8, a scale of 2 and a
    // motor of 0.95, overdrive becomes 0.3 and motor 0.8.
    if (input.motor > config.ai_overdrive_threshold_) {
        input.overdrive = config.ai_overdrive_scale_ * (input.motor - config.ai_overdrive_threshold_);
        input.motor = config.ai_overdrive_threshold_;
    }
}

// Adds up slow time and takes off fast time, so a short burst does not clear it: 1000 ms slow and
// then 400 ms fast leave 600. Speed comes from the change of position between calls. Once over the
// limit, the time starts again from 0.
bool AiVehicleController::isStuck(AiControlledVehicle& vehicle, float frameTime, bool held) {
    const AiVehicleConfig& config = *vehicle.config_;
    const Point3D position = vehicle.getActuatorPosition();
    // All zeros stand for no position yet. Without this the first frame after a respawn would take
    // the jump from the origin as speed.
    if (vehicle.last_position_.x == 0.0f && vehicle.last_position_.y == 0.0f && vehicle.last_position_.z == 0.0f)
        vehicle.last_position_ = position;
    // Comes before the test for held, so a height below 0 counts for a held car too.
    if (position.y < 0.0f) return true;
    if (held) {
        vehicle.stuck_time_ = 0.0f;
        vehicle.last_position_ = position;
        return false;
    }
    if (frameTime > 0.0f) {
        const float speed = position.dist(vehicle.last_position_) / (frameTime * 0.001f);
        if (speed < config.ai_stuck_detection_speed_)
            vehicle.stuck_time_ += frameTime;
        else if (vehicle.stuck_time_ > 0.0f)
            vehicle.stuck_time_ -= frameTime;
    }
    vehicle.last_position_ = position;
    if (vehicle.stuck_time_ > config.ai_stuck_detection_ms_) {
        vehicle.stuck_time_ = 0.0f;
        return true;
    }
    return false;
}

// Ground gained since the last restart: the lengths of the segments left behind plus the car's
// part of the present one. With 10 behind it and halfway along a segment of 12, that is 16. The
// value can shrink within a segment when the car rolls back.
float AiVehicleController::measureProgress(AiControlledVehicle& vehicle) const {
    const KestruneCarIndexedTrackSection& section = vehicle.observer_.section_;
    const float before = vehicle.progress_before_segment_;
    if (!section.from_node || !section.to_node) return before;
    const Point3D pa = section.from_node->getPosition();
    const Point3D pb = section.to_node->getPosition();
    const KestruneCarIndexedTrackPosition& at = vehicle.progress_segment_;
    // at refers to the stored segment, so this comparison must precede the assignment below.
    if (!at.valid) {
        vehicle.progress_before_segment_ = 0.0f;
    } else if (at.path != section.from.path || at.node != section.from.node) {
        // The section moves on only forwards: the segment left behind was come along whole.
        vehicle.progress_before_segment_ += vehicle.progress_segment_length_;
    }
    vehicle.progress_segment_ = section.from;
    vehicle.progress_segment_length_ = aiVehicleControllerFlat(pb - pa).mag();
    // The car itself, not its projected place: a car pushing at a wall has speed but comes no nearer.
    return vehicle.progress_before_segment_ +
           groundParam(vehicle.getActuatorPosition(), pa, pb) * vehicle.progress_segment_length_;
}

AiStuckWatch::Verdict AiVehicleController::watchProgress(AiControlledVehicle& vehicle, float frameTime, bool held,
                                                         bool upright) {
    // The car itself on its line, within the near distance it may keep from it, not its projected place: one
    // rolling on backwards after backing out projects behind itself. The line runs on past the ends of the
    // segment, which is the projected place's and may lie ahead of or behind the car.
    const KestruneCarIndexedTrackSection& section = vehicle.observer_.section_;
    bool onLine = true;
    if (section.from_node && section.to_node) {
        const Point3D a = aiVehicleControllerFlat(section.from_node->getPosition());
        Point3D along = aiVehicleControllerFlat(section.to_node->getPosition()) - a;
        along.normalize();
        const Point3D rel = aiVehicleControllerFlat(vehicle.getActuatorPosition()) - a;
        // The cross product with a unit vector is the sideways distance: for a line along z, a car
        // 3 in x and 8 in z from the start gives 3, however far along it is.
        const float across = std::fabs(rel.x * along.z - rel.z * along.x);
        onLine = across <= std::max(section.from_node->inner_distance_, kMinNodeDistance);
    }
    return vehicle.progress_watch_.update(
        {frameTime * 0.001f, measureProgress(vehicle), upright, held, vehicle.getLinearVelocity().mag(), onLine});
}

// With the stored segment cleared, the next measureProgress takes the present one as its first and
// counts from 0.
void AiVehicleController::restartProgress(AiControlledVehicle& vehicle) {
    vehicle.progress_watch_.restart();
    vehicle.progress_segment_ = KestruneCarIndexedTrackPosition();
    vehicle.progress_segment_length_ = vehicle.progress_before_segment_ = 0.0f;
}

// Without a path the car and its flags stay as they are. Otherwise two marks follow the new pose:
// the zero position makes isStuck start measuring at the new place, and respawned_ makes the next
// driveUpdate search the path again.
void AiVehicleController::resetStuckCar(AiControlledVehicle& vehicle, const char* reason) {
    // The car goes back onto the path nearest to it, facing along it.
    const Point3D at = vehicle.getActuatorPosition();
    matrix_t pose;
    if (!calculateClosestPathPose(at, pose)) {
        LOG_WARNING(Log::GAMEPLAY, std::string("AiVehicleController: ") + vehicle.player_->getPlayerName() +
                                       " is stuck (" + reason + ") with no path near to put it back on");
        return;
    }
    LOG_INFO(Log::GAMEPLAY, std::string("AiVehicleController: ") + vehicle.player_->getPlayerName() + ", " + reason +
                                ", from (" + std::to_string(int(at.x)) + ", " + std::to_string(int(at.z)) + ")");
    vehicle.player_->respawnToPose(pose);
    vehicle.last_position_ = Point3D(0.0f, 0.0f, 0.0f);
    vehicle.respawned_ = true;
}

// Uses the same search as the drivers, but gives getNextPath no observer and no section, so
// looking past the path's end leaves the driving state alone.
bool AiVehicleController::calculateClosestPathPose(const Point3D& position, matrix_t& pose) {
    int32_t pathIndex = -1, nodeIndex = -1;
    if (!calcClosestPath(position, pathIndex, nodeIndex)) return false;
    AiNodeData* a = nodeAt(KestruneCarIndexedTrackPosition{true, pathIndex, nodeIndex});
    if (!a) return false;
    AiNodeData* b = nodeAt(KestruneCarIndexedTrackPosition{true, pathIndex, nodeIndex + 1});
    if (!b) b = getNextPath(a, nullptr, nullptr);
    const Point3D pa = a->getPosition();
    const Point3D pb = b ? b->getPosition() : pa;
    float t = 0.0f;
    Util::getLineIntersecPointDot(position, pa, pb, true, &t);
    Point3D forward = pb - pa;
    forward.normalize();
    // Elements from 0 hold sideways, from 4 up and from 8 forward. A forward of (1, 0, 0) gives
    // (0, 0, -1) sideways, and a forward of (0, 0, 1) gives the identity.
    pose.identity();
    // Sideways is up across forward, so the pose is a rotation as the identity is, never a mirror image.
    pose.m[0] = forward.z;
    pose.m[1] = 0.0f;
    pose.m[2] = -forward.x;
    pose.m[4] = 0.0f;
    pose.m[5] = 1.0f;
    pose.m[6] = 0.0f;
    pose.m[8] = forward.x;
    pose.m[9] = forward.y;
    pose.m[10] = forward.z;
    // The car is set on the line between the two nodes, so the sideways distance it had is
    // dropped.
    pose.setTrans(pa + (pb - pa) * t);
    return true;
}
