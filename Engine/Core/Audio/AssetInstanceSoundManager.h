// The sound types of asset definitions and their default contact-force
// thresholds, as far as the definition readers need them. The per-frame
// playing of asset sounds is not part of this build.
#pragma once

#include <cstdint>
#include <map>
#include <string>

enum AssetDefinitionSoundType : int32_t {
    NO_SOUND = -1,
    ON_START_TOUCH = 0,
    ON_TOUCH = 1,
    ON_END_TOUCH = 2,
    ON_BREAK_EVENT = 3,
    ASSET_ATTACHED_SOUND = 4,
    SOUND_MATERIAL_ID = 6,
    SUB_SOUND_ELEMENT = 7,
};

namespace sound {
class AssetInstanceSoundManager {
public:
    // The registered names, ordered by name.
    static const std::map<std::string, AssetDefinitionSoundType>& getAssetDefinitionSoundTypes();
    // NO_SOUND for a name that is not registered.
    static AssetDefinitionSoundType getADFSoundTypeByName(const std::string& name);
    // "NO_SOUND" for a number that no name carries.
    static std::string getADFSoundTypeNameByID(AssetDefinitionSoundType type);
    // The default impact-force threshold of the type; 0 when it has none.
    static float getDeltaForceThreshold(const AssetDefinitionSoundType& type);
};
}  // namespace sound
