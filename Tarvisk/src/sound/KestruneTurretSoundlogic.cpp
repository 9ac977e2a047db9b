/*
 * Runs the sounds of one turret seat, from reading the behaviour file to triggering effects each
 * frame. init() reads the descriptions into soundBehaviors_, createSoundBehaviors() turns them
 * into prototypes registered with the factory, and loadSoundEffects() fills soundEffects_, the map
 * the remaining methods walk. The controller type picks the description set and the property
 * category, and goes along with each registration and load. The code that loads, replaces or
 * triggers effects holds the audio lock. The descriptions have to be read before prototypes or
 * effects can be made from them.
 */
#include "Tarvisk/sound/KestruneTurretSoundlogic.h"

#include "Audio/FMODEventPropertyManager.h"
#include "Audio/SoundTools.h"
#include "Tarvisk/sound/KestruneTurretSoundBehaviors.h"
#include "Tarvisk/sound/KestruneVehicleSoundlogic.h"

// Type 0 gives set HUMAN with category Turret, type 3 gives TURRET with AITurret, and any other
// value, 1 and 2 among them, gives AI with AITurret.
KestruneTurretSoundlogic::KestruneTurretSoundlogic(int32_t controllerType)
    : controller_type_(controllerType),
      set_name_(controllerType == 0   ? "HUMAN"
                : controllerType == 3 ? "TURRET"
                                      : "AI"),
      category_(controllerType == 0 ? "Turret" : "AITurret") {
    active_ = true;
    activeFrames_ = 0;
}

KestruneTurretSoundlogic::~KestruneTurretSoundlogic() {
    sound::SoundToolsLockScope lock;
    // The effects go before the projects are released, since they may still hold events that
    // belong to those projects.
    soundEffects_.clear();
    for (const std::string& name : counted_projects_) sound::VehicleSoundResources::releaseProject(name);
}

void KestruneTurretSoundlogic::init(void* rider, int flag) {
    soundBehaviors_.clear();
    {
        // The lock covers only the clearing here; it is taken again below and then lasts to the
        // end of the function, SoundLogic::init() included.
        sound::SoundToolsLockScope lock;
        soundEffects_.clear();
    }
    soundXmlFiles_.clear();
    loadedProjects_.clear();
    soundXmlFiles_.push_back(kBehaviorFile);
    const KestruneVehicleSoundlogic::Environment env = KestruneVehicleSoundlogic::environment();
    sound::SoundToolsLockScope lock;
    // The destructor later releases each project named in counted_projects_.
    KestruneVehicleSoundlogic::reloadProjects(env, soundXmlFiles_, counted_projects_, loadedProjects_);
    if (env.xml) {
        env.xml->setEngineEnabled(set_name_, false);
        for (std::string file : soundXmlFiles_)
            soundBehaviors_.push_back(env.xml->getSoundBehaviorsFromXML(file, set_name_, true));
    }
    SoundLogic::init(rider, flag);
}

ref_ptr<sound::TriggerSoundBehavior> KestruneTurretSoundlogic::makePrototype(const sound::SoundBehavior& d,
                                                                             int32_t controllerType) {
    // Id 26 passes the whole map of event names, the other handled ids a single name. Null for any
    // other id is normal: registerPrototype() then registers nothing.
    switch (d.behavior_id) {
    case 23: return new sound::KestruneTurretMoveOnRailSoundBehavior(d.event_path, d.name, controllerType, true);
    case 25: return new sound::KestruneTurretHoverSoundBehavior(d.event_path, d.name, controllerType, true);
    case 26:
        return new sound::KestruneTurretWeaponTransformSoundBehavior(d.event_path, d.event_names, controllerType, true);
    case 29: return new sound::KestruneTurretMissileLockSoundBehavior(d.event_path, d.name, controllerType, true);
    default: return nullptr;
    }
}

// Registered under this logic's controller type: a human and an AI shooter of the same turret sound each get
// clones made for their own kind.
void KestruneTurretSoundlogic::registerPrototype(const sound::SoundBehavior& d) {
    ref_ptr<sound::TriggerSoundBehavior> prototype = makePrototype(d, controller_type_);
    if (!prototype || !sound::SoundTools::hasInstance()) return;
    sound::SoundTools::instance().getTriggerSoundBehaviorFactory().buildSoundEventPath(
        d.event_path, d.name, std::string(), prototype, controller_type_);
}

void KestruneTurretSoundlogic::createSoundBehaviors() {
    for (const std::vector<sound::SoundBehavior>& list : soundBehaviors_)
        for (const sound::SoundBehavior& d : list) registerPrototype(d);
}

void KestruneTurretSoundlogic::loadSoundEffects() {
    sound::SoundToolsLockScope lock;
    for (std::vector<sound::SoundBehavior>& list : soundBehaviors_)
        for (sound::SoundBehavior& d : list)
            sound::loadSoundEffectsForLogic(d.event_path, d.name, d.param_filename, soundEffects_,
                                            d.ignore_invalid_event, 0, false, controller_type_);
    applyEventProperties();
}

void KestruneTurretSoundlogic::applyEventProperties() {
    const KestruneVehicleSoundlogic::Environment env = KestruneVehicleSoundlogic::environment();
    // Without a property manager the effects keep the properties they have.
    if (!env.properties) return;
    std::map<int, float> properties;
    for (const auto& [property, value] : env.properties->getCustomPropertiesByCategoryName(category_))
        properties[static_cast<int>(property)] = value;
    for (auto& [name, effect] : soundEffects_)
        if (effect) effect->setEventProperties(properties);
}

void KestruneTurretSoundlogic::reset() {
    for (auto& [name, effect] : soundEffects_)
        if (effect) effect->stopSound();
    activeFrames_ = 0;
}

void KestruneTurretSoundlogic::update(void* turret) {
    if (!turret) return;
    SoundLogic::update(turret);
    if (!active_) {
        reset();
        return;
    }
    // No effect is triggered until activeFrames_ has reached kSoundingFrames, 10. reset() sets the
    // counter to 0, and it runs on each inactive frame, so switching the logic on again begins the
    // wait anew.
    if (activeFrames_ < kSoundingFrames) return;
    // One hold of the audio lock for every behaviour (each effect's own hold is then a nested one), and the
    // turret read once for all of them: nothing they do changes what they read of it.
    sound::SoundToolsLockScope lock;
    const sound::TurretSoundState::Scope read(*static_cast<Turret*>(turret));
    for (auto& [name, effect] : soundEffects_)
        if (effect) effect->trigger(turret);
}

void KestruneTurretSoundlogic::setEventMode(unsigned int mode) {
    for (auto& [name, effect] : soundEffects_)
        if (effect) effect->setEventMode(mode);
}

void KestruneTurretSoundlogic::replaceSoundBehavior(const std::string& name, const std::string& groupPath,
                                                    const std::string& newName, const std::string& paramFileName) {
    const sound::SoundBehavior copy = renameSoundBehaviors(name, groupPath, newName, paramFileName);
    sound::SoundToolsLockScope lock;
    // The renamed description is registered as a prototype before the reload, which is given the
    // new name.
    registerPrototype(copy);
    std::string group = groupPath;
    sound::reloadSoundEffectForLogic(name, group, newName, paramFileName, soundEffects_, false, controller_type_);
}
