// The controller of the AI drivers: the cars of players whose controller type is the AI's.
// It owns the level's AI path map and, once a frame, finds each car's place on the paths,
// steers it at a point ahead (away from nearby AI cars), sets its throttle from how far it
// strays, fires nitro and shield when it has them, backs it out or resets it when it is stuck and sends its
// state to the peers. Before the race it only revs the engines. Level path events open and
// close the paths of its map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Scene/MessageSubscriber.h"
#include "Tarvisk/players/PlayerController.h"
#include "Tarvisk/players/ai/AiControlledVehicle.h"
#include "Tarvisk/players/ai/AiPathMap.h"
#include "Tarvisk/players/ai/PathObserver.h"

class AiNodeData;

class AiVehicleController : public PlayerController, public MessageSubscriber {
public:
    static constexpr float kMinDistanceScale = 0.1f;

    explicit AiVehicleController(PlayerControllerManager* manager);

    void update(float frameTime) override;
    void registerPlayer(ref_ptr<GamePlayer> player) override;
    void unregisterPlayer(ref_ptr<GamePlayer> player) override;
    void clearPlayers() override;
    // Path events of the level reach the map.
    void onMessage(GSMessage* message) override;

    // Loads the track's AI paths; false (the map empty) when the file does not load.
    bool loadPathMap(const std::string& fileName);
    const AiPathMap& getPathMap() const { return path_map_; }
    AiPathMap& getPathMap() { return path_map_; }
    ref_ptr<AiControlledVehicle> getControlledVehicle(const GamePlayer* player) const;
    const std::vector<ref_ptr<AiControlledVehicle>>& getVehicles() const { return vehicles_; }
    // The driver's car was reset: its place on the paths is searched again, also after it was lost.
    void notifyPlayerRespawned(const GamePlayer* player);
    // A pose on the path nearest to the position, along the path; false when there is no path.
    bool calculateClosestPathPose(const Point3D& position, matrix_t& pose);
    void registerPathObserver(PathObserver* observer);
    void unregisterPathObserver(PathObserver* observer);

    // The steering angle from the pose towards the target on the ground plane: 0 straight
    // across the sideways axis, 0.0001 exactly along its negative.
    static float calcSteerAngle(const matrix_t& pose, const Point3D& target);
    // The next draw of the revving generator, in [0, 1).
    float drawIdleRandom();

protected:
    ~AiVehicleController() override;

private:
    void idleUpdate(AiControlledVehicle& vehicle, float frameTime);
    void driveUpdate(AiControlledVehicle& vehicle, float frameTime);
    bool searchPathPosition(PathObserver& observer);
    // Path index and segment start of the nearest open path point; false when none.
    bool calcClosestPath(const Point3D& position, int32_t& path, int32_t& node) const;
    bool calcClosestPathCulled(const Point3D& position, int32_t& path, int32_t& node) const;
    bool calcClosestCulledPathRecursiveAll(const Point3D& position, int32_t& path, int32_t& node) const;
    bool evaluateIndexedSection(PathObserver& observer);
    AiNodeData* getNextPath(AiNodeData* node, PathObserver* observer, KestruneCarIndexedTrackSection* section);
    AiNodeData* nodeAt(const KestruneCarIndexedTrackPosition& position) const;
    void updateHeading(PathObserver& observer, float speed, float baseForward, float speedStep);
    void updateSteering(AiControlledVehicle& vehicle, KestruneCarInputParams& input);
    float getAiSeperation(const AiControlledVehicle& vehicle, float angle) const;
    // The slow-car rule; a car held at its start place (held) is not counted.
    bool isStuck(AiControlledVehicle& vehicle, float frameTime, bool held);
    // Metres the car has come along its path since measuring started, from its place on its section.
    float measureProgress(AiControlledVehicle& vehicle) const;
    // Whether the car gains ground along its path: drive on, back out or be put back (upright: on its wheels).
    AiStuckWatch::Verdict watchProgress(AiControlledVehicle& vehicle, float frameTime, bool held, bool upright);
    // Measuring the car's ground starts afresh (it was placed on its path again or is not racing).
    static void restartProgress(AiControlledVehicle& vehicle);
    // The car goes back onto its path; the reason goes to the log.
    void resetStuckCar(AiControlledVehicle& vehicle, const char* reason);

    AiPathMap path_map_;
    std::vector<ref_ptr<AiControlledVehicle>> vehicles_;
    std::vector<PathObserver*> path_observers_;
    // The revving generator: each controller starts it afresh, so every event revs the same.
    uint32_t idle_random_ = kIdleRandomSeed;
    static constexpr uint32_t kIdleRandomSeed = 5;
};
