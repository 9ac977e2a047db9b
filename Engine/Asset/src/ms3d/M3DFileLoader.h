// The resource loader of mesh files. It answers with a fully built mesh base
// and keeps cooked copies of what it imports under "pmedia:/meshes/": a copy
// is taken only while it still stands for its source, a copy that does not
// read is replaced by cooking the source again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "FileIO/ResourceLoader.h"

#include "Asset/ms3d/M3DFile.h"
#include "Asset/ms3d/M3DMeshHeaderDatabase.h"

class M3DBase;

class M3DFileLoader : public ResourceLoader {
public:
    static constexpr int kPriority = 10;
    static constexpr uint32_t kParamAnyFlags = 0x200;
    static constexpr uint32_t kParamNoCache = 0x400;
    static constexpr uint32_t kLoadingFlagMask = 0x1DF;
    static constexpr const char* kDefaultMaterial = "default.mcfg";
    static constexpr const char* kHeaderPrefix = "pmedia:/";

    M3DFileLoader();
    ~M3DFileLoader() override;

    int getPriority() const override { return kPriority; }
    bool isExtensionSupported(const std::string& extension) const override;
    bool doAddDefaultPath() const override { return false; }
    Resource* load(const std::string& path, const ResourceLoaderParams* params) override;
    // Writes an M3DBase as a cooked mesh; the result says whether it reached
    // the file.
    bool write(Resource* resource, const std::string& path, const ResourceLoaderParams* params) override;

    // The application's "DisableFBXImport": cooked copies are then used
    // whatever their age.
    void setImportDisabled(bool disabled) { import_disabled_ = disabled; }
    bool isImportDisabled() const { return import_disabled_; }

    static M3DLoadingFlags loadingFlagsOf(const ResourceLoaderParams* params);
    M3DMeshHeaderDatabase* getHeaderDatabase() const { return database_.get(); }

private:
    // A blocking build of the file at the path; null when it does not build.
    M3DBase* createBase(const std::string& path, const std::string& textureFolder, uint64_t stamp, float scale,
                        const ResourceLoaderParams* params, M3DLoadingFlags flags) const;
    bool writeCooked(const M3DBase& base, const std::string& path, uint64_t stamp, M3DLoadingFlags flags,
                     const std::string& sourcePath) const;

    std::unique_ptr<M3DMeshHeaderDatabase> database_;
    bool import_disabled_ = false;
};
