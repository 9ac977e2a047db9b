// All named physic materials of the running game, by name and by id, their
// binary and XML files, and a pool of unnamed physics materials shared by
// callers that ask for nearly the same values. Used on the main thread only,
// between physics steps.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "FileIO/FileHookObjectInterface.h"
#include "Kernel/ref_ptr.h"
#include "Physic/PhysicMaterial.h"

class ByteReader;
class ByteWriter;
class TiXmlElement;

class PhysicMaterialManager : public FileHookObjectInterface {
public:
    explicit PhysicMaterialManager(physx::PxPhysics* physics);
    ~PhysicMaterialManager() override;
    PhysicMaterialManager(const PhysicMaterialManager&) = delete;
    PhysicMaterialManager& operator=(const PhysicMaterialManager&) = delete;

    // Creates the named material, or updates an existing one in place (its id
    // and physics material stay). Values out of range are refused on both paths.
    ref_ptr<PhysicMaterial> createMaterial(const PhysicMaterialProperties& properties, const std::string& name);
    ref_ptr<PhysicMaterial> updateMaterial(const PhysicMaterialProperties& properties, const std::string& name) {
        return createMaterial(properties, name);
    }
    ref_ptr<PhysicMaterial> getMaterial(const std::string& name) const;
    bool existMaterial(const std::string& name) const { return materials_.count(name) != 0; }
    // 0 for an unknown name.
    unsigned getMaterialID(const std::string& name) const;
    // Empty for an unknown id.
    std::string getMaterialNameFromID(unsigned id) const;
    ref_ptr<PhysicMaterial> getMaterialFromID(unsigned id) const { return getMaterial(getMaterialNameFromID(id)); }
    physx::PxMaterial* getPhysXMaterial(const std::string& name) const;
    physx::PxMaterial* getPhysXMaterialFromID(unsigned id) const;
    // The material lives on while others hold it; its id is never given again.
    bool releaseMaterial(const std::string& name);
    void clearMaterials();
    const std::map<std::string, ref_ptr<PhysicMaterial>>& getMaterials() const { return materials_; }
    std::vector<std::string> getMaterialNames() const;
    std::vector<std::string> getMaterialNamesSortedByIDs() const;

    // Owned by the manager; callers keep the pointer without a count.
    physx::PxMaterial* getOnDemandPxMaterial(float staticFriction, float dynamicFriction, float restitution);

    bool readMaterialFileData(ByteReader& reader);
    bool writeMaterialFileData(ByteWriter& writer) const;
    bool readMaterialFileData(const std::string& text);

    // The format a hooked file is read in on a change.
    void setHookedFileBinary(bool binary) { hooked_binary_ = binary; }
    void hookCall(const std::string& path) override;

private:
    physx::PxMaterial* createPhysXMaterial(float staticFriction, float dynamicFriction, float restitution) const;
    bool readXMLMaterialTag(const TiXmlElement& element);

    physx::PxPhysics* physics_;
    std::map<std::string, ref_ptr<PhysicMaterial>> materials_;
    std::vector<physx::PxMaterial*> on_demand_materials_;
    uint32_t next_id_ = 0;
    bool hooked_binary_ = false;
};
