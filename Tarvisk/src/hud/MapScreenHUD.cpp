#include "Tarvisk/hud/MapScreenHUD.h"

void MapScreenHUD::setVisible(bool visible) {
    visible_ = visible;
    invoke("root.map_visible", {visible});
}

int32_t MapScreenHUD::getSelectedTurretID() {
    const int32_t picked = picked_turret_;
    picked_turret_ = -1;
    return picked;
}

int32_t MapScreenHUD::confirmTurretSelection() {
    invoke("root.confirmTurretSelection");
    const int32_t answer = confirm_answer_;
    confirm_answer_ = -1;
    return answer;
}

void MapScreenHUD::loadLevelMap(const std::string& levelName) {
    invoke("root.load_level_map", {kLevelMapMovie, kLevelMapSymbol, levelName});
}

void MapScreenHUD::setTurret(int32_t turretId, float u, float v, int32_t type, int32_t heading) {
    invoke("root.set_turret", {turretId, u, v, type, heading});
}

void MapScreenHUD::setVehicle(int32_t index, float u, float v, bool sameTeam, int32_t heading) {
    invoke("root.set_vehicle", {index, u, v, sameTeam, heading});
}
