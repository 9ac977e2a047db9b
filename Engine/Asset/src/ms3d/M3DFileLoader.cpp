/*
 * Turns a mesh path into a built M3DBase, from a cooked copy when one may be used and from the
 * source otherwise. load() works out the copy's name from path, scale and flags, decides whether
 * the copy still stands for the source, and falls back to importing and cooking anew. Both routes
 * build through createBase, and both load() and write() store through writeCooked. The caller gets
 * a base without a reference and has to take one.
 */
#include "Asset/ms3d/M3DFileLoader.h"

#include <cctype>
#include <memory>

#include "FileIO/IOEngine.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"

#include "Asset/ms3d/CookedM3D.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DCookedCache.h"
#include "Asset/ms3d/M3DFileDispatch.h"
#include "Asset/ms3d/StreamedM3DFileLoader.h"

namespace {

constexpr uint64_t kStampAllOnes = ~0ull;

std::string lowerCase(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Keeps the trailing separator so that a file name can be appended directly: "a/b/c.fbx" gives
// "a/b/", and "c.fbx" gives an empty string.
std::string folderOf(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

}  // namespace

M3DFileLoader::M3DFileLoader() : database_(new M3DMeshHeaderDatabase()) {
    database_->loadDatabase(std::string(kHeaderPrefix) + M3DMeshHeaderDatabase::kDatabaseFile);
}

M3DFileLoader::~M3DFileLoader() = default;

// Expects the extension without its dot, in any letter case.
bool M3DFileLoader::isExtensionSupported(const std::string& extension) const {
    static const char* const kExtensions[] = {"ms3d", "3ds", "fbx", "obj", "m3d"};
    const std::string lowered = lowerCase(extension);
    for (const char* e : kExtensions) {
        if (lowered == e) return true;
    }
    return false;
}

M3DLoadingFlags M3DFileLoader::loadingFlagsOf(const ResourceLoaderParams* params) {
    if (!params) return 0;
    // This flag overrides the others: the result is M3D_LOAD_ANY alone. Otherwise the mask drops
    // loader-only bits, so 0x444 becomes 0x44 and asking for no cache does not reach the reader.
    if (params->flags_ & kParamAnyFlags) return M3D_LOAD_ANY;
    return params->flags_ & kLoadingFlagMask;
}

M3DBase* M3DFileLoader::createBase(const std::string& path, const std::string& textureFolder, uint64_t stamp,
                                   float scale, const ResourceLoaderParams* params, M3DLoadingFlags flags) const {
    // The reader is chosen by the lower-cased name; the file is opened by
    // that name when it exists and by the name asked for otherwise, since
    // file names here are case-sensitive.
    const std::string lowered = lowerCase(path);
    // Made only to learn whether any reader takes this name, and dropped at once.
    std::unique_ptr<M3DFile> probe(createM3DFile(lowered));
    if (!probe) return nullptr;
    probe.reset();
    IOEngine* io = IOEngine::getInstance();
    std::string openPath = lowered;
    // A write time of 0 stands for a missing file. The name asked for is used only when the
    // lowered one is missing and it exists itself.
    if (io && lowered != path && io->getLastFileWriteTime(lowered) == 0 && io->getLastFileWriteTime(path) != 0) {
        openPath = path;
    }
    std::string material = kDefaultMaterial;
    if (params) {
        auto it = params->stringParams_.find("default_material");
        if (it != params->stringParams_.end()) material = it->second;
    }
    // The 64-bit stamp travels as two halves: 0x500000007 is passed as 7 and 5.
    ref_ptr<StreamedM3DFileLoader> loader(new StreamedM3DFileLoader(openPath, textureFolder, material,
                                                                    static_cast<uint32_t>(stamp),
                                                                    static_cast<uint32_t>(stamp >> 32), scale, flags));
    // Handed to the resource engine without a reference, as loaders do.
    M3DBase* base = new M3DBase();
    base->setFileName(path);
    base->initializeStreaming(loader, false);
    if (!base->buildAllResources(false)) {
        loader->releaseFile();
        // The base has no owner yet; taking one reference and giving it back brings the count to
        // zero, which deletes it.
        base->ref();
        base->unref();
        return nullptr;
    }
    return base;
}

// An empty source path, or a source that can't be described, stores the mesh without a source
// record; load() then judges that copy by its age.
bool M3DFileLoader::writeCooked(const M3DBase& base, const std::string& path, uint64_t stamp, M3DLoadingFlags flags,
                                const std::string& sourcePath) const {
    ByteWriter writer;
    CookedSourceRecord record;
    const bool described = !sourcePath.empty() && describeCookedSource(sourcePath, record);
    // The record carries the caller's stamp, so that it agrees with the one written for the mesh
    // itself.
    if (described) record.stamp = stamp;
    if (!writeCookedM3D(base, writer, stamp, flags, described ? &record : nullptr)) {
        LOG_ERROR(Log::LOADING, "cooked mesh \"" + path + "\": the base did not write whole; not stored");
        return false;
    }
    return writeCookedCopy(path, writer);
}

Resource* M3DFileLoader::load(const std::string& path, const ResourceLoaderParams* params) {
    // Textures are looked up beside the source even when the mesh comes from its cooked copy in
    // another folder.
    const std::string textureFolder = folderOf(path);
    float scale = 1.0f;
    if (params) {
        auto it = params->floatParams_.find("scale");
        if (it != params->floatParams_.end()) scale = it->second;
    }
    const M3DLoadingFlags flags = loadingFlagsOf(params);
    const bool cacheOn = !params || (params->flags_ & kParamNoCache) == 0;
    IOEngine* io = IOEngine::getInstance();
    const std::string cooked = cookedCopyPath(path, scale, flags);
    if (cacheOn && io) {
        CookedSourceRecord current;
        const bool sourceExists = describeCookedSource(path, current);
        io->logSuppressFileAccess(cooked + "x");
        io->logExternalFileAccess(cooked);
        bool tryCooked = false;
        uint64_t stamp = 0;
        CookedSourceRecord recorded;
        // With imports off, a copy only has to exist; neither its record nor its age is looked at.
        if (import_disabled_) {
            tryCooked = io->getLastFileWriteTime(cooked) != 0;
        } else if (readCookedSourceRecord(cooked, recorded)) {
            tryCooked = cookedCopyMatches(recorded, sourceExists, current, false);
            stamp = sourceExists ? current.stamp : 0;
        } else {
            // A copy that records no source (or none at all) goes by age.
            const uint64_t sourceTime = sourceExists ? current.stamp : 0;
            const uint64_t cookedTime = sourceTime == 0 ? 0 : io->getLastFileWriteTime(cooked);
            // With source time 200, a copy of time 150 is passed over and one of 200 is taken.
            // Without a source both times are 0, so an existing copy is enough.
            tryCooked = io->getLastFileWriteTime(cooked) != 0 && cookedTime >= sourceTime;
            stamp = sourceTime;
        }
        if (tryCooked) {
            if (M3DBase* base = createBase(cooked, textureFolder, stamp, scale, params, flags)) return base;
            LOG_WARNING(Log::LOADING, "cooked mesh \"" + cooked + "\" did not load; \"" + path + "\" is cooked anew");
        }
    }
    // Reached when there was no usable copy or it failed to build. The source is read with an
    // all-ones stamp, while the copy stored below gets the source's write time.
    M3DBase* base = createBase(path, textureFolder, kStampAllOnes, scale, params, flags);
    if (!base) return nullptr;
    // The result is ignored on purpose of the return value: a copy that can't be stored does not
    // spoil the base already built.
    if (cacheOn && io) writeCooked(*base, cooked, io->getLastFileWriteTime(path), flags, path);
    return base;
}

// Writes to exactly the path given, with no source record, since a resource in memory names no
// source here.
bool M3DFileLoader::write(Resource* resource, const std::string& path, const ResourceLoaderParams* params) {
    M3DBase* base = dynamic_cast<M3DBase*>(resource);
    if (!base) {
        LOG_ERROR(Log::LOADING, "mesh write \"" + path + "\": the resource is not a mesh base");
        return false;
    }
    return writeCooked(*base, path, kStampAllOnes, loadingFlagsOf(params), std::string());
}
