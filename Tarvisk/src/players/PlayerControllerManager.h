// Owns the controllers of the running event and updates them in creation
// order; at most one controller of each class when made through the typed
// operations.
#pragma once

#include <typeinfo>
#include <vector>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Korvane/GameHost.h"
#include "Tarvisk/players/PlayerController.h"

class AiVehicleController;
class HumanVehicleController;
class AITurretController;
class HumanTurretController;
class NetworkVehicleController;
class NetworkTurretController;
class HumanSpectatorController;

class PlayerControllerManager : public Referenced {
public:
    // The controllers ask `host` (which outlives the manager) for the engine's parts.
    explicit PlayerControllerManager(const GameHost& host = GameHost::running()) : host_(host) {}
    PlayerControllerManager(const PlayerControllerManager&) = delete;
    PlayerControllerManager& operator=(const PlayerControllerManager&) = delete;

    virtual void update(float frameTime);
    virtual void clearControllers() { controllers_.clear(); }
    const GameHost& host() const { return host_; }

    // Each controller's players in turn; a player held by two controllers is listed twice.
    PlayerController::PlayerList getAllRegisteredPlayers() const;
    const std::vector<ref_ptr<PlayerController>>& getControllers() const { return controllers_; }
    bool getKeyboardControlSupported() const { return keyboard_control_supported_; }
    void setKeyboardControlSupported(bool supported) { keyboard_control_supported_ = supported; }

    // The first controller whose run-time class is exactly T (a class derived
    // from T does not count); made and appended when there is none and
    // `create` is set.
    template <class T>
    ref_ptr<T> findController(bool create) {
        for (const ref_ptr<PlayerController>& controller : controllers_)
            if (typeid(*controller) == typeid(T)) return ref_ptr<T>(static_cast<T*>(controller.get()));
        if (!create) return ref_ptr<T>();
        ref_ptr<T> made(new T(this));
        controllers_.push_back(made);
        return made;
    }

    template <class T>
    void registerWithController(ref_ptr<GamePlayer> player) {
        findController<T>(true)->registerPlayer(player);
    }

    // Unregisters from the first controller of class T, which leaves the list
    // when that was its last player.
    template <class T>
    void unregisterFromController(ref_ptr<GamePlayer> player) {
        for (auto it = controllers_.begin(); it != controllers_.end(); ++it) {
            if (typeid(**it) != typeid(T)) continue;
            ref_ptr<PlayerController> controller = *it;
            controller->unregisterPlayer(player);
            if (controller->getNumPlayers() == 0) controllers_.erase(it);
            return;
        }
    }

    // The typed operations for each controller of the game: find (made when
    // `create` is set), register a player (the controller made when
    // missing) and unregister a player (the controller leaves with its last).
    ref_ptr<AiVehicleController> findAiVehicleController(bool create);
    void createAiVehicleController(ref_ptr<GamePlayer> player);
    void unregisterAiVehiclePlayer(ref_ptr<GamePlayer> player);
    ref_ptr<HumanVehicleController> findHumanVehicleController(bool create);
    void createHumanVehicleController(ref_ptr<GamePlayer> player);
    void unregisterVehiclePlayer(ref_ptr<GamePlayer> player);
    ref_ptr<AITurretController> findAiTurretController(bool create);
    void createAiTurretController(ref_ptr<GamePlayer> player);
    void unregisterAiTurretPlayer(ref_ptr<GamePlayer> player);
    ref_ptr<HumanTurretController> findHumanTurretController(bool create);
    void createHumanTurretController(ref_ptr<GamePlayer> player);
    void unregisterTurretPlayer(ref_ptr<GamePlayer> player);
    ref_ptr<NetworkVehicleController> findNetworkVehicleController(bool create);
    void createNetworkVehicleController(ref_ptr<GamePlayer> player);
    ref_ptr<NetworkTurretController> findNetworkTurretController(bool create);
    void createNetworkTurretController(ref_ptr<GamePlayer> player);
    ref_ptr<HumanSpectatorController> findHumanSpectatorController(bool create);
    void createHumanSpectatorController(ref_ptr<GamePlayer> player);

protected:
    ~PlayerControllerManager() override = default;

private:
    const GameHost& host_;
    std::vector<ref_ptr<PlayerController>> controllers_;
    bool keyboard_control_supported_ = true;
};
