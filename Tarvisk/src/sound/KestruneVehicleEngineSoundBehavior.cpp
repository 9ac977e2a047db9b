/*
 * Plays a car's engine on a single event and, for controller type 0, a second event when the gear
 * changes. The constructor reads the tuning file into values_, resolves the event definitions from
 * it and claims the sound group. After that, trigger runs the gear shift, feeds the car's state
 * through model_, writes the model's outputs to the event's parameters and then places both events
 * in the world. FMOD can take an event instance back between two triggers, so the pointer in
 * engine_definition_ is probed before use and modelStep fetches another when it has gone stale.
 * stopSound clears the model and the remembered position, so the next trigger starts afresh.
 */
#include "Tarvisk/sound/KestruneVehicleEngineSoundBehavior.h"

#include <fmod_event.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "Audio/AudioEngine.h"
#include "Audio/FMODEventPropertyManager.h"
#include "Audio/SoundTools.h"
#include "Input/InputEngine.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/TextConsole.h"
#include "Tarvisk/sound/SoundLogic.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"

namespace sound {
namespace {
constexpr const char* kAiEngineCategory = "AIVehicleEngine";
constexpr int kDopplerProperty = 23;
constexpr int kModeProperty = 14;
constexpr int kVehicleEngineSoundBehaviorMode3D = 16;
// The constructor looks this command up to learn whether the console is already linked, so it has
// to be one of the commands linked there.
constexpr const char* kAiDebugCommand = "sound: visLoadAndRpmAI";

// The function object is a static shared by all engine sounds; setEventNamePicker swaps it through
// the returned reference.
std::function<size_t(size_t)>& picker() {
    // A fixed sequence: the same cars pick the same engines from run to run.
    static std::function<size_t(size_t)> pick = [](size_t n) {
        // The state must start non-zero: a xorshift turns zero into zero, and every pick would
        // then be index 0.
        static uint32_t state = 2463534242u;
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Gives an index from 0 to n - 1, so n must be at least 1; a remainder by zero is
        // undefined.
        return static_cast<size_t>(state % n);
    };
    return pick;
}

int& consoleLinks() {
    static int links = 0;
    return links;
}

// Null while no SoundTools exists. The constructor and the settings code test for that; the
// trigger path uses the result directly and relies on the base triggerSound, which returns before
// trigger when FMOD is not running.
SoundTools* vehicleEngineSoundBehaviorTools() { return SoundTools::hasInstance() ? &SoundTools::instance() : nullptr; }

// The sound tools' own frame time wins when it is positive; otherwise the engine's is used, and 0
// when there is no engine either.
float vehicleEngineSoundBehaviorFrameTimeMs() {
    if (SoundTools* t = vehicleEngineSoundBehaviorTools(); t && t->getFrameTimeMs() > 0.0f) return t->getFrameTimeMs();
    GameEngine* engine = GameEngine::getGameEngine();
    return engine ? engine->getCurrentFrameTime() : 0.0f;
}
}  // namespace

// Takes effect for settings read from now on; engines already made keep the event they chose. An
// empty function must not be passed, since calling it throws.
void KestruneVehicleEngineSoundBehavior::setEventNamePicker(std::function<size_t(size_t)> pick) {
    picker() = std::move(pick);
}

int KestruneVehicleEngineSoundBehavior::getConsoleLinks() { return consoleLinks(); }

KestruneVehicleEngineSoundBehavior::KestruneVehicleEngineSoundBehavior(const std::string& groupPath,
                                                                       const std::string& eventName,
                                                                       int32_t controllerType,
                                                                       const std::string& settingsPath, bool prototype)
    : KestruneVehicleSoundBehavior("KestruneVehicleEngineSoundBehavior", groupPath, controllerType, prototype),
      settings_path_(settingsPath) {
    // These two values come first because the settings readers fill values_ on top of them. With a
    // settings version that has no reader they remain the event that is played.
    values_.group_path = groupPath;
    values_.event_name = eventName;
    // A prototype only carries the names that clone() needs. It claims no group, which is why the
    // destructor tests the same flag before it releases one.
    if (prototype) return;
    debug_chart_ = std::make_unique<DebugChartBoard>(1.0f, 500.0f, 400.0f, 200.0f, 10.0f);
    // Must run before the rest: the gear shift names, rpm_max and the group path used below all
    // come out of values_.
    loadEngineSettings();
    if (controller_type_ == 0 && vehicleEngineSoundBehaviorTools())
        vehicleEngineSoundBehaviorTools()->getFMODEventDefinition(
            gear_shift_definition_, values_.gear_shift_group, values_.gear_shift_event, true,
            "sound::KestruneVehicleEngineSoundBehavior::KestruneVehicleEngineSoundBehavior", "default", 0);
    // A maximum of zero is replaced by the top of the event's rpm range: a range of 0 to 8000
    // gives 8000. This covers the time before the first trigger, as modelStep reads the range
    // again from the instance it plays on.
    if (values_.rpm_max == 0.0f) {
        const auto it = engine_definition_.parameter_indices_.find("rpm");
        if (it != engine_definition_.parameter_indices_.end() && vehicleEngineSoundBehaviorTools()) {
            float low = 0.0f, high = 0.0f;
            FMOD::EventParameter* p = vehicleEngineSoundBehaviorTools()->getSingleParameterByIndex(
                engine_definition_.event_, it->second, true);
            if (p && p->getRange(&low, &high) == FMOD_OK) values_.rpm_max = high;
        }
    }
    // The commands are the console's, not the car's: every engine sound toggles through the same actions, so
    // they are linked once per console, by the first engine sound made while it exists.
    std::string arguments;
    // The name is compared below as well as the pointer, so a lookup that returns some other
    // command does not count as linked.
    const ConsoleCommand* linked =
        TextConsole::getInstance() ? TextConsole::getInstance()->getCommandByName(kAiDebugCommand, arguments) : nullptr;
    if (TextConsole* console = TextConsole::getInstance(); console && (!linked || linked->name != kAiDebugCommand)) {
        ++consoleLinks();
        console->linkCommandToAction("sound: visLoadAndRpm", "visLoadAndRpm", "draw debug graph load and rpm",
                                     Delegate(), false);
        console->linkCommandToAction(kAiDebugCommand, "visLoadAndRpmAI", "draw debug graph load and rpm for ai",
                                     Delegate(), false);
    }
    // Claimed under values_.group_path, not group_path_, because the settings readers work on the
    // former. The destructor releases the same string, so it must not change during the object's
    // life, or the claim and the release no longer match.
    if (controller_type_ != 2) VehicleSoundResources::useGroup(values_.group_path);
}

// The lock is held until the end, so the stop and the release of the group happen as one step.
// getMute serves only as a probe: it fails on a handle FMOD has taken back, and the muted value
// itself is ignored. The stop is immediate, as no one is left to follow a fading engine.
KestruneVehicleEngineSoundBehavior::~KestruneVehicleEngineSoundBehavior() {
    SoundToolsLockScope lock;
    bool muted = false;
    if (vehicleEngineSoundBehaviorTools() && vehicleEngineSoundBehaviorTools()->getFMODIsInitialized() &&
        engine_definition_.event_ && engine_definition_.event_->getMute(&muted) == FMOD_OK)
        engine_definition_.event_->stop(true);
    if (!is_prototype_ && controller_type_ != 2) VehicleSoundResources::releaseGroup(values_.group_path);
}

// The copy is an instance even when it is made from a prototype, so it reads the settings file and
// claims its group itself. A prototype has read no settings, so its event name is still the one it
// was given.
ref_ptr<TriggerSoundBehavior> KestruneVehicleEngineSoundBehavior::clone() {
    return new KestruneVehicleEngineSoundBehavior(group_path_, values_.event_name, controller_type_, settings_path_,
                                                  false);
}

void KestruneVehicleEngineSoundBehavior::loadEngineSettings() {
    // The prefixed path is stored back, so that saveDefaultEngineSettings writes to the place this
    // read looks in.
    settings_path_ = EngineSoundSettingsFile::withMediaPrefix(settings_path_);
    const bool read = EngineSoundSettingsFile::load(settings_path_, settings_);
    settings_.checkForInvalidKey(true);
    // A file that could not be read counts as version 1, and so does one without a version key.
    // The version 1 reader is therefore also the one that supplies the defaults.
    const int version = read ? settings_.getInt("version", 1) : 1;
    if (version == 1) {
        loadEngineSettingsFromFileV1(read);
    } else if (version == 2) {
        loadEngineSettingsFromFileV2(read);
    } else {
        // The engine still sounds, on the description's event with the default constants: a file from a newer
        // tool should not leave a car silent.
        outcome_ = EngineSoundSettingsFile::Outcome::OtherVersion;
        LOG_WARNING(Log::NO_NAME, "engine sound settings " + settings_path_ + " have version " +
                                      std::to_string(version) + ", not 1 or 2: the defaults are used");
        resolveEngineEvent("sound::KestruneVehicleEngineSoundBehavior::loadEngineSettings");
    }
}

void KestruneVehicleEngineSoundBehavior::loadEngineSettingsFromFileV1(bool read) {
    EngineSoundSettingsFile::readVersion1(settings_, controller_type_, values_, picker());
    ai_event_names_ = values_.ai_event_names;
    outcome_ = read ? EngineSoundSettingsFile::Outcome::Read : EngineSoundSettingsFile::Outcome::NotRead;
    resolveEngineEvent("sound::KestruneVehicleEngineSoundBehavior::loadEngineSettingsFromFileV1");
    // After a successful save the file is in the version 2 form, so the next engine made with this
    // path takes the other reader.
    if (!read) saveDefaultEngineSettings();
    settings_.checkForInvalidKey(false);
}

// The flag is unused because version 2 can only have come from a file that was read: an unread one
// is given version 1 above.
void KestruneVehicleEngineSoundBehavior::loadEngineSettingsFromFileV2(bool) {
    EngineSoundSettingsFile::readVersion2(settings_, controller_type_, values_, picker());
    ai_event_names_ = values_.ai_event_names;
    outcome_ = EngineSoundSettingsFile::Outcome::Read;
    resolveEngineEvent("sound::KestruneVehicleEngineSoundBehavior::loadEngineSettingsFromFileV2");
    settings_.checkForInvalidKey(false);
}

void KestruneVehicleEngineSoundBehavior::saveDefaultEngineSettings() {
    // Only a human player's car writes its tuning file; AI and network cars share theirs.
    if (controller_type_ != 0) return;
    values_.ai_event_names = ai_event_names_;
    settings_ = EngineSoundSettingsFile::makeVersion2(values_);
    ai_event_names_ = values_.ai_event_names;
    // A failed write only costs the file. The engine goes on with the values already in memory,
    // and the next human car without a file tries again.
    if (!settings_.save(settings_path_))
        LOG_WARNING(Log::NO_NAME, "the default engine sound settings cannot be written to " + settings_path_);
}

// Stops the old instance before its pointer is dropped, since nothing could stop it afterwards.
// The parameter indices belong to the definition, so they are read again as the last step; an
// index left from an earlier event could drive the wrong parameter.
void KestruneVehicleEngineSoundBehavior::resolveEngineEvent(const char* callerTag) {
    if (vehicleEngineSoundBehaviorTools()) {
        bool muted = false;
        if (engine_definition_.event_ && engine_definition_.event_->getMute(&muted) == FMOD_OK)
            engine_definition_.event_->stop(true);
        engine_definition_.event_ = nullptr;
        vehicleEngineSoundBehaviorTools()->getFMODEventDefinition(
            engine_definition_, values_.group_path, values_.event_name, true, callerTag, kAiEngineCategory, 0);
    }
    readParameterIndices();
}

void KestruneVehicleEngineSoundBehavior::stopSound(FMOD::Event* event) {
    // A zero position stands for "no earlier position". Without this reset, a car put back on the
    // track would get a velocity spanning the whole jump, and the Doppler effect would bend its
    // pitch for a frame.
    last_position_ = Point3D(0.0f, 0.0f, 0.0f);
    model_.restart();
    if (isValid(engine_definition_.event_)) engine_definition_.event_->stop(true);
    if (event) event->stop(true);
}

void KestruneVehicleEngineSoundBehavior::triggerSound(void* car, FMOD::Event* event) {
    // The base call ends in trigger(), which receives only the car's state, so the car itself is
    // passed to drawDebug through this member. It is cleared right after, so that no pointer to a
    // car outlives the call.
    debug_car_ = static_cast<KestruneCar*>(car);
    KestruneVehicleSoundBehavior::triggerSound(car, event);
    debug_car_ = nullptr;
}

void KestruneVehicleEngineSoundBehavior::trigger(const VehicleSoundState& car) {
    // Without a player the flag keeps its last value.
    if (car.has_player) start_sequence_ = car.playing_state == 1 || car.playing_state == 2;
    if (controller_type_ == 0) gearShiftStep(car);
    // Has to come before the event is read and placed below, because it may put another instance
    // into engine_definition_.
    modelStep(car);
    const Point3D position = car.actor_position;
    // The human car moves too: heard from the camera that chases it (whose own velocity the listener gets), an
    // engine left standing still would drop in pitch by the car's speed over the speed of sound.
    Point3D velocity(0.0f, 0.0f, 0.0f);
    // The velocity stays zero on the first trigger after creation or stopSound, when there is no
    // earlier position to measure from. Cars of other controller types are heard as standing
    // still.
    if ((controller_type_ == 0 || controller_type_ == 1) && last_position_.mag() != 0.0f)
        velocity = vehicleEngineSoundBehaviorTools()->calculateVelocity(position, last_position_);
    FMOD::Event* event = engine_definition_.event_;
    if (event && isValid(event)) {
        if (controller_type_ == 0) {
            // In playing state 3 the human car's Doppler effect is switched off; otherwise the
            // value read with the definition is put back, so the change does not stick.
            float doppler = car.playing_state == 3 ? 0.0f : engine_definition_.property_values_[4].f;
            event->setPropertyByIndex(kDopplerProperty, &doppler, false);
        }
        int mode = kVehicleEngineSoundBehaviorMode3D;
        event->setPropertyByIndex(kModeProperty, &mode, false);
    }
    vehicleEngineSoundBehaviorTools()->setEvent3DPositionAndVelocity(event, position, velocity);
    vehicleEngineSoundBehaviorTools()->setEvent3DPositionAndVelocity(gear_shift_definition_.event_, position, velocity);
    last_position_ = position;
}

// A shift under nitro or braking is put off, not dropped, because last_gear_ is left alone. With
// last_gear_ at 3, a change to gear 4 during a boost plays nothing; once nitro is 0 and the brake
// is free, the gears still differ and the sound plays. If the car is back in gear 3 by then,
// nothing is heard.
void KestruneVehicleEngineSoundBehavior::gearShiftStep(const VehicleSoundState& car) {
    if (car.nitro > 0.0f) return;
    if (car.gear == last_gear_ || car.brake != 0.0f) return;
    // Stored before the event is looked up, so an event that cannot be found costs one attempt for
    // each shift and not one on every trigger.
    last_gear_ = car.gear;
    FMOD_EventDefinition& d = gear_shift_definition_;
    static const std::string kTag("sound::KestruneVehicleEngineSoundBehavior::triggerGearShift");
    if (!findEvent(d, values_.gear_shift_group, values_.gear_shift_event, kTag)) return;
    if (!isValid(d.event_))
        d.event_ = vehicleEngineSoundBehaviorTools()->getSingleEventByIndex(d.group_, d.event_index_, 0, "", true);
    if (!d.event_) return;
    for (const auto& [key, value] : event_properties_) {
        // FMOD takes the value through a non-const pointer, so the map's const entry is copied
        // first.
        float v = value;
        d.event_->setPropertyByIndex(key, &v, true);
    }
    d.event_->start();
    ++gear_shifts_played_;
}

void KestruneVehicleEngineSoundBehavior::readParameterIndices() {
    // A name the event lacks gives -1, which parameterAt turns into null. An event without
    // "boost", for example, simply has no boost driven.
    const auto indexOf = [this](const char* name) {
        const auto it = engine_definition_.parameter_indices_.find(name);
        return it == engine_definition_.parameter_indices_.end() ? -1 : it->second;
    };
    rpm_index_ = indexOf("rpm");
    load_index_ = indexOf("load");
    boost_index_ = indexOf("boost");
    pitch_index_ = indexOf("pitch");
    // Forgetting the instance makes the next modelStep read the rpm range again, as the event may
    // now be another one.
    rpm_range_event_ = nullptr;
}

FMOD::EventParameter* KestruneVehicleEngineSoundBehavior::parameterAt(int index) const {
    return index >= 0 && vehicleEngineSoundBehaviorTools()
               ? vehicleEngineSoundBehaviorTools()->getSingleParameterByIndex(engine_definition_.event_, index, true)
               : nullptr;
}

void KestruneVehicleEngineSoundBehavior::setParameter(int index, float value) {
    if (FMOD::EventParameter* p = parameterAt(index)) p->setValue(value);
}

// Runs one step of the engine: find the event, make sure of an instance, start it, set its
// properties, step the model, write the outputs. Each early return leaves the model unstepped and
// outputs_ as the last full step left it.
void KestruneVehicleEngineSoundBehavior::modelStep(const VehicleSoundState& car) {
    GameEngine* engine = GameEngine::getGameEngine();
    if (InputEngine* input = engine ? engine->getInputEngine() : nullptr) {
        static const std::string kGraph("visLoadAndRpm"), kGraphAI("visLoadAndRpmAI");
        if (input->getAction(kGraph, true)) show_graph_ = !show_graph_;
        if (input->getAction(kGraphAI, true)) show_graph_ai_ = !show_graph_ai_;
    }
    // Drawn before the model steps, so the curves show the result of the previous trigger, and
    // they are still drawn when no instance can be had.
    if ((show_graph_ && controller_type_ == 0) || (show_graph_ai_ && controller_type_ != 0)) drawDebug(car);
    FMOD_EventDefinition& d = engine_definition_;
    static const std::string kTag("sound::KestruneVehicleEngineSoundBehavior::triggerRPMBasedModel");
    if (!findEvent(d, values_.group_path, values_.event_name, kTag)) return;
    bool muted = false;
    if (!d.event_ || d.event_->getMute(&muted) == FMOD_ERR_INVALID_HANDLE) {
        StealEvent result;
        // Asked for only when there is no instance or its handle is dead; a live one is kept. On
        // failure the old pointer stays in d, fails the same probe on the next trigger and leads
        // to another attempt.
        vehicleEngineSoundBehaviorTools()->getEventByIndexStealEventIfQuietest(
            d.group_, d.event_index_, car.actor_position, d.event_, result, d.streamed_);
        if (result.invalid_ || !result.event_) return;
        d.event_ = result.event_;
    }
    FMOD::Event* event = d.event_;
    // A wrecked car returns before start(), which would otherwise bring the engine back on this
    // same trigger.
    if (car.health <= 0.0f) {
        event->stop(false);
        return;
    }
    event->start();
    // Cars that are not the human's take their properties from the shared category, so they can be
    // tuned together; the human car uses the ones set on this behaviour.
    if (controller_type_ != 0) {
        AudioEngine* audio = engine ? engine->getAudioEngine() : nullptr;
        if (audio && audio->getFMODEventPropertyManager())
            audio->getFMODEventPropertyManager()->setCustomPropertiesForFMODEvent(kAiEngineCategory, event, true, d);
    } else {
        for (const auto& [key, value] : event_properties_) {
            float v = value;
            event->setPropertyByIndex(key, &v, true);
        }
    }
    // The event's own pitch is held at 0, which leaves pitch changes to the "pitch" parameter
    // below.
    event->setPitch(0.0f);
    // The range is the event's own: read once for each instance the engine plays on.
    if (event != rpm_range_event_) {
        // Comes before the model step, which works with values_.rpm_max. The instance is noted
        // first, so a failed read is not repeated for it and the earlier maximum stands.
        rpm_range_event_ = event;
        if (FMOD::EventParameter* rpm = vehicleEngineSoundBehaviorTools()->getSingleParameter(event, "rpm", true)) {
            float low = 0.0f, high = 0.0f;
            if (rpm->getRange(&low, &high) == FMOD_OK) values_.rpm_max = high;
        }
    }
    EngineSoundInputs in;
    in.nitro = car.nitro;
    in.engine_speed = car.engine_speed;
    in.engine_max = car.engine_max;
    in.gear = car.gear;
    in.num_gears = car.num_gears;
    in.motor_input = car.motor_input;
    in.motor_load = car.motor_load;
    in.rear_ground_time = car.ground_time[6];
    in.axle_ground_time = car.ground_time[7];
    in.forward_y = car.forward.y;
    in.frame_time_ms = vehicleEngineSoundBehaviorFrameTimeMs();
    in.average_fps = vehicleEngineSoundBehaviorTools()->getAverageFPS();
    in.start_sequence = start_sequence_;
    outputs_ = model_.step(in, values_);
    setParameter(rpm_index_, outputs_.rpm);
    // When the model gives no load, the parameter keeps the value from an earlier step.
    if (outputs_.load_set) setParameter(load_index_, outputs_.load);
    setParameter(boost_index_, outputs_.boost);
    if (FMOD::EventParameter* pitch = parameterAt(pitch_index_)) {
        // The seek speed goes first, so that the parameter moves to the new pitch at this step's
        // rate and not at the previous one's.
        pitch->setSeekSpeed(outputs_.seek_speed);
        pitch->setValue(outputs_.pitch);
    }
    logOncePerSecond(car);
}

std::string KestruneVehicleEngineSoundBehavior::gearText(int32_t gear) {
    // The gear number is the index, and the forward gears begin at 2: gear 4 reads "3rd". Anything
    // outside 0 to 6 gives "not".
    static const char* const kNames[] = {"rev", "---", "1st", "2nd", "3rd", "4th", "5th"};
    return gear >= 0 && gear < 7 ? kNames[gear] : "not";
}

std::vector<std::string> KestruneVehicleEngineSoundBehavior::debugText(const VehicleSoundState& state,
                                                                       KestruneCar* car) const {
    SoundTools* t = vehicleEngineSoundBehaviorTools();
    const std::string engineName = t ? t->getEventName(engine_definition_.event_) : std::string();
    const std::string shiftName = t ? t->getEventName(gear_shift_definition_.event_) : std::string();
    std::string audioPart = "not set";
    std::string settingsPath, audioSettings, soundXml;
    if (car) {
        for (const std::string& include : car->getVehicleSettingIncludes()) {
            std::string lower = include;
            // Only the lower-case copy is searched; the line shows the include as written, and the
            // last match wins. The unsigned char matters, because tolower is undefined for
            // negative values.
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (lower.find("audio") != std::string::npos) audioPart = include;
        }
        settingsPath = car->getSettingsPath();
        audioSettings = car->getVehicleAudioSettings();
        soundXml = car->getVehicleSoundXMLFilename();
    }
    char rpm[32];
    // Rounded up, not to the nearest: 3200.2 is shown as 3201.
    std::snprintf(rpm, sizeof rpm, "%.0f", std::ceil(static_cast<double>(state.engine_speed)));
    return {"Used Sound Setup: " + std::string(controller_type_ == 1 ? "CT_AI" : "CT_HUMAN") +
                " settings_path: " + settingsPath,
            group_path_ + " " + engineName + " - GEAR: " + gearText(state.gear) + " RPM: " + rpm +
                " gear_shift: " + shiftName,
            "audio_part: " + audioPart,
            "vehicle_audio_settings: " + audioSettings,
            "engine_settings_file: " + settings_path_,
            "used sound_behavior_xml: " + soundXml};
}

void KestruneVehicleEngineSoundBehavior::drawDebug(const VehicleSoundState& car) {
    GameEngine* engine = GameEngine::getGameEngine();
    if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer(); renderer && engine) {
        // Offsets from the middle of the screen: at 1920 by 1080 the text starts at 960 - 725 =
        // 235 and 540 - 210 = 330.
        const float x0 = -725.0f + static_cast<float>(engine->getSettings().resolution_width_ / 2);
        const float y0 = -210.0f + static_cast<float>(engine->getSettings().resolution_height_ / 2);
        // One offset for each of the six lines of debugText. A line added there needs an offset
        // here, or the loop reads past the end of the table.
        static const float kOffsets[] = {-20.0f, 0.0f, 25.0f, 45.0f, 65.0f, 85.0f};
        const std::vector<std::string> lines = debugText(car, debug_car_);
        const RGBA_float black(0.0f, 0.0f, 0.0f, 1.0f), white(1.0f, 1.0f, 1.0f, 1.0f);
        for (size_t i = 0; i < lines.size(); ++i) {
            const unsigned size = i < 2 ? 16 : 14;
            // The black copy, two units down and right, is drawn first so that the white text lies
            // over its own shadow.
            renderer->drawText2D(x0 + 2.0f, y0 + kOffsets[i] + 2.0f, size, black, lines[i], "");
            renderer->drawText2D(x0, y0 + kOffsets[i], size, white, lines[i], "");
        }
    }
    if (!debug_chart_) return;
    debug_engine_speed_ = car.engine_speed;
    debug_gear_ = static_cast<float>(model_.getGear());
    // The curves are set up at the first drawing, and their fixed scales keep the rpm_max,
    // engine_max and gear count of that moment.
    if (debug_chart_->getNumEntries() == 0) {
        debug_chart_->addTimedEntry("rpm", values_.rpm_max, RGBA_float(0, 1, 0, 1), ChartEntry::SCALE_FIXED, 3.0f);
        debug_chart_->addTimedEntry("load", 1.0f, RGBA_float(1, 1, 1, 1), ChartEntry::SCALE_FIXED, 3.0f);
        debug_chart_->addTimedEntry("internal_rpm", car.engine_max, RGBA_float(0, 1, 0, 1), ChartEntry::SCALE_FIXED,
                                    3.0f);
        debug_chart_->addTimedEntry("current_gear", static_cast<float>(car.num_gears), RGBA_float(0, 1, 1, 1),
                                    ChartEntry::SCALE_FIXED, 3.0f);
    }
    debug_chart_->manualUpdateEntry("rpm", model_.getRpm());
    debug_chart_->manualUpdateEntry("load", model_.getLoad());
    debug_chart_->manualUpdateEntry("internal_rpm", debug_engine_speed_);
    debug_chart_->manualUpdateEntry("current_gear", debug_gear_);
    debug_chart_->update(vehicleEngineSoundBehaviorFrameTimeMs());
    debug_chart_->drawDebugCurves();
}

void KestruneVehicleEngineSoundBehavior::logOncePerSecond(const VehicleSoundState& car) {
    // The human car's engine, once a second, for checking the mix against what the engine did.
    GameEngine* engine = GameEngine::getGameEngine();
    if (controller_type_ != 0 || !engine) return;
    const double now = SoundTools::soundSeconds();
    if (now < next_log_s_) return;
    // Counted from now and not from the previous due time, so a long pause is followed by one line
    // and not by a burst of them.
    next_log_s_ = now + 1.0;
    char line[160];
    std::snprintf(line, sizeof line, "engine sound at %.3f s: engine %.2f gear %d rpm %.1f load %.3f", now,
                  static_cast<double>(car.engine_speed), car.gear, static_cast<double>(outputs_.rpm),
                  static_cast<double>(outputs_.load));
    LOG_INFO(Log::GAMEPLAY, line);
}
}  // namespace sound
