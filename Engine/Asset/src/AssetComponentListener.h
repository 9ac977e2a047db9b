// The listener of one component kind: it answers to the TYPE elements of
// definitions whose name equals its component name, hears of bases loaded
// and changed, creates the per-instance behaviour when an instance loads,
// releases it when the instance unloads, and is updated and rendered once
// per frame by the asset entity.
#pragma once

#include <cstdint>
#include <string>

#include "Asset/AssetDefinitionFileTypeElement.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"

class AssetBase;
class AssetInstance;
class ByteReader;

class AssetComponentListener : public Referenced {
public:
    // Two texts and a word whose meaning belongs to the listener that fills them.
    struct CustomParams {
        std::string first;
        std::string second;
        int32_t value = 0;
    };

    AssetComponentListener() = default;
    AssetComponentListener(const AssetComponentListener&) : Referenced() {}
    ~AssetComponentListener() override = default;

    virtual const char* getComponentName() const = 0;
    virtual void onRegisterComponentDefinition(AssetBase* base, const ComponentParamList& params) {
        (void)base;
        (void)params;
    }
    virtual void onChangedComponentDefinition(AssetBase* base, const ComponentParamList& params, uint32_t index) {
        (void)base;
        (void)params;
        (void)index;
    }
    virtual bool onCreateComponent(AssetInstance* instance, const ComponentParamList& params, ByteReader& reader,
                                   uint32_t version) = 0;
    virtual bool onReleaseComponentsFromInstance(AssetInstance* instance) = 0;
    virtual void onReleaseComponentsFromLevel() = 0;
    // Frame time in milliseconds, at most 128.
    virtual void update(float frameTimeMs) = 0;
    virtual void render() {}
    virtual ByteWriter getComponentInstanceData(const ref_ptr<AssetInstance>& instance) {
        (void)instance;
        return ByteWriter();
    }
    virtual int32_t getVersion() { return 0; }
    virtual void onSetCustomParams(AssetInstance* instance, const CustomParams& params) {
        (void)instance;
        (void)params;
    }
    virtual bool getCustomParams(AssetInstance* instance, CustomParams& params) {
        (void)instance;
        (void)params;
        return false;
    }

    // Whether a TYPE element's name names this listener: equal bytes, equal length.
    bool answersTo(const std::string& typeName) const;

    // The first pair with the key, read as T into a variable that holds the
    // default: true when the key is there, whether or not its value read;
    // the value changes only when it reads. Defined for bool, int32_t, float,
    // std::string and Point3D; numbers read in the "C" locale.
    template <typename T>
    static bool getParamValueFromKey(const ComponentParamList& params, const std::string& key, T& out);
};

template <>
bool AssetComponentListener::getParamValueFromKey<bool>(const ComponentParamList&, const std::string&, bool&);
template <>
bool AssetComponentListener::getParamValueFromKey<int32_t>(const ComponentParamList&, const std::string&, int32_t&);
template <>
bool AssetComponentListener::getParamValueFromKey<float>(const ComponentParamList&, const std::string&, float&);
template <>
bool AssetComponentListener::getParamValueFromKey<std::string>(const ComponentParamList&, const std::string&,
                                                               std::string&);
template <>
bool AssetComponentListener::getParamValueFromKey<Point3D>(const ComponentParamList&, const std::string&, Point3D&);
