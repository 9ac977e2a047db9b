// The floating labels over every car and occupied turret of a race: name,
// health, distance and a short red pop-up of recent damage. The movie makes
// one label object per player; the HUD keeps each and talks to it directly,
// placing it every frame where its car or turret is on the screen.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Korvane/GameHost.h"
#include "GUI/ScaleformActionscriptObject.h"
#include "GUI/ScaleformHUD.h"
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

    // The movie's label template, copied once per label; its copy's size as fractions of the movie's area.
    static constexpr const char* kLabelTemplate = "label";
    static constexpr float kLabelWidth = 0.12f, kLabelHeight = 0.085f;
    // A damage pop-up stays this long (seconds).
    static constexpr double kPopupSeconds = 1.0;
    // What a shown label covers about its place (the bottom middle of its plate), as fractions of the screen:
    // the plate from half its width left of the place, the distance text to this far right, the plate's height.
    static constexpr double kPlateHalfWidth = 0.06, kTextRight = 0.125, kPlateHeight = 0.05;
    // Labels pushed apart stay this far from each other (fraction of the screen's height).
    static constexpr double kLabelGap = 0.004;

    // A screen area (fractions of the screen: left, top, right, bottom).
    struct Area {
        double left, top, right, bottom;
    };
    // The driver's race HUD's panels as its movie draws them, which a label must not cover: the lap panel, the
    // race time, the ranking and shooter panels, the gauges, the speed dial and the minimap.
    static constexpr Area kPanels[] = {{0.02, 0.02, 0.32, 0.21}, {0.80, 0.02, 0.98, 0.09}, {0.70, 0.11, 0.98, 0.34},
                                       {0.70, 0.36, 0.98, 0.57}, {0.02, 0.70, 0.36, 0.98}, {0.40, 0.74, 0.60, 0.98},
                                       {0.87, 0.77, 0.99, 0.99}};

    // One label to be shown this frame: where its car puts it (pixels from the top left) and how far it is.
    struct Placement {
        double x = 0.0, y = 0.0;
        float depth = 0.0f;
        // Set by the layout: the place it is drawn at and whether it is drawn at all.
        double shown_x = 0.0, shown_y = 0.0;
        bool shown = true;
    };
    // Lays the frame's labels out so that none covers another or a panel: the nearest car's label keeps its place,
    // a farther one that would overlap one already laid out is pushed up above it, and one that then covers a
    // panel or leaves the screen's top is not drawn.
    static void layOutLabels(std::vector<Placement>& labels, int width, int height);

    struct PlayerLabel {
        PlayerID player_id;
        ref_ptr<ScaleformActionscriptObject> label;
        // The copy of the template the label object stands for.
        std::string clip;
        // When the shown pop-up goes; 0 while none shows.
        double popup_until = 0.0;
        int damage = 0;
        float hit_timer = 0.0f;
        double first_hit_time = 0.0;
        float nitro_amount = 0.0f;
        double nitro_time = 0.0;
    };

    // `clock` (which outlives the HUD) numbers the logged frames.
    explicit PlayerLabelsHUD(const ClockHost& clock = GameHost::running());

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

    // The camera's view and projection taken once for a frame's labels: the same projection as the camera's
    // own projectToScreen, without inverting the view again for every label.
    class ScreenProjection {
    public:
        ScreenProjection(const AbstractCamera& camera, int width, int height);
        // Where a label over the point stands, in pixels from the top left, and its depth (0 near to 1 far);
        // false when the point projects to no number (it lies on the eye's plane). Inline: it runs for every label
        // of every frame.
        bool place(const Point3D& at, double& x, double& y, float& depth) const {
            const float p[4] = {at.x, at.y + kAnchorHeight, at.z, 1.0f};
            const float* m = view_projection_.m;
            float clip[4];
            for (int c = 0; c < 4; ++c) clip[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + p[3] * m[12 + c];
            // One division for the three coordinates.
            const float w = 1.0f / clip[3];
            const float fx = (clip[0] * w + 1.0f) * half_width_, fy = (1.0f - clip[1] * w) * half_height_;
            depth = clip[2] * w;
            // One test for the three: a difference of a value with itself is 0 unless the value is no number or
            // infinite.
            if ((fx - fx) + (fy - fy) + (depth - depth) == 0.0f) {
                x = fx, y = fy;
                return true;
            }
            x = 0.0, y = 0.0, depth = 1.0f;
            return false;
        }

        // The camera's pose (rows: right, up, back, place) the view was made from, and its projection.
        const matrix_t& getPose() const;
        const matrix_t& getProjection() const;
        int getWidth() const { return width_; }
        int getHeight() const { return height_; }

    private:
        const AbstractCamera* camera_;
        matrix_t view_projection_;
        int width_, height_;
        float half_width_, half_height_;
    };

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
    const ClockHost& clock_;
    // "root.create_label" for one player; false (no label) when the movie gives back nothing usable.
    bool createLabel(const GamePlayer& player, int labelId, int localTeam, std::vector<PlayerLabel>& into);
    // The label's per-frame properties for an anchor, or its hidden form when the anchor is not known.
    // Queues the label for the frame's layout when it is to be shown, else shows it hidden.
    void place(PlayerLabel& label, const AbstractCamera& camera, const ScreenProjection& screen, const Point3D& at,
               double alpha, int health);
    // Lays the frame's queued labels out and shows them.
    void showQueued(double now);
    void showDueDamage(PlayerLabel& label, double now);
    // What the movie's script does with a label's properties: the copy placed centred over the anchor, shown
    // while it is not transparent, its distance and health filled in; the pop-up taken away when its time is up.
    void showLabel(PlayerLabel& label, double x, double y, double alpha, int health, double distance, int width,
                   int height, double now);
    static void countDamage(std::vector<PlayerLabel>& labels, const PlayerID& id, int amount, double now);
    // The frame's camera pose, projection and screen, then each shown label's anchor and place, with the engine's
    // frame: the run's pictures can then be checked against a projection of the logged anchors.
    void logFrame(const ScreenProjection& screen) const;
    void logLabel(const PlayerLabel& label, const Point3D& at, double x, double y, double alpha, double shownX,
                  double shownY) const;

    // The frame's labels waiting for the layout.
    struct Queued {
        PlayerLabel* label;
        Point3D at;
        double alpha;
        int health;
        double distance;
    };
    std::vector<Queued> queued_;
    std::vector<Placement> placements_;

    std::vector<PlayerLabel> driver_labels_;
    std::vector<PlayerLabel> shooter_labels_;
    // Every copy of the template made so far, kept over rebuilds and hidden by "root.remove_all".
    std::vector<std::string> made_clips_;
    float hit_hold_time_ = kHitHoldTime;
    bool visible_ = true;
    unsigned updates_ = 0;
};
