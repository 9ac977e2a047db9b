// The controller of the remote drivers: the cars of players whose peer sends their updates.
// It puts each received car state on the local copy of that car, moving it on by the
// update's age, carries out the peers' car resets, and shows a notice for a while when
// a peer goes away. Only a driver's own peer may move or reset that driver's car.
#pragma once

#include <map>
#include <string>

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Korvane/GameHost.h"
#include "Network/NetworkMessage.h"
#include "Tarvisk/players/PlayerController.h"
#include "Tarvisk/players/VehicleUpdateMessage.h"

class KestruneVehiclePlayer;
struct PowerupTriggeredMsgData;

class NetworkVehicleController : public PlayerController, public UserNetworkListener {
public:
    // The most an update's age on arrival counts for: a link of 250 ms round trip under loss takes more than
    // half of it one way, and a cap below that leaves every car behind where it is.
    static constexpr double kMaxLagSeconds = 0.5;
    // A car whose peer has sent nothing for this long of the race's clock (the game time this computer's frames
    // simulate) drives on no longer with its last inputs: it brakes and steers straight until an update comes, or
    // its peer's link is given up and the car goes. Counted on the race's clock, as that is the time in which the
    // car drives on here: two loaded games on one machine run a frame a second or slower, their updates one frame
    // apart, and a second of the wall clock between two of them is a tenth of a second of driving.
    static constexpr double kStaleInputSeconds = 1.0;
    static constexpr double kLagBlend = 0.05;
    static constexpr double kOffsetBlend = 0.05;
    static constexpr double kMaxTimingError = 0.5;  // seconds off the smoothed timing restart it
    // The two bounds above are for the link; an update's age also holds up to two frames of the sender's (it is
    // stamped with the start of the frame its pose was reached in and goes out in the next) and one of this
    // computer's (it waits for the next frame to be read), each frame counted a second at most. On a loaded machine frames last half a
    // second and more, and bounds of the link alone would cut the age of every update and restart the timing
    // at every other, leaving the car metres behind.
    static constexpr double kMaxFrameSeconds = 1.0;
    // The sender's game clock against its reliable clock is followed over about this many seconds of the latter:
    // a loaded computer cuts its frames to the longest step and its game then runs at a fraction of real speed.
    static constexpr double kRateSeconds = 0.5;
    // The most one stretch between two updates may give as the sender's rate (a game never runs faster than its
    // clock; a lying stamp is kept within bounds).
    static constexpr double kMaxRateSample = 2.0;
    static constexpr float kLostNoticeSeconds = 10.0f;
    static constexpr uint32_t kOnlineStateLeft = 4;

    // What was last put on one remote car.
    struct ReceivedState {
        double time = 0.0;         // the sender's frame-time sum of the update, ms
        double offset = 0.0;       // smoothed sender's time stamp minus the local reliable time, ms
        double last_offset = 0.0;  // that difference for the last update
        bool timed = false;        // whether the offset holds a timing yet
        double lag = 0.0;          // smoothed age of the updates on arrival, s
        bool aged = false;         // whether lag holds a measured age yet (the first starts it)
        double rate = 1.0;         // smoothed game seconds of the sender per second of its reliable clock
        double stamp_step = 0.0;   // smoothed seconds between the stamps of its updates: about its frame
        matrix_t pose;
        Point3D velocity{0.0f, 0.0f, 0.0f};
        Point3D sent{0.0f, 0.0f, 0.0f};  // the position the update carried
        double shown_for = 0.0;          // the sender's game time, s, that the pose stands for
        double stamp = 0.0;              // the update's time stamp, on the sender's reliable clock, s
        double put_at = 0.0;             // when it was put, on this computer's reliable clock, s
        double logged_second = -1.0;     // the local game second of the last logged pose
        double quiet_ms = 0.0;           // the race's clock this computer ran since the update was put, ms
        bool stale = false;              // whether its inputs were cut for want of updates
    };

    explicit NetworkVehicleController(PlayerControllerManager* manager);

    // Each frame (frameTime: its game time, ms): cuts the inputs of cars not heard of for kStaleInputSeconds of
    // the race's clock, then shows a lost connection.
    void update(float frameTime) override;
    void onNetworkMessage(NetworkMessage* message) override;
    void onPlayerDisconnected(uint64_t peer) override;

    // A reported race progress as whole laps and the fraction of the current lap.
    static void splitRaceProgress(float progress, int& laps, float& fraction);

    // The record of the driver; null before its first accepted update.
    const ReceivedState* getReceivedState(const PlayerID& id) const;
    const std::string& getLostPlayerName() const { return lost_player_name_; }
    float getLostNoticeTime() const { return lost_notice_time_; }

protected:
    ~NetworkVehicleController() override;

private:
    struct PlayerIDLess {
        bool operator()(const PlayerID& a, const PlayerID& b) const {
            return a.guid_ != b.guid_ ? a.guid_ < b.guid_ : a.index_ < b.index_;
        }
    };

    // Counts the frame's game time for every car heard of and brakes those silent for kStaleInputSeconds.
    void cutStaleInputs(double frameMs);
    // The registered remote driver of that id whose own peer sent the message; null otherwise.
    // what names the message (its refusals are counted apart from those of other messages).
    KestruneVehiclePlayer* findPeerDriver(const PlayerID& id, uint64_t sender, const char* what) const;
    void onPlayerDataReceived(KestruneVehiclePlayer* driver, const VehicleUpdatePayload& data);
    // A registered driver of this computer (human or AI) of that id; null otherwise.
    KestruneVehiclePlayer* findLocalDriver(const PlayerID& id) const;
    // Message 55. With a host (the lobby's owner) it arbitrates: the host takes a joiner's pick as that car's
    // claim and grants it when the power-up is still there; a joiner takes picks only from the host, its own
    // cars' among them. Without one, a pick is taken only from the picking car's own peer.
    void onPowerupPicked(const PowerupTriggeredMsgData& data, uint64_t sender);
    // Follows the sender's rate and the spacing of its stamps from the stretch since its last update.
    static void followRate(ReceivedState& state, const VehicleUpdatePayload& data);
    // What the frames add to an honest update's age, seconds: the sender's and this computer's last.
    static double framesInAge(const ReceivedState& state, const ClockHost& clock);
    static void logShownPose(const KestruneVehiclePlayer& driver, ReceivedState& state, double localSeconds);

    std::map<PlayerID, ReceivedState, PlayerIDLess> received_;
    std::string lost_player_name_;
    float lost_notice_time_ = 0.0f;
};
