// The process-wide cache of mesh summaries by file path. It is deliberately
// inert: nothing is kept, and its file is neither read nor written, so every
// summary comes from the file itself.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Kernel/ref_ptr.h"

#include "Asset/ms3d/M3DFileInfoContent.h"

class M3DMeshHeaderDatabase {
public:
    static constexpr const char* kDatabaseFile = "meshes/m3d_mesh_header_db.bin";

    // The one database while a mesh resource loader lives; null otherwise.
    static M3DMeshHeaderDatabase* getInstance();

    M3DMeshHeaderDatabase();
    ~M3DMeshHeaderDatabase();
    M3DMeshHeaderDatabase(const M3DMeshHeaderDatabase&) = delete;
    M3DMeshHeaderDatabase& operator=(const M3DMeshHeaderDatabase&) = delete;

    // Always false: nothing is read.
    bool loadDatabase(const std::string& path);
    // Always null.
    ref_ptr<M3DFileInfoContent> findFileInfo(const std::string& path) const;
    // Lets the summary go; nothing is stored.
    void setFileInfo(const std::string& path, ref_ptr<M3DFileInfoContent> summary);
    // Always false: nothing is written.
    bool saveDatabase(const std::string& path) const;

    size_t size() const { return entries_.size(); }
    const std::string& getDatabasePath() const { return database_path_; }

private:
    std::map<std::string, ref_ptr<M3DFileInfoContent>> entries_;
    std::string database_path_;
    uint32_t hits_ = 0;
    uint32_t misses_ = 0;
};
