// Ends an event: starts the menu music, switches rendering off and, at its
// first update, asks the game scene's stack to exit with its options, which
// the game scene state then leaves the level with.
#pragma once

#include "Tarvisk/gamestates/EventState.h"

class EventUnloadState : public EventState {
public:
    static constexpr const char* kName = "EventUnloadState";

    explicit EventUnloadState(KestruneGameScene* scene);

    void onEnter(const std::string& name, const GameStateOptions& options) override;
    void onUpdate(const FrameContext& frame) override;
    void onLeave(const std::string& name, const GameStateOptions& options) override;
    void onOverride(const std::string&, const GameStateOptions&) override {}
    void onResume(const std::string&, const GameStateOptions&) override {}

protected:
    ~EventUnloadState() override = default;
};
