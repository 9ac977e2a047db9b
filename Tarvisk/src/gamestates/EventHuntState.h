// The single-player hunt: the human driver (the hunter) drives the race track
// under a top-down satellite view while the level's AI drivers are targets,
// shot from the car's gun or from the companion helicopter's turret. Hits and
// kills score, quick kills make multikills, and the run ends when the hunter
// has covered 96 % of the gate path; a timed results screen and the web
// leaderboard follow. The whole display is text drawn by the renderer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Tarvisk/gamestates/EventState.h"
#include "Tarvisk/gamestates/HuntScore.h"

class AbstractCamera;
class AiControlledVehicle;
class AiVehicleController;
class AssetInstance;
class GameStateManager;
class KestruneCar;
class KestruneHitListener;
class KestruneTurretGamePlayer;
class KestruneVehiclePlayer;
class Path;
class PhysicEngine;
class SatelliteCamera;
class SpotLight;
class Turret;
class VellornLeaderboard;

class EventHunt : public EventState {
public:
    static constexpr const char* kName = "EventHunt";
    static constexpr const char* kFont = "skin/data/You Are Loved.ttf";
    static constexpr float kRunEnd = 0.96f;
    static constexpr float kBonusSpeed = 48.0f;
    static constexpr float kTopSpeed = 55.0f;
    static constexpr int32_t kCarView = 2;
    static constexpr int32_t kHelicopterView = 3;
    static constexpr int32_t kLeaderboardTrack = 3;
    // The hunt cannot run without a hunter: it unloads the event with this error.
    static constexpr const char* kNoHunterError = "The hunt needs a human driver, and the level has none";
    // The leaderboard request sent as the hunt starts a run.
    static std::string entryLeaderboardUrl();

    // One hunted AI driver. Its update puts it back into play near the hunter,
    // out of sight, once it has left the camera's view for long enough.
    class Target {
    public:
        static constexpr double kCooldownApproaching = 4.0;
        static constexpr double kCooldownDrifting = 1.0;
        // Between two placements of any targets.
        static constexpr double kPlacementGap = 0.5;

        Target(KestruneVehiclePlayer* player, AiControlledVehicle* vehicle, AiVehicleController* controller);

        // `now` is the frame's clock; `physics` grounds a placement (none: the target stays at its height).
        void update(const SatelliteCamera& camera, const Point3D& hunterPosition, double now, PhysicEngine* physics);
        // Records the distance along the camera's up axis and says whether the
        // target is to be placed again now; a visible target never is.
        bool isPlacementDue(float signedDistance, bool visible, double now);
        void markPlaced(double now);

        KestruneVehiclePlayer* getPlayer() const { return player_.get(); }
        KestruneCar* getCar() const;
        int32_t getIdentifier() const { return identifier_; }
        double getLastPlacementTime() const { return last_placement_time_; }
        float getDistanceMemory() const { return distance_memory_; }
        bool isDestroyed() const { return destroyed_; }
        void setDestroyed(bool destroyed) { destroyed_ = destroyed; }

    private:
        void place(const SatelliteCamera& camera, const Point3D& hunter, const Point3D& upAxis, float signedDistance,
                   double now, PhysicEngine* physics);

        // Held so a target record never outlives its player.
        ref_ptr<KestruneVehiclePlayer> player_;
        AiControlledVehicle* vehicle_;
        AiVehicleController* controller_;
        int32_t identifier_;
        double last_placement_time_ = 0.0;
        uint8_t spare_ = 0;
        float distance_memory_ = 0.0f;
        bool destroyed_ = false;
    };

    // The companion helicopter with its searchlight and the shooter's turret
    // seat, flying 13 above the hunter at its side.
    class Helicopter {
    public:
        static constexpr const char* kDefinition = "SharedWorld/asset_configs/Vehicle_Helicopter_01_small.ecfg";
        static constexpr const char* kTurretBaseDefinition = "SharedWorld/asset_configs/TurretBase_STATIC.ecfg";
        static constexpr float kHeight = 13.0f;
        static constexpr float kAhead = 13.0f;
        static constexpr float kSide = 17.0f;
        static constexpr float kTopSpeed = 50.0f;
        static constexpr float kMaxBlendMs = 320.0f;
        // The seat's head is held still and its gunner starts on this weapon.
        static constexpr float kSeatAngleLock = 180.0f;
        static constexpr int32_t kSeatWeapon = 2;

        Helicopter();
        ~Helicopter();
        bool load(const std::string& definition, KestruneTurretGamePlayer* shooter);
        void update(float dt, const Point3D& hunter, const Point3D& cameraPosition, const Point3D& cameraUp);
        // The flight without the instance: velocity, position, heading and the
        // pose they give, at the high-performance time t.
        matrix_t fly(float dt, const Point3D& hunter, const Point3D& cameraPosition, const Point3D& cameraUp);
        matrix_t getPose() const;
        // Readies the turret the shooter rides in: head locks and its weapon.
        static void prepareSeat(Turret& turret);
        void placeAt(const Point3D& position) { position_ = position; }

        const Point3D& getVelocity() const { return velocity_; }
        const Point3D& getPosition() const { return position_; }
        const Point3D& getHeading() const { return heading_; }
        void setHeading(const Point3D& heading) { heading_ = heading; }
        void setVelocity(const Point3D& velocity) { velocity_ = velocity; }
        KestruneTurretGamePlayer* getShooter() const { return shooter_; }
        bool hasInstance() const;
        const ref_ptr<AssetInstance>& getInstance() const { return helicopter_; }
        const ref_ptr<AssetInstance>& getTurretBase() const { return turret_base_; }

    private:
        ref_ptr<AssetInstance> helicopter_;
        ref_ptr<AssetInstance> turret_base_;
        Point3D velocity_{0.0f, 0.0f, 0.0f};
        Point3D position_{0.0f, 0.0f, 0.0f};
        int32_t mode_ = 0;
        Point3D heading_{0.0f, 0.0f, 1.0f};
        KestruneTurretGamePlayer* shooter_ = nullptr;
        ref_ptr<SpotLight> searchlight_;
    };

    explicit EventHunt(KestruneGameScene* scene);

    static EventHunt* getInstance() { return this_; }
    // The state's random numbers, in [0, 1), from the class-wide seed.
    static float drawRandom();
    static void setRandomSeed(uint32_t seed) { seed_ = seed; }
    static double getLastPlacementTime() { return last_placement_time_; }
    static void setLastPlacementTime(double seconds) { last_placement_time_ = seconds; }
    // 75.5 s as "01:15:50".
    static std::string formatTime(double seconds);
    // Six digits at least: 1234.7 as "001234".
    static std::string formatScore(float score);

    bool applyTestCase(const std::string& name) override;
    void onEnter(const std::string& name, const GameStateOptions& options) override;
    void onUpdate(const FrameContext& frame) override;
    void onLeave(const std::string&, const GameStateOptions&) override;
    void onOverride(const std::string&, const GameStateOptions&) override { unsubscribe(); }
    void onResume(const std::string& name, const GameStateOptions& options) override;
    void getOptions(GameStateOptions& options) override { getSubstateOptions(options); }
    void onMessage(GSMessage* message) override;

    // What the targets' hit listener reports.
    void onTargetHit();
    void onOtherEvent();
    void onTargetDestroyed(KestruneCar* car);

    const HuntScore& getScore() const { return score_; }
    const std::vector<Target*>& getTargets() const { return targets_; }
    KestruneVehiclePlayer* getHunter() const { return hunter_.get(); }
    Helicopter* getHelicopter() const { return helicopter_; }
    KestruneHitListener* getHitListener() const { return hit_listener_; }
    int32_t getViewMode() const { return view_mode_; }
    double getRunStartTime() const { return run_start_time_; }
    double getRunEndTime() const { return run_end_time_; }
    float getFiringTime() const { return firing_time_; }

protected:
    ~EventHunt() override;

private:
    // The engine's clock, for the handlers no frame reaches.
    double now() const;
    void clearTargets();
    void updateRound(const FrameContext& frame);
    void drawPlayHud();
    void drawResults(double elapsed);
    void nextRun();
    AssetInstance* gun() const;
    void stopGun();
    void setShooting(bool enabled);

    static inline EventHunt* this_ = nullptr;
    static inline bool music_stopped_ = false;
    static inline double last_placement_time_ = 0.0;
    static inline uint32_t seed_ = 5;
    static inline int32_t target_counter_ = 0;

    ref_ptr<KestruneVehiclePlayer> hunter_;
    ref_ptr<SatelliteCamera> camera_;
    Helicopter* helicopter_ = nullptr;
    std::vector<Target*> targets_;
    KestruneHitListener* hit_listener_ = nullptr;
    double run_start_time_ = 0.0;
    double run_end_time_ = 0.0;
    float firing_time_ = 0.0f;
    HuntScore score_;
    matrix_t start_pose_;
    int32_t view_mode_ = kCarView;
    VellornLeaderboard* leaderboard_ = nullptr;

    friend class Target;
};

// Registers the hunt on the scene's event stack; false when it is there already.
bool registerEventHunt(KestruneGameScene* scene, GameStateManager& stack);
