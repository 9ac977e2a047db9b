/*
 * Runs a weapon and a looping particle effect as one node of an event graph. The file names are
 * the lasting state: deserializing stores only them and the settings, and onScenePrep turns them
 * into an effect type and a weapon. The start of the event creates an effect instance and pulls
 * the trigger, each frame pulls and releases it, and the end lets the effect run out. onSceneEnd
 * drops the loaded objects and hands the weapon back to its manager but keeps the names, so
 * another onScenePrep can load them again.
 */
#include "Tarvisk/vehicle/weapons/FxEvent.h"

#include <cmath>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Scene/NodeSceneUpdater.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleEffectType.h"
#include "Tarvisk/vehicle/weapons/BulletType.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"
#include "Tarvisk/vehicle/weapons/WeaponSettings.h"

// Counts the living nodes: both constructors add one and the destructor takes one off, while
// assignment leaves it alone.
int FxEvent::fx_event_count_ = 0;

namespace {
// Goes before particle names only; weapon names are taken relative to the media prefix itself.
constexpr const char* kParticleFolder = "particle_config/";
constexpr float kVerticalAimNudge = 0.0001f;

// A string that ends inside the record: readString stops at the buffer's end without a NUL.
bool readTerminatedString(ByteReader& reader, std::string& out) {
    if (reader.getRemainingSize() == 0) return false;
    // The distance moved tells whether the terminator was there. "abc" with its NUL moves the
    // position by 4, which is 3 + 1; cut off after the "c" it moves by 3 and the read fails. An
    // empty string moves it by 1 and passes.
    const uint32_t before = reader.getIter();
    reader.readString(out);
    // The NUL was consumed when the position moved past the characters.
    return reader.getIter() - before == out.size() + 1;
}
}  // namespace

FxEvent::FxEvent() : AbstractEvent(kTypeName) {
    setLifetimeMax(kDefaultLifetimeMs);
    ++fx_event_count_;
}

// Leaves the copying of the fields to operator=, so a new member has to be added in one place
// only.
FxEvent::FxEvent(const FxEvent& other) : AbstractEvent(other) {
    *this = other;
    ++fx_event_count_;
}

// The references are copied, not the objects behind them: both nodes then point to the same weapon
// and effect until one of them loads its own.
FxEvent& FxEvent::operator=(const FxEvent& other) {
    if (this == &other) return *this;
    AbstractEvent::operator=(other);
    effect_instance_ = other.effect_instance_;
    effect_type_ = other.effect_type_;
    weapon_ = other.weapon_;
    particle_file_ = other.particle_file_;
    weapon_file_ = other.weapon_file_;
    fx_to_actuator_pos_ = other.fx_to_actuator_pos_;
    bullet_life_ = other.bullet_life_;
    return *this;
}

// Inside a destructor the call reaches this class's own onSceneEnd. It tests each reference first,
// so an earlier scene end does no harm.
FxEvent::~FxEvent() {
    onSceneEnd();
    --fx_event_count_;
}

ref_ptr<WeaponInstance> FxEvent::getWeaponInstance() const { return weapon_; }

// Keeps the name even when loading fails, so a saved record still carries it. A rejected name or a
// failed load also drops the running instance, which would otherwise outlive its type.
void FxEvent::setParticleFile(const std::string& name) {
    particle_file_ = name;
    if (name.empty()) {
        effect_type_ = ref_ptr<ParticleEffectType>();
        return;
    }
    if (!weapon_settings::isContainedName(name)) {
        LOG_ERROR(Log::LOADING, "weapon event node: the particle file \"" + name + "\" leaves the media storage");
        effect_type_ = ref_ptr<ParticleEffectType>();
        effect_instance_ = ref_ptr<ParticleEffectInstance>();
        return;
    }
    ResourceEngine* resources = ResourceEngine::getInstance();
    effect_type_ = resources ? resources->loadAs<ParticleEffectType>(IO_MEDIA_PREFIX + kParticleFolder + name, true)
                             : ref_ptr<ParticleEffectType>();
    if (!effect_type_) effect_instance_ = ref_ptr<ParticleEffectInstance>();
}

// Reduces the name to its form relative to the media prefix, and that form is what gets saved.
void FxEvent::setWeaponFile(const std::string& name) {
    IOEngine* io = IOEngine::getInstance();
    weapon_file_ = io ? io->getFilePathRelativToPrefix(name, IO_MEDIA_PREFIX) : name;
    if (weapon_file_.empty()) {
        weapon_ = ref_ptr<WeaponInstance>();
        return;
    }
    WeaponManager* manager = WeaponManager::getInstance();
    // The type has to be loaded before a weapon can be created from it. If that fails, weapon_
    // keeps what it held.
    if (manager && manager->loadWeaponType(weapon_file_)) weapon_ = manager->createWeapon(weapon_file_);
}

void FxEvent::onScenePrep() {
    // The setters assign to the very members these names come from, so they are given copies and
    // not references to their own targets.
    const std::string particle = particle_file_, weapon = weapon_file_;
    setParticleFile(particle);
    setWeaponFile(weapon);
}

void FxEvent::setMatrix(const matrix_t& matrix) {
    // The base class has to store the matrix first, because updateWeaponPose reads it back through
    // getMatrix.
    AbstractEvent::setMatrix(matrix);
    updateWeaponPose();
}

void FxEvent::updateWeaponPose() {
    const matrix_t& pose = getMatrix();
    if (weapon_) {
        // The up axis is the firing direction. Only x and z are tested, so straight down is caught
        // as well: (0, 1, 0) becomes (0.0001, 1, 0).
        Point3D up = pose.getUpward();
        // A weapon aimed exactly straight up has no side to turn around; it leans by a hair.
        if (up.x == 0.0f && up.z == 0.0f) up.x = kVerticalAimNudge;
        weapon_->setOrientation(pose.getTrans(), up);
    }
    if (effect_instance_) effect_instance_->setGlobalPose(pose);
}

void FxEvent::onStartFrameMove(SourceNodeInfo& info, const ActuatorList&) {
    setLifeTimeCurrent(0.0f);
    // An instance left from an earlier run stops updating before its reference goes, so two
    // effects of this node do not run side by side.
    if (effect_instance_) {
        effect_instance_->resetLoop();
        effect_instance_->setAutoUpdate(false);
        effect_instance_ = ref_ptr<ParticleEffectInstance>();
    }
    if (effect_type_) {
        matrix_t creation = getMatrix();
        if (fx_to_actuator_pos_ && info.source_node_) creation.setTrans(info.source_node_->getPosition());
        ref_ptr<EntityNodeInstance> made = effect_type_->createInstance(creation, nullptr, nullptr);
        effect_instance_ = ref_ptr<ParticleEffectInstance>(dynamic_cast<ParticleEffectInstance*>(made.get()));
        // A type whose instances are not particle effects is dropped, and later starts skip this
        // block until a file is set again.
        if (!effect_instance_) effect_type_ = ref_ptr<ParticleEffectType>();
    }
    if (effect_instance_) {
        effect_instance_->setAutoUpdate(true);
        effect_instance_->setLoop(true);
        effect_instance_->resetLoop();
        effect_instance_->setGlobalPose(getMatrix());
    }
    if (weapon_) {
        // Life and pose go in before the pull, because the pull can create a bullet at once from
        // both. A negative life, the default -1, leaves the weapon type's own lifetime in force.
        weapon_->setBulletLifeOverride(bullet_life_);
        updateWeaponPose();
        weapon_->firePullTrigger();
    }
}

// Releasing right after the pull clears the held flag. Without it a weapon that is not automatic
// would fire once and then wait for a release that comes only at the end of the event.
void FxEvent::onFrameMove(SourceNodeInfo&, float, const ActuatorList&) {
    if (!weapon_) return;
    weapon_->firePullTrigger();
    weapon_->fireReleaseTrigger();
}

void FxEvent::onEndFrameMove(SourceNodeInfo&, const ActuatorList&) {
    if (effect_instance_) {
        // Only looping is switched off, so the effect may finish its current run. Bullets already
        // in flight are left alone too.
        effect_instance_->setLoop(false);
        effect_instance_ = ref_ptr<ParticleEffectInstance>();
    }
    if (weapon_) weapon_->fireReleaseTrigger();
}

void FxEvent::onSceneEnd() {
    if (effect_instance_) {
        effect_instance_->setLoop(false);
        // Unlike the end of the event, the end of the scene cuts the effect off at once.
        effect_instance_->setLifeTimeOver();
        effect_instance_->setAutoUpdate(false);
        effect_instance_ = ref_ptr<ParticleEffectInstance>();
    }
    effect_type_ = ref_ptr<ParticleEffectType>();
    if (weapon_) {
        // The bullets go first, while the weapon is still held here, and only then is it given
        // back.
        weapon_->clearBullets();
        if (WeaponManager* manager = WeaponManager::getInstance()) manager->releaseWeapon(weapon_);
        weapon_ = ref_ptr<WeaponInstance>();
    }
}

// The order of the writes is the record format, and onDeserializeEvent reads in the same order. A
// new field belongs at the end, with a higher version.
bool FxEvent::onSerializeEvent(ByteWriter& writer) {
    writer.writeBufferValidate(kRecordIdentifier, kRecordVersion);
    writer.writeString(particle_file_);
    writer.writeString(weapon_file_);
    writer.writeString(getName());
    writer.writeFloat(getLifetimeMax());
    writer.writeBool(fx_to_actuator_pos_);
    writer.writeFloat(bullet_life_);
    return true;
}

// Everything is read into locals and checked before the first member is assigned, so a refused
// record leaves the node as it was.
bool FxEvent::onDeserializeEvent(ByteReader& reader) {
    const HeaderValidateResult header = reader.validateBuffer(kRecordIdentifier, kRecordVersion);
    const int32_t version = reader.getValidatedVersion();
    if (header == HEADER_WRONG_TYPE || header == HEADER_WRONG_PLATFORM || version < 1 || version > kRecordVersion) {
        LOG_ERROR(Log::LOADING, "weapon event node: not an \"EVT_FX_ID\" record of version 1 to 3");
        return false;
    }
    std::string particle, weapon, name;
    // Starting from the current values is what lets a record without these fields keep them.
    float lifetime = 0.0f, bulletLife = bullet_life_;
    bool toActuator = fx_to_actuator_pos_;
    bool ok = readTerminatedString(reader, particle) && readTerminatedString(reader, weapon) &&
              readTerminatedString(reader, name) && reader.readFloat(lifetime);
    // A version 1 record ends after the lifetime, version 2 adds this flag and version 3 the
    // bullet life.
    if (ok && version >= 2) ok = reader.readBool(toActuator);
    if (ok && version >= 3) ok = reader.readFloat(bulletLife);
    if (!ok) {
        LOG_ERROR(Log::LOADING, "weapon event node: the \"EVT_FX_ID\" record is cut short");
        return false;
    }
    if (!weapon_settings::isContainedName(particle) || !weapon_settings::isContainedName(weapon)) {
        LOG_ERROR(Log::LOADING, "weapon event node: the record names a file outside the media storage (\"" + particle +
                                    "\", \"" + weapon + "\")");
        return false;
    }
    // The lifetime may not be negative, but the bullet life may, as a negative one means "no
    // override". The isfinite tests are needed for NaN, which a comparison with zero would let
    // through.
    if (!std::isfinite(lifetime) || lifetime < 0.0f || !std::isfinite(bulletLife)) {
        LOG_ERROR(Log::LOADING, "weapon event node: the record's lifetime or bullet life is not a usable number");
        return false;
    }
    // Assigned directly and not through the setters, so nothing is loaded before onScenePrep.
    particle_file_ = particle;
    weapon_file_ = weapon;
    setName(name);
    setLifetimeMax(lifetime);
    fx_to_actuator_pos_ = toActuator;
    bullet_life_ = bulletLife;
    return true;
}
