// The listener of the "Collapsible" component: one collapsible per asset
// instance, updated every frame; it routes named events to them and can
// collapse or reset them all.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Asset/AssetComponentListener.h"
#include "Korvane/components/Collapsible.h"

class CollapsibleManager : public AssetComponentListener {
public:
    static constexpr const char* kComponentName = "Collapsible";

    CollapsibleManager() = default;
    ~CollapsibleManager() override;
    // The collapsibles are owned: a copy would free them twice.
    CollapsibleManager(const CollapsibleManager&) = delete;
    CollapsibleManager& operator=(const CollapsibleManager&) = delete;

    const char* getComponentName() const override { return kComponentName; }
    // False, making nothing, while disabled.
    bool onCreateComponent(AssetInstance* instance, const ComponentParamList& params, ByteReader& reader,
                           uint32_t version) override;
    // The first collapsible of the instance goes; the others keep their indices.
    bool onReleaseComponentsFromInstance(AssetInstance* instance) override;
    void onReleaseComponentsFromLevel() override;
    void update(float frameTimeMs) override;

    // The first collapsible whose first break event equals the name in any letter case, or null.
    Collapsible* getCollapsibleFromEvent(const std::string& name) const;
    void sendEventToCollapsibles(const std::string& event);
    void killAllCollapsibles();
    void resetCollapsibles();
    void setCollapsiblesEnabled(bool enabled) { enabled_ = enabled; }
    bool getCollapsiblesEnabled() const { return enabled_; }
    std::vector<Collapsible*> getAllCollapsible() const;

private:
    std::vector<std::unique_ptr<Collapsible>> collapsibles_;
    bool enabled_ = true;
};
