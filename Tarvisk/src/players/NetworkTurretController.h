// The controller of the remote shooters: the turrets of players whose peer sends their updates.
// Turret states received from the peers wait for the next update and are then put on their
// turrets in order; shots, hits, area damage and turret switches act at once. Only a
// shooter's own peer may speak for that shooter, and a turret state only reaches the
// turret that peer's shooter controls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Network/NetworkMessage.h"
#include "Network/TurretUpdateMsgData.h"
#include "Tarvisk/players/GamePlayerDescription.h"
#include "Tarvisk/players/PlayerController.h"

class KestruneTurretGamePlayer;

class NetworkTurretController : public PlayerController, public UserNetworkListener {
public:
    static constexpr float kLostNoticeSeconds = 10.0f;
    static constexpr uint32_t kOnlineStateLeft = 4;

    // A received turret state and the peer it came from.
    struct PendingState {
        TurretUpdateMsgData state;
        uint64_t sender;
    };

    explicit NetworkTurretController(PlayerControllerManager* manager);

    void update(float frameTime) override;
    void onNetworkMessage(NetworkMessage* message) override;
    void onPlayerDisconnected(uint64_t peer) override;

    const std::vector<PendingState>& getPendingTurretStates() const { return pending_; }
    const std::string& getLostPlayerName() const { return lost_player_name_; }
    float getLostNoticeTime() const { return lost_notice_time_; }

protected:
    ~NetworkTurretController() override;

private:
    // The registered remote shooter of that id; with a sender, only when that peer owns the id.
    KestruneTurretGamePlayer* findPeerShooter(const PlayerID& id, uint64_t sender) const;
    void applyTurretState(const PendingState& pending);

    std::vector<PendingState> pending_;
    std::string lost_player_name_;
    float lost_notice_time_ = 0.0f;
};
