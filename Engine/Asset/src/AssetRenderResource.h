// The shared, renderable side of an asset type: what every placed copy draws
// from. It makes one render instance per placed asset instance; the asset
// base loads it on first need and unloads it when its last instance goes.
#pragma once

#include "Kernel/Referenced.h"
#include "Kernel/matrix_t.h"

class AssetRenderInstance;

class AssetRenderResource : public Referenced {
public:
    AssetRenderResource() = default;
    AssetRenderResource(const AssetRenderResource&) : Referenced() {}
    AssetRenderResource& operator=(const AssetRenderResource&) { return *this; }
    ~AssetRenderResource() override = default;

    // Null when no instance can be made; the caller owns the instance and
    // hands it back through releaseRenderInstance before deleting it.
    virtual AssetRenderInstance* createRenderInstance(const matrix_t& pose, bool staticCulling,
                                                      bool disableCullSizeCap) = 0;
    // Accepts null.
    virtual void releaseRenderInstance(AssetRenderInstance* instance) { (void)instance; }
    // Bytes of vertex and index buffer memory held.
    virtual unsigned int getByteSize() = 0;
    virtual bool load(float scale) {
        (void)scale;
        return true;
    }
    virtual bool unload() { return true; }
};
