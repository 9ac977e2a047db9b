/*
 * Turns a requested material name into a shared MaterialConfig, loading it from the material
 * folder on first use. getMaterial reduces the name to its base, asks the map, then the failed
 * names, and only then loadMaterial, which reads the file, has the effect fill the parameter block
 * and registers the result. Invalid requests are gathered in a separate list that update writes
 * out when its flag is set. The containers are used without a lock, so calls must not overlap.
 */
#include "Renderer/MaterialManager.h"

#include <cctype>

#include "FileIO/IOEngine.h"
#include "FileIO/IOFileHandleType.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"

namespace {

constexpr const char* kMaterialExtension = ".mcfg";

std::string lowerCase(std::string text) {
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast to unsigned char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

MaterialManager::~MaterialManager() { clear(); }

// The marks are tried in this order, not by position: "a.b#2" is cut at the "#" and gives "a.b". A
// cut also drops the folder, so "Props\Crate_X_01.mcfg" gives "crate", while "Props\Crate" has no
// mark and keeps it as "props\crate".
std::string MaterialManager::baseName(const std::string& name) {
    size_t cut = name.find('#');
    if (cut == std::string::npos) cut = name.find("_X_");
    if (cut == std::string::npos) cut = name.find("_x_");
    if (cut == std::string::npos) cut = name.find('.');
    if (cut == std::string::npos) return lowerCase(name);
    const size_t separator = name.find_last_of("\\/");
    const size_t start = separator == std::string::npos ? 0 : separator + 1;
    // The mark sits in the folder part, as in "my.dir/crate": the name would start behind the cut,
    // so the text before the mark is returned, here "my".
    if (start > cut) return lowerCase(name.substr(0, cut));
    return lowerCase(name.substr(start, cut - start));
}

bool MaterialManager::isPlainName(const std::string& name) {
    if (name.empty()) return true;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (name.find(':') != std::string::npos) return false;  // a drive or a storage prefix
    // An embedded zero would end the path early wherever it is handled as a C string.
    if (name.find('\0') != std::string::npos) return false;
    size_t start = 0;
    // Only a whole part equal to ".." is refused: "a/../b" fails, "a..b" passes. After a trailing
    // separator start equals the size, and the last part is empty.
    while (start <= name.size()) {
        const size_t end = name.find_first_of("\\/", start);
        const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..") return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

void MaterialManager::addMaterial(ref_ptr<MaterialConfig> material) {
    if (!material) return;
    materials.emplace(material->getMaterialName(), material);
}

// The key is stored as given, while getMaterial looks up lower-cased base names, so only a key in
// that form is found there. A null material is stored too and makes getMaterial return null
// without a load.
void MaterialManager::setMaterial(const std::string& name, ref_ptr<MaterialConfig> material) {
    materials[name] = material;
}

ref_ptr<MaterialConfig> MaterialManager::getMaterial(const std::string& name) {
    if (!isPlainName(name)) {
        LOG_ERROR(Log::GFX, "material name \"" + name + "\" leaves the material folder; refused");
        return ref_ptr<MaterialConfig>();
    }
    const std::string base = baseName(name);
    auto it = materials.find(base);
    if (it != materials.end()) return it->second;
    // Spares the file system on repeated requests. It comes after the map, so a material
    // registered later under a failed name is still found.
    if (failedNames.count(base)) return ref_ptr<MaterialConfig>();
    ref_ptr<MaterialConfig> loaded = loadMaterial(base);
    // The name as asked is a second file only when it differs from its base name.
    if (!loaded && name != base) loaded = loadMaterial(name);
    // The failure is noted for the base name, so after "crate#1" has failed, "crate#2" returns
    // null without a file access.
    if (!loaded) failedNames.insert(base);
    return loaded;
}

ref_ptr<MaterialConfig> MaterialManager::loadMaterial(const std::string& name) {
    if (name.empty()) return ref_ptr<MaterialConfig>();
    // Checked again because loadMaterial can also be called directly.
    if (!isPlainName(name)) {
        LOG_ERROR(Log::GFX, "material name \"" + name + "\" leaves the material folder; refused");
        return ref_ptr<MaterialConfig>();
    }
    const std::string file = name.find(kMaterialExtension) == std::string::npos ? name + kMaterialExtension : name;
    const std::string path = materialFolder + "\\" + file;
    IOEngine* io = IOEngine::getInstance();
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!io || !resources || !io->doesFileExist("media:/" + path)) return ref_ptr<MaterialConfig>();
    ref_ptr<MaterialConfig> material = resources->loadAs<MaterialConfig>(path, true);
    if (!material) return ref_ptr<MaterialConfig>();
    // Without its effect a material has no parameter block, so it is neither registered nor
    // returned.
    Effect* effect = gfx::GetEffect(material->getEffectName());
    if (!effect) return ref_ptr<MaterialConfig>();
    EffectParams params;
    effect->MapMaterialSettings(material.get(), &params);
    material->setMaterialEffectParams(params);
    // The key is the material's own name, not the one asked for. If that name is taken, the
    // earlier entry stays and the caller still gets this new object.
    addMaterial(material);
    return material;
}

std::string MaterialManager::getEffectName(const std::string& name) const {
    auto it = materials.find(name);
    return it == materials.end() || !it->second ? std::string() : it->second->getEffectName();
}

void MaterialManager::getMaterialNames(std::vector<std::string>& names) const {
    for (const auto& [name, material] : materials) names.push_back(name);
}

void MaterialManager::clear() {
    // Materials still held by meshes keep their contents; only the registry forgets them.
    materials.clear();
    // Failed names stay: a folder reload registers every file it finds, so a name that
    // failed is still missing unless its file was registered, and then the map answers first.
}

void MaterialManager::update() {
    // Logging a request does not set this flag, so the list is written only after a caller sets
    // it.
    if (!invalidRequestsPending) return;
    saveInvalidMaterialRequests();
    invalidRequestsPending = false;
}

void MaterialManager::logInvalidMaterialRequest(const std::string& materialName, const std::string& meshPath) {
    if (!logInvalidRequests) return;
    std::string mesh = meshPath;
    const size_t slash = meshPath.rfind('/');
    const size_t fbx = meshPath.find(".fbx");
    const bool slashInside = slash != std::string::npos && slash > 0;
    const bool fbxInside = fbx != std::string::npos && fbx > 0;
    // Reduces the path to the bare mesh name: "meshes/Crate.fbx" gives start 7 and end 12, so
    // "Crate". An ".fbx" before the last slash does not count as the end.
    if (slashInside || fbxInside) {
        const size_t start = slash == std::string::npos ? 0 : slash + 1;
        const size_t end = fbxInside && fbx >= start ? fbx : meshPath.size();
        mesh = meshPath.substr(start, end - start);
    }
    for (const auto& [m, mat] : invalidRequests) {
        if (m == mesh && mat == materialName) return;
    }
    invalidRequests.emplace_back(mesh, materialName);
}

void MaterialManager::saveInvalidMaterialRequests() {
    IOEngine* io = IOEngine::getInstance();
    if (!io) return;
    // The file is replaced on each save, and the list is not emptied, so it holds the requests of
    // earlier saves as well.
    IOFileHandleType* file = io->openFile(kInvalidRequestsFile, IO_ACCESS_WRITE, IODISPOSITION_CREATE_ALWAYS);
    if (!file) return;
    std::string text;
    for (const auto& [mesh, material] : invalidRequests) text += mesh + ": " + material + "\n";
    io->writeFileBlocking(file, text);
    io->closeFile(file);
}
