// The reverb of the mixer: the ambient setting, the 3-D zones and the one network that renders them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "FmodInternal.h"
#include "platform_fmod/Testing.h"

namespace platform::fmod {
namespace {
// Delay-line lengths in samples at 48 kHz (29 to 41 ms), prime so their echoes do not line up.
constexpr size_t kLineLengths[4] = {1399, 1559, 1747, 1973};
// A tenth of a second of mono input, which is 4800 samples at 48 kHz.
constexpr size_t kMaxPreDelay = size_t(kMixRate) / 10;
// Limits in seconds for the decay time. The lower one also keeps process() from dividing by zero
// when it derives the gains.
constexpr float kMinDecay = 0.1f;
constexpr float kMaxDecay = 20.0f;

struct NamedPreset {
    const char* name;
    FMOD_REVERB_PROPERTIES props;
};
const NamedPreset kPresets[] = {
    {"OFF", FMOD_PRESET_OFF},
    {"GENERIC", FMOD_PRESET_GENERIC},
    {"ROOM", FMOD_PRESET_ROOM},
    {"CAVE", FMOD_PRESET_CAVE},
    {"ARENA", FMOD_PRESET_ARENA},
    {"HANGAR", FMOD_PRESET_HANGAR},
    {"UNDERWATER", FMOD_PRESET_UNDERWATER},
};

float distance(const FMOD_VECTOR& a, const FMOD_VECTOR& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The level of the tail as a gain: Room and Reverb are millibels; a room at -10000 is none.
float wetGain(const FMOD_REVERB_PROPERTIES& p) {
    if (p.Room <= -10000) return 0.0f;
    // 100 millibels are one decibel and 20 decibels a factor of ten, hence the 2000. Room -1000
    // with Reverb 0 gives 10 to the power -0.5, about 0.32. Sums above zero are capped at a gain
    // of 1.
    return std::min(1.0f, static_cast<float>(std::pow(10.0, (p.Room + p.Reverb) / 2000.0)));
}

ReverbZoneImpl& zone(FMOD::EventReverb* r) { return *static_cast<ReverbZoneImpl*>(r); }
}  // namespace

FMOD_REVERB_PROPERTIES reverbOff() { return FMOD_PRESET_OFF; }

// The match is exact, including case. On failure props is left as it was.
bool builtinReverbPreset(const std::string& name, FMOD_REVERB_PROPERTIES& props) {
    for (const NamedPreset& p : kPresets) {
        if (name == p.name) {
            props = p.props;
            return true;
        }
    }
    return false;
}

// All buffers get their full size here, filled with silence, so process() only moves positions
// round them and never allocates.
ReverbUnit::ReverbUnit() {
    for (int i = 0; i < kLines; ++i) lines_[i].assign(kLineLengths[i], 0.0f);
    pre_.assign(kMaxPreDelay, 0.0f);
}

// Renders the tail with the settings of the last process() call while feeding in zeros. Input
// still waiting in the pre-delay goes on into the lines, so the tail is not cut short.
void ReverbUnit::ringOut(std::vector<float>& interleaved) {
    fed_ = false;
    process(interleaved, wet_, decay_, delay_);
    fed_ = true;
}

// A feedback delay network: the mono sum of the input passes a pre-delay and enters four delay
// lines, whose outputs are mixed by a matrix, damped and written back. The tail is added onto the
// buffer in place, so the dry signal stays. The settings are remembered for ringOut().
void ReverbUnit::process(std::vector<float>& interleaved, float wet, float decaySeconds, float delaySeconds) {
    wet_ = wet;
    decay_ = decaySeconds;
    delay_ = delaySeconds;
    const double decay = std::clamp(decaySeconds, kMinDecay, kMaxDecay);
    // Longer lines get a smaller gain, so that all four fade at the same rate. For the line of
    // 1399 samples, a decay of 1 s at 48 kHz gives about 0.82 for each pass.
    double gain[kLines];
    for (int i = 0; i < kLines; ++i) {
        // 60 dB over the decay time: each pass through a line of n samples loses 60 n / (rate T) dB.
        gain[i] = std::pow(10.0, -3.0 * static_cast<double>(kLineLengths[i]) / (decay * kMixRate));
    }
    // At 48 kHz a delay of 0.5 s is cut to 4799 samples. One more would wrap round to the sample
    // written in the same frame and act as no delay at all.
    const size_t preDelay =
        std::clamp(static_cast<size_t>(std::max(0.0f, delaySeconds) * kMixRate), size_t(1), kMaxPreDelay - 1);
    const size_t frames = interleaved.size() / kMixChannels;
    double energy = 0.0;
    for (size_t f = 0; f < frames; ++f) {
        float& l = interleaved[2 * f];
        float& r = interleaved[2 * f + 1];
        pre_[pre_pos_] = fed_ ? 0.5f * (l + r) : 0.0f;
        // The buffer length is added before the subtraction because the positions are unsigned and
        // would otherwise wrap below zero.
        const float in = pre_[(pre_pos_ + kMaxPreDelay - preDelay) % kMaxPreDelay];
        pre_pos_ = (pre_pos_ + 1) % kMaxPreDelay;
        double y[kLines];
        // All four outputs are read before any line is written, since each new input depends on
        // all of them.
        for (int i = 0; i < kLines; ++i) y[i] = lines_[i][pos_[i]];
        // A 4 x 4 Hadamard matrix over 2 keeps the energy of what circulates.
        const double h[kLines] = {0.5 * (y[0] + y[1] + y[2] + y[3]), 0.5 * (y[0] - y[1] + y[2] - y[3]),
                                  0.5 * (y[0] + y[1] - y[2] - y[3]), 0.5 * (y[0] - y[1] - y[2] + y[3])};
        for (int i = 0; i < kLines; ++i) {
            // Overwrites the sample just read, so the new one comes out again after exactly one
            // line length.
            lines_[i][pos_[i]] = static_cast<float>(gain[i] * (h[i] + in));
            pos_[i] = (pos_[i] + 1) % lines_[i].size();
            energy += y[i] * y[i];
        }
        // Left and right take different pairs of lines, which gives the mono input a stereo tail.
        l += wet * static_cast<float>(0.5 * (y[0] + y[2]));
        r += wet * static_cast<float>(0.5 * (y[1] + y[3]));
    }
    // Mean energy for each frame of this block. An empty block keeps the previous figure.
    energy_ = frames ? energy / static_cast<double>(frames) : energy_;
}

void EventSystemImpl::applyReverb(std::vector<float>& out) {
    // Each zone weighs by the nearest listener's place in it; the ambient setting takes what is left.
    double weights = 0.0, wet = 0.0, decay = 0.0, delay = 0.0;
    for (const auto& z : reverb_zones) {
        if (!z->active) continue;
        float best = 0.0f;
        for (const Listener& l : listeners) {
            const float d = distance(z->position, l.position);
            float w = 0.0f;
            if (d <= z->min_distance) {
                w = 1.0f;
            } else if (d < z->max_distance) {
                // Falls linearly from 1 to 0: with distances 10 and 30, a listener at 15 gets
                // 0.75. Equal distances never reach this division, because one of the two
                // comparisons has already settled the case.
                w = (z->max_distance - d) / (z->max_distance - z->min_distance);
            }
            best = std::max(best, w);
        }
        if (best <= 0.0f) continue;
        const double g = wetGain(z->props);
        weights += best;
        wet += best * g;
        // Decay and delay are weighted by gain as well as by place, and divided by the total at
        // the end, so louder zones count for more. A zone at weight 0.75, gain 0.4 and 2 s with an
        // ambient of gain 0.8 and 1 s gives wet 0.5 and a decay of 0.8 / 0.5 = 1.6 s.
        decay += best * g * z->props.DecayTime;
        delay += best * g * z->props.ReverbDelay;
    }
    // Overlapping zones share the room between them: two at full weight count half each, and
    // nothing is left for the ambient setting.
    if (weights > 1.0) {
        wet /= weights;
        decay /= weights;
        delay /= weights;
        weights = 1.0;
    }
    const double ambient = (1.0 - weights) * wetGain(ambient_reverb);
    wet += ambient;
    decay += ambient * ambient_reverb.DecayTime;
    delay += ambient * ambient_reverb.ReverbDelay;
    // Also guards the divisions by wet below.
    if (wet <= 0.0) {
        // A zone just left still rings out, fed nothing more.
        if (!reverb_unit.silent()) reverb_unit.ringOut(out);
        return;
    }
    reverb_unit.process(out, static_cast<float>(wet), static_cast<float>(decay / wet), static_cast<float>(delay / wet));
}

}  // namespace platform::fmod

using namespace platform::fmod;

namespace FMOD {
namespace {
EventSystemImpl& events(EventSystem* s) { return *static_cast<EventSystemImpl*>(s); }
}  // namespace

// Presets of the loaded projects come before the built-in ones, so a project can replace a
// built-in name. The index counts through all projects: if the first has 3 reverbs, the first one
// of the second project is 3. A built-in preset reports -1.
FMOD_RESULT EventSystem::getReverbPreset(const char* name, FMOD_REVERB_PROPERTIES* props, int* index) {
    platform::fmod::witnessCall("EventSystem::getReverbPreset");
    if (!name) return FMOD_ERR_INVALID_PARAM;
    if (index) *index = -1;
    int at = 0;
    for (const auto& p : events(this).projects) {
        for (size_t i = 0; i < p->reverbs.size(); ++i, ++at) {
            if (p->reverbs[i] != name) continue;
            if (props) *props = p->reverb_properties[i];
            if (index) *index = at;
            return FMOD_OK;
        }
    }
    FMOD_REVERB_PROPERTIES found{};
    if (!builtinReverbPreset(name, found)) return FMOD_ERR_EVENT_NOTFOUND;
    if (props) *props = found;
    return FMOD_OK;
}

FMOD_RESULT EventSystem::setReverbAmbientProperties(FMOD_REVERB_PROPERTIES* props) {
    platform::fmod::witnessCall("EventSystem::setReverbAmbientProperties");
    if (!props) return FMOD_ERR_INVALID_PARAM;
    events(this).ambient_reverb = *props;
    return FMOD_OK;
}

FMOD_RESULT EventSystem::getReverbAmbientProperties(FMOD_REVERB_PROPERTIES* props) {
    if (!props) return FMOD_ERR_INVALID_PARAM;
    *props = events(this).ambient_reverb;
    return FMOD_OK;
}

// The system owns the zone, and the caller's pointer stays good until release(). The result is set
// to null first, so a call before initialisation leaves no stale pointer behind.
FMOD_RESULT EventSystem::createReverb(EventReverb** reverb) {
    platform::fmod::witnessCall("EventSystem::createReverb");
    if (!reverb) return FMOD_ERR_INVALID_PARAM;
    *reverb = nullptr;
    EventSystemImpl& s = events(this);
    if (!s.initialised) return FMOD_ERR_UNINITIALIZED;
    auto z = std::make_unique<ReverbZoneImpl>();
    z->system = &s;
    *reverb = z.get();
    s.reverb_zones.push_back(std::move(z));
    return FMOD_OK;
}

FMOD_RESULT EventReverb::release() {
    platform::fmod::witnessCall("EventReverb::release");
    ReverbZoneImpl& z = zone(this);
    // Erasing destroys this very object, so nothing may use z or this afterwards. The predicate
    // compares addresses only.
    std::erase_if(z.system->reverb_zones, [&](const std::unique_ptr<ReverbZoneImpl>& p) { return p.get() == &z; });
    return FMOD_OK;
}

FMOD_RESULT EventReverb::set3DAttributes(const FMOD_VECTOR* position, float mindistance, float maxdistance) {
    platform::fmod::witnessCall("EventReverb::set3DAttributes");
    // Written as negated comparisons so that NaN is refused too. Both checks come before any
    // change, so a refused call leaves the zone as it was.
    if (!(mindistance >= 0.0f) || !(maxdistance >= mindistance)) return FMOD_ERR_INVALID_PARAM;
    ReverbZoneImpl& z = zone(this);
    if (position) z.position = *position;
    z.min_distance = mindistance;
    z.max_distance = maxdistance;
    return FMOD_OK;
}

FMOD_RESULT EventReverb::get3DAttributes(FMOD_VECTOR* position, float* mindistance, float* maxdistance) {
    const ReverbZoneImpl& z = zone(this);
    if (position) *position = z.position;
    if (mindistance) *mindistance = z.min_distance;
    if (maxdistance) *maxdistance = z.max_distance;
    return FMOD_OK;
}

FMOD_RESULT EventReverb::setProperties(const FMOD_REVERB_PROPERTIES* props) {
    platform::fmod::witnessCall("EventReverb::setProperties");
    if (!props) return FMOD_ERR_INVALID_PARAM;
    zone(this).props = *props;
    return FMOD_OK;
}

FMOD_RESULT EventReverb::getProperties(FMOD_REVERB_PROPERTIES* props) {
    if (!props) return FMOD_ERR_INVALID_PARAM;
    *props = zone(this).props;
    return FMOD_OK;
}

FMOD_RESULT EventReverb::setActive(bool active) {
    platform::fmod::witnessCall("EventReverb::setActive");
    // A zone switched off keeps its position and settings; applyReverb just passes over it.
    zone(this).active = active;
    return FMOD_OK;
}

FMOD_RESULT EventReverb::getActive(bool* active) {
    platform::fmod::witnessCall("EventReverb::getActive");
    if (!active) return FMOD_ERR_INVALID_PARAM;
    *active = zone(this).active;
    return FMOD_OK;
}
}  // namespace FMOD
