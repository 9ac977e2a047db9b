/*
 * Keeps a name-to-scene map and forwards object changes and frame updates to the scenes in it.
 * Registration refuses a name that is already taken, so a scene must be removed or deleted before
 * its name is reused. Object calls look the scene up by name and return false when there is none.
 */
#include "Graphics/CellObjectStreamer.h"

#include <algorithm>

#include "Kernel/Log.h"
#include "Graphics/cameras/PositionCamera.h"

CellObjectStreamer* CellObjectStreamer::instance_ = nullptr;

// The newest streamer becomes the shared instance; the destructor clears the pointer only if it
// still refers to the object being destroyed.
CellObjectStreamer::CellObjectStreamer() { instance_ = this; }

CellObjectStreamer::~CellObjectStreamer() {
    scenes_.clear();
    if (instance_ == this) instance_ = nullptr;
}

CellObjectScene* CellObjectStreamer::createScene(AssetInstanceScene* assetScene, const std::string& name,
                                                 unsigned int worldSize, unsigned int cellsPerSide) {
    if (scenes_.count(name)) return nullptr;
    // At least 3 cells per side, to match the 3 x 3 neighbourhood. The size test uses the raised
    // count: a world of 2 with 1 cell requested gives 2 / 3 = 0 and is refused.
    const unsigned int n = std::max(cellsPerSide, 3u);
    if (worldSize / n == 0) {
        LOG_ERROR(Log::NO_NAME, "cell scene \"" + name + "\" refused: a world of " + std::to_string(worldSize) +
                                    " in " + std::to_string(n) + " cells per side leaves cells of size 0");
        return nullptr;
    }
    auto* scene = new CellObjectScene(assetScene, name, worldSize, n);
    scenes_[name] = scene;
    return scene;
}

bool CellObjectStreamer::addScene(const std::string& name, CellObjectScene* scene) {
    if (!scene || scenes_.count(name)) return false;
    scenes_[name] = scene;
    return true;
}

bool CellObjectStreamer::removeScene(const std::string& name) { return scenes_.erase(name) != 0; }

bool CellObjectStreamer::removeScene(CellObjectScene* scene) { return scene && removeScene(scene->getName()); }

bool CellObjectStreamer::deleteScene(const std::string& name) {
    auto it = scenes_.find(name);
    if (it == scenes_.end()) return false;
    // The map holds plain pointers, so erasing alone would not destroy the scene.
    delete it->second;
    scenes_.erase(it);
    return true;
}

CellObjectScene* CellObjectStreamer::getScene(const std::string& name) const {
    auto it = scenes_.find(name);
    return it == scenes_.end() ? nullptr : it->second;
}

bool CellObjectStreamer::addCellObject(CellObject* object, const std::string& sceneName) {
    CellObjectScene* scene = getScene(sceneName);
    if (!scene) return false;
    scene->addCellObject(object);
    return true;
}

bool CellObjectStreamer::removeCellObject(CellObject* object, const std::string& sceneName) {
    CellObjectScene* scene = getScene(sceneName);
    if (!scene) return false;
    scene->removeCellObject(object);
    return true;
}

void CellObjectStreamer::Update(const AbstractCamera* camera) {
    for (auto& entry : scenes_) entry.second->Update(camera);
}

void CellObjectStreamer::Update(const Point3D& position) {
    // The ref_ptr holds the temporary camera until the scenes are updated.
    ref_ptr<PositionCamera> camera = new PositionCamera(position);
    Update(camera.get());
}
