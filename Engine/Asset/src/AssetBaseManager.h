// The registry of asset types: one asset base per definition file name, read
// from definition XML files or definition lists. A definition loaded again
// with reload set is swapped into the registered base in place.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Asset/AssetBase.h"
#include "Asset/AssetDefinitionListFile.h"
#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"

class AssetInstanceScene;
class MountainAssetListFile;

class AssetBaseManager : public Referenced {
public:
    typedef std::map<std::string, ref_ptr<AssetBase>> BaseMap;

    AssetBaseManager() = default;
    AssetBaseManager(const AssetBaseManager& other) : Referenced(), bases_(other.bases_), scenes_(other.scenes_) {}
    ~AssetBaseManager() override;

    // False when the file cannot be read; nothing changes then.
    bool loadAssetDefinition(const std::string& path, bool reload);
    // Registers a document already read. False only for a reload the
    // registered base refused because its data are in use (logged).
    bool loadAssetDefinition(ref_ptr<AssetDefinitionFile>& document, bool reload);
    bool loadAssetDefinitionList(const std::string& path);
    bool loadAssetDefinitionList(ref_ptr<AssetDefinitionListFile>& list);
    // Writes a definition list of the registered definitions the mountain list names, in its path order; paths
    // not registered (looked up as written) are left out. The answer is that of the file write.
    bool saveAssetDefinitionListFileFromMalFile(const std::string& path, ref_ptr<MountainAssetListFile>& list);

    // Both take the name in any form convertRawFilePath understands.
    bool isAssetDefinitionLoaded(const std::string& name) const;
    ref_ptr<AssetBase> getAssetBase(const std::string& name) const;
    // The name is used as passed; nobody is told.
    bool registerAssetBase(const std::string& name, ref_ptr<AssetBase> base, bool replace);

    // The scenes a reload reaches, in registration order, each once; not owned.
    bool registerAssetInstManager(AssetInstanceScene* scene);
    bool unregisterAssetInstManager(AssetInstanceScene* scene);
    std::vector<AssetInstanceScene*> getRegisteredAssetInstanceScenes() const { return scenes_; }

    const BaseMap& getAllRegisteredAssetBases() const { return bases_; }
    int getNumRegisteredAssetBases() const { return static_cast<int>(bases_.size()); }
    void clearAllAssetDefinitions() { bases_.clear(); }

private:
    BaseMap bases_;
    std::vector<AssetInstanceScene*> scenes_;
};
