/*
 * Maps a mesh path to a new reader that has loaded nothing yet.
 */
#include "Asset/ms3d/M3DFileDispatch.h"

#include "Kernel/Log.h"

#include "Asset/ms3d/CookedM3D.h"
#include "Asset/ms3d/FBXImportFile.h"
#include "Asset/ms3d/Max3DSFile.h"
#include "Asset/ms3d/Milkshape3DFile.h"
#include "Asset/ms3d/OBJFile.h"

M3DFile* createM3DFile(const std::string& path) {
    // Tested first, so a name holding both ".fbx" and ".m3d" goes to CookedM3D; ".ms3d" does not
    // contain ".m3d" and falls through to its own test.
    if (path.find(".m3d") != std::string::npos) return new CookedM3D(path);
    if (path.find(".ms3d") != std::string::npos) return new Milkshape3DFile();
    if (path.find(".3ds") != std::string::npos) return new Max3DSFile();
    if (path.find(".fbx") != std::string::npos) return new FBXImportFile();
    if (path.find(".obj") != std::string::npos) return new OBJFile();
    return nullptr;
}
