// The base of every participant of a race: driver, shooter or spectator. A
// player answers for its identity, class, team and progress from its own
// copy of the description it was made from.
#pragma once

#include <cstdint>
#include <string>

#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Tarvisk/players/GamePlayerDescription.h"

// The slots and the pause flag sit beside the description, not in it, so replacing the description
// through getEditablePlayerDesc leaves them as they are.
class GamePlayer : public Referenced {
public:
    explicit GamePlayer(const GamePlayerDescription& description);
    GamePlayer(const GamePlayer& other);
    GamePlayer& operator=(const GamePlayer& other);

    // Virtual, so a derived class may answer with something other than the stored state; reading
    // getPlayerDesc().playing_state goes past such an override.
    virtual int32_t getPlayingState() const { return player_desc_.playing_state; }
    virtual int32_t getOnlineState() const { return player_desc_.online_state; }
    virtual void setPlayingState(int32_t state) { player_desc_.playing_state = state; }
    // The frame's work; the time is in milliseconds.
    virtual void update(float frameTime) = 0;
    // GamePlayerManager runs this in a second pass, after the updates of the whole list, so work
    // here sees the other players already advanced for the frame.
    virtual void updatePost() {}
    virtual void reset(bool full) { (void)full; }
    virtual void activate() {}
    virtual void deactivate() {}
    virtual void loadSoundlogic(int which) { (void)which; }
    // Called from the manager's destructor for the players still listed then; removePlayer and
    // removeAllPlayers drop players without it.
    virtual void onReleaseAllResources() {}

    const GamePlayerDescription& getPlayerDesc() const { return player_desc_; }
    // Writes through this reference take effect at once and pass by the virtual setters and the
    // cut made in setPlayerName.
    GamePlayerDescription& getEditablePlayerDesc() { return player_desc_; }

    GamePlayerDescription::ControllerType getControllerType() const { return player_desc_.controller_type; }
    GamePlayerDescription::PlayerClass getPlayerClass() const { return player_desc_.player_class; }
    uint16_t getTeam() const { return player_desc_.team_id; }
    // The pointer belongs to the stored string, so it is good only until the name changes or the
    // player is destroyed.
    const char* getPlayerName() const { return player_desc_.player_name.c_str(); }
    Point3D getPlayerColor() const { return player_desc_.color; }
    PlayerID getPlayerID() const { return player_desc_.player_id; }
    uint64_t getGUID() const { return player_desc_.player_id.guid_; }
    int32_t getScoreXP() const { return static_cast<int32_t>(player_desc_.score_xp); }
    int32_t getScoreTeamPoints() const { return static_cast<int32_t>(player_desc_.score_team_points); }

    void setTeam(uint16_t team) { player_desc_.team_id = team; }
    // Names longer than the 63 bytes a description holds are cut.
    void setPlayerName(const std::string& name);

    int getControllerSlot() const { return controller_slot_; }
    void setControllerSlot(int slot) { controller_slot_ = slot; }
    int getViewportSlot() const { return viewport_slot_; }
    void setViewportSlot(int slot) { viewport_slot_ = slot; }
    bool isPaused() const { return paused_; }
    void setPaused(bool paused) { paused_ = paused; }

    bool isCarAvailableForPlayer(GamePlayerDescription::UnlockableCarTypes type) const {
        return player_desc_.isCarAvailable(type);
    }
    void makeCarAvailableForPlayer(GamePlayerDescription::UnlockableCarTypes type) {
        player_desc_.setCarAvailable(type);
    }

protected:
    // Protected, so outside code can neither delete a player directly nor put one on the stack.
    ~GamePlayer() override = default;

private:
    // -1 means no slot was assigned; HumanSpectatorController treats it as slot 0.
    int32_t controller_slot_ = -1;
    int32_t viewport_slot_ = 0;
    GamePlayerDescription player_desc_;
    bool paused_ = false;
};
