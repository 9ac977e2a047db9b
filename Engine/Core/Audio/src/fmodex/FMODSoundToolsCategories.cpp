// Category volumes, pause and stop, fades and channel groups.
#include <algorithm>

#include "Audio/fmodex/FMODSoundTools.h"

namespace sound {
namespace {
// The test against this limit is a strict greater-than, so a frame of exactly 60 ms still counts
// as normal and resets the count of long frames.
constexpr float kMaxFrameTimeForFadesMs = 60.0f;
// Long frames in a row that fades wait out as a hitch.
constexpr int kLongFramesWaitedOut = 5;
const std::string kMusic = "music";
// Categories with this name are passed over by setPauseSoundFX and stopAllEvents. Pausing or
// stopping one takes setPauseSoundFXInCategory or stopAllEventsInEventCategory with the name
// spelled out.
const std::string kDoNotPause = "donotpause";
constexpr size_t kMasterPrefixLength = 7;  // "master/"

// An empty result stands for a null category as well as a failed query. Callers that compare names
// therefore treat such a category as an ordinary effects category, neither music nor exempt from
// pausing.
std::string categoryName(FMOD::EventCategory* category) {
    char* name = nullptr;
    if (!category || category->getInfo(nullptr, &name) != FMOD_OK || !name) return {};
    return name;
}

// visit(category, name) for each category the master counts, fetched by index from the system; nothing without
// the master.
template <typename Visit>
void forEachCategory(FMOD::EventCategory* master, FMOD::EventSystem* system, const Visit& visit) {
    int count = 0;
    // This return also covers a null system: getFMODEventCategory gives no master without
    // event_system_, so the loop that uses system is never reached.
    if (!master || master->getNumCategories(&count) != FMOD_OK) return;
    for (int i = 0; i < count; ++i) {
        FMOD::EventCategory* category = nullptr;
        // An index that cannot be fetched is skipped, and the remaining categories are still
        // visited.
        if (system->getCategoryByIndex(i, &category) != FMOD_OK || !category) continue;
        visit(*category, categoryName(category));
    }
}
}  // namespace

// Null covers both a missing event system and a name FMOD does not know, which lets the setters
// here turn into no-ops for categories absent from the loaded project.
FMOD::EventCategory* FMODSoundTools::getFMODEventCategory(const std::string& name) const {
    if (!event_system_) return nullptr;
    FMOD::EventCategory* category = nullptr;
    if (event_system_->getCategory(name.c_str(), &category) != FMOD_OK) return nullptr;
    return category;
}

void FMODSoundTools::setCategoryVolume(const std::string& name, float volume) {
    if (FMOD::EventCategory* category = getFMODEventCategory(name)) category->setVolume(volume);
}

// The effects and music volumes are stored without the master factor, so a new master level has to
// be multiplied into both again. Without an event system even the level is not stored.
void FMODSoundTools::setMasterVolume(int level) {
    if (!event_system_) return;
    master_volume_ = std::clamp(level, 0, kVolumeLevels);
    setCategoryVolume(MASTER_CATEGORY_NAME_, getMasterVolumeNormed());
    setSFXVolume(sfx_volume_);
    // Music comes after the effects because setSFXVolume writes to the master's subcategories
    // without looking at their names. In the reverse order a music category among them would end
    // up with the effects volume.
    setMusicVolume(music_volume_);
}

void FMODSoundTools::setSFXVolume(float volume) {
    FMOD::EventCategory* master = getFMODEventCategory(MASTER_CATEGORY_NAME_);
    if (!master) return;
    // The clamped value is what gets stored and scaled: with a normed master of 0.5, a volume of
    // 0.8 sets the subcategories to 0.4, while sfx_volume_ keeps 0.8.
    volume = std::clamp(volume, 0.0f, 1.0f);
    int count = 0;
    // If the count cannot be read it stays 0, the loop does nothing, and the volume is still
    // remembered for the next master change.
    master->getNumCategories(&count);
    // The first subcategory is left as it is.
    for (int i = 1; i < count; ++i) {
        FMOD::EventCategory* sub = nullptr;
        if (master->getCategoryByIndex(i, &sub) == FMOD_OK && sub) sub->setVolume(getMasterVolumeNormed() * volume);
    }
    sfx_volume_ = volume;
}

// With raw set this gives the stored setting, otherwise the level that reaches the categories.
// Fades and the category volume map use the scaled form.
float FMODSoundTools::getSFXVolume(bool raw) const { return raw ? sfx_volume_ : getMasterVolumeNormed() * sfx_volume_; }

// The volume is remembered even when the music category cannot be found, unlike in setSFXVolume,
// which returns before storing if there is no master.
void FMODSoundTools::setMusicVolume(float volume) {
    volume = std::clamp(volume, 0.0f, 1.0f);
    setCategoryVolume(kMusic, getMasterVolumeNormed() * volume);
    music_volume_ = volume;
}

float FMODSoundTools::getMusicVolume(bool raw) const {
    return raw ? music_volume_ : getMasterVolumeNormed() * music_volume_;
}

// This is a toggle: the first call mutes and the next restores. Only the master level is saved,
// since the effects and music settings are kept unscaled and setMasterVolume multiplies them in
// again.
void FMODSoundTools::muteAudio() {
    if (!mute_audio_) {
        // The level must be saved before setMasterVolume(0), which overwrites master_volume_.
        master_volume_before_mute_ = master_volume_;
        mute_audio_ = true;
        setMasterVolume(0);
    } else {
        mute_audio_ = false;
        setMasterVolume(master_volume_before_mute_);
    }
}

void FMODSoundTools::setPauseSoundFX(bool pauseEffects, bool pauseMusic) {
    forEachCategory(getFMODEventCategory(MASTER_CATEGORY_NAME_), event_system_,
                    [&](FMOD::EventCategory& category, const std::string& name) {
                        // Each call writes both states, so (true, false) pauses the effects and
                        // also resumes music that was paused before.
                        if (name != kDoNotPause) category.setPaused(name == kMusic ? pauseMusic : pauseEffects);
                    });
}

void FMODSoundTools::setPauseSoundFXInCategory(const std::string& name, bool paused) {
    if (FMOD::EventCategory* category = getFMODEventCategory(name)) category->setPaused(paused);
}

void FMODSoundTools::stopAllEvents() {
    forEachCategory(getFMODEventCategory(MASTER_CATEGORY_NAME_), event_system_,
                    [](FMOD::EventCategory& category, const std::string& name) {
                        if (name != kDoNotPause && name != kMusic) category.stopAllEvents();
                    });
}

void FMODSoundTools::stopAllEventsInEventCategory(const std::string& name) {
    if (FMOD::EventCategory* category = getFMODEventCategory(name)) category->stopAllEvents();
}

// The sign of step picks the direction: negative fades out to silence, otherwise the fade rises to
// the scaled effects volume. The step is applied once per frame, not per second, and the delay
// counts from now_ms_ at this call.
void FMODSoundTools::startFadeInCategory(const std::string& category, float step, double delayMs) {
    // A running key: a new fade never takes the place of one still pending.
    fade_in_categories_[next_fade_key_++] = FadeInCategory{category, step, now_ms_, delayMs};
}

void FMODSoundTools::executeFadeInCategories() {
    // A long frame is a hitch (a load, a stall) that a fade waits out; but a machine whose every frame is long
    // would never hear its categories come up, the sound effects and engines left silent under the music, so
    // once long frames keep coming the fades step on them, still one step a frame.
    if (frame_time_ms_ > kMaxFrameTimeForFadesMs) {
        // In a run of seven 80 ms frames, the first five return here and the sixth and seventh
        // step the fades. A single normal frame starts the count over.
        if (++long_fade_frames_ <= kLongFramesWaitedOut) return;
    } else {
        long_fade_frames_ = 0;
    }
    // Finished keys are gathered first and erased after the loop, because erasing the current
    // entry inside the range-for would invalidate its iterator.
    std::vector<int32_t> finished;
    for (auto& [key, fade] : fade_in_categories_) {
        // A fade started at 1000 with a delay of 500 is skipped up to 1499 and takes its first
        // step at 1500.
        if (fade.start_ms + fade.delay_ms > now_ms_) continue;
        SoundToolsLockScope lock;
        FMOD::EventCategory* category = getFMODEventCategory(fade.category);
        // This is the fallback if the volume cannot be read. A rising fade then starts at its
        // target and finishes in this frame.
        float current = getSFXVolume(false);
        if (category) category->getVolume(&current);
        bool done = false;
        if (fade.step < 0.0f) {
            // A fade-out ends in silence, never below it.
            current = std::max(0.0f, current + fade.step);
            done = current <= 0.0f;
        } else {
            // The target is read again each frame, so a fade follows changes to the master or
            // effects volume made while it runs.
            const float target = getSFXVolume(false);
            if (target > current) current += fade.step;
            // Overshoot is cut back: 0.7 plus a step of 0.25 gives 0.95, which becomes a target of
            // 0.8. A category already louder than the target drops to it at once and the fade
            // ends.
            if (current >= target) {
                current = target;
                done = true;
            }
        }
        // A category that cannot be found ends its fade, otherwise the entry would stay in the map
        // and be tried every frame.
        if (!category) done = true;
        if (category) category->setVolume(current);
        if (done) finished.push_back(key);
    }
    for (int32_t key : finished) fade_in_categories_.erase(key);
}

// Each factor scales the effects volume with the master included: a scaled volume of 0.4 and a
// factor of 0.5 set 0.2. The result replaces whatever volume the category had.
void FMODSoundTools::executeCategoryVolumeMap() {
    if (!links_.category_volume_map) return;
    for (const auto& [name, factor] : *links_.category_volume_map) {
        if (FMOD::EventCategory* category = getFMODEventCategory(name))
            category->setVolume(getSFXVolume(false) * factor);
    }
}

// Rebuilds the map with keys from 0 in the order of category_names. The reference returned is to
// the member itself, so changes made by the caller stay until the next reset.
std::map<int, std::string>& FMODSoundTools::resetActiveCategories() {
    active_categories_.clear();
    for (size_t i = 0; i < links_.category_names.size(); ++i) {
        active_categories_[static_cast<int>(i)] = links_.category_names[i];
    }
    return active_categories_;
}

// path is rewritten in place, and the caller sees the path that was looked up. With fromMaster,
// "master/engines" becomes "engines"; without it, "explore" becomes "music/explore", while a path
// that already contains "music" is kept.
FMOD::ChannelGroup* FMODSoundTools::getFMODChannelGroup(bool fromMaster, std::string& path) const {
    if (fromMaster) {
        if (path.find(MASTER_CATEGORY_NAME_) != std::string::npos && path != MASTER_CATEGORY_NAME_ &&
            path.size() >= kMasterPrefixLength) {
            path = path.substr(kMasterPrefixLength);
        }
    } else if (path.find(kMusic) == std::string::npos) {
        path = kMusic + "/" + path;
    }
    FMOD::EventCategory* category = getFMODEventCategory(path);
    FMOD::ChannelGroup* group = nullptr;
    if (!category || category->getChannelGroup(&group) != FMOD_OK) return nullptr;
    return group;
}

FMOD::DSP* FMODSoundTools::getDSPEffect(FMOD_DSP_TYPE type, bool bypass) {
    FMOD::System* system = getSystem();
    FMOD::DSP* dsp = nullptr;
    if (!system || system->createDSPByType(type, &dsp) != FMOD_OK || !dsp) return nullptr;
    dsp->setBypass(bypass);
    return dsp;
}

void FMODSoundTools::addDSPEffectToChannelGroup(FMOD::DSP* dsp, FMOD::ChannelGroup* group) {
    if (event_system_ && dsp && group) group->addDSP(dsp, nullptr);
}

// The caller owns the returned DSP. categoryPath may come back shortened, since it is passed on to
// getFMODChannelGroup as a path from the master.
FMOD::DSP* FMODSoundTools::getDSPEffectAndAddToChannelGroup(FMOD_DSP_TYPE type, std::string& categoryPath,
                                                            bool bypass) {
    FMOD::DSP* dsp = getDSPEffect(type, bypass);
    if (!dsp) return nullptr;
    FMOD::ChannelGroup* group = getFMODChannelGroup(true, categoryPath);
    if (!group || group->addDSP(dsp, nullptr) != FMOD_OK) {
        // A DSP that could not be attached is released here, because the caller gets null and
        // would have no handle to free it with.
        dsp->release();
        return nullptr;
    }
    dsp->setBypass(bypass);
    return dsp;
}

// FMOD applies the size to streams opened after the call. The product is formed as an int, so it
// must fit one and not be negative: 64 with a multiplier of 1024 gives 65536.
void FMODSoundTools::setStreamBufferSize(int size, unsigned timeUnit, int multiplier) {
    if (FMOD::System* system = getSystem()) {
        system->setStreamBufferSize(static_cast<unsigned int>(size * multiplier), timeUnit);
    }
}

void FMODSoundTools::setStreamBufferToDefaultMusicBuffer() {
    if (FMOD::System* system = getSystem()) {
        system->setStreamBufferSize(default_music_stream_buffer_size_, default_stream_buffer_timeunit_);
    }
}

void FMODSoundTools::resetStreamBuffer() {
    if (FMOD::System* system = getSystem()) {
        system->setStreamBufferSize(default_stream_buffer_size_, default_stream_buffer_timeunit_);
    }
}

// Falls back to the default size if there is no system. The unit is read but not returned, so the
// number means something only together with the unit last set.
unsigned int FMODSoundTools::getCurrentStreamBufferSize() const {
    FMOD::System* system = getSystem();
    unsigned int size = default_stream_buffer_size_;
    FMOD_TIMEUNIT unit = 0;
    if (system) system->getStreamBufferSize(&size, &unit);
    return size;
}

void FMODSoundTools::startSplashScreenSoundEffect(bool stop, bool keyOffOnly) {
    // Key-off and stop act on the sound that plays: a fresh instance would take
    // its place (one playback) and cut it off instead of letting its cycle end.
    if (!((keyOffOnly || stop) && isValidEvent(splash_screen_event_))) {
        splash_screen_event_ =
            getSingleEvent(getSingleEventGroup("zod/hud/splash_screen", false, ""), "splash_screen", 0, "");
    }
    if (!splash_screen_event_) return;
    if (keyOffOnly) {
        if (isValidEvent(splash_screen_event_)) {
            if (FMOD::EventParameter* cycle = getSingleParameter(splash_screen_event_, "cycle")) cycle->keyOff();
        }
        return;
    }
    if (!stop) {
        Point3D position;
        // Without a listener callback, or when it reports no position, the sound is placed at a
        // default Point3D.
        if (!links_.first_listener_position || !links_.first_listener_position(position)) position = Point3D();
        if (isValidEvent(splash_screen_event_)) {
            const FMOD_VECTOR pos{position.x, position.y, position.z};
            splash_screen_event_->set3DAttributes(&pos, nullptr, nullptr);
            splash_screen_event_->start();
        }
        return;
    }
    // Passing false asks for a stop that is not immediate, so a fade-out set on the event can
    // still play.
    if (isValidEvent(splash_screen_event_)) splash_screen_event_->stop(false);
    if (FMOD::EventParameter* cycle = getSingleParameter(splash_screen_event_, "cycle")) cycle->keyOff();
}
}  // namespace sound
