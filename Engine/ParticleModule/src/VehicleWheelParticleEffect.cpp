/*
 * Runs a vehicle's wheel particle sub-systems from load to deletion. Loading reads each record
 * into a new sub-system's updater, hands that updater to the particle engine and then applies the
 * record's sound, shader effect and particle limit. Each frame the effect waits for the particle
 * loop, copies the vehicle state and gives every sub-system a pointer to that copy before it asks
 * for deferred work. An updater belongs to its sub-system until a particle system is requested for
 * it, and owns_updater_ tracks that handover.
 */
#include "ParticleModule/VehicleWheelParticleEffect.h"

#include <algorithm>

#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "ParticleModule/CParticleSystemOld.h"
#include "ParticleModule/ParticleEngineHost.h"
#include "ParticleModule/ParticleSystemEngine.h"

namespace {
// The figure a system is created with; the loader passes the record's own limit through
// setMaxParticles afterwards.
constexpr int kSubSystemCapacity = 1000;
// Caps long frames only: a 500 ms frame steps by 128, a 16 ms frame stays 16.
constexpr float kMaxFrameMs = 128.0f;
}  // namespace

// ---- one sub-system ----

VehicleWheelParticles::VehicleWheelParticles() : wheel_updater_(new VehicleWheelParticleUpdater()) {}

// The updater has one owner at a time. Once a system exists the updater goes with it, so deleting
// it here too would free it twice.
VehicleWheelParticles::~VehicleWheelParticles() {
    if (legacy_system_) {
        delete legacy_system_;  // hands the updater to the engine
    } else if (owns_updater_) {
        delete wheel_updater_;
    }
}

void VehicleWheelParticles::initialize() {
    ParticleSystemEngine* engine = ParticleSystemEngine::instance_;
    if (!engine) return;
    if (legacy_system_) {
        auto* fresh = new VehicleWheelParticleUpdater();
        // The type must be copied before the system is deleted, because the old updater leaves
        // with that system.
        fresh->getType() = wheel_updater_->getType();
        delete legacy_system_;
        legacy_system_ = nullptr;
        wheel_updater_ = fresh;
        owns_updater_ = true;
    }
    // A copy, not a reference: if the engine refuses, the updater holding the original is already
    // gone when the type is put into its replacement.
    const VehicleWheelParticleType type = wheel_updater_->getType();
    // Cleared before the call because the engine takes the updater whether or not it makes a
    // system.
    owns_updater_ = false;
    legacy_system_ = engine->createParticleSystem(kSubSystemCapacity, 7, wheel_updater_, 0, type.particle_stage_);
    if (!legacy_system_) {
        // The engine refused (and deleted) the updater: keep a fresh one so the sub-system stays usable.
        wheel_updater_ = new VehicleWheelParticleUpdater();
        wheel_updater_->getType() = type;
        owns_updater_ = true;
        return;
    }
    legacy_system_->SetDoSortedFrameMove(true);
}

void VehicleWheelParticles::frameMove(const WheelParticleVehicleState* vehicle, bool update, bool render,
                                      float frameTimeMs) {
    if (wheel_updater_->getSoundId() >= 0 && wheel_updater_->getIsAttachedSoundPlaying()) {
        wheel_updater_->stopAttachedSound(false, frameTimeMs);
    }
    // The vehicle is set before any deferred move is requested, so the loop that follows finds
    // this frame's state. Without a system the updater still gets it, but nothing is queued.
    wheel_updater_->setVehicle(vehicle);
    if (!legacy_system_) return;
    if (update) legacy_system_->deferedFrameMove(true, true);
    if (render) legacy_system_->deferedRender();
}

// Both the system and the updater hold the limit. Call this after initialize, which creates every
// system with kSubSystemCapacity again.
void VehicleWheelParticles::setMaxParticles(int n) {
    if (legacy_system_) legacy_system_->SetMaxParticles(n);
    wheel_updater_->setMaxParticles(n);
}

// Without an engine or a system it returns false before touching the updater, which keeps its
// earlier effect.
bool VehicleWheelParticles::setShaderEffect(int32_t effect) {
    ParticleSystemEngine* engine = ParticleSystemEngine::instance_;
    if (!engine || !legacy_system_) return false;
    engine->changeParticleSystemShaderEffect(legacy_system_, effect, 1);
    return wheel_updater_->setShaderEffect(effect);
}

// ---- the effect ----

VehicleWheelParticleEffect::~VehicleWheelParticleEffect() { clearParticleSubSystems(); }

// The list owns the new sub-system; the caller gets a plain pointer, valid until it is removed or
// the list is cleared. It has no particle system until initialize runs.
VehicleWheelParticles* VehicleWheelParticleEffect::createParticleSubSystem() {
    sub_systems_.push_back(new VehicleWheelParticles());
    return sub_systems_.back();
}

// Only a pointer found in the list is deleted; any other, null included, gives false. Later
// sub-systems move down one index.
bool VehicleWheelParticleEffect::removeParticleSubSystem(VehicleWheelParticles* subSystem) {
    auto it = std::find(sub_systems_.begin(), sub_systems_.end(), subSystem);
    if (it == sub_systems_.end()) return false;
    delete *it;
    sub_systems_.erase(it);
    return true;
}

bool VehicleWheelParticleEffect::removeParticleSubSystem(size_t index) {
    if (index >= sub_systems_.size()) return false;
    delete sub_systems_[index];
    sub_systems_.erase(sub_systems_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

void VehicleWheelParticleEffect::clearParticleSubSystems() {
    for (VehicleWheelParticles* s : sub_systems_) delete s;
    sub_systems_.clear();
}

VehicleWheelParticles* VehicleWheelParticleEffect::getParticleSubSystem(size_t index) const {
    return index < sub_systems_.size() ? sub_systems_[index] : nullptr;
}

VehicleWheelParticleType* VehicleWheelParticleEffect::getParticleSubSystemType(size_t index) const {
    VehicleWheelParticles* s = getParticleSubSystem(index);
    return s ? &s->getType() : nullptr;
}

int32_t VehicleWheelParticleEffect::getParticleCount() const {
    int32_t n = 0;
    for (const VehicleWheelParticles* s : sub_systems_) n += s->getUpdater()->getParticleCount();
    return n;
}

void VehicleWheelParticleEffect::resetTrails() {
    for (VehicleWheelParticles* s : sub_systems_) s->resetTrail();
}

void VehicleWheelParticleEffect::frameMove(const WheelParticleVehicleState* vehicle, bool update, bool render,
                                           float frameTimeMs) {
    if (!vehicle) return;
    // The running loop reads the stored snapshot and contact lists: they change only after it.
    if (ParticleSystemEngine* engine = ParticleSystemEngine::instance_) {
        // On the particle thread the wait is skipped, since that thread would be waiting for
        // itself.
        if (!ParticleSystemEngine::onParticleThread()) engine->ThreadFinish();
    }
    vehicle_state_ = *vehicle;
    const float frameMs = std::min(frameTimeMs, kMaxFrameMs);
    // Passes the member copy rather than the caller's pointer, because deferred work reads it
    // after this call has returned.
    for (VehicleWheelParticles* s : sub_systems_) s->frameMove(&vehicle_state_, update, render, frameMs);
}

void VehicleWheelParticleEffect::setContactData(const PhysicContact& contact, int32_t activeState) {
    for (VehicleWheelParticles* s : sub_systems_) {
        // The state must match exactly, and every sub-system with that state receives the contact,
        // not just the first.
        if (s->getType().active_state_ == activeState) {
            s->getUpdater()->setContactData(contact,
                                            static_cast<VehicleWheelParticleType::VWUActiveState>(activeState));
        }
    }
}

void VehicleWheelParticleEffect::sort(const std::vector<std::string>& names) {
    size_t front = 0;
    for (const std::string& name : names) {
        for (size_t i = 0; i < sub_systems_.size(); ++i) {
            if (sub_systems_[i]->getType().name_ == name) {
                // Swapping keeps the named ones in order but not the rest. With A B C D and the
                // names C, A, the list becomes C B A D, then C A B D. A name not found uses up no
                // place.
                if (front < sub_systems_.size()) std::swap(sub_systems_[i], sub_systems_[front]);
                ++front;
                break;
            }
        }
    }
}

bool VehicleWheelParticleEffect::readBinaryFile(const std::string& path) {
    IOEngine* io = IOEngine::getInstance();
    std::string bytes;
    if (!io || io->readEntireFileBlocking(path, bytes, VehicleWheelParticleType::kMaxFileBytes) != IOSTATUS_OK ||
        bytes.size() > VehicleWheelParticleType::kMaxFileBytes) {
        LOG_ERROR(Log::LOADING, "wheel particle file " + path + " could not be read (or passes 16 MiB)");
        return false;
    }
    // Set before parsing so that the refusal messages name the file.
    file_name_ = path;
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    return readBinary(reader);
}

bool VehicleWheelParticleEffect::readBinary(ByteReader& reader) {
    const std::string where = file_name_.empty() ? std::string("a wheel particle effect") : file_name_;
    if (reader.validateBuffer(kFileId, kFileVersion) != HEADER_VALID) {
        LOG_ERROR(Log::LOADING, where + " refused: it is not a VW_PARTICLE_EFFECT record of version 1");
        return false;
    }
    return readBinaryV1(reader);
}

// Appends to the sub-systems already in the list, while a damaged record empties the whole list,
// those earlier ones included.
bool VehicleWheelParticleEffect::readBinaryV1(ByteReader& reader) {
    const std::string where = file_name_.empty() ? std::string("a wheel particle effect") : file_name_;
    int32_t count = 0;
    if (!reader.readInt(count)) {
        LOG_ERROR(Log::LOADING, where + " refused: it ends before its sub-system count");
        return false;
    }
    // Checked before anything is created: 64 sub-systems pass, 65 are refused.
    if (count > kMaxSubSystems) {
        LOG_ERROR(Log::LOADING, where + " refused: it claims " + std::to_string(count) + " sub-systems");
        return false;
    }
    ParticleSystemEngine* engine = ParticleSystemEngine::instance_;
    for (int32_t k = 0; k < count; ++k) {
        VehicleWheelParticles* s = createParticleSubSystem();
        if (!s->getType().readBinary(reader)) {
            LOG_ERROR(Log::LOADING, where + " refused: sub-system " + std::to_string(k + 1) + " of " +
                                        std::to_string(count) + " is damaged; the vehicle throws no wheel particles");
            clearParticleSubSystems();
            return false;
        }
        // Must follow the record's read, since the particle stage is handed over when the system
        // is created.
        s->initialize();
        // The updater is fetched only now because initialize replaces it when the engine refuses;
        // the type reference below is taken late for the same reason.
        if (s->getType().attached_sound_) s->getUpdater()->prepareAttachedSound();
        const VehicleWheelParticleType& type = s->getType();
        if (engine && s->getParticleSystem()) {
            engine->changeParticleSystemShaderEffect(s->getParticleSystem(), type.shader_effect_, 1);
            s->getUpdater()->setShaderEffect(type.shader_effect_);
        }
        s->setMaxParticles(type.max_particles_);
    }
    return true;
}

// Mirrors readBinaryV1: header, count, then one complete record per sub-system.
bool VehicleWheelParticleEffect::writeBinary(ByteWriter& writer) const {
    writer.writeBufferValidate(kFileId, kFileVersion);
    writer.writeInt(static_cast<uint32_t>(sub_systems_.size()));
    for (const VehicleWheelParticles* s : sub_systems_) s->getUpdater()->getType().writeBinary(writer);
    return true;
}

bool VehicleWheelParticleEffect::writeBinaryFile(const std::string& path) const {
    ByteWriter writer;
    writer.enableEndianSwap(true);
    writeBinary(writer);
    IOEngine* io = IOEngine::getInstance();
    return io && io->writeEntireFileBlocking(path, writer) == IOSTATUS_OK;
}
