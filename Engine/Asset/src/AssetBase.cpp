/*
 * Turns one asset definition into usable resources and shares them among the placed copies of that
 * asset. Particle effects are loaded with the definition; render models and collision meshes wait
 * for the first request for an instance, and attached assets for a call with the manager. Two user
 * counters, one for rendering and one for collision, decide how long the loaded data stays:
 * creating an instance raises a counter, releasing it lowers the counter, and the release that
 * reaches zero unloads. Create and release calls must therefore be paired. Paths from the
 * definition are checked to stay inside the media storage before particle, attachment or collision
 * files are loaded from them.
 */
#include "Asset/AssetBase.h"

#include <string>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetRenderInstance.h"
#include "Asset/ms3d/M3DAnimation.h"
#include "Asset/ms3d/M3DBase.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicMaterialManager.h"

namespace {
// Above this density a dynamic part pushes others without being pushed back.
constexpr float kDominantDensity = 1.0f;
constexpr physx::PxDominanceGroup kDominantGroup = 0;
}  // namespace

AssetBase::AssetBase(ref_ptr<AssetDefinitionFile> definition) : definition_(std::move(definition)) { initParticles(); }

AssetBase::~AssetBase() = default;

// Swaps the definition while nothing built from the old one is in use: loaded collision meshes or
// a render resource make it refuse and change nothing. On success the render flags, particles and
// attachments start over, so the next requests read the new definition. The result is true even
// for a null definition, which leaves the particle list empty.
bool AssetBase::updateAssetDefinitionFile(ref_ptr<AssetDefinitionFile> definition) {
    if ((!collision_bases_.empty() && hasPhysic()) || render_resource_) return false;
    rendering_disabled_ = false;
    // The failed state belonged to the old definition's models.
    renderable_loading_ = false;
    renderable_failed_ = false;
    // Must come before initParticles, which reads the definition from the member.
    definition_ = std::move(definition);
    initParticles();
    attached_bases_.clear();
    // Lets loadAttachedAssetBases run again; with the flag still set it would return at once and
    // the emptied list would stay empty.
    attached_loaded_ = false;
    return true;
}

// Rebuilds the list from scratch, so repeated calls don't pile up entries. False means there is no
// definition; an effect that is refused or doesn't load is left out and the result is still true.
bool AssetBase::initParticles() {
    particle_defs_.clear();
    if (!definition_) return false;
    ResourceEngine* resources = ResourceEngine::getInstance();
    for (const AssetDefinitionFileElementParticlesSystem& element : definition_->getParticleSystemElements()) {
        if (element.path_.empty()) continue;
        if (!IOEngine::isContainedRelativeName(element.path_)) {
            LOG_ERROR(Log::LOADING, "asset \"" + definition_->getFileName() + "\" names the particle effect \"" +
                                        element.path_ + "\", which leaves the media storage; it is left out");
            continue;
        }
        ref_ptr<ParticleEffectType> effect =
            resources ? resources->loadAs<ParticleEffectType>(IO_MEDIA_PREFIX + element.path_, true)
                      : ref_ptr<ParticleEffectType>();
        if (!effect) continue;
        AssetParticleDef def;
        // The element's name does double duty: it selects the attachment type and is also kept as
        // text, which is what the two lookups below search by.
        def.attachment_type_ = AssetParticleDef::attachmentTypeFromName(element.name_);
        def.name_ = element.name_;
        def.pivot_mesh_ = element.pivot_mesh_;
        def.effect_ = effect;
        particle_defs_.push_back(def);
    }
    return true;
}

// Appends the matches to the caller's list without clearing it, so results of several lookups can
// be gathered in one list. The return value tells whether this call added something, not whether
// the list is filled.
bool AssetBase::getParticleEffectDefinition(AssetParticleDef::AttachmentType type,
                                            std::vector<AssetParticleDef>& out) const {
    bool any = false;
    for (const AssetParticleDef& def : particle_defs_) {
        if (def.attachment_type_ != type) continue;
        out.push_back(def);
        any = true;
    }
    return any;
}

bool AssetBase::getParticleEffectDefinition(const std::string& name, std::vector<AssetParticleDef>& out) const {
    bool any = false;
    for (const AssetParticleDef& def : particle_defs_) {
        if (def.name_ != name) continue;
        out.push_back(def);
        any = true;
    }
    return any;
}

// Depth-first search through the attachments for the target; a base reaches itself. The visited
// set cuts off branches already searched, so a base attached along two paths is walked once. With
// A attaching B and B attaching C, A reaches C but C doesn't reach A.
bool AssetBase::reaches(const AssetBase* target, std::set<const AssetBase*>& visited) const {
    if (this == target) return true;
    if (!visited.insert(this).second) return false;
    for (const ref_ptr<AssetBase>& child : attached_bases_)
        if (child && child->reaches(target, visited)) return true;
    return false;
}

// Fills the attachment list once and descends into the children. Without a definition or manager
// the flag stays unset, so a later call can still do the work.
void AssetBase::loadAttachedAssetBases(AssetBaseManager* manager) {
    if (attached_loaded_ || !definition_ || !manager) return;
    attached_loaded_ = true;
    // A base filling its list is on the way from the root: attaching it again closes a loop.
    attaching_ = true;
    for (const AssetDefinitionFileElementAttachedAsset& element : definition_->getAttachedAssets()) {
        ref_ptr<AssetBase> child;
        if (!element.path_.empty()) {
            if (!IOEngine::isContainedRelativeName(element.path_)) {
                LOG_ERROR(Log::LOADING, "asset \"" + definition_->getFileName() + "\" attaches \"" + element.path_ +
                                            "\", which leaves the media storage; the attachment is left empty");
            } else {
                const std::string name = IO_MEDIA_PREFIX + element.path_;
                if (!manager->isAssetDefinitionLoaded(name)) manager->loadAssetDefinition(name, false);
                child = manager->getAssetBase(name);
                if (!child) {
                    LOG_ERROR(Log::LOADING, "asset \"" + definition_->getFileName() + "\" attaches \"" + element.path_ +
                                                "\", which does not load; the attachment is left empty");
                }
            }
        }
        std::set<const AssetBase*> visited;
        // Keeps the attachments free of loops. The flag catches a base whose list is being filled
        // right now, including this one attaching itself; the search catches a finished chain that
        // leads back here. If A attaches B and B attaches A, loading A descends into B, which
        // finds A still attaching and stores an empty entry.
        if (child && (child->attaching_ || child->reaches(this, visited))) {
            LOG_ERROR(Log::LOADING, "asset \"" + definition_->getFileName() + "\" attaches \"" + element.path_ +
                                        "\", which leads back to it; the attachment is left empty");
            child = nullptr;
        }
        if (child) {
            // The child takes this base's setting before its own attachments are loaded, so those
            // inherit it in turn. Descendants attached earlier are updated by the walk below,
            // whose visited set starts with this base.
            child->disable_cull_size_cap_ = disable_cull_size_cap_;
            std::set<const AssetBase*> below{this};
            for (const ref_ptr<AssetBase>& grandchild : child->attached_bases_)
                if (grandchild) grandchild->setDisableCullSizeCap(disable_cull_size_cap_, below);
        }
        // Empty entries are stored too, which keeps the list index equal to the element's index in
        // the definition. The push comes before the descent so that searches made further down
        // already see this link.
        attached_bases_.push_back(child);
        if (child) child->loadAttachedAssetBases(manager);
    }
    attaching_ = false;
}

void AssetBase::setDisableCullSizeCap(bool on) {
    std::set<const AssetBase*> visited;
    setDisableCullSizeCap(on, visited);
}

// Applies the setting to this base and everything attached below it; the visited set makes sure a
// base shared by several branches is handled once.
void AssetBase::setDisableCullSizeCap(bool on, std::set<const AssetBase*>& visited) {
    if (!visited.insert(this).second) return;
    disable_cull_size_cap_ = on;
    for (const ref_ptr<AssetBase>& child : attached_bases_)
        if (child) child->setDisableCullSizeCap(on, visited);
}

// Tells whether the definition asks for collision, not whether it is loaded. The first physics
// element alone counts, and it must list at least one file.
bool AssetBase::hasPhysic() const {
    if (!definition_) return false;
    const std::vector<AssetDefinitionFileElementSimplePhysic>& physics = definition_->getSimplePhysicElements();
    return !physics.empty() && !physics.front().files_.empty();
}

// A type without physics counts as loaded. When every listed file fails, the list stays empty and
// this stays false, so the next request tries again.
bool AssetBase::isPhysicLoaded() const { return !collision_bases_.empty() || !hasPhysic(); }

// Loads the collision files of the first physics element. Files that are refused or fail are
// skipped without a placeholder, so positions in collision_bases_ count loaded meshes: if the
// second of three files fails, the third ends up at index 1.
void AssetBase::loadPhysic() {
    if (!collision_bases_.empty() || !hasPhysic() || physic_loading_) return;
    physic_loading_ = true;
    const AssetDefinitionFileElementSimplePhysic element = definition_->getSimplePhysicElements().front();
    PhysicEngine* physics = PhysicEngine::getInstance();
    for (unsigned i = 0; i < element.files_.size(); ++i) {
        // Dynamic bodies need convex meshes.
        if (element.dynamic_) definition_->setConvex(i, true);
        // Read from the definition again because the copy in element was taken before setConvex
        // and doesn't show its change.
        const AssetDefinitionFileElementPhysicFile& file = definition_->getSimplePhysicElements().front().files_[i];
        if (!IOEngine::isContainedRelativeName(file.name_) || file.name_.empty()) {
            LOG_ERROR(Log::LOADING, "asset \"" + definition_->getFileName() + "\" names the collision file \"" +
                                        file.name_ + "\", which leaves the media storage; it is left out");
            continue;
        }
        const std::string path = IO_MEDIA_PREFIX + file.name_;
        ref_ptr<CollisionMeshBase> base =
            getCachedCollisionMeshBase(path, element.scale_factor_, file.convex_, 0, 0.0f, true);
        if (!base) continue;
        if (!file.material_name_.empty() && physics && physics->getPhysicMaterialManager()) {
            if (ref_ptr<PhysicMaterial> material =
                    physics->getPhysicMaterialManager()->getMaterial(file.material_name_))
                base->setMaterial(material);
        }
        base->setCollisionGroup(!file.collision_group_.empty() && physics
                                    ? static_cast<int32_t>(physics->getCollisionGroupID(file.collision_group_))
                                    : 0);
        base->setActorGroup(loaded_objects_actor_group_);
        collision_bases_.push_back(base);
        if (file.load_animation_) {
            ResourceEngine* resources = ResourceEngine::getInstance();
            ResourceLoaderParams params;
            // The model gets the same scale as the collision mesh, so that its first animation
            // fits the mesh it is meant for.
            params.floatParams_["scale"] = element.scale_factor_;
            ref_ptr<M3DBase> model = resources ? resources->loadAs<M3DBase>(path, true, &params) : nullptr;
            if (model && model->getNumAnimations() > 0) collision_animations_.push_back(model->getAnimation(0));
        }
    }
    physic_loading_ = false;
}

void AssetBase::unloadPhysic() {
    collision_bases_.clear();
    collision_animations_.clear();
}

void AssetBase::takeCollisionUser() {
    // Never below zero: a release without a matching request changes nothing.
    if (collision_instance_count_ > 0) --collision_instance_count_;
}

// Loads the collision meshes on the first request. The index refers to the loaded meshes, and one
// out of range gives null.
ref_ptr<CollisionMeshInstance> AssetBase::createCollisionMeshInstance(int meshBaseIndex, const matrix_t& pose,
                                                                      bool dynamic) {
    if (!hasPhysic()) return nullptr;
    if (collision_bases_.empty()) loadPhysic();
    if (collision_bases_.empty()) return nullptr;
    // From here on the request counts as a user, even if it ends in null because of the index or a
    // failed creation. The earlier null returns count nobody; validate compares the counter to
    // tell the two cases apart.
    ++collision_instance_count_;
    if (meshBaseIndex < 0 || static_cast<size_t>(meshBaseIndex) >= collision_bases_.size()) return nullptr;
    const ref_ptr<CollisionMeshBase>& base = collision_bases_[static_cast<size_t>(meshBaseIndex)];
    // Static and dynamic instances share this base, so the group is set anew for each request,
    // just before the instance is made.
    base->setActorGroup(dynamic ? loaded_dynamic_objects_actor_group_ : loaded_objects_actor_group_);
    ref_ptr<CollisionMeshInstance> instance =
        base->createInstance(&pose, dynamic, dynamic ? PHYT_Dynamic : PHYT_Static, [](const char*) { return true; });
    if (instance && dynamic) {
        const AssetDefinitionFileElementSimplePhysic& element = definition_->getSimplePhysicElements().front();
        for (physx::PxRigidActor* actor : instance->getPxRigidActors()) {
            physx::PxRigidDynamic* body = actor ? actor->is<physx::PxRigidDynamic>() : nullptr;
            if (!body) continue;
            body->setAngularDamping(element.angular_damping_);
            body->setLinearDamping(element.linear_damping_);
            if (element.density_ > kDominantDensity) body->setDominanceGroup(kDominantGroup);
        }
    }
    return instance;
}

// Clears the caller's reference first, then gives back the user. With two users the first release
// leaves one and keeps the meshes; the second reaches zero and unloads them. At zero already, the
// counter and meshes stay untouched.
void AssetBase::releaseCollisionMeshInstance(ref_ptr<CollisionMeshInstance>& instance) {
    instance = nullptr;
    if (collision_instance_count_ == 0) return;
    takeCollisionUser();
    if (collision_instance_count_ == 0) unloadPhysic();
}

// True when the models are ready. A failed load is remembered, so later requests return false
// without reading the files again until a new definition arrives.
bool AssetBase::loadRenderable() {
    if (render_resource_) return true;
    if (renderable_failed_ || renderable_loading_) return false;
    renderable_loading_ = true;
    if (!definition_ || definition_->getM3DElements().empty()) {
        // Granny models have no render resource here: such a type has nothing to draw.
        renderable_loading_ = false;
        // Makes later instance requests return null at once instead of trying to load; a new
        // definition clears it.
        rendering_disabled_ = true;
        return false;
    }
    ref_ptr<AssetRenderResource> resource(new AssetRenderResourceM3D(definition_->getM3DElements()));
    // Stored before loading so that unloadRenderable can clean up a partly loaded resource when
    // load fails.
    render_resource_ = resource;
    if (!resource->load(1.0f)) {
        unloadRenderable();
        renderable_loading_ = false;
        renderable_failed_ = true;
        LOG_ERROR(Log::LOADING, "asset \"" + definition_->getFileName() + "\": its models do not load");
        return false;
    }
    renderable_loading_ = false;
    return true;
}

void AssetBase::unloadRenderable() {
    if (!render_resource_) return;
    render_resource_->unload();
    render_resource_ = nullptr;
}

// Gives back one render user and unloads the models when none is left. They can be loaded again on
// the next request, since unloading doesn't set the failed flag.
void AssetBase::takeRenderUser() {
    if (render_instance_count_ > 0) --render_instance_count_;
    if (render_instance_count_ == 0) unloadRenderable();
}

// Loads the models on first use. The caller holds a plain pointer and must return it through
// releaseAssetRenderInstance, which deletes it. forceDynamic turns static culling off for this
// instance even where the type allows it.
AssetRenderInstance* AssetBase::createAssetRenderInstance(const matrix_t& pose, float unused, bool forceDynamic) {
    (void)unused;
    if (rendering_disabled_) return nullptr;
    if (!render_resource_) loadRenderable();
    if (!render_resource_) return nullptr;
    AssetRenderInstance* instance =
        render_resource_->createRenderInstance(pose, static_culling_ && !forceDynamic, disable_cull_size_cap_);
    ++render_instance_count_;
    return instance;
}

void AssetBase::releaseAssetRenderInstance(AssetRenderInstance* instance) {
    // The resource lets go of the instance while it still exists; deletion follows, and the models
    // may be unloaded only after that.
    if (render_resource_) render_resource_->releaseRenderInstance(instance);
    delete instance;
    if (render_instance_count_ == 0) return;
    takeRenderUser();
}

// Trial run: creates a render and a collision instance, compares them and releases both. It goes
// through the user counters, so data in use elsewhere stays loaded while data without other users
// is unloaded at the end. The message is written only on failure.
bool AssetBase::validate(std::string& message, bool unused) {
    (void)unused;
    if (!render_resource_) loadRenderable();
    if (hasPhysic() && !isPhysicLoaded()) loadPhysic();
    AssetRenderInstance* render = nullptr;
    if (!rendering_disabled_) {
        if (!render_resource_) loadRenderable();
        if (render_resource_) {
            render = render_resource_->createRenderInstance(matrix_t(), static_culling_, disable_cull_size_cap_);
            // Counted before the null check, so the failure path has a user to give back through
            // takeRenderUser.
            ++render_instance_count_;
            if (!render) {
                message = "unable to create asset render instance";
                render_resource_->releaseRenderInstance(nullptr);
                takeRenderUser();
                return false;
            }
        }
    }
    // A type without physics has nothing to check against its render meshes.
    if (!hasPhysic()) {
        if (render) releaseAssetRenderInstance(render);
        return true;
    }
    const int32_t usersBefore = collision_instance_count_;
    ref_ptr<CollisionMeshInstance> collision = createCollisionMeshInstance(0, matrix_t(), false);
    if (!collision) {
        message = "unable to create collision mesh instance";
        if (render) releaseAssetRenderInstance(render);
        // Hand back only a user the request counted.
        if (collision_instance_count_ > usersBefore) releaseCollisionMeshInstance(collision);
        return false;
    }
    bool ok = true;
    // Mesh counts must agree only while the render instance is animated. Three render meshes
    // against two collision meshes fail then, but pass for an instance without active animation.
    if (render && render->isAnimationActive() && render->getNumMeshes() != collision->getNumMeshes()) {
        message = "render mesh and physic mesh needs same amount of meshes rendermeshes(" +
                  std::to_string(render->getNumMeshes()) + ") vs physicmeshes(" +
                  std::to_string(collision->getNumMeshes()) + ")";
        ok = false;
    }
    if (render) releaseAssetRenderInstance(render);
    releaseCollisionMeshInstance(collision);
    return ok;
}
