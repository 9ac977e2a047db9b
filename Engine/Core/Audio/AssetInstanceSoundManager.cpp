#include "Core/Audio/AssetInstanceSoundManager.h"

namespace {
constexpr float kDefaultStartTouchForce = 4.0f;
constexpr float kDefaultTouchForce = 0.2f;
constexpr float kDefaultBreakForce = 4.0f;
}  // namespace

namespace sound {
const std::map<std::string, AssetDefinitionSoundType>& AssetInstanceSoundManager::getAssetDefinitionSoundTypes() {
    static const std::map<std::string, AssetDefinitionSoundType> kTypes = {
        {"NO_SOUND", NO_SOUND},
        {"ON_START_TOUCH", ON_START_TOUCH},
        {"ON_TOUCH", ON_TOUCH},
        {"ON_END_TOUCH", ON_END_TOUCH},
        {"ON_BREAK_EVENT", ON_BREAK_EVENT},
        {"ASSET_ATTACHED_SOUND", ASSET_ATTACHED_SOUND},
        {"SOUND_MATERIAL_ID", SOUND_MATERIAL_ID},
        {"SUB_SOUND_ELEMENT", SUB_SOUND_ELEMENT},
    };
    return kTypes;
}

AssetDefinitionSoundType AssetInstanceSoundManager::getADFSoundTypeByName(const std::string& name) {
    const auto& types = getAssetDefinitionSoundTypes();
    auto it = types.find(name);
    return it == types.end() ? NO_SOUND : it->second;
}

std::string AssetInstanceSoundManager::getADFSoundTypeNameByID(AssetDefinitionSoundType type) {
    for (const auto& [name, value] : getAssetDefinitionSoundTypes())
        if (value == type) return name;
    return "NO_SOUND";
}

float AssetInstanceSoundManager::getDeltaForceThreshold(const AssetDefinitionSoundType& type) {
    switch (type) {
    case ON_START_TOUCH: return kDefaultStartTouchForce;
    case ON_TOUCH:
    case SUB_SOUND_ELEMENT: return kDefaultTouchForce;
    case ON_BREAK_EVENT: return kDefaultBreakForce;
    default: return 0.0f;
    }
}
}  // namespace sound
