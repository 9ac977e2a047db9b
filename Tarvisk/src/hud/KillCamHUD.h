// The kill-cam overlay of one viewport: the kill-cam view with the killer's
// name and the wrecked-car view. It keeps what the cameras asked it to show
// and sends it to its movie, whether or not the movie is hidden; its owner
// shows and hides it.
#pragma once

#include <string>

#include "GUI/ScaleformHUD.h"
#include "GUI/ScaleformModule.h"

class KillCamHUD : public ScaleformHUD {
public:
    static constexpr const char* kMovieFile = "hud/KRV_INGAME_KILLCAM.swf";

    explicit KillCamHUD(int viewport) : ScaleformHUD(KIND_KILL_CAM, viewport, ScaleformModule::STAGE_HUD) {
        loadMovie(kMovieFile);
        // The killer's name as the kill-cam call hands it over, low in the middle; nothing before the call.
        addTextField(swf::TextField{.source = "HUDKillcamSetKillCam",
                                    .label = "",
                                    .x = 0.0f,
                                    .y = 0.78f,
                                    .width = 1.0f,
                                    .height = 0.08f,
                                    .size = 0.06f,
                                    .align = swf::TextStyle::CENTRE,
                                    .colour = 0xFFE05040u});
    }

    // "HUDKillcamSetKillCam" with the name.
    void setKillCam(const std::string& killerName) {
        killer_name_ = killerName;
        if (movie_) movie_->invoke("HUDKillcamSetKillCam", killerName);
    }
    // "HUDKillCamToggleWreckedCam", and when on "HUDKillcamSetWreckedCam" after it.
    void setWreckedCam(bool show) {
        wrecked_cam_ = show;
        if (!movie_) return;
        movie_->invoke("HUDKillCamToggleWreckedCam", show);
        if (show) movie_->invoke("HUDKillcamSetWreckedCam");
    }
    // "HUDKillCamToggleKillCam".
    void toggleKillCam(bool show) {
        kill_cam_ = show;
        if (movie_) movie_->invoke("HUDKillCamToggleKillCam", show);
    }

    const std::string& getKillerName() const { return killer_name_; }
    bool isWreckedCamShown() const { return wrecked_cam_; }
    bool isKillCamShown() const { return kill_cam_; }

protected:
    ~KillCamHUD() override = default;

private:
    std::string killer_name_;
    bool wrecked_cam_ = false;
    bool kill_cam_ = false;
};
