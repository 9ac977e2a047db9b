// The name and health labels a local player sees over the other players.
#pragma once

#include "Core/Kernel/Referenced.h"
#include "Tarvisk/hud/TurretPlayerHUD.h"

class AbstractCamera;
class Shootable;

class PlayerLabelsHUD : public Referenced, public HudInvokeLog {
public:
    explicit PlayerLabelsHUD(int viewport = 0) : viewport_(viewport) {}

    // Rebuilds the labels from the players of the game.
    void updatePlayerLabelsHud() { invoke("root.create_labels"); }
    // Per-frame placement from the camera's view.
    void update(AbstractCamera* camera);
    void setVisible(bool visible);
    bool isVisible() const { return visible_; }
    // The damage shown on the target's label.
    void addDamage(Shootable* target, float damage);
    int getViewport() const { return viewport_; }
    unsigned getUpdates() const { return updates_; }

protected:
    ~PlayerLabelsHUD() override = default;

private:
    int viewport_;
    bool visible_ = true;
    unsigned updates_ = 0;
};
