// The power-ups lying on the track, drawn with the power-up effect: one draw
// command per power-up each frame, carrying its pose, colours, scale, texture
// and the region of the viewport being drawn.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/EffectParams.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/VertexBuffer.h"
#include "Korvane/PowerupRenderModel.h"
#include "Scene/AbstractEntity.h"

class AbstractRenderTarget;
class AssetBullet;
class Effect;
class PowerupPicker;
class PowerupRenderJob;

// What lets shot power-ups react to a bullet that has just hit: the game's power-up listeners.
class PowerupShotListener {
public:
    virtual ~PowerupShotListener() = default;
    // True when the bullet struck one of the listener's power-ups.
    virtual bool checkForBulletCollision(AssetBullet* bullet) = 0;
    // The picker is going away: drop everything that still points at it (the effects that follow it).
    virtual void removePicker(PowerupPicker* picker) { (void)picker; }
    // Once per frame from the manager's Render: the listener draws its power-ups far to near with the quad.
    virtual void renderPowerups(const ref_ptr<VertexBuffer>& quad) { (void)quad; }
};

class PowerupManager : public AbstractEntity {
public:
    static constexpr const char* kEffect = "AssetPowerupEffect";
    // The scene files entities by name, refusing an unnamed one, and level unloading removes the manager by it.
    static constexpr const char* kName = "PowerupManager";
    static constexpr ERenderStage kRenderStage = 6;

    // The current manager; null when there is none.
    static PowerupManager* getInstance() { return this_; }
    // The current manager, or a new one added to the running engine, which owns it, and initialised with the
    // argument; null, logged with the user's name, without an engine or when the engine refuses it.
    static PowerupManager* getOrCreateInstance(const char* user);

    struct Powerup {
        // May be empty: the effect then sets its constants and draws nothing.
        ref_ptr<GeoChunk> chunk;
        matrix_t model;
        Point3D colour1;
        Point3D colour2;
        float scale = 1.0f;
        ManagedTexture2* texture = nullptr;
    };

    PowerupManager();
    ENTITY_TYPE_OPERATIONS(PowerupManager)

    static constexpr const char* kRenderTargetName = "powerup_render_target_";
    static constexpr const char* kQuadName = "Powerup";
    static constexpr int kQuadVertices = 4;

    // Builds the impostor quad, the atlas render target with its texture and looks up the power-up effect; the
    // first two need a renderer and are left empty without one.
    void Init(const char* argument) override;
    // Advances every render model's animation and queues the atlas jobs of the impostor models.
    void FrameMove(const FrameContext& frame) override;
    // The submitted power-ups, then every listener draws its own.
    void Render() override;

    // Shared render models in creation order; the number held decides the next one's atlas cell.
    void addPowerupRenderModel(const ref_ptr<PowerupRenderModel>& model);
    // Removes the first occurrence, the others keeping their order.
    void erasePowerupRenderModel(const ref_ptr<PowerupRenderModel>& model);
    const std::vector<ref_ptr<PowerupRenderModel>>& getAvailablePowerupRenderModels() const { return renderModels_; }
    // The jobs FrameMove would queue now, one per impostor model whose cell lies inside the atlas; the caller
    // owns them.
    std::vector<PowerupRenderJob*> createModelRenderJobs() const;
    const ref_ptr<VertexBuffer>& getQuad() const { return quad_; }
    ref_ptr<AbstractRenderTarget> getPowerupRenderTarget() const;
    ref_ptr<ManagedTexture2> getTextureAtlas() const;
    Effect* getPowerupEffect() const { return effect_; }

    // The id of the new power-up.
    uint32_t addPowerup(const Powerup& powerup);
    bool removePowerup(uint32_t id);
    // False for an unknown id.
    bool setPose(uint32_t id, const matrix_t& model);
    std::size_t numPowerups() const { return powerups_.size(); }

    // Listeners are asked in registration order; one registered twice is asked twice.
    void addShotListener(PowerupShotListener* listener);
    // Removes every occurrence; when no listener is left this manager is no longer the current one (it stays with
    // the engine until a new manager takes its place).
    void removeShotListener(PowerupShotListener* listener);
    // Asks every listener about the bullet; true when any reports a hit. All are asked, whatever the answers.
    bool detectShotPowerups(AssetBullet* bullet);
    Effect* getEffect() const { return effect_; }

    // Pickers are the things that take power-ups (the cars); they register for their whole life.
    // Adding one already listed changes nothing.
    void addPowerupPicker(PowerupPicker* picker);
    // Lets every listener drop what follows the picker, then takes it off the list.
    void removePowerupPicker(PowerupPicker* picker);
    const std::vector<PowerupPicker*>& getPowerupPickers() const { return pickers_; }

    // The draw parameters of one power-up in the given viewport region
    // (x, y, width, height as fractions of the target).
    static EffectParams powerupParams(const Powerup& powerup, const Point4D& viewportRegion);
    // The region of the viewport being drawn, the whole target without one.
    static Point4D currentViewportRegion();

protected:
    ~PowerupManager() override;

private:
    static PowerupManager* this_;
    std::vector<PowerupShotListener*> shot_listeners_;
    std::vector<PowerupPicker*> pickers_;
    Effect* effect_ = nullptr;
    ref_ptr<VertexBuffer> quad_;
    ref_ptr<AbstractRenderTarget> renderTarget_;
    ref_ptr<ManagedTexture2> atlas_;
    std::vector<ref_ptr<PowerupRenderModel>> renderModels_;
    uint32_t next_id_ = 1;
    // A map: each pose stays where it is while power-ups come and go.
    std::map<uint32_t, Powerup> powerups_;
};
