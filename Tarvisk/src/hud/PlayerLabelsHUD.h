// The floating labels over every car and occupied turret of a race: name,
// health, distance and a short red pop-up of recent damage. The movie makes
// one label object per player; the HUD keeps each and talks to it directly,
// placing it every frame where its car or turret is on the screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Kernel/Point3D.h"
#include "Core/Kernel/ref_ptr.h"
#include "GUI/src/ScaleformActionscriptObject.h"
#include "GUI/src/ScaleformHUD.h"
#include "Tarvisk/players/GamePlayerDescription.h"

class AbstractCamera;
class GamePlayer;
class Shootable;

class PlayerLabelsHUD : public ScaleformHUD {
public:
    static constexpr const char* kMovie = "hud/health_bar_overlay.swf";
    // A human driver's label shows this long after a hit.
    static constexpr float kHitHoldTime = 3.0f;
    // Hits are summed this long after the first before their pop-up shows.
    static constexpr double kPopupDelay = 0.2;
    static constexpr int kDamageColour = 0xCB4B3C;
    // The label's anchor stands this far above the car or turret.
    static constexpr float kAnchorHeight = 1.5f;
    // Names longer than this (in bytes, cut at a character's start) are cut: a label is one short line.
    static constexpr size_t kMaxNameBytes = 24;
    // The movie's stage, used for placing when no renderer tells the screen's size.
    static constexpr int kStageWidth = 1280, kStageHeight = 720;

    struct PlayerLabel {
        PlayerID player_id;
        ref_ptr<ScaleformActionscriptObject> label;
        int damage = 0;
        float hit_timer = 0.0f;
        double first_hit_time = 0.0;
        float nitro_amount = 0.0f;
        double nitro_time = 0.0;
    };

    PlayerLabelsHUD();

    // Rebuilds every label from the players there are now; all pending damage is forgotten.
    void updatePlayerLabelsHud(bool driversOnly = false);
    // Places, fades and fills every label from the camera's view; shows the pop-ups that are due.
    void updatePlayerHud(AbstractCamera* camera);
    // Damage to a car or a shooter, shown on its label as one sum of the hits of a short while.
    void addDamage(Shootable* target, float amount);
    // Nitro granted to a car: not shown.
    void hudNoOp(Shootable* target, float amount) {
        (void)target;
        (void)amount;
    }
    void hudSetVisible(bool visible);
    void removeAllLabels();
    // The team of the local human players (a human shooter's beats a human driver's); -1 without one.
    int getLocalHumanTeam() const;

    // A peer's name as a label shows it: plain text with control characters and broken sequences left out,
    // cut to the cap.
    static std::string labelName(const std::string& name);

    const std::vector<PlayerLabel>& getDriverLabels() const { return driver_labels_; }
    const std::vector<PlayerLabel>& getShooterLabels() const { return shooter_labels_; }
    bool isVisible() const { return visible_; }
    // How many frames the player code asked for with a camera, shown or not.
    unsigned getUpdates() const { return updates_; }

protected:
    ~PlayerLabelsHUD() override = default;

private:
    // "root.create_label" for one player; false (no label) when the movie gives back nothing usable.
    bool createLabel(const GamePlayer& player, int labelId, int localTeam, std::vector<PlayerLabel>& into);
    // The label's per-frame properties for an anchor, or its hidden form when the anchor is not known.
    void place(PlayerLabel& label, AbstractCamera& camera, const Point3D& at, double alpha, int health);
    void showDueDamage(PlayerLabel& label, double now);
    static void countDamage(std::vector<PlayerLabel>& labels, const PlayerID& id, int amount, double now);

    std::vector<PlayerLabel> driver_labels_;
    std::vector<PlayerLabel> shooter_labels_;
    float hit_hold_time_ = kHitHoldTime;
    bool visible_ = true;
    unsigned updates_ = 0;
};
