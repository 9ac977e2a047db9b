// A listener for a component of the game that the engine's programs do not
// read themselves (the yard's power-ups): it keeps each instance's stored
// data as it came and hands it back when the scene is saved, so a level
// placed and saved by the engine alone writes the game's records back whole.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Asset/AssetComponentListener.h"
#include "Asset/AssetInstance.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"

template <const char* Name, int32_t Version>
class KeptComponentData : public AssetComponentListener {
public:
    const char* getComponentName() const override { return Name; }
    bool onCreateComponent(AssetInstance* instance, const ComponentParamList&, ByteReader& reader, uint32_t) override {
        const uint8_t* at = reader.getCurrentPtr();
        kept_[instance].assign(at, at + reader.getRemainingSize());
        return true;
    }
    bool onReleaseComponentsFromInstance(AssetInstance* instance) override { return kept_.erase(instance) > 0; }
    void onReleaseComponentsFromLevel() override { kept_.clear(); }
    void update(float) override {}
    ByteWriter getComponentInstanceData(const ref_ptr<AssetInstance>& instance) override {
        ByteWriter writer;
        const auto it = kept_.find(instance.get());
        if (it != kept_.end() && !it->second.empty())
            writer.write8(it->second.data(), static_cast<uint32_t>(it->second.size()));
        return writer;
    }
    int32_t getVersion() override { return Version; }

private:
    std::map<const AssetInstance*, std::vector<uint8_t>> kept_;
};

// The game's power-up component and the version of the records it writes.
inline constexpr char kPowerUpComponent[] = "PowerUp";
using KeptPowerUpData = KeptComponentData<kPowerUpComponent, 2>;
