// Any bytes as a static-light file: the reader either refuses them or hands
// back whole lights, whose records and bounds are then asked for.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Kernel/ByteReader.h"
#include "Graphics/gfx/LightScene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader reader(data, static_cast<uint32_t>(size), false);
    std::vector<Light*> lights;
    if (!LightScene::readStaticLights(reader, lights)) {
        if (!lights.empty()) __builtin_trap();
        return 0;
    }
    std::vector<Point4D> records;
    for (Light* light : lights) {
        light->ref();
        light->insertLightData(records, true);
        (void)light->getLighting(Point3D(1, 2, 3), Point3D(0, 1, 0));
        (void)light->contains(light->getBound().GetCenter());
        light->unref();
    }
    return 0;
}
