// Named DSP effects: each is one DSP type with its parameter values, run by one unit per
// listed event category on that category's channel group. Switching an effect on fades its
// flagged parameters from their neutral values to the effect values; switching it off fades
// them back and then bypasses the units. Main thread only; units are made under the audio lock.
#pragma once

#include <fmod.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Audio/SoundRequestRecord.h"

namespace sound {
class FMODDSPEffectManager {
public:
    static constexpr float kDefaultFadeMs = 3000.0f;

    struct FMOD_DSPEffectDefinition {
        std::map<int32_t, FMOD::DSP*> units;  // unit k runs on category k; null when it could not be made
        std::string dsp_type;
        std::vector<std::string> categories;
        std::vector<float> param;    // while the effect is on
        std::vector<bool> fade;      // parameters that fade
        std::vector<float> neutral;  // where fading parameters start and end ("default")
        bool update = false;
        float fade_in_duration = kDefaultFadeMs;
        double fade_in_start = 0.0;
        float fade_out_duration = kDefaultFadeMs;
        double fade_out_start = 0.0;
    };

    FMODDSPEffectManager();
    ~FMODDSPEffectManager();
    FMODDSPEffectManager(const FMODDSPEffectManager&) = delete;
    FMODDSPEffectManager& operator=(const FMODDSPEffectManager&) = delete;

    bool init();
    bool loadFMODDspEffectManagerSettingsFromFile();
    void update();
    void setDSPEffectBypass(bool bypass, const std::string& name);
    void setAutoResetTime(const std::string& name, double seconds);
    void executeAutoReset();
    void resetAllDSPEffects();
    void resetDSPEffect(const std::string&) {}
    void bypassAllDSPEffects(bool bypass);
    void setParameterForDSPEffect(const std::string& name, int index, float value);
    void setUpdateDSPEffect(const std::string& name, bool update);
    void setFadeParam(const std::string& name, int index, float value);
    void setDefaultParam(const std::string& name, int index, float value);
    void setFadeParam(const std::string& name, int index, bool fade);
    FMOD_DSPEffectDefinition* getDSPEffectByName(const std::string& name);
    // Durations in seconds.
    void addDSPEffectToEffecMap(const std::string& name, FMOD_DSPEffectDefinition definition);
    void releaseFMODDspEffects();
    void releaseFMODDspEffects(const std::string& name);

    bool isFadingIn(const std::string& name) const { return fade_in_.count(name) != 0; }
    bool isFadingOut(const std::string& name) const { return fade_out_.count(name) != 0; }
    bool hasAutoReset(const std::string& name) const { return auto_reset_.count(name) != 0; }
    // The FMOD value of a type name, -1 when the name is not one.
    int32_t getDSPTypeValue(const std::string& typeName) const;
    // The bypass and auto-reset requests in order, known effect or not, the auto-reset's own bypasses
    // among them; off by default.
    SoundRequestRecord& getRequestRecord() { return request_record_; }

private:
    struct AutoReset {
        double start_seconds = 0.0;
        double duration_seconds = 0.0;
    };

    bool saveCurrentSettingsToFile() { return false; }
    void fadeIn() {}
    void fadeOut() {}
    float fadeValueCalculation(float current, float target, float from, float to, float remaining) const;
    void executeFadeIn();
    void executeFadeOut();
    // Makes the definition's units (appended after any it holds) and files it under the name.
    void createUnitsAndStore(const std::string& name, FMOD_DSPEffectDefinition definition, FMOD_DSP_TYPE type);
    static void setOnEveryUnit(FMOD_DSPEffectDefinition& effect, int index, float value);
    static void bypassEveryUnit(FMOD_DSPEffectDefinition& effect, bool bypass);
    static float firstUnitValue(const FMOD_DSPEffectDefinition& effect, int index, float fallback);
    static void releaseUnits(FMOD_DSPEffectDefinition& effect);
    double nowMs() const;
    float frameTimeMs() const;

    std::map<std::string, AutoReset> auto_reset_;
    std::map<std::string, FMOD_DSPEffectDefinition> effects_;
    std::map<std::string, bool> fade_in_;
    std::map<std::string, bool> fade_out_;
    std::map<std::string, int32_t> dsp_types_;
    SoundRequestRecord request_record_;
};
}  // namespace sound
