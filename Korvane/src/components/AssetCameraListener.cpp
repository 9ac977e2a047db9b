/*
 * Builds one camera from the component's parameters, hands it to the instance, and later strips
 * cameras off the instance's component list by type. Nothing is remembered here between the two
 * calls. Release therefore walks that list and leaves components of other types on it.
 */
#include "Korvane/components/AssetCameraListener.h"

#include "Asset/AssetInstance.h"
#include "Asset/AttachedComponents.h"
#include "Asset/ms3d/M3DInstance.h"

bool AssetCameraListener::onCreateComponent(AssetInstance* instance, const ComponentParamList& params,
                                            ByteReader& reader, uint32_t version) {
    (void)reader;
    (void)version;
    if (!instance) return false;
    ref_ptr<AttachedCamera> camera(new AttachedCamera());
    getParamValueFromKey(params, "orientation_axis_", camera->orientation_axis_);
    std::string mesh;
    getParamValueFromKey(params, "attach_mesh_name_", mesh);
    getParamValueFromKey(params, "fov_", camera->fov_);
    getParamValueFromKey(params, "zoom_scale_", camera->zoom_scale_);
    // Placed once before the model is known; the mesh takes over from the next frame move.
    camera->onSetPose(instance, 0);
    // Mesh 0 and no model unless the instance has a mesh of that name.
    M3DInstance* model = nullptr;
    int32_t index = 0;
    if (!mesh.empty()) instance->getMeshIDAndM3DFromMeshName(mesh, index, model);
    camera->mesh_index_ = index;
    camera->model_ = model;
    instance->addComponent(camera.get());
    return true;
}

// Erasing while walking is why the iterator takes erase's result: the erased one is no longer
// valid. True means only that there was an instance; one without cameras gives true as well.
bool AssetCameraListener::onReleaseComponentsFromInstance(AssetInstance* instance) {
    if (!instance) return false;
    AssetComponentList& components = instance->getAllComponents();
    for (auto it = components.begin(); it != components.end();) {
        if ((*it)->getComponentType() == AssetComponent::COMPONENT_ATTACHED_CAMERA)
            it = components.erase(it);
        else
            ++it;
    }
    return true;
}
