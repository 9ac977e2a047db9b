// The kill-cam overlay of one viewport: the kill-cam view with the killer's
// name and the wrecked-car view. It keeps what the cameras asked it to show;
// the overlay movie itself is not loaded yet, so nothing is drawn.
#pragma once

#include <string>

#include "Core/Kernel/Referenced.h"

class KillCamHUD : public Referenced {
public:
    // Created hidden.
    explicit KillCamHUD(int viewport) : viewport_(viewport) {}

    void setKillCam(const std::string& killerName) { killer_name_ = killerName; }
    void setWreckedCam(bool show) { wrecked_cam_ = show; }
    void toggleKillCam(bool show) { kill_cam_ = show; }

    int getViewport() const { return viewport_; }
    const std::string& getKillerName() const { return killer_name_; }
    bool isWreckedCamShown() const { return wrecked_cam_; }
    bool isKillCamShown() const { return kill_cam_; }

protected:
    ~KillCamHUD() override = default;

private:
    int viewport_;
    std::string killer_name_;
    bool wrecked_cam_ = false;
    bool kill_cam_ = false;
};
