/*
 * Turns the queued requests of particle systems into FMOD calls. Registered sounds sit in a map
 * from id to an event definition with its held event; the thread-safe methods only push into
 * queues, and update drains these under the audio lock, kind by kind. The handlers look the id up
 * again, since the sound may be gone by then, and probe a held event before they reuse it, since
 * FMOD may have given it to another sound. Start and position requests can fetch a new event in
 * that case. The start counters have a mutex of their own and return to zero after each drain.
 */
#include "Audio/ParticleInstanceSoundManager.h"

#include <fmod_event.hpp>

#include "Audio/AudioDebugDraw.h"
#include "Audio/AudioEngine.h"
#include "Audio/FMODEventPropertyManager.h"
#include "Audio/SoundEventVisManager.h"
#include "Audio/fmodex/FMODSoundTools.h"

namespace sound {
const char* const ParticleInstanceSoundManager::kBulletImpactMinRolloff = "HUMAN_SHOOTER_bullet_impact_min_rolloff";

namespace {
const char* const kParticleInstanceSoundCallerTag = "sound::ParticleInstanceSoundManager";
constexpr float kParticleInstanceSoundMsPerSecond = 1000.0f;

FMOD::EventSystem* eventSystem() { return FMODSoundTools::getEventSystemS(); }

// FMOD_OK while the held event is still this sound's; FMOD_ERR_INVALID_HANDLE once it was taken.
FMOD_RESULT probe(FMOD::Event* event) {
    // No event yet counts the same as a taken one, so callers have a single case in which to fetch
    // another.
    if (!event) return FMOD_ERR_INVALID_HANDLE;
    bool mute = false;
    // Reading the mute flag changes nothing in the event. The flag itself is ignored; the result
    // code is what tells whether the handle still holds.
    return event->getMute(&mute);
}

void place(FMOD::Event* event, const Point3D& position) {
    FMOD_VECTOR p{position.x, position.y, position.z};
    // The null velocity and orientation leave those attributes of the event as they are.
    event->set3DAttributes(&p, nullptr, nullptr);
}

// The sound of the id while the event system is up; none otherwise.
ParticleInstanceSoundINFO* playableSound(std::map<int32_t, ParticleInstanceSoundINFO>& sounds, int id) {
    // The pointer goes straight into the map. Adding or erasing other sounds doesn't move the
    // entry, so it holds until this id itself is erased.
    auto it = sounds.find(id);
    return eventSystem() && it != sounds.end() ? &it->second : nullptr;
}
}  // namespace

ParticleInstanceSoundManager::ParticleInstanceSoundManager(AudioEngine* owner) : owner_(owner) {}

ParticleInstanceSoundManager::~ParticleInstanceSoundManager() = default;

int ParticleInstanceSoundManager::addItemToParticleInstanceMap(ParticleInstanceSoundINFO info) {
    SoundToolsLockScope lock;
    // The new id is one past the highest held, so gaps below it aren't filled: with 0 and 3
    // registered the next is 4. The first sound of an empty map gets 0.
    const int32_t id = sounds_.empty() ? 0 : sounds_.rbegin()->first + 1;
    sounds_[id] = std::move(info);
    // Raised at once rather than at the next update, so the caller can push a start for the new id
    // right away without having it dropped.
    active_ = true;
    return id;
}

void ParticleInstanceSoundManager::startDefereredSoundThreadSafe(int id, const Point3D& position, bool bullet) {
    if (active_) start_queue_.push(SoundStartInfo{id, position, bullet});
}

void ParticleInstanceSoundManager::setDeferredSoundPositionThreadSafe(int id, const Point3D& position, bool bullet) {
    if (active_) position_queue_.push(SoundStartInfo{id, position, bullet});
}

void ParticleInstanceSoundManager::stopDefereredSoundThreadSafe(int id, bool immediate) {
    if (active_) stop_queue_.push(SoundStopInfo{id, immediate});
}

void ParticleInstanceSoundManager::freeDeferredSoundThreadSafe(int id, bool flag) {
    if (active_) free_queue_.push(SoundFreeInfo{id, flag});
}

void ParticleInstanceSoundManager::freeDeferredSoundGroupsThreadSafe(const std::string& groupPath,
                                                                     bool waitUntilReady) {
    if (active_) group_free_queue_.push(SoundGroupFreeInfo{groupPath, waitUntilReady});
}

// Group free requests are not dropped here: they name a path instead of a registered id, and stay
// queued for the next drain.
void ParticleInstanceSoundManager::clearRequestQueues() {
    free_queue_.clear();
    start_queue_.clear();
    stop_queue_.clear();
    position_queue_.clear();
}

void ParticleInstanceSoundManager::update() {
    // The handlers called below take this lock again, so the scope has to nest within one thread.
    SoundToolsLockScope lock;
    // Worked out before the drain: when a free request below removes the last sound, the flag
    // falls at the next update.
    active_ = !sounds_.empty();
    // While FMOD isn't running, the start, position, stop and free requests gathered so far are
    // thrown away instead of being carried out.
    if (!FMODSoundTools::hasInstance() || !FMODSoundTools::instance().getFMODIsInitialized()) clearRequestQueues();
    executeDeferredSounds();
    // Comes after the drain, so the counts begin again from zero for the starts of the next frame.
    resetSoundCounter();
}

void ParticleInstanceSoundManager::executeDeferredSounds() {
    // A fixed order: within one update every start runs before any stop of the same sound.
    while (start_queue_.size() > 0) {
        const SoundStartInfo r = start_queue_.pop();
        if (r.id >= 0) startSound(r.id, r.position, r.bullet);
    }
    // Positions follow the starts, so a sound that is started and moved within one frame ends up
    // at the moved place.
    while (position_queue_.size() > 0) {
        const SoundStartInfo r = position_queue_.pop();
        setPosition(r.id, r.position, r.bullet);
    }
    while (stop_queue_.size() > 0) {
        const SoundStopInfo r = stop_queue_.pop();
        stopSound(r.id, r.immediate);
    }
    while (free_queue_.size() > 0) freeSound(free_queue_.pop().id);
    // Groups go last, after the single sounds have been stopped and freed, so no request of this
    // drain touches an event after its group was released. An empty path is skipped.
    while (group_free_queue_.size() > 0) {
        const SoundGroupFreeInfo r = group_free_queue_.pop();
        if (!r.group_path.empty()) freeSoundGroups(r.group_path, r.wait_until_ready);
    }
}

const ParticleInstanceSoundINFO* ParticleInstanceSoundManager::getSound(int id) const {
    auto it = sounds_.find(id);
    return it == sounds_.end() ? nullptr : &it->second;
}

bool ParticleInstanceSoundManager::propertiesAvailable() const {
    return owner_ && owner_->isValidDevice() && owner_->getFMODEventPropertyManager();
}

// A bullet takes its minimum distance from the custom property, or from its definition when there
// are no properties; its maximum always comes from the definition. Other sounds get their
// category's properties, and without these keep the distances the event already has.
void ParticleInstanceSoundManager::applyDistances(ParticleInstanceSoundINFO& info, bool bullet) {
    FMOD_EventDefinition& d = info.definition;
    if (bullet) {
        float minimum = d.min_distance_, maximum = d.max_distance_;
        if (propertiesAvailable()) {
            minimum = owner_->getFMODEventPropertyManager()->getCustomPropertyValue(kBulletImpactMinRolloff);
        }
        // The closing true limits the change to this one instance; other instances of the same
        // event keep their distances.
        d.event_->setPropertyByIndex(FMOD_EVENTPROPERTY_3D_MINDISTANCE, &minimum, true);
        d.event_->setPropertyByIndex(FMOD_EVENTPROPERTY_3D_MAXDISTANCE, &maximum, true);
    } else if (propertiesAvailable()) {
        FMOD_EventDefinition unused;
        owner_->getFMODEventPropertyManager()->setCustomPropertiesForFMODEvent(d.category_, d.event_, true, unused);
    }
}

void ParticleInstanceSoundManager::startSound(int id, const Point3D& position, bool bullet) {
    SoundToolsLockScope lock;
    ParticleInstanceSoundINFO* info = playableSound(sounds_, id);
    if (!info) return;
    FMOD_EventDefinition& d = info->definition;
    FMODSoundTools& tools = FMODSoundTools::instance();
    // The lookup works on a copy, and just the group and index are taken over from it. When it
    // fails, the definition stays as it was and the sound isn't started.
    FMOD_EventDefinition resolved = d;
    tools.getFMODEventDefinitionInfoOnly(d.group_name_, d.event_name_, true, resolved, d.category_);
    if (!resolved.group_ || resolved.event_index_ < 0) return;
    d.group_ = resolved.group_;
    d.event_index_ = resolved.event_index_;
    if (info->play_mode == ParticleInstanceSoundINFO::NEW_INSTANCE) {
        // Each start fetches another event and overwrites the held handle without a stop, so
        // earlier shots may ring on. Later position and stop requests reach the newest one.
        d.event_ =
            tools.getSingleEventByIndex(d.group_, d.event_index_, d.streamed_, kParticleInstanceSoundCallerTag, true);
        if (!d.event_) return;
    } else {
        const FMOD_RESULT state = probe(d.event_);
        if (state == FMOD_ERR_INVALID_HANDLE) {
            FMOD::Event* infoOnly = nullptr;
            if (d.group_->getEventByIndex(d.event_index_, FMOD_EVENT_INFOONLY, &infoOnly) != FMOD_OK || !infoOnly) {
                return;
            }
            // The info-only event is placed before the real one is requested, so that FMOD can
            // weigh the new instance by its distance when the event's playback limit goes by
            // loudness.
            place(infoOnly, position);
            FMOD::Event* real = nullptr;
            if (d.group_->getEventByIndex(d.event_index_, d.streamed_, &real) != FMOD_OK || !real) return;
            d.event_ = real;
            place(real, position);
        } else if (state != FMOD_OK) {
            // Any other error says nothing about the handle being taken, so no replacement is
            // fetched and the start is dropped.
            return;
        }
    }
    // Serves the new-instance and reuse paths too, which haven't placed the event yet. The
    // position has to be known before start, or the sound would begin at its old place.
    place(d.event_, position);
    if (info->play_mode == ParticleInstanceSoundINFO::RESTART) d.event_->stop(false);
    applyDistances(*info, bullet);
    // A one-shot that is still ringing is cut at once, so that start plays it from the beginning.
    if (d.oneshot_) d.event_->stop(true);
    d.event_->start();
}

void ParticleInstanceSoundManager::setPosition(int id, const Point3D& position, bool bullet) {
    SoundToolsLockScope lock;
    ParticleInstanceSoundINFO* info = playableSound(sounds_, id);
    if (!info) return;
    FMOD_EventDefinition& d = info->definition;
    FMODSoundTools& tools = FMODSoundTools::instance();
    const FMOD_RESULT state = probe(d.event_);
    if (state == FMOD_OK) {
        const Point3D zero;
        // A last position of exactly (0, 0, 0) means none was recorded. Taking the current one
        // instead makes the first velocity zero; otherwise a sound that first appears at x = 500
        // would seem to have raced there from the origin within one frame.
        if (info->last_position.x == zero.x && info->last_position.y == zero.y && info->last_position.z == zero.z) {
            info->last_position = position;
        }
        // A frame without time has no speed to tell.
        const float frameMs = tools.getFrameTimeMs();
        Point3D velocity;
        if (frameMs > 0.0f) {
            // Scales a step per frame to units per second. A move from x = 1 to x = 1.5 in a 20 ms
            // frame gives a scale of 50 and a velocity of 25.
            const float scale = kParticleInstanceSoundMsPerSecond / frameMs;
            velocity =
                Point3D((position.x - info->last_position.x) * scale, (position.y - info->last_position.y) * scale,
                        (position.z - info->last_position.z) * scale);
        }
        tools.setEvent3DPositionAndVelocity(d.event_, position, velocity);
        info->last_position = position;
        return;
    }
    if (state != FMOD_ERR_INVALID_HANDLE) return;
    // The event was taken for another sound: take one back, stealing the quietest if need be.
    d.group_ = tools.getSingleEventGroup(d.group_name_, false, kParticleInstanceSoundCallerTag, true);
    if (!d.group_) return;
    d.event_index_ = tools.getEventIndexByGroupHandle(d.group_, d.event_name_);
    if (d.event_index_ < 0) return;
    StealEvent stolen;
    tools.getEventByIndexStealEventIfQuietest(d.group_, d.event_index_, position, d.event_, stolen, d.streamed_);
    // Without a stolen event the sound stays silent for now, and the next position request probes
    // again.
    if (stolen.invalid_ == 1 || !stolen.event_) return;
    d.event_ = stolen.event_;
    applyDistances(*info, bullet);
    // The velocity is zero because the new event has no earlier place to measure from. The last
    // position is set below, so the next request measures from here.
    tools.setEvent3DPositionAndVelocity(d.event_, position, Point3D());
    // A one-shot isn't started again: moving it must not replay a shot that is already over. Other
    // sounds go on until they are stopped, so they resume.
    if (!d.oneshot_) d.event_->start();
    info->last_position = position;
}

void ParticleInstanceSoundManager::stopSound(int id, bool immediate) {
    SoundToolsLockScope lock;
    auto it = sounds_.find(id);
    if (it == sounds_.end()) return;
    FMOD_EventDefinition& d = it->second.definition;
    // The probe keeps the stop from hitting an event that now belongs to another sound. One-shots
    // always stop gently, whatever the request says; immediate counts for the others. The sound
    // stays registered and can be started again.
    if (probe(d.event_) == FMOD_OK) d.event_->stop(d.oneshot_ ? false : immediate);
}

void ParticleInstanceSoundManager::freeSound(int id) {
    SoundToolsLockScope lock;
    auto it = sounds_.find(id);
    if (it == sounds_.end()) return;
    FMOD_EventDefinition& d = it->second.definition;
    // The stand-in answers a stale handle with an error, so stopping without a probe is safe.
    if (d.event_ && eventSystem()) d.event_->stop(d.oneshot_ == 0);
    // Erased whether or not there was an event to stop, so later requests for this id find nothing
    // and do nothing.
    sounds_.erase(it);
}

void ParticleInstanceSoundManager::freeSoundGroups(const std::string& path, bool waitUntilReady) {
    SoundToolsLockScope lock;
    if (FMODSoundTools::hasInstance()) FMODSoundTools::instance().freeSoundGroup(path, waitUntilReady);
}

void ParticleInstanceSoundManager::freeParticleInstanceMap() {
    SoundToolsLockScope lock;
    if (FMODSoundTools::hasInstance()) {
        // The group names are read from the entries, so this loop has to run before the map is
        // cleared.
        for (const auto& [id, info] : sounds_)
            FMODSoundTools::instance().freeSoundGroup(info.definition.group_name_, true);
    }
    sounds_.clear();
    // Lowered before the queues are emptied; the other way round, a request pushed in between
    // would stay behind.
    active_ = false;
    clearRequestQueues();
}

// -1 tells a key that was never counted from one that stands at 0 after a reset.
int ParticleInstanceSoundManager::getSoundCounter(const std::string& key) {
    std::lock_guard<std::mutex> guard(counters_lock_);
    auto it = sound_counters_.find(key);
    return it == sound_counters_.end() ? -1 : it->second;
}

void ParticleInstanceSoundManager::increaseSoundCounter(const std::string& key) {
    std::lock_guard<std::mutex> guard(counters_lock_);
    ++sound_counters_[key];
}

void ParticleInstanceSoundManager::resetSoundCounter() {
    std::lock_guard<std::mutex> guard(counters_lock_);
    for (auto& [key, count] : sound_counters_) count = 0;
}

// Forgets the keys as well, so getSoundCounter answers -1 for them again, where resetSoundCounter
// leaves them at 0.
void ParticleInstanceSoundManager::clearSoundCounter() {
    std::lock_guard<std::mutex> guard(counters_lock_);
    sound_counters_.clear();
}

// The colour shows the state: white for no event system or a definition without names, red for no
// usable event, yellow for a virtual event, with green over it if it is still audible, and green
// for a real one.
void ParticleInstanceSoundManager::soundDebugRender(const Point3D& position, int id) {
    AudioDebugDraw* draw = owner_ ? owner_->getDebugDraw() : nullptr;
    SoundEventVisManager* vis = owner_ ? owner_->getSoundEventVisManager() : nullptr;
    // A non-null draw implies a non-null owner, which is why owner_ can be used here without its
    // own check.
    if (!draw || !owner_->isValidDevice() || !vis) return;
    SoundToolsLockScope lock;
    const Point3D up(0, 1, 0), forward(0, 0, 1), sideways(1, 0, 0);
    auto circle = [&](const DrawColour& colour) {
        draw->drawCircle(position, kDebugCircleRadius, kDebugCircleSegments, up, forward, sideways, colour);
    };
    const DrawColour white{1, 1, 1, 1}, red{1, 0, 0, 1}, yellow{1, 1, 0, 1}, green{124.0f / 255, 252.0f / 255, 0, 1};
    if (!eventSystem()) {
        circle(white);
        return;
    }
    auto it = sounds_.find(id);
    if (!vis->isVisualizationOptionSet(SoundEventVisManager::VIS_PARTICLE_EVENT) || it == sounds_.end()) return;
    FMOD_EventDefinition& d = it->second.definition;
    // Doesn't return: the circle for the event's state is still drawn over the white one.
    if (d.group_name_.empty() && d.event_name_.empty()) circle(white);
    if (probe(d.event_) != FMOD_OK) {
        circle(red);
        return;
    }
    FMODSoundTools& tools = FMODSoundTools::instance();
    if (tools.getFMODEventIsVirtual(d.event_)) {
        circle(yellow);
        if (tools.getFMODEventInfo(d.event_).audibility > 0.0f) circle(green);
        return;
    }
    circle(green);
}
}  // namespace sound
