// A square grid of cells centred on the origin. Each frame the 3 x 3 cells
// around the camera are the visible neighbourhood: objects of cells that come
// into it enter, objects of cells that drop out leave, and visible objects
// that asked for it get their per-frame update.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "Kernel/matrix_t.h"
#include "Scene/CellObject.h"
#include "Scene/ObjectCell.h"

class AbstractCamera;

class CellObjectScene {
public:
    // cellsPerSide must leave a cell size (worldSize / cellsPerSide) of at
    // least 1; the streamer refuses to create a scene otherwise.
    CellObjectScene(AssetInstanceScene* assetScene, const std::string& name, unsigned int worldSize,
                    unsigned int cellsPerSide);
    virtual ~CellObjectScene();
    CellObjectScene(const CellObjectScene&) = delete;
    CellObjectScene& operator=(const CellObjectScene&) = delete;

    virtual bool isCellVisible(int column, int row, const AbstractCamera* camera);
    virtual bool updateVisibleCells(float x, float z, const AbstractCamera* camera);
    virtual void Update(const AbstractCamera* camera);
    virtual void addCellObject(CellObject* object);
    virtual bool removeCellObject(CellObject* object);
    virtual bool movesToOtherCell(CellObject* object, const matrix_t& pose);
    virtual void clear();

    const std::string& getName() const { return name_; }
    unsigned int getCellSize() const { return cell_size_; }
    unsigned int getCellsPerSide() const { return cells_per_side_; }
    unsigned int getWorldSize() const { return world_size_; }
    // Cell index of a point, clamped into the grid.
    int cellIndex(const Point3D& point) const;
    void collectAllObjects(std::vector<CellObject*>& out) const;
    const std::vector<int>& getCurrentNeighbourhood() const { return current_; }

private:
    int unclampedCell(float coordinate) const;
    static bool contains(const std::vector<int>& cells, int index);

    size_t cellCount() const { return (static_cast<size_t>(cells_per_side_) + 1) * (cells_per_side_ + 1); }

    ObjectCell* cells_;
    std::vector<int> previous_;
    std::vector<int> current_;
    unsigned int world_size_;
    unsigned int cells_per_side_;
    unsigned int cell_size_;
    std::string name_;
    AssetInstanceScene* asset_scene_;
    // The cells each object was filed in, so that an object that has moved
    // since is still found when it is removed.
    std::unordered_multimap<CellObject*, int> filed_;
};
