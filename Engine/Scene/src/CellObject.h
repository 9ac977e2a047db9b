// An object that only needs attention near the camera (asset instances above
// all), filed into the cells of a CellObjectScene.
#pragma once

#include "Kernel/AABB.h"
#include "Kernel/Point2D.h"

class AssetInstanceScene;

class CellObject {
public:
    virtual ~CellObject() = default;
    // True for objects that want updateInCell every frame while visible.
    virtual bool needPerFrameUpdate() = 0;
    virtual bool updateInCell(const Point2D& cameraGround) {
        (void)cameraGround;
        return true;
    }
    // The cell is chosen by the centre of this box.
    virtual AABB getBound() const = 0;
    virtual void cellEnter(AssetInstanceScene* scene, const Point2D& cameraGround) {
        (void)scene;
        (void)cameraGround;
    }
    virtual void cellLeave(AssetInstanceScene* scene, const Point2D& cameraGround) {
        (void)scene;
        (void)cameraGround;
    }
    virtual const char* getDbgName() = 0;
};
