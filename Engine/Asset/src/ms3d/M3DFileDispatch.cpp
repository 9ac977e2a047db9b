#include "Asset/src/ms3d/M3DFileDispatch.h"

#include "Core/Kernel/Log.h"

#include "Asset/src/ms3d/CookedM3D.h"
#include "Asset/src/ms3d/Max3DSFile.h"
#include "Asset/src/ms3d/Milkshape3DFile.h"
#include "Asset/src/ms3d/OBJFile.h"

M3DFile* createM3DFile(const std::string& path) {
    if (path.find(".m3d") != std::string::npos) return new CookedM3D(path);
    if (path.find(".ms3d") != std::string::npos) return new Milkshape3DFile();
    if (path.find(".3ds") != std::string::npos) return new Max3DSFile();
    // The FBX reader is not part of this build yet; such a path is refused
    // rather than handed to a reader that cannot read it.
    if (path.find(".fbx") != std::string::npos) {
        LOG_ERROR(Log::LOADING, "mesh \"" + path + "\": no reader for .fbx files in this build");
        return nullptr;
    }
    if (path.find(".obj") != std::string::npos) return new OBJFile();
    return nullptr;
}
