/*
 * Files objects into a square grid of cells centred on the world origin and, as the camera moves,
 * tells cells to enter or leave the asset scene. Each update gathers the block of up to 3 x 3
 * cells around the camera and compares it with the block of the update before. Adding and removing
 * objects use the same position-to-cell mapping, and the cell chosen at filing is remembered
 * because an object's bound may move later.
 */
#include "Graphics/CellObjectScene.h"

#include <algorithm>
#include <cmath>

#include "Graphics/cameras/AbstractCamera.h"

// The extra row and column mean that cell 0 exists even when cellsPerSide is 0, the index
// cellIndex then returns.
CellObjectScene::CellObjectScene(AssetInstanceScene* assetScene, const std::string& name, unsigned int worldSize,
                                 unsigned int cellsPerSide)
    : cells_(new ObjectCell[(static_cast<size_t>(cellsPerSide) + 1) * (cellsPerSide + 1)]),
      previous_(9, -1),
      current_(9, -1),
      world_size_(worldSize),
      cells_per_side_(cellsPerSide),
      cell_size_(cellsPerSide ? worldSize / cellsPerSide : 0),
      name_(name),
      asset_scene_(assetScene) {}

// The asset scene is not deleted here.
CellObjectScene::~CellObjectScene() {
    clear();
    delete[] cells_;
}

// With a world of 8192 and 64 cells per side a cell is 128 wide, so x = 200 gives (200 + 4096) /
// 128 = 33. The result may lie outside the grid.
int CellObjectScene::unclampedCell(float coordinate) const {
    if (cell_size_ == 0) return 0;
    // Far beyond the grid every value means the same border cell; the bound
    // keeps the conversion and the neighbour arithmetic (c - 1, c + 1) defined.
    constexpr double kFar = 1 << 30;
    double shifted = std::floor(static_cast<double>(coordinate) + static_cast<double>(world_size_ / 2));
    if (!(shifted > -kFar)) shifted = -kFar;  // NaN included
    if (shifted > kFar) shifted = kFar;
    return static_cast<int>(static_cast<long long>(shifted) / static_cast<long long>(cell_size_));
}

int CellObjectScene::cellIndex(const Point3D& point) const {
    // Positions beyond the edge land in the border cells; max(last, 0) keeps the clamp range valid
    // for a grid without cells.
    const int last = static_cast<int>(cells_per_side_) - 1;
    const int column = std::clamp(unclampedCell(point.x), 0, std::max(last, 0));
    const int row = std::clamp(unclampedCell(point.z), 0, std::max(last, 0));
    return row * static_cast<int>(cells_per_side_) + column;
}

bool CellObjectScene::contains(const std::vector<int>& cells, int index) {
    return std::find(cells.begin(), cells.end(), index) != cells.end();
}

bool CellObjectScene::isCellVisible(int, int, const AbstractCamera*) { return true; }

bool CellObjectScene::updateVisibleCells(float x, float z, const AbstractCamera* camera) {
    const int n = static_cast<int>(cells_per_side_);
    const int c = unclampedCell(x);
    const int r = unclampedCell(z);
    // Far outside the grid c0 exceeds c1, so no cell is gathered and the previous ones all leave.
    const int c0 = std::max(0, c - 1), c1 = std::min(n - 1, c + 1);
    const int r0 = std::max(0, r - 1), r1 = std::min(n - 1, r + 1);
    // Every slot starts empty, so that nothing of the last frame survives in
    // slots this frame does not cover.
    std::fill(current_.begin(), current_.end(), -1);
    bool any = false;
    for (int column = c0; column <= c1; ++column) {
        for (int row = r0; row <= r1; ++row) {
            current_[static_cast<size_t>((column - c0) * 3 + (row - r0))] = row * n + column;
            // The call stands before "|| any" so that it runs for every cell; its answer does not
            // filter current_.
            any = isCellVisible(column, row, camera) || any;
        }
    }
    return any;
}

void CellObjectScene::Update(const AbstractCamera* camera) {
    if (!camera) return;
    const Point3D position = camera->getPosition();
    // A camera exactly at the origin changes nothing.
    if (position.x == 0.0f && position.y == 0.0f && position.z == 0.0f) return;
    // A position that is not a number says nothing about where the camera is:
    // the cells stay as they were rather than all leaving.
    if (!std::isfinite(position.x) || !std::isfinite(position.z)) return;
    const Point2D ground(position.x, position.z);

    updateVisibleCells(ground.x, ground.y, camera);

    for (int index : previous_) {
        // Cells are matched by index, not by slot, since a cell's slot shifts as the camera moves.
        if (index >= 0 && !contains(current_, index)) cells_[index].leaveAll(asset_scene_, ground);
    }
    for (int index : current_) {
        if (index < 0) continue;
        if (!contains(previous_, index)) cells_[index].enterAll(asset_scene_, ground);
        cells_[index].update(asset_scene_, ground);
    }

    previous_ = current_;
}

void CellObjectScene::addCellObject(CellObject* object) {
    if (!object) return;
    const int index = cellIndex(object->getBound().GetCenter());
    cells_[index].addObject(object);
    filed_.emplace(object, index);
}

bool CellObjectScene::removeCellObject(CellObject* object) {
    if (!object) return false;
    // Copied out first, because the erase below invalidates the iterators.
    std::vector<int> indices;
    auto range = filed_.equal_range(object);
    for (auto it = range.first; it != range.second; ++it) indices.push_back(it->second);
    filed_.erase(object);
    const int now = cellIndex(object->getBound().GetCenter());
    if (!contains(indices, now)) indices.push_back(now);

    bool removed = false;
    // removeObject comes first so that a success does not skip the remaining cells.
    for (int index : indices) removed = cells_[index].removeObject(asset_scene_, object) || removed;
    return removed;
}

bool CellObjectScene::movesToOtherCell(CellObject* object, const matrix_t& pose) {
    return object && cellIndex(pose.getTrans()) != cellIndex(object->getBound().GetCenter());
}

void CellObjectScene::clear() {
    for (size_t k = 0; k < cellCount(); ++k) cells_[k].clear();
    filed_.clear();
}

void CellObjectScene::collectAllObjects(std::vector<CellObject*>& out) const {
    for (size_t k = 0; k < cellCount(); ++k) cells_[k].collectObjects(out);
}
