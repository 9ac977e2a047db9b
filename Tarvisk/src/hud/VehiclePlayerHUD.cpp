/*
 * Drives the driver's HUD movie along two paths. Each frame update reads the car and the race and
 * writes gauges, panels and texts straight into the movie, even a hidden one. Events come in
 * through the hudSend methods to sendMessage, which throttles, invokes and journals them and puts
 * a readable line in the message box. invoke keeps its calls in a bounded record before it decides
 * whether the movie gets them, so the record also holds what a hidden or absent movie missed. The
 * movie comes from the constructor or is loaded by the first playMovie.
 */
#include "Tarvisk/hud/VehiclePlayerHUD.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <locale>
#include <sstream>

#include "Audio/SplitScreenSoundManager.h"
#include "GUI/ScaleformHUD.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "EngineCore/GameEngine.h"
#include "GUI/ScaleformArgument.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieInstance.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/hud/AlienwareModule.h"
#include "Tarvisk/hud/IngameRaceEndHUD.h"
#include "Tarvisk/hud/MenuHUDArgs.h"
#include "Tarvisk/hud/TeamPanels.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/weapons/WeaponType.h"

namespace {
// Records beyond this are dropped oldest first, so a long race does not grow the record without bound.
constexpr size_t kMaxRecorded = 4096;

// A percentage for a gauge: 0 to 100.
int percent(double fraction) { return std::clamp(VehiclePlayerHUD::wholeNumber(fraction * 100.0), 0, 100); }

// An index past the end gives empty text, so showInMessageBox can ask for argument 0, 1 or 2 of a
// message without first checking how many it was sent with.
std::string argumentText(const std::vector<VehiclePlayerHUD::Argument>& args, size_t index) {
    return index < args.size() ? args[index].text_ : std::string();
}

// "%g" keeps six significant digits and drops trailing zeros: 2.0 becomes "2" and 1.5 stays "1.5".
// The longest such text fits well within 32 characters.
std::string formatNumber(float value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
    return text;
}
}  // namespace

VehiclePlayerHUD::Argument::Argument(int value) : value_(value), text_(std::to_string(value)) {}
// The movie gets the number as a double, while the record keeps the shorter formatNumber text, so
// the two can differ in the last digits.
VehiclePlayerHUD::Argument::Argument(float value) : value_(static_cast<double>(value)), text_(formatNumber(value)) {}
// The words matter beyond the record: sendMessage and showInMessageBox compare this text with
// "true" to tell whether the respawn prompt is offered.
VehiclePlayerHUD::Argument::Argument(bool value) : value_(value), text_(value ? "true" : "false") {}
VehiclePlayerHUD::Argument::Argument(const std::string& value) : value_(value), text_(value) {}

// The movie may be null; both calls then return at once, and playMovie repeats them when it loads
// one. The clock is held for as long as the HUD lives.
VehiclePlayerHUD::VehiclePlayerHUD(int viewport, ref_ptr<ScaleformMovieInstance> movie, const ClockHost& clock)
    : viewport_(viewport), movie_(std::move(movie)), engine_clock_(clock) {
    addRaceFields();
    bindPanels();
}

// The lights are released first, so they do not stay claimed by a HUD that is gone. The panel
// handles were taken from the movie, so they are dropped, child before parent, before the movie
// leaves the screen.
VehiclePlayerHUD::~VehiclePlayerHUD() {
    if (AlienwareModule* lights = AlienwareModule::getInstance()) lights->releaseLights(this);
    comrade_information_ = nullptr;
    team_info_ = nullptr;
    lap_info_ = nullptr;
    team_ranking_ = nullptr;
    if (movie_ && ScaleformModule::instance_) ScaleformModule::instance_->removeMovie(movie_);
}

// A panel the movie does not have stays null, and the methods that fill it test for that. The
// comrade panel is a child of team_info, so it can only be looked up once that one is found.
void VehiclePlayerHUD::bindPanels() {
    if (!movie_) return;
    team_ranking_ = movie_->getActionscriptObject("team_ranking");
    lap_info_ = movie_->getActionscriptObject("lap_info");
    team_info_ = movie_->getActionscriptObject("team_info");
    if (team_info_) comrade_information_ = team_info_->getChild("comrade_information");
}

// Cuts towards zero, so 2.9 gives 2 and -2.9 gives -2. NaN is caught first because clamp would
// pass it on, and the range is held before the cast because casting a double that int cannot hold
// is undefined.
int VehiclePlayerHUD::wholeNumber(double value) {
    if (std::isnan(value)) return 0;
    constexpr double kLow = static_cast<double>(std::numeric_limits<int>::min());
    constexpr double kHigh = static_cast<double>(std::numeric_limits<int>::max());
    return static_cast<int>(std::clamp(std::trunc(value), kLow, kHigh));
}

// The factor 3.6 turns metres per second into kilometres per hour: a velocity of (3, 4, 0) has
// length 5 and gives 18. The direction is lost, so reversing also shows a positive speed.
int VehiclePlayerHUD::speedKmh(const Point3D& velocity) {
    const float length = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    return wholeNumber(static_cast<double>(length * 3.6f));
}

// The first match wins, so the order is the priority: running nitro hides the shield, and the
// shield hides the health colours. Without both, health 31 and above is the green preset, 16 to 30
// steady red, and 15 or less pulsing red.
VehiclePlayerHUD::Lighting VehiclePlayerHUD::lightingFor(float nitroFactor, bool shieldEnabled, int health) {
    if (nitroFactor > 0.0f) return Lighting{Lighting::STEADY, kNitroPurple, 0};
    if (shieldEnabled) return Lighting{Lighting::PULSING, kShieldBlue, 0};
    if (health > 30) return Lighting{Lighting::PRESET, 0, kPresetGreen};
    if (health > 15) return Lighting{Lighting::STEADY, kHealthRed, 0};
    return Lighting{Lighting::PULSING, kHealthRed, 0};
}

// The wanted lighting is remembered even when no lights can be had, so last_lighting_ tells what
// was asked for, not what is lit. The claim is made anew on each call, so a HUD that was refused
// earlier gets the lights once the module grants them.
void VehiclePlayerHUD::applyLighting(const Lighting& lighting) {
    last_lighting_ = lighting;
    AlienwareModule* lights = AlienwareModule::getInstance();
    owns_lights_ = lights && lights->claimLights(this);
    if (!owns_lights_) return;
    switch (lighting.call) {
    case Lighting::STEADY: lights->setLightsColor(lighting.colour); break;
    case Lighting::PULSING: lights->setAllLightsColor(lighting.colour, 1); break;
    case Lighting::PRESET: lights->setPresetColor(lighting.preset); break;
    case Lighting::NONE: break;
    }
}

// A clock function set on the HUD takes precedence over the engine's frame clock. The throttling
// and the message box both read time here, so they agree on it.
double VehiclePlayerHUD::now() const { return clock_ ? clock_() : engine_clock_.frame().clock; }

// Tells whether a message may go out now and, if so, starts its interval, so it must be asked once
// per message. Names without an interval pass and leave no trace. Each listed name has a time of
// its own, so a dropped "out_of_barrels" does not hold back "out_of_angels".
bool VehiclePlayerHUD::throttle(const std::string& name) {
    std::optional<double>* last = nullptr;
    double interval = 0.0;
    if (name == "out_of_barrels") last = &last_out_of_barrels_time_, interval = kShortInterval;
    if (name == "out_of_angels") last = &last_out_of_angels_time_, interval = kShortInterval;
    if (name == "out_of_track") last = &last_out_of_track_time_, interval = kLongInterval;
    if (name == "track_wrong_way") last = &last_wrong_way_time_, interval = kLongInterval;
    if (!last) return true;
    const double t = now();
    // Exactly the interval holds the message back; a clock that went back starts over.
    if (last->has_value() && t - **last <= interval && t >= **last) return false;
    *last = t;
    // Reached for the first message as well, since an empty time holds nothing back. With the last
    // one at 10 and the clock now at 4, the message also passes and 4 becomes the new start.
    return true;
}

// Puts a newly loaded movie into a known state before the first update: full health, empty shields
// and nitro, a ready barrel roll. The values of -1 stand apart from a count of 0.
void VehiclePlayerHUD::resetValues() {
    if (!movie_) return;
    movie_->setNumber(kSpeed, 0);
    movie_->setNumber(kHealth, 100);
    movie_->setNumber(kShield, 0);
    movie_->setNumber(kElectricShield, 0);
    movie_->setNumber(kNitro, 0);
    movie_->setNumber("root.num_angle_fire", -1);
    movie_->setNumber(kPlasmaShield, -1);
    showGauges(100, 0, 0, 0, 100);
}

// Turns the values into frames and text for the drawn gauges. Needs a movie; both callers have
// tested for one.
void VehiclePlayerHUD::showGauges(int health, int shield, int nitro, int speed, int barrelRoll) {
    // The order must match that of kGauges, as the loop pairs them by index. A percentage is cut
    // to its tenth, giving frames 0 to 10: health 57 goes to frame "5", and only 100 reaches "10".
    const int values[] = {health, shield, nitro};
    for (size_t i = 0; i < std::size(kGauges); ++i)
        movie_->gotoScriptFrame(kGauges[i], std::to_string(std::clamp(values[i], 0, 100) / 10));
    // Multiplied before dividing, since the integer division would otherwise give 0 for any speed
    // below the top. Speeds beyond the dial's end stay on the last step.
    const int step = std::clamp(speed, 0, kDialTop) * kDialSteps / kDialTop;
    movie_->gotoScriptFrame(kSpeedNeedle, std::to_string(step));
    // 99 still reads "99 %"; from 100 on the text is "ready". Negative values show as "0 %".
    movie_->setScriptText(kBarrelRollText, barrelRoll > 99 ? std::string("ready")
                                                           : std::to_string(std::clamp(barrelRoll, 0, 100)) + " %");
}

// Turns a message name and its arguments into a line of text and shows or queues it. A name
// without a branch, such as "respawn_notification", leaves the box as it is. The indices read here
// must match the argument order of the hudSend methods: for "turret_ammo_added" 0 is the weapon
// and 1 the amount, for "player_leveled_up" 2 is the level.
void VehiclePlayerHUD::showInMessageBox(const std::string& name, const std::vector<Argument>& args) {
    if (!movie_ || movie_->isHidden()) return;
    // Argument 0 is a player's name in many messages but a number or flag in others; the branches
    // that do not need it ignore it.
    const std::string who = menuargs::peerText(argumentText(args, 0));
    std::string line;
    if (name == "takes_lead")
        line = who + " takes the lead";
    else if (name == "last_lap")
        line = "LAST LAP";
    else if (name == "out_of_track")
        line = "Back to the track!";
    else if (name == "track_wrong_way")
        line = "Wrong way!";
    else if (name == "welcome_driver")
        line = "Your shooter: " + who;
    else if (name == "player_killed_other")
        line = "You wrecked " + who;
    else if (name == "player_killed_self")
        line = who.empty() ? "Wrecked" : "Wrecked by " + who;
    else if (name == "player_killed_by_shooter")
        line = "Your shooter got " + who;
    else if (name == "player_disconnect")
        line = who + " left";
    else if (name == "respawn")
        line = "Back in the race";
    else if (name == "nitro_refill")
        line = "Nitro refilled";
    else if (name == "shortcut_open")
        line = "Shortcut open";
    else if (name == "missile_lock_on")
        line = "Missile lock!";
    else if (name == "out_of_barrels" || name == "out_of_angels")
        line = "Not ready yet";
    else if (name == "small_message")
        line = menuargs::peerText(argumentText(args, 0));
    else if (name == "shield_activated")
        line = "Shield activated";
    else if (name == "shield_depleted")
        line = "Shield depleted";
    else if (name == "drift")
        line = "Drift +" + argumentText(args, 0);
    else if (name == "player_clean_lap")
        line = "Clean lap +" + argumentText(args, 0) + " XP";
    else if (name == "vehicle_wrecked")
        line = "Wrecked";
    else if (name == "about_to_blow_self")
        line = "About to blow!";
    else if (name == "about_to_blow_other")
        line = who + " is about to blow";
    else if (name == "player_killed_by_ricochet")
        line = "Your ricochet got " + who;
    else if (name == "friendly_fire")
        line = "Friendly fire!";
    else if (name == "turret_upgrade")
        line = who.empty() ? "Turret upgraded" : "Turret upgraded: " + who;
    else if (name == "turret_ammo_added")
        line = "+" + argumentText(args, 1) + " " + who;
    else if (name == "opponents_turrets_downgraded")
        line = "Opponents' turrets downgraded";
    else if (name == "player_leveled_up")
        line = "Level " + argumentText(args, 2) + "!";
    else if (name == "player_shield_protected")
        line = "Shielded";
    else if (name == "press_key_to_respawn") {
        // Shown while the prompt is offered, gone with it; told every frame, so only a change counts.
        const bool offered = argumentText(args, 0) == "true";
        // Without this test a prompt repeated each frame would fill the queue with copies of
        // itself and push out the other lines.
        if (offered == respawn_prompt_shown_) return;
        respawn_prompt_shown_ = offered;
        if (!offered) {
            // Gone with the offer, whether it shows or waits.
            std::erase(pending_box_lines_, std::string(kPressKeyToRespawnLine));
            // When another line is on show, removing the waiting copy was enough and that line
            // keeps its time.
            if (box_line_ == kPressKeyToRespawnLine) showNextBoxLine();
            return;
        }
        line = kPressKeyToRespawnLine;
    } else
        return;
    // A line that comes while another is up waits its turn, as the movie's box lets each message be read.
    if (message_box_until_ && now() < *message_box_until_) {
        // The queue is bounded: when it is full the line that has waited longest is given up, so
        // the newest messages are the ones still shown.
        if (pending_box_lines_.size() == kMaxPendingBoxLines) pending_box_lines_.pop_front();
        pending_box_lines_.push_back(line);
        return;
    }
    showBoxLine(line);
}

// Puts the line up at once, replacing what was there, and starts its time. box_line_ is kept so
// that a withdrawn respawn prompt can be told from another line. The movie must exist, which both
// callers make sure of.
void VehiclePlayerHUD::showBoxLine(const std::string& line) {
    box_line_ = line;
    movie_->setScriptText(kMessageBoxText, line);
    movie_->setScriptNumber(kMessageBoxVisible, 1);
    message_box_until_ = now() + kMessageSeconds;
    // What the box shows, with the engine's frame, so the run's pictures of the box can be read against it.
    if (engine_clock_.engineRunning())
        LOG_INFO(Log::GAMEPLAY, "VehiclePlayerHUD: message box \"" + line + "\" at frame " +
                                    std::to_string(engine_clock_.frame().number));
}

// Ends the current line. The end time is cleared as well, so that with nothing waiting the next
// message shows directly instead of queueing, and update does not come here again each frame.
void VehiclePlayerHUD::showNextBoxLine() {
    message_box_until_.reset();
    box_line_.clear();
    if (pending_box_lines_.empty()) {
        movie_->setScriptNumber(kMessageBoxVisible, 0);
        return;
    }
    // Copied before pop_front, which destroys the element that front refers to.
    const std::string next = pending_box_lines_.front();
    pending_box_lines_.pop_front();
    showBoxLine(next);
}

// Adds the text fields whose sources are the paths that sendText and hudAlert write to. To be
// called once per movie: the constructor does it for a movie it is given, playMovie for one it
// loads itself.
void VehiclePlayerHUD::addRaceFields() {
    if (!movie_) return;
    // Lap and place in the top left corner, the time in the top right, the alerts under the middle.
    movie_->addTextField(swf::TextField{.source = kLapText,
                                        .x = 0.03f,
                                        .y = 0.03f,
                                        .width = 0.4f,
                                        .height = 0.07f,
                                        .size = 0.06f,
                                        .colour = 0xFFFFD23Cu});
    movie_->addTextField(
        swf::TextField{.source = kPositionText, .x = 0.03f, .y = 0.1f, .width = 0.4f, .height = 0.06f, .size = 0.05f});
    // 0.57 plus the width of 0.4 ends at 0.97, so the right-aligned time keeps the same 0.03
    // margin as the lap text on the left.
    movie_->addTextField(swf::TextField{.source = kTimeText,
                                        .x = 0.57f,
                                        .y = 0.03f,
                                        .width = 0.4f,
                                        .height = 0.07f,
                                        .size = 0.06f,
                                        .align = swf::TextStyle::RIGHT});
    movie_->addTextField(swf::TextField{.source = kAlert,
                                        .x = 0.0f,
                                        .y = 0.62f,
                                        .width = 1.0f,
                                        .height = 0.06f,
                                        .size = 0.05f,
                                        .align = swf::TextStyle::CENTRE,
                                        .colour = 0xFFFF8060u});
}

// Loads the movie on the first call only; stopMovie keeps it, so playing again resumes the same
// instance with its values. The flags are set even when loading fails, and a later call then tries
// again. The argument is not used.
void VehiclePlayerHUD::playMovie(bool) {
    prepared_ = true;
    playing_ = true;
    if (!movie_) {
        ref_ptr<ScaleformMovieBase> definition =
            ScaleformHUD::loadDefinition(std::string("media:/") + kMovieFile, "the driver's HUD");
        if (definition) {
            // Fields and panels are set up before the values are reset and the movie is played, so
            // it does not come on screen without them.
            movie_ = definition->createInstance();
            addRaceFields();
            bindPanels();
            resetValues();
        }
    }
    if (movie_ && ScaleformModule::instance_)
        ScaleformModule::instance_->playMovie(movie_, viewport_, ScaleformModule::STAGE_HUD);
}

// Only takes the movie off the screen. update goes on writing the gauges and panels of a stopped
// movie, but leaves the lap, place and time texts alone while playing_ is false.
void VehiclePlayerHUD::stopMovie() {
    playing_ = false;
    if (movie_ && ScaleformModule::instance_) ScaleformModule::instance_->removeMovie(movie_);
}

// Writes the text only when it differs from the caller's remembered copy, which must belong to
// that path alone. Needs a movie. These writes bypass invoke and so do not appear in the record.
void VehiclePlayerHUD::sendText(const char* path, const std::string& text, std::string& sent) {
    if (text == sent) return;
    sent = text;
    movie_->setText(path, text);
}

void VehiclePlayerHUD::setVisible(bool visible) {
    visible_ = visible;
    // Written whether or not the movie is hidden: it is what shows or hides it.
    if (movie_) movie_->setNumber(kVisible, visible ? 1 : 0);
    // Recorded directly, since invoke would also try to call the movie, where this is a variable
    // to set and not a function.
    record(kVisible, {visible});
    if (movie_) movie_->setHidden(!visible);
}

// Drops the waiting lines too; otherwise the next one would bring the box back up. Unlike
// showNextBoxLine, which only moves on, this ends the whole run of messages.
void VehiclePlayerHUD::hideMessageBox() {
    message_box_until_.reset();
    pending_box_lines_.clear();
    box_line_.clear();
    if (movie_) movie_->setNumber(kMessageBoxVisible, 0);
    record(kMessageBoxVisible, {0});
}

// Returns whether the movie took the call. False covers three cases: the message was throttled,
// the movie was hidden or absent, or it did not accept the call. A throttled message leaves
// nothing behind, neither in the record nor in the box.
bool VehiclePlayerHUD::sendMessage(const std::string& name, std::vector<Argument> args) {
    // Only a movie on show counts a throttled message as sent: a hidden HUD drops it and leaves the time.
    if (sendsToMovie() && !throttle(name)) return false;
    // Invoked even when nothing is on show, because invoke also keeps the record.
    const bool taken = invoke(kMessagePrefix + name, args);
    // Sent every frame while they last: journaled as the prompt comes and goes, the countdown not at all.
    const bool promptChanged =
        name == "press_key_to_respawn" && (argumentText(args, 0) == "true") != respawn_prompt_shown_;
    const bool everyFrame = name == "respawn_notification" || (name == "press_key_to_respawn" && !promptChanged);
    if (sendsToMovie() && !everyFrame) journalMessage(name, args);
    showInMessageBox(name, args);
    return taken;
}

// Draws red text over the screen in place of a message the movie did not take. A function set on
// the HUD replaces the renderer; with neither, nothing is drawn.
void VehiclePlayerHUD::drawFallback(float x, float y, unsigned size, const std::string& text) {
    const RGBA_float red(1.0f, 0.0f, 0.0f, 1.0f);
    if (fallback_text_) {
        fallback_text_(x, y, size, red, text);
        return;
    }
    if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer())
        renderer->drawText2D(x, y, size, red, text, std::string());
}

void VehiclePlayerHUD::hudSendShieldActivated() { sendMessage("shield_activated"); }
void VehiclePlayerHUD::hudSendShieldDepleted() { sendMessage("shield_depleted"); }
void VehiclePlayerHUD::hudSendTurretUpgrade(const std::string& weaponName) {
    sendMessage("turret_upgrade", {weaponName});
}
void VehiclePlayerHUD::hudSendOpponentsTurretsDowngraded() { sendMessage("opponents_turrets_downgraded"); }
void VehiclePlayerHUD::hudSendTurretAmmoAdded(const std::string& weaponName, int amount) {
    sendMessage("turret_ammo_added", {weaponName, amount});
}
// The team flag goes to the movie as one of two relation values rather than as a bool. The
// position of each argument is part of the message, here and in the other kill messages, so the
// order must not change.
void VehiclePlayerHUD::hudSendPlayerKilledSelf(const std::string& killer, int slot, bool sameTeam, int weapon) {
    sendMessage("player_killed_self", {killer, slot, sameTeam ? kSameTeam : kOtherTeam, weapon});
}
void VehiclePlayerHUD::hudSendPlayerKilledByShooter(const std::string& victim, int slot, bool sameTeam, bool flag) {
    sendMessage("player_killed_by_shooter", {victim, slot, sameTeam ? kSameTeam : kOtherTeam, flag});
}
void VehiclePlayerHUD::hudSendPlayerKilledByRicochet(const std::string& victim, int slot, bool sameTeam) {
    sendMessage("player_killed_by_ricochet", {victim, slot, sameTeam ? kSameTeam : kOtherTeam});
}
void VehiclePlayerHUD::hudSendPlayerKilledOther(const std::string& victim, int slot, bool sameTeam,
                                                bool windshieldHit) {
    sendMessage("player_killed_other", {victim, slot, sameTeam ? kSameTeam : kOtherTeam, windshieldHit});
}
void VehiclePlayerHUD::hudSendFriendlyFire() { sendMessage("friendly_fire"); }
void VehiclePlayerHUD::hudSendOutOfAngels() { sendMessage("out_of_angels"); }
void VehiclePlayerHUD::hudSendOutOfBarrels(bool ram) { sendMessage("out_of_barrels", {ram}); }
void VehiclePlayerHUD::hudSendOutOfTrack(const std::string& ownName) { sendMessage("out_of_track", {ownName}); }

// Does the steps of sendMessage itself, because that method returns false both for a throttled
// message and for one the movie refused. Only the second may draw the fallback; with sendMessage a
// held-back warning would be drawn over the screen as well.
void VehiclePlayerHUD::hudSendTrackWrongWay(const std::string& ownName) {
    if (!sendsToMovie()) {
        // With no movie on show the throttle is skipped inside sendMessage, so the call is just
        // recorded and the interval does not start.
        sendMessage("track_wrong_way", {ownName});
        return;
    }
    if (!throttle("track_wrong_way")) return;
    const std::string path = std::string(kMessagePrefix) + "track_wrong_way";
    const std::vector<Argument> args{ownName};
    const bool taken = invoke(path, args);
    journalMessage("track_wrong_way", args);
    showInMessageBox("track_wrong_way", args);
    if (taken) return;
    // The fallback is placed at a fraction of the screen size. Without a renderer the size counts
    // as 0 and the text goes to the top of the coordinates at 0, 0, where only a set fallback
    // function can still receive it.
    const AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const float width = renderer ? static_cast<float>(renderer->getScreenWidth()) : 0.0f;
    const float height = renderer ? static_cast<float>(renderer->getScreenHeight()) : 0.0f;
    drawFallback(kWrongWayFallbackAt * width, kWrongWayFallbackAt * height, kWrongWayFallbackSize, path);
}

void VehiclePlayerHUD::hudSendRespawn() { sendMessage("respawn"); }
void VehiclePlayerHUD::hudSendVehicleWrecked(const std::string& ownName) { sendMessage("vehicle_wrecked", {ownName}); }
void VehiclePlayerHUD::hudSendShortcutOpen() { sendMessage("shortcut_open"); }
void VehiclePlayerHUD::hudSendNitroRefill() { sendMessage("nitro_refill"); }
void VehiclePlayerHUD::hudSendMissileLockOn() { sendMessage("missile_lock_on"); }
void VehiclePlayerHUD::hudSendAboutToBlowOther(const std::string& name, int slot, bool sameTeam) {
    sendMessage("about_to_blow_other", {name, slot, sameTeam ? kSameTeam : kOtherTeam});
}
void VehiclePlayerHUD::hudSendAboutToBlowSelf() { sendMessage("about_to_blow_self"); }
void VehiclePlayerHUD::hudSendTakesLead(const std::string& name, int slot, bool sameTeam) {
    sendMessage("takes_lead", {name, slot, sameTeam ? kSameTeam : kOtherTeam});
}

void VehiclePlayerHUD::hudSendLastLap() {
    // Read before sending, as the return value of sendMessage cannot tell a hidden HUD from a
    // movie that did not take the call.
    const bool shown = sendsToMovie();
    sendMessage("last_lap");
    // Only a HUD on show speaks: the computer's drivers have no movie, and
    // the sound manager is shared, so each of their last laps would be
    // announced to the player too; a hidden HUD drops its notifications.
    // While a line of the same priority plays, this one is dropped, not queued.
    if (!shown) return;
    // Noted before the sound manager is tested, so the list tells which announcements were asked
    // for even where there is no sound.
    voice_overs_.push_back(kLastLapVoiceOver);
    if (sound_manager_)
        sound_manager_->startVoiceOver(kLastLapVoiceOver, 2, false, false, true, false, 0.0f, false,
                                       sound::VoicOverDefinition());
}

// The prompt comes one second after the limit, and strictly after it: with a limit of 3, an
// elapsed time of 4 still gives "rezTime: 4", while 4.5 gives the prompt. The classic locale keeps
// the decimal point whatever the global locale is.
std::string VehiclePlayerHUD::respawnFallbackText(float elapsed, float limit) {
    if (elapsed > limit + 1.0f) return kRespawnPromptText;
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << "rezTime: " << elapsed;
    return text.str();
}

// Null pointers count as 0. The movie is told the limit plus one second, the same moment at which
// respawnFallbackText changes over: a limit of 3 is sent as 4.
void VehiclePlayerHUD::hudSendRespawnNotification(const float* elapsed, const float* limit) {
    // Read once: the player's floats go on changing while the frame runs.
    const float seconds = elapsed ? *elapsed : 0.0f;
    const float minimum = limit ? *limit : 0.0f;
    const bool shown = sendsToMovie();
    // A hidden or absent movie ends here too, so a computer's driver does not draw text on the
    // player's screen.
    if (sendMessage("respawn_notification", {seconds, minimum + 1.0f}) || !shown) return;
    drawFallback(kFallbackX, kFallbackY, kFallbackSize, respawnFallbackText(seconds, minimum));
}

void VehiclePlayerHUD::hudSendPlayerDisconnect(const std::string& name, int slot) {
    sendMessage("player_disconnect", {name, slot});
}
void VehiclePlayerHUD::hudSendPlayerLeveledUp(const std::string& ownName, int slot, int level, int newClass) {
    sendMessage("player_leveled_up", {ownName, slot, level, newClass});
}

// When a movie on show does not take the message, the plain text goes out as a small message
// instead. That second call uses invoke directly, so the message box does not get a second line
// beside the one sendMessage put there.
void VehiclePlayerHUD::hudSendPlayerShieldProtected(int kind, float factor, int absorbed) {
    const bool shown = sendsToMovie();
    if (sendMessage("player_shield_protected", {kind, factor, absorbed}) || !shown) return;
    invoke(kSmallMessage, {kShieldedText});
}

void VehiclePlayerHUD::hudSendPlayerCleanLap(int xp) { sendMessage("player_clean_lap", {xp}); }
void VehiclePlayerHUD::hudSendDrift(int points) { sendMessage("drift", {points}); }

// Draws the message's own path as fallback text, and only while the prompt is offered; withdrawing
// it needs no text, since the fallback is drawn anew on each call.
void VehiclePlayerHUD::hudSendPressKeyToRespawn(bool stuck) {
    const bool shown = sendsToMovie();
    const bool taken = sendMessage("press_key_to_respawn", {stuck});
    if (shown && !taken && stuck)
        drawFallback(kFallbackX, kFallbackY, kFallbackSize, std::string(kMessagePrefix) + "press_key_to_respawn");
}

// Passes on changes only, so it can be called every frame with the current state.
// hudSendPressKeyToRespawn sends without this test, and a direct call there does not update the
// flag kept here.
void VehiclePlayerHUD::showPressKeyToRespawn(bool shown) {
    if (shown == press_key_to_respawn_) return;
    press_key_to_respawn_ = shown;
    hudSendPressKeyToRespawn(shown);
}

// Alerts go straight to invoke: they are recorded, but neither throttled nor journaled, and they
// do not enter the message box.
void VehiclePlayerHUD::hudAlert(const std::string& text) { invoke(kAlert, {text}); }
void VehiclePlayerHUD::hudAlertCalloutReply(const std::string& name, bool affirmative) {
    hudAlert(name + (affirmative ? kAffirmativeSuffix : kNegativeSuffix));
}
void VehiclePlayerHUD::hudAlertShooterNeedsWeapons() { hudAlert(kShooterNeedsWeaponsText); }
void VehiclePlayerHUD::hudAlertTakeShortcut() { hudAlert(kTakeShortcutText); }
void VehiclePlayerHUD::hudAlertHealthBonus() { hudAlert(kHealthBonusText); }

void VehiclePlayerHUD::hudShowPlayerCommunication(bool shown, int selection) {
    invoke(kCommunication, {shown, selection});
}

// The small messages are worded here and sent as finished text, so the movie and the message box
// show the same words.
void VehiclePlayerHUD::hudSmallMessageUseShield(const std::string& key) {
    sendMessage("small_message", {"Press " + key + " to use the Shield"});
}
void VehiclePlayerHUD::hudSmallMessageShieldState(bool up) {
    sendMessage("small_message", {up ? "Shield Up" : "Shield Down"});
}
void VehiclePlayerHUD::hudSmallMessageShieldRecharged() { sendMessage("small_message", {"Shield Recharged"}); }

void VehiclePlayerHUD::hudSetRaceEndCountdown(int seconds) { invoke(kRaceEndCountdown, {seconds}); }

// Computed in double and logged with three decimals, while speedKmh cuts to whole kilometres per
// hour. A velocity of 10.2 m/s shows as 36 on the dial, and the log line keeps the part that was
// cut off.
void VehiclePlayerHUD::logCarSpeed(const Point3D& velocity) const {
    // The car's own speed beside the engine's frame, so the run's pictures of the dial can be read against it.
    if (!engine_clock_.engineRunning()) return;
    const double metres =
        std::sqrt(static_cast<double>(velocity.x) * velocity.x + static_cast<double>(velocity.y) * velocity.y +
                  static_cast<double>(velocity.z) * velocity.z);
    char line[96];
    std::snprintf(line, sizeof line, "VehiclePlayerHUD: car speed %.3f m/s at frame %u", metres,
                  static_cast<unsigned>(engine_clock_.frame().number));
    LOG_DEBUG(Log::GAMEPLAY, line);
}

// One frame of the HUD. The race time and the update count are taken even without a movie or
// driver, since journalMessage stamps its lines with that time. The gauges and panels need a human
// driver with a vehicle; the lap, place and time texts need a playing movie and a race.
void VehiclePlayerHUD::update(KestruneVehiclePlayer* driver, double raceTime) {
    last_race_time_ = raceTime;
    ++updates_;
    if (!movie_ || !driver) return;
    // Filled only when a human's gauges were written to a movie that is not hidden, so the journal
    // line at the end reports what could be seen.
    std::optional<Gauges> shown;
    // Expired lines are taken down before new values are read. This is where waiting lines get
    // their turn, so without updates the queue stands still.
    if (message_box_until_ && now() >= *message_box_until_) showNextBoxLine();
    if (driver->getControllerType() == GamePlayerDescription::CT_HUMAN && driver->getVehicle()) {
        KestruneCar* car = driver->getVehicle().get();
        const int shieldPercent = percent(car->getElectricShieldPercentage());
        const int health = car->getHealthAsPercentage();
        // Called each frame, so the lights follow nitro, shield and health without any event
        // having to be sent.
        applyLighting(lightingFor(car->getNitroFactor(), car->getShieldEnabled(), health));
        const Point3D velocity = car->getLinearVelocity();
        const int speed = speedKmh(velocity);
        logCarSpeed(velocity);
        const int nitro = percent(car->getCurrentNitroLoad());
        // The plasma shield is the one the driver spends loads on; the electric one has a value of its own.
        const int plasma = percent(car->getPlasmaShieldPercentage());
        const int barrelRoll = driver->getBarrelRollReloadingPercentage();
        movie_->setNumber(kSpeed, speed);
        movie_->setNumber(kHealth, health);
        movie_->setNumber(kShield, plasma);
        movie_->setNumber(kElectricShield, shieldPercent);
        movie_->setNumber(kNitro, nitro);
        movie_->setNumber(kAngelFire, driver->getAvailableAngleFire());
        movie_->setNumber(kAngelFireLoad, driver->getAngleFireReloadingPercentage());
        movie_->setNumber(kPlasmaShield, driver->getAvailablePlasmaShieldLoads());
        // The second argument tells the movie whether the car's side hop is the ramming kind.
        movie_->invoke(kBarrelRollCooldown, barrelRoll, car->getSideHopType() == KestruneCar::RAMM_BOCK);
        showGauges(health, plasma, nitro, speed, barrelRoll);
        if (!movie_->isHidden())
            shown = Gauges{speed,
                           health,
                           plasma,
                           nitro,
                           driver->getAvailableAngleFire(),
                           driver->getAvailablePlasmaShieldLoads(),
                           barrelRoll};
        // Done once, in the first frame that has a human driver with a vehicle, as the panels need
        // the driver's team. The rows, laps and comrade values below change during the race and
        // are sent every frame.
        if (!team_set_up_) {
            setupTeamRanking(driver);
            setTeamLogo(driver);
            team_set_up_ = true;
        }
        updateTeamRows(driver, raceTime);
        updateLapInfo(driver);
        updateComradeInfo(driver);
        if (!welcome_sent_) {
            welcome_sent_ = true;
            KestrunePlayerManager* players = driver->getKestrunePlayerManager();
            const ref_ptr<GamePlayer> partner = players ? players->getPlayerPartner(driver) : nullptr;
            // The welcome names the partner; a driver without one is shown by their own name.
            const GamePlayer* named = partner ? partner.get() : driver;
            const std::string name = named->getPlayerName();
            // Slots are two per team, counted from 0: team 3 gives slot 6.
            const int slot = static_cast<int>(named->getTeam()) * 2;
            // Sent into a hidden movie too, as the per-frame values are.
            record(kWelcome, {name, slot});
            movie_->invoke(kWelcome, name, slot);
            showInMessageBox("welcome_driver", {name});
        }
    }
    if (!playing_) return;
    TarviskRaceTrackManager* race = driver->getRaceTrackManager();
    if (!race) return;
    const int laps = race->getNumLaps();
    if (laps > 0) {
        // The lap being driven is one more than the laps done. The clamp keeps the finish right:
        // with 3 of 3 laps done the text stays "Lap 3/3" rather than showing a fourth.
        const int lap = std::clamp(driver->getLapsDone() + 1, 1, laps);
        sendText(kLapText, "Lap " + std::to_string(lap) + "/" + std::to_string(laps), lap_sent_);
    }
    // A place of 0 or below is not shown, and the last text stays.
    const int place = race->getRacePositionOfVehiclePlayer(driver);
    if (place > 0) sendText(kPositionText, "Position " + std::to_string(place), position_sent_);
    // The text is sent only when it changes.
    sendText(kTimeText, clockText(raceTime), time_sent_);
    // Comes last because the line quotes the lap, place and time texts just sent.
    if (shown) journalGauges(*shown, raceTime);
}

void VehiclePlayerHUD::journalGauges(const Gauges& gauges, double raceTime) {
    // Written as a negated comparison so that a NaN time returns here as well, before it could
    // reach the cast below.
    if (!(raceTime >= next_journal_second_)) return;
    // A long frame passes whole seconds at once: one line, stamped with the last second passed.
    const int second = static_cast<int>(std::min(std::floor(raceTime), 1e6));
    next_journal_second_ = second + 1;
    char line[256];
    std::snprintf(
        line, sizeof line,
        "VehiclePlayerHUD: viewport %d shows at %d s: speed %d health %d shield %d nitro %d angel fire %d plasma "
        "shield %d barrel roll %d | %s | %s | %s",
        viewport_, second, gauges.speed, gauges.health, gauges.shield, gauges.nitro, gauges.angelFire,
        gauges.plasmaShield, gauges.barrelRoll, lap_sent_.c_str(), position_sent_.c_str(), time_sent_.c_str());
    LOG_INFO(Log::GAMEPLAY, line);
}

// Writes one line such as a call with its arguments parted by commas. The time is that of the
// latest update, so a message sent between two frames carries the earlier frame's time.
void VehiclePlayerHUD::journalMessage(const std::string& name, const std::vector<Argument>& args) const {
    // Names come from peers: plain, capped text.
    std::string line =
        "VehiclePlayerHUD: viewport " + std::to_string(viewport_) + " calls " + kMessagePrefix + name + "(";
    for (size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + menuargs::peerText(args[i].text_);
    char at[64];
    std::snprintf(at, sizeof at, ") at race time %.2f s", last_race_time_);
    LOG_INFO(Log::GAMEPLAY, line + at);
}

void VehiclePlayerHUD::setupTeamRanking(KestruneVehiclePlayer* driver) {
    KestrunePlayerManager* players = driver ? driver->getKestrunePlayerManager() : nullptr;
    if (!team_ranking_ || !players) return;
    team_panels::sendTeamList(*team_ranking_, *players, driver->getTeam());
}

// Avatar numbers are two per team, counted from 1: team 3 has 7 for the driver and 8 for the
// shooter. A team without a shooter sends -1 for the comrade.
void VehiclePlayerHUD::setTeamLogo(KestruneVehiclePlayer* driver) {
    if (!team_info_ || !driver) return;
    const int team = driver->getTeam();
    KestrunePlayerManager* players = driver->getKestrunePlayerManager();
    const bool shooter = players && players->getTurretPlayerForTeam(team);
    team_info_->setMemberNumber("player_avatar_id", team * 2 + 1);
    team_info_->setMemberNumber("comrade_avatar_id", shooter ? team * 2 + 2 : -1);
    team_info_->invoke("set_team_logo", static_cast<double>(team),
                       static_cast<double>(driver->getPlayerDesc().reserved_short));
}

// The panel is given its rows first; the texts that call returns are then set as an array on the
// movie, so both show the same rows. The movie needs no test, since a ranking panel can only have
// come from it.
void VehiclePlayerHUD::updateTeamRows(KestruneVehiclePlayer* driver, double totalRaceTime) {
    TarviskRaceTrackManager* race = driver ? driver->getRaceTrackManager() : nullptr;
    if (!team_ranking_ || !race) return;
    std::vector<ScaleformValue> rows;
    for (const std::string& text : team_panels::sendTeamRows(*team_ranking_, *race, totalRaceTime, driver))
        rows.push_back(ScaleformValue::ofText(text));
    movie_->setScriptArray(kRankingRows, rows);
}

// Without a race the number of laps goes out as 0. The lap driven is again the laps done plus one.
void VehiclePlayerHUD::updateLapInfo(KestruneVehiclePlayer* driver) {
    if (!lap_info_ || !driver) return;
    TarviskRaceTrackManager* race = driver->getRaceTrackManager();
    lap_info_->invoke("set_lap_info", static_cast<double>(driver->getLapsDone() + 1),
                      static_cast<double>(race ? race->getNumLaps() : 0));
}

// Shows the driver what the team's shooter has: ammunition per weapon family, kills and the weapon
// in use. Without a shooter the panel keeps its last values.
void VehiclePlayerHUD::updateComradeInfo(KestruneVehiclePlayer* driver) {
    KestrunePlayerManager* players = driver ? driver->getKestrunePlayerManager() : nullptr;
    if (!comrade_information_ || !players) return;
    const ref_ptr<GamePlayer> found = players->getTurretPlayerForTeam(driver->getTeam());
    // The cast gives null both when no player was found and when the one found is of another type,
    // so one test covers both.
    auto* shooter = dynamic_cast<KestruneTurretGamePlayer*>(found.get());
    if (!shooter) return;
    // Finds the weapon the shooter has of a family and returns its count, also handing back the
    // weapon's number. A family without a weapon counts as 0, which is shown as a number, unlike
    // an unlimited count.
    auto ammo = [&](WeaponID family, WeaponID& weapon) {
        weapon = shooter->getAvailableWeaponOfWeaponType(family);
        return weapon == wID_INVALID ? 0 : shooter->getAvailableAmmoForWeaponId(weapon, 0);
    };
    WeaponID gatling, rocket, sniper;
    const int gatlingAmmo = ammo(wID_GATLING_T1, gatling);
    const int rocketAmmo = ammo(wID_ROCKET_LAUNCHER_T1, rocket);
    const int sniperAmmo = ammo(wID_SNIPER_T1, sniper);
    // A weapon without a count (-1: unlimited) shows no number rather than "-1".
    auto setAmmo = [this](const char* member, int count) {
        if (count < 0)
            comrade_information_->setMemberText(member, "");
        else
            comrade_information_->setMemberNumber(member, count);
    };
    setAmmo("missile_ammo", rocketAmmo);
    setAmmo("burst_ammo", gatlingAmmo);
    setAmmo("sniper_ammo", sniperAmmo);
    comrade_information_->setMemberNumber("kill_count", shooter->getNumKills());
    // Three sources in rising priority: the sniper weapon found above is the starting value, the
    // weapon on the current turret replaces it, and an ammunition id other than 0 overrides both.
    int weapon = sniper;
    if (const ref_ptr<Turret>& turret = shooter->getCurrentTurret())
        if (const WeaponType* type = turret->getWeaponType()) weapon = type->getWeaponID();
    if (shooter->getCurrentWeaponAmmoId() != 0) weapon = 9;
    comrade_information_->setMemberNumber("weapon_id", weapon);
}

// Times below zero, as before the start, show as the clock at zero.
std::string VehiclePlayerHUD::clockText(double raceTime) {
    return formatRaceTime(static_cast<float>(std::max(raceTime, 0.0)));
}

// Counts over the kept calls only: those already dropped from the full record are missing, so in a
// long race the number can fall.
size_t VehiclePlayerHUD::count(const std::string& method) const {
    size_t n = 0;
    for (const SentInvoke& s : sent_) n += s.method_ == method ? 1 : 0;
    return n;
}

// Searches from the newest back. The pointer leads into the record itself and is good only while
// that entry is kept, so it should be read at once and not stored; null means no kept call has
// that name.
const VehiclePlayerHUD::SentInvoke* VehiclePlayerHUD::last(const std::string& method) const {
    for (auto it = sent_.rbegin(); it != sent_.rend(); ++it)
        if (it->method_ == method) return &*it;
    return nullptr;
}

void VehiclePlayerHUD::record(const std::string& method, const std::vector<Argument>& args) {
    SentInvoke sent{method, {}};
    for (const Argument& a : args) {
        // Arguments beyond the maximum are cut here just as invoke cuts them, so the record
        // matches what the movie could be given.
        if (sent.args_.size() == kMaxArguments) break;
        sent.args_.push_back(a.text_);
    }
    // Makes room before adding, so the record does not exceed its limit.
    if (sent_.size() >= kMaxRecorded) sent_.pop_front();
    sent_.push_back(std::move(sent));
}

// The way to the movie for messages and alerts. Returns false when nothing is on show, otherwise
// the movie's own answer, which the callers use to decide on a fallback.
bool VehiclePlayerHUD::invoke(const std::string& method, const std::vector<Argument>& args) {
    // The movie call below passes a fixed number of values, so the unused places go along as
    // default arguments. kMaxArguments and that list must be changed together.
    std::array<ScaleformArgument, kMaxArguments> values;
    size_t n = 0;
    for (const Argument& a : args) {
        if (n == kMaxArguments) break;
        values[n++] = a.value_;
    }
    // Recorded before the test for a movie on show, so a dropped call is kept as well.
    record(method, args);
    // A hidden HUD drops what it is told; the record still keeps it.
    if (!sendsToMovie()) return false;
    return movie_->invoke(method, values[0], values[1], values[2], values[3], values[4], values[5], values[6],
                          values[7], values[8], values[9], values[10], values[11], values[12], values[13], values[14],
                          values[15], values[16]);
}
