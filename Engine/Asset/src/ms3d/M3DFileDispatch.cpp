#include "Asset/src/ms3d/M3DFileDispatch.h"

#include "Core/Kernel/Log.h"

#include "Asset/src/ms3d/CookedM3D.h"

M3DFile* createM3DFile(const std::string& path) {
    if (path.find(".m3d") != std::string::npos) return new CookedM3D(path);
    // The modelling-format readers are not part of this build yet; such a
    // path is refused rather than handed to a reader that cannot read it.
    static const char* const kModelFormats[] = {".ms3d", ".3ds", ".fbx", ".obj"};
    for (const char* ext : kModelFormats) {
        if (path.find(ext) != std::string::npos) {
            LOG_ERROR(Log::LOADING, "mesh \"" + path + "\": no reader for " + ext + " files in this build");
            return nullptr;
        }
    }
    return nullptr;
}
