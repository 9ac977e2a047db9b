// The state the fluid component's listeners share: the fluid and the debris
// particle systems with their renderers and the table of sampled volumes.
// The physics scene's deletion takes the fluid system and its renderer with
// it for good; the debris side stays until the last listener goes.
// Everything here runs on the main thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Kernel/ref_ptr.h"
#include "Physic/FluidParticleSystem.h"
#include "Korvane/components/FluidSettings.h"

class AssetFluidListener;
class BillboardFluidParticleRenderer;
class MeshFluidParticleRenderer;
struct AssetVolumeDef;

class AssetFluidListenerShared {
public:
    AssetFluidListenerShared();
    virtual ~AssetFluidListenerShared();
    AssetFluidListenerShared(const AssetFluidListenerShared&) = delete;
    AssetFluidListenerShared& operator=(const AssetFluidListenerShared&) = delete;

    virtual void onHook(void* argument) { (void)argument; }
    // While fluids are on: the fluid as quads, the debris as boxes.
    virtual void render();
    // Follows the settings, then steps both systems by the frame time while fluids are on.
    virtual void update(float frameTimeMs);

    // Reads "fluid.cfg" and makes both systems and both renderers.
    void init();
    // True when the fluid runs on the GPU; false without a fluid system.
    static bool isFluidActive();
    // The most recently made state still alive; null when none is.
    static AssetFluidListenerShared* getCurrent();
    // The values of "fluid.cfg", for every shared state of the process.
    static FluidSettings& settings();
    static bool fluidsEnabled();

    void addListener(AssetFluidListener* listener);
    // True when it was the last listener; then the fluid side and the volumes go.
    bool removeListener(AssetFluidListener* listener);
    const std::vector<AssetFluidListener*>& getListeners() const { return listeners_; }

    // Owned by the table; null for a path it lacks.
    AssetVolumeDef* findVolumeDef(const std::string& cachePath) const;
    void addVolumeDef(const std::string& cachePath, AssetVolumeDef* volume);
    size_t getVolumeDefCount() const { return volume_defs_.size(); }

    FluidParticleSystem* getFluidSystem() const { return fluid_system_.get(); }
    BillboardFluidParticleRenderer* getFluidRenderer() const { return fluid_renderer_; }
    FluidParticleSystem* getDebrisSystem() const { return debris_system_.get(); }
    MeshFluidParticleRenderer* getDebrisRenderer() const { return debris_renderer_; }

private:
    // The physics engine's callback as its scene goes.
    static void onSceneDelete();
    // The fluid system and its renderer go; every emitter of the listeners forgets them.
    void dropFluid();
    void applySettings();
    static void applyTo(FluidParticleSystem& system, bool fluid, const PhysicParticleDesc& desc);

    std::map<std::string, AssetVolumeDef*> volume_defs_;
    ref_ptr<FluidParticleSystem> fluid_system_;
    BillboardFluidParticleRenderer* fluid_renderer_ = nullptr;
    ref_ptr<FluidParticleSystem> debris_system_;
    MeshFluidParticleRenderer* debris_renderer_ = nullptr;
    std::vector<AssetFluidListener*> listeners_;

    // Every state alive, in the order they were made: the scene's deletion reaches each.
    static std::vector<AssetFluidListenerShared*>& alive();
};
