/*
 * Lists the placed asset instances of a world by asset type, files them in a cell grid for
 * streaming, and reads and writes them as files. Both kinds of level file, binary and asset list,
 * end in createAssetInstances, which finds the asset base, builds the instances, tells the asset
 * entity, then lists and files them. The table holds counted handles while the grid is handed
 * plain pointers, so an instance leaves the grid before the table lets go of it. Without a grid
 * the table still works and nothing is filed. Loading a type needs its definition registered
 * before its instances are made.
 */
#include "Asset/AssetInstanceScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>

#include "Asset/AssetBase.h"
#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetRenderInstance.h"
#include "Asset/MountainAssetListFile.h"
#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Kernel/StopWatch.h"
#include "Physic/PhysicEngine.h"
#include "Graphics/CellObjectScene.h"
#include "Graphics/CellObjectStreamer.h"

// Registers with the asset base manager as the last step, when the grid pointer is already set.
// The manager then holds a plain pointer to this scene until the destructor takes it back.
AssetInstanceScene::AssetInstanceScene(const std::string& name, unsigned int worldSize, unsigned int cellsPerSide) {
    PhysicEngine* physics = PhysicEngine::getInstance();
    // The flag is static and is set only when a physics scene exists, so a scene built too early
    // leaves the lookup to a later one, and the group ids are then shared by all scenes.
    if (PhysicEngine::getScene() && physics && !physic_groups_initialized_) {
        physic_groups_initialized_ = true;
        AssetBase::loaded_objects_actor_group_ =
            static_cast<int32_t>(physics->getActorGroupID("ActorGroup_LoadedObjects"));
        AssetBase::loaded_dynamic_objects_actor_group_ =
            static_cast<int32_t>(physics->getActorGroupID("ActorGroup_LoadedDynamicalObjects"));
    }
    if (CellObjectStreamer* streamer = CellObjectStreamer::getInstance())
        cell_scene_ = streamer->createScene(this, name, worldSize, cellsPerSide);
    if (!cell_scene_)
        LOG_ERROR(Log::LOADING, "asset scene \"" + name + "\" has no cell grid: its instances are not streamed");
    if (AssetEntity* entity = AssetEntity::getInstance()) entity->getAssetBaseManager()->registerAssetInstManager(this);
}

// The order matters: the assets are cleared while the grid is still there to be emptied, the
// streamer then deletes the grid by its name, and the manager forgets this scene before its memory
// goes.
AssetInstanceScene::~AssetInstanceScene() {
    clearAllAssets();
    if (CellObjectStreamer* streamer = CellObjectStreamer::getInstance(); streamer && cell_scene_)
        streamer->deleteScene(cell_scene_->getName());
    cell_scene_ = nullptr;
    if (AssetEntity* entity = AssetEntity::getInstance())
        entity->getAssetBaseManager()->unregisterAssetInstManager(this);
}

int AssetInstanceScene::getLoadedObjectsActorGroup() { return AssetBase::loaded_objects_actor_group_; }
int AssetInstanceScene::getLoadedDynamicObjectsActorGroup() { return AssetBase::loaded_dynamic_objects_actor_group_; }
bool AssetInstanceScene::isResourceSharingEnabled() { return AssetRenderResourceM3D::resource_sharing_; }
bool AssetInstanceScene::isResourceStreamingEnabled() { return AssetRenderResourceM3D::resource_streaming_; }
bool AssetInstanceScene::isTextureCompressionEnabled() { return AssetRenderResourceM3D::texture_compression_; }
// Both setters change static state, so a switch set through one scene holds for the loads of all
// of them.
void AssetInstanceScene::enableResourceEngineSharing(bool on) { AssetRenderResourceM3D::resource_sharing_ = on; }
void AssetInstanceScene::enableResourceStreaming(bool on) { AssetRenderResourceM3D::resource_streaming_ = on; }

// Does nothing without a grid. The grid receives a plain pointer, so callers keep a handle in
// asset_list_ for as long as the instance is filed.
void AssetInstanceScene::file(AssetInstance* instance) {
    if (cell_scene_) cell_scene_->addCellObject(instance);
}

// False means either that there is no grid or that the grid did not remove the instance. Callers
// that only want it gone ignore the result.
bool AssetInstanceScene::unfile(AssetInstance* instance) {
    return cell_scene_ && cell_scene_->removeCellObject(instance);
}

// Wraps the description in a list of one, so single and bulk creation share the same steps.
ref_ptr<AssetInstance> AssetInstanceScene::createAssetInstance(const std::string& path,
                                                               const std::vector<unsigned int>& versions,
                                                               const AssetInstanceDesc& desc) {
    std::vector<ref_ptr<AssetInstance>> made;
    createAssetInstances(path, versions, {desc}, false, made);
    return made.empty() ? nullptr : made.front();
}

// Appends to out without clearing it, which lets a loader gather the instances of many types in
// one vector. With no entity or no registered base it returns with out unchanged and reports
// nothing.
void AssetInstanceScene::createAssetInstances(const std::string& path, const std::vector<unsigned int>& versions,
                                              const std::vector<AssetInstanceDesc>& descs, bool unused,
                                              std::vector<ref_ptr<AssetInstance>>& out) {
    (void)unused;
    AssetEntity* entity = AssetEntity::getInstance();
    if (!entity) return;
    // The normalised path serves both as the lookup name of the base and as the table key.
    // Deletion and removal search under getBaseFileName(), so the two names have to agree for an
    // instance to be found again.
    const std::string key = AssetDefinitionFile::convertRawFilePath(path);
    ref_ptr<AssetBase> base = entity->getAssetBaseManager()->getAssetBase(key);
    if (!base) return;
    for (const AssetInstanceDesc& desc : descs) {
        ref_ptr<AssetInstance> instance(new AssetInstance(base, desc.pose_, desc.guid_));
        // The entity gets the stored component blocks and their versions before the instance is
        // listed or filed, so the grid does not know the instance until this call is done.
        entity->onInstanceLoaded(this, instance.get(), desc, versions);
        // The list is looked up anew for each instance, so no reference into the table is held
        // across the call to the entity.
        asset_list_[key].push_back(instance);
        file(instance.get());
        out.push_back(instance);
    }
}

// The pointer must refer to a live instance, because its base file name is read before the table
// is searched. False means null or not listed in this scene.
bool AssetInstanceScene::deleteAssetInstance(AssetInstance* instance) {
    if (!instance) return false;
    const auto owns = [this, instance]() {
        auto it = asset_list_.find(instance->getBaseFileName());
        if (it == asset_list_.end()) return false;
        for (const ref_ptr<AssetInstance>& listed : it->second)
            if (listed.get() == instance) return true;
        return false;
    };
    // Ownership is settled before anything changes, so an instance of another scene keeps its
    // children.
    if (!owns()) return false;
    // Children leave with their parent; their removal may change the lists, so the entry is found again after.
    ref_ptr<AssetInstance> keep(instance);
    instance->releaseAttachedAssets(this);
    // If the children's removal took the entry away, this makes an empty one, the loop finds
    // nothing and the result is false.
    std::vector<ref_ptr<AssetInstance>>& list = asset_list_[instance->getBaseFileName()];
    for (auto i = list.begin(); i != list.end(); ++i) {
        if (i->get() != instance) continue;
        // The scene's handle keeps the instance alive until it is erased.
        if (AssetEntity* entity = AssetEntity::getInstance()) entity->onInstanceUnLoaded(this, instance);
        unfile(instance);
        // Erasing invalidates the iterator, so the method returns at once. Only the first match
        // goes: an instance listed twice stays listed once.
        list.erase(i);
        return true;
    }
    return false;
}

// Takes in an instance that was built elsewhere, so the entity is not told of a load. There is no
// check for duplicates: adding the same handle twice lists it twice.
bool AssetInstanceScene::addAsset(ref_ptr<AssetInstance>& instance, bool fileInCell) {
    if (!instance) return false;
    const std::string key = instance->getBaseFileName();
    if (key.empty()) return false;
    // Registering the base under the key lets a later createAssetInstances find it by path.
    if (AssetEntity* entity = AssetEntity::getInstance())
        entity->getAssetBaseManager()->registerAssetBase(key, instance->getAssetBase(), false);
    asset_list_[key].push_back(instance);
    if (fileInCell) file(instance.get());
    return true;
}

// Shares the other scene's instances rather than moving them: both tables hold handles to the same
// objects afterwards. A false result from a group with an empty key or no base does not mean that
// nothing was added, since its instances are listed all the same.
bool AssetInstanceScene::addAssets(AssetInstanceScene* other, bool fileInCell) {
    if (!other || other == this) return false;
    bool all = true;
    AssetEntity* entity = AssetEntity::getInstance();
    // A copy: the other scene's table is read while this one grows.
    const AssetList source = other->asset_list_;
    for (const auto& [key, list] : source) {
        if (list.empty()) continue;
        if (key.empty() || !list.front()->getAssetBase()) all = false;
        // The first instance stands for its whole group, as the instances under one key are taken
        // to share a base.
        if (entity && !key.empty() && list.front()->getAssetBase())
            entity->getAssetBaseManager()->registerAssetBase(key, list.front()->getAssetBase(), false);
        for (const ref_ptr<AssetInstance>& instance : list) {
            asset_list_[key].push_back(instance);
            if (fileInCell) file(instance.get());
        }
    }
    return all;
}

// Lighter than deleteAssetInstance: it only unfiles and unlists. The entity is not told, attached
// children stay attached, and the caller's handle keeps the instance alive.
bool AssetInstanceScene::removeAsset(ref_ptr<AssetInstance>& instance, bool unused) {
    (void)unused;
    if (!instance) return false;
    auto it = asset_list_.find(instance->getBaseFileName());
    if (it == asset_list_.end()) return false;
    std::vector<ref_ptr<AssetInstance>>& list = it->second;
    for (auto i = list.begin(); i != list.end(); ++i) {
        if (*i != instance) continue;
        unfile(instance.get());
        list.erase(i);
        return true;
    }
    return false;
}

// Changes the pose in place while the instance stays in its cell, and goes through the grid only
// when the new pose leads to another one.
void AssetInstanceScene::setAssetPoseUpdateCellStreamer(AssetInstance* instance, const matrix_t& pose) {
    if (!instance) return;
    if (!cell_scene_ || !cell_scene_->movesToOtherCell(instance, pose)) {
        instance->setPose(pose, 0);
        return;
    }
    // The instance is taken out while it still has its old pose and filed again under the new one.
    // If the grid does not give it up, the call ends with the pose unchanged.
    if (!cell_scene_->removeCellObject(instance)) return;
    instance->setPose(pose, 0);
    cell_scene_->addCellObject(instance);
}

void AssetInstanceScene::getAssetListPerType(std::vector<ref_ptr<AssetInstance>>& out, const std::string& key) const {
    out.clear();
    auto it = asset_list_.find(key);
    if (it != asset_list_.end()) out = it->second;
}

// The key stays in the table with an empty list, which is why the loops that save or copy a table
// skip empty lists.
void AssetInstanceScene::clearAssetsByType(const std::string& path) {
    auto it = asset_list_.find(AssetDefinitionFile::convertRawFilePath(path));
    if (it == asset_list_.end()) return;
    AssetEntity* entity = AssetEntity::getInstance();
    // A copy, so that a callback which changes the table cannot upset the loop, and so that its
    // handles keep the instances alive until they are unfiled.
    const std::vector<ref_ptr<AssetInstance>> list = it->second;
    for (const ref_ptr<AssetInstance>& instance : list) {
        if (entity) entity->onInstanceUnLoaded(this, instance.get());
        unfile(instance.get());
    }
    it->second.clear();
}

// Sends the cell-leave call directly, without asking the grid. The instances stay listed and
// filed, and the point passed is the origin wherever they stand.
void AssetInstanceScene::unloadAssetsByType(const std::string& path) {
    auto it = asset_list_.find(AssetDefinitionFile::convertRawFilePath(path));
    if (it == asset_list_.end()) return;
    for (const ref_ptr<AssetInstance>& instance : it->second) instance->cellLeave(this, Point2D(0.0f, 0.0f));
}

// Takes each instance out of the grid and files it again. The result of the removal is ignored, so
// an instance that was listed without being filed, as addAsset allows, is filed from here on.
void AssetInstanceScene::updateAssetsByType(const std::string& path) {
    auto it = asset_list_.find(AssetDefinitionFile::convertRawFilePath(path));
    if (it == asset_list_.end()) return;
    for (const ref_ptr<AssetInstance>& instance : it->second) {
        unfile(instance.get());
        file(instance.get());
    }
}

// The entity gets one call for the whole scene instead of one per instance, and gets it first,
// while table and grid are still full.
void AssetInstanceScene::clearAllAssets() {
    if (AssetEntity* entity = AssetEntity::getInstance()) entity->onSceneUnloaded(this);
    StopWatch watch("clearAllAssets", __FILE__, __LINE__);
    // The grid is emptied before the table, whose handles may be the last ones keeping the
    // instances alive.
    if (cell_scene_) cell_scene_->clear();
    asset_list_.clear();
}

// The result is ordered by key, as the map sorts them, and within a key by the order of insertion.
void AssetInstanceScene::getAllAssets(std::vector<ref_ptr<AssetInstance>>& out) const {
    out.clear();
    for (const auto& [key, list] : asset_list_) out.insert(out.end(), list.begin(), list.end());
}

int AssetInstanceScene::getNumRegisteredAssetInstances() const {
    size_t n = 0;
    for (const auto& [key, list] : asset_list_) n += list.size();
    return static_cast<int>(n);
}

void AssetInstanceScene::enableAssetInstances(bool enabled) {
    for (const auto& [key, list] : asset_list_)
        for (const ref_ptr<AssetInstance>& instance : list) instance->setEnabled(enabled, true);
}

// Collision is switched on again for static and dynamic instances alike, but only those with the
// dynamic physics flag go back to their reset pose.
void AssetInstanceScene::resetAllDynamicAssets() {
    for (const auto& [key, list] : asset_list_) {
        for (const ref_ptr<AssetInstance>& instance : list) {
            if (instance->getCollisionMesh()) instance->getCollisionMesh()->enable();
            if (instance->readFlag(AssetInstance::AIF_DYNAMIC_PHYSIC)) instance->resetPose();
        }
    }
}

void AssetInstanceScene::fullLoadEveryAsset() {
    for (const auto& [key, list] : asset_list_) {
        for (const ref_ptr<AssetInstance>& instance : list) {
            // The frame update alone loads nothing: load first, whatever the cell.
            instance->load();
            instance->updateInCell(instance->getPose().getTrans());
        }
    }
}

namespace {
// A GUID shorter than this marks an instance that is not saved.
constexpr size_t kMinSavedGuidLength = 2;
// A 4 by 4 matrix, so a stored pose takes 16 * 4 = 64 bytes.
constexpr uint32_t kPoseFloats = 16;
// Smallest instance records, so that a count the remaining bytes cannot
// hold is refused before anything is reserved.
constexpr uint32_t kMinRecordBytes[] = {0, 0, kPoseFloats * 4, 1 + kPoseFloats * 4, 1 + kPoseFloats * 4};

// A string must end in its NUL inside the file.
bool readTerminatedString(ByteReader& reader, std::string& s) {
    // The search for the NUL is limited to the bytes left, so readString is not called on text
    // that runs past the end. An empty string passes as a lone NUL.
    const uint32_t remaining = reader.getRemainingSize();
    if (remaining == 0 || !std::memchr(reader.getCurrentPtr(), 0, remaining)) return false;
    return reader.readString(s);
}

// Refuses NaN and infinity as well as missing bytes. On failure the pose may already be
// overwritten, so the caller has to drop the record.
bool readPose(ByteReader& reader, matrix_t& pose) {
    if (!reader.read32(pose.m, 4, kPoseFloats)) return false;
    for (float f : pose.m)
        if (!std::isfinite(f)) return false;
    return true;
}
}  // namespace

bool AssetInstanceScene::saveBinaryAssetsFile(const std::string& path) {
    return saveBinaryAssetsFile(path, asset_list_);
}

// Builds the whole file in memory and hands it over in one write, so the target is not touched
// while the instances are being gathered.
bool AssetInstanceScene::saveBinaryAssetsFile(const std::string& path, const AssetList& table) {
    ByteWriter writer;
    saveBinaryAssetsFileVer(writer, table);
    IOEngine* io = IOEngine::getInstance();
    if (!io || io->writeEntireFileBlocking(path, writer) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "level asset file " + path + " could not be written");
        return false;
    }
    return true;
}

// Writes the version and the type count, then for each type its definition, the instance count,
// one listener version per TYPE element and the instances. An instance is its GUID, its pose and
// one sized block per TYPE element. loadBinaryAssets reads in exactly this order, so a change here
// needs a new version and a matching branch there.
bool AssetInstanceScene::saveBinaryAssetsFileVer(ByteWriter& writer, const AssetList& table) {
    // Big-endian: the order swapped on this little-endian machine.
    writer.enableEndianSwap(true);
    writer.writeInt(kLevelFileVersion);
    // The loader reads as many types as this number says, so the count and the loop below must
    // skip the same empty lists.
    int32_t types = 0;
    for (const auto& [key, list] : table)
        if (!list.empty()) ++types;
    writer.writeInt(types);
    AssetEntity* entity = AssetEntity::getInstance();
    for (const auto& [key, list] : table) {
        if (list.empty()) continue;
        const ref_ptr<AssetBase>& base = list.front()->getAssetBase();
        ref_ptr<AssetDefinitionFile> definition =
            base && base->getAssetDefinition() ? base->getAssetDefinition() : new AssetDefinitionFile();
        definition->toBinary(writer);
        // Holds a null for a TYPE element without a listener, so that position j means the same
        // element in the versions, in the blocks and in the definition.
        std::vector<ref_ptr<AssetComponentListener>> listeners;
        for (const AssetDefinitionFileTypeElement& type : definition->getTypes())
            listeners.push_back(entity ? entity->getComponentListener(type.getName()) : nullptr);
        // The count precedes the records, so it is worked out first with the same GUID test as the
        // loop below. Of five instances, two with GUIDs of one character or none, 3 is written and
        // three records follow. A type with nothing to save still writes its definition and a
        // count of 0.
        uint32_t saved = 0;
        for (const ref_ptr<AssetInstance>& instance : list)
            if (instance->getGUID().size() >= kMinSavedGuidLength) ++saved;
        writer.writeDWORD(saved);
        for (const ref_ptr<AssetComponentListener>& l : listeners) writer.writeInt(l ? l->getVersion() : 0);
        for (const ref_ptr<AssetInstance>& instance : list) {
            if (instance->getGUID().size() < kMinSavedGuidLength) continue;
            writer.writeString(instance->getGUID());
            writer.write32(instance->getPose().m, kPoseFloats * 4);
            for (const ref_ptr<AssetComponentListener>& l : listeners) {
                // A size of 0 keeps the place of the element; the loader turns it into an empty
                // block.
                if (!l) {
                    writer.writeInt(0);
                    continue;
                }
                const ByteWriter data = l->getComponentInstanceData(instance);
                writer.writeInt(data.getBufferSize());
                if (data.getBufferSize() > 0)
                    writer.write8(data.getBuffer(), static_cast<uint32_t>(data.getBufferSize()));
            }
        }
    }
    return true;
}

// The file is read before the scene is cleared, so one that cannot be read leaves the scene as it
// was. The checks on size, version and records come after the clear.
bool AssetInstanceScene::loadBinaryAssetsFile(const std::string& path, bool clear) {
    IOEngine* io = IOEngine::getInstance();
    std::string bytes;
    if (!io || io->readEntireFileBlocking(path, bytes) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "level asset file " + path + " could not be read");
        return false;
    }
    const uint64_t fileTime = io->getLastFileWriteTime(path);
    if (clear) clearAllAssets();
    // The reader takes a 32-bit size. Without this test a file of 4 GiB plus 10 bytes would be cut
    // by the cast to a size of 10.
    if (bytes.size() > UINT32_MAX) {
        LOG_ERROR(Log::LOADING, "level asset file " + path + " refused: it is too large");
        return false;
    }
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    reader.enableEndianSwap(true);
    int32_t version = 0;
    // The bounds also protect kMinRecordBytes, which is indexed by the version and has entries up
    // to 4.
    if (!reader.readInt(version) || version < 2 || version > kLevelFileVersion) {
        LOG_ERROR(Log::LOADING, "level asset file " + path + " refused: version " + std::to_string(version) +
                                    " is not one this build reads (2 to 4)");
        return false;
    }
    const bool ok = loadBinaryAssets(reader, fileTime, version);
    if (!ok) LOG_ERROR(Log::LOADING, "level asset file " + path + " refused from the damaged record on");
    return ok;
}

// This and the next two expect a reader that already stands behind the version number and has its
// byte order set, as they do neither themselves.
bool AssetInstanceScene::loadBinaryAssetsFile2(ByteReader& reader, uint64_t fileTime) {
    return loadBinaryAssets(reader, fileTime, 2);
}
bool AssetInstanceScene::loadBinaryAssetsFile3(ByteReader& reader, uint64_t fileTime) {
    return loadBinaryAssets(reader, fileTime, 3);
}
bool AssetInstanceScene::loadBinaryAssetsFile4(ByteReader& reader, uint64_t fileTime) {
    return loadBinaryAssets(reader, fileTime, 4);
}

// Works type by type: a type is read completely, then registered and placed, before the next one
// begins. A failure therefore loses the current type and those after it, while earlier ones stay
// in the scene.
bool AssetInstanceScene::loadBinaryAssets(ByteReader& reader, uint64_t fileTime, int32_t version) {
    AssetEntity* entity = AssetEntity::getInstance();
    if (!entity) return false;
    uint32_t types = 0;
    if (!reader.readInt(types)) {
        LOG_ERROR(Log::LOADING, "level asset file: the type count is missing");
        return false;
    }
    // Nothing is reserved from the type count, so a count that is too high just ends at the first
    // definition that cannot be read.
    for (uint32_t t = 0; t < types; ++t) {
        ref_ptr<AssetDefinitionFile> definition(new AssetDefinitionFile());
        if (!definition->fromBinary(reader)) {
            LOG_ERROR(Log::LOADING, "level asset file: type " + std::to_string(t) + " holds no readable definition");
            return false;
        }
        const std::string name = definition->getFileName();
        if (name.empty() || !IOEngine::isContainedRelativeName(name)) {
            LOG_ERROR(Log::LOADING, "level asset file: type " + std::to_string(t) + " is named \"" + name +
                                        "\", which leaves the media storage");
            return false;
        }
        definition->setLastKnownAssetDefinitionFileChange(fileTime);
        const size_t typeCount = definition->getTypes().size();
        uint32_t count = 0;
        std::vector<unsigned int> versions;
        bool ok = reader.readInt(count);
        // Older versions store no listener versions, so the vector stays empty and is passed on
        // that way.
        if (ok && version >= 4) {
            versions.resize(typeCount);
            for (size_t j = 0; ok && j < typeCount; ++j) ok = reader.readInt(versions[j]);
        }
        // Each record needs its fixed bytes: a larger count is a lie.
        const uint64_t minRecord = kMinRecordBytes[version] + (version >= 4 ? 4ull * typeCount : 0);
        // For version 4 with three TYPE elements a record takes at least 1 + 64 + 3 * 4 = 77
        // bytes: the GUID's NUL, the pose and three sizes. A count of 1000 is refused when fewer
        // than 77000 bytes remain. The product is taken in 64 bits, as a large count would wrap in
        // 32.
        if (!ok || static_cast<uint64_t>(count) * minRecord > reader.getRemainingSize()) {
            LOG_ERROR(Log::LOADING, "level asset file: the instances of \"" + name + "\" are cut short");
            return false;
        }
        std::vector<AssetInstanceDesc> descs(count);
        for (AssetInstanceDesc& desc : descs) {
            // Version 2 records begin with the pose, so their guid_ stays empty.
            ok = (version < 3 || readTerminatedString(reader, desc.guid_)) && readPose(reader, desc.pose_);
            if (ok && version >= 4) {
                desc.component_data_.resize(typeCount);
                for (size_t j = 0; ok && j < typeCount; ++j) {
                    uint32_t bytes = 0;
                    // The size is compared with the bytes left before the block is resized, so a
                    // false size cannot cause a huge allocation.
                    ok = reader.readInt(bytes) && bytes <= reader.getRemainingSize();
                    if (ok && bytes > 0) {
                        desc.component_data_[j].resize(bytes);
                        ok = reader.read8(desc.component_data_[j].data(), 1, bytes);
                    }
                }
            }
            if (!ok) {
                LOG_ERROR(Log::LOADING, "level asset file: an instance of \"" + name +
                                            "\" is cut short or has a pose that is not a number");
                return false;
            }
        }
        // Registered only once the whole record has read.
        entity->getAssetBaseManager()->loadAssetDefinition(definition, false);
        // A throwaway list: the scene's table already holds the handles that keep the instances
        // alive.
        std::vector<ref_ptr<AssetInstance>> made;
        createAssetInstances(name, versions, descs, false, made);
    }
    return true;
}

bool AssetInstanceScene::loadMountainAssetListFile(const std::string& path, bool unused, bool reload,
                                                   std::vector<ref_ptr<AssetInstance>>& out) {
    ref_ptr<MountainAssetListFile> list(new MountainAssetListFile());
    if (!list->load(path)) return false;
    return loadMountainAssetListFile(list, unused, reload, out);
}

// Gentler than the binary loader: an entry with a bad path is logged and skipped, and the rest
// still load. True therefore does not promise that every entry was placed.
bool AssetInstanceScene::loadMountainAssetListFile(ref_ptr<MountainAssetListFile>& list, bool unused, bool reload,
                                                   std::vector<ref_ptr<AssetInstance>>& out) {
    if (!list || list->getVersion() < 1) return false;
    AssetEntity* entity = AssetEntity::getInstance();
    if (!entity) return false;
    for (const auto& entry : list->getAssetDescs()) {
        const std::string& path = entry.first;
        if (path.empty() || !IOEngine::isContainedRelativeName(path)) {
            LOG_ERROR(Log::LOADING,
                      "asset list names \"" + path + "\", which leaves the media storage; it is left out");
            continue;
        }
        // The definition is loaded even when the entry places no instances, so the type is still
        // handed to the manager. The media prefix is for this load only; the instances are created
        // under the plain path.
        entity->getAssetBaseManager()->loadAssetDefinition(IO_MEDIA_PREFIX + path, reload);
        if (entry.second.empty()) continue;
        // The list carries each version inside the component's name, where
        // saveMountainAssetListFile puts it with componentName.
        std::vector<unsigned int> versions;
        for (const std::string& name : list->getComponentNames(path))
            versions.push_back(static_cast<unsigned int>(MountainAssetListFile::componentVersion(name)));
        createAssetInstances(path, versions, entry.second, unused, out);
    }
    return true;
}

bool AssetInstanceScene::saveMountainAssetListFile(const std::string& path, std::string& errors) {
    return saveMountainAssetListFile(asset_list_, path, errors);
}

// The table is taken by value because children are pruned from it below; the scene's own table
// must keep them.
bool AssetInstanceScene::saveMountainAssetListFile(AssetList table, const std::string& path, std::string& errors) {
    ref_ptr<MountainAssetListFile> list(new MountainAssetListFile());
    AssetEntity* entity = AssetEntity::getInstance();
    for (auto& entry : table) {
        // Children are made again by their parents as these enter their cells; the list keeps only the parents.
        std::vector<ref_ptr<AssetInstance>>& placed = entry.second;
        // Null handles go too, since the loops below use the remaining ones without a test.
        placed.erase(std::remove_if(placed.begin(), placed.end(),
                                    [](const ref_ptr<AssetInstance>& i) { return !i || i->getAttachDepth() > 0; }),
                     placed.end());
        if (entry.second.empty()) continue;
        const ref_ptr<AssetBase>& base = entry.second.front()->getAssetBase();
        const ref_ptr<AssetDefinitionFile> definition = base ? base->getAssetDefinition() : nullptr;
        if (!definition) continue;
        std::vector<std::string> names;
        std::vector<ref_ptr<AssetComponentListener>> listeners;
        for (const AssetDefinitionFileTypeElement& type : definition->getTypes()) {
            ref_ptr<AssetComponentListener> listener = entity ? entity->getComponentListener(type.getName()) : nullptr;
            // Unlike the binary format, an element without a listener is left out altogether.
            // Names and listeners grow together, so block j of an instance belongs to names[j].
            if (!listener) continue;
            names.push_back(MountainAssetListFile::componentName(type.getName(), listener->getVersion()));
            listeners.push_back(listener);
        }
        std::vector<AssetInstanceDesc> descs;
        for (const ref_ptr<AssetInstance>& instance : entry.second) {
            AssetInstanceDesc desc;
            desc.guid_ = instance->getGUID();
            desc.pose_ = instance->getPose();
            // The list keeps poses without the scene scale, which the instance applies again when placed.
            const float scale = instance->getSceneScale();
            // Only the 3 by 3 part is divided, so the position is kept: with a scale of 2 an entry
            // of 3 is stored as 1.5. A scale of 1 needs no work, and 0 would divide by zero.
            if (scale != 1.0f && scale != 0.0f) {
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c) desc.pose_(r, c) /= scale;
            }
            for (const ref_ptr<AssetComponentListener>& listener : listeners) {
                const ByteWriter data = listener->getComponentInstanceData(instance);
                std::vector<uint8_t> block;
                // An empty result still adds a block, which keeps the later blocks in line with
                // their names.
                if (data.getBufferSize() > 0) block.assign(data.getBuffer(), data.getBuffer() + data.getBufferSize());
                desc.component_data_.push_back(std::move(block));
            }
            descs.push_back(std::move(desc));
        }
        // The entry goes under the definition's file name, not under the key of the table.
        list->addEntry(definition->getFileName(), names, descs);
    }
    // Fills errors before the file is written, but does not decide the result: only the save does.
    list->validate(errors);
    return list->save(path);
}
