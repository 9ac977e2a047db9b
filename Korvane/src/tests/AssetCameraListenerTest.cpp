/*
 * Drives the listener through create and release on a fresh instance for each row of a table, and
 * checks the camera's fields between the two calls. The camera is read back through the instance's
 * component list.
 */
#include <gtest/gtest.h>

#include "Asset/AssetInstance.h"
#include "Asset/AttachedComponents.h"
#include "Kernel/ByteReader.h"
#include "Korvane/components/AssetCameraListener.h"

namespace {

// The one camera the listener put on the instance, or null.
AttachedCamera* cameraOf(AssetInstance& instance) {
    AttachedCamera* found = nullptr;
    // The loop runs on after a match, so with two cameras the last one wins. The pointer is
    // borrowed: the list's ref_ptr holds the reference, not the caller.
    for (const ref_ptr<AssetComponent>& component : instance.getAllComponents())
        if (auto* camera = dynamic_cast<AttachedCamera*>(component.get())) found = camera;
    return found;
}

TEST(AssetCameraListenerTest, MissingKeysAndAnUnknownMeshGiveTheDefaultCameraOnMeshZero) {
    struct Case {
        const char* what;
        ComponentParamList params;
        int32_t axis;
        float fov;
        float zoom;
    };
    // The values are passed as text: "55" must come out as 55.0f. The last row also names a mesh,
    // "x", yet mesh index 0 is expected in all rows.
    const Case cases[] = {
        {"no keys", {}, 0, 40.0f, 20.0f},
        {"a mesh the instance lacks", {{"attach_mesh_name_", "turret_head"}}, 0, 40.0f, 20.0f},
        {"every key",
         {{"orientation_axis_", "2"}, {"fov_", "55"}, {"zoom_scale_", "8"}, {"attach_mesh_name_", "x"}},
         2,
         55.0f,
         8.0f},
    };
    for (const Case& c : cases) {
        ref_ptr<AssetInstance> instance(new AssetInstance(nullptr, matrix_t(), "g"));
        AssetCameraListener listener;
        ByteReader none;
        ASSERT_TRUE(listener.onCreateComponent(instance.get(), c.params, none, 0)) << c.what;
        AttachedCamera* camera = cameraOf(*instance);
        // ASSERT rather than EXPECT, as the lines below dereference the pointer.
        ASSERT_NE(camera, nullptr) << c.what;
        EXPECT_EQ(camera->orientation_axis_, c.axis) << c.what;
        EXPECT_FLOAT_EQ(camera->fov_, c.fov) << c.what;
        EXPECT_FLOAT_EQ(camera->zoom_scale_, c.zoom) << c.what;
        EXPECT_EQ(camera->mesh_index_, 0) << c.what;
        EXPECT_FALSE(camera->model_) << c.what;
        EXPECT_TRUE(listener.onReleaseComponentsFromInstance(instance.get()));
        // Looks the camera up again instead of using the old pointer, which may dangle after the
        // release.
        EXPECT_EQ(cameraOf(*instance), nullptr) << c.what;
    }
}

}  // namespace
