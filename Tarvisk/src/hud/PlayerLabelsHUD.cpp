#include "Tarvisk/hud/PlayerLabelsHUD.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/Renderer/AbstractRenderer.h"
#include "Engine/cameras/AbstractCamera.h"
#include "GUI/src/ScaleformModule.h"
#include "Korvane/components/Shootable.h"
#include "Scene/src/FrameClock.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"

namespace {

GamePlayerManager* playerManager() {
    KestruneGameScene* scene = KestruneGameScene::getInstance();
    return scene ? scene->getGamePlayerManager() : nullptr;
}

// Damage reaches the HUD as a float: anything that is no number counts as none, and it is held in the int range.
int damageAmount(float amount) {
    if (!std::isfinite(amount) || amount <= 0.0f) return 0;
    return amount >= 2.0e9f ? 2000000000 : static_cast<int>(amount);
}

// Sums that stay in the int range however many hits come.
int addCapped(int a, int b) {
    const long long sum = static_cast<long long>(a) + b;
    return sum > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(sum);
}

}  // namespace

PlayerLabelsHUD::PlayerLabelsHUD() : ScaleformHUD(KIND_SCREEN, 0, ScaleformModule::STAGE_LABELS) { loadMovie(kMovie); }

std::string PlayerLabelsHUD::labelName(const std::string& name) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const size_t n = name.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        size_t length = c < 0x80                   ? 1
                        : (c >= 0xC2 && c <= 0xDF) ? 2
                        : (c >= 0xE0 && c <= 0xEF) ? 3
                        : (c >= 0xF0 && c <= 0xF4) ? 4
                                                   : 0;
        bool valid = length != 0 && i + length <= n;
        for (size_t k = 1; valid && k < length; ++k) valid = (p[i + k] & 0xC0) == 0x80;
        // Overlong three- and four-byte forms, surrogates and code points past the last.
        if (valid && length == 3) valid = !(c == 0xE0 && p[i + 1] < 0xA0) && !(c == 0xED && p[i + 1] >= 0xA0);
        if (valid && length == 4) valid = !(c == 0xF0 && p[i + 1] < 0x90) && !(c == 0xF4 && p[i + 1] >= 0x90);
        if (!valid) {
            ++i;
            continue;
        }
        // C0 controls, DEL and the C1 controls (U+0080 to U+009F) say nothing on a label.
        const bool control = (length == 1 && (c < 0x20 || c == 0x7F)) || (length == 2 && c == 0xC2 && p[i + 1] < 0xA0);
        if (!control) {
            if (out.size() + length > kMaxNameBytes) break;
            out.append(name, i, length);
        }
        i += length;
    }
    return out;
}

int PlayerLabelsHUD::getLocalHumanTeam() const {
    GamePlayerManager* players = playerManager();
    if (!players) return -1;
    // Compared as an int: the team ids are 16-bit, and -1 must stay "no team" rather than become 65535.
    int team = -1;
    for (GamePlayerDescription::PlayerClass kind :
         {GamePlayerDescription::PC_DRIVER, GamePlayerDescription::PC_SHOOTER}) {
        GamePlayerManager::PlayerList humans;
        players->getAllPlayersOfClassTypeAndControllerType(kind, GamePlayerDescription::CT_HUMAN, humans);
        for (const ref_ptr<GamePlayer>& p : humans)
            if (p) team = static_cast<int>(p->getTeam());
    }
    return team;
}

void PlayerLabelsHUD::removeAllLabels() {
    driver_labels_.clear();
    shooter_labels_.clear();
    invoke("root.remove_all");
}

bool PlayerLabelsHUD::createLabel(const GamePlayer& player, int labelId, int localTeam,
                                  std::vector<PlayerLabel>& into) {
    ref_ptr<ScaleformActionscriptObject> label(new ScaleformActionscriptObject(ref_ptr<ScaleformMovieInstance>(), ""));
    const int team = static_cast<int>(player.getTeam());
    const bool sameTeam = team == localTeam;
    const bool localHuman = player.getControllerType() == GamePlayerDescription::CT_HUMAN;
    const int logo = static_cast<int>(player.getPlayerDesc().reserved_short);
    if (!movie_->invokeIntoObject("root.create_label", label, labelId, 640, 360, 100, 0,
                                  labelName(player.getPlayerName()), sameTeam, localHuman, team, logo))
        return false;
    // A result that names nothing of the movie is no label: its methods would reach nothing.
    if (!label->getMovieInstance()) return false;
    label->invoke("set_properties", 480, 240, 0.0, 100, 10000.0, 0.0);
    PlayerLabel record;
    record.player_id = player.getPlayerID();
    record.label = label;
    into.push_back(record);
    return true;
}

void PlayerLabelsHUD::updatePlayerLabelsHud(bool driversOnly) {
    if (!canSend()) return;
    removeAllLabels();
    GamePlayerManager* players = playerManager();
    if (!players) return;
    const int localTeam = getLocalHumanTeam();
    GamePlayerManager::PlayerList drivers;
    players->getAllPlayersOfClassType(GamePlayerDescription::PC_DRIVER, drivers);
    for (const ref_ptr<GamePlayer>& p : drivers)
        if (dynamic_cast<KestruneVehiclePlayer*>(p.get()))
            createLabel(*p, static_cast<int>(p->getTeam()) * 2, localTeam, driver_labels_);
    if (!driversOnly) {
        GamePlayerManager::PlayerList shooters;
        players->getAllPlayersOfClassType(GamePlayerDescription::PC_SHOOTER, shooters);
        for (const ref_ptr<GamePlayer>& p : shooters)
            if (dynamic_cast<KestruneTurretGamePlayer*>(p.get()))
                createLabel(*p, static_cast<int>(p->getTeam()) * 2 + 1, localTeam, shooter_labels_);
    }
    if (ref_ptr<GamePlayer> local = players->getLocalHumanPlayer())
        setNumber("root.is_shooter", local->getPlayerClass() == GamePlayerDescription::PC_SHOOTER ? 1.0 : 0.0);
}

void PlayerLabelsHUD::place(PlayerLabel& label, AbstractCamera& camera, const Point3D& at, double alpha, int health) {
    const Point3D anchor(at.x, at.y + kAnchorHeight, at.z);
    const Point3D screen = camera.projectToScreen(anchor);
    const AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const int width = renderer && renderer->getScreenWidth() > 0 ? renderer->getScreenWidth() : kStageWidth;
    const int height = renderer && renderer->getScreenHeight() > 0 ? renderer->getScreenHeight() : kStageHeight;
    double x = static_cast<double>(screen.x) * width, y = static_cast<double>(screen.y) * height;
    // A point on the eye's plane projects to no number: the label is then hidden where it last was told to be.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(screen.z)) {
        x = 0.0, y = 0.0, alpha = 0.0;
    }
    if (!(screen.z < 1.0f)) alpha = 0.0;
    const double distance = (camera.getPosition() - at).mag();
    label.label->invoke("set_properties", x, y, alpha, health, distance, 0);
}

void PlayerLabelsHUD::showDueDamage(PlayerLabel& label, double now) {
    if (label.damage > 0 && now - label.first_hit_time > kPopupDelay) {
        // Appended rather than added to a literal, which GCC 12 warns of falsely in optimised builds.
        std::string text = std::to_string(label.damage);
        text.insert(text.begin(), '-');
        label.label->invoke("show_damage_hp", text, kDamageColour);
        label.damage = 0;
        label.first_hit_time = 0.0;
    }
}

void PlayerLabelsHUD::updatePlayerHud(AbstractCamera* camera) {
    if (camera) ++updates_;
    if (!canSend() || !camera) return;
    GamePlayerManager* players = playerManager();
    const FrameContext frame = FrameClock::frame();
    const double now = frame.clock;
    const float step = std::isfinite(frame.time_step_ms) ? frame.time_step_ms * 0.001f : 0.0f;
    for (PlayerLabel& label : driver_labels_) {
        ref_ptr<GamePlayer> player = players ? players->getPlayerFromPlayerID(label.player_id) : ref_ptr<GamePlayer>();
        auto* driver = dynamic_cast<KestruneVehiclePlayer*>(player.get());
        KestruneCar* car = driver ? driver->getVehicle().get() : nullptr;
        if (!car) {
            label.label->invoke("set_properties", 480, 240, 0.0, 100, -1, 10000.0, 0.0);
            continue;
        }
        double alpha = 1.0;
        if (driver->getControllerType() == GamePlayerDescription::CT_HUMAN) {
            if (label.hit_timer > 0.0f) {
                alpha = label.hit_timer / hit_hold_time_;
                if (alpha > 0.3) alpha = 1.0;
                label.hit_timer -= step;
            } else {
                alpha = 0.0;
            }
        }
        if (car->getHealth() <= 0.0f) alpha = 0.0;
        place(label, *camera, car->getFullRenderPose().getTrans(), alpha, car->getHealthAsPercentage());
        showDueDamage(label, now);
    }
    for (PlayerLabel& label : shooter_labels_) {
        ref_ptr<GamePlayer> player = players ? players->getPlayerFromPlayerID(label.player_id) : ref_ptr<GamePlayer>();
        auto* shooter = dynamic_cast<KestruneTurretGamePlayer*>(player.get());
        if (!shooter || !shooter->getCurrentTurret()) {
            label.label->invoke("set_properties", 480, 240, 0.0, 100,
                                shooter ? static_cast<int>(shooter->getTeam()) : 0, 10000.0, 0.0);
            continue;
        }
        double alpha = shooter->getControllerType() == GamePlayerDescription::CT_HUMAN ? 0.0 : 1.0;
        if (shooter->getHealth() <= 0.0f) alpha = 0.0;
        place(label, *camera, shooter->getCurrentTurretPosition(), alpha, shooter->getHealthAsPercentage());
        showDueDamage(label, now);
    }
}

void PlayerLabelsHUD::countDamage(std::vector<PlayerLabel>& labels, const PlayerID& id, int amount, double now) {
    for (PlayerLabel& label : labels) {
        if (label.player_id != id) continue;
        label.damage = addCapped(label.damage, amount);
        label.hit_timer = kHitHoldTime;
        if (label.first_hit_time <= 0.0) label.first_hit_time = now;
    }
}

void PlayerLabelsHUD::addDamage(Shootable* target, float amount) {
    if (!canSend() || !target) return;
    const int damage = damageAmount(amount);
    const double now = FrameClock::frame().clock;
    if (auto* car = dynamic_cast<KestruneCar*>(target)) {
        if (KestruneVehiclePlayer* driver = car->getGamePlayer())
            countDamage(driver_labels_, driver->getPlayerID(), damage, now);
    } else if (auto* shooter = dynamic_cast<KestruneTurretGamePlayer*>(target)) {
        countDamage(shooter_labels_, shooter->getPlayerID(), damage, now);
    }
}

void PlayerLabelsHUD::hudSetVisible(bool visible) {
    visible_ = visible;
    if (!movie_) return;
    movie_->setNumber("root.visible", visible ? 1.0 : 0.0);
    setMovieHidden(!visible);
    setShown(visible);
}
