// The network of paths that AI drivers follow on a track, read from the
// track's path file: each path baked as straight segments with one AI node
// per control point, its AI data from the path's user bytes, and a box tree
// over all nodes.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/ref_ptr.h"
#include "Scene/Path.h"
#include "Scene/Path3DManager.h"
#include "Tarvisk/players/ai/AiNodeData.h"
#include "Tarvisk/players/ai/AiNodeTree.h"

class AiPathInfluenceAsset;
class GSMessage;

class AiPath {
public:
    AiPath();
    ~AiPath();
    AiPath(const AiPath&) = delete;
    AiPath& operator=(const AiPath&) = delete;

    // Takes the path and makes its data and one node per control point from
    // their user bytes (defaults where there are none or they do not read).
    void buildFromPath(ref_ptr<Path> path);
    // The open state for a driver at the node, after any registered
    // influence asset whose state has changed since it registered.
    bool isOpen(int nodeIndex) const;
    void addInfluence(ref_ptr<AiPathInfluenceAsset> asset, int nodeIndex);

    const ref_ptr<Path>& getPath() const { return path_; }
    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    const AABB& getBound() const { return bound_; }
    void setBound(const AABB& bound) { bound_ = bound; }
    int32_t getIndex() const { return index_; }
    void setIndex(int32_t index) { index_ = index; }
    AiPathData* getData() const { return data_.get(); }
    const std::vector<std::unique_ptr<AiNodeData>>& getNodes() const { return nodes_; }
    int32_t getInfluenceIndex() const { return influence_index_; }
    size_t getInfluenceCount() const { return influences_.size(); }

private:
    ref_ptr<Path> path_;
    std::string name_;
    AABB bound_;
    int32_t index_ = 0;
    std::unique_ptr<AiPathData> data_;
    std::vector<std::unique_ptr<AiNodeData>> nodes_;
    int32_t influence_index_ = 0;
    std::vector<std::pair<int32_t, ref_ptr<AiPathInfluenceAsset>>> influences_;
};

class AiPathMap {
public:
    AiPathMap();
    virtual ~AiPathMap();
    AiPathMap(const AiPathMap&) = delete;
    AiPathMap& operator=(const AiPathMap&) = delete;

    // Empties the map and loads the file; false (the map empty) when it does not load.
    bool loadTrackFile(const std::string& fileName);
    void readPathManager();
    void clearAiPathMap();
    void clearPathManager();

    const std::vector<std::unique_ptr<AiPath>>& getAllPaths() const { return paths_; }
    bool hasPaths() const { return !paths_.empty(); }
    AiPath* getPath(int index) const;
    Path3DManager& getPathManager() { return manager_; }
    AiPath* getAiPathFromName(const std::string& name) const;
    // Appends every node whose box holds the position's x and z; false when
    // there is no node to ask.
    bool getNodesAtPosition(const Point3D& position, std::vector<AiNodeData*>& out) const;
    const AiNodeTree* getNodeTree() const { return tree_.get(); }

    // Opens and closes paths on a path event message; false for any other message.
    virtual bool handleMessage(GSMessage* message);
    // Draws the node tree with the current renderer's primitives.
    void debugDraw() const;

private:
    Path3DManager manager_;
    std::vector<std::unique_ptr<AiPath>> paths_;
    std::unique_ptr<AiNodeTree> tree_;
};
