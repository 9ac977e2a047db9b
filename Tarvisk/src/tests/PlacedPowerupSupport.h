// A level's power-up table with power-ups placed under asset GUIDs, as the
// asset entity's power-up listener holds them for a loaded level.
#pragma once

#include <string>
#include <vector>

#include "Asset/AssetBase.h"
#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "Kernel/ByteReader.h"
#include "Tarvisk/powerups/KestrunePowerupListener.h"
#include "Tarvisk/powerups/PowerUp.h"

class PlacedPowerups {
public:
    PlacedPowerups() : assets_(new AssetEntity()), base_(new AssetBase(nullptr)) {
        assets_->ensureComponent<KestrunePowerupListener>();
    }
    ~PlacedPowerups() {
        if (KestrunePowerupListener* l = listener()) l->onReleaseComponentsFromLevel();
    }
    KestrunePowerupListener* listener() const { return assets_->getComponent<KestrunePowerupListener>(); }
    // A plain power-up at the origin under the GUID; null when the listener made none.
    ref_ptr<PowerUp> place(const std::string& guid) {
        ref_ptr<AssetInstance> instance(new AssetInstance(base_, matrix_t(), guid));
        instances_.push_back(instance);
        ByteReader reader;
        if (!listener() || !listener()->onCreateComponent(instance.get(), ComponentParamList(), reader, 0))
            return ref_ptr<PowerUp>();
        return listener()->getPowerupForAssetGUID(guid);
    }

private:
    ref_ptr<AssetEntity> assets_;
    ref_ptr<AssetBase> base_;
    std::vector<ref_ptr<AssetInstance>> instances_;
};
