// The demonstrations' grounds and ramps: the convex hull of a generated OBJ model's
// vertices, cooked in memory through the physics engine.
#pragma once

#include <cstdio>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "FileIO/IOEngine.h"
#include "Physic/MemoryStreams.h"
#include "Physic/PhysicEngine.h"

namespace demo_hull {

// The hull of the model under "media:/"; null, with the reason on stderr, when it cannot be read or cooked.
inline physx::PxConvexMesh* hullOfObj(const std::string& path) {
    std::string text;
    if (IOEngine::getInstance()->readEntireFileBlocking(path, text) != IOSTATUS_OK) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return nullptr;
    }
    std::vector<physx::PxVec3> points;
    std::istringstream lines(text);
    lines.imbue(std::locale::classic());
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() < 2 || line[0] != 'v' || line[1] != ' ') continue;
        std::istringstream in(line.substr(2));
        in.imbue(std::locale::classic());
        float x, y, z;
        if (in >> x >> y >> z) points.emplace_back(x, y, z);
    }
    physx::PxConvexMeshDesc desc;
    desc.points.count = static_cast<physx::PxU32>(points.size());
    desc.points.stride = sizeof(physx::PxVec3);
    desc.points.data = points.data();
    desc.flags = physx::PxConvexFlag::eCOMPUTE_CONVEX;
    MemoryOutputStream cooked;
    if (points.empty() || !PhysicEngine::getCooking()->cookConvexMesh(desc, cooked)) {
        std::fprintf(stderr, "cannot cook %s\n", path.c_str());
        return nullptr;
    }
    MemoryInputData input(cooked.getData(), cooked.getSize());
    return PhysicEngine::getSDK()->createConvexMesh(input);
}

}  // namespace demo_hull
