/*
 * Keeps the particle state that the fluid listeners work with and enters itself in a process-wide
 * list on construction, so that static calls and the scene-deletion callback can find it. init()
 * loads the settings and makes both systems with their renderers; after that update() first brings
 * them in line with the settings, then steps the particle lifetimes, and render() draws what is
 * left. The fluid half can vanish between two frames, through removeListener() or the scene's
 * deletion, so it is tested for null before use, while the debris half lasts until the destructor.
 */
#include "Korvane/components/AssetFluidListenerShared.h"

#include <PxParticles.h>

#include <algorithm>

#include "FileIO/IOEngine.h"
#include "Physic/PhysicEngine.h"
#include "Korvane/components/AssetFluidListener.h"
#include "Korvane/components/AssetVolumeDef.h"
#include "Korvane/components/FluidParticleRenderer.h"

namespace {

// Both init() and applySettings() build their description here, so applyTo() compares a live
// system with the same mapping it was created from.
PhysicParticleDesc fluidDesc(const FluidSettings& s) {
    PhysicParticleDesc d;
    d.max_particles = static_cast<uint32_t>(s.particle_count);
    d.restitution = s.fluid_restitution;
    d.viscosity = s.fluid_viscosity;
    d.stiffness = s.fluid_stiffness;
    d.dynamic_friction = s.fluid_friction;
    d.particle_size = s.fluid_distance;
    d.damping = s.fluid_damping;
    d.max_motion_distance = s.fluid_max_motion;
    return d;
}

PhysicParticleDesc debrisDesc(const FluidSettings& s) {
    PhysicParticleDesc d;
    d.max_particles = static_cast<uint32_t>(s.debris_count);
    d.restitution = s.debris_restitution;
    d.viscosity = s.debris_viscosity;
    d.stiffness = s.debris_stiffness;
    d.dynamic_friction = s.debris_friction;
    d.particle_size = s.debris_distance;
    d.damping = s.debris_damping;
    d.max_motion_distance = s.debris_max_motion;
    return d;
}

MeshFluidParticleRenderer::Ranges debrisRanges(const FluidSettings& s) {
    return {s.debris_mesh_size_min, s.debris_mesh_size_max, s.debris_mesh_noise_min, s.debris_mesh_noise_max};
}

}  // namespace

std::vector<AssetFluidListenerShared*>& AssetFluidListenerShared::alive() {
    static std::vector<AssetFluidListenerShared*> states;
    return states;
}

// With states A and B made in that order B is current; once B is destroyed, A is again.
AssetFluidListenerShared* AssetFluidListenerShared::getCurrent() { return alive().empty() ? nullptr : alive().back(); }

AssetFluidListenerShared::AssetFluidListenerShared() { alive().push_back(this); }

AssetFluidListenerShared::~AssetFluidListenerShared() {
    delete fluid_renderer_;
    delete debris_renderer_;
    fluid_system_ = nullptr;
    debris_system_ = nullptr;
    for (auto& [path, volume] : volume_defs_) delete volume;
    // Erasing this way keeps the order of the remaining states, on which getCurrent() relies.
    alive().erase(std::remove(alive().begin(), alive().end(), this), alive().end());
}

FluidSettings& AssetFluidListenerShared::settings() {
    static FluidSettings values;
    return values;
}

bool AssetFluidListenerShared::fluidsEnabled() {
    const PhysicEngine* physics = PhysicEngine::getInstance();
    return physics && physics->isFluidsEnabled();
}

void AssetFluidListenerShared::init() {
    // This is a reference to the process-wide values, so a second state's init() also changes what
    // an older state follows at its next update.
    FluidSettings& s = settings();
    // The file of this set-up alone decides: nothing stays from one read before.
    s = FluidSettings();
    s.load(IO_MEDIA_PREFIX + FluidSettings::kFileName);
    fluid_system_ = new FluidParticleSystem(true);
    fluid_system_->createPxParticleSystem(fluidDesc(s));
    debris_system_ = new FluidParticleSystem(false);
    debris_system_->createPxParticleSystem(debrisDesc(s));
    fluid_renderer_ = new BillboardFluidParticleRenderer(s.particle_count);
    // Sized from the debris count, so every index the debris system hands out has its box.
    debris_renderer_ = new MeshFluidParticleRenderer(s.debris_count, debrisRanges(s));
    if (PhysicEngine* physics = PhysicEngine::getInstance()) physics->addOnSceneDeleteCallback(&onSceneDelete);
}

bool AssetFluidListenerShared::isFluidActive() {
    const AssetFluidListenerShared* current = getCurrent();
    const FluidParticleSystem* system = current ? current->fluid_system_.get() : nullptr;
    const physx::PxParticleBase* px = system ? system->getPxParticleSystem() : nullptr;
    return px && (px->getParticleBaseFlags() & physx::PxParticleBaseFlag::eGPU) != 0;
}

// A listener added twice is held once, so a single removeListener() is enough to let it go.
void AssetFluidListenerShared::addListener(AssetFluidListener* listener) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
}

bool AssetFluidListenerShared::removeListener(AssetFluidListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
    // The result depends on the list being empty afterwards, so an unknown listener also gives
    // true when no other is registered.
    if (!listeners_.empty()) return false;
    delete fluid_renderer_;
    // The destructor deletes this pointer again, so it has to be null from here on.
    fluid_renderer_ = nullptr;
    fluid_system_ = nullptr;
    for (auto& [path, volume] : volume_defs_) delete volume;
    volume_defs_.clear();
    return true;
}

AssetVolumeDef* AssetFluidListenerShared::findVolumeDef(const std::string& cachePath) const {
    const auto found = volume_defs_.find(cachePath);
    return found == volume_defs_.end() ? nullptr : found->second;
}

void AssetFluidListenerShared::addVolumeDef(const std::string& cachePath, AssetVolumeDef* volume) {
    // A new path starts with a null slot, whose deletion does nothing. A different volume under a
    // known path deletes the old one, so pointers got earlier from findVolumeDef() for that path
    // end here; adding the same pointer again changes nothing.
    AssetVolumeDef*& slot = volume_defs_[cachePath];
    if (slot != volume) delete slot;
    slot = volume;
}

void AssetFluidListenerShared::onSceneDelete() {
    for (AssetFluidListenerShared* state : alive()) {
        if (!state->listeners_.empty()) state->dropFluid();
    }
}

void AssetFluidListenerShared::dropFluid() {
    // The listeners are told first, while the pointer still names the system they have to forget.
    // The volume table stays, unlike in removeListener(), because it does not depend on the scene.
    for (AssetFluidListener* listener : listeners_) listener->forgetSystem(fluid_system_.get());
    delete fluid_renderer_;
    fluid_renderer_ = nullptr;
    fluid_system_ = nullptr;
}

void AssetFluidListenerShared::applyTo(FluidParticleSystem& system, bool fluid, const PhysicParticleDesc& desc) {
    physx::PxParticleBase* px = system.getPxParticleSystem();
    if (!px) return;
    // The flag must match the kind of the system, since the cast is unchecked. Debris leaves
    // pxFluid null, which skips the comparisons of rest distance, viscosity and stiffness.
    auto* pxFluid = fluid ? static_cast<physx::PxParticleFluid*>(px) : nullptr;
    // A change in one of these remakes the PhysX system from the whole description: with 1000
    // particles at creation and 2000 in the settings, the maximum differs and the system is made
    // anew. The return matters, because px was fetched before that and must not be used by the
    // setters below.
    if (px->getMaxParticles() != desc.max_particles || px->getMaxMotionDistance() != desc.max_motion_distance ||
        (pxFluid && pxFluid->getRestParticleDistance() != desc.particle_size)) {
        system.createPxParticleSystem(desc);
        return;
    }
    if (px->getRestitution() != desc.restitution) px->setRestitution(desc.restitution);
    if (pxFluid && pxFluid->getViscosity() != desc.viscosity) pxFluid->setViscosity(desc.viscosity);
    if (pxFluid && pxFluid->getStiffness() != desc.stiffness) pxFluid->setStiffness(desc.stiffness);
    if (px->getDynamicFriction() != desc.dynamic_friction) px->setDynamicFriction(desc.dynamic_friction);
    if (px->getDamping() != desc.damping) px->setDamping(desc.damping);
}

void AssetFluidListenerShared::applySettings() {
    // Once the scene took the fluid, the debris side still follows its settings.
    if (listeners_.empty()) return;
    // A fluid system without its PhysX object holds back the debris as well; a fluid system that
    // is gone altogether does not.
    if (fluid_system_ && !fluid_system_->getPxParticleSystem()) return;
    const FluidSettings& s = settings();
    if (fluid_system_) applyTo(*fluid_system_, true, fluidDesc(s));
    if (debris_system_) applyTo(*debris_system_, false, debrisDesc(s));
    // init() runs again on a real difference alone; without the test the boxes would be set up
    // anew at every update.
    if (debris_renderer_ &&
        (debris_renderer_->getCapacity() != s.debris_count || !(debris_renderer_->getRanges() == debrisRanges(s)))) {
        debris_renderer_->init(s.debris_count, debrisRanges(s));
    }
    if (fluid_renderer_) fluid_renderer_->setParticleSize(s.fluid_particle_size);
}

void AssetFluidListenerShared::update(float frameTimeMs) {
    // This comes before the test for fluids, so changed settings are taken over even while fluids
    // are off.
    applySettings();
    if (!fluidsEnabled()) return;
    if (fluid_system_) fluid_system_->stepParticleLifetimes(frameTimeMs);
    if (debris_system_) debris_system_->stepParticleLifetimes(frameTimeMs);
}

void AssetFluidListenerShared::render() {
    if (!fluidsEnabled()) return;
    if (fluid_renderer_ && fluid_system_) fluid_renderer_->render(*fluid_system_);
    if (debris_renderer_ && debris_system_) debris_renderer_->render(*debris_system_);
}
