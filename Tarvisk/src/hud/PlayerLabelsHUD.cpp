/*
 * Keeps a floating name label for each driver and shooter and moves it over their car or turret on
 * screen. updatePlayerLabelsHud rebuilds the label lists; after that updatePlayerHud runs per
 * frame, projecting each anchor through one ScreenProjection. place() hides a label at once or
 * queues it, and showQueued then spreads the queued labels apart and writes them to the movie.
 * Hits arrive separately through addDamage, which only adds to the label's record, and the next
 * frame updates turn the sum into a popup. The queue points into the label lists, so these must
 * not change between place() and showQueued.
 */
#include "Tarvisk/hud/PlayerLabelsHUD.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "GUI/ScaleformModule.h"
#include "Korvane/components/Shootable.h"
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
    // Infinity counts as none too. Fractions are cut off, so 12.7 becomes 12 and 0.5 becomes 0.
    // The cap comes before the cast because converting a float beyond the int range is undefined.
    if (!std::isfinite(amount) || amount <= 0.0f) return 0;
    return amount >= 2.0e9f ? 2000000000 : static_cast<int>(amount);
}

// A camera's pose is mostly a rotation and a place, whose inverse is the rotation's transpose and the place taken
// back through it: far cheaper than a general inverse. False for any other matrix.
bool isRigid(const matrix_t& pose) {
    const float* m = pose.m;
    if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f) return false;
    // Checks that the three rows have length one and stand at right angles, each pair once. A
    // mirrored pose passes as well, and its inverse is still the transpose.
    for (int a = 0; a < 3; ++a)
        for (int b = a; b < 3; ++b) {
            const float dot = m[4 * a] * m[4 * b] + m[4 * a + 1] * m[4 * b + 1] + m[4 * a + 2] * m[4 * b + 2];
            // Written as a negated "less than" so that a NaN in the rotation fails the test and
            // goes the general way.
            if (!(std::fabs(dot - (a == b ? 1.0f : 0.0f)) < 1e-5f)) return false;
        }
    return true;
}

// Sums that stay in the int range however many hits come.
int addCapped(int a, int b) {
    // Widened before adding, since the int sum itself could overflow. Only the upper end is
    // capped, which is enough for the non-negative amounts damageAmount gives.
    const long long sum = static_cast<long long>(a) + b;
    return sum > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(sum);
}

}  // namespace

PlayerLabelsHUD::PlayerLabelsHUD(const ClockHost& clock)
    : ScaleformHUD(KIND_SCREEN, 0, ScaleformModule::STAGE_LABELS), clock_(clock) {
    loadMovie(kMovie);
}

// Filters a name down to well-formed UTF-8 without control characters, at most kMaxNameBytes long.
// It works on whole characters, so the limit can't cut one in half.
std::string PlayerLabelsHUD::labelName(const std::string& name) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const size_t n = name.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        // The lead byte gives the length. Zero marks bytes that can't start a character: stray
        // continuation bytes, 0xC0 and 0xC1, which could only begin overlong forms, and anything
        // above 0xF4.
        size_t length = c < 0x80                   ? 1
                        : (c >= 0xC2 && c <= 0xDF) ? 2
                        : (c >= 0xE0 && c <= 0xEF) ? 3
                        : (c >= 0xF0 && c <= 0xF4) ? 4
                                                   : 0;
        // The bounds test has to come first, as the checks below read p[i + 1] and beyond only
        // while valid holds.
        bool valid = length != 0 && i + length <= n;
        for (size_t k = 1; valid && k < length; ++k) valid = (p[i + k] & 0xC0) == 0x80;
        // Overlong three- and four-byte forms, surrogates and code points past the last.
        if (valid && length == 3) valid = !(c == 0xE0 && p[i + 1] < 0xA0) && !(c == 0xED && p[i + 1] >= 0xA0);
        if (valid && length == 4) valid = !(c == 0xF0 && p[i + 1] < 0x90) && !(c == 0xF4 && p[i + 1] >= 0x90);
        if (!valid) {
            // Drops one byte rather than the supposed length, so reading picks up again at the
            // next good character: the bytes C3 41 lose C3 and keep "A".
            ++i;
            continue;
        }
        // C0 controls, DEL and the C1 controls (U+0080 to U+009F) say nothing on a label.
        const bool control = (length == 1 && (c < 0x20 || c == 0x7F)) || (length == 2 && c == 0xC2 && p[i + 1] < 0xA0);
        if (!control) {
            // Stops at the first character that doesn't fit instead of trying shorter ones after
            // it, so the result never skips a character for lack of room.
            if (out.size() + length > kMaxNameBytes) break;
            out.append(name, i, length);
        }
        i += length;
    }
    return out;
}

// Looks through human drivers first and then human shooters, and the last one found decides.
// Without a human or a player manager the result is -1, which matches no team in createLabel.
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

// Empties the lists but keeps the copied clips, only hiding them. createLabel numbers its clips by
// list size, so the next build starts again at label_0 and reuses them.
void PlayerLabelsHUD::removeAllLabels() {
    driver_labels_.clear();
    shooter_labels_.clear();
    invoke("root.remove_all");
    if (!canSend()) return;
    for (const std::string& clip : made_clips_) movie_->setClipVisible(clip, false);
}

// Adds a record to the given list only if the movie's answer leads to a usable object. After a
// failure the lists have not grown, so the next player gets the same place number and clip.
bool PlayerLabelsHUD::createLabel(const GamePlayer& player, int labelId, int localTeam,
                                  std::vector<PlayerLabel>& into) {
    ref_ptr<ScaleformActionscriptObject> label(new ScaleformActionscriptObject(ref_ptr<ScaleformMovieInstance>(), ""));
    const int team = static_cast<int>(player.getTeam());
    const bool sameTeam = team == localTeam;
    const bool localHuman = player.getControllerType() == GamePlayerDescription::CT_HUMAN;
    const int logo = static_cast<int>(player.getPlayerDesc().reserved_short);
    // The movie's function copies its label template and hands the copy back. The stand-in runs no script, so
    // the HUD makes the copy (one per place in the lists, kept over rebuilds) and names it as the answer.
    const size_t place = driver_labels_.size() + shooter_labels_.size();
    const std::string clip = "label_" + std::to_string(place);
    if (std::find(made_clips_.begin(), made_clips_.end(), clip) == made_clips_.end() &&
        movie_->attachScriptClip(kLabelTemplate, clip))
        made_clips_.push_back(clip);
    if (std::find(made_clips_.begin(), made_clips_.end(), clip) != made_clips_.end()) {
        // Must be set before the invoke below, which takes this clip name as its result.
        movie_->setScriptReturn("root.create_label", ScaleformValue::ofText(clip));
        // Stays hidden until a frame update has worked out where it belongs, since a reused clip
        // still has its old place.
        movie_->setClipVisible(clip, false);
        movie_->setScriptText(clip + ".name", labelName(player.getPlayerName()));
    }
    if (!movie_->invokeIntoObject("root.create_label", label, labelId, 640, 360, 100, 0,
                                  labelName(player.getPlayerName()), sameTeam, localHuman, team, logo))
        return false;
    // A result that names nothing of the movie is no label: its methods would reach nothing.
    if (!label->getMovieInstance()) return false;
    label->invoke("set_properties", 480, 240, 0.0, 100, 10000.0, 0.0);
    PlayerLabel record;
    record.player_id = player.getPlayerID();
    record.label = label;
    record.clip = label->getPath();
    into.push_back(record);
    return true;
}

// Rebuilds everything from the current players. The records are new, so damage not yet shown and
// running hit timers are lost. If the movie can't be reached the old lists stay; without a player
// manager they end up empty.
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

// Works out the combined view and projection matrix once, so that each label costs only one point
// transform. The camera is kept by pointer and must outlive this object.
PlayerLabelsHUD::ScreenProjection::ScreenProjection(const AbstractCamera& camera, int width, int height)
    : camera_(&camera),
      width_(width),
      height_(height),
      half_width_(0.5f * static_cast<float>(width)),
      half_height_(0.5f * static_cast<float>(height)) {
    // The view inverts the pose with its row 2 negated; points are row vectors, so view then projection.
    const matrix_t& pose = camera.GetCameraMatrix();
    const float* p = camera.GetProjectionMatrix().m;
    float* out = view_projection_.m;
    if (isRigid(pose)) {
        // The view's rotation is the pose's transposed, so each row of the product sums the projection's first
        // three rows by one column of the pose; its last row takes the place back through the rotation.
        const float* f = pose.m;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) out[4 * r + c] = f[r] * p[c] + f[4 + r] * p[4 + c] - f[8 + r] * p[8 + c];
        // The last row is the negated place, measured along each axis of the pose. d2 has no minus
        // sign because row 2 is itself negated and the two signs cancel.
        const float d0 = -(f[12] * f[0] + f[13] * f[1] + f[14] * f[2]);
        const float d1 = -(f[12] * f[4] + f[13] * f[5] + f[14] * f[6]);
        const float d2 = f[12] * f[8] + f[13] * f[9] + f[14] * f[10];
        for (int c = 0; c < 4; ++c) out[12 + c] = d0 * p[c] + d1 * p[4 + c] + d2 * p[8 + c] + p[12 + c];
        return;
    }
    // The general way, for a scaled, skewed or otherwise unusual pose: negate row 2, invert the
    // whole matrix and multiply it out in full. For a rigid pose both ways give the same product,
    // apart from rounding.
    matrix_t frame = pose;
    for (int i = 8; i < 11; ++i) frame.m[i] = -frame.m[i];
    matrix_t view;
    MatrixInverse(view, frame);
    const float* v = view.m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * r + c] =
                v[4 * r] * p[c] + v[4 * r + 1] * p[4 + c] + v[4 * r + 2] * p[8 + c] + v[4 * r + 3] * p[12 + c];
}

const matrix_t& PlayerLabelsHUD::ScreenProjection::getPose() const { return camera_->GetCameraMatrix(); }

const matrix_t& PlayerLabelsHUD::ScreenProjection::getProjection() const { return camera_->GetProjectionMatrix(); }

// Tells the movie's label object the raw projected point, before any shifting. A visible label is
// then queued for layout, while a hidden one is finished here and so takes no room from the
// others.
void PlayerLabelsHUD::place(PlayerLabel& label, const AbstractCamera& camera, const ScreenProjection& screen,
                            const Point3D& at, double alpha, int health) {
    const AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const int width = renderer && renderer->getScreenWidth() > 0 ? renderer->getScreenWidth() : kStageWidth;
    const int height = renderer && renderer->getScreenHeight() > 0 ? renderer->getScreenHeight() : kStageHeight;
    double x = 0.0, y = 0.0;
    float depth = 0.0f;
    // A point on the eye's plane projects to no number: the label is then hidden where it last was told to be.
    if (!screen.place(at, x, y, depth)) alpha = 0.0;
    // Negated so that a NaN depth hides the label too. That matters later: layOutLabels sorts by
    // depth, and NaN values would break the ordering.
    if (!(depth < 1.0f)) alpha = 0.0;
    const double distance = (camera.getPosition() - at).mag();
    label.label->invoke("set_properties", x, y, alpha, health, distance, 0);
    if (!(alpha > 0.0)) {
        showLabel(label, x, y, alpha, health, distance, width, height, clock_.frame().clock);
        return;
    }
    // queued_ and placements_ are filled in step, and showQueued pairs them by index. Adding to
    // one without the other would give labels the wrong place.
    queued_.push_back(Queued{&label, at, alpha, health, distance});
    Placement placement;
    placement.x = x;
    placement.y = y;
    placement.depth = depth;
    placements_.push_back(placement);
}

// Places labels nearest first, so a closer one keeps its spot and those farther away give way
// upwards. Only the index list is sorted; the labels stay in the caller's order. Equal depths keep
// that order as well, which stops such labels from swapping between frames.
void PlayerLabelsHUD::layOutLabels(std::vector<Placement>& labels, int width, int height) {
    const double w = width, h = height;
    const auto areaAt = [w, h](double x, double y) {
        // The anchor is the middle of the plate's lower edge and y grows downwards, so the area
        // lies above the point. It may reach farther to the right, where the text runs.
        return Area{x - kPlateHalfWidth * w, y - kPlateHeight * h, x + kTextRight * w, y};
    };
    const auto overlap = [](const Area& a, const Area& b) {
        // Strict comparisons: labels that merely touch do not count as overlapping.
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    std::vector<size_t> order(labels.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&labels](size_t a, size_t b) { return labels[a].depth < labels[b].depth; });
    std::vector<Area> laid;
    laid.reserve(labels.size());
    for (size_t i : order) {
        Placement& p = labels[i];
        p.shown_x = p.x;
        p.shown_y = p.y;
        // Each push lifts the label above one laid out before; a label still covering one after as many pushes
        // as there are such labels is not drawn.
        for (size_t push = 0; push <= laid.size(); ++push) {
            const Area mine = areaAt(p.shown_x, p.shown_y);
            const auto hit = std::find_if(laid.begin(), laid.end(), [&](const Area& o) { return overlap(mine, o); });
            if (hit == laid.end()) break;
            // Puts the lower edge just above the label that was hit. If that one's top is at 300
            // and the gap comes to 4 pixels, the new y is 296. An overlap means its top was above
            // this lower edge, so each push moves up and none can undo an earlier one.
            p.shown_y = hit->top - kLabelGap * h;
        }
        // Checked afresh because the loop may have run out of pushes. A label lifted past the top
        // edge or covering one of the fixed panels is dropped as well, and a dropped label is not
        // added to laid, so it blocks nobody.
        const Area mine = areaAt(p.shown_x, p.shown_y);
        bool clear = mine.top >= 0.0;
        for (const Area& other : laid) clear = clear && !overlap(mine, other);
        for (const Area& panel : kPanels)
            clear = clear && !overlap(mine, Area{panel.left * w, panel.top * h, panel.right * w, panel.bottom * h});
        p.shown = clear;
        if (clear) laid.push_back(mine);
    }
}

// Must run after all labels of the frame are queued, since the layout compares them with each
// other. Both lists are emptied at the end, so no pointer into the label lists outlasts the frame.
void PlayerLabelsHUD::showQueued(double now) {
    const AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const int width = renderer && renderer->getScreenWidth() > 0 ? renderer->getScreenWidth() : kStageWidth;
    const int height = renderer && renderer->getScreenHeight() > 0 ? renderer->getScreenHeight() : kStageHeight;
    layOutLabels(placements_, width, height);
    for (size_t i = 0; i < queued_.size(); ++i) {
        const Queued& q = queued_[i];
        const Placement& p = placements_[i];
        const double alpha = p.shown ? q.alpha : 0.0;
        logLabel(*q.label, q.at, p.x, p.y, alpha, p.shown_x, p.shown_y);
        showLabel(*q.label, p.shown_x, p.shown_y, alpha, q.health, q.distance, width, height, now);
    }
    queued_.clear();
    placements_.clear();
}

void PlayerLabelsHUD::showLabel(PlayerLabel& label, double x, double y, double alpha, int health, double distance,
                                int width, int height, double now) {
    if (label.clip.empty()) return;
    movie_->setClipVisible(label.clip, alpha > 0.0);
    if (!(alpha > 0.0)) return;
    // The movie takes fractions of the screen. Half the width is taken off to centre the clip, and
    // its full height to set it above the point: x 640 on a 1280 wide screen gives 0.5 less half a
    // label.
    movie_->setScriptClipPlace(label.clip, static_cast<float>(x / width) - kLabelWidth * 0.5f,
                               static_cast<float>(y / height) - kLabelHeight);
    // Whole metres; a distance that is no number shows none.
    movie_->setScriptText(label.clip + ".distance", std::isfinite(distance) && distance < 1e9
                                                        ? std::to_string(static_cast<long>(distance))
                                                        : std::string());
    // Picks one of eleven frames, "0" to "10": 87 percent shows "8", and only 100 shows "10".
    movie_->gotoScriptFrame(label.clip + ".health", std::to_string(std::clamp(health, 0, 100) / 10));
    // Zero means no popup is up. A hidden label returns before this point, so an expired popup is
    // taken down once the label is visible again.
    if (label.popup_until > 0.0 && now >= label.popup_until) {
        label.popup_until = 0.0;
        movie_->setClipVisible(label.clip + ".popup", false);
    }
}

// Gathers hits into one number: 12 and 8 within kPopupDelay of the first appear as "-20". Clearing
// first_hit_time afterwards lets the next hit start a new wait.
void PlayerLabelsHUD::showDueDamage(PlayerLabel& label, double now) {
    if (label.damage > 0 && now - label.first_hit_time > kPopupDelay) {
        // Appended rather than added to a literal, which GCC 12 warns of falsely in optimised builds.
        std::string text = std::to_string(label.damage);
        text.insert(text.begin(), '-');
        label.label->invoke("show_damage_hp", text, kDamageColour);
        if (!label.clip.empty()) {
            movie_->setScriptText(label.clip + ".popup.text", text);
            movie_->setClipVisible(label.clip + ".popup", true);
            label.popup_until = now + kPopupSeconds;
        }
        label.damage = 0;
        label.first_hit_time = 0.0;
    }
}

// The per-frame pass. Labels whose player, car or turret is gone are hidden but keep their record,
// so they come back by themselves, and damage still waiting stays until then.
void PlayerLabelsHUD::updatePlayerHud(AbstractCamera* camera) {
    if (camera) ++updates_;
    if (!canSend() || !camera) return;
    GamePlayerManager* players = playerManager();
    const FrameContext frame = clock_.frame();
    const double now = frame.clock;
    // A time step that is no number counts as zero, otherwise it would turn hit_timer into NaN for
    // good.
    const float step = std::isfinite(frame.time_step_ms) ? frame.time_step_ms * 0.001f : 0.0f;
    const AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const ScreenProjection screen(
        *camera, renderer && renderer->getScreenWidth() > 0 ? renderer->getScreenWidth() : kStageWidth,
        renderer && renderer->getScreenHeight() > 0 ? renderer->getScreenHeight() : kStageHeight);
    logFrame(screen);
    for (PlayerLabel& label : driver_labels_) {
        ref_ptr<GamePlayer> player = players ? players->getPlayerFromPlayerID(label.player_id) : ref_ptr<GamePlayer>();
        auto* driver = dynamic_cast<KestruneVehiclePlayer*>(player.get());
        KestruneCar* car = driver ? driver->getVehicle().get() : nullptr;
        if (!car) {
            label.label->invoke("set_properties", 480, 240, 0.0, 100, -1, 10000.0, 0.0);
            if (!label.clip.empty()) movie_->setClipVisible(label.clip, false);
            continue;
        }
        double alpha = 1.0;
        // A human driver's own label appears only after a hit. It stays fully opaque until 30
        // percent of the hold time is left, then fades: with a hold of 2 seconds, 0.5 left gives
        // 0.25.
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
        place(label, *camera, screen, car->getFullRenderPose().getTrans(), alpha, car->getHealthAsPercentage());
        showDueDamage(label, now);
    }
    for (PlayerLabel& label : shooter_labels_) {
        ref_ptr<GamePlayer> player = players ? players->getPlayerFromPlayerID(label.player_id) : ref_ptr<GamePlayer>();
        auto* shooter = dynamic_cast<KestruneTurretGamePlayer*>(player.get());
        if (!shooter || !shooter->getCurrentTurret()) {
            label.label->invoke("set_properties", 480, 240, 0.0, 100,
                                shooter ? static_cast<int>(shooter->getTeam()) : 0, 10000.0, 0.0);
            if (!label.clip.empty()) movie_->setClipVisible(label.clip, false);
            continue;
        }
        // Unlike a human driver's, a human shooter's label stays hidden even after hits.
        double alpha = shooter->getControllerType() == GamePlayerDescription::CT_HUMAN ? 0.0 : 1.0;
        if (shooter->getHealth() <= 0.0f) alpha = 0.0;
        place(label, *camera, screen, shooter->getCurrentTurretPosition(), alpha, shooter->getHealthAsPercentage());
        showDueDamage(label, now);
    }
    // Uses the same now as showDueDamage, so a popup raised in this pass is not taken down by it.
    showQueued(now);
}

void PlayerLabelsHUD::logFrame(const ScreenProjection& screen) const {
    if (!clock_.engineRunning() || (driver_labels_.empty() && shooter_labels_.empty())) return;
    std::string line = "PlayerLabelsHUD: frame " + std::to_string(clock_.frame().number) + " screen " +
                       std::to_string(screen.getWidth()) + " " + std::to_string(screen.getHeight());
    char number[32];
    for (const auto& [name, m] :
         {std::pair{" pose", &screen.getPose()}, std::pair{" projection", &screen.getProjection()}}) {
        line += name;
        for (float v : m->m) {
            // Nine significant digits are enough to read back exactly the same float.
            std::snprintf(number, sizeof number, " %.9g", static_cast<double>(v));
            line += number;
        }
    }
    LOG_DEBUG(Log::GAMEPLAY, line);
}

// Records the anchor, its projected point and where the layout moved it. Labels that place() hid
// get no line, as only showQueued calls this.
void PlayerLabelsHUD::logLabel(const PlayerLabel& label, const Point3D& at, double x, double y, double alpha,
                               double shownX, double shownY) const {
    if (!clock_.engineRunning()) return;
    char line[200];
    std::snprintf(line, sizeof line,
                  "PlayerLabelsHUD: frame %u label %s anchor %.5f %.5f %.5f at %.2f %.2f alpha %.3f shown at %.2f %.2f",
                  static_cast<unsigned>(clock_.frame().number), label.clip.c_str(), static_cast<double>(at.x),
                  static_cast<double>(at.y), static_cast<double>(at.z), x, y, alpha, shownX, shownY);
    LOG_DEBUG(Log::GAMEPLAY, line);
}

// Every hit restarts hit_timer, but first_hit_time keeps the first one, so steady fire can't put
// off the popup for ever.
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
    const double now = clock_.frame().clock;
    if (auto* car = dynamic_cast<KestruneCar*>(target)) {
        // Damage to a car goes to its driver's label, never the shooter's, and a car without a
        // player is ignored.
        if (KestruneVehiclePlayer* driver = car->getGamePlayer())
            countDamage(driver_labels_, driver->getPlayerID(), damage, now);
    } else if (auto* shooter = dynamic_cast<KestruneTurretGamePlayer*>(target)) {
        countDamage(shooter_labels_, shooter->getPlayerID(), damage, now);
    }
}

void PlayerLabelsHUD::hudSetVisible(bool visible) {
    // Remembered even when no movie is loaded.
    visible_ = visible;
    if (!movie_) return;
    movie_->setNumber("root.visible", visible ? 1.0 : 0.0);
    setMovieHidden(!visible);
    setShown(visible);
}
