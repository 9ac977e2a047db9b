/*
 * Wraps FMOD events as sound effects that game code can trigger singly or by group. A SoundFX
 * shares an FMODSoundFXImpl, which holds the event and, unless told otherwise, a behaviour that
 * decides how triggering and stopping work. Each SoundFX also enters itself in a registry under
 * its group path and the path's parents, and this is how the group functions at the end find their
 * targets. The loaders fetch events through FMODSoundTools and return the effects by name.
 */
#include "Audio/SoundFX.h"

#include <fmod_event.hpp>

#include "Audio/fmodex/FMODSoundTools.h"

namespace sound {
namespace {
// Created on first use, so effects built during static initialisation find it ready. The pointers
// don't own anything: the constructors of SoundFX add them and its destructor takes them out.
std::map<std::string, std::set<SoundFX*>>& registry() {
    static std::map<std::string, std::set<SoundFX*>> effects;
    return effects;
}

bool running() { return FMODSoundTools::hasInstance() && FMODSoundTools::instance().getFMODIsInitialized(); }

// Works on the caller's own string: "cars/engine/" becomes "cars/engine". With the slash left on,
// registerKeys would enter both spellings as separate keys.
void removeTrailingSlash(std::string& path) {
    if (FMODSoundTools::checkLastStringPosition(path, '/')) path.pop_back();
}
}  // namespace

FMODSoundFXImpl::FMODSoundFXImpl(const std::string& groupPath, const std::string& eventName, const std::string& suffix,
                                 bool triggerWithoutEvent, bool noBehaviour, FMOD::Event* event, int controllerType)
    : trigger_without_event_(triggerWithoutEvent), event_(event) {
    // An event handed in by a loader is used as it is. Otherwise it is fetched here, also when a
    // loader looked for it in vain and passed null.
    if (!event_) {
        FMOD::EventSystem* events = FMODSoundTools::getEventSystemS();
        FMOD::EventGroup* group = nullptr;
        if (!events || events->getGroup(groupPath.c_str(), false, &group) != FMOD_OK || !group) {
            event_ = nullptr;
            // With no group and no leave to trigger without an event, no behaviour is created, so
            // trigger and stopSound do nothing from then on.
            if (!trigger_without_event_) return;
        } else if (group->getEvent(eventName.c_str(), FMOD_EVENT_DEFAULT, &event_) != FMOD_OK) {
            event_ = nullptr;
        }
    }
    // With noBehaviour set, behaviour_ stays null: trigger and stopSound have no effect, while
    // playEvent and stopEvent still reach the event directly.
    if (!noBehaviour && FMODSoundTools::hasInstance()) {
        behaviour_ = FMODSoundTools::instance().getTriggerSoundBehaviorFactory().createSoundBehavior(
            groupPath, eventName, suffix, controllerType);
    }
}

FMODSoundFXImpl::~FMODSoundFXImpl() {
    {
        SoundToolsLockScope lock;
        // The event belongs to FMOD, so its handle is touched only while FMOD is running. The stop
        // isn't immediate and lets the event fade out.
        if (running() && event_) event_->stop(false);
    }
    behaviour_ = nullptr;
}

void FMODSoundFXImpl::trigger(void* object) {
    SoundToolsLockScope lock;
    // The behaviour does the playing. It may receive a null event when the effect was made with
    // triggerWithoutEvent.
    if (running() && behaviour_ && (trigger_without_event_ || event_)) behaviour_->triggerSound(object, event_);
}

void FMODSoundFXImpl::stopSound() {
    SoundToolsLockScope lock;
    if (running() && behaviour_ && (trigger_without_event_ || event_)) behaviour_->stopSound(event_);
}

void FMODSoundFXImpl::registerRider(void* rider) {
    if (running() && behaviour_) behaviour_->registerRider(rider);
}

void FMODSoundFXImpl::setEventMode(unsigned int mode) {
    if (running() && behaviour_) behaviour_->setEventMode(mode);
}

void FMODSoundFXImpl::setEventProperties(std::map<int, float>& properties) {
    if (running() && behaviour_) behaviour_->setEventProperties(properties);
}

void FMODSoundFXImpl::playEvent(float volume) {
    if (!event_) return;
    // Set before start, so the event begins at the requested loudness.
    event_->setVolume(volume);
    event_->start();
}

void FMODSoundFXImpl::playEvent3D(float volume, const Point3D& position) {
    if (!event_) return;
    event_->setVolume(volume);
    event_->start();
    const FMOD_VECTOR pos{position.x, position.y, position.z}, zero{0, 0, 0};
    event_->set3DAttributes(&pos, &zero, nullptr);
}

// Unlike stopEvent, leaves alone an event that has no behaviour.
void FMODSoundFXImpl::stopBehaviourEvent() {
    if (event_ && behaviour_) event_->stop(false);
}

void FMODSoundFXImpl::stopEvent() {
    if (event_) event_->stop(false);
}

// The implementation comes ready made, so only the group path is used here; the loaders have
// already put the rest into it.
SoundFX::SoundFX(const std::string& groupPath, const std::string&, const std::string&, ref_ptr<SoundFXImpl> impl, bool)
    : impl_(impl) {
    registerKeys(groupPath);
}

SoundFX::SoundFX(const std::string& groupPath, const std::string& eventName, const std::string& suffix,
                 bool triggerWithoutEvent)
    : impl_(new FMODSoundFXImpl(groupPath, eventName, suffix, triggerWithoutEvent, false, nullptr)) {
    registerKeys(groupPath);
}

// The copy shares the implementation but registers itself under every key, because its destructor
// will take out its own pointer and group calls look for each effect separately.
SoundFX::SoundFX(const SoundFX& other) : Referenced(other), impl_(other.impl_), group_keys_(other.group_keys_) {
    for (const std::string& key : group_keys_) registry()[key].insert(this);
}

void SoundFX::registerKeys(const std::string& groupPath) {
    // Enters every parent of the path: "cars/sport/engine" gives "cars", "cars/sport" and the full
    // path, so a group call on "cars" reaches this effect.
    for (size_t slash = groupPath.find('/'); slash != std::string::npos; slash = groupPath.find('/', slash + 1)) {
        // A leading slash would give an empty parent, which is left out: "/a/b" gives "/a" and
        // "/a/b".
        if (slash > 0) group_keys_.insert(groupPath.substr(0, slash));
    }
    if (!groupPath.empty()) group_keys_.insert(groupPath);
    for (const std::string& key : group_keys_) registry()[key].insert(this);
}

SoundFX::~SoundFX() {
    // Only this effect's own event stops: other effects under the same
    // prefixes (another car's engine) keep playing.
    {
        SoundToolsLockScope lock;
        auto* own = dynamic_cast<FMODSoundFXImpl*>(impl_.get());
        // Copies share the implementation, so the event is cut off only by the last holder, when
        // the count is 1. Without that check, destroying one copy would silence the others.
        if (running() && own && own->getEvent() && impl_->referenceCount() == 1) own->getEvent()->stop(true);
    }
    for (const std::string& key : group_keys_) {
        auto it = registry().find(key);
        if (it == registry().end()) continue;
        it->second.erase(this);
        // Sets that have become empty are removed, so the registry holds no keys without effects.
        if (it->second.empty()) registry().erase(it);
    }
    group_keys_.clear();
    // Released last, since the stop above still needs the event inside it.
    impl_ = nullptr;
}

// This and the forwarding methods after it do nothing when the effect has no implementation.
void SoundFX::trigger(void* object) {
    if (impl_) impl_->trigger(object);
}
void SoundFX::stopSound() {
    if (impl_) impl_->stopSound();
}
void SoundFX::registerRider(void* rider) {
    if (impl_) impl_->registerRider(rider);
}
void SoundFX::setEventMode(unsigned int mode) {
    if (impl_) impl_->setEventMode(mode);
}
void SoundFX::setEventProperties(std::map<int, float>& properties) {
    if (impl_) impl_->setEventProperties(properties);
}
void SoundFX::playEvent(float volume) {
    if (impl_) impl_->playEvent(volume);
}
void SoundFX::playEvent3D(float volume, const Point3D& position) {
    if (impl_) impl_->playEvent3D(volume, position);
}
void SoundFX::stopBehaviourEvent() {
    if (impl_) impl_->stopBehaviourEvent();
}
void SoundFX::stopEvent() {
    if (impl_) impl_->stopEvent();
}

// The keys are the full path and its prefixes, so the longest one is the path itself. An effect
// made with an empty path has no keys and returns an empty string.
std::string SoundFX::getGroupPath() const {
    std::string longest;
    for (const std::string& key : group_keys_) {
        if (key.size() > longest.size()) longest = key;
    }
    return longest;
}

// Returns a copy of the set, so effects that register or unregister while a caller loops over it
// don't upset the loop. The pointers keep nothing alive.
std::set<SoundFX*> SoundFX::registeredUnder(const std::string& key) {
    auto it = registry().find(key);
    return it == registry().end() ? std::set<SoundFX*>() : it->second;
}

SoundFXMap loadGroupSoundEffects(const std::string& groupPath, bool triggerWithoutEvent) {
    SoundToolsLockScope lock;
    if (!running()) return {};
    return FMODSoundTools::instance().loadGroupAndGetFmodDefault(groupPath, "", triggerWithoutEvent, false);
}

void addGroupSoundEffects(const std::string& groupPath, SoundFXMap& effects, bool triggerWithoutEvent) {
    if (!running()) return;
    for (auto& [name, effect] :
         FMODSoundTools::instance().loadGroupAndGetFmodDefault(groupPath, "", triggerWithoutEvent, false)) {
        // emplace keeps an entry that is already there, so a loaded effect whose name is taken is
        // let go again.
        effects.emplace(name, effect);
    }
}

ref_ptr<SoundFX> loadSoundEffect(const std::string& groupPath, const std::string& eventName, const std::string& suffix,
                                 bool triggerWithoutEvent, bool mode) {
    SoundToolsLockScope lock;
    if (!running()) return nullptr;
    // The flag becomes 1 or 0 and travels on to EventGroup::getEvent as its mode argument.
    return FMODSoundTools::instance().loadSingleSoundEffect(groupPath, eventName, suffix, triggerWithoutEvent,
                                                            mode ? 1u : 0u, false);
}

void loadSoundEffectsForLogic(std::string& groupPath, const std::string& eventName, const std::string& suffix,
                              SoundFXMap& effects, bool triggerWithoutEvent, unsigned int mode, bool noBehaviour,
                              int controllerType) {
    SoundToolsLockScope lock;
    if (!FMODSoundTools::hasInstance()) return;
    FMODSoundTools& tools = FMODSoundTools::instance();
    tools.getCurrentlyAllocedSoundMemory();
    removeTrailingSlash(groupPath);
    ref_ptr<SoundFX> effect = tools.loadSingleSoundEffect(groupPath, eventName, suffix, triggerWithoutEvent, mode,
                                                          noBehaviour, controllerType);
    // A failed load still adds an entry, with a null effect, so users of the map have to check for
    // null. An entry already stored under this event name is kept.
    effects.emplace(eventName, effect);
    tools.getCurrentlyAllocedSoundMemory();
}

void reloadSoundEffectForLogic(const std::string& name, std::string& groupPath, const std::string& eventName,
                               const std::string& suffix, SoundFXMap& effects, bool triggerWithoutEvent,
                               int controllerType) {
    SoundToolsLockScope lock;
    if (!FMODSoundTools::hasInstance()) return;
    FMODSoundTools& tools = FMODSoundTools::instance();
    removeTrailingSlash(groupPath);
    auto it = effects.find(name);
    // Only an effect that is already in the map is reloaded; for an unknown name nothing is
    // loaded.
    if (it == effects.end()) return;
    if (it->second) {
        auto* impl = dynamic_cast<FMODSoundFXImpl*>(it->second->getImpl());
        if (impl) {
            impl->stopSound();
            // The event is freed under the old effect's own path, which may differ from the new
            // groupPath. Path and event are both read from the old effect, so this comes before it
            // is released.
            tools.freeSingleEvent(it->second->getGroupPath(), impl->getEvent(), true);
        }
        it->second = nullptr;
    }
    tools.getCurrentlyAllocedSoundMemory();
    // The old entry has to go first: emplace doesn't replace, so with name equal to eventName the
    // new effect would be lost. When the names differ, the effect is afterwards found under
    // eventName.
    effects.erase(it);
    effects.emplace(eventName, tools.loadSingleSoundEffect(groupPath, eventName, suffix, triggerWithoutEvent, 0, false,
                                                           controllerType));
    tools.getCurrentlyAllocedSoundMemory();
}

// The key may be a full group path or any of its parents. This stops the events directly, where
// stopGroupSounds leaves it to each effect's behaviour.
void stopGroupBehaviourEvents(const std::string& key) {
    for (SoundFX* effect : SoundFX::registeredUnder(key)) {
        if (effect->getImpl()) effect->getImpl()->stopBehaviourEvent();
    }
}

void triggerGroupSoundEffects(const std::string& key, void* object) {
    for (SoundFX* effect : SoundFX::registeredUnder(key)) {
        if (effect->getImpl()) effect->getImpl()->trigger(object);
    }
}

void stopGroupSounds(const std::string& key) {
    for (SoundFX* effect : SoundFX::registeredUnder(key)) {
        if (effect->getImpl()) effect->getImpl()->stopSound();
    }
}

ref_ptr<SoundFX> FMODSoundTools::loadSingleSoundEffect(const std::string& groupPath, const std::string& eventName,
                                                       const std::string& suffix, bool triggerWithoutEvent,
                                                       unsigned mode, bool noBehaviour, int controllerType) {
    if (!event_system_) return nullptr;
    FMOD::EventGroup* group = getSingleEventGroup(groupPath, false, "sound::FMODSoundTools::loadSingleSoundEffect");
    // A missing group or event is a failure unless triggerWithoutEvent is set. In that case null
    // goes on to the FMODSoundFXImpl constructor, which tries once more to fetch the event in
    // default mode.
    if (!group && !triggerWithoutEvent) return nullptr;
    FMOD::Event* event = nullptr;
    if (group && (group->getEvent(eventName.c_str(), mode, &event) != FMOD_OK || !event)) {
        event = nullptr;
        if (!triggerWithoutEvent) return nullptr;
    }
    ref_ptr<SoundFXImpl> impl =
        new FMODSoundFXImpl(groupPath, eventName, suffix, triggerWithoutEvent, noBehaviour, event, controllerType);
    return new SoundFX(groupPath, eventName, suffix, impl, noBehaviour);
}

std::map<std::string, ref_ptr<SoundFX>> FMODSoundTools::loadGroupAndGetFmodDefault(const std::string& groupPath,
                                                                                   const std::string& suffix,
                                                                                   bool triggerWithoutEvent,
                                                                                   bool noBehaviour) {
    std::map<std::string, ref_ptr<SoundFX>> effects;
    FMOD::EventGroup* group = nullptr;
    int count = 0;
    if (!event_system_ || event_system_->getGroup(groupPath.c_str(), false, &group) != FMOD_OK || !group ||
        group->getNumEvents(&count) != FMOD_OK) {
        // A group that can't be read gives an empty map, the same as a group without events.
        return effects;
    }
    for (int i = 0; i < count; ++i) {
        FMOD::Event* event = nullptr;
        // An event that can't be fetched is skipped and the rest still load, so the result may
        // hold fewer effects than the group has events.
        if (group->getEventByIndex(i, FMOD_EVENT_DEFAULT, &event) != FMOD_OK || !event) continue;
        const std::string name = getEventName(event);
        ref_ptr<SoundFXImpl> impl =
            new FMODSoundFXImpl(groupPath, name, suffix, triggerWithoutEvent, noBehaviour, event);
        // Names are the keys: if two events of the group had the same name, the later one would
        // replace the earlier.
        effects[name] = new SoundFX(groupPath, name, suffix, impl, noBehaviour);
    }
    return effects;
}

// Events are fetched the same way as by the default loader.
std::map<std::string, ref_ptr<SoundFX>> FMODSoundTools::loadGroupAndGetFmodNonblocking(const std::string& groupPath,
                                                                                       const std::string& suffix,
                                                                                       bool triggerWithoutEvent,
                                                                                       bool noBehaviour) {
    return loadGroupAndGetFmodDefault(groupPath, suffix, triggerWithoutEvent, noBehaviour);
}
}  // namespace sound
