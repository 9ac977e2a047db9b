// Many asset definitions in one text file, each as its XML text, so a set of
// asset types is read in one file access. A version 2 list names each
// definition's own file; a definition whose file is not older than the list
// is taken from that file, and the list is then written again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Asset/AssetDefinitionFile.h"
#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"

class AssetDefinitionListFile : public Referenced {
public:
    static constexpr int32_t kCurrentVersion = 2;
    static const char* const kInvalidName;

    AssetDefinitionListFile() = default;

    // False, logged, when the file cannot be read or its text is not a list
    // this build reads; the list is then left as it was.
    bool load(const std::string& path);
    bool save(const std::string& path);
    std::string serialize() const;
    // Replaces the list by the text's documents; false, logged, with the list
    // unchanged, for an unknown version or a damaged, cut or lying text.
    bool parse(const std::string& text);
    void addAssetDefinition(ref_ptr<AssetDefinitionFile> definition) { documents_.push_back(definition); }
    std::vector<ref_ptr<AssetDefinitionFile>> getAssetDefinitions() const { return documents_; }
    void clear() { documents_.clear(); }
    uint64_t getListTime() const { return list_time_; }

private:
    class Cursor;
    bool parseVersion1(Cursor& cursor, std::vector<ref_ptr<AssetDefinitionFile>>& out);
    bool parseVersion2(Cursor& cursor, std::vector<ref_ptr<AssetDefinitionFile>>& out);

    std::vector<ref_ptr<AssetDefinitionFile>> documents_;
    uint64_t list_time_ = 0;
    bool rewrite_needed_ = false;
};
