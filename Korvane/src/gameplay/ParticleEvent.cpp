/*
 * Plays a looping particle effect while its event node is active. Scene preparation turns the
 * stored file name into a loaded effect type, each activation creates a fresh instance from that
 * type, and each frame checks the lifetime and moves the instance to the node. Deserializing
 * stores the name without loading anything. Ending the scene drops both instance and type, so the
 * scene must be prepared again before another effect can start.
 */
#include "Korvane/gameplay/ParticleEvent.h"

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleEffectType.h"
#include "Scene/EventRecordChecks.h"

namespace {

// A name that climbs out of the particle folder, or names a storage of its own, is not a particle file.
bool staysInFolder(const std::string& name) {
    // Any ".." is refused, even inside a name such as "spark..xml". An empty name passes, because
    // it means that no particle file is set.
    return name.find("..") == std::string::npos && name.find(':') == std::string::npos &&
           (name.empty() || (name[0] != '/' && name[0] != '\\'));
}

}  // namespace

ParticleEvent::ParticleEvent() : AbstractEvent(kTypeName) { setLifetimeMax(kDefaultLifetimeMs); }

ParticleEvent::~ParticleEvent() { onSceneEnd(); }

ParticleEffectInstance* ParticleEvent::getEffectInstance() const { return instance_.get(); }
bool ParticleEvent::hasEffectType() const { return type_.get() != nullptr; }

void ParticleEvent::endEffect() {
    if (!instance_) return;
    instance_->setLoop(false);
    instance_->setLifeTimeOver();
    instance_->setAutoUpdate(false);
    instance_ = nullptr;
}

void ParticleEvent::setParticleFile(const std::string& name) {
    // The name is kept even when it is refused below, so getParticleFile() can return a name that
    // has no type. onScenePrep passes particle_file_ itself, which makes this a self-assignment.
    particle_file_ = name;
    endEffect();
    type_ = nullptr;
    if (name.empty() || !staysInFolder(name)) return;
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!resources) return;
    type_ = resources->loadAs<ParticleEffectType>(std::string(IO_MEDIA_PREFIX) + kParticleFolder + name, true);
}

void ParticleEvent::onSceneBegin() {
    // Only a node that has an input connection is switched off here, so that it waits for its
    // trigger; one without connections stays active.
    if (!isActive() || getInputConnections().empty() || !instance_) return;
    setLifeTimeCurrent(0.0f);
    instance_->setLoop(false);
    instance_->setLifeTimeOver();
    instance_->setAutoUpdate(false);
    setActive(false, SourceNodeInfo());
}

void ParticleEvent::onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) {
    (void)info;
    (void)actuators;
    setLifeTimeCurrent(0.0f);
    if (instance_) {
        // Unlike endEffect, this leaves automatic updating on for the old instance, which is told
        // to expire while the new one takes its place.
        instance_->setAutoUpdate(true);
        instance_->setLoop(false);
        instance_->setLifeTimeOver();
        instance_ = nullptr;
    }
    if (type_) {
        ref_ptr<EntityNodeInstance> made = type_->createInstance(getMatrix(), nullptr, nullptr);
        instance_ = ref_ptr<ParticleEffectInstance>(dynamic_cast<ParticleEffectInstance*>(made.get()));
        if (!instance_) {
            // Dropping the type stops later activations from repeating the failed creation;
            // setParticleFile has to load it again.
            type_ = nullptr;
            return;
        }
        ++effects_started_;
    }
    if (!instance_) return;
    instance_->setAutoUpdate(true);
    instance_->setLoop(true);
    instance_->resetLoop();
    instance_->setGlobalPose(getMatrix());
}

void ParticleEvent::onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) {
    (void)info;
    (void)dt;
    (void)actuators;
    if (!instance_) return;
    // Times are in milliseconds: with the default of 5000 the node still runs at exactly 5000 and
    // stops above it. A maximum of zero or less means no limit.
    if (getLifetimeMax() > 0.0f && getLifetimeCurrent() > getLifetimeMax()) {
        setActiveFlag(false);
        return;
    }
    // The effect follows the node, keeping its own orientation.
    matrix_t pose = instance_->getGlobalPose();
    pose.setTrans(getPosition());
    instance_->setGlobalPose(pose);
}

void ParticleEvent::onEndFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) {
    (void)info;
    (void)actuators;
    if (!instance_) return;
    instance_->setAutoUpdate(false);
    instance_->resetLoop();
}

void ParticleEvent::onSceneEnd() {
    endEffect();
    type_ = nullptr;
}

bool ParticleEvent::onSerializeEvent(ByteWriter& writer) {
    writer.writeBufferValidate(kFxRecordName, kFxRecordVersion);
    writer.writeString(particle_file_);
    writer.writeString(getName());
    writer.writeFloat(getLifetimeMax());
    return true;
}

bool ParticleEvent::onDeserializeEvent(ByteReader& reader) {
    if (reader.validateBuffer(kFxRecordName, kFxRecordVersion) != HEADER_VALID)
        return event_records::refuse(kTypeName, "not a particle record of version 1");
    // The fields are read in the order onSerializeEvent writes them, into locals first, so a
    // refused record leaves the node unchanged.
    std::string file, name;
    if (!event_records::readBoundedString(reader, kMaxNameBytes, file) ||
        !event_records::readBoundedString(reader, kMaxNameBytes, name))
        return event_records::refuse(kTypeName, "a name is cut or too long");
    if (!staysInFolder(file)) return event_records::refuse(kTypeName, "its particle file leaves the particle folder");
    float lifetime = 0.0f;
    if (!reader.readFloat(lifetime)) return event_records::refuse(kTypeName, "cut short");
    if (!event_records::finite(lifetime)) return event_records::refuse(kTypeName, "its lifetime is not a number");
    particle_file_ = file;
    setName(name);
    setLifetimeMax(lifetime);
    return true;
}
