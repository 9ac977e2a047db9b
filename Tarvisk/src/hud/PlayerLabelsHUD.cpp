#include "Tarvisk/hud/PlayerLabelsHUD.h"

#include <string>

#include "Korvane/components/Shootable.h"

void PlayerLabelsHUD::update(AbstractCamera* camera) {
    if (camera) ++updates_;
}

void PlayerLabelsHUD::setVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    invoke("root.labels_visible", {visible});
}

void PlayerLabelsHUD::addDamage(Shootable* target, float damage) {
    if (!target) return;
    invoke("root.add_damage", {std::string(target->getDbgName()), damage});
}
