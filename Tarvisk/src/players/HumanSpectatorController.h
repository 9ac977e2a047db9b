// Moves the local spectators' view between the players and the free camera.
// Its keys come from "gameplay/SpectatorConfig.config", read at construction.
#pragma once

#include "Core/Input/KeyBind.h"
#include "Core/Kernel/ref_ptr.h"
#include "Tarvisk/players/ControllerConfig.h"
#include "Tarvisk/players/PlayerController.h"

class HumanSpectatorController : public PlayerController {
public:
    static constexpr const char* kConfigFile = "media:/gameplay/SpectatorConfig.config";
    enum Action : size_t { NEXT_PLAYER, PREVIOUS_PLAYER, TOGGLE_FREECAM, ACTION_COUNT };
    static const ControllerAction kActions[ACTION_COUNT];

    explicit HumanSpectatorController(PlayerControllerManager* manager);

    const ref_ptr<KeyBind>& getBind(Action action) const { return config_.getBind(action); }

protected:
    ~HumanSpectatorController() override = default;

private:
    ControllerConfig config_;
};
