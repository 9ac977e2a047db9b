// The turret map of a local shooter: the turrets and cars as entries on the
// level's map, a selection moved by keys and a pick made with the mouse.
#pragma once

#include <cstdint>

#include "Core/Kernel/Referenced.h"
#include "Tarvisk/hud/TurretPlayerHUD.h"

class MapScreenHUD : public Referenced, public HudInvokeLog {
public:
    static constexpr const char* kLevelMapMovie = "hud/ingame_shared.swf";
    static constexpr const char* kLevelMapSymbol = "level_map";

    explicit MapScreenHUD(int viewport = 0) : viewport_(viewport) {}

    // "root.map_visible".
    void setVisible(bool visible);
    bool isVisible() const { return visible_; }
    // Per-frame work while the map is shown; nothing to do without a script.
    void update(float frameTime) { (void)frameTime; }
    // The turret the user picked with the mouse, handed out once; -1 afterwards.
    int32_t getSelectedTurretID();
    // The movie's "turret_selected" answer: a pick to hand out.
    void onTurretSelected(int32_t turretId) { picked_turret_ = turretId; }
    void nextTurret() { invoke("root.nextTurret"); }
    void previousTurret() { invoke("root.previousTurret"); }
    // "root.confirmTurretSelection"; the turret the movie answers with (set by the movie), or -1.
    int32_t confirmTurretSelection();
    void setConfirmAnswer(int32_t turretId) { confirm_answer_ = turretId; }
    void loadLevelMap(const std::string& levelName);
    void setTurret(int32_t turretId, float u, float v, int32_t type, int32_t heading);
    void setVehicle(int32_t index, float u, float v, bool sameTeam, int32_t heading);
    int getViewport() const { return viewport_; }

protected:
    ~MapScreenHUD() override = default;

private:
    int viewport_;
    bool visible_ = false;
    int32_t picked_turret_ = -1;
    int32_t confirm_answer_ = -1;
};
