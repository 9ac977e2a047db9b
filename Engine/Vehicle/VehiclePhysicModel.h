// The shell of one drivable car over its physics: the chassis and wheel models that show it, the tyre tracks on the
// terrain, the debug displays, and the world the physics is told about (the terrain, its materials under the wheels
// and the sun of the environment).
#pragma once

#include <string>
#include <vector>

#include "Asset/ms3d/M3DInstanceEffectContainer.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "VehiclePhysics/VehicleDesc.h"
#include "VehiclePhysics/VehicleDynamics.h"
#include "VehiclePhysics/VehicleSurroundings.h"
#include "Vehicle/VehicleWheel.h"

class VehicleDebugChart;

class VehiclePhysicModel : public VehicleDynamics, private VehicleSurroundings {
public:
    // The tyre tracks every loaded car asks for.
    static constexpr int kWheelTrackVertices = 300;
    static constexpr float kWheelTrackWidth = 0.5f;

    explicit VehiclePhysicModel(const std::string& name);
    ~VehiclePhysicModel() override;

    // The wheels, in the drive's order; what the last frame found under each is kept in it.
    VehicleWheel* getWheel(size_t i) const { return i < wheels_.size() ? wheels_[i] : nullptr; }
    const std::vector<VehicleWheel*>& getWheels() const { return wheels_; }

    // Effect values of the car's model containers: alpha, dirt amount and the dirt's random offset. The alpha is
    // the paint techniques' fade amount; their morph value keeps parameter 4 to itself.
    static constexpr EffectParams::EFloatParam ALPHA_PARAM = EffectParams::FLOAT_PARAM_3;
    static constexpr EffectParams::EFloatParam DIRT_PARAM = EffectParams::FLOAT_PARAM_2;
    static constexpr EffectParams::EPoint3DParam DIRT_RANDOM_PARAM = EffectParams::POINT3D_PARAM_2;
    // One model of the media storage with its morph target; null for an empty path or a mesh that does not load.
    static ref_ptr<M3DInstance> loadMorphRenderable(float scale, const std::string& modelPath,
                                                    const std::string& morphPath, const VehicleLoadingConfig& config);
    // The models of a renderable description from the configuration's first level on; null when it has no level.
    static ref_ptr<M3DInstanceEffectContainer> buildRenderableContainer(const VehicleRenderableDesc& desc,
                                                                        const VehicleLoadingConfig& config);
    static void resetContainerEffects(M3DInstanceEffectContainer& container);

    // Renderables: the chassis models, posed with the wheels every frame.
    void setChassisModels(const VehicleRenderableDesc& desc, const VehicleLoadingConfig& config);
    void releaseRenderables();
    void updateRenderables();
    // Over a terrain, a fresh track from the trail manager for every wheel (its old one given back).
    void createWheelTerrainTracks(int maxVertices, float width);
    void calculateChassisRenderPose();
    ref_ptr<M3DInstanceEffectContainer> getChassisModelContainer() const { return chassis_models_; }
    const std::vector<ref_ptr<M3DInstance>>& getChassisModels() const;
    M3DInstance* getChassisModel(unsigned i) const;
    const VehicleRenderableDesc& getChassisRenderableDesc() const { return chassis_renderable_desc_; }
    // The actor pose raised by the chassis' height offset, and that times the render offset.
    const matrix_t& getPhysicalRenderPose() const { return physical_render_pose_; }
    const matrix_t& getFullRenderPose() const { return render_pose_; }
    const matrix_t& getPoseRenderOffset() const { return pose_render_offset_; }
    // Stores the offset, then poses the models when asked, else only works the render poses out again.
    void setPoseRenderOffset(const matrix_t& offset, bool updateModels);
    void setAlpha(float alpha);
    // A dirt of 0 or less first draws a new random offset from the C runtime's generator.
    void setDirt(float dirt);
    void setInvisible(bool on);
    bool isInvisible() const;
    // Off keeps the textures of every chassis, wheel and suspension model loaded whole.
    void enableTextureStreaming(bool on);
    // Debug displays through the current renderer: engine and gears with their chart, yaw and drift with theirs,
    // and a short engine speed and gear read-out. The engine display follows every frame update while enabled.
    void drawDebugEngineFunction();
    void drawDebugTireFunction();
    void drawRPMAndGears();
    void setDrawDebugEnabled(bool on) { draw_debug_enabled_ = on ? 1 : 0; }
    bool isDrawDebugEnabled() const { return draw_debug_enabled_ != 0; }
    // The two displays' charts, made on first use by the installed maker and kept for the program's lifetime;
    // null before, and while no maker is installed.
    static VehicleDebugChart* getEngineDebugChart();
    static VehicleDebugChart* getTireDebugChart();

protected:
    ChassisHull createChassisHull(const std::string& path, float scale, const ref_ptr<PhysicMaterial>& material,
                                  int32_t actorGroup, int32_t collisionGroup) override;
    VehicleWheelState* createWheel(const VehicleWheelDesc& desc) override;
    void onUnloading() override;
    void onLoaded(const VehicleLoadingConfig& config) override;
    // Forgets the terrain materials the last frame found, before the wheels are read again.
    void onFrameStarted() override;
    // Plain or blurred wheels by the speed, suspension parts stretched, and the tracks of wheels off the ground cut.
    void onWheelsRead() override;
    // Without an update callback the models are posed here; the engine display follows while enabled.
    void onFrameFinished(bool posedByCallback) override;
    void onActorPlaced(bool updateRenderables) override;

private:
    // The world the physics is told about: the current terrain, its material map and the environment's sun.
    bool hasTerrain() const override;
    bool sunLightDirection(Point3D& direction) const override;
    bool terrainNormal(float x, float z, Point3D& normal) const override;
    bool terrainSurface(size_t wheel, const Point3D& at, int32_t& surfaceId, int32_t& physicMaterialId) override;

    std::vector<VehicleWheel*> wheels_;
    int32_t draw_debug_enabled_ = 0;
    VehicleRenderableDesc chassis_renderable_desc_;
    ref_ptr<M3DInstanceEffectContainer> chassis_models_;
    matrix_t physical_render_pose_;
    matrix_t render_pose_;
    matrix_t pose_render_offset_;
};
