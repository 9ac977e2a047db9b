// The baked static lighting of a level's asset instances, one colour per
// vertex of every mesh level that needs it, kept by instance GUID so that it
// need not be baked again when the level loads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/ref_ptr.h"

class AssetInstance;
class AssetInstanceScene;
class ByteReader;
class ByteWriter;

class AssetLightingFile {
public:
    static constexpr const char* kRecordName = "ALF";
    static constexpr int32_t kRecordVersion = 1;
    static constexpr uint32_t kBytesPerVertex = 4;

    static bool needStaticLighting(AssetInstance* instance);
    static bool hasStaticLighting(AssetInstance* instance);

    // False when the file cannot be written.
    static bool saveAssetLighting(std::vector<ref_ptr<AssetInstance>> instances, const std::string& path);
    static bool saveAssetLighting(AssetInstanceScene* scene, const std::string& path);
    // False, changing no instance, for a file that cannot be read or is not "ALF" version 1. Damaged or cut
    // records end the reading with a logged error; what was read before them stays.
    static bool loadAssetLighting(std::vector<ref_ptr<AssetInstance>> instances, const std::string& path);
    static bool loadAssetLighting(AssetInstanceScene* scene, const std::string& path);
    // The same over bytes already read. Each instance keeps its record: an instance without a render instance
    // gets its colours when the render instance is made, and again whenever it is made anew.
    static bool readAssetLighting(const std::vector<ref_ptr<AssetInstance>>& instances, ByteReader& reader);
    // The instance's kept record onto the levels of its render instance; false without either.
    static bool applyStaticLighting(AssetInstance* instance);

private:
    static bool getLightingForAsset(AssetInstance* instance, ByteWriter& writer);
    static bool setLightingForAsset(AssetInstance* instance, ByteReader& reader, uint32_t blockEnd);
};
