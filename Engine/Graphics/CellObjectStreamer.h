// Owner of the named cell-object scenes, driven once per frame from the
// frame loop with the camera of viewport 0.
#pragma once

#include <map>
#include <string>

#include "Graphics/CellObjectScene.h"

class CellObjectStreamer {
public:
    CellObjectStreamer();
    // Forgets the scenes without deleting them.
    ~CellObjectStreamer();

    static CellObjectStreamer* getInstance() { return instance_; }

    // Null when the name exists or the grid would have cells of size 0.
    CellObjectScene* createScene(AssetInstanceScene* assetScene, const std::string& name, unsigned int worldSize,
                                 unsigned int cellsPerSide);
    bool addScene(const std::string& name, CellObjectScene* scene);
    bool removeScene(const std::string& name);
    bool removeScene(CellObjectScene* scene);
    bool deleteScene(const std::string& name);
    CellObjectScene* getScene(const std::string& name) const;
    bool addCellObject(CellObject* object, const std::string& sceneName);
    bool removeCellObject(CellObject* object, const std::string& sceneName);
    void Update(const AbstractCamera* camera);
    void Update(const Point3D& position);

private:
    std::map<std::string, CellObjectScene*> scenes_;
    static CellObjectStreamer* instance_;
};
