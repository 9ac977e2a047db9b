/*
 * Connects asset bases and instances with the component listeners. The base and instance events
 * walk the listeners against the type elements of the base's definition and call those that answer
 * to a type's name. Base events register or change component definitions, instance events create
 * or release components, and onSceneUnloaded runs the release for the instances a scene holds. The
 * constructor publishes the singleton before it builds the default scene, and the destructor takes
 * that scene down with the singleton set to this entity.
 */
#include "Asset/AssetEntity.h"

#include <memory>

#include "Asset/AssetBase.h"
#include "Asset/AssetBaseManager.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "Kernel/ByteReader.h"
#include "Asset/CollisionMesh.h"
#include "EngineSettings/ApplicationSettings.h"
#include "Graphics/gfx/GraphicsRunningHost.h"

AssetEntity::AssetEntity() : AbstractEntity("AssetEntity", kRenderStage), base_manager_(new AssetBaseManager()) {
    this_ = this;
    // The scene registers with the manager, which is why both come first.
    default_scene_ = new AssetInstanceScene("asset_scene", AssetInstanceScene::kDefaultWorldSize,
                                            AssetInstanceScene::kDefaultCellsPerSide);
    createCollisionMeshCache();
    // With imports switched off in the application settings, cooked collision
    // files stand whatever their age, as the mesh loader's cooked copies do.
    if (const ApplicationSettings* settings = graphics_host::settings()) {
        setCollisionMeshImportDisabled(settings->disable_fbx_import_);
    }
}

AssetEntity::~AssetEntity() {
    // The scene unregisters through the singleton, which must still be this entity.
    AssetEntity* const current = this_;
    this_ = this;
    delete default_scene_;
    default_scene_ = nullptr;
    // Whoever held the singleton before, perhaps a newer entity, has it back before the rest is
    // taken down.
    this_ = current;
    base_manager_ = nullptr;
    destroyCollisionMeshCache();
    // The switch is not a member of the entity, so without this the constructor's setting would
    // outlast it.
    setCollisionMeshImportDisabled(false);
    // A newer entity keeps its place as the singleton.
    if (this_ == this) this_ = nullptr;
    // The listeners are let go last; if this entity was the singleton, getInstance already answers
    // null by then.
    listeners_.clear();
}

ref_ptr<AssetBaseManager> AssetEntity::getAssetBaseManager() const { return base_manager_; }

// Listeners move before the scene's instances, while Render draws the scene first and the
// listeners after it.
void AssetEntity::FrameMove(const FrameContext& frame) {
    const float frameTime = frame.time_step_ms;
    for (const ref_ptr<AssetComponentListener>& l : listeners_) l->update(frameTime);
    default_scene_->update(frameTime);
}

void AssetEntity::Render() {
    default_scene_->render();
    for (const ref_ptr<AssetComponentListener>& l : listeners_) l->render();
}

ref_ptr<AssetComponentListener> AssetEntity::getComponentListener(const std::string& name) const {
    for (const ref_ptr<AssetComponentListener>& l : listeners_)
        if (l->answersTo(name)) return l;
    return nullptr;
}

void AssetEntity::onAssetBaseLoaded(AssetBase* base) {
    if (!base || !base->getAssetDefinition()) return;
    // Held by value, so a listener that alters the definition does not upset the loops. A type
    // listed twice is registered twice.
    const std::vector<AssetDefinitionFileTypeElement> types = base->getAssetDefinition()->getTypes();
    for (const ref_ptr<AssetComponentListener>& l : listeners_)
        for (const AssetDefinitionFileTypeElement& type : types)
            if (l->answersTo(type.getName())) l->onRegisterComponentDefinition(base, type.getParams());
}

void AssetEntity::onAssetBaseChanged(AssetBase* base) {
    if (!base || !base->getAssetDefinition()) return;
    const std::vector<AssetDefinitionFileTypeElement> types = base->getAssetDefinition()->getTypes();
    for (const ref_ptr<AssetComponentListener>& l : listeners_) {
        // Counts the matches of this listener alone: for the types A, B, A the listener of A gets
        // 0 and 1, the listener of B gets 0.
        uint32_t n = 0;
        for (const AssetDefinitionFileTypeElement& type : types)
            if (l->answersTo(type.getName())) l->onChangedComponentDefinition(base, type.getParams(), n++);
    }
}

bool AssetEntity::onInstanceLoaded(AssetInstanceScene* scene, AssetInstance* instance, const AssetInstanceDesc& desc,
                                   const std::vector<unsigned int>& versions) {
    (void)scene;
    AssetBase* base = instance ? instance->getAssetBase().get() : nullptr;
    if (!base || !base->getAssetDefinition()) return true;
    const std::vector<AssetDefinitionFileTypeElement> types = base->getAssetDefinition()->getTypes();
    if (types.empty()) {
        // Without component types there is nothing to create, but the base of a dynamic instance
        // still loses its static culling; this branch alone does that.
        if (instance->readFlag(AssetInstance::AIF_DYNAMIC_PHYSIC)) base->setStaticCulling(false);
        return true;
    }
    bool result = true;
    for (const ref_ptr<AssetComponentListener>& l : listeners_) {
        // Block j of the description belongs to type j of the definition, so the two must keep the
        // same order. versions is indexed the same way and may be shorter.
        for (size_t j = 0; j < types.size(); ++j) {
            if (!l->answersTo(types[j].getName())) continue;
            // An empty or missing block gives an empty reader and version 0.
            const bool hasBlock = j < desc.component_data_.size() && !desc.component_data_[j].empty();
            const uint32_t version = hasBlock && j < versions.size() ? versions[j] : 0;
            ByteReader empty;
            std::unique_ptr<ByteReader> over;
            if (hasBlock)
                over = std::make_unique<ByteReader>(desc.component_data_[j].data(),
                                                    static_cast<uint32_t>(desc.component_data_[j].size()), false);
            if (!l->onCreateComponent(instance, types[j].getParams(), over ? *over : empty, version)) result = false;
        }
    }
    return result;
}

bool AssetEntity::onInstanceUnLoaded(AssetInstanceScene* scene, AssetInstance* instance) {
    (void)scene;
    AssetBase* base = instance ? instance->getAssetBase().get() : nullptr;
    if (!base || !base->getAssetDefinition()) return true;
    const std::vector<AssetDefinitionFileTypeElement> types = base->getAssetDefinition()->getTypes();
    // Called once for each matching type, so a listener whose type is listed twice must bear a
    // second call for the same instance.
    for (const ref_ptr<AssetComponentListener>& l : listeners_)
        for (const AssetDefinitionFileTypeElement& type : types)
            if (l->answersTo(type.getName())) l->onReleaseComponentsFromInstance(instance);
    return true;
}

void AssetEntity::onSceneUnloaded(AssetInstanceScene* scene) {
    if (!scene) return;
    for (const auto& [key, list] : scene->getAssetList()) {
        // The copy holds a reference to each instance, so the walk stands even if a release
        // changes the scene's list.
        const std::vector<ref_ptr<AssetInstance>> copy = list;
        for (const ref_ptr<AssetInstance>& instance : copy) onInstanceUnLoaded(scene, instance.get());
    }
}
