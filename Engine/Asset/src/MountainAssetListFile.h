// The text file through which a level places its assets: per asset
// definition path the component names of the type with their data versions,
// and per placed instance its GUID, pose and component data in Base64.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Asset/AssetInstanceScene.h"
#include "Kernel/Referenced.h"

class MountainAssetListFile : public Referenced {
public:
    static constexpr int kWrittenVersion = 4;
    // A file bigger than this is refused before it is parsed.
    static constexpr size_t kMaxFileBytes = 256u * 1024u * 1024u;

    // Reads the whole file (packages searched too). A file that does not start with a version of 1 to 4 is read as
    // version 0 only when allowVersion0 is set. Damaged, cut or lying text is refused with a logged error.
    bool load(const std::string& path, bool allowVersion0 = false);
    bool parse(const std::string& text, bool allowVersion0 = false);
    // Version 4; descriptions that fail the pose or GUID check are left out. False when the write fails.
    bool save(const std::string& path) const;
    std::string serialize() const;
    // True when some description is invalid; errors gets one line each.
    bool validate(std::string& errors) const;
    // Only when the path is not present yet; the first entry of a path wins.
    void addEntry(const std::string& path, const std::vector<std::string>& componentNames,
                  const std::vector<AssetInstanceDesc>& descs);
    std::vector<std::string> getComponentNames(const std::string& path) const;
    std::vector<std::string> getDefinitionPaths() const;
    const std::map<std::string, std::vector<AssetInstanceDesc>>& getAssetDescs() const { return asset_descs_; }
    int getVersion() const { return version_; }

    // The reason a description may not be written or placed; empty text and true for a good one.
    static bool checkDescription(const AssetInstanceDesc& desc, std::string& reason);
    // Axis rows of length 0.9 to 1.1 that are nearly at right angles.
    static bool isPoseAcceptable(const matrix_t& pose);
    // The data version a component name ends with (three decimal digits); -1 when it does not.
    static int32_t componentVersion(const std::string& name);
    static std::string componentName(const std::string& type, int32_t version);

    static std::string encodeBase64(const std::vector<uint8_t>& bytes);
    // False for a token that is not whole, padded standard Base64.
    static bool decodeBase64(const std::string& token, std::vector<uint8_t>& bytes);

private:
    std::map<std::string, std::vector<AssetInstanceDesc>> asset_descs_;
    std::map<std::string, std::vector<std::string>> component_names_;
    int version_ = 0;
};
