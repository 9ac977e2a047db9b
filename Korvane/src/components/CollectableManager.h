// Gives asset instances whose definition carries its component a collectable,
// counts collectables per kind and answers how many of a kind exist and how
// many are collected. A game that uses collectables creates one under the
// component name its definitions use and registers it with the asset entity.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Asset/AssetComponentListener.h"
#include "Kernel/ref_ptr.h"
#include "Korvane/components/Collectable.h"

class CollectableManager : public AssetComponentListener {
public:
    enum CollectableType : int32_t {
        CT_SKULL = 0,
        CT_ORB_COIN = 1,
        CT_MINE = 2,
        CT_BOOST = 3,
        CT_ONFIRE = 4,
        CT_MULTIPLY_2X = 5,
        CT_MULTIPLY_3X = 6,
        CT_NONE = 7,
        CT_TIME_FREEZE = 8,
        CT_TASK = 9,
        CT_BLUEPRINT = 10,
        CT_COUNT = 11,
    };
    static constexpr const char* kDefaultComponentName = "PowerUp";

    CollectableManager() : CollectableManager(kDefaultComponentName) {}
    explicit CollectableManager(const std::string& componentName);
    CollectableManager(const CollectableManager& other) = default;
    CollectableManager& operator=(const CollectableManager& other) = default;
    ~CollectableManager() override;

    // An unknown or missing "action" is a skull.
    static int32_t kindFromAction(const std::string& action);

    const char* getComponentName() const override { return component_name_.c_str(); }
    void onRegisterComponentDefinition(AssetBase* base, const ComponentParamList& params) override {
        (void)base;
        (void)params;
    }
    bool onCreateComponent(AssetInstance* instance, const ComponentParamList& params, ByteReader& reader,
                           uint32_t version) override;
    // Drops the instance's first collectable; false when it has none.
    bool onReleaseComponentsFromInstance(AssetInstance* instance) override;
    // The counters per kind stay, so sub IDs go on counting across levels.
    void onReleaseComponentsFromLevel() override { collectables_.clear(); }
    void update(float frameTimeMs) override;

    const std::vector<ref_ptr<Collectable>>& getCollectables() const { return collectables_; }
    int32_t getNumCollectables() const { return static_cast<int32_t>(collectables_.size()); }
    int32_t getNumCollectables(int32_t kind) const;
    // The n-th (from 0) of the kind in creation order, or null.
    Collectable* getCollectableOfType(int32_t n, int32_t kind) const;
    int32_t getNumCollectedCollectables(int32_t kind) const;
    // True for a kind without collectables.
    bool isAllCollected(int32_t kind) const;

private:
    std::string component_name_;
    std::vector<ref_ptr<Collectable>> collectables_;
    std::vector<int32_t> counters_;
};
