// The placed asset instances of one world, grouped by asset type and filed
// in a cell grid of the cell-object streamer, which makes them load around
// the camera. Every scene is known to the asset base manager, which reaches
// it when a definition is reloaded.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"

class AssetInstance;
class ByteReader;
class ByteWriter;
class CellObjectScene;

struct AssetInstanceDesc {
    std::string guid_;
    matrix_t pose_;
    // One block per TYPE element of the definition, in its order; an empty
    // block stands for no stored data.
    std::vector<std::vector<uint8_t>> component_data_;
};

class MountainAssetListFile;

class AssetInstanceScene {
public:
    typedef std::map<std::string, std::vector<ref_ptr<AssetInstance>>> AssetList;

    static constexpr unsigned int kDefaultWorldSize = 32768;
    static constexpr unsigned int kDefaultCellsPerSide = 3;

    // Logs an error when the streamer has no grid for the name: the scene
    // then lists instances but files none.
    explicit AssetInstanceScene(const std::string& name = "asset_scene", unsigned int worldSize = kDefaultWorldSize,
                                unsigned int cellsPerSide = kDefaultCellsPerSide);
    ~AssetInstanceScene();
    AssetInstanceScene(const AssetInstanceScene&) = delete;
    AssetInstanceScene& operator=(const AssetInstanceScene&) = delete;

    // Null when no asset base is registered for the path.
    ref_ptr<AssetInstance> createAssetInstance(const std::string& path, const std::vector<unsigned int>& versions,
                                               const AssetInstanceDesc& desc);
    void createAssetInstances(const std::string& path, const std::vector<unsigned int>& versions,
                              const std::vector<AssetInstanceDesc>& descs, bool unused,
                              std::vector<ref_ptr<AssetInstance>>& out);
    // Places the instances of an asset list; the instances made are appended to out. Paths that leave the media
    // storage are refused with a logged error; a list not of version 1 to 4 places nothing.
    bool loadMountainAssetListFile(const std::string& path, bool unused, bool reload,
                                   std::vector<ref_ptr<AssetInstance>>& out);
    bool loadMountainAssetListFile(ref_ptr<MountainAssetListFile>& list, bool unused, bool reload,
                                   std::vector<ref_ptr<AssetInstance>>& out);
    // Writes the instance table as a version 4 list; errors names the instances left out.
    bool saveMountainAssetListFile(const std::string& path, std::string& errors);
    bool saveMountainAssetListFile(AssetList table, const std::string& path, std::string& errors);
    bool deleteAssetInstance(AssetInstance* instance);
    bool deleteAssetInstance(ref_ptr<AssetInstance>& instance) { return deleteAssetInstance(instance.get()); }
    bool addAsset(ref_ptr<AssetInstance>& instance, bool fileInCell);
    bool addAssets(AssetInstanceScene* other, bool fileInCell);
    bool removeAsset(ref_ptr<AssetInstance>& instance, bool unused);
    void setAssetPoseUpdateCellStreamer(AssetInstance* instance, const matrix_t& pose);

    // The key is used exactly as passed.
    void getAssetListPerType(std::vector<ref_ptr<AssetInstance>>& out, const std::string& key) const;
    // These normalise the path first.
    void clearAssetsByType(const std::string& path);
    void unloadAssetsByType(const std::string& path);
    void updateAssetsByType(const std::string& path);

    void clearAllAssets();
    void getAllAssets(std::vector<ref_ptr<AssetInstance>>& out) const;
    const AssetList& getAssetList() const { return asset_list_; }
    int getNumRegisteredAssetInstances() const;
    void enableAssetInstances(bool enabled);
    void resetAllDynamicAssets();
    void fullLoadEveryAsset();
    void update(float frameTime) { (void)frameTime; }
    void render() {}

    // Level asset files: the definitions travel with their placed
    // instances. Version 4 is written; 2, 3 and 4 are read. A damaged, cut
    // or lying file is refused with a logged error; the types read before
    // the damage stay loaded.
    static constexpr int32_t kLevelFileVersion = 4;
    bool saveBinaryAssetsFile(const std::string& path);
    bool saveBinaryAssetsFile(const std::string& path, const AssetList& table);
    bool saveBinaryAssetsFileVer(ByteWriter& writer, const AssetList& table);
    bool loadBinaryAssetsFile(const std::string& path, bool clear);
    bool loadBinaryAssetsFile2(ByteReader& reader, uint64_t fileTime);
    bool loadBinaryAssetsFile3(ByteReader& reader, uint64_t fileTime);
    bool loadBinaryAssetsFile4(ByteReader& reader, uint64_t fileTime);

    CellObjectScene* getCellScene() const { return cell_scene_; }

    // The actor groups the bases put loaded objects in, looked up once by
    // the first scene built after the physics scene exists.
    static int getLoadedObjectsActorGroup();
    static int getLoadedDynamicObjectsActorGroup();
    // The loading switches the render resources read each time they load.
    static bool isResourceSharingEnabled();
    static bool isResourceStreamingEnabled();
    static bool isTextureCompressionEnabled();
    static void enableResourceEngineSharing(bool on);
    static void enableResourceStreaming(bool on);

private:
    friend class AssetInstanceSceneTestAccess;
    bool loadBinaryAssets(ByteReader& reader, uint64_t fileTime, int32_t version);
    void file(AssetInstance* instance);
    bool unfile(AssetInstance* instance);

    static inline bool physic_groups_initialized_ = false;

    CellObjectScene* cell_scene_ = nullptr;
    AssetList asset_list_;
};
