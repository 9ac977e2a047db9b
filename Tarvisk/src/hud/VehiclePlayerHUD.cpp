#include "Tarvisk/hud/VehiclePlayerHUD.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "Core/Audio/src/SplitScreenSoundManager.h"
#include "Core/FileIO/ResourceEngine.h"
#include "GUI/src/ScaleformArgument.h"
#include "GUI/src/ScaleformModule.h"
#include "GUI/src/ScaleformMovieBase.h"
#include "GUI/src/ScaleformMovieInstance.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/hud/IngameRaceEndHUD.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"

namespace {
// Records beyond this are dropped oldest first, so a long race does not grow the record without bound.
constexpr size_t kMaxRecorded = 4096;

std::string formatNumber(float value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
    return text;
}
}  // namespace

VehiclePlayerHUD::Argument::Argument(int value) : value_(value), text_(std::to_string(value)) {}
VehiclePlayerHUD::Argument::Argument(float value) : value_(static_cast<double>(value)), text_(formatNumber(value)) {}
VehiclePlayerHUD::Argument::Argument(bool value) : value_(value), text_(value ? "true" : "false") {}
VehiclePlayerHUD::Argument::Argument(const std::string& value) : value_(value), text_(value) {}

VehiclePlayerHUD::VehiclePlayerHUD(int viewport, ref_ptr<ScaleformMovieInstance> movie)
    : viewport_(viewport), movie_(std::move(movie)) {
    addRaceFields();
}

VehiclePlayerHUD::~VehiclePlayerHUD() {
    if (movie_ && ScaleformModule::instance_) ScaleformModule::instance_->removeMovie(movie_);
}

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

void VehiclePlayerHUD::playMovie(bool) {
    prepared_ = true;
    playing_ = true;
    if (!movie_) {
        ResourceEngine* resources = ResourceEngine::getInstance();
        ref_ptr<ScaleformMovieBase> definition =
            resources ? resources->loadAs<ScaleformMovieBase>(std::string("media:/") + kMovieFile, true) : nullptr;
        if (definition) {
            movie_ = definition->createInstance();
            addRaceFields();
        }
    }
    if (movie_ && ScaleformModule::instance_)
        ScaleformModule::instance_->playMovie(movie_, viewport_, ScaleformModule::STAGE_HUD);
}

void VehiclePlayerHUD::stopMovie() {
    playing_ = false;
    if (movie_ && ScaleformModule::instance_) ScaleformModule::instance_->removeMovie(movie_);
}

void VehiclePlayerHUD::sendText(const char* path, const std::string& text, std::string& sent) {
    if (text == sent) return;
    sent = text;
    movie_->setText(path, text);
}

void VehiclePlayerHUD::setVisible(bool visible) {
    visible_ = visible;
    invoke(kVisible, {visible});
    if (movie_) movie_->setHidden(!visible);
}

void VehiclePlayerHUD::hideMessageBox() { invoke(kHideMessageBox, {}); }

void VehiclePlayerHUD::sendMessage(const std::string& name, std::initializer_list<Argument> args) {
    invoke(kMessagePrefix + name, args);
    // Only a HUD on show speaks: the computer's drivers have no movie, and
    // the sound manager is shared, so each of their last laps would be
    // announced to the player too; a hidden HUD drops its notifications.
    // While a line of the same priority plays, this one is dropped, not queued.
    if (name == "last_lap" && movie_ && !movie_->isHidden()) {
        voice_overs_.push_back(kLastLapVoiceOver);
        if (sound_manager_)
            sound_manager_->startVoiceOver(kLastLapVoiceOver, 2, false, false, true, false, 0.0f, false,
                                           sound::VoicOverDefinition());
    }
}

void VehiclePlayerHUD::showPressKeyToRespawn(bool shown) {
    if (shown == press_key_to_respawn_) return;
    press_key_to_respawn_ = shown;
    sendMessage("press_key_to_respawn", {shown});
}

void VehiclePlayerHUD::alert(const std::string& text) { invoke(kAlert, {text}); }

void VehiclePlayerHUD::showPlayerCommunication(bool visible, int selection) {
    invoke(kCommunication, {visible, selection});
}

void VehiclePlayerHUD::setRaceEndCountdown(int seconds) { invoke(kRaceEndCountdown, {seconds}); }

void VehiclePlayerHUD::update(KestruneVehiclePlayer* driver, double raceTime) {
    last_race_time_ = raceTime;
    ++updates_;
    if (!movie_ || !playing_ || !driver) return;
    TarviskRaceTrackManager* race = driver->getRaceTrackManager();
    if (!race) return;
    const int laps = race->getNumLaps();
    if (laps > 0) {
        const int lap = std::clamp(driver->getLapsDone() + 1, 1, laps);
        sendText(kLapText, "Lap " + std::to_string(lap) + "/" + std::to_string(laps), lap_sent_);
    }
    const int place = race->getRacePositionOfVehiclePlayer(driver);
    if (place > 0) sendText(kPositionText, "Position " + std::to_string(place), position_sent_);
    // The text is sent only when it changes.
    sendText(kTimeText, clockText(raceTime), time_sent_);
}

std::string VehiclePlayerHUD::clockText(double raceTime) {
    return formatRaceTime(static_cast<float>(std::max(raceTime, 0.0)));
}

size_t VehiclePlayerHUD::count(const std::string& method) const {
    size_t n = 0;
    for (const SentInvoke& s : sent_) n += s.method_ == method ? 1 : 0;
    return n;
}

const VehiclePlayerHUD::SentInvoke* VehiclePlayerHUD::last(const std::string& method) const {
    for (auto it = sent_.rbegin(); it != sent_.rend(); ++it)
        if (it->method_ == method) return &*it;
    return nullptr;
}

void VehiclePlayerHUD::invoke(const std::string& method, std::initializer_list<Argument> args) {
    SentInvoke sent{method, {}};
    std::array<ScaleformArgument, kMaxArguments> values;
    size_t n = 0;
    for (const Argument& a : args) {
        if (n == kMaxArguments) break;
        values[n++] = a.value_;
        sent.args_.push_back(a.text_);
    }
    if (movie_)
        movie_->invoke(method, values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7],
                       values[8], values[9], values[10], values[11], values[12], values[13], values[14], values[15],
                       values[16]);
    if (sent_.size() >= kMaxRecorded) sent_.pop_front();
    sent_.push_back(std::move(sent));
}
