// One power-up placed in a level: an asset instance carrying the power-up
// component. Pickers take it and bullets shoot it; either hides it, with its
// one-shot effects and sound, until its respawn time has run out. While it is
// there it keeps a looping base effect and is drawn every frame, with its own
// copy of its model's first chunk or, as an impostor, as the shared quad
// showing its model's atlas cell. The game's kinds derive from it.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Audio/fmodex/FMOD_EventDefinition.h"
#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/EffectParams.h"
#include "Renderer/GeoChunk.h"
#include "Korvane/GameHost.h"
#include "Korvane/PowerupRenderModel.h"
#include "Korvane/components/Shootable.h"

class AssetInstance;
class ParticleEffectInstance;
class PowerupPicker;
class Shooter;
class VertexBuffer;
class WeaponInstance;

class PowerUp : public Referenced, public Shootable {
public:
    // The kinds of the game; 6 names none.
    enum Type : int {
        PT_PLAIN = 0,
        PT_NITRO = 1,
        PT_SHIELD = 2,
        PT_SMOKE = 3,
        PT_TURRET_UPGRADE = 4,
        PT_TURRET_DOWNGRADE = 5,
        PT_PROJECTION = 7,
        PT_WEAPON = 8,
        PT_HEALTH = 9,
    };
    // Sound slots.
    enum Sound : int { SOUND_PICK = 0, SOUND_SHOT = 1, SOUND_RESPAWN = 2 };
    // Edge of the pick box; the box does not follow the mesh or the scale.
    static constexpr float kBoxSize = 2.3f;
    static constexpr float kDefaultRespawnTime = 15000.0f;
    // The playing state in which a human picker hears the pick sound.
    static constexpr int kPickSoundPlayingState = 3;

    // The instance must not be null: the listeners never make a power-up without one.
    PowerUp(ref_ptr<AssetInstance> instance, int type);
    PowerUp(const PowerUp&) = delete;
    PowerUp& operator=(const PowerUp&) = delete;

    // The listener that registers the power-up hands it its host; until then it asks the engine running.
    void setHost(const GameHost& host) { host_ = &host; }
    const GameHost& host() const { return *host_; }

    // Once per frame, dt in milliseconds: follows the instance and counts a hidden power-up back.
    virtual void update(float dt);
    // Keeps the effects that follow pickers on them and drops the finished ones.
    virtual void updatePickerEffects(float dt);
    // True when the power-up was there to be taken: only then has the picker anything to apply.
    virtual bool pick(PowerupPicker* picker);
    // First step of pick: starts the respawn timer and the effects that follow the picker.
    virtual void onPicked(PowerupPicker* picker);
    // Only the weapon kind has variants.
    virtual void setVariant(int variant) { (void)variant; }
    // Ends the effects that follow the picker.
    virtual void removePicker(PowerupPicker* picker);
    // Showing a hidden power-up plays its respawn sound and its "respawn" effects.
    virtual void setVisible(bool visible);
    const AABB& getBounds() const { return bounds_; }
    // Half the box's diagonal by one Newton step of the bit-pattern reciprocal root and reciprocal (about 1.5 %
    // low).
    float getRadius() const;
    static float roughSqrt(float x);
    // Bounds included.
    bool contains(const Point3D& point) const;

    bool shot(AssetBullet* bullet) override;
    matrix_t getShootablePose() override;
    PhysicModel* getShootablePhysicModel() override;

    // Adds the power-up's draw command for this frame.
    void render(const ref_ptr<VertexBuffer>& quad);
    void startBaseEffect();
    void stopBaseEffect();
    // Resolves one sound slot; an empty name leaves it silent.
    void initSound(int slot, const std::string& group, const std::string& event);
    // Plays one slot at the position; a bullet from a human shooter takes the shot roll-off of the audio engine.
    void triggerSound(int slot, const Point3D* position, AssetBullet* bullet);
    bool hasSound(int slot) const { return sounds_.count(slot) != 0; }

    ref_ptr<AssetInstance> getTargetRef() const;
    const ref_ptr<PowerupRenderModel>& getRenderModel() const { return renderModel_; }
    // Holds the model as one of its users; a model it held before loses this user.
    void setRenderModel(const ref_ptr<PowerupRenderModel>& model);
    void setScale(float scale);
    float getScale() const { return scale_; }
    void setTintColor(const Point3D& colour) { tintColor_ = colour; }
    void setTintColor2(const Point3D& colour) { tintColor2_ = colour; }
    const Point3D& getTintColor() const { return tintColor_; }
    const Point3D& getTintColor2() const { return tintColor2_; }
    void setShooter(Shooter* shooter);
    void setWeaponInstance(const ref_ptr<WeaponInstance>& weapon);
    const ref_ptr<WeaponInstance>& getWeaponInstance() const { return weaponInstance_; }
    const ref_ptr<ParticleEffectInstance>& getBaseEffect() const { return baseEffect_; }
    std::size_t numPickerEffects() const { return pickerEffects_.size(); }
    const GeoChunk* getChunk() const { return chunk_.get(); }
    // Whether this frame's draw takes the impostor path: only a model whose cell lies inside the atlas has one.
    bool drawsAsImpostor() const;
    // The render model's first mesh as the power-up's own draw chunk, once the mesh's base has loaded: the model's
    // instance is drawn only into the atlas, for an impostor, so it makes no draw chunks to copy for the others.
    void takeMeshChunk();

    int getType() const { return type_; }
    // The kind's name for the log ("nitro", "weapon crate", "plain" for 0 and unknown ids).
    static const char* kindName(int type);
    // The GUID of the asset instance, which names the power-up in the log and on the network.
    std::string describe() const;
    bool isVisible() const { return visible_; }
    // How much a pick gives (nitro load, the health share, shield energy); the kinds set it from their duration.
    float getAmount() const { return amount_; }
    void setAmount(float amount) { amount_ = amount; }
    float getRespawnTimer() const { return respawnTimer_; }

    // Read by the game's kinds and set by its listener right after construction.
    int type_;
    bool visible_ = true;
    bool impostor_ = false;
    bool instantRespawn_ = false;
    float respawnTime_ = kDefaultRespawnTime;
    float respawnTimer_ = 0.0f;

protected:
    using PickerEffect = std::pair<PowerupPicker*, ref_ptr<ParticleEffectInstance>>;

    ~PowerUp() override;
    // The pose of the instance, a zero matrix without one; the box follows it.
    void refreshPose();
    void startRespawnTimer() { respawnTimer_ = instantRespawn_ ? 0.0f : respawnTime_; }
    // Every effect of the asset named so, at the position without rotation, left to the particle manager.
    void oneShotEffects(const std::string& name, const Point3D& position);
    // The effects of the asset named so, made at the position without rotation, not looping; with autoUpdate the
    // particle engine steps them.
    std::vector<ref_ptr<ParticleEffectInstance>> makeEffects(const std::string& name, const Point3D& position,
                                                             bool loop, bool autoUpdate) const;
    static void releaseEffect(const ref_ptr<ParticleEffectInstance>& effect);
    Point3D instancePosition() const;

    AABB bounds_;
    ref_ptr<AssetInstance> assetInstance_;
    ref_ptr<ParticleEffectInstance> baseEffect_;
    std::vector<PickerEffect> pickerEffects_;
    ref_ptr<GeoChunk> chunk_;
    ref_ptr<WeaponInstance> weaponInstance_;
    ref_ptr<PowerupRenderModel> renderModel_;
    const GameHost* host_ = &GameHost::running();
    EffectParams params_;
    matrix_t pose_;
    float scale_ = 1.0f;
    float amount_ = 0.0f;
    Point3D tintColor_{1.0f, 1.0f, 1.0f};
    Point3D tintColor2_{0.0f, 0.0f, 0.0f};
    std::map<int, sound::FMOD_EventDefinition> sounds_;
    // Held so that the impostor's texture parameter stays valid while the power-up draws.
    ref_ptr<ManagedTexture2> atlas_;
};
