/*
 * Keeps the registry of asset bases by definition name, and swaps a changed definition into a base
 * that is already in use. Paths and lists all end in the document overload of loadAssetDefinition,
 * which either registers a new base or reloads the registered one. A reload runs in a fixed order:
 * the scenes unload their instances, the caches are emptied, the base takes the definition, its
 * attachments are rebuilt, and then the entity and the scenes are told. Lookups convert the name
 * first, so different spellings of one path reach the same entry.
 */
#include "Asset/AssetBaseManager.h"

#include <algorithm>

#include "Asset/AssetEntity.h"
#include "Asset/AssetInstanceScene.h"
#include "Asset/CollisionMesh.h"
#include "Asset/MountainAssetListFile.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"

AssetBaseManager::~AssetBaseManager() {
    scenes_.clear();
    bases_.clear();
}

bool AssetBaseManager::registerAssetInstManager(AssetInstanceScene* scene) {
    if (!scene || std::find(scenes_.begin(), scenes_.end(), scene) != scenes_.end()) return false;
    scenes_.push_back(scene);
    return true;
}

bool AssetBaseManager::unregisterAssetInstManager(AssetInstanceScene* scene) {
    auto it = std::find(scenes_.begin(), scenes_.end(), scene);
    if (it == scenes_.end()) return false;
    scenes_.erase(it);
    return true;
}

bool AssetBaseManager::loadAssetDefinition(const std::string& path, bool reload) {
    ref_ptr<AssetDefinitionFile> document(new AssetDefinitionFile());
    if (!document->readXMLFile(path)) return false;
    return loadAssetDefinition(document, reload);
}

// The base object stays the same across a reload, so handles held elsewhere see the new definition
// without being fetched again.
bool AssetBaseManager::loadAssetDefinition(ref_ptr<AssetDefinitionFile>& document, bool reload) {
    const std::string name = document->getFileName();
    AssetEntity* entity = AssetEntity::getInstance();
    if (reload && isAssetDefinitionLoaded(name)) {
        // The placed instances hand back their models and actors first.
        for (AssetInstanceScene* scene : scenes_) scene->unloadAssetsByType(name);
        // Drop what only the caches still hold, so the changed files are read again.
        if (ResourceEngine* resources = ResourceEngine::getInstance()) resources->unloadResources(true);
        releaseUnusedCollisionMeshes();
        ref_ptr<AssetBase> base = getAssetBase(name);
        // The base refuses while render or collision data are loaded, which is why the unloading
        // above has to come first.
        if (!base->updateAssetDefinitionFile(document)) {
            LOG_ERROR(Log::LOADING, "asset definition \"" + name +
                                        "\" is not reloaded: instances of it still hold its models or physics");
            // The instances were already unloaded above, so they are updated on this path too and
            // go on with the old definition.
            for (AssetInstanceScene* scene : scenes_) scene->updateAssetsByType(name);
            return false;
        }
        // Attachments are rebuilt before anyone is notified, so the entity and the scenes meet the
        // children of the new definition.
        base->loadAttachedAssetBases(this);
        if (entity) entity->onAssetBaseChanged(base.get());
        for (AssetInstanceScene* scene : scenes_) scene->updateAssetsByType(name);
        return true;
    }
    ref_ptr<AssetBase> base(new AssetBase(document));
    // Without reload, a base already under this name is replaced in the map, and the scenes are
    // not told. The entry is made before the attachments load, so a lookup of this name meanwhile
    // finds the new base.
    bases_[name] = base;
    base->loadAttachedAssetBases(this);
    if (entity) entity->onAssetBaseLoaded(base.get());
    return true;
}

bool AssetBaseManager::loadAssetDefinitionList(const std::string& path) {
    ref_ptr<AssetDefinitionListFile> list(new AssetDefinitionListFile());
    if (!list->load(path)) return false;
    return loadAssetDefinitionList(list);
}

bool AssetBaseManager::loadAssetDefinitionList(ref_ptr<AssetDefinitionListFile>& list) {
    bool all = true;
    // One refused document does not stop the rest; it only turns the answer to false. Reload is
    // set, so types already registered are updated in place.
    for (ref_ptr<AssetDefinitionFile> document : list->getAssetDefinitions())
        if (!loadAssetDefinition(document, true)) all = false;
    return all;
}

bool AssetBaseManager::saveAssetDefinitionListFileFromMalFile(const std::string& path,
                                                              ref_ptr<MountainAssetListFile>& list) {
    ref_ptr<AssetDefinitionListFile> out(new AssetDefinitionListFile());
    // An empty handle still writes a file, with no definitions in it.
    if (list) {
        for (const std::string& name : list->getDefinitionPaths()) {
            auto it = bases_.find(name);
            // An entry can hold an empty handle, because registerAssetBase stores whatever it is
            // given.
            if (it != bases_.end() && it->second) out->addAssetDefinition(it->second->getAssetDefinition());
        }
    }
    return out->save(path);
}

bool AssetBaseManager::isAssetDefinitionLoaded(const std::string& name) const {
    return bases_.count(AssetDefinitionFile::convertRawFilePath(name)) != 0;
}

ref_ptr<AssetBase> AssetBaseManager::getAssetBase(const std::string& name) const {
    auto it = bases_.find(AssetDefinitionFile::convertRawFilePath(name));
    return it == bases_.end() ? nullptr : it->second;
}

bool AssetBaseManager::registerAssetBase(const std::string& name, ref_ptr<AssetBase> base, bool replace) {
    if (!replace && bases_.count(name) != 0) return false;
    bases_[name] = std::move(base);
    return true;
}
