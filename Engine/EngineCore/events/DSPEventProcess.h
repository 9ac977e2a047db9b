// The sound process of an effect: one effect unit of a chosen type in the channel group of each of a list of
// sound categories, bypassed while its sound event is inactive. A lowpass fades its cutoff down from 22000 Hz
// over the fade time at each activation and, when the event has a lifetime limit, back up over the event's
// fall-off time before its end.
#pragma once

#include <fmod.hpp>

#include <map>
#include <string>
#include <vector>

#include "EngineCore/events/AbstractSoundProcess.h"

namespace sound {
struct DSPEffectOscillator {
    int32_t type = 0;
    float rate = 220.0f;
};
// cutoff is the setting and is stored; current_cutoff is the moving value of a fade, reset by
// setDSPEffectParameters and absent from the record.
struct DSPEffectLowpass {
    float cutoff = 5000.0f;
    float current_cutoff = 22000.0f;
    float resonance = 1.0f;
};
struct DSPEffectITLowpass {
    float cutoff = 5000.0f;
    float resonance = 1.0f;
    // Neither stored in the record nor sent to FMOD.
    float unused_a = 0.0f;
    float unused_b = 0.0f;
};
struct DSPEffectHighpass {
    float cutoff = 5000.0f;
    float resonance = 1.0f;
};
struct DSPEffectEcho {
    float delay = 500.0f;
    float decay_ratio = 0.5f;
    float max_channels = 0.0f;
    float dry_mix = 1.0f;
    float wet_mix = 1.0f;
};
struct DSPEffectFlange {
    float dry_mix = 0.45f;
    float wet_mix = 0.55f;
    float depth = 1.0f;
    float rate = 0.1f;
};
struct DSPEffectDistortion {
    float level = 0.5f;
};
struct DSPEffectNormalize {
    float fade_time = 5000.0f;
    float threshold = 0.1f;
    float max_amp = 20.0f;
};
struct DSPEffectParamEQ {
    float center = 8000.0f;
    float octave_range = 1.0f;
    float gain = 1.0f;
};
struct DSPEffectPitchShift {
    float pitch = 1.0f;
    // A code, not a size: the default 2 stands for 1024 and is translated by fftSizeFromCode when
    // it is sent.
    int32_t fft_size_code = 2;
    float max_channels = 0.0f;
};
// The order of these members is not the order of the record or of the FMOD indices; slotsOf sets
// that.
struct DSPEffectChorus {
    float dry_mix = 0.5f;
    float wet_mix_1 = 0.5f;
    float wet_mix_2 = 0.5f;
    float wet_mix_3 = 0.5f;
    float delay = 40.0f;
    float depth = 0.03f;
    float rate = 0.8f;
    float feedback = 0.0f;
};
struct DSPEffectSFXReverb {
    // The position in this array is both the FMOD parameter index and the place in the record, so
    // values must not be moved.
    float values[14] = {0.0f, -10000.0f, 0.0f,   1.0f,   0.5f,    -10000.0f, 0.02f,
                        0.0f, 0.04f,     100.0f, 100.0f, 5000.0f, 0.0f,      250.0f};
};
// Has no resonance, so only the cutoff at index 0 is sent. As in the other lowpass, the current
// value is not stored.
struct DSPEffectLowpassSimple {
    float cutoff = 22000.0f;
    float unused = 22000.0f;
    float current_cutoff = 22000.0f;
};
// FFT sizes by code: 1 512, 2 1024, 3 2048, 4 4096, any other 256.
int fftSizeFromCode(int32_t code);
}  // namespace sound

// Owns the FMOD units in effects_ and holds a settings struct for every supported type at once, of
// which type_ selects the one in use. Settings of other types are kept in memory but left out of
// the record. Changes made through the setters reach existing units when the parameters are next
// sent, for example in onStartFrameMove.
class DSPEventProcess : public AbstractSoundProcess {
public:
    // In Hz: the start of a fade in, the goal of a fade out and the upper bound of the moving
    // cutoff.
    static constexpr float kOpenCutoff = 22000.0f;
    // More categories than this in a record is refused.
    static constexpr uint32_t kMaxCategories = 64;

    explicit DSPEventProcess(SoundEvent* owner) : AbstractSoundProcess(owner) {}
    ~DSPEventProcess() override;

    bool serialize(ByteWriter& writer) override;
    // The version is not used here: the layout depends only on the stored type.
    bool deserialize(ByteReader& reader, const int& version) override;
    void updateEvent(SourceNodeInfo& info, float frameTime, const std::vector<TriggerActuatorHolder*>& holders,
                     bool moveAlongSpline) override;
    void initEvent() override;
    void deinitEvent() override;
    void freeEvent() override;
    void onRenderDebug(AbstractPrimitives*, const RGBA_float&, const RGBA_float&) override {}
    void onStartFrameMove() override;
    void onEndFrameMove() override;
    void onSelect() override {}
    void onDeselect() override {}
    // remaining is the time left in milliseconds; it is read and not changed, in fadeIn as well.
    void fadeOut(float& remaining, float frameTimeMs) override;
    void fadeIn(float& remaining, float frameTimeMs) override;

    const std::vector<std::string>& getAffectedCategories() const { return categories_; }
    // Takes full paths such as "master/music". Existing units stay in their old channel groups, so
    // set the list before initEvent.
    void setAffectedCategories(const std::vector<std::string>& categories) { categories_ = categories; }
    int32_t getDSPEffctType() const { return type_; }
    // Changes only the number. Units already made keep their own type, so set this before
    // initEvent, or call freeEvent and initEvent afterwards.
    void setDSPEffectType(int32_t type) { type_ = type; }
    // The map is a copy but the units are not: they still belong to this process, and the pointers
    // are dead after freeEvent.
    std::map<int32_t, FMOD::DSP*> getDSPEffecMap() const { return effects_; }
    // Seconds outside, milliseconds inside: 1500 is returned as 1.5.
    float getFadeTime() const { return fade_time_ms_ * 0.001f; }
    // Does not touch fade_active_, which initEvent and onStartFrameMove work out from the new
    // time.
    void setFadeTime(float seconds) { fade_time_ms_ = seconds * 1000.0f; }
    bool getFadeActive() const { return fade_active_; }
    // Accepts null and does nothing then. The caller must hold the sound lock, and a lowpass has
    // its fade restarted.
    void setDSPEffectParameters(FMOD::DSP* dsp);
    // Accepts null as well, but takes the lock itself.
    void setDSPEffectToNoEffect(FMOD::DSP* dsp);
    // frame time x |a - b| / c.
    float fadeValueCalculation(float a, float b, float c, float frameTimeMs) const;
    // The cutoff a lowpass has now.
    float getCurrentCutoff() const;

    const sound::DSPEffectOscillator& getOscillator() const { return oscillator_; }
    void setOscillator(const sound::DSPEffectOscillator& v) { oscillator_ = v; }
    const sound::DSPEffectLowpass& getLowpass() const { return lowpass_; }
    // Replaces current_cutoff along with the settings, so a copy taken earlier by getLowpass also
    // brings back its old fade position.
    void setLowpass(const sound::DSPEffectLowpass& v) { lowpass_ = v; }
    const sound::DSPEffectITLowpass& getITLowpass() const { return it_lowpass_; }
    void setITLowpass(const sound::DSPEffectITLowpass& v) { it_lowpass_ = v; }
    const sound::DSPEffectHighpass& getHighpass() const { return highpass_; }
    void setHighpass(const sound::DSPEffectHighpass& v) { highpass_ = v; }
    const sound::DSPEffectEcho& getEcho() const { return echo_; }
    void setEcho(const sound::DSPEffectEcho& v) { echo_ = v; }
    const sound::DSPEffectFlange& getFlange() const { return flange_; }
    void setFlange(const sound::DSPEffectFlange& v) { flange_ = v; }
    const sound::DSPEffectDistortion& getDistortion() const { return distortion_; }
    void setDistortion(const sound::DSPEffectDistortion& v) { distortion_ = v; }
    const sound::DSPEffectNormalize& getNormalize() const { return normalize_; }
    void setNormalize(const sound::DSPEffectNormalize& v) { normalize_ = v; }
    const sound::DSPEffectParamEQ& getParamEQ() const { return param_eq_; }
    void setParamEQ(const sound::DSPEffectParamEQ& v) { param_eq_ = v; }
    const sound::DSPEffectPitchShift& getPitchShift() const { return pitch_shift_; }
    void setPitchShift(const sound::DSPEffectPitchShift& v) { pitch_shift_ = v; }
    const sound::DSPEffectChorus& getChorus() const { return chorus_; }
    void setChorus(const sound::DSPEffectChorus& v) { chorus_ = v; }
    const sound::DSPEffectSFXReverb& getSFXReverb() const { return sfx_reverb_; }
    void setSFXReverb(const sound::DSPEffectSFXReverb& v) { sfx_reverb_ = v; }
    const sound::DSPEffectLowpassSimple& getLowpassSimple() const { return lowpass_simple_; }
    // Carries current_cutoff too, as setLowpass does.
    void setLowpassSimple(const sound::DSPEffectLowpassSimple& v) { lowpass_simple_ = v; }

private:
    // Only these two types fade. The IT lowpass has a cutoff but no moving value, so it is left
    // out.
    bool isLowpass() const { return type_ == FMOD_DSP_TYPE_LOWPASS || type_ == FMOD_DSP_TYPE_LOWPASS_SIMPLE; }
    float& currentCutoff();
    float targetCutoff() const;
    void setCutoffOnAll();

    // The activation time in milliseconds on the clock of SoundEvent::now(), set by
    // onStartFrameMove.
    double start_time_ms_ = 0.0;
    // An FMOD_DSP_TYPE number, stored in the record as it is.
    int32_t type_ = 0;
    std::vector<std::string> categories_;
    // Written to the record and read from it, yet worked out again from the fade time at initEvent
    // and at each activation.
    bool fade_active_ = false;
    float fade_time_ms_ = 0.0f;
    // Units by the index of their category. Entries may be null; freeEvent releases the others.
    std::map<int32_t, FMOD::DSP*> effects_;
    sound::DSPEffectOscillator oscillator_;
    sound::DSPEffectLowpass lowpass_;
    sound::DSPEffectITLowpass it_lowpass_;
    sound::DSPEffectHighpass highpass_;
    sound::DSPEffectEcho echo_;
    sound::DSPEffectFlange flange_;
    sound::DSPEffectDistortion distortion_;
    sound::DSPEffectNormalize normalize_;
    sound::DSPEffectParamEQ param_eq_;
    sound::DSPEffectPitchShift pitch_shift_;
    sound::DSPEffectChorus chorus_;
    sound::DSPEffectSFXReverb sfx_reverb_;
    sound::DSPEffectLowpassSimple lowpass_simple_;
};
