#include "Tarvisk/powerups/PowerupPicker.h"

#include "Core/Kernel/Log.h"
#include "Engine/GameEngine.h"
#include "Korvane/PowerupManager.h"

PowerupPicker::PowerupPicker() {
    PowerupManager* manager = PowerupManager::getInstance();
    if (!manager) {
        GameEngine* engine = GameEngine::getGameEngine();
        // The engine owns the manager; without one nobody would, so the picker stays unregistered.
        if (!engine) {
            LOG_ERROR(Log::GAMEPLAY, "no game engine: the power-up picker is not registered and picks nothing");
            return;
        }
        ref_ptr<PowerupManager> made(new PowerupManager());
        if (!engine->addEntity(made.get())) {
            LOG_ERROR(Log::GAMEPLAY, "the power-up manager could not join the engine; the picker is not registered");
            return;
        }
        made->Init("PowerupPicker::PowerupPicker()");
        manager = made.get();
    }
    manager->addPowerupPicker(this);
}

PowerupPicker::~PowerupPicker() {
    if (PowerupManager* manager = PowerupManager::getInstance()) manager->removePowerupPicker(this);
}
