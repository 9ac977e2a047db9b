/*
 * Serves event nodes with asset instances and records which asset definitions a node scene uses. A
 * request is first tried against what is already registered; if that fails, the definition is
 * loaded from the media storage and the request repeated. When a scene begins, the definitions
 * behind the scene's asset list are packed into one buffer and written below the cache storage.
 */
#include "Korvane/components/AssetNodeManager.h"

#include "Asset/AssetBase.h"
#include "Asset/AssetBaseManager.h"
#include "Asset/AssetDefinitionFile.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "FileIO/IOEngine.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Scene/EventModule.h"

namespace {

ref_ptr<AssetBaseManager> baseManager() {
    AssetEntity* entity = AssetEntity::getInstance();
    return entity ? entity->getAssetBaseManager() : nullptr;
}

// The name becomes part of a path, so separators, drive colons and the two dot names are refused:
// "harbour" passes, "a/b" and ".." do not.
bool isPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\:") == std::string::npos;
}

}  // namespace

AssetNodeManager::AssetNodeManager()
    : AbstractNodeManager(kManagerName), AssetInstanceScene(kManagerName, kWorldSize, kCellsPerSide) {}

void AssetNodeManager::updateManager(const float& frameTime, const std::vector<TriggerActuatorHolder*>& holders) {
    (void)holders;
    // The node graph's tick drives the asset scene's own update; the holders play no part in it.
    update(frameTime);
}

// GCC 12 at -O3 takes the release of the empty reference below for a delete through a base that is not first in
// its class; the destructor is virtual, so the whole object would go.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#endif
ref_ptr<AssetInstance> AssetNodeManager::createNodeAssetInstance(const std::string& path,
                                                                 const AssetInstanceDesc& desc) {
    const std::vector<unsigned int> noVersions;
    // The path is tried as given first, so a registered definition costs no file access and skips
    // the name check below.
    ref_ptr<AssetInstance> instance = createAssetInstance(path, noVersions, desc);
    if (instance) return instance;
    // Definitions are named relative to the media storage; a name that leaves it is not read.
    const std::string name = AssetDefinitionFile::convertRawFilePath(path);
    if (name.empty() || !IOEngine::isContainedRelativeName(name)) {
        LOG_ERROR(Log::LOADING, "an event node asks for the asset \"" + path + "\", which leaves the media storage");
        return nullptr;
    }
    ref_ptr<AssetBaseManager> bases = baseManager();
    if (!bases || !bases->loadAssetDefinition(IO_MEDIA_PREFIX + name, false)) return nullptr;
    // The second try uses the converted name, the one the definition was just loaded by, and not
    // the path as the node gave it.
    return createAssetInstance(name, noVersions, desc);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

std::string AssetNodeManager::assetBasesPath(const std::string& sceneName) {
    if (!isPlainFileName(sceneName)) return std::string();
    return IO_PMEDIA_PREFIX + kBasesFolder + sceneName + kBasesExtension;
}

void AssetNodeManager::writeAssetBases(ByteWriter& writer) const {
    // The count stands before the definitions in the file but is known only after the loop, so
    // they are collected in a buffer of their own. Five keys of which two lack a base give a count
    // of 3 and three definitions.
    ByteWriter definitions;
    uint32_t count = 0;
    ref_ptr<AssetBaseManager> bases = baseManager();
    for (const auto& entry : getAssetList()) {
        ref_ptr<AssetBase> base = bases ? bases->getAssetBase(entry.first) : nullptr;
        if (!base || !base->getAssetDefinition()) continue;
        base->getAssetDefinition()->toBinary(definitions);
        ++count;
    }
    writer.writeBufferValidate(kBasesRecordName, kBasesRecordVersion);
    writer.writeInt(count);
    // With no definitions the file still gets its header and a count of 0.
    if (definitions.getBufferSize() > 0)
        writer.write8(definitions.getBuffer(), static_cast<uint32_t>(definitions.getBufferSize()));
}

void AssetNodeManager::onSceneBegin(const std::string& sceneName) {
    const std::string path = assetBasesPath(sceneName);
    if (path.empty()) {
        LOG_ERROR(Log::LOADING, "the node scene name \"" + sceneName +
                                    "\" is not a plain file name: no asset-bases file is written for it");
        return;
    }
    IOEngine* io = IOEngine::getInstance();
    if (!io) return;
    ByteWriter writer;
    writeAssetBases(writer);
    io->createFoldersFor(path);
    if (io->writeEntireFileBlocking(path, writer) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "the asset-bases file " + path + " could not be written");
        return;
    }
    // Reached only after a successful write, so a failed file is not logged as a resource.
    EventModule* events = EventModule::getInstance();
    if (events && events->logResourcesEnabled()) io->logExternalFileAccess(path);
}
