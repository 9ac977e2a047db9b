/*
 * Turns what happens to one car into sound. Setup runs in a fixed order: init reads the XML
 * descriptions into soundBehaviors_, createSoundBehaviors registers a prototype for each usable
 * one, and loadSoundEffects then fills soundEffects_ from the same descriptions. During play,
 * onChassisContact collects touches in soundContact_, and update hands that record to the car,
 * triggers the effects and clears it. The engine sound is added or swapped later through
 * loadEngineSound and setEngineSound, which share the remembered event name and group. The
 * environment override and the AI Doppler state are static, so they are shared by the cars.
 */
#include "Tarvisk/sound/KestruneVehicleSoundlogic.h"

#include <fmod_event.hpp>

#include <optional>

#include "Asset/AssetBase.h"
#include "Asset/AssetInstance.h"
#include "Asset/CollisionMesh.h"
#include "Audio/AssetSoundElement.h"
#include "Audio/AudioEngine.h"
#include "Audio/FMODEventPropertyManager.h"
#include "Audio/SoundMaterialManager.h"
#include "Audio/SoundTools.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Physic/PhysicContact.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicMaterialManager.h"
#include "Physic/PhysicModel.h"
#include "Vehicle/VehiclePhysicModel.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/TerrainMaterialConfig.h"
#include "Graphics/TerrainMaterialManager.h"
#include "Graphics/TerrainRenderMaterial.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/sound/EngineSoundSettings.h"
#include "Tarvisk/sound/KestruneVehicleContactSoundBehaviors.h"
#include "Tarvisk/sound/KestruneVehicleEngineSoundBehavior.h"
#include "Tarvisk/sound/KestruneVehicleSoundBehaviors.h"
#include "Tarvisk/sound/VehicleSoundState.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"

namespace {
// Slot calls kept for the driver's checks; older ones are dropped first.
constexpr size_t kMaxRecordedSlots = 64;
constexpr float kRoofDirection = -0.75f;
constexpr float kDopplerSpeed = 0.5f;
constexpr const char* kDefaultMaterialFile = "sound/behavior/default_material_sound.xml";
constexpr const char* kAiCategory = "AIVehicle";

// A local static is built at the first call, so it does not depend on the order in which globals
// are initialised. While it is empty, environment() asks the running engine.
std::optional<KestruneVehicleSoundlogic::Environment>& environmentOverride() {
    static std::optional<KestruneVehicleSoundlogic::Environment> environment;
    return environment;
}

// The AI Doppler switch of one frame, gathered over every AI car of that frame.
struct AiDoppler {
    // No value frameId falls back to equals -1, so the first AI car starts a new frame even when
    // the id is 0.
    double frame = -1.0;
    bool anyMoving = false;
};
AiDoppler& aiDoppler() {
    static AiDoppler doppler;
    return doppler;
}

// Cars updated in the same frame must get the same number, because updateAiDoppler compares it for
// equality. Without an engine the sound tools' frame time serves; without either the id stays 0
// and all calls count as one frame.
double frameId() {
    if (GameEngine* engine = GameEngine::getGameEngine()) return engine->getCurrentTimeHighPerf();
    if (sound::SoundTools::hasInstance()) return sound::SoundTools::instance().getFrameNowMs();
    return 0.0;
}

// Only a dynamic rigid body has a velocity. A static actor, a null one or one without a PhysX
// actor yields zero, so the relative speed against a wall is simply the car's own speed.
Point3D velocityOf(PhysicActor* actor) {
    physx::PxActor* px = actor ? actor->getActor() : nullptr;
    if (physx::PxRigidDynamic* dynamic = px ? px->is<physx::PxRigidDynamic>() : nullptr) {
        const physx::PxVec3 v = dynamic->getLinearVelocity();
        return Point3D(v.x, v.y, v.z);
    }
    return Point3D(0.0f, 0.0f, 0.0f);
}

// The asset a touched collision mesh belongs to.
AssetInstance* assetOf(PhysicActor* actor) {
    // The cast filters out models that are not collision meshes. The user data is an untyped
    // pointer and is not checked, so whoever sets it on a collision mesh must store an
    // AssetInstance there or null.
    CollisionMeshInstance* mesh = actor ? dynamic_cast<CollisionMeshInstance*>(actor->getModel()) : nullptr;
    return mesh ? static_cast<AssetInstance*>(mesh->getUserData()) : nullptr;
}

bool isAsset(uint32_t type) { return type == PHYT_Static || type == PHYT_Dynamic; }

// False when there is no IO engine, the file cannot be read or its text does not parse. The
// parser's reason is dropped, so callers must have their defaults in place beforehand.
bool loadSettings(const std::string& path, Settings& settings) {
    std::string text;
    IOEngine* io = IOEngine::getInstance();
    if (!io || io->readEntireFileBlocking(path, text) != IOSTATUS_OK) return false;
    std::string why;
    return sound::EngineSoundSettingsFile::parse(text, settings, why);
}
}  // namespace

// Built afresh at each call, so it follows an engine that appears or goes away. Without an engine
// or audio engine the pointers keep their initial values, which is why callers test the one they
// need before using it.
KestruneVehicleSoundlogic::Environment KestruneVehicleSoundlogic::environment() {
    if (environmentOverride()) return *environmentOverride();
    Environment e;
    GameEngine* engine = GameEngine::getGameEngine();
    AudioEngine* audio = engine ? engine->getAudioEngine() : nullptr;
    if (audio) {
        e.audio = audio;
        e.deviceValid = audio->isValidDevice();
        e.xml = audio->getSoundXMLResourceManager();
        e.materials = audio->getSoundMaterialManager();
        e.properties = audio->getFMODEventPropertyManager();
    }
    PhysicEngine* physics = engine ? engine->getPhysicEngine() : nullptr;
    if (PhysicMaterialManager* materials = physics ? physics->getPhysicMaterialManager() : nullptr) {
        // The name is checked first so that an unknown one gives -1 and not whatever the id lookup
        // would return. The lambda holds a bare pointer to the material manager, so an Environment
        // must not be kept longer than the physics engine lives.
        e.physicMaterialId = [materials](const std::string& name) {
            return materials->existMaterial(name) ? static_cast<int>(materials->getMaterialID(name)) : -1;
        };
    }
    return e;
}

// The environment is copied, so the caller's object may go afterwards, but the managers it points
// to must stay alive. Null removes the override and brings back the engine's own.
void KestruneVehicleSoundlogic::setEnvironment(const Environment* environment) {
    if (environment)
        environmentOverride() = *environment;
    else
        environmentOverride().reset();
}

void KestruneVehicleSoundlogic::reloadProjects(const Environment& env, const std::vector<std::string>& files,
                                               std::vector<std::string>& counted, std::vector<std::string>& loaded) {
    // The old names are set aside and released last, after the new projects are loaded. With A and
    // B before and B and C now, B is taken again before its earlier use is given back, and only A
    // loses its last use here. Without an XML manager nothing is loaded, but the old uses are
    // still released.
    std::vector<std::string> previous;
    previous.swap(counted);
    if (env.xml && sound::SoundTools::hasInstance()) {
        sound::SoundTools& tools = sound::SoundTools::instance();
        for (std::string file : files) {
            const sound::FMOD_ProjectAndPreloadGroups list = env.xml->getFMODProjectAndPreloadingGroupsFromXML(file);
            for (const sound::FMODProjectPathAndName& project : list.projects_) {
                // The two lists differ on purpose: counted gets a name only when loadProject
                // returned true and is owed exactly one release per entry, while loaded names each
                // project listed, whatever the result.
                if (sound::VehicleSoundResources::loadProject(project.path_, project.name_))
                    counted.push_back(project.name_);
                loaded.push_back(project.name_);
            }
            for (const auto& [group, byIds] : list.preload_groups_)
                if (group.find("splitscreen") == std::string::npos) tools.loadSampleData(group, true, byIds);
        }
    }
    for (const std::string& name : previous) sound::VehicleSoundResources::releaseProject(name);
}

// True as long as no AI car has been seen moving in the frame last recorded, which includes the
// time before the first AI update.
bool KestruneVehicleSoundlogic::getAiDopplerActive() { return !aiDoppler().anyMoving; }

// Only type 0 is treated as human; each other value gets the AI descriptions from the XML.
KestruneVehicleSoundlogic::KestruneVehicleSoundlogic(int32_t controllerType)
    : controllerType_(controllerType), playerType_(controllerType == 0 ? "HUMAN" : "AI") {
    // The car starts active but with a count of zero, so update stays silent until the count has
    // reached kSoundingFrames.
    active_ = true;
    activeFrames_ = 0;
    for (int32_t kind : {SoundContact::CHASSIS, SoundContact::OTHER_VEHICLE, SoundContact::ROOF})
        soundContact_.entry(kind);
}

KestruneVehicleSoundlogic::~KestruneVehicleSoundlogic() {
    sound::SoundToolsLockScope lock;
    // The effects must go before their projects are released. Left to member destruction, they
    // would be destroyed after the loop below, when the projects may already be unloaded.
    soundEffects_.clear();
    for (const std::string& name : countedProjects_) sound::VehicleSoundResources::releaseProject(name);
}

// At 64 entries the oldest is removed before the new one is added, so the 65th call drops the
// first and the order of the rest is kept.
void KestruneVehicleSoundlogic::recordSlot(SlotCall call) {
    if (slot_calls_.size() >= kMaxRecordedSlots) slot_calls_.erase(slot_calls_.begin());
    slot_calls_.push_back(std::move(call));
}

void KestruneVehicleSoundlogic::init(void* rider, int flag) {
    vehicle_ = rider;
    recordSlot(SlotCall{SlotCall::INIT, rider, "", "", ""});
    KestruneCar* car = static_cast<KestruneCar*>(rider);
    const Environment env = environment();
    // Emptying the name matters beyond tidiness: an empty name makes the next engine load install
    // a new description, where a leftover one would try to replace an engine that soundBehaviors_
    // no longer holds.
    engineEventName_.clear();
    engineGroupPath_.clear();
    soundBehaviors_.clear();
    soundEffects_.clear();
    soundXmlFiles_.clear();
    loadedProjects_.clear();
    Settings switches;
    // Both stay on when the settings file cannot be loaded, so a switch has to be turned off
    // explicitly in that file.
    bool vehicleSound = true, materialSound = true;
    if (loadSettings(kVehicleSoundSettings, switches)) {
        switches.get("vehicle_sound", vehicleSound);
        switches.get("material_sound", materialSound);
    }
    if (vehicleSound) {
        std::string file = car ? car->getVehicleSoundXMLFilename() : std::string();
        if (file.empty()) file = kDefaultBehaviorFile;
        soundXmlFiles_.push_back(sound::EngineSoundSettingsFile::withMediaPrefix(file));
    }
    if (materialSound) {
        std::string file = env.xml ? env.xml->getMaterialSoundXMLFilename() : std::string();
        soundXmlFiles_.push_back(file.empty() ? kDefaultMaterialFile : file);
    }
    // Taken once the file names are settled and kept to the end, so projects, descriptions and the
    // base class's init are handled under a single hold.
    sound::SoundToolsLockScope lock;
    reloadProjects(env, soundXmlFiles_, countedProjects_, loadedProjects_);
    if (env.xml) {
        // The switch belongs to the player type, not to this car. Until it is turned on again,
        // loadEngineSound and setEngineSound return early for every car of the same type.
        env.xml->setEngineEnabled(playerType_, false);
        // One inner list is added per file, in file order. installEngine later appends to the last
        // of them.
        for (std::string file : soundXmlFiles_)
            soundBehaviors_.push_back(env.xml->getSoundBehaviorsFromXML(file, playerType_, true));
    }
    // Called last, when the descriptions are complete and the projects loaded, so that whatever
    // the base class starts finds them ready.
    SoundLogic::init(rider, flag);
}

namespace {
// The prototype of one description, or null when its id has no class or its material filter is empty.
ref_ptr<sound::TriggerSoundBehavior> makePrototype(const sound::SoundBehavior& d, int32_t controllerType,
                                                   const std::map<int, bool>& materials) {
    // Kinds with several events get the event_names map, the others the single name. The engine,
    // id 3, also needs its parameter file, and the ground and damper kinds the material filter. An
    // id without a class gives null, which the caller treats as nothing to register rather than as
    // an error.
    switch (d.behavior_id) {
    case 2: return new sound::KestruneVehicleBoostSoundBehavior(d.event_path, d.name, controllerType, true);
    case 3:
        return new sound::KestruneVehicleEngineSoundBehavior(d.event_path, d.name, controllerType, d.param_filename,
                                                             true);
    case 5: return new sound::KestruneVehicleLandOnGroundSoundBehavior(d.event_path, d.name, controllerType, true);
    case 6: return new sound::KestruneVehicleOnContactSoundBehavior(d.event_path, d.event_names, controllerType, true);
    case 7:
        return new sound::KestruneVehicleOnGroundSoundBehavior(d.event_path, d.name, controllerType, materials, true);
    case 27: return new sound::KestruneVehicleImpactSparksSoundBehavior(d.event_path, d.name, controllerType, true);
    case 28:
        if (materials.empty()) return nullptr;
        return new sound::KestruneVehicleDamperSoundBehavior(d.event_path, d.name, controllerType, materials, true);
    case 30: return new sound::KestruneVehicleMissileLockSoundBehavior(d.event_path, d.name, controllerType, true);
    case 32:
        return new sound::KestruneVehicleChassisOnGroundSoundBehavior(d.event_path, d.event_names, controllerType,
                                                                      materials, true);
    case 33:
        return new sound::KestruneVehicleBarrelRollSoundBehavior(d.event_path, d.event_names, controllerType, true);
    case 34:
        return new sound::KestruneVehicleElectricShieldSoundBehavior(d.event_path, d.event_names, controllerType, true);
    case 35:
        return new sound::KestruneVehiclePlasmaShieldSoundBehavior(d.event_path, d.event_names, controllerType, true);
    case 36: return new sound::KestruneVehicleHealingSoundBehavior(d.event_path, d.event_names, controllerType, true);
    default: return nullptr;
    }
}

// Changes the description it is given: the suffix is written into d, not into a copy. Returns
// without registering anything when the material filter ends up empty, the id has no class or the
// sound tools do not exist.
void buildPrototype(sound::SoundBehavior& d, int32_t controllerType, bool singlePlayerSuffix,
                    const KestruneVehicleSoundlogic::Environment& env) {
    const bool groundKind = d.behavior_id == 7 || d.behavior_id == 32;
    // For a human car a group such as "car/ground" becomes "car/ground/single_player". Since it
    // stays in the description, loadSoundEffects later asks for the same path the prototype was
    // registered under.
    if (groundKind && controllerType == 0 && singlePlayerSuffix) d.event_path += "/single_player";
    std::map<int, bool> materials;
    if (groundKind || d.behavior_id == 28) {
        for (const std::string& name : d.physic_materials) {
            // The sound material table is asked first, the physic materials second, and the flag
            // records which one answered. A name with sound id 4 gives materials[4] = true; one
            // unknown there but with physic id 9 gives materials[9] = false; a name neither knows
            // is left out.
            const int soundId = env.materials ? env.materials->getSoundMaterialID(name) : -1;
            if (soundId != -1) {
                materials[soundId] = true;
                continue;
            }
            const int physicId = env.physicMaterialId ? env.physicMaterialId(name) : -1;
            if (physicId != -1) materials[physicId] = false;
        }
        // These kinds sound only on the materials listed, so with no known name there is nothing
        // they could react to.
        if (materials.empty()) return;
    }
    ref_ptr<sound::TriggerSoundBehavior> prototype = makePrototype(d, controllerType, materials);
    if (!prototype || !sound::SoundTools::hasInstance()) return;
    // Path, name and parameter file form the key under which the prototype is found again, so
    // loading an effect has to pass the same three. The parameter file is empty for kinds other
    // than the engine.
    sound::SoundTools::instance().getTriggerSoundBehaviorFactory().buildSoundEventPath(
        d.event_path, d.name, d.behavior_id == 3 ? d.param_filename : std::string(), prototype, controllerType);
}
}  // namespace

// Needs the lists that init filled and has to run before loadSoundEffects. Run it once per init:
// the lists are edited in place, and a second pass would append the path suffix again.
void KestruneVehicleSoundlogic::createSoundBehaviors() {
    const Environment env = environment();
    for (std::vector<sound::SoundBehavior>& list : soundBehaviors_)
        for (sound::SoundBehavior& d : list) buildPrototype(d, controllerType_, true, env);
}

// Works on its own copy and adds no suffix, so the path is registered just as the caller gave it.
// The lock is taken here, and may already be held by the engine loading that calls it.
void KestruneVehicleSoundlogic::createSoundBehavior(sound::SoundBehavior description) {
    sound::SoundToolsLockScope lock;
    buildPrototype(description, controllerType_, false, environment());
}

// Walks the same descriptions as createSoundBehaviors, with the parameter file again passed for id
// 3 alone, so each request matches the key of its prototype.
void KestruneVehicleSoundlogic::loadSoundEffects() {
    sound::SoundToolsLockScope lock;
    for (std::vector<sound::SoundBehavior>& list : soundBehaviors_) {
        for (sound::SoundBehavior& d : list) {
            sound::loadSoundEffectsForLogic(d.event_path, d.name, d.behavior_id == 3 ? d.param_filename : "",
                                            soundEffects_, d.ignore_invalid_event, 0, false, controllerType_);
        }
    }
    // Has to follow the loop, because properties are handed to effects that already exist.
    applyEventProperties();
}

// Human cars keep the properties of their events. For the others the values of the AI category are
// collected into one map and given to each effect. It must be called again after an effect is
// added or replaced, since a new one has not received them.
void KestruneVehicleSoundlogic::applyEventProperties() {
    if (controllerType_ == 0) return;
    const Environment env = environment();
    if (!env.properties) return;
    std::map<int, float> properties;
    for (const auto& [property, value] : env.properties->getCustomPropertiesByCategoryName(kAiCategory))
        properties[static_cast<int>(property)] = value;
    for (auto& [name, effect] : soundEffects_)
        if (effect) effect->setEventProperties(properties);
}

void KestruneVehicleSoundlogic::setEventMode(unsigned int mode) {
    for (auto& [name, effect] : soundEffects_)
        if (effect) effect->setEventMode(mode);
}

// The origin stands for "no previous position", so the next sounding update of an AI car does not
// turn a respawn jump into a huge velocity. The given value becomes the count that update compares
// with kSoundingFrames: after a respawn 8 for a human and 3 for the others, 0 for an inactive car.
void KestruneVehicleSoundlogic::stopSounds(int32_t frames) {
    previousPosition_ = Point3D(0.0f, 0.0f, 0.0f);
    for (auto& [name, effect] : soundEffects_)
        if (effect) effect->stopSound();
    activeFrames_ = frames;
}

void KestruneVehicleSoundlogic::handOver(KestruneCar& car) { car.setSoundContact(&soundContact_); }

// Handles controller type 1 alone. The switch ends up on only if no AI car of the frame exceeds
// the speed limit. With speeds 0, 0.7 and 0.2 the first car sets it on, the second off, and the
// third leaves it off because anyMoving is already true.
void KestruneVehicleSoundlogic::updateAiDoppler(KestruneCar& car) {
    if (controllerType_ != 1) return;
    AiDoppler& doppler = aiDoppler();
    const double frame = frameId();
    // The first AI car of a new frame clears what the last frame gathered; later cars of the same
    // frame must not, or they would forget a car that moved.
    if (frame != doppler.frame) {
        doppler.frame = frame;
        doppler.anyMoving = false;
    }
    if (car.getLinearVelocity().mag() > kDopplerSpeed) doppler.anyMoving = true;
    if (AudioEngine* audio = environment().audio) audio->setDopperEffectAIActive(!doppler.anyMoving);
}

// The order is respawn, Doppler, base update, activity, waiting time, and only then sound. The
// first, fourth and fifth can end the call early, so a step that must happen in each frame belongs
// before them.
void KestruneVehicleSoundlogic::update(void* rider) {
    if (!rider) return;
    vehicle_ = rider;
    ++updates_;
    KestruneCar& car = *static_cast<KestruneCar*>(rider);
    // The record is reset and handed over before leaving, so contacts from before the respawn are
    // not heard at the new place.
    if (car.getRespawn()) {
        soundContact_.reset();
        handOver(car);
        stopSounds(controllerType_ != 0 ? 3 : 8);
        return;
    }
    // Done before the activity test, so an inactive AI car that moves still counts for the shared
    // switch.
    updateAiDoppler(car);
    // Runs before active_ and activeFrames_ are read, so a change it makes to them counts in this
    // same frame.
    SoundLogic::update(rider);
    if (!active_) {
        soundContact_.reset();
        handOver(car);
        stopSounds(0);
        return;
    }
    // Leaves without touching soundContact_, so contacts gathered while waiting remain for the
    // first sounding update. previousPosition_ is not written either and is still the origin after
    // a stop.
    if (activeFrames_ < kSoundingFrames) return;
    // The mute is applied here and not just when the touch arrives, because the other car's
    // callback may mute this one after its entry was already set active.
    if (otherVehicleContactMuted_) soundContact_.entry(SoundContact::OTHER_VEHICLE).active = false;
    handOver(car);
    Point3D velocity(0.0f, 0.0f, 0.0f);
    // Only an AI car with a known earlier position gets a velocity. In other cases zero is sent,
    // which also overwrites a value left from an earlier update.
    if (controllerType_ == 1 && previousPosition_.magsquared() != 0.0f && car.getPhysicModel() &&
        sound::SoundTools::hasInstance())
        velocity = sound::SoundTools::instance().calculateVelocity(car.getActorPose().getTrans(), previousPosition_);
    car.setFMODVelocity(velocity);
    {
        // The car is read once for all its behaviours: nothing they do changes what they read of it. The audio
        // lock is held once for all of them, so each effect's own hold is a nested one.
        sound::SoundToolsLockScope lock;
        const sound::VehicleSoundState::Scope read(car);
        for (auto& [name, effect] : soundEffects_)
            if (effect) effect->trigger(&car);
    }
    // Cleared after the effects have read it, so a touch is heard in one update and not repeated.
    // The mute ends with it and has to be set again by the next contact.
    soundContact_.reset();
    handOver(car);
    otherVehicleContactMuted_ = false;
    sideHopStarted_ = false;
    // Written last, so the next update measures from this one. A car without a physics model
    // stores the origin, and the next velocity is zero.
    previousPosition_ = car.getPhysicModel() ? car.getPose().getTrans() : Point3D(0.0f, 0.0f, 0.0f);
}

// Contacts.

void KestruneVehicleSoundlogic::raiseIntensity(PhysicContact& contact, SoundContactEntry& entry) {
    // Keeps the highest relative speed since the entry was reset: after touches at 5 and 3 it
    // remains 5. Without an actor on the other side nothing is known and the old value stays.
    if (!contact.other_actor || !contact.other_actor->getActor()) return;
    const float speed = (velocityOf(contact.other_actor) - velocityOf(contact.own_actor)).mag();
    if (speed > entry.intensity) entry.intensity = speed;
}

// Runs when a touch begins, not while it lasts. The map is keyed by the asset's sound id, so
// several contacts with one asset leave a single entry holding the latest material.
void KestruneVehicleSoundlogic::recordAssetContact(PhysicContact& contact) {
    if (!(contact.events & physx::PxPairFlag::eNOTIFY_TOUCH_FOUND) || !contact.other_actor) return;
    // Static and dynamic asset meshes are both assets a car touches.
    if (!isAsset(contact.other_actor->getModelType())) return;
    AssetInstance* asset = assetOf(contact.other_actor);
    if (!asset || !asset->getAssetBase()) return;
    int32_t id = asset->getAssetBase()->getContactSoundMaterialID();
    // Here -1 means that the asset names no material. The "not_defined" material then stands in,
    // so the touch can still be heard; if that one is missing too, nothing is recorded.
    if (id == -1) {
        const Environment env = environment();
        id = env.materials ? env.materials->getContactSoundMaterialIDFromName("not_defined") : -1;
    }
    if (id == -1) return;
    soundContact_.assetContacts[asset->getUniqueSoundID()] = id;
}

namespace {
// Copies the first element meant for the start of a touch and ignores later ones. The material is
// copied even if no such element exists, so the entry still has something to choose a sound by.
void copyAssetSoundElement(PhysicContact& contact, SoundContactEntry& entry) {
    AssetInstance* asset = assetOf(contact.other_actor);
    if (!asset || !asset->getAssetBase()) return;
    if (std::vector<AssetDefinitionFileElementSounds>* elements = asset->getSoundElements()) {
        for (const AssetDefinitionFileElementSounds& e : *elements) {
            if (e.sound_type_ != ON_START_TOUCH) continue;
            entry.assetEventGroup = e.group_;
            entry.assetEventName = e.event_name_;
            entry.assetEventDefinition = e.event_definition_;
            break;
        }
    }
    entry.soundMaterialId = asset->getAssetBase()->getContactSoundMaterialID();
}
}  // namespace

// Both vectors have length 1, so their dot product is the cosine of the angle between the car's
// nose and the contact. With a threshold of 0.7, a hit straight ahead (1) is front, one at the
// door (0) is side, and one behind (-0.9) is rear.
int32_t KestruneVehicleSoundlogic::classifyHorizontalRegion(const matrix_t& pose, const Point3D& position) const {
    Point3D d = position - pose.getTrans();
    d.normalize();
    Point3D f = pose.getForwardFast();
    f.normalize();
    const float c = f.dot(d);
    const float t = frontRearSideThreshold_;
    if (c > t) return SoundContactEntry::VCR_FRONT;
    if (t > c && c > -t) return SoundContactEntry::VCR_SIDE;
    return SoundContactEntry::VCR_REAR;
}

// Decides which of two touching cars makes the sound, so that one crash is not heard twice. Two
// humans both sound. Between a human and an AI car the human sounds, whichever callback comes
// first. Between two AI cars the first to get here sounds and mutes the other. Without a sound
// logic on the other side, or with type 3, nothing changes.
void KestruneVehicleSoundlogic::arbitrateVehicleContact(int32_t otherType, KestruneVehicleSoundlogic* other) {
    if (!other || otherType == 3) return;
    const bool thisHuman = controllerType_ == 0, otherHuman = otherType == 0;
    if (thisHuman && otherHuman) return;
    if (!thisHuman && otherHuman) {
        otherVehicleContactMuted_ = true;
        other->otherVehicleContactMuted_ = false;
        return;
    }
    // An AI car muted by an earlier contact stays silent and does not mute the other in turn.
    if (!thisHuman && otherVehicleContactMuted_) return;
    other->otherVehicleContactMuted_ = true;
    otherVehicleContactMuted_ = false;
}

// Sorts one contact into the entries that update hands to the car. A lasting touch feeds the
// WHEELS_ON entries, a new one the impact entries; one contact may fill several, for instance
// GROUND and ROOF.
void KestruneVehicleSoundlogic::onChassisContact(void* rider, PhysicContact& contact) {
    if (!rider) return;
    KestruneCar& car = *static_cast<KestruneCar*>(rider);
    // Comes before the null test and the event filter below, as recordAssetContact checks both the
    // actor and the event itself.
    if (controllerType_ == 0) recordAssetContact(contact);
    if (!contact.other_actor) return;
    const uint32_t type = contact.other_actor->getModelType();
    // The game's own contact kinds (bullet impacts, velocity jumps) carry no touch.
    if (contact.events & 0x80u) return;
    if (contact.events & physx::PxPairFlag::eNOTIFY_TOUCH_PERSISTS) {
        if (car.getGroundTimeWheel(7) <= 0.0f || car.getHealth() <= 0.0f) {
            if (type == PHYT_Terrain) {
                SoundContactEntry& e = soundContact_.entry(SoundContact::WHEELS_ON_TERRAIN);
                e.active = true;
                // The terrain material where the car is, when the terrain has one there.
                const ref_ptr<TerrainRenderMaterial> material =
                    TerrainMaterialManager::getCurrentRenderMaterial(car.getPose().getTrans());
                if (material && material->getConfig()) e.soundMaterialId = material->getConfig()->getSoundMaterialID();
            } else if (isAsset(type)) {
                SoundContactEntry& e = soundContact_.entry(SoundContact::WHEELS_ON_ASSET);
                e.active = true;
                copyAssetSoundElement(contact, e);
            }
        }
    }
    // What follows is for the moment of impact. A touch that merely persists must stop here, or it
    // would restart the impact sounds in each step.
    if (!(contact.events & physx::PxPairFlag::eNOTIFY_TOUCH_FOUND)) return;
    if (type == PHYT_Vehicle && !otherVehicleContactMuted_) {
        // The other car is reached through its model's contact callback. If a step of the chain
        // gives null, no arbitration takes place, but the contact is still recorded for this car.
        VehiclePhysicModel* model = dynamic_cast<VehiclePhysicModel*>(contact.other_actor->getModel());
        KestruneCar* other = model ? dynamic_cast<KestruneCar*>(model->getContactCallback()) : nullptr;
        KestruneVehiclePlayer* player = other ? other->getGamePlayer() : nullptr;
        if (player)
            arbitrateVehicleContact(static_cast<int32_t>(player->getControllerType()), player->getVehicleSoundlogic());
        // Set active even if the arbitration has just muted this car: update switches it off while
        // the mute stands, and a later arbitration that lifts the mute still finds the contact.
        SoundContactEntry& e = soundContact_.entry(SoundContact::OTHER_VEHICLE);
        e.active = true;
        raiseIntensity(contact, e);
    }
    if (type == PHYT_Terrain) {
        SoundContactEntry& e = soundContact_.entry(SoundContact::GROUND);
        e.active = true;
        raiseIntensity(contact, e);
        e.soundMaterialId = car.getLastKnownSoundMaterialIDUnderWheel(1);
    }
    if (isAsset(type)) {
        SoundContactEntry& e = soundContact_.entry(SoundContact::CHASSIS);
        e.active = true;
        copyAssetSoundElement(contact, e);
        raiseIntensity(contact, e);
        // Entries are reused, so the position and both regions are cleared before new values go
        // in. The first contact point stands for the whole contact, and only the horizontal region
        // is worked out here.
        e.position = Point3D(0.0f, 0.0f, 0.0f);
        if (!contact.points.empty()) {
            const physx::PxVec3& p = contact.points.front().position;
            e.position = Point3D(p.x, p.y, p.z);
        }
        e.horizontalRegion = SoundContactEntry::VCR_NONE;
        e.verticalRegion = SoundContactEntry::VCR_NONE;
        if (car.getPhysicModel()) e.horizontalRegion = classifyHorizontalRegion(car.getPose(), e.position);
    }
    // Independent of what was touched. The points are averaged, so a wide contact counts by its
    // middle and not by one corner.
    if (!contact.points.empty() && car.getPhysicModel()) {
        Point3D centre(0.0f, 0.0f, 0.0f);
        for (const physx::PxContactPairPoint& point : contact.points)
            centre += Point3D(point.position.x, point.position.y, point.position.z);
        centre *= 1.0f / static_cast<float>(contact.points.size());
        Point3D d = centre - car.getActorPose().getTrans();
        d.normalize();
        // With the car at the origin, a centre at (0.3, -1.2, 0) gives y = -0.97 after normalising
        // and counts as roof; (1, -0.5, 0) gives -0.45 and does not.
        if (d.y < kRoofDirection) {
            SoundContactEntry& e = soundContact_.entry(SoundContact::ROOF);
            // Sets a floor before the speed is considered: a gentle touch at 0.4 still gets 1, one
            // at 6 gets 6.
            e.intensity = 1.0f;
            raiseIntensity(contact, e);
            e.active = true;
        }
    }
}

// The engine sound.

sound::SoundBehavior KestruneVehicleSoundlogic::engineDescription(const std::string& event, const std::string& group,
                                                                  const std::string& file, bool ignoreInvalid) const {
    sound::SoundBehavior d;
    d.name = event;
    d.event_path = group;
    // Must stay equal to the engine's case in makePrototype; the other places that pass the
    // parameter file test for the same id.
    d.behavior_id = 3;
    d.behavior_name = "VehicleEngine";
    d.param_filename = file;
    d.ignore_invalid_event = ignoreInvalid;
    d.event_names[0] = event;
    return d;
}

void KestruneVehicleSoundlogic::installEngine(const sound::SoundBehavior& description) {
    // With both sound switches off, init leaves no list at all, and back() on an empty vector is
    // undefined.
    if (soundBehaviors_.empty()) soundBehaviors_.emplace_back();
    soundBehaviors_.back().push_back(description);
    // The prototype has to be registered before the effect is loaded from it. The description
    // stored above keeps the engine among those that loadSoundEffects goes through.
    createSoundBehavior(description);
    std::string group = description.event_path;
    sound::loadSoundEffectsForLogic(group, description.name, description.param_filename, soundEffects_,
                                    description.ignore_invalid_event, 0, false, controllerType_);
}

// Adds to the projects already counted and releases none. Uses from earlier engines therefore last
// until the next init or the destructor, which gives back one per counted entry.
void KestruneVehicleSoundlogic::loadProjects(const std::string& listFile) {
    const Environment env = environment();
    if (listFile.empty() || !env.xml) return;
    std::string file = listFile;
    for (const sound::FMODProjectPathAndName& project : env.xml->getFMODProjcetPathAndNameFromXML(file)) {
        if (sound::VehicleSoundResources::loadProject(project.path_, project.name_))
            countedProjects_.push_back(project.name_);
        loadedProjects_.push_back(project.name_);
    }
}

// Takes event and group from the settings file. The request is recorded before the checks, so
// refused calls show up as well. A file that does not load leaves the current engine as it is.
void KestruneVehicleSoundlogic::loadEngineSound(const std::string& file, void* rider) {
    recordSlot(SlotCall{SlotCall::LOAD_ENGINE_SOUND, rider, file, "", ""});
    requested_settings_ = file;
    sound::SoundToolsLockScope lock;
    const Environment env = environment();
    if (!rider || !env.xml || !env.xml->getEngineEnabled(playerType_)) return;
    Settings settings;
    if (!sound::EngineSoundSettingsFile::load(sound::EngineSoundSettingsFile::withMediaPrefix(file), settings)) return;
    // Only a file that has the key moves the threshold, and only this car's.
    settings.get("vehicle_impact_threshold_front_rear_side", frontRearSideThreshold_);
    const std::string group = sound::EngineSoundSettingsFile::groupFor(settings, controllerType_);
    const std::string event = settings.getString("event_name", "");
    loadProjects(settings.getString("xml", ""));
    // Event and group identify the engine. If both are unchanged, the running effect is kept and
    // not restarted, though the projects above have been counted once more.
    if (event == engineEventName_ && group == engineGroupPath_) return;
    if (engineEventName_.empty())
        installEngine(engineDescription(event, group, file, true));
    else
        replaceSoundBehavior(engineEventName_, group, event, file);
    // Updated after the replacement, because replaceSoundBehavior receives this very member by
    // reference as the old name and still needs its former value.
    engineEventName_ = event;
    engineGroupPath_ = group;
    engineSettingsFile_ = file;
    applyEventProperties();
}

// Here the caller names event and group, and the file supplies only the project list. A file that
// fails to load is therefore not fatal: the fallback list is used and the engine is still set.
void KestruneVehicleSoundlogic::setEngineSound(const std::string& event, const std::string& group,
                                               const std::string& file, void* rider) {
    recordSlot(SlotCall{SlotCall::SET_ENGINE_SOUND, rider, file, event, group});
    requested_settings_ = file;
    requested_event_ = event;
    sound::SoundToolsLockScope lock;
    const Environment env = environment();
    if (!rider || !env.xml || !env.xml->getEngineEnabled(playerType_)) return;
    Settings settings;
    if (sound::EngineSoundSettingsFile::load(sound::EngineSoundSettingsFile::withMediaPrefix(file), settings))
        loadProjects(settings.getString("xml", ""));
    else
        loadProjects(kFallbackProjectList);
    if (event == engineEventName_ && group == engineGroupPath_) return;
    if (engineEventName_.empty())
        installEngine(engineDescription(event, group, file, false));
    else
        replaceSoundBehavior(engineEventName_, group, event, file);
    engineEventName_ = event;
    engineGroupPath_ = group;
    engineSettingsFile_ = file;
}

// The stored description is renamed first, then its prototype registered, then the effect reloaded
// from it; the reload asks for the new name, so it has to come last.
void KestruneVehicleSoundlogic::replaceSoundBehavior(const std::string& name, const std::string& groupPath,
                                                     const std::string& newName, const std::string& paramFileName) {
    const sound::SoundBehavior copy = renameSoundBehaviors(name, groupPath, newName, paramFileName);
    createSoundBehavior(copy);
    std::string group = groupPath;
    sound::reloadSoundEffectForLogic(name, group, newName, paramFileName, soundEffects_, false, controllerType_);
}
