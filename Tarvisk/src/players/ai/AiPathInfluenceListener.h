// Makes the "AiPathInfluence" components of asset instances and keeps the
// path switches of the level, in creation order, so that a loaded AI path
// map learns which paths each switch blocks or frees.
#pragma once

#include <vector>

#include "Asset/AssetComponentListener.h"
#include "Kernel/ref_ptr.h"
#include "Tarvisk/players/ai/AiPathInfluenceAsset.h"

class AiPathMap;

class AiPathInfluenceListener : public AssetComponentListener {
public:
    static constexpr const char* kComponentName = "AiPathInfluence";
    static constexpr float kDefaultRadius = 3.0f;
    typedef std::vector<ref_ptr<AiPathInfluenceAsset>> AssetList;

    AiPathInfluenceListener();
    static AssetComponentListener* createInstance() { return new AiPathInfluenceListener(); }

    const char* getComponentName() const override { return kComponentName; }
    // From "influence_type_", "relative_offset_" and "influence_rad".
    bool onCreateComponent(AssetInstance* instance, const ComponentParamList& params, ByteReader& reader,
                           uint32_t version) override;
    // The instance releases its own components; the lists let go of its
    // switches, so none is kept past its instance or twice when it loads again.
    bool onReleaseComponentsFromInstance(AssetInstance* instance) override;
    // Empties the lists; they stay for the next level.
    void onReleaseComponentsFromLevel() override;
    void update(float frameTimeMs) override { (void)frameTimeMs; }

    const AssetList& getAllPathSwitches() const { return lists_[AI_PATH_INFLUENCE_PATH_SWITCH]; }
    // Registers every path switch with the paths that pass within its radius.
    void processPathMap(AiPathMap& map) const;
    static void processPathMapPathSwitch(AiPathMap& map, const ref_ptr<AiPathInfluenceAsset>& asset);

private:
    std::vector<AssetList> lists_;
};
