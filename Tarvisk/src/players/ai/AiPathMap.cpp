/*
 * Turns the paths of a track file into AI paths with a node per control point, and answers which
 * nodes lie at a position and whether a path is open there. loadTrackFile clears the old contents,
 * fills the path manager and lets readPathManager build the paths, then the tree over their nodes.
 * The paths own the nodes, while the tree and its callers hold plain pointers that end with the
 * paths. Path event messages set each path's enabled flag, and registered influence assets can
 * override it in isOpen.
 */
#include "Tarvisk/players/ai/AiPathMap.h"

#include "Kernel/ByteReader.h"
#include "Renderer/AbstractRenderer.h"
#include "Tarvisk/players/ai/AiPathInfluenceAsset.h"
#include "Tarvisk/players/ai/PathEventMessage.h"

namespace {
// The cube of half size `half` round a point.
AABB cubeAround(const Point3D& centre, float half) { return AABB(centre, 2.0f * half, 2.0f * half, 2.0f * half); }
}  // namespace

AiPath::AiPath() = default;

AiPath::~AiPath() = default;

void AiPath::buildFromPath(ref_ptr<Path> path) {
    path_ = path;
    // Made before the null check, so that after a build getData is never null; handleMessage
    // writes through it unchecked.
    data_ = std::make_unique<AiPathData>();
    nodes_.clear();
    if (!path_) return;
    if (path_->getUserDataSize() > 0 && path_->getUserData()) {
        ByteReader reader(path_->getUserData(), static_cast<uint32_t>(path_->getUserDataSize()), false);
        data_->deserialize(reader);
    }
    const int n = path_->getNumControlPoints();
    for (int i = 0; i < n; ++i) {
        auto node = std::make_unique<AiNodeData>();
        const char* bytes = path_->getPointUserData(i);
        if (path_->getPointUserDataSize() > 0 && bytes) {
            ByteReader reader(bytes, static_cast<uint32_t>(path_->getPointUserDataSize()), false);
            node->deserialize(reader);
        }
        node->bound_.Reset();
        // The node's own bytes must be read first, since outer_distance_ sets the size of the box.
        // With a distance of 5 and points at x = 0 and x = 20, the second node's box runs from -5
        // to 25 in x.
        node->bound_.ExpandBy(cubeAround(path_->getControlPoint(i), node->outer_distance_));
        // The box covers the segment that ends here; the previous point
        // counts also when it is the origin.
        if (i > 0) node->bound_.ExpandBy(cubeAround(path_->getControlPoint(i - 1), node->outer_distance_));
        // A plain back pointer, valid because the node belongs to this path and an AiPath cannot
        // be copied.
        node->path_ = this;
        node->index_ = i;
        nodes_.push_back(std::move(node));
    }
}

// The first asset whose state differs from the recorded one decides; further changed assets do not
// flip the result back. Nodes from influence_index_ on then count as open, and earlier ones get
// the opposite of the enabled flag. With the path enabled, an index of 4 and a switch gone from 1
// to 0, node 2 is closed and node 4 open.
bool AiPath::isOpen(int nodeIndex) const {
    const bool enabled = data_ ? data_->enabled_ : true;
    for (const auto& [state, asset] : influences_) {
        if (asset && asset->getState() != state) return nodeIndex >= influence_index_ ? true : !enabled;
    }
    return enabled;
}

void AiPath::addInfluence(ref_ptr<AiPathInfluenceAsset> asset, int nodeIndex) {
    if (!asset) return;
    // Raised before the duplicate check, so a known asset can still move the index forward. The
    // index is shared by all assets of the path and never goes down.
    if (nodeIndex > influence_index_) influence_index_ = nodeIndex;
    for (const auto& entry : influences_)
        if (entry.second == asset) return;
    // The state stored here is the reference that isOpen compares with; registering the same asset
    // again does not renew it.
    influences_.emplace_back(asset->getState(), asset);
}

AiPathMap::AiPathMap() = default;

AiPathMap::~AiPathMap() { clearAiPathMap(); }

bool AiPathMap::loadTrackFile(const std::string& fileName) {
    // The AI paths and tree have to go first: readPathManager appends to paths_ and builds a tree
    // only when there is none, so leftovers would mix with the new track.
    clearAiPathMap();
    clearPathManager();
    if (!manager_.loadPath3DFile(fileName)) return false;
    readPathManager();
    return true;
}

// Expects an empty map. Each path's index is its position in paths_, which is what getPath looks
// up.
void AiPathMap::readPathManager() {
    for (const std::string& name : manager_.getPathNames()) {
        auto aiPath = std::make_unique<AiPath>();
        aiPath->setIndex(static_cast<int32_t>(paths_.size()));
        aiPath->setName(name);
        ref_ptr<Path> path = manager_.getPath(name);
        aiPath->buildFromPath(path);
        AABB bound;
        const int n = path->getNumControlPoints();
        for (int i = 0; i < n; ++i)
            bound.ExpandBy(cubeAround(path->getControlPoint(i), aiPath->getNodes()[size_t(i)]->outer_distance_));
        aiPath->setBound(bound);
        // Each control time holds the spline length of its segment, measured
        // before the path is baked straight.
        for (int i = 0; i < n; ++i) path->setControlTime(i, path->calculateLengthOfSegement(i));
        path->bake(Path::PATH_TYPE_LINEAR);
        paths_.push_back(std::move(aiPath));
    }
    if (!tree_) {
        std::vector<AiNodeData*> nodes;
        for (const auto& aiPath : paths_)
            for (const auto& node : aiPath->getNodes()) nodes.push_back(node.get());
        // Built after all paths are complete, because the tree takes pointers to nodes that the
        // paths own.
        tree_ = std::make_unique<AiNodeTree>();
        tree_->build(nodes);
    }
}

// Paths and tree are dropped together, since a tree kept alone would point to deleted nodes. The
// manager's own paths stay until clearPathManager.
void AiPathMap::clearAiPathMap() {
    paths_.clear();
    tree_.reset();
}

void AiPathMap::clearPathManager() {
    for (const std::string& name : manager_.getPathNames()) manager_.deletePath(name);
}

AiPath* AiPathMap::getPath(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= paths_.size()) return nullptr;
    return paths_[static_cast<size_t>(index)].get();
}

// The first path with exactly this name wins; null when none has it.
AiPath* AiPathMap::getAiPathFromName(const std::string& name) const {
    for (const auto& path : paths_)
        if (path->getName() == name) return path.get();
    return nullptr;
}

bool AiPathMap::getNodesAtPosition(const Point3D& position, std::vector<AiNodeData*>& out) const {
    return tree_ && tree_->query(position.x, position.z, out);
}

// Closed names are handled before open ones, so a name in both lists ends up open. Names the map
// does not know are skipped, and the message still counts as handled.
bool AiPathMap::handleMessage(GSMessage* message) {
    auto* event = dynamic_cast<PathEventMessage*>(message);
    if (!event) return false;
    for (const std::string& name : event->getClosedPaths())
        if (AiPath* path = getAiPathFromName(name)) path->getData()->enabled_ = false;
    for (const std::string& name : event->getOpenPaths())
        if (AiPath* path = getAiPathFromName(name)) path->getData()->enabled_ = true;
    return true;
}

void AiPathMap::debugDraw() const {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!tree_ || !renderer) return;
    tree_->debugDraw(renderer->getPrimitivesRenderer());
}
