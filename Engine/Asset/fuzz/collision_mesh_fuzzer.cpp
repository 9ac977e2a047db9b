// Reads the input as a ".col" collision mesh cache at the parameters its own
// header claims, so every input reaches the mesh records. A base that reads
// must hold geometry that the physics accepts for a static actor.
#include <cstring>

#include "Asset/CollisionMesh.h"
#include "AssetDefinitionFuzzing.h"
#include "Kernel/ByteReader.h"
#include "Physic/PhysicEngine.h"

using asset_definition_fuzzing::check;

namespace {
PhysicEngine* engine = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    asset_definition_fuzzing::initialise();
    engine = new PhysicEngine();  // the physics objects that cooked meshes are made from; no scene
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Header (12 bytes), then scale, kind, limit and skin width: taken from the input itself.
    constexpr size_t kParams = 12 + 4 + 1 + 4 + 4;
    if (size < kParams) return 0;
    float scale, skin;
    int32_t limit;
    std::memcpy(&scale, data + 12, 4);
    const bool convex = data[16] != 0;
    std::memcpy(&limit, data + 17, 4);
    std::memcpy(&skin, data + 21, 4);
    ByteReader reader(data, static_cast<uint32_t>(size), false);
    ref_ptr<CollisionMeshBase> base = readCollisionMeshFile(reader, scale, convex, limit, skin);
    if (!base) return 0;
    check(!base->getMeshes().empty());
    for (const CollisionMeshEntry& e : base->getMeshes()) {
        if (!e.geometry) continue;
        check(e.geometry->getType() ==
              (convex ? physx::PxGeometryType::eCONVEXMESH : physx::PxGeometryType::eTRIANGLEMESH));
        physx::PxRigidStatic* actor = PhysicEngine::getSDK()->createRigidStatic(physx::PxTransform(physx::PxIdentity));
        physx::PxMaterial* material = PhysicEngine::getSDK()->createMaterial(0.5f, 0.5f, 0.0f);
        check(actor->createShape(*e.geometry, *material) != nullptr);
        actor->release();
        material->release();
    }
    return 0;
}
