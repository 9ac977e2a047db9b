// One source of commands (local input, network peers or the AI) driving
// every registered player of its kind, and the manager that owns the
// controllers of the running event and updates them in creation order.
#pragma once

#include <typeinfo>
#include <vector>

#include "Core/Kernel/Referenced.h"
#include "Core/Kernel/ref_ptr.h"
#include "Tarvisk/players/GamePlayer.h"

class PlayerControllerManager;

class PlayerController : public Referenced {
public:
    typedef std::vector<ref_ptr<GamePlayer>> PlayerList;

    explicit PlayerController(PlayerControllerManager* manager) : manager_(manager) {}
    PlayerController(const PlayerController&) = delete;
    PlayerController& operator=(const PlayerController&) = delete;

    // The frame time is in milliseconds.
    virtual void update(float frameTime) { (void)frameTime; }
    // The same player is registered once.
    virtual void registerPlayer(ref_ptr<GamePlayer> player);
    virtual void unregisterPlayer(ref_ptr<GamePlayer> player);
    virtual void clearPlayers() { players_.clear(); }
    virtual unsigned getNumPlayers() const { return static_cast<unsigned>(players_.size()); }

    const PlayerList& getRegisteredPlayers() const { return players_; }
    PlayerControllerManager* getManager() const { return manager_; }

protected:
    ~PlayerController() override = default;

private:
    PlayerList players_;
    PlayerControllerManager* const manager_;
};

class PlayerControllerManager : public Referenced {
public:
    PlayerControllerManager() = default;
    PlayerControllerManager(const PlayerControllerManager&) = delete;
    PlayerControllerManager& operator=(const PlayerControllerManager&) = delete;

    virtual void update(float frameTime);
    virtual void clearControllers() { controllers_.clear(); }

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

protected:
    ~PlayerControllerManager() override = default;

private:
    std::vector<ref_ptr<PlayerController>> controllers_;
    bool keyboard_control_supported_ = true;
};
