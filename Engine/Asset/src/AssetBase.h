// The shared, loaded form of one asset type, built from its definition: the
// render resource and the collision mesh bases every placed instance draws
// from and collides with, and the bases of the type's attached child assets.
// Render and collision data load on the first request and unload when the
// last user hands its copy back.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Asset/AssetDefinitionFile.h"
#include "Asset/AssetParticleDef.h"
#include "Asset/AssetRenderResource.h"
#include "Asset/CollisionMesh.h"
#include "Kernel/Referenced.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"

class AssetBaseManager;
class AssetRenderInstance;
class M3DAnimation;

class AssetBase : public Referenced {
public:
    // The actor groups the collision instances of loaded objects join; the
    // instance scenes set them.
    static inline int32_t loaded_objects_actor_group_ = 0;
    static inline int32_t loaded_dynamic_objects_actor_group_ = 0;

    explicit AssetBase(ref_ptr<AssetDefinitionFile> definition);
    AssetBase(const AssetBase& other) = default;
    AssetBase& operator=(const AssetBase& other) = default;
    ~AssetBase() override;

    // Takes the new definition unless render or collision data are loaded
    // from the current one; returns whether it was taken.
    bool updateAssetDefinitionFile(ref_ptr<AssetDefinitionFile> definition);
    const ref_ptr<AssetDefinitionFile>& getAssetDefinition() const { return definition_; }

    // One entry per attached-asset element, in element order; an empty
    // handle where the element names nothing loadable or where the child
    // would lead back to this base (attachments never form a loop).
    void loadAttachedAssetBases(AssetBaseManager* manager);
    const std::vector<ref_ptr<AssetBase>>& getAttachedAssedBases() const { return attached_bases_; }

    // Physics: only the first simple-physics element is used.
    bool hasPhysic() const;
    bool isPhysicLoaded() const;
    void loadPhysic();
    void unloadPhysic();
    ref_ptr<CollisionMeshInstance> createCollisionMeshInstance(int meshBaseIndex, const matrix_t& pose, bool dynamic);
    // Accepts an empty handle; empties the caller's handle.
    void releaseCollisionMeshInstance(ref_ptr<CollisionMeshInstance>& instance);
    const std::vector<ref_ptr<CollisionMeshBase>>& getCollisionMeshBases() const { return collision_bases_; }
    const std::vector<ref_ptr<M3DAnimation>>& getCollisionMeshAnimations() const { return collision_animations_; }
    std::vector<ref_ptr<M3DAnimation>>& getCollisionMeshAnimations() { return collision_animations_; }
    int32_t getCollisionInstanceCount() const { return collision_instance_count_; }

    // Renderable. loadRenderable answers false while the base is in the
    // failed state; a definition update leaves that state.
    bool loadRenderable();
    void unloadRenderable();
    bool isRenderableLoaded() const { return render_resource_ != nullptr; }
    bool isRenderableFailed() const { return renderable_failed_; }
    const ref_ptr<AssetRenderResource>& getRenderResource() const { return render_resource_; }
    // Owned by the caller until handed back; null when nothing can be drawn.
    AssetRenderInstance* createAssetRenderInstance(const matrix_t& pose, float unused, bool forceDynamic);
    // Accepts null.
    void releaseAssetRenderInstance(AssetRenderInstance* instance);
    int32_t getRenderInstanceCount() const { return render_instance_count_; }

    // A trial instantiation for tools; false with the reason in the message.
    bool validate(std::string& message, bool unused);

    bool isStaticCulling() const { return static_culling_; }
    void setStaticCulling(bool on) { static_culling_ = on; }
    bool isPhysicSyncEnabled() const { return physic_sync_enabled_; }
    void setPhysicSyncEnabled(bool on) { physic_sync_enabled_ = on; }
    bool getRenderingDisabled() const { return rendering_disabled_; }
    void setRenderingDisabled(bool on) { rendering_disabled_ = on; }
    bool isTrigger() const { return trigger_; }
    void setTrigger(bool on) { trigger_ = on; }
    int32_t getSoundMaterialID() const { return sound_material_id_; }
    void setSoundMaterialID(int32_t id) { sound_material_id_ = id; }
    int32_t getContactSoundMaterialID() const { return contact_sound_material_id_; }
    void setContactSoundMaterialID(int32_t id) { contact_sound_material_id_ = id; }
    // The one-shot sounds (start of touch, break) that every instance plays, one per type.
    void setSoundElement(const AssetDefinitionFileElementSounds& element) {
        sound_elements_[element.sound_type_] = element;
    }
    // Null when the type has none.
    AssetDefinitionFileElementSounds* getSoundElement(AssetDefinitionSoundType type) {
        auto it = sound_elements_.find(type);
        return it == sound_elements_.end() ? nullptr : &it->second;
    }
    bool getDisableCullSizeCap() const { return disable_cull_size_cap_; }
    // Reaches the whole tree of attached bases, each once.
    void setDisableCullSizeCap(bool on);

    // The particle systems of the definition whose effects loaded, in definition order.
    bool initParticles();
    // Appends every particle definition of the type (or of exactly the name); true when one was appended.
    bool getParticleEffectDefinition(AssetParticleDef::AttachmentType type, std::vector<AssetParticleDef>& out) const;
    bool getParticleEffectDefinition(const std::string& name, std::vector<AssetParticleDef>& out) const;
    bool hasParticles() const { return !particle_defs_.empty(); }
    const std::vector<AssetParticleDef>& getParticleDefinitions() const { return particle_defs_; }

private:
    void setDisableCullSizeCap(bool on, std::set<const AssetBase*>& visited);
    // Whether the target is this base or lies below it among attached bases.
    bool reaches(const AssetBase* target, std::set<const AssetBase*>& visited) const;
    void takeRenderUser();
    void takeCollisionUser();

    ref_ptr<AssetDefinitionFile> definition_;
    ref_ptr<AssetRenderResource> render_resource_;
    std::vector<ref_ptr<CollisionMeshBase>> collision_bases_;
    std::vector<ref_ptr<M3DAnimation>> collision_animations_;
    std::vector<ref_ptr<AssetBase>> attached_bases_;
    bool attached_loaded_ = false;
    bool attaching_ = false;
    bool physic_loading_ = false;
    bool renderable_loading_ = false;
    bool renderable_failed_ = false;
    bool static_culling_ = true;
    bool physic_sync_enabled_ = true;
    int32_t collision_instance_count_ = 0;
    int32_t render_instance_count_ = 0;
    bool trigger_ = false;
    bool rendering_disabled_ = false;
    bool disable_cull_size_cap_ = false;
    int32_t sound_material_id_ = -1;
    int32_t contact_sound_material_id_ = -1;
    std::map<AssetDefinitionSoundType, AssetDefinitionFileElementSounds> sound_elements_;
    std::vector<AssetParticleDef> particle_defs_;
};
