// Gives asset instances whose definition carries an "AttachedCamera" type
// element a camera that follows the instance or one of its meshes.
#pragma once

#include "Asset/AssetComponentListener.h"

class AssetCameraListener : public AssetComponentListener {
public:
    static constexpr const char* kComponentName = "AttachedCamera";

    const char* getComponentName() const override { return kComponentName; }
    // One camera an instance, from "orientation_axis_", "attach_mesh_name_", "fov_" and "zoom_scale_".
    bool onCreateComponent(AssetInstance* instance, const ComponentParamList& params, ByteReader& reader,
                           uint32_t version) override;
    // Takes the instance's cameras off it.
    bool onReleaseComponentsFromInstance(AssetInstance* instance) override;
    // The cameras belong to their instances: nothing is kept here.
    void onReleaseComponentsFromLevel() override {}
    // The instances move their cameras with their own frame moves.
    void update(float frameTimeMs) override { (void)frameTimeMs; }
};
