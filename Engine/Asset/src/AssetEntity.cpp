#include "Asset/src/AssetEntity.h"

#include "Asset/src/AssetBase.h"
#include "Asset/src/AssetBaseManager.h"
#include "Asset/src/CollisionMesh.h"
#include "Engine/GameEngine.h"

AssetEntity::AssetEntity() : AbstractEntity("AssetEntity", kRenderStage), base_manager_(new AssetBaseManager()) {
    this_ = this;
    createCollisionMeshCache();
}

AssetEntity::~AssetEntity() {
    base_manager_ = nullptr;
    destroyCollisionMeshCache();
    // A newer entity keeps its place as the singleton.
    if (this_ == this) this_ = nullptr;
    listeners_.clear();
}

ref_ptr<AssetBaseManager> AssetEntity::getAssetBaseManager() const { return base_manager_; }

void AssetEntity::FrameMove() {
    const GameEngine* engine = GameEngine::getGameEngine();
    const float frameTime = engine ? engine->getCurrentFrameTime() : 0.0f;
    for (const ref_ptr<AssetComponentListener>& l : listeners_) l->update(frameTime);
}

void AssetEntity::Render() {
    for (const ref_ptr<AssetComponentListener>& l : listeners_) l->render();
}

ref_ptr<AssetComponentListener> AssetEntity::getComponentListener(const std::string& name) const {
    for (const ref_ptr<AssetComponentListener>& l : listeners_)
        if (l->answersTo(name)) return l;
    return nullptr;
}

void AssetEntity::onAssetBaseLoaded(AssetBase* base) {
    if (!base || !base->getAssetDefinition()) return;
    const std::vector<AssetDefinitionFileTypeElement> types = base->getAssetDefinition()->getTypes();
    for (const ref_ptr<AssetComponentListener>& l : listeners_)
        for (const AssetDefinitionFileTypeElement& type : types)
            if (l->answersTo(type.getName())) l->onRegisterComponentDefinition(base, type.getParams());
}

void AssetEntity::onAssetBaseChanged(AssetBase* base) {
    if (!base || !base->getAssetDefinition()) return;
    const std::vector<AssetDefinitionFileTypeElement> types = base->getAssetDefinition()->getTypes();
    for (const ref_ptr<AssetComponentListener>& l : listeners_) {
        uint32_t n = 0;
        for (const AssetDefinitionFileTypeElement& type : types)
            if (l->answersTo(type.getName())) l->onChangedComponentDefinition(base, type.getParams(), n++);
    }
}
