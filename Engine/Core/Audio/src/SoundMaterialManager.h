// Small integer ids of sound materials and of contact sound materials. The material
// names and their order come from "sound/material_sound_ids.xml": a material's id is
// its position in the file. The contact materials are the events of the contact sound
// groups the file lists, numbered across the groups. Adding and removing entries
// rewrites the file and is meant for the sound tools only.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace sound {
class SoundMaterialManager {
public:
    static constexpr int kUndefinedId = -1;
    static const char* const kUndefinedName;

    SoundMaterialManager();

    void initSoundMaterials();
    int getSoundMaterialID(const std::string& name) const;
    int getContactSoundMaterialIDFromName(const std::string& name) const;
    std::string getSoundMaterialNameFromID(int id) const;
    std::string getContactSoundMaterialNameFromID(int id) const;
    std::map<std::string, int> getSoundMaterials() const { return sound_materials_; }
    std::map<std::string, int> getContactSoundMaterials() const { return contact_sound_materials_; }
    std::vector<std::string>& getContactSoundMaterialGroups() { return contact_sound_material_groups_; }
    const std::string& getDefaultSoundMaterialPathAndFilename() const {
        return default_sound_material_path_and_filename_;
    }
    bool getUseVehicleAssetImpact(bool ai) const;

    bool addSoundMaterial(std::string& name);
    bool removeSoundMaterial(std::string& name);
    void addContactSoundMaterialGroup(const std::string& group);
    bool removeContactSoundMaterialGroupName(std::string& group);
    void createContactSoundMaterialsByGroupNames();
    bool saveContactSoundMaterialGroups();

private:
    bool editingAllowed(const char* operation) const;
    bool readFile(std::string& text) const;
    bool writeMaterials();
    bool writeFile(const std::string& text) const;

    std::string default_sound_material_path_and_filename_;
    std::vector<std::string> contact_sound_material_groups_;
    std::map<std::string, int> sound_materials_;
    std::map<std::string, int> contact_sound_materials_;
    std::map<std::string, bool> use_vehicle_asset_impact_;
};
}  // namespace sound
