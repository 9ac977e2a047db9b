// The spectator's overlay of one viewport: whom the spectator watches. It
// keeps what it was asked to show and records each call; the overlay movie
// itself is not loaded yet, so nothing is drawn.
#pragma once

#include <string>
#include <vector>

#include "Core/Kernel/Referenced.h"

class SpectatorGamePlayer;

class SpectatorPlayerHUD : public Referenced {
public:
    // Created hidden.
    explicit SpectatorPlayerHUD(int viewport) : viewport_(viewport) {}

    void setVisible(bool visible);
    // The frame's target information: the watched player's name, empty when nobody is watched.
    void update(const SpectatorGamePlayer& spectator);

    int getViewport() const { return viewport_; }
    bool isVisible() const { return visible_; }
    const std::string& getTargetName() const { return target_name_; }
    int getUpdates() const { return updates_; }
    // The calls in order, as "root.visible <0|1>" and "root.target <name>" when the target changes.
    const std::vector<std::string>& getCalls() const { return calls_; }

protected:
    ~SpectatorPlayerHUD() override = default;

private:
    int viewport_;
    bool visible_ = false;
    std::string target_name_;
    int updates_ = 0;
    std::vector<std::string> calls_;
};
