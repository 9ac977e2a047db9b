// The registry of materials by name. Missing materials are loaded on demand
// from the material folder; names that failed are not tried again until the
// registry is cleared. Requests for materials that do not exist can be
// collected and written to a text file.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/ref_ptr.h"
#include "Renderer/MaterialConfig.h"

class MaterialManager {
public:
    static constexpr const char* kInvalidRequestsFile = "invalid_material_requests.txt";

    MaterialManager() = default;
    ~MaterialManager();
    MaterialManager(const MaterialManager&) = delete;
    MaterialManager& operator=(const MaterialManager&) = delete;

    void setMaterialFolderPath(const std::string& folder) { materialFolder = folder; }
    const std::string& getMaterialMapPath() const { return materialFolder; }
    // Keeps an earlier material of the same name.
    void addMaterial(ref_ptr<MaterialConfig> material);
    // Replaces any material of that name.
    void setMaterial(const std::string& name, ref_ptr<MaterialConfig> material);
    ref_ptr<MaterialConfig> getMaterial(const std::string& name);
    ref_ptr<MaterialConfig> loadMaterial(const std::string& name);
    std::string getEffectName(const std::string& name) const;
    void getMaterialNames(std::vector<std::string>& names) const;
    // Forgets every material (those still held elsewhere stay intact); failed names and requests stay.
    void clear();
    void update();
    void logInvalidMaterialRequest(const std::string& materialName, const std::string& meshPath);
    void saveInvalidMaterialRequests();
    const std::vector<std::pair<std::string, std::string>>& getInvalidRequests() const { return invalidRequests; }

    // The text before a material's variant mark ("#", "_X_", "_x_" or "."), lower-cased.
    static std::string baseName(const std::string& name);
    // Refuses names that would leave the material folder: "..", a storage prefix,
    // a drive or a leading separator.
    static bool isPlainName(const std::string& name);

    bool logInvalidRequests = false;
    bool invalidRequestsPending = false;

private:
    std::map<std::string, ref_ptr<MaterialConfig>> materials;
    std::set<std::string> failedNames;
    std::string materialFolder;
    std::vector<std::pair<std::string, std::string>> invalidRequests;
};
