// The first state of every event on the game scene's stack: within its entry
// it prepares the race view (the level's minimap picture, the drivers, the
// opening camera shutter) and hands over to "EventIntroState" with its
// options unchanged. It loads no level data of its own and cannot be paused.
#pragma once

#include "Kernel/ref_ptr.h"
#include "Tarvisk/gamestates/EventState.h"

class Texture;

class EventLoadState : public EventState {
public:
    static constexpr const char* kName = "EventLoadState";

    explicit EventLoadState(KestruneGameScene* scene);

    void onEnter(const std::string& name, const GameStateOptions& options) override;
    void onUpdate(const FrameContext&) override {}
    void onLeave(const std::string& name, const GameStateOptions& options) override;
    void onOverride(const std::string&, const GameStateOptions&) override {}
    void onResume(const std::string&, const GameStateOptions&) override {}

    // The level's minimap picture, held from entry on; null when the level names none.
    const ref_ptr<Texture>& getMinimapTexture() const { return minimap_; }
    // The movie whose image of that name shows the picture from entry on, in
    // every HUD movie that imports it.
    static constexpr const char* kSharedMovie = "hud/ingame_shared.swf";
    static constexpr const char* kMinimapImage = "minimap";

protected:
    ~EventLoadState() override;

private:
    ref_ptr<Texture> minimap_;
};
