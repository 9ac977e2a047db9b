#include "Tarvisk/hud/SpectatorPlayerHUD.h"

#include "Tarvisk/players/SpectatorGamePlayer.h"

void SpectatorPlayerHUD::setVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    calls_.push_back(std::string("root.visible ") + (visible ? "1" : "0"));
}

void SpectatorPlayerHUD::update(const SpectatorGamePlayer& spectator) {
    ++updates_;
    const ref_ptr<GamePlayer>& target = spectator.getSpectatorTarget();
    const std::string name = target ? target->getPlayerName() : "";
    if (name == target_name_) return;
    target_name_ = name;
    calls_.push_back("root.target " + name);
}
