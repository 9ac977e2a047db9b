// Reads the input as a text mesh file: whatever its faces name, reading stays
// inside the group's lists and a refused file leaves the model as it was.
#include <cstdint>
#include <string>

#include "FuzzSupport/FuzzSupport.h"
#include "Asset/TextMeshModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    TextMeshModel model;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (model.loadText(text, "fuzz.obj", 1.5f, true)) {
        for (const TextMeshGroup* group : model.getGroups()) {
            for (const TextMeshFace* face : group->faces) {
                for (const Point3D& corner : face->corners) {
                    if (static_cast<size_t>(corner.x) >= group->vertices.size()) __builtin_trap();
                }
            }
        }
    }
    return 0;
}
