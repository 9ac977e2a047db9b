/*
 * Switches named sound effects on and off, with fades between a neutral and a target value for
 * each parameter. An effect has one library unit per category, created bypassed from the settings
 * file or by addDSPEffectToEffecMap. A call to setDSPEffectBypass mainly notes a fade and its
 * start time; update then moves the parameters a step each frame and bypasses the units once a
 * fade-out ends. Times come from the frame clock in FMODSoundTools, so that clock must be set
 * before update runs.
 */
#include "Audio/FMODDSPEffectManager.h"

#include <algorithm>
#include <cmath>

#include "Audio/fmodex/FMODSoundTools.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/FrameTime.h"
#include "Kernel/Log.h"

namespace sound {
namespace {
const char* const kSettingsFile = "sound/dsp_effect_manager.settings";
const char* const kActiveEffects = "ACTIVE_DSP_EFFECTS";
constexpr double kFMODDSPEffectMsPerSecond = 1000.0;

// The position in this table is cast to FMOD_DSP_TYPE, so the order must match the library's enum:
// "FMOD_DSP_TYPE_LOWPASS" stands at index 3 and is created as type 3. An entry added in the middle
// would shift the types after it.
const char* const kTypeNames[] = {
    "FMOD_DSP_TYPE_UNKNOWN",        "FMOD_DSP_TYPE_MIXER",          "FMOD_DSP_TYPE_OSCILLATOR",
    "FMOD_DSP_TYPE_LOWPASS",        "FMOD_DSP_TYPE_ITLOWPASS",      "FMOD_DSP_TYPE_HIGHPASS",
    "FMOD_DSP_TYPE_ECHO",           "FMOD_DSP_TYPE_FLANGE",         "FMOD_DSP_TYPE_DISTORTION",
    "FMOD_DSP_TYPE_NORMALIZE",      "FMOD_DSP_TYPE_PARAMEQ",        "FMOD_DSP_TYPE_PITCHSHIFT",
    "FMOD_DSP_TYPE_CHORUS",         "FMOD_DSP_TYPE_VSTPLUGIN",      "FMOD_DSP_TYPE_WINAMPPLUGIN",
    "FMOD_DSP_TYPE_ITECHO",         "FMOD_DSP_TYPE_COMPRESSOR",     "FMOD_DSP_TYPE_SFXREVERB",
    "FMOD_DSP_TYPE_LOWPASS_SIMPLE", "FMOD_DSP_TYPE_DELAY",          "FMOD_DSP_TYPE_TREMOLO",
    "FMOD_DSP_TYPE_LADSPAPLUGIN",   "FMOD_DSP_TYPE_HIGHPASS_SIMPLE"};
}  // namespace

FMODDSPEffectManager::FMODDSPEffectManager() {
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kTypeNames)); ++i) dsp_types_[kTypeNames[i]] = i;
}

FMODDSPEffectManager::~FMODDSPEffectManager() { releaseFMODDspEffects(); }

// The time of the current frame, the same for all calls within it. Without the sound tools it is
// 0.
double FMODDSPEffectManager::nowMs() const {
    return FMODSoundTools::hasInstance() ? FMODSoundTools::instance().getFrameNowMs() : 0.0;
}

float FMODDSPEffectManager::frameTimeMs() const {
    const float frame = FMODSoundTools::hasInstance() ? FMODSoundTools::instance().getFrameTimeMs() : 0.0f;
    return clampFrameTimeMs(frame);
}

// Gives -1 for an unknown name. 0 is a valid table position, so callers must test for less than
// zero.
int32_t FMODDSPEffectManager::getDSPTypeValue(const std::string& typeName) const {
    auto it = dsp_types_.find(typeName);
    return it == dsp_types_.end() ? -1 : it->second;
}

// Can be called again to reload. The fades are dropped with the effects they refer to, so an old
// fade does not run on a newly loaded effect. The result is true even without a settings file.
bool FMODDSPEffectManager::init() {
    if (!effects_.empty()) {
        fade_out_.clear();
        fade_in_.clear();
        releaseFMODDspEffects();
    }
    loadFMODDspEffectManagerSettingsFromFile();
    return true;
}

// False means that the file could not be loaded. A block that is incomplete or inconsistent is
// skipped on its own, and the other effects still load.
bool FMODDSPEffectManager::loadFMODDspEffectManagerSettingsFromFile() {
    Settings file;
    // The effects are optional: a game without the file simply has none.
    if (!file.load(IO_MEDIA_PREFIX + kSettingsFile)) return false;
    Settings active;
    std::vector<std::string> names;
    // This list decides what is loaded: a block in the file that is not named here is ignored.
    if (file.get(kActiveEffects, active)) names = active.getStringArray("dsp");
    for (const std::string& name : names) {
        Settings block;
        if (!file.get(name, block)) continue;
        FMOD_DSPEffectDefinition definition;
        block.get("dsp_type", definition.dsp_type);
        if (definition.dsp_type.empty()) continue;
        definition.categories = block.getStringArray("category");
        if (definition.categories.empty()) continue;
        definition.param = block.getIndexedFloatList("param");
        definition.fade = block.getIndexedBoolList("fade");
        definition.neutral = block.getIndexedFloatList("default");
        // The three lists are parallel: entry i of each describes the library's parameter number
        // i. A shorter list would leave a parameter without a fade flag or a neutral value.
        if (definition.param.size() != definition.fade.size() || definition.param.size() != definition.neutral.size()) {
            LOG_WARNING(Log::NO_NAME, "DSP effect " + name + ": param, fade and default differ in length, skipped");
            continue;
        }
        float fadeOut = 0.0f, fadeIn = 0.0f;
        block.get("fade_out_duration", fadeOut);
        block.get("fade_in_duration", fadeIn);
        // The file gives seconds, the definition holds milliseconds: 1.5 becomes 1500. A missing
        // or zero entry keeps the duration the definition started with.
        if (fadeOut != 0.0f) definition.fade_out_duration = fadeOut * static_cast<float>(kFMODDSPEffectMsPerSecond);
        if (fadeIn != 0.0f) definition.fade_in_duration = fadeIn * static_cast<float>(kFMODDSPEffectMsPerSecond);
        const int32_t type = getDSPTypeValue(definition.dsp_type);
        if (type < 0) {
            LOG_WARNING(Log::NO_NAME, "DSP effect " + name + ": unknown type " + definition.dsp_type + ", skipped");
            continue;
        }
        createUnitsAndStore(name, std::move(definition), static_cast<FMOD_DSP_TYPE>(type));
    }
    return true;
}

// Makes one unit for each category and stores the definition under name. The lock is held for the
// whole job, so no unit is seen half set up by another holder of the lock.
void FMODDSPEffectManager::createUnitsAndStore(const std::string& name, FMOD_DSPEffectDefinition definition,
                                               FMOD_DSP_TYPE type) {
    SoundToolsLockScope lock;
    for (std::string category : definition.categories) {
        FMOD::DSP* unit = FMODSoundTools::hasInstance()
                              ? FMODSoundTools::instance().getDSPEffectAndAddToChannelGroup(type, category, true)
                              : nullptr;
        if (unit) {
            for (size_t i = 0; i < definition.param.size(); ++i) {
                // A fading parameter starts at its neutral value, so the first fade-in has a
                // distance to cover; the others get their final value at once. With param 800,
                // default 22000 and fade set, the unit starts at 22000.
                const bool fades = i < definition.fade.size() && definition.fade[i] && i < definition.neutral.size();
                unit->setParameter(static_cast<int>(i), fades ? definition.neutral[i] : definition.param[i]);
            }
            // The unit already sits in the channel group, so it stays bypassed until
            // setDSPEffectBypass switches it on.
            unit->setBypass(true);
        }
        // The key is the map's size before the insert: 0, 1, 2 and so on. A null unit is stored
        // too, which keeps the keys in step with the categories; the loops over units therefore
        // test for null.
        definition.units[static_cast<int32_t>(definition.units.size())] = unit;
    }
    auto it = effects_.find(name);
    if (it != effects_.end()) releaseUnits(it->second);  // a reload replaces the units it held
    effects_[name] = std::move(definition);
}

// Adds an effect from code. The durations are expected in seconds and turned into milliseconds
// here. A name already present keeps its old effect, unlike a load from the file, which replaces
// it.
void FMODDSPEffectManager::addDSPEffectToEffecMap(const std::string& name, FMOD_DSPEffectDefinition definition) {
    const int32_t type = getDSPTypeValue(definition.dsp_type);
    if (effects_.count(name) || type < 0) return;
    definition.fade_in_duration *= static_cast<float>(kFMODDSPEffectMsPerSecond);
    definition.fade_out_duration *= static_cast<float>(kFMODDSPEffectMsPerSecond);
    createUnitsAndStore(name, std::move(definition), static_cast<FMOD_DSP_TYPE>(type));
}

// Auto resets come last, so an effect that falls due now is only marked for fading out in this
// frame and takes its first step in the next one.
void FMODDSPEffectManager::update() {
    if (effects_.empty()) return;
    executeFadeIn();
    executeFadeOut();
    executeAutoReset();
}

// A name is in at most one of the two fade lists, since starting one fade removes the other.
// Asking again for a fade that is already running does not restart its clock. A fade that turns
// round midway goes on from the values the units have reached.
void FMODDSPEffectManager::setDSPEffectBypass(bool bypass, const std::string& name) {
    request_record_.add("setDSPEffectBypass", name, bypass);
    auto it = effects_.find(name);
    if (it == effects_.end()) return;
    FMOD_DSPEffectDefinition& effect = it->second;
    if (!bypass) {
        // Switching on lifts the bypass at once, as the fade-in could not be heard otherwise.
        // Switching off leaves the units running until executeFadeOut has finished.
        bypassEveryUnit(effect, false);
        if (fade_in_.count(name)) return;
        fade_in_[name] = true;
        effect.fade_in_start = nowMs();
        fade_out_.erase(name);
        return;
    }
    if (fade_out_.count(name)) return;
    fade_out_[name] = true;
    effect.fade_out_start = nowMs();
    fade_in_.erase(name);
}

// Switches the effect off after the given number of seconds; a second call replaces the first and
// starts the wait anew. Set to 2 at second 10, it falls due in the first frame later than second
// 12.
void FMODDSPEffectManager::setAutoResetTime(const std::string& name, double seconds) {
    request_record_.add("setAutoResetTime", name, seconds);
    if (!effects_.count(name)) return;
    auto_reset_[name] = AutoReset{nowMs() / kFMODDSPEffectMsPerSecond, seconds};
}

void FMODDSPEffectManager::executeAutoReset() {
    const double now = nowMs() / kFMODDSPEffectMsPerSecond;
    // The names are gathered first, because erasing from the map inside the loop over it would
    // invalidate the loop's iterator.
    std::vector<std::string> due;
    for (const auto& [name, reset] : auto_reset_) {
        if (reset.start_seconds + reset.duration_seconds < now) due.push_back(name);
    }
    for (const std::string& name : due) {
        setDSPEffectBypass(true, name);
        auto_reset_.erase(name);
    }
}

// Fades each effect out by way of setDSPEffectBypass, so the units fall silent over the following
// updates and not in this call.
void FMODDSPEffectManager::resetAllDSPEffects() {
    std::vector<std::string> names;
    for (const auto& [name, effect] : effects_) names.push_back(name);
    for (const std::string& name : names) setDSPEffectBypass(true, name);
}

// Acts at once and without a fade. Parameter values and the fade lists stay as they are, so a fade
// in progress goes on.
void FMODDSPEffectManager::bypassAllDSPEffects(bool bypass) {
    for (auto& [name, effect] : effects_) bypassEveryUnit(effect, bypass);
}

// The value goes to the units and not into the definition, so a fade-in that is running writes its
// own value over it.
void FMODDSPEffectManager::setParameterForDSPEffect(const std::string& name, int index, float value) {
    auto it = effects_.find(name);
    if (it == effects_.end()) return;
    for (auto& [k, unit] : it->second.units) {
        if (!unit) continue;
        bool bypassed = false;
        unit->getBypass(&bypassed);
        // The units of an effect are switched together, so the first bypassed one ends the call.
        if (bypassed) return;
        unit->setParameter(index, value);
    }
}

void FMODDSPEffectManager::setUpdateDSPEffect(const std::string& name, bool update) {
    if (FMOD_DSPEffectDefinition* effect = getDSPEffectByName(name)) effect->update = update;
}

// Changes the value a fade-in heads for. Fades read it anew each frame, so one that is running
// turns towards the new value. The overload below takes a bool: pass 0.5f or true, since a plain
// int or double is ambiguous between the two.
void FMODDSPEffectManager::setFadeParam(const std::string& name, int index, float value) {
    FMOD_DSPEffectDefinition* effect = getDSPEffectByName(name);
    if (effect && index >= 0 && index < static_cast<int>(effect->param.size())) {
        effect->param[static_cast<size_t>(index)] = value;
    }
}

// Changes the value where a fade-in starts and a fade-out ends. The units themselves are not
// touched here.
void FMODDSPEffectManager::setDefaultParam(const std::string& name, int index, float value) {
    FMOD_DSPEffectDefinition* effect = getDSPEffectByName(name);
    if (effect && index >= 0 && index < static_cast<int>(effect->neutral.size())) {
        effect->neutral[static_cast<size_t>(index)] = value;
    }
}

void FMODDSPEffectManager::setFadeParam(const std::string& name, int index, bool fade) {
    FMOD_DSPEffectDefinition* effect = getDSPEffectByName(name);
    if (effect && index >= 0 && index < static_cast<int>(effect->fade.size())) {
        effect->fade[static_cast<size_t>(index)] = fade;
    }
}

// The pointer leads into effects_ and is good until that effect is released or replaced.
FMODDSPEffectManager::FMOD_DSPEffectDefinition* FMODDSPEffectManager::getDSPEffectByName(const std::string& name) {
    auto it = effects_.find(name);
    return it == effects_.end() ? nullptr : &it->second;
}

void FMODDSPEffectManager::releaseFMODDspEffects() {
    for (auto& [name, effect] : effects_) releaseUnits(effect);
    effects_.clear();
}

// Fades noted for the name may remain in their lists; the fade loops skip a name that has no
// effect.
void FMODDSPEffectManager::releaseFMODDspEffects(const std::string& name) {
    auto it = effects_.find(name);
    if (it == effects_.end()) return;
    releaseUnits(it->second);
    effects_.erase(it);
}

void FMODDSPEffectManager::releaseUnits(FMOD_DSPEffectDefinition& effect) {
    // Units belong to the sound library's system: once it is gone they are gone with it.
    if (FMODSoundTools::hasInstance() && FMODSoundTools::instance().getSystem()) {
        // createUnitsAndStore already holds this lock when it calls here, so the same thread must
        // be able to take it twice.
        SoundToolsLockScope lock;
        for (auto& [k, unit] : effect.units) {
            if (unit) unit->release();
        }
    }
    // Cleared even when the library is gone, so that no pointer to a vanished unit stays behind.
    effect.units.clear();
}

// Gives this frame's share of the distance still to go, signed by the direction from from to to.
// With a 16 ms frame, 800 left to cover and 400 ms remaining, the step is 16 * 800 / 400 = 32.
// remaining must not be 0; both callers ask only while it is positive.
float FMODDSPEffectManager::fadeValueCalculation(float current, float target, float from, float to,
                                                 float remaining) const {
    if (from == to) return 0.0f;
    const float step = frameTimeMs() * std::fabs(current - target) / remaining;
    return to > from ? step : -step;
}

void FMODDSPEffectManager::setOnEveryUnit(FMOD_DSPEffectDefinition& effect, int index, float value) {
    for (auto& [k, unit] : effect.units) {
        if (unit) unit->setParameter(index, value);
    }
}

void FMODDSPEffectManager::bypassEveryUnit(FMOD_DSPEffectDefinition& effect, bool bypass) {
    for (auto& [k, unit] : effect.units) {
        if (unit) unit->setBypass(bypass);
    }
}

// Unit 0 speaks for the rest, since fades write the same value to each unit. Without that unit, or
// when the query fails, the fallback is returned.
float FMODDSPEffectManager::firstUnitValue(const FMOD_DSPEffectDefinition& effect, int index, float fallback) {
    auto it = effect.units.find(0);
    float value = fallback;
    if (it == effect.units.end() || !it->second || it->second->getParameter(index, &value, nullptr, 0) != FMOD_OK) {
        return fallback;
    }
    return value;
}

void FMODDSPEffectManager::executeFadeIn() {
    const double now = nowMs();
    std::vector<std::string> finished;
    for (const auto& [name, flag] : fade_in_) {
        auto it = effects_.find(name);
        if (it == effects_.end()) continue;
        FMOD_DSPEffectDefinition& effect = it->second;
        bool anyFading = false, done = effect.param.empty();
        // The two clock values are subtracted as doubles and only the small difference becomes a
        // float, which could not hold a large millisecond count exactly. Start 5000, now 5400 and
        // a duration of 1000 leave 600 ms.
        const float remaining = static_cast<float>(effect.fade_in_start - now) + effect.fade_in_duration;
        for (size_t i = 0; i < effect.param.size(); ++i) {
            const int index = static_cast<int>(i);
            const float target = effect.param[i];
            // Parameters that do not fade are simply written with their target value in each frame
            // of the fade.
            if (!(i < effect.fade.size() && effect.fade[i])) {
                setOnEveryUnit(effect, index, target);
                continue;
            }
            anyFading = true;
            const float neutral = i < effect.neutral.size() ? effect.neutral[i] : target;
            if (remaining <= 0.0f) {
                // Time is up (or there was none, a 0 ms fade): the effect is on at its values.
                setOnEveryUnit(effect, index, target);
                done = true;
                continue;
            }
            const float current = firstUnitValue(effect, index, neutral);
            float value = current + fadeValueCalculation(current, target, neutral, target, remaining);
            // A frame longer than the time left would overshoot. From neutral 0 to target 1, at
            // 0.9 with 10 ms left and a 16 ms frame, the step is 0.16; the sum 1.06 is cut to 1.
            // For a falling parameter the bound is a lower one.
            value = neutral <= target ? std::min(value, target) : std::max(value, target);
            setOnEveryUnit(effect, index, value);
        }
        // With no fading parameter there is nothing to wait for, so the fade-in ends after one
        // pass.
        if (!anyFading) done = true;
        if (done) finished.push_back(name);
    }
    // Erased after the loop, which walks this same map.
    for (const std::string& name : finished) fade_in_.erase(name);
}

// The mirror of executeFadeIn: parameters travel from their target back to neutral, and the units
// are bypassed at the end. Parameters that do not fade keep their values.
void FMODDSPEffectManager::executeFadeOut() {
    const double now = nowMs();
    std::vector<std::string> finished;
    for (const auto& [name, flag] : fade_out_) {
        auto it = effects_.find(name);
        if (it == effects_.end()) continue;
        FMOD_DSPEffectDefinition& effect = it->second;
        bool anyFading = false, done = false;
        const float remaining = static_cast<float>(effect.fade_out_start - now) + effect.fade_out_duration;
        for (size_t i = 0; i < effect.param.size() && !done; ++i) {
            if (!(i < effect.fade.size() && effect.fade[i])) continue;
            anyFading = true;
            const int index = static_cast<int>(i);
            const float target = effect.param[i];
            const float neutral = i < effect.neutral.size() ? effect.neutral[i] : target;
            // Read from the unit and not taken from the target, so a fade-out that cuts into a
            // fade-in starts at the value reached so far.
            const float current = firstUnitValue(effect, index, neutral);
            float step = 0.0f;
            if (remaining > 0.0f) step = fadeValueCalculation(current, neutral, target, neutral, remaining);
            float value = remaining == 0.0f ? neutral : current + step;
            value = target <= neutral ? std::min(value, neutral) : std::max(value, neutral);
            // Ends the fade for the whole effect, not just for this parameter. It happens when the
            // time is up, or when the step is 0, as it is once the value already equals the
            // neutral one.
            if (remaining <= 0.0f || step == 0.0f) {
                // Leave the parameters at their neutral values, so the next switch-on starts there.
                for (size_t j = 0; j < effect.param.size(); ++j) {
                    if (j < effect.fade.size() && effect.fade[j] && j < effect.neutral.size()) {
                        setOnEveryUnit(effect, static_cast<int>(j), effect.neutral[j]);
                    }
                }
                // Comes after the neutral values are set, so that the units are already back at
                // their starting point when they go quiet.
                bypassEveryUnit(effect, true);
                done = true;
                continue;
            }
            setOnEveryUnit(effect, index, value);
        }
        // An effect without fading parameters is switched off in the first update after the
        // request, whatever its fade-out duration.
        if (!anyFading) {
            bypassEveryUnit(effect, true);
            done = true;
        }
        if (done) finished.push_back(name);
    }
    for (const std::string& name : finished) fade_out_.erase(name);
}
}  // namespace sound
