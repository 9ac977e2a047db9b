// Prepares an event for its start: begins the gameplay's event scenes, resets
// every player and puts the drivers on the start positions in an order every
// peer computes alike, resets the dynamic assets and fades the effects in
// again. After three updates (one when the game configuration skips the
// intro) it changes to "EventCountdownState" with its options.
#pragma once

#include <vector>

#include "Kernel/ref_ptr.h"
#include "Tarvisk/gamestates/EventState.h"

class GamePlayer;

class EventIntroState : public EventState {
public:
    static constexpr const char* kName = "EventIntroState";
    static constexpr int kUpdates = 3;

    explicit EventIntroState(KestruneGameScene* scene);

    void onEnter(const std::string& name, const GameStateOptions& options) override;
    void onUpdate(const FrameContext& frame) override;
    void onLeave(const std::string& name, const GameStateOptions& options) override;
    void onOverride(const std::string&, const GameStateOptions&) override { unsubscribe(); }
    void onResume(const std::string&, const GameStateOptions&) override { subscribe(); }

    // The players in ascending PlayerID order: the system id first, then the index within the system.
    static std::vector<ref_ptr<GamePlayer>> sortByPlayerID(std::vector<ref_ptr<GamePlayer>> players);
    int getUpdatesLeft() const { return updates_left_; }

protected:
    ~EventIntroState() override = default;

private:
    void prepareGameplayScenes();
    void placePlayersOnStart();
    // The actuator of the first car a person drives; -1: none.
    int32_t humanDriverActuator() const;

    int updates_left_ = 0;
    bool skip_intro_ = false;
};
