/*
 * Draws the sea as one fixed grid that is moved under the camera each frame, and tells which
 * terrain material applies at a point below the water. Init loads the textures, builds the buffers
 * and lookup tables and fills the chunk, so it has to run before UpdateFromCamera can draw.
 * Indices are sorted by sector and, within a sector, by ring; the index starts and the sector
 * hulls rely on that order. Each frame the camera position, the cached dry ground and the ring
 * reaches decide the first index. Colours and scales are plain members that fillDrawParams passes
 * on at the next update.
 */
#include "Graphics/environment/SeaWaterLevel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/IndexBuffer.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/AbstractTerrain.h"
#include "Scene/EntityFactory.h"
#include "Graphics/gfx/GraphicsRunningHost.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/TerrainMaterialManager.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/environment/SettingsKeys.h"

ENTITY_FACTORY_REGISTER(SeaWaterLevel)

namespace {
constexpr const char* kEffectName = "SeaWaterLevelEffect";
constexpr const char* kNormalTexture = "terrain/water/testnormal1.jpg";
constexpr const char* kFoamTexture = "terrain/water/beachfoam.png";
constexpr const char* kCausticTexture = "terrain/water/causticVolume.dds";
constexpr const char* kShallowMaterial = "ZazidWater";
constexpr const char* kDeepMaterial = "ZazidWaterDeep";
constexpr const char* kTriggerName = "SeaWaterTrigger";
constexpr int kSeaWaterLevelRenderStage = 8;
// Vertices crowd the middle: spacing grows with the distance to the border.
constexpr float kSpacingPerRing = 0.33333334f;
// Lower bound of the factor that multiplies a grid step, so small extents cannot collapse the
// middle of the grid into one point.
constexpr float kMinimumSpacing = 0.5f;
constexpr float kTriggerExtent[3] = {100.0f, 1.0f, 100.0f};

// Uses the host's resource engine while the host runs and the singleton otherwise; the result may
// be null, which both loaders below turn into an empty texture reference.
ResourceEngine* seaWaterLevelResources() {
    return graphics_host::running() ? graphics_host::resources() : ResourceEngine::getInstance();
}

ManagedTextureLoadDesc managedDesc() { return ManagedTextureLoadDesc(); }

// The caustic volume keeps its format and is looked up in the cache.
TextureLoadDesc causticDesc() {
    TextureLoadDesc desc;
    desc.volume = true;
    return desc;
}

// Puts the media prefix on the name itself, so callers pass names relative to the media folder.
ref_ptr<ManagedTexture2> loadManaged(const std::string& name) {
    ResourceEngine* r = seaWaterLevelResources();
    return r ? r->loadManagedTexture(IO_MEDIA_PREFIX + name, managedDesc()) : ref_ptr<ManagedTexture2>();
}

// Takes the name as it is, with no prefix added, unlike loadManaged.
ref_ptr<Texture> loadPlain(const std::string& name) {
    ResourceEngine* r = seaWaterLevelResources();
    return r ? r->loadTexture(name, causticDesc()) : ref_ptr<Texture>();
}

// Returns true when the name must not be used. The search for a zero character is needed because a
// std::string can carry one, while code that takes a C string would stop there and see another
// name.
bool refusedName(const std::string& name) {
    if (IOEngine::isContainedRelativeName(name) && name.find('\0') == std::string::npos) return false;
    LOG_ERROR(Log::LOADING, "the sea texture " + name + " is refused: the name leaves the media folder");
    return true;
}
}  // namespace

// ---- trigger -------------------------------------------------------------------

SeaWaterTrigger::SeaWaterTrigger(SeaWaterTriggerDesc desc) : PhysicModel(PHYT_Static, kTriggerName), desc_(desc) {}

SeaWaterTrigger::~SeaWaterTrigger() = default;

// ---- life cycle ------------------------------------------------------------------

SeaWaterLevel::SeaWaterLevel() : AbstractEntity("SeaWaterLevel", kSeaWaterLevelRenderStage) {
    GraphicsEngine* g = GraphicsEngine::current();
    // False just when a graphics engine exists and renders deferred; with no engine at all the map
    // stays on.
    reflection_map_ = !(g && g->getRenderMode() == RENDER_MODE_DEFERRED);
    current_sea_water_level_ = this;
}

SeaWaterLevel::~SeaWaterLevel() {
    vertices_ = nullptr;
    indices_ = nullptr;
    // Cleared only if it still points here: when a second sea has been created before this one
    // goes, the pointer belongs to the newer one.
    if (current_sea_water_level_ == this) current_sea_water_level_ = nullptr;
    trigger_ = nullptr;
}

void SeaWaterLevel::Init(const char*) {
    normal_texture_ = loadManaged(kNormalTexture);
    foam_texture_ = loadManaged(kFoamTexture);
    caustic_texture_ = loadPlain(kCausticTexture);
    normal_file_ = kNormalTexture;
    foam_file_ = kFoamTexture;
    // The file name is that of the caustic texture loaded.
    caustic_file_ = kCausticTexture;
    // Both buffers have to be built before the chunk below takes their raw pointers. The members
    // keep the references, so they must outlive the chunk's use of them.
    BuildIndices();
    BuildVertices(Point3D(0.0f, 0.0f, 0.0f));
    deep_colour_ = Point3D(0.192157f, 0.513726f, 0.749020f);
    shallow_colour_ = Point3D(0.439216f, 0.784314f, 0.847059f);
    depth_scale_ = 20.0f;
    deep_depth_scale_ = 0.19f;
    timer_scale_ = 50.0f;
    uv_scale_ = 16.0f;
    height_scale_ = 0.4f;
    deep_material_depth_ = 0.5f;
    shallow_material_name_ = kShallowMaterial;
    deep_material_name_ = kDeepMaterial;
    // A negative id means not looked up yet; it makes UpdateFromCamera call resolveMaterials once
    // a terrain is there.
    shallow_material_id_ = deep_material_id_ = -1;
    shallow_material_ = deep_material_ = nullptr;
    fillDrawParams();
    chunk_ = new GeoChunk();
    chunk_->setVertices(vertices_.get(), 0);
    chunk_->setIndices(indices_.get());
    chunk_->setEffect(gfx::GetEffect(kEffectName));
    // One matrix per render job, allocated up front because UpdateFromCamera hands out pointers
    // into this vector.
    job_matrices_.assign(kRenderJobs, matrix_t());
}

// ---- mesh ---------------------------------------------------------------------------

namespace {

// Cell (i, j) spans the vertex columns i - 1 and i and the rows j - 1 and j, counted from the middle.
int ringOfCell(int i, int j) { return std::max({std::abs(i - 1), std::abs(i), std::abs(j - 1), std::abs(j)}); }

// True for the four outermost corner cells, which are left out of the mesh. The cell counts and
// the index builder must both skip them, or the starts computed from the counts would no longer
// match the buffer.
bool gridCorner(int i, int j) {
    const int last = SeaWaterLevel::kGridHalf + 1;
    return (i == -SeaWaterLevel::kGridHalf || i == last) && (j == -SeaWaterLevel::kGridHalf || j == last);
}

// cells[sector][ring]: the cells of each ring of each sector, 0 for ring 0.
const std::vector<std::vector<int>>& sectorRingCells() {
    // Counted once, on first use, and shared by later calls. It visits the same cells as
    // buildIndices but keeps just their numbers.
    static const std::vector<std::vector<int>> cells = [] {
        const int last = SeaWaterLevel::kGridHalf + 1;
        std::vector<std::vector<int>> counts(SeaWaterLevel::kSectors, std::vector<int>(last + 1, 0));
        for (int i = -SeaWaterLevel::kGridHalf; i <= last; ++i) {
            for (int j = -SeaWaterLevel::kGridHalf; j <= last; ++j) {
                if (!gridCorner(i, j)) ++counts[SeaWaterLevel::sectorOfCell(i, j)][ringOfCell(i, j)];
            }
        }
        return counts;
    }();
    return cells;
}

}  // namespace

// Maps a cell to one of 16 wedges around the middle, four per quadrant. Cell (3, 1) gives x = 5
// and z = 1; 1 is below 0.414 * 5, so it is part 0 of quadrant 0, sector 0. Cell (0, 2) gives x =
// -1 and z = 3, part 3 of quadrant 1, sector 7.
int SeaWaterLevel::sectorOfCell(int i, int j) {
    // The centre, doubled: odd on both axes, never on an axis. Each quadrant is parted at its diagonal and at
    // the lines halfway between it and the axes (tan 22.5 degrees).
    const int x = 2 * i - 1, z = 2 * j - 1;
    const int quadrant = x > 0 ? (z > 0 ? 0 : 3) : (z > 0 ? 1 : 2);
    // Absolute values fold the quadrants onto one, so part 0 lies along the x axis and part 3
    // along the z axis in each. Sector numbers therefore do not run round the circle: 3 and 7 are
    // neighbours across the z axis.
    const float a = static_cast<float>(std::abs(x)), b = static_cast<float>(std::abs(z));
    constexpr float kHalfway = 0.41421356f;
    const int part = b < kHalfway * a ? 0 : (b <= a ? 1 : (a >= kHalfway * b ? 2 : 3));
    return 4 * quadrant + part;
}

// Turns an index from firstIndexBeyondRing back into a number of whole rings. An index that falls
// inside a ring counts just the rings before it, and the result stops at kGridHalf + 1, the
// outermost ring.
int SeaWaterLevel::ringsBefore(int firstIndex) {
    int ring = 0;
    while (ring <= kGridHalf && firstIndexBeyondRing(ring + 1) <= firstIndex) ++ring;
    return ring;
}

// Position in the index buffer where a ring of a sector begins: the cells of all earlier sectors
// plus the inner rings of this one, at six indices a cell. Sector 0 has no cell in ring 1 and one
// in ring 2, so its ring 3 starts at 6.
int SeaWaterLevel::sectorRingStart(int sector, int ring) {
    const std::vector<std::vector<int>>& cells = sectorRingCells();
    const int last = kGridHalf + 1;
    sector = std::clamp(sector, 0, kSectors - 1);
    // One past the last ring is allowed on purpose: it yields the end of the sector, so a caller
    // gets a range from the starts of ring and ring + 1.
    ring = std::clamp(ring, 1, last + 1);
    int start = 0;
    for (int s = 0; s < sector; ++s) {
        for (int k = 1; k <= last; ++k) start += cells[s][k];
    }
    for (int k = 1; k < ring; ++k) start += cells[sector][k];
    return 6 * start;
}

// Writes the triangles sector by sector, ring by ring from the middle outwards. That nesting is
// what sectorRingStart computes its offsets from, so the two must change together. The grid is
// rescanned for each sector and ring, which keeps the order plain at the cost of many skipped
// cells.
void SeaWaterLevel::buildIndices(std::vector<uint16_t>& out) {
    out.clear();
    out.reserve(kIndexCount);
    const int last = kGridHalf + 1;
    for (int sector = 0; sector < kSectors; ++sector) {
        for (int ring = 1; ring <= last; ++ring) {
            for (int i = -kGridHalf; i <= last; ++i) {
                for (int j = -kGridHalf; j <= last; ++j) {
                    if (gridCorner(i, j) || ringOfCell(i, j) != ring || sectorOfCell(i, j) != sector) continue;
                    // Number of the corner at column i - 1 and row j - 1. The highest number is
                    // the square of kGridSide less one, so a side above 256 would no longer fit
                    // the 16-bit indices.
                    const int b = (i + kGridHalf) + kGridSide * (j + kGridHalf);
                    // Two triangles sharing the diagonal from b + kGridSide to b + 1, both in the
                    // same winding. With b = 1 and a side of S they are 1, 1 + S, 2 and 1 + S, 2 +
                    // S, 2.
                    for (int v : {b, b + kGridSide, b + 1, b + kGridSide, b + kGridSide + 1, b + 1}) {
                        out.push_back(static_cast<uint16_t>(v));
                    }
                }
            }
        }
    }
}

namespace {

using PlanePoint = std::pair<float, float>;

// Andrew's monotone chain; collinear points are dropped.
std::vector<PlanePoint> convexHull(std::vector<PlanePoint> points) {
    // The chain needs the points ordered by x, then z, and std::unique removes only neighbours, so
    // the sort comes first. Repeats are common here, as adjoining triangles share vertices.
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    // Fewer than three distinct points have no area; they are returned as they are, which also
    // covers an empty input.
    if (points.size() < 3) return points;
    const auto cross = [](const PlanePoint& o, const PlanePoint& a, const PlanePoint& b) {
        // In doubles from the start: the differences of floats are then exact.
        return (static_cast<double>(a.first) - o.first) * (static_cast<double>(b.second) - o.second) -
               (static_cast<double>(a.second) - o.second) * (static_cast<double>(b.first) - o.first);
    };
    // Twice the point count is enough room for both chains, including the start point that closes
    // the second.
    std::vector<PlanePoint> hull(2 * points.size());
    size_t n = 0;
    for (const PlanePoint& p : points) {
        while (n >= 2 && cross(hull[n - 2], hull[n - 1], p) <= 0.0) --n;
        hull[n++] = p;
    }
    // Walks back from the right end for the other half. The bound lower keeps the points of the
    // first chain from being popped, and its last point serves as the start of this one.
    for (size_t k = points.size() - 1, lower = n + 1; k > 0; --k) {
        while (n >= lower && cross(hull[n - 2], hull[n - 1], points[k - 1]) <= 0.0) --n;
        hull[n++] = points[k - 1];
    }
    // The walk ends on the first point again, so the repeat is cut off. Points all on one line
    // leave their two ends.
    hull.resize(n - 1);
    return hull;
}

}  // namespace

// For each sector and ring k, stores the hull of ring k and all rings beyond it, so the entry
// describes what remains of the sector when the rings inside k are skipped. Points are taken in
// the x-z plane and y is set to 0.
void SeaWaterLevel::buildSectorHulls(const std::vector<Point3D>& positions, const std::vector<uint16_t>& indices,
                                     SectorHulls& hulls) {
    const int last = kGridHalf + 1;
    // Two entries per sector stay empty: 0, as rings start at 1, and the one past the last ring,
    // where nothing remains.
    hulls.assign(kSectors, std::vector<std::vector<Point3D>>(static_cast<size_t>(last + 2)));
    for (int sector = 0; sector < kSectors; ++sector) {
        std::vector<PlanePoint> outer;
        // From the outside in, so each hull is made from the previous one and the new ring's
        // points alone; a point inside the outer hull cannot matter to a larger set.
        for (int ring = last; ring >= 1; --ring) {
            const auto begin = static_cast<size_t>(sectorRingStart(sector, ring));
            const auto end = std::min(static_cast<size_t>(sectorRingStart(sector, ring + 1)), indices.size());
            std::vector<PlanePoint> points = outer;
            for (size_t k = begin; k < end; ++k) {
                if (indices[k] >= positions.size()) continue;
                points.emplace_back(positions[indices[k]].x, positions[indices[k]].z);
            }
            outer = convexHull(std::move(points));
            std::vector<Point3D>& hull = hulls[static_cast<size_t>(sector)][static_cast<size_t>(ring)];
            for (const PlanePoint& p : outer) hull.push_back(Point3D(p.first, 0.0f, p.second));
        }
    }
}

// Largest distance from the middle, per axis, that the vertices of each ring reach.
// firstDrawnIndex uses it to tell whether a ring fits on dry ground.
void SeaWaterLevel::buildRingReach(const std::vector<Point3D>& positions, std::vector<float>& reachX,
                                   std::vector<float>& reachZ) {
    const int edge = kGridHalf + 1;
    reachX.assign(static_cast<size_t>(edge + 1), 0.0f);
    reachZ.assign(static_cast<size_t>(edge + 1), 0.0f);
    if (positions.size() != static_cast<size_t>(kVertexCount)) return;
    for (int r = -edge; r <= edge; ++r) {
        for (int c = -edge; c <= edge; ++c) {
            const Point3D& p = positions[static_cast<size_t>((r + edge) * kGridSide + (c + edge))];
            // Vertex rings count from 0 at the middle vertex. A cell of ring k has its farthest
            // corner on vertex ring k, so both numberings share the reach.
            const auto ring = static_cast<size_t>(std::max(std::abs(r), std::abs(c)));
            reachX[ring] = std::max(reachX[ring], std::fabs(p.x));
            reachZ[ring] = std::max(reachZ[ring], std::fabs(p.z));
        }
    }
    // A running maximum, so entry k covers the rings within it too and the reaches never shrink;
    // firstDrawnIndex can then stop at the first ring that does not fit.
    for (size_t k = 1; k < reachX.size(); ++k) {
        reachX[k] = std::max(reachX[k], reachX[k - 1]);
        reachZ[k] = std::max(reachZ[k], reachZ[k - 1]);
    }
}

// Box in x and z under which the sea need not be drawn, or the default box when there is none. A
// grid of heights is sampled over the terrain's bound, and a single sample that is missing or not
// above waterTop ends the search.
AABB SeaWaterLevel::dryGroundOf(const AbstractTerrain& terrain, float waterTop) {
    const AABB& bound = terrain.getBound();
    AABB none;
    if (!bound.IsValid() || !std::isfinite(bound.GetMin().x) || !std::isfinite(bound.GetMax().x) ||
        !std::isfinite(bound.GetMin().z) || !std::isfinite(bound.GetMax().z) || !std::isfinite(waterTop)) {
        return none;
    }
    const float width = bound.GetExtentX(), depth = bound.GetExtentZ();
    // The longer side sets the step and the shorter one takes as many as it needs, so samples are
    // equally dense on both axes.
    const float step = std::max(width, depth) / static_cast<float>(kDrySamples);
    // Written as a negation so that a NaN step is turned away together with zero, before it is
    // divided by.
    if (!(step > 0.0f)) return none;
    const int columns = static_cast<int>(std::ceil(width / step)), rows = static_cast<int>(std::ceil(depth / step));
    // The far sides are sampled just inside: a height field's cells end before them.
    const float lastX = bound.GetMax().x - step * 1e-3f, lastZ = bound.GetMax().z - step * 1e-3f;
    for (int r = 0; r <= rows; ++r) {
        const float z = std::min(bound.GetMin().z + static_cast<float>(r) * step, lastZ);
        for (int c = 0; c <= columns; ++c) {
            const float x = std::min(bound.GetMin().x + static_cast<float>(c) * step, lastX);
            float height = 0.0f;
            // Negated for the same reason: a NaN height counts as wet.
            if (!terrain.getHeight(x, z, height) || !(height > waterTop)) return none;
        }
    }
    // The plane still runs under the ground's rim, where the last samples are.
    const float rim = 2.0f * step;
    // Each side loses two steps, so a side must be longer than four. With a step of 10, a width of
    // 100 leaves 60, and a width of 40 leaves nothing.
    if (width <= 2.0f * rim || depth <= 2.0f * rim) return none;
    const Point3D& lo = bound.GetMin();
    const Point3D& hi = bound.GetMax();
    return AABB(Point3D(lo.x + rim, 0.0f, lo.z + rim), Point3D(hi.x - rim, 0.0f, hi.z - rim));
}

// Grows the block of skipped rings while its whole reach around the camera stays on the dry
// ground. With ground from 0 to 100 and the camera at 50, a reach of 40 fits, as 10 to 90 is
// inside; a reach of 60 starts at -10 and stops the loop. Without valid ground it returns 0, and
// nothing is skipped.
int SeaWaterLevel::firstDrawnIndex(float cameraX, float cameraZ) const {
    if (!dry_ground_.IsValid() || ring_reach_x_.empty()) return 0;
    const Point3D& lo = dry_ground_.GetMin();
    const Point3D& hi = dry_ground_.GetMax();
    int inside = 0;
    for (int k = 1; k <= kGridHalf && static_cast<size_t>(k) < ring_reach_x_.size(); ++k) {
        const float rx = ring_reach_x_[static_cast<size_t>(k)], rz = ring_reach_z_[static_cast<size_t>(k)];
        if (cameraX - rx < lo.x || cameraX + rx > hi.x || cameraZ - rz < lo.z || cameraZ + rz > hi.z) break;
        inside = k;
    }
    return firstIndexBeyondRing(inside);
}

// Lays out the grid around the origin, flat at y = 0; the world matrix moves it later. Vertices
// are stored row by row, in the numbering buildIndices uses.
void SeaWaterLevel::buildVertexPositions(float extentX, float extentZ, std::vector<Point3D>& out) {
    out.assign(kVertexCount, Point3D(0.0f, 0.0f, 0.0f));
    // The extent loses its fraction before it is scaled: 128.9 becomes 128, and 256 / 128 gives 2.
    const float ex = static_cast<float>(2 * static_cast<int>(std::trunc(extentX))) / 128.0f;
    const float ez = static_cast<float>(2 * static_cast<int>(std::trunc(extentZ))) / 128.0f;
    const int edge = kGridHalf + 1;
    for (int r = -edge; r <= edge; ++r) {
        for (int c = -edge; c <= edge; ++c) {
            // The outermost row and column are clamped onto the next ones inside, so the last ring
            // of cells has no area.
            const int cx = std::clamp(c, -kGridHalf, kGridHalf), cz = std::clamp(r, -kGridHalf, kGridHalf);
            const int wx = std::max(edge - std::abs(cx), 1), wz = std::max(edge - std::abs(cz), 1);
            // The smaller distance to the border decides for both axes, so all vertices of a ring
            // share one factor and the ring is a rectangle. Three steps from the border it is
            // about 1, one step from it about 3.
            const float s = 1.0f / (static_cast<float>(std::min(wx, wz)) * kSpacingPerRing);
            const float sx = std::max(s * ex, kMinimumSpacing), sz = std::max(s * ez, kMinimumSpacing);
            out[static_cast<size_t>((r + edge) * kGridSide + (c + edge))] =
                Point3D(static_cast<float>(cx) * sx, 0.0f, static_cast<float>(cz) * sz);
        }
    }
}

// Creates and fills the index buffer. With no renderer, or when a step fails, it returns early and
// leaves the buffer absent or unfilled.
void SeaWaterLevel::BuildIndices() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;
    indices_ = renderer->createIndexBuffer(IndexBuffer::USAGE_DEVICE, IndexBuffer::INDEX_16, 1, "");
    if (!indices_ || !indices_->Allocate(kIndexCount)) return;
    auto* out = static_cast<uint16_t*>(indices_->LockIndices());
    if (!out) return;
    std::vector<uint16_t> indices;
    buildIndices(indices);
    std::copy(indices.begin(), indices.end(), out);
    indices_->UnlockIndices();
    indices_->Upload(false);
}

void SeaWaterLevel::BuildVertices(const Point3D&) {
    std::vector<Point3D> positions;
    buildVertexPositions(grid_extent_x_, grid_extent_z_, positions);
    // The reaches and hulls come from the same positions that go into the buffer, and are made
    // before the renderer is asked for, so they exist without one as well.
    buildRingReach(positions, ring_reach_x_, ring_reach_z_);
    std::vector<uint16_t> indices;
    buildIndices(indices);
    buildSectorHulls(positions, indices, sector_hulls_);
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;
    vertices_ = renderer->createVertexBuffer(VertexBuffer::USAGE_DEVICE, "SeaWaterLevel", true, 2);
    if (!vertices_) return;
    vertices_->setVertexDescription(AbstractPrimitives::positionOnlyLayout());
    vertices_->SetPrimitive(VertexBuffer::PRIMITIVE_TRIANGLES);
    if (!vertices_->Allocate(kVertexCount)) return;
    auto* out = static_cast<float*>(vertices_->LockVertices("undefined"));
    if (!out) return;
    // Three floats a vertex, matching the position-only layout set above; another layout would
    // need another write here.
    for (const Point3D& p : positions) {
        *out++ = p.x;
        *out++ = p.y;
        *out++ = p.z;
    }
    vertices_->UnlockVertices();
    vertices_->Upload(false);
}

// ---- per frame -------------------------------------------------------------------------

void SeaWaterLevel::fillDrawParams() {
    // An absent texture is not set, so the parameter keeps whatever it held before.
    if (normal_texture_) params_.Set(EffectParams::TEXTURE_PARAM_0, normal_texture_.get());
    if (foam_texture_) params_.Set(EffectParams::TEXTURE_PARAM_6, foam_texture_.get());
    params_.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, deep_colour_);
    params_.Set(EffectParams::POINT3D_PARAM_2, shallow_colour_);
    params_.Set(EffectParams::FLOAT_PARAM_0, deep_depth_scale_);
    params_.Set(EffectParams::FLOAT_PARAM_1, uv_scale_);
    params_.Set(EffectParams::FLOAT_PARAM_2, timer_scale_);
    params_.Set(EffectParams::FLOAT_PARAM_3, depth_scale_);
    params_.Set(EffectParams::FLOAT_PARAM_4, height_scale_);
    matrix4_array world;
    world.matrices_ = &world_;
    world.count_ = 1;
    params_.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, world);
}

// Queues the sea for one camera and does nothing when disabled, without a camera, or in a pass
// other than forward and deferred. The grid follows the camera in x and z while its height stays
// at the sea level, so its dense middle is where the viewer is.
void SeaWaterLevel::UpdateFromCamera(const AbstractCamera* camera) {
    const Effect::TechniqueType type = Effect::getEffectType();
    if (!enabled_ || !camera || (type != Effect::TT_FORWARD && type != Effect::TT_DEFERRED)) return;
    const Point3D p = camera->getPosition();
    world_.identity();
    world_.m[12] = p.x;
    world_.m[13] = level_height_;
    world_.m[14] = p.z;
    fillDrawParams();
    // Must come before firstDrawnIndex, which reads the box refreshed here.
    updateDryGround();
    // Exact as a float: the index count is far below 2^24.
    params_.Set(EffectParams::FLOAT_PARAM_5, static_cast<float>(firstDrawnIndex(p.x, p.z)));
    // Without the effect tools job 0 is used, and an index out of range is clamped so that it
    // cannot leave the vector.
    const int job = Effect::Tools() ? std::clamp(Effect::Tools()->getCurrentJobIndex(), 0, kRenderJobs - 1) : 0;
    if (job_matrices_.size() < static_cast<size_t>(kRenderJobs)) job_matrices_.assign(kRenderJobs, matrix_t());
    // The parameters carry a bare pointer into the vector; resizing it while a command still uses
    // the pointer would leave that dangling.
    params_.Set(EffectParams::VOID_PARAM_1, &job_matrices_[static_cast<size_t>(job)]);
    if (chunk_ && chunk_->getEffect()) chunk_->getEffect()->addDrawCommand(chunk_.get(), params_);
    // Tried again each frame until the shallow material has an id.
    if (AbstractTerrain::current_terrain_ && shallow_material_id_ < 0) resolveMaterials();
}

void SeaWaterLevel::updateDryGround() {
    const AbstractTerrain* terrain = AbstractTerrain::current_terrain_;
    // The absolute value makes a negative height scale raise the limit just as a positive one
    // does: level 10 and scale -0.4 give 10.4 plus the margin.
    const float top = level_height_ + std::fabs(height_scale_) + kDryMargin;
    if (!terrain) {
        dry_ground_ = AABB();
        dry_terrain_ = nullptr;
        return;
    }
    const AABB& bound = terrain->getBound();
    const auto same = [](const Point3D& a, const Point3D& b) { return a.x == b.x && a.z == b.z; };
    // Sampling the terrain is the costly part, so it is repeated only when the terrain, the water
    // top or the bound in x or z has changed.
    if (terrain == dry_terrain_ && top == dry_water_top_ && same(bound.GetMin(), dry_terrain_bound_.GetMin()) &&
        same(bound.GetMax(), dry_terrain_bound_.GetMax())) {
        return;
    }
    dry_terrain_ = terrain;
    dry_terrain_bound_ = bound;
    dry_water_top_ = top;
    dry_ground_ = dryGroundOf(*terrain, top);
}

// ---- settings ---------------------------------------------------------------------------

bool SeaWaterLevel::loadFromSettingsFile(const std::string& fileName) {
    Settings file;
    IOEngine* io = IOEngine::getInstance();
    const bool contained = IOEngine::isContainedRelativeName(fileName);
    // Containment is tested first, so no size is asked for a name outside the media folder.
    if (contained && io && io->getFileSize(IO_MEDIA_PREFIX + fileName) > kMaxSettingsFileBytes) {
        LOG_ERROR(Log::LOADING,
                  "the sea water settings " + fileName +
                      " are refused: the file is larger than a settings file holds; the sea keeps its look");
        return false;
    }
    if (!contained || !file.load(IO_MEDIA_PREFIX + fileName)) {
        LOG_ERROR(Log::LOADING, "the sea water settings " + fileName + " cannot be read: the sea keeps its look");
        return false;
    }
    applySettings(file);
    return true;
}

// Most keys leave their member alone when absent. The two material names differ: they start from
// the built-in names, so a file without them selects those.
void SeaWaterLevel::applySettings(const Settings& file) {
    using namespace settings_keys;
    readFloat(file, "deep_water_color_r", deep_colour_.x);
    readFloat(file, "deep_water_color_g", deep_colour_.y);
    readFloat(file, "deep_water_color_b", deep_colour_.z);
    readFloat(file, "shallow_water_color_r", shallow_colour_.x);
    readFloat(file, "shallow_water_color_g", shallow_colour_.y);
    readFloat(file, "shallow_water_color_b", shallow_colour_.z);
    readFloat(file, "level_height", level_height_);
    readFloat(file, "depth_scale", depth_scale_);
    readFloat(file, "deep_depth_scale", deep_depth_scale_);
    readFloat(file, "timer_scale", timer_scale_);
    readFloat(file, "uv_scale", uv_scale_);
    readFloat(file, "height_scale", height_scale_);
    std::string name;
    if (readMediaName(file, "normal_texture", name)) setNormalTexture(name);
    if (readMediaName(file, "foam_texture", name)) setFoamTexture(name);
    if (readMediaName(file, "caustic_texture", name)) setCausticTexture(name);
    std::string shallow = kShallowMaterial, deep = kDeepMaterial;
    readString(file, "shallow_water_material", shallow);
    readString(file, "deep_water_material", deep);
    setShallowTerrainMaterial(shallow);
    setDeepTerrainMaterial(deep);
    // Locals, so a file without these keys creates no trigger, and one that gives no height gets
    // 0.
    bool trigger = false;
    readBool(file, "use_trigger", trigger);
    float triggerHeight = 0.0f;
    readFloat(file, "trigger_height", triggerHeight);
    readFloat(file, "deep_material_depth", deep_material_depth_);
    if (trigger) activateTrigger(triggerHeight);
}

// An empty or refused name keeps the current texture and file name. This holds for the three
// texture setters.
void SeaWaterLevel::setNormalTexture(const std::string& fileName) {
    if (fileName.empty() || refusedName(fileName)) return;
    normal_texture_ = loadManaged(fileName);
    normal_file_ = fileName;
}

void SeaWaterLevel::setFoamTexture(const std::string& fileName) {
    if (fileName.empty() || refusedName(fileName)) return;
    foam_texture_ = loadManaged(fileName);
    foam_file_ = fileName;
}

void SeaWaterLevel::setCausticTexture(const std::string& fileName) {
    if (fileName.empty() || refusedName(fileName)) return;
    // The prefix is added here because loadPlain does not add one.
    caustic_texture_ = loadPlain(IO_MEDIA_PREFIX + fileName);
    caustic_file_ = fileName;
}

// Writes id and resolvedName just on success. In resolveMaterials both name and resolvedName refer
// to the same member, so name must not be read after resolvedName has been assigned.
bool SeaWaterLevel::lookUpMaterial(const std::string& name, int& id, std::string& resolvedName) {
    TerrainMaterialManager* materials = TerrainMaterialManager::getInstance();
    const ref_ptr<TerrainMaterialConfig> config = materials ? materials->getTerrainMaterialConfig(name) : nullptr;
    if (!config) return false;
    id = config->getMaterialID();
    resolvedName = config->getMaterialName();
    return true;
}

void SeaWaterLevel::setShallowTerrainMaterial(const std::string& materialName) {
    int id = shallow_material_id_;
    // An unknown name changes neither the stored name nor the id.
    if (lookUpMaterial(materialName, id, shallow_material_name_)) setShallowWaterMaterialId(id);
}

void SeaWaterLevel::setDeepTerrainMaterial(const std::string& materialName) {
    int id = deep_material_id_;
    if (lookUpMaterial(materialName, id, deep_material_name_)) setDeepWaterMaterialId(id);
}

void SeaWaterLevel::resolveMaterials() {
    setDeepTerrainMaterial(deep_material_name_);
    setShallowTerrainMaterial(shallow_material_name_);
}

void SeaWaterLevel::setShallowWaterMaterialId(int id) {
    // The cached render material belongs to the old id, so it is dropped when the id changes and
    // fetched again on the next query; setting the same id keeps it.
    if (id != shallow_material_id_) shallow_material_ = nullptr;
    shallow_material_id_ = id;
}

void SeaWaterLevel::setDeepWaterMaterialId(int id) {
    if (id != deep_material_id_) deep_material_ = nullptr;
    deep_material_id_ = id;
}

// ---- trigger ----------------------------------------------------------------------------

void SeaWaterLevel::activateTrigger(float height) {
    use_trigger_ = true;
    trigger_height_ = height;
    SeaWaterTriggerDesc desc;
    desc.position[1] = height;
    std::copy(std::begin(kTriggerExtent), std::end(kTriggerExtent), desc.extent);
    desc.world = world_;
    desc.name = kTriggerName;
    desc.enabled = true;
    trigger_ = new SeaWaterTrigger(desc);
}

void SeaWaterLevel::disableTrigger() {
    use_trigger_ = false;
    trigger_ = nullptr;
}

// ---- materials ---------------------------------------------------------------------------

const ref_ptr<TerrainRenderMaterial>& SeaWaterLevel::getTerrainRenderMaterial(const Point3D& position) {
    AbstractTerrain* terrain = AbstractTerrain::current_terrain_;
    float height = 0.0f;
    // With no terrain, or no height at this point, the ground counts as 0 and the depth equals the
    // sea level.
    if (!terrain || !terrain->getHeight(position.x, position.z, height)) height = 0.0f;
    const bool deep = level_height_ - height > deep_material_depth_;
    ref_ptr<TerrainRenderMaterial>& cached = deep ? deep_material_ : shallow_material_;
    const int id = deep ? deep_material_id_ : shallow_material_id_;
    // An unknown id caches nothing, so the material is found once it is known.
    TerrainMaterialManager* materials = TerrainMaterialManager::getInstance();
    if (!cached && id >= 0 && materials) cached = materials->getDefaultRenderMaterial(id);
    return cached;
}

// Gives -1 when no material is known at the point.
int SeaWaterLevel::getTerrainRenderMaterialPhysicId(const Point3D& position) {
    const ref_ptr<TerrainRenderMaterial>& material = getTerrainRenderMaterial(position);
    return material ? material->getPhysicMaterialId() : -1;
}

ref_ptr<ManagedTexture2> SeaWaterLevel::getNormalTexture() const { return normal_texture_; }
ref_ptr<ManagedTexture2> SeaWaterLevel::getFoamTexture() const { return foam_texture_; }
ref_ptr<Texture> SeaWaterLevel::getCausticTexture() const { return caustic_texture_; }
