/*
 * Keeps a set of FMOD effect units in step with one sound event. initEvent makes the units and
 * fills effects_, onStartFrameMove switches them on and starts the fade clock, updateEvent moves a
 * lowpass cutoff, onEndFrameMove and deinitEvent bypass them, and freeEvent releases them. Reading
 * a record, writing it and the general case of parameter setting share the table built by slotsOf,
 * so its order is both the stored format and the FMOD parameter index. The lock scope is taken
 * again by nested calls, as when updateEvent calls fadeIn, so one thread must be able to hold it
 * twice.
 */
#include "EngineCore/events/DSPEventProcess.h"

#include <cmath>

#include "Audio/SoundTools.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "EngineCore/events/SoundEvent.h"
#include "Scene/EventRecordChecks.h"

using sound::SoundTools;
using sound::SoundToolsLockScope;

namespace {
// Put back in front of each stored name by deserialize, since serialize writes names without their
// first path part.
const std::string kMasterPrefix = "master/";

// The instance test comes first so that instance() is not called when there is none.
bool fmodRunning() { return SoundTools::hasInstance() && SoundTools::instance().getFMODIsInitialized(); }

// A category path without its text up to and including the first "/"; whole when it has none.
std::string belowFirstSlash(const std::string& path) {
    const size_t slash = path.find('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The stored parameters of one type, in record order.
struct Slot {
    float* f = nullptr;
    int32_t* i = nullptr;
};
}  // namespace

// For codes 0 to 4 this is 256 shifted left by the code, as 256 << 3 = 2048. A code outside that
// range, which a record may hold, gives the smallest size instead of an error.
int sound::fftSizeFromCode(int32_t code) {
    switch (code) {
    case 1: return 512;
    case 2: return 1024;
    case 3: return 2048;
    case 4: return 4096;
    default: return 256;
    }
}

// A virtual call in a destructor runs this class's own freeEvent, so the units go with the
// process. The temporary in deserialize also passes here, with an empty map and so nothing to
// release.
DSPEventProcess::~DSPEventProcess() { freeEvent(); }

namespace {
// Lists the stored parameters of one type. Moving an entry changes the record layout, and for
// types without their own case in setDSPEffectParameters it also changes which FMOD parameter gets
// the value. Derived values such as current_cutoff are left out on purpose of the format: they are
// neither written nor read.
std::vector<Slot> slotsOf(int32_t type, sound::DSPEffectOscillator& osc, sound::DSPEffectLowpass& lp,
                          sound::DSPEffectITLowpass& itlp, sound::DSPEffectHighpass& hp, sound::DSPEffectEcho& echo,
                          sound::DSPEffectFlange& flange, sound::DSPEffectDistortion& dist,
                          sound::DSPEffectNormalize& norm, sound::DSPEffectParamEQ& eq, sound::DSPEffectPitchShift& ps,
                          sound::DSPEffectChorus& ch, sound::DSPEffectSFXReverb& sfx,
                          sound::DSPEffectLowpassSimple& slp) {
    auto f = [](float& v) { return Slot{&v, nullptr}; };
    auto i = [](int32_t& v) { return Slot{nullptr, &v}; };
    switch (type) {
    // The record holds the rate before the type, while FMOD takes the type at index 0 and the rate
    // at index 1, so setDSPEffectParameters handles the oscillator apart from the general loop.
    case FMOD_DSP_TYPE_OSCILLATOR: return {f(osc.rate), i(osc.type)};
    case FMOD_DSP_TYPE_LOWPASS: return {f(lp.cutoff), f(lp.resonance)};
    case FMOD_DSP_TYPE_ITLOWPASS: return {f(itlp.cutoff), f(itlp.resonance)};
    case FMOD_DSP_TYPE_HIGHPASS: return {f(hp.cutoff), f(hp.resonance)};
    case FMOD_DSP_TYPE_ECHO:
        return {f(echo.delay), f(echo.decay_ratio), f(echo.max_channels), f(echo.dry_mix), f(echo.wet_mix)};
    case FMOD_DSP_TYPE_FLANGE: return {f(flange.dry_mix), f(flange.wet_mix), f(flange.depth), f(flange.rate)};
    case FMOD_DSP_TYPE_DISTORTION: return {f(dist.level)};
    case FMOD_DSP_TYPE_NORMALIZE: return {f(norm.fade_time), f(norm.threshold), f(norm.max_amp)};
    case FMOD_DSP_TYPE_PARAMEQ: return {f(eq.center), f(eq.octave_range), f(eq.gain)};
    case FMOD_DSP_TYPE_PITCHSHIFT: return {f(ps.pitch), i(ps.fft_size_code), f(ps.max_channels)};
    case FMOD_DSP_TYPE_CHORUS:
        // Rate stands before depth here, unlike in the struct, because the position in this list
        // is the index passed to FMOD.
        return {f(ch.dry_mix), f(ch.wet_mix_1), f(ch.wet_mix_2), f(ch.wet_mix_3),
                f(ch.delay),   f(ch.rate),      f(ch.depth),     f(ch.feedback)};
    case FMOD_DSP_TYPE_SFXREVERB: {
        std::vector<Slot> slots;
        for (float& v : sfx.values) slots.push_back(f(v));
        return slots;
    }
    case FMOD_DSP_TYPE_LOWPASS_SIMPLE: return {f(slp.cutoff)};
    // An unknown type has no parameters: its record ends after the fade time, and setting its
    // parameters does nothing.
    default: return {};
    }
}
}  // namespace

// Writes the type, the category names, the fade settings and then the parameters of the current
// type. deserialize reads the same order, so the two must change together.
bool DSPEventProcess::serialize(ByteWriter& writer) {
    writer.writeInt(type_);
    writer.writeInt(static_cast<int32_t>(categories_.size()));
    // "master/music/drums" is written as "music/drums" and read back with the prefix, giving the
    // same path again.
    for (const std::string& category : categories_) writer.writeString(belowFirstSlash(category));
    writer.writeBool(fade_active_);
    writer.writeFloat(fade_time_ms_);
    for (const Slot& slot : slotsOf(type_, oscillator_, lowpass_, it_lowpass_, highpass_, echo_, flange_, distortion_,
                                    normalize_, param_eq_, pitch_shift_, chorus_, sfx_reverb_, lowpass_simple_)) {
        if (slot.f) {
            writer.writeFloat(*slot.f);
        } else {
            writer.writeInt(*slot.i);
        }
    }
    return true;
}

// Returns false on a short record, a refused count or name, a fade time that is negative or not
// finite, or a parameter that is not finite. In those cases this process keeps its old settings
// and its units.
bool DSPEventProcess::deserialize(ByteReader& reader, const int&) {
    // Read into a copy, kept only when the whole part reads.
    DSPEventProcess read(owner_);
    uint32_t count = 0;
    if (!reader.readInt(read.type_) || !event_records::readCount(reader, 1, kMaxCategories, count)) return false;
    for (uint32_t n = 0; n < count; ++n) {
        std::string name;
        if (!event_records::readBoundedString(reader, SoundEvent::kMaxStoredString, name)) return false;
        read.categories_.push_back(kMasterPrefix + name);
    }
    if (!reader.readBool(read.fade_active_) || !reader.readFloat(read.fade_time_ms_) ||
        !event_records::finite(read.fade_time_ms_) || read.fade_time_ms_ < 0.0f)
        return false;
    // The type has been read by now and decides how many values follow. The slots point into the
    // copy, so a failure halfway leaves the members of this object alone.
    for (const Slot& slot : slotsOf(read.type_, read.oscillator_, read.lowpass_, read.it_lowpass_, read.highpass_,
                                    read.echo_, read.flange_, read.distortion_, read.normalize_, read.param_eq_,
                                    read.pitch_shift_, read.chorus_, read.sfx_reverb_, read.lowpass_simple_)) {
        if (slot.f ? !(reader.readFloat(*slot.f) && event_records::finite(*slot.f)) : !reader.readInt(*slot.i))
            return false;
    }
    // The old units were made for the old type and categories, so they are released before those
    // change. effects_ is empty afterwards, and the new settings are not heard until initEvent
    // makes new units.
    freeEvent();
    type_ = read.type_;
    categories_ = read.categories_;
    fade_active_ = read.fade_active_;
    fade_time_ms_ = read.fade_time_ms_;
    oscillator_ = read.oscillator_;
    lowpass_ = read.lowpass_;
    it_lowpass_ = read.it_lowpass_;
    highpass_ = read.highpass_;
    echo_ = read.echo_;
    flange_ = read.flange_;
    distortion_ = read.distortion_;
    normalize_ = read.normalize_;
    param_eq_ = read.param_eq_;
    pitch_shift_ = read.pitch_shift_;
    chorus_ = read.chorus_;
    sfx_reverb_ = read.sfx_reverb_;
    lowpass_simple_ = read.lowpass_simple_;
    return true;
}

// Gives a reference so that the fades can change the value in place. Types other than the simple
// lowpass get the field of lowpass_, which is why the fades test isLowpass first.
float& DSPEventProcess::currentCutoff() {
    return type_ == FMOD_DSP_TYPE_LOWPASS_SIMPLE ? lowpass_simple_.current_cutoff : lowpass_.current_cutoff;
}

float DSPEventProcess::getCurrentCutoff() const {
    return type_ == FMOD_DSP_TYPE_LOWPASS_SIMPLE ? lowpass_simple_.current_cutoff : lowpass_.current_cutoff;
}

// The cutoff set by the user, which a fade in moves towards and does not change.
float DSPEventProcess::targetCutoff() const {
    return type_ == FMOD_DSP_TYPE_LOWPASS_SIMPLE ? lowpass_simple_.cutoff : lowpass_.cutoff;
}

// The step that would cover the distance from b to a in the time c at an even pace. With a = 5000,
// b = 22000, c = 1000 and a frame of 100 ms it is 100 * 17000 / 1000 = 1700. c must not be 0; both
// fades test the remaining time before calling.
float DSPEventProcess::fadeValueCalculation(float a, float b, float c, float frameTimeMs) const {
    return frameTimeMs * std::fabs(a - b) / c;
}

// Without a running FMOD no unit is made, and the loops over effects_ in the other methods find
// nothing to do.
void DSPEventProcess::initEvent() {
    SoundToolsLockScope lock;
    if (!fmodRunning()) return;
    // Must be settled before the loop, as setDSPEffectParameters reads it to choose between the
    // open and the final cutoff.
    fade_active_ = fade_time_ms_ > 0.0f;
    for (size_t i = 0; i < categories_.size(); ++i) {
        const size_t slash = categories_[i].find('/');
        // The channel group is asked for by the path below the first slash: "master/music" gives
        // "music".
        std::string name = slash == std::string::npos ? std::string() : categories_[i].substr(slash + 1);
        FMOD::DSP* dsp =
            SoundTools::instance().getDSPEffectAndAddToChannelGroup(static_cast<FMOD_DSP_TYPE>(type_), name, true);
        // The key is the category's position in categories_. A null unit is stored too, so code
        // walking the map tests each pointer.
        effects_[static_cast<int32_t>(i)] = dsp;
        setDSPEffectParameters(dsp);
    }
}

// Sends the stored settings of the current type to one unit, and for the two lowpass types also
// restarts the cutoff. It takes no lock itself; the methods here that call it already hold one.
void DSPEventProcess::setDSPEffectParameters(FMOD::DSP* dsp) {
    if (!dsp) return;
    switch (type_) {
    case FMOD_DSP_TYPE_OSCILLATOR:
        dsp->setParameter(0, static_cast<float>(oscillator_.type));
        dsp->setParameter(1, oscillator_.rate);
        return;
    case FMOD_DSP_TYPE_LOWPASS:
        // With a fade the filter starts fully open and updateEvent closes it step by step; without
        // one it takes its final cutoff at once. current_cutoff is shared by the units of this
        // process, so they fade together.
        lowpass_.current_cutoff = fade_active_ ? kOpenCutoff : lowpass_.cutoff;
        dsp->setParameter(0, lowpass_.current_cutoff);
        dsp->setParameter(1, lowpass_.resonance);
        return;
    case FMOD_DSP_TYPE_LOWPASS_SIMPLE:
        lowpass_simple_.current_cutoff = fade_active_ ? kOpenCutoff : lowpass_simple_.cutoff;
        dsp->setParameter(0, lowpass_simple_.current_cutoff);
        return;
    case FMOD_DSP_TYPE_PITCHSHIFT:
        dsp->setParameter(0, pitch_shift_.pitch);
        dsp->setParameter(1, static_cast<float>(sound::fftSizeFromCode(pitch_shift_.fft_size_code)));
        // The channel count belongs at index 3, but it is the third stored value, so the general
        // loop would send it to index 2. Index 2 is left as FMOD has it.
        dsp->setParameter(3, pitch_shift_.max_channels);
        return;
    default: break;
    }
    int index = 0;
    // For the remaining types the place in the list is the FMOD index. Whole numbers are converted
    // because setParameter takes a float.
    for (const Slot& slot : slotsOf(type_, oscillator_, lowpass_, it_lowpass_, highpass_, echo_, flange_, distortion_,
                                    normalize_, param_eq_, pitch_shift_, chorus_, sfx_reverb_, lowpass_simple_)) {
        dsp->setParameter(index++, slot.f ? *slot.f : static_cast<float>(*slot.i));
    }
}

// Makes one unit inaudible as an effect, by bypass for some types and by neutral values for
// others. The stored settings stay, so setDSPEffectParameters can bring the effect back where no
// bypass was set.
void DSPEventProcess::setDSPEffectToNoEffect(FMOD::DSP* dsp) {
    if (!dsp) return;
    SoundToolsLockScope lock;
    switch (type_) {
    case FMOD_DSP_TYPE_OSCILLATOR:
    case FMOD_DSP_TYPE_FLANGE:
    case FMOD_DSP_TYPE_NORMALIZE: dsp->setBypass(true); return;
    case FMOD_DSP_TYPE_LOWPASS:
    case FMOD_DSP_TYPE_ITLOWPASS:
        dsp->setParameter(0, kOpenCutoff);
        dsp->setParameter(1, 1.0f);
        return;
    case FMOD_DSP_TYPE_HIGHPASS:
        dsp->setParameter(0, 1.0f);
        dsp->setParameter(1, 1.0f);
        return;
    case FMOD_DSP_TYPE_ECHO: {
        const float neutral[5] = {10.0f, 1.0f, 0.0f, 1.0f, 1.0f};
        for (int i = 0; i < 5; ++i) dsp->setParameter(i, neutral[i]);
        return;
    }
    case FMOD_DSP_TYPE_DISTORTION: dsp->setParameter(0, 0.0f); return;
    case FMOD_DSP_TYPE_PARAMEQ:
        // Centre and range keep their stored values, since a gain of 1 leaves the band unchanged
        // wherever it lies.
        dsp->setParameter(0, param_eq_.center);
        dsp->setParameter(1, param_eq_.octave_range);
        dsp->setParameter(2, 1.0f);
        return;
    case FMOD_DSP_TYPE_PITCHSHIFT:
        dsp->setParameter(0, 1.0f);
        dsp->setParameter(1, static_cast<float>(sound::fftSizeFromCode(pitch_shift_.fft_size_code)));
        dsp->setParameter(3, pitch_shift_.max_channels);
        return;
    case FMOD_DSP_TYPE_CHORUS:
    case FMOD_DSP_TYPE_SFXREVERB:
        dsp->setBypass(true);
        // Sending the parameters does not lift the bypass; it only leaves the unit holding the
        // stored values.
        setDSPEffectParameters(dsp);
        return;
    case FMOD_DSP_TYPE_LOWPASS_SIMPLE:
        dsp->setParameter(0, kOpenCutoff);
        lowpass_simple_.current_cutoff = lowpass_simple_.cutoff;
        return;
    default: return;
    }
}

// Called at activation: lifts the bypass set when the event last ended, sends the parameters again
// and restarts the fade clock.
void DSPEventProcess::onStartFrameMove() {
    // Under the lock like every other call into the library.
    SoundToolsLockScope lock;
    // Precedes the loop because the parameters sent there depend on it. With a fade the cutoff is
    // thereby put back to 22000 at each activation.
    fade_active_ = fade_time_ms_ != 0.0f;
    for (auto& [index, dsp] : effects_) {
        if (!dsp) continue;
        dsp->setBypass(false);
        setDSPEffectParameters(dsp);
    }
    // Milliseconds in a double, matching the clock reading in updateEvent; a float would lose
    // whole milliseconds once the clock runs for some hours.
    start_time_ms_ = SoundEvent::now() * 1000.0;
}

// Index 0 is the cutoff for both lowpass types. Callers hold the lock and have checked that the
// type is a lowpass.
void DSPEventProcess::setCutoffOnAll() {
    for (auto& [index, dsp] : effects_) {
        if (dsp) dsp->setParameter(0, currentCutoff());
    }
}

// Runs the fades from two clocks: the fade in from the time since activation, the fade out from
// the owner's lifetime.
void DSPEventProcess::updateEvent(SourceNodeInfo&, float dt, const std::vector<TriggerActuatorHolder*>&, bool) {
    SoundToolsLockScope lock;
    if (fade_active_) {
        // Started at 10000 ms with a fade of 500 ms, a clock reading of 10.2 s leaves 300 ms.
        float remaining = static_cast<float>(fade_time_ms_ + start_time_ms_ - SoundEvent::now() * 1000.0);
        if (remaining > 0.0f) fadeIn(remaining, dt);
    }
    const float limit = owner_->getLifetimeMax();
    const float lived = owner_->getLifetimeCurrent();
    // A limit of 0 means no fade out. With a limit of 5000 and a fall-off of 1000, an event that
    // has lived 4200 is past 4000 and has 800 left to open the filter. This does not depend on
    // fade_active_.
    if (limit > 0.0f && lived > limit - owner_->getFallOffTimeMS()) {
        float remaining = limit - lived;
        fadeOut(remaining, dt);
    }
}

// Lowers the shared cutoff by the part of the remaining distance that this frame covers. Since
// distance and time shrink together, the pace stays even: 22000 to 5000 with 1000 ms left and 100
// ms frames gives 20300, then 100 * 15300 / 900 = 1700 again gives 18600.
void DSPEventProcess::fadeIn(float& remaining, float frameTimeMs) {
    if (!isLowpass()) return;
    SoundToolsLockScope lock;
    float& current = currentCutoff();
    const float target = targetCutoff();
    if (remaining > 0.0f) {
        current -= fadeValueCalculation(target, current, remaining, frameTimeMs);
        // A frame longer than the time left would carry the cutoff past its target, so it stops
        // there.
        if (current < target) current = target;
    } else if (type_ == FMOD_DSP_TYPE_LOWPASS_SIMPLE) {
        current = target;
    }
    setCutoffOnAll();
}

// The reverse of fadeIn, with the open cutoff as its goal: from 5000 with 1000 ms left, a frame of
// 100 ms gives 6700.
void DSPEventProcess::fadeOut(float& remaining, float frameTimeMs) {
    if (!isLowpass()) return;
    SoundToolsLockScope lock;
    float& current = currentCutoff();
    // No time left opens the filter at once.
    current =
        remaining > 0.0f ? current + fadeValueCalculation(kOpenCutoff, current, remaining, frameTimeMs) : kOpenCutoff;
    if (current > kOpenCutoff) current = kOpenCutoff;
    setCutoffOnAll();
}

// Bypasses the units but keeps them, so a later activation can use them again without initEvent.
void DSPEventProcess::deinitEvent() {
    SoundToolsLockScope lock;
    for (auto& [index, dsp] : effects_) {
        if (!dsp) continue;
        dsp->setBypass(true);
        // Puts the cutoff back to open, ready for the next fade in. The bypass comes first so that
        // the jump is not heard.
        if (fade_active_) setDSPEffectParameters(dsp);
    }
}

void DSPEventProcess::onEndFrameMove() {
    SoundToolsLockScope lock;
    for (auto& [index, dsp] : effects_) {
        if (dsp) dsp->setBypass(true);
    }
}

// Releases the units and forgets them. It may be called repeatedly, as the map is empty after the
// first call.
void DSPEventProcess::freeEvent() {
    SoundToolsLockScope lock;
    // Once FMOD is down its handles must not be touched, so they are only dropped from the map.
    if (fmodRunning()) {
        for (auto& [index, dsp] : effects_) {
            if (dsp && dsp->release() == FMOD_OK) dsp = nullptr;
        }
    }
    effects_.clear();
}
