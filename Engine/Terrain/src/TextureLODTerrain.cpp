/*
 * Draws up a list of visible quadtree nodes whose size grows with their distance, and finds height
 * and material textures for them. The constructor builds one grid mesh with a skirt; update walks
 * the tree from the root and refills visible_. The texture methods turn a node's world position
 * into a section of the heightfield's database, so they return nothing until load has supplied a
 * heightfield with an open database, whereas update does not need one.
 */
#include "Terrain/TextureLODTerrain.h"

#include <algorithm>
#include <cmath>

#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/gfx/TerrainVertexDescription.h"

namespace {

constexpr float kTextureLodDegreesToRadians = 3.14159265358979f / 180.0f;
// The metric's tuning values: split when 1.5 times the distance is at most (width - a)^b.
constexpr float kMetricOffset = 0.0f;
constexpr float kMetricPower = 1.0f;
constexpr float kDistanceScale = 1.5f;

// Prefers the graphics engine's size and falls back to the renderer's. When neither exists it
// returns false and leaves both arguments untouched.
bool screenSize(int& width, int& height) {
    if (const GraphicsEngine* graphics = GraphicsEngine::current()) {
        graphics->GetScreen(width, height);
        return true;
    }
    if (const AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) {
        width = renderer->getScreenWidth();
        height = renderer->getScreenHeight();
        return true;
    }
    return false;
}

}  // namespace

TextureLODTerrain::TextureLODTerrain() {
    threshold_ = 2.5f;
    // The order matters: buildUniformGeoChunk attaches indices_ to the chunk and the vertex
    // buffer, so it runs only once the indices exist.
    if (buildIndices()) buildUniformGeoChunk();
}

// Writes two triangles for each grid cell except the four corners, so kIndexCount has to hold 6 *
// ((kGridSide - 1)^2 - 4) entries. Indices have 16 bits, which limits the grid to 65536 vertices.
bool TextureLODTerrain::buildIndices() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (renderer == nullptr) {
        LOG_ERROR(Log::GFX, "the texture LOD terrain's grid cannot be built without a renderer");
        return false;
    }
    indices_ = renderer->createIndexBuffer(IndexBuffer::USAGE_STATIC, IndexBuffer::INDEX_16, 2, "");
    if (!indices_ || !indices_->Allocate(kIndexCount)) {
        LOG_ERROR(Log::GFX, "the texture LOD terrain's index buffer cannot be made");
        indices_ = nullptr;
        return false;
    }
    auto* out = static_cast<uint16_t*>(indices_->LockIndices());
    if (out == nullptr) {
        indices_ = nullptr;
        return false;
    }
    constexpr int cells = kGridSide - 1;
    for (int c = 0; c < cells; ++c) {
        for (int r = 0; r < cells; ++r) {
            // The corner cells join two skirts and are left out.
            if ((c == 0 || c == cells - 1) && (r == 0 || r == cells - 1)) continue;
            // Matches the vertex order of buildUniformGeoChunk, where x runs fastest: c steps
            // along x and r along z. The two triangles share the diagonal from a + 1 to a +
            // kGridSide and have the same winding.
            const auto a = static_cast<uint16_t>(c + kGridSide * r);
            const uint16_t cell[6] = {a,
                                      static_cast<uint16_t>(a + kGridSide),
                                      static_cast<uint16_t>(a + 1),
                                      static_cast<uint16_t>(a + kGridSide),
                                      static_cast<uint16_t>(a + kGridSide + 1),
                                      static_cast<uint16_t>(a + 1)};
            out = std::copy(std::begin(cell), std::end(cell), out);
        }
    }
    indices_->UnlockIndices();
    indices_->Upload(false);
    return true;
}

bool TextureLODTerrain::buildUniformGeoChunk() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (renderer == nullptr) return false;
    vertices_ = renderer->createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "UniformTerrainChunk", false, 2);
    if (!vertices_) {
        LOG_ERROR(Log::GFX, "the texture LOD terrain's vertex buffer cannot be made");
        return false;
    }
    vertices_->setVertexDescription(positionVertexDescription());
    vertices_->SetPrimitive(VertexBuffer::PRIMITIVE_TRIANGLES);
    if (!vertices_->Allocate(kVertexCount)) {
        vertices_ = nullptr;
        return false;
    }
    chunk_ = new GeoChunk();
    chunk_->setVertices(vertices_.get(), 0);
    chunk_->setIndices(indices_.get());
    vertices_->SetIndexBuffer(indices_.get());
    auto* out = static_cast<float*>(vertices_->LockVertices("TextureLODTerrain grid"));
    if (out == nullptr) return false;
    constexpr int last = kGridSide - 1;
    for (int i = 0; i < kGridSide; ++i) {
        for (int j = 0; j < kGridSide; ++j) {
            // The outer ring is clamped to the same x and z as its inner neighbour and differs
            // only in height, which makes the ring's cells vertical skirt walls. Columns 0 and 1
            // both land on x = 0, column 33 on 32 / 64 = 0.5, and columns from 65 on stay at 1.
            const bool ring = i == 0 || j == 0 || i == last || j == last;
            *out++ = static_cast<float>(std::clamp(j - 1, 0, 64)) / 64.0f;
            *out++ = ring ? kSkirtOffset : 0.0f;
            *out++ = static_cast<float>(std::clamp(i - 1, 0, 64)) / 64.0f;
        }
    }
    vertices_->UnlockVertices();
    vertices_->Upload(false);
    return true;
}

// Only keeps the pointer; whether its database is open is checked at each use. Passing null
// detaches the terrain from its data.
bool TextureLODTerrain::load(HeightFieldT<TerrainSectionDatabase>* heightfield) {
    heightfield_ = heightfield;
    return false;
}

// The common gate of the texture methods: null without a heightfield or while its database is
// closed, so callers must test it each time instead of keeping the result.
TerrainSectionDatabase* TextureLODTerrain::database() const {
    if (heightfield_ == nullptr || !heightfield_->getDatabase().isDatabaseOpen()) return nullptr;
    return &heightfield_->getDatabase();
}

// Without a camera the previous list of visible nodes is kept; with a camera but no usable screen
// size the list ends up empty.
void TextureLODTerrain::update(const AbstractCamera* camera, float) {
    if (camera == nullptr) return;
    visible_.clear();
    int width = 0, height = 0;
    if (!screenSize(width, height) || width <= 0 || height <= 0) return;
    const float halfVertical = camera->getFOV() * 0.5f * kTextureLodDegreesToRadians;
    // The horizontal angle serves as a check on the camera. At 1920 by 1080 and a vertical angle
    // of 90 degrees it is 2 * atan(960 / 540), about 121 degrees; an angle of 0 gives 0 and ends
    // the update. The negated comparison also catches a NaN.
    const float horizontal = 2.0f * std::atan((static_cast<float>(width) * 0.5f) /
                                              ((static_cast<float>(height) * 0.5f) / std::tan(halfVertical)));
    if (!(horizontal > 0.0f)) return;
    QuadTreeNode root;
    root.number = 0;
    root.min_x = root.min_z = -kHalfWorld;
    root.max_x = root.max_z = kHalfWorld;
    root.box = AABB(Point3D(-kHalfWorld, 0.0f, -kHalfWorld), Point3D(kHalfWorld, kNodeMaxY, kHalfWorld));
    root.error_size = kRootErrorSize;
    cullNodeDynamic(root, camera);
}

// Walks depth first and stores only nodes that are not split further, so stored nodes share edges
// but do not overlap. Once kMaxVisibleNodes is reached, the remaining branches are left out.
void TextureLODTerrain::cullNodeDynamic(QuadTreeNode& node, const AbstractCamera* camera) {
    if (visible_.size() >= static_cast<size_t>(kMaxVisibleNodes)) return;
    if (camera->AABBInFrustum(node.box) == AbstractCamera::CULL_OUTSIDE) return;
    if (!checkErrorMetric(node, camera)) {
        visible_.push_back(node);
        return;
    }
    // The metric still asks for a split but the node is already at the smallest size, so it is
    // stored as it is, with both flags set to tell it from a node that met the metric.
    if (node.width() <= kSmallestSplitWidth) {
        node.flag0 = 1;
        node.flag1 = 1;
        visible_.push_back(node);
        return;
    }
    // Half the width is added to the minimum, so both halves use the same middle value and leave
    // no gap: -1024 to 1024 is split at 0.
    const auto midX = static_cast<int16_t>(node.min_x + node.width() / 2);
    const auto midZ = static_cast<int16_t>(node.min_z + (node.max_z - node.min_z) / 2);
    const int16_t xs[4][2] = {{node.min_x, midX}, {midX, node.max_x}, {node.min_x, midX}, {midX, node.max_x}};
    const int16_t zs[4][2] = {{node.min_z, midZ}, {node.min_z, midZ}, {midZ, node.max_z}, {midZ, node.max_z}};
    for (int k = 0; k < 4; ++k) {
        QuadTreeNode child;
        // The children of node 0 are 1 to 4 and those of node 2 are 9 to 12, so the parent of n is
        // (n - 1) / 4. Bit 0 of k selects the upper half in x and bit 1 the upper half in z.
        child.number = 4 * node.number + 1 + k;
        child.min_x = xs[k][0];
        child.max_x = xs[k][1];
        child.min_z = zs[k][0];
        child.max_z = zs[k][1];
        child.error_size = node.error_size * 0.5f;
        child.box = AABB(Point3D(child.min_x, 0.0f, child.min_z), Point3D(child.max_x, kNodeMaxY, child.max_z));
        cullNodeDynamic(child, camera);
    }
}

// True when the node should be split. The distance runs from the camera to the nearest edge on the
// ground plane, ignoring height, and is 0 above the node, which therefore splits. For a node from
// 0 to 256 on both axes and a camera at x 400, z 128, it is 144, and 1.5 * 144 = 216 is within
// 256, so it splits; at x 456 the result is 300 and it does not.
bool TextureLODTerrain::checkErrorMetric(const QuadTreeNode& node, const AbstractCamera* camera) const {
    const Point3D p = camera->getPosition();
    const float halfX = static_cast<float>(node.max_x - node.min_x) * 0.5f;
    const float halfZ = static_cast<float>(node.max_z - node.min_z) * 0.5f;
    const float dx = std::max(std::fabs(static_cast<float>(node.min_x + node.max_x) * 0.5f - p.x) - halfX, 0.0f);
    const float dz = std::max(std::fabs(static_cast<float>(node.min_z + node.max_z) * 0.5f - p.z) - halfZ, 0.0f);
    const float d = kDistanceScale * std::sqrt(dx * dx + dz * dz);
    return d <= std::pow(static_cast<float>(node.width()) - kMetricOffset, kMetricPower);
}

// Picks the level so that a section spans up to twice the node's width. Nodes as wide as the world
// or half of it get kCoarsestLevel, a quarter gets one level less, an eighth two less, and the
// result stops at 0.
int TextureLODTerrain::getTexLevelForNodeWidth(int width) {
    int level = kCoarsestLevel;
    int w = 2 * kHalfWorld;
    while (w > 2 * width && level > 0) {
        w /= 2;
        --level;
    }
    return level;
}

bool TextureLODTerrain::cacheDetailTexturesForNode(const QuadTreeNode& node) {
    TerrainSectionDatabase* db = database();
    if (db == nullptr) return false;
    const int level = getTexLevelForNodeWidth(node.width());
    // Sections are addressed by row, from z, and then column, from x. Adding kHalfWorld moves
    // world coordinates, which start at -kHalfWorld, to a grid starting at 0.
    const int id = db->getSectionID(node.min_z + kHalfWorld, node.min_x + kHalfWorld, level);
    db->cacheTextureSectionHint(id, TerrainSectionDatabase::HEIGHTS);
    db->cacheTextureSectionHint(id, TerrainSectionDatabase::MATERIALS);
    // True means that the hints were given, not that the sections are loaded.
    return true;
}

// Starts at the node's own level and goes coarser until a section is in the cache, so a node can
// be drawn with rough data while its own is on the way. rect is written only on a hit.
ref_ptr<Texture2> TextureLODTerrain::findTexture(const QuadTreeNode& node, TerrainSectionDatabase::DataContentType type,
                                                 Point4D& rect) {
    TerrainSectionDatabase* db = database();
    if (db == nullptr) return {};
    const int row = node.min_z + kHalfWorld, column = node.min_x + kHalfWorld;
    // A smaller database does not reach every node of the square.
    if (row < 0 || column < 0 || row >= db->getGridWidth() || column >= db->getGridWidth()) return {};
    const int own = getTexLevelForNodeWidth(node.width());
    for (int level = own; level <= kCoarsestLevel; ++level) {
        int rowInSection = 0, columnInSection = 0;
        const int id = db->getSectionIDAdjustments(row, column, level, rowInSection, columnInSection);
        if (db->isTextureSectionCached(id, type)) {
            const float texel = static_cast<float>(1 << level);
            // Holds the node's offset in the section in steps of 1 << level, the step itself, and
            // the share of the section the node covers. At level 2, an offset of 128 columns
            // becomes 32 and the step is 4; a node 256 wide in a section spanning 1024 covers
            // 0.25.
            rect = Point4D(static_cast<float>(columnInSection) / texel, static_cast<float>(rowInSection) / texel, texel,
                           static_cast<float>(node.width()) / static_cast<float>(db->getSectionWorldWidth(level)));
            return db->getSectionTexture(id, type);
        }
        // Only the level that fits the node is requested; coarser ones are used if present but not
        // asked for.
        if (level == own) db->cacheTextureSectionHint(id, type);
    }
    return {};
}

ref_ptr<Texture2> TextureLODTerrain::getDetailHeightTexture(const QuadTreeNode& node, Point4D& rect) {
    return findTexture(node, TerrainSectionDatabase::HEIGHTS, rect);
}

ref_ptr<Texture2> TextureLODTerrain::getDetailMaterialTexture(const QuadTreeNode& node, Point4D& rect) {
    return findTexture(node, TerrainSectionDatabase::MATERIALS, rect);
}

// Reports changed heights for the level 0 sections under a world rectangle. Sections can be
// reported more than once, because steps past the border are clamped onto the edge section.
void TextureLODTerrain::invalidateCache(float minX, float minZ, float maxX, float maxZ) {
    TerrainSectionDatabase* db = database();
    if (db == nullptr) return;
    const float w = static_cast<float>(TerrainSectionDatabase::kSectionWidth);
    const int last = db->getGridWidth() - 1;
    // Outside the square every step would land on the same clamped edge section.
    const float lowest = -static_cast<float>(kHalfWorld) - w, highest = static_cast<float>(kHalfWorld) + w;
    // The limits also keep the loops finite, since adding w to a huge float would leave it
    // unchanged, and keep the casts to int in range.
    minX = std::clamp(minX, lowest, highest);
    minZ = std::clamp(minZ, lowest, highest);
    maxX = std::clamp(maxX, lowest, highest);
    maxZ = std::clamp(maxZ, lowest, highest);
    // Runs one step past the maximum because the walk starts at minX and not at a section border.
    // With sections 64 wide and grid positions 60 to 70, the steps are 60 and 124; stopping at 70
    // would miss the second section.
    for (float x = minX; x <= maxX + w; x += w) {
        for (float z = minZ; z <= maxZ + w; z += w) {
            const int row = std::clamp(static_cast<int>(z) + kHalfWorld, 0, last);
            const int column = std::clamp(static_cast<int>(x) + kHalfWorld, 0, last);
            db->sectionChangedData(db->getSectionID(row, column, 0), TerrainSectionDatabase::HEIGHTS);
        }
    }
}
