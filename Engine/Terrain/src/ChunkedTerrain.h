// The engine's terrain: the level's height grid with a coarse panorama grid
// around it, the material and occlusion maps beside it, and the height,
// normal, colour, shadow and ray queries over them; the decal scenes come
// from the terrain base. The maps are kept as CPU copies; TerrainPhysicModel
// gives the physics its heights. The terrain owns its texture cache and meets
// the techniques' requests for it at the start of its frame.
#pragma once

#include <atomic>
#include <cfloat>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Graphics/AbstractHeightField.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/ManagedTexture2.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/TerrainMaterialManager.h"
#include "Graphics/TerrainTextureCacheRequests.h"
#include "Terrain/TerrainHeightGrid.h"
#include "Terrain/TerrainPhysicModel.h"
#include "Terrain/TerrainTextureCache.h"

class AbstractCamera;
class GlobalIlluminationObject;
class Effect;
class VertexDescription;

// One drawable piece of the ground: a quadtree node's box and its grid.
struct TerrainChunkMesh {
    AABB box;
    ref_ptr<GeoChunk> geometry;
    ref_ptr<VertexBuffer> vertices;
    ref_ptr<IndexBuffer> indices;
    // Raised towards 1 while the cached texture the chunk shows is new.
    float blend = 0.0f;
    // The material layers some vertex of the chunk (its skirt too) weighs above zero: bit k for weight byte k.
    uint32_t layers = 0;
    // The chunk's triangles lie in runs by the layers their three vertices weigh, each run drawn by a geometry of
    // its own over its range of the indices. A layer none of a triangle's vertices weighs adds nothing to its
    // pixels, so the blending techniques draw each run with the programs of its own layers: the ground under one
    // material samples one texture, even in a chunk that also holds a crossing of four.
    // A run's triangles lie in five parts, each starting at parts[p] of its list and the last ending at parts[5]:
    // the skirt below the west edge (least x), the south one (least z), the ground, the east and the north. A skirt
    // only shows where the neighbour across its edge is drawn at another level (the seam may open there); beside a
    // neighbour of its own level the edges meet vertex for vertex and the wall lies wholly under the ground, so the
    // view's colour pass draws the least span of parts that holds the ground and the skirts it needs.
    struct LayerRun {
        uint32_t layers = 0;
        ref_ptr<GeoChunk> geometry;
        uint32_t parts[6] = {};
    };
    // A chunk of one set of layers has one run, over the grid's own buffers.
    std::vector<LayerRun> runs;
    // The runs of several sets draw from copies of the grid's vertices, each run's lying together
    // (separateRunVertices); the whole chunk's draws keep to the grid's buffers.
    ref_ptr<VertexBuffer> run_vertices;
    ref_ptr<IndexBuffer> run_indices;
    // The ground's lowest and highest vertex over each of kCells x kCells squares of the grid (row by z, then x):
    // the ground drawn over a square lies between them, and all below the lowest is hidden under it.
    static constexpr int kCells = 4;
    float cell_low[kCells * kCells] = {};
    float cell_high[kCells * kCells] = {};
};

// What a view cannot see of the ground: a coarse picture, from the eye, of how near it the solid earth below the
// drawn ground begins. A ray that goes below the ground has crossed it (or a skirt) nearer the eye, where the depth
// test keeps that surface, so a chunk whose box lies wholly beyond such earth adds nothing to the picture. Every
// value is on the safe side: the earth is taken as columns below a square's lowest vertex, each face of them as
// far as its farthest corner, over the cells of the picture it covers whole; a box is hidden only when all of it
// is in front of the eye and inside the picture, and every cell it may cover holds nearer earth.
class GroundOcclusion {
public:
    static constexpr int kWidth = 128;
    static constexpr int kHeight = 72;
    // Depths nearer than this (metres along the view) are not projected.
    static constexpr float kNear = 0.25f;
    // The view: the eye, unit axes sideways, up and ahead, and the half-extents of the picture as tangents.
    void begin(const Point3D& eye, const Point3D& side, const Point3D& up, const Point3D& ahead, float tanHalfWidth,
               float tanHalfHeight);
    // The earth below `top` over the rectangle [x0, x1] x [z0, z1] down to `floor` (not above `top`).
    void addColumn(float x0, float z0, float x1, float z1, float top, float floor);
    // True when every point of `box` in the picture lies beyond the earth added (none may lie behind the eye).
    bool hides(const AABB& box) const;
    // How many cells of the picture hold earth.
    int coveredCells() const;

private:
    bool project(const Point3D& p, float& x, float& y, float& depth) const;
    void addFace(const Point3D& a, const Point3D& b, const Point3D& c, const Point3D& d);
    Point3D eye_, side_, up_, ahead_;
    float scale_x_ = 1.0f, scale_y_ = 1.0f;
    std::vector<float> depth_;
};

// A run of a triangle list: the indices from `first` up to `end` and the layers its triangles' vertices weigh.
struct TriangleLayerRun {
    uint32_t layers = 0;
    uint32_t first = 0;
    uint32_t end = 0;
};
// Reorders the triangles of `indices` so that those whose three vertices weigh the same layers (`vertexLayers`,
// a mask per vertex) lie together, in their order within a set; the runs in ascending order of their set. A set
// of fewer than `minTriangles` triangles is drawn with the smallest larger set holding its layers, or with the
// union of all the sets.
std::vector<TriangleLayerRun> groupTrianglesByLayers(std::vector<uint16_t>& indices,
                                                     const std::vector<uint8_t>& vertexLayers,
                                                     uint32_t minTriangles = 0);
// Gives each run vertices of its own, so that its indexed draw, which shades every vertex between its smallest
// and largest index, shades only those its triangles use. The vertices each run of `indices` names are numbered
// anew, in ascending order of the vertex they copy and after the runs before it; the run's triangles, named by
// those numbers, go to `runIndices`, where the run's range now lies. Gives the vertex each number copies.
// The nodes, each raised to its nearest ancestor (itself included) whose chunk's grid cell (its side over the
// chunk's kChunkSide - 1 cells) is at least `finestCell` wide, each once in ascending order: a selection that
// covers the ground once still does. The rest as they are for a cell that is not positive and finite.
std::vector<uint32_t> coarsenChunkNodes(const std::vector<uint32_t>& nodes, float finestCell);
// The skirts a chunk draws in the view's colour pass: bit e (0 west, 1 south, 2 east, 3 north) where the node
// across edge e at the chunk's own level is not among `drawn` (ascending node numbers) or lies off the quadtree.
uint32_t chunkSkirtEdges(uint32_t node, const std::vector<uint32_t>& drawn);
// The skirts of a chunk over `box` (in x and z) that an eye at `eye` sees the front of, bits as chunkSkirtEdges
// gives them: those whose edge the eye lies beyond. A skirt faces out of its chunk, and the colour passes turn
// away the faces they see from behind.
uint32_t chunkFacingSkirts(const AABB& box, const Point3D& eye);
// The part of a chunk's run that draws the ground and the skirts of `edges` (LayerRun::parts), as index bounds.
void chunkRunSpan(const uint32_t parts[6], uint32_t edges, uint32_t& first, uint32_t& end);
std::vector<uint16_t> separateRunVertices(const std::vector<uint16_t>& indices, std::vector<TriangleLayerRun>& runs,
                                          std::vector<uint16_t>& runIndices);

class ChunkedTerrain : public AbstractTerrain, public TerrainTextureCacheRequests {
public:
    static constexpr uint32_t kDefaultSide = 2049;
    static constexpr float kDefaultSpacing = 4.0f;
    static constexpr uint32_t kPanoramaSide = 513;
    static constexpr float kPanoramaSpacing = 8.0f;
    static constexpr int kMaterialBytes = 4;
    static constexpr int kNormalBytes = 4;
    // Byte of a normal-map texel: normal z, occlusion, normal x, shadow.
    static constexpr int kOcclusionByte = 1;
    static constexpr int kShadowByte = 3;
    static constexpr int kShadowHours = 25;
    // The scene stage the terrain is drawn in.
    static constexpr int kRenderStage = 4;
    // With a texture cache the decals are baked by the cache's jobs narrower than this, seen from this much farther.
    static constexpr float kCacheJobDecalWidth = 512.0f;
    static constexpr float kCachedDecalReach = 10000.0f;

    ChunkedTerrain();
    ENTITY_TYPE_OPERATIONS(ChunkedTerrain)
    // Creates the grids and becomes the current terrain.
    void Init(const char* name) override;
    void Render() override {}
    void FrameMoveNoPhysic(const FrameContext& frame) override;

    bool isInitialized() const { return initialized_; }
    // Whether a height grid was loaded; the flat grid `Init` makes is not drawn.
    bool hasLoadedHeights() const { return heights_loaded_; }
    static constexpr int kMaxRenderMaterials = 6;

    // The material configuration of the level: the slope-blended and
    // material-map materials; false, logged, when neither it nor
    // "default_terrain" is known, leaving the materials as they were.
    bool setMaterialFile(const std::string& path) override;
    std::string getMaterialName() const override { return material_name_; }
    int getNumMaterials() const { return static_cast<int>(render_materials_.size()); }
    const std::vector<ref_ptr<TerrainRenderMaterial>>& getAllRenderMaterials() const { return render_materials_; }
    ref_ptr<TerrainRenderMaterial> getMaterial(int index) const override;
    // The decal material where a decal rules, else the heaviest material.
    ref_ptr<TerrainRenderMaterial> getMaterial(const Point3D& position) override;
    ref_ptr<TerrainRenderMaterial> getRenderMaterialAt(const Point3D& position) override {
        return getMaterial(position);
    }
    // One weight per render material: the slope blend of the first two,
    // then each material-map material over the earlier ones by its channel.
    void getMaterialPercentage(const Point3D& position, float* weights) const;
    int getMaterialPhysicID(const Point3D& position) override;
    // The material-map texel under a point as (red, green, blue, alpha), 0 to 255.
    bool getMaterialMapValue(float x, float z, float out[4]) const;
    // The material-map channel of each render material (0 red .. 3 alpha),
    // -1 for the two slope-blended ones.
    int32_t getMaterialChannel(int index) const {
        return index >= 0 && static_cast<size_t>(index) < render_channels_.size()
                   ? render_channels_[static_cast<size_t>(index)]
                   : -1;
    }
    // For tests and tools that build the materials by hand: one channel per material.
    void setRenderMaterials(std::vector<ref_ptr<TerrainRenderMaterial>> materials, std::vector<int32_t> channels) {
        render_materials_ = std::move(materials);
        render_channels_ = std::move(channels);
        render_channels_.resize(render_materials_.size(), -1);
    }
    // Edits through this reference reach the material-map texture at its next use.
    std::vector<uint8_t>& materialMapData() {
        material_map_texture_stale_.store(true);
        return material_map_data_;
    }
    // The material map as a texture, one texel a cell in the copy's four bytes,
    // made again on first use after the map changed; none without a renderer
    // or a material map.
    ManagedTexture2* getMaterialMap() const override;
    AbstractHeightField* getHeightField() override { return height_field_.get(); }
    AbstractHeightField* getPanoramaHeightField() { return panorama_height_field_.get(); }

    bool loadTerrainFromFile(const std::string& path, const std::string& panoramaPath,
                             const std::string& occlusionMapName, float vertexSpacing, bool deleteMaps,
                             bool withoutPhysics) override;
    bool loadTerrainFromData(const float* samples, uint32_t side, float vertexSpacing, bool deleteMaps);
    bool saveTerrainToFile(const std::string& path, const std::string& panoramaPath);

    // Material maps of 1 to 4 bytes a texel; narrower texels are widened to
    // four bytes with the missing channels 0. Other sizes are refused, logged.
    bool loadMaterialMap(const std::string& path) override;
    bool saveMaterialMap(const std::string& path);
    const std::vector<uint8_t>& getMaterialMapData() const { return material_map_data_; }
    // The 4096 x 4096 detail weights (4 bytes a texel) and the 1024 x 1024
    // detail indices (2 bytes a texel) beside them, only while the detail map
    // is switched on; files of whole 16 MiB (weights) or 1 MiB (indices)
    // parts up to the map's size fill the map from its start.
    static constexpr uint32_t kDetailSide = 4096;
    static constexpr uint32_t kDetailIndexSide = 1024;
    void enableDetailMaterialMap(bool enabled) override;
    bool loadDetailMaterialMap(const std::string& path);
    bool saveDetailMaterialMap(const std::string& path);
    const std::vector<uint8_t>& getDetailMaterialMapData() const { return detail_material_map_data_; }
    const std::vector<uint16_t>& getDetailMaterialIndexData() const { return detail_material_index_data_; }
    static std::string detailIndexName(const std::string& path);
    void loadOcclusionMap(const std::string& path) override;
    void saveOcclusionMap(const std::string& path) override;
    void deleteShadowmaps() override;
    void deleteOcclusionmap() override;
    const std::vector<uint8_t>& getNormalMapData() const { return normal_map_data_; }
    // The caller may write through the bytes it gets: the normal-map texture is made again at its next use.
    bool getNormalMapBytes(uint8_t*& data, int& width, int& height) override;
    // The maps as textures for the techniques, each made from its CPU copy on first use after the copy changed;
    // none without a renderer or the copy. The normal map holds one texel a grid cell (normal z, occlusion,
    // normal x, shadow); the detail maps exist only while the detail map is switched on.
    ref_ptr<Texture> getNormalMap() const override;
    ManagedTexture2* getDetailMaterialMap() const;
    ManagedTexture2* getDetailMaterialIndexMap() const;
    // The base colour texture, from the file of a "media:/" path; false, logged, when it does not load, and the
    // base map is then what it was.
    bool loadBaseTexture(const std::string& path);
    ManagedTexture2* getBaseMap() const { return base_map_.get(); }
    // Normals of every cell's vertex (bytes 0 and 2), the occlusion of the
    // occlusion file (byte 1) and the sun shadow toward the environment's
    // sun (byte 3).
    void recreateNormalMap() override;
    // The normal bytes of the cells [x0, x1) x [z0, z1), clamped to the map.
    void updatePartialNormalMap(int x0, int z0, int x1, int z1);
    // After the heights of a world rectangle changed: its normals, two cells
    // around.
    void updateNormalMapsAndChunks(float x0, float z0, float x1, float z1) override;
    void updateHeightScale(float factor) override;
    // The terrain's collision, made from its heights whenever they change while a physics scene exists.
    void updatePhysicActorFromHeights() override { rebuildPhysicModel(); }
    TerrainPhysicModel* getPhysicModel() const { return physic_model_.get(); }
    void flipHorizontalVerticalRotate90();

    // Chunks: vertices per side of a chunk's grid, and the screen-space
    // threshold below which a node is drawn whole.
    static constexpr int kChunkSide = 17;
    // A sun cascade draws no chunk whose grid cell spans fewer of its texels than this: finer triangles would add
    // work a texel at a time (each block of texels is visited once for every triangle over it) and no shape the
    // cascade's texels can hold; the coarser ground stands back by its own step.
    static constexpr float kShadowCellTexels = 16.0f;
    static constexpr float kDefaultThreshold = 1.625f;
    static constexpr int kChunkVertexBytes = 36;
    // Fewer triangles of one set of layers than this are drawn with a larger run that holds their layers.
    static constexpr uint32_t kMinRunTriangles = 32;
    static const VertexDescription& chunkVertexDescription();
    void setThreshold(float threshold) { threshold_ = threshold; }
    float getThreshold() const { return threshold_; }
    // Selects the chunks for the camera, draws the visible decals and hands
    // every chunk in the view to the terrain effect.
    void UpdateFromCamera(const AbstractCamera* camera) override;
    void RenderPrepass() override;
    const std::vector<uint32_t>& getDrawnNodes() const { return drawn_nodes_; }
    // The chunk of a node, built from the grid on first use; none without a renderer.
    const TerrainChunkMesh* getChunk(uint32_t node);
    // How far a chunk of this grid step hangs its skirt below its edge, and its box with the skirt in it.
    float skirtDrop(float step) const;
    AABB withSkirt(const TerrainChunkMesh& chunk) const;
    // The ground a chunk vertex stands on: the height grid over its square (edges included), the panorama grid
    // around it (clamped to its square), 0 without either.
    void chunkGround(float x, float z, float& height, Point3D& normal) const;
    // Chunks handed to the terrain effect in the current frame: the main
    // passes (before the scene and the environment pass) and the others.
    static inline int visible_chunk_count_[2] = {0, 0};
    static bool isMainPass(int pass) { return pass == 0 || pass == 1 || pass == 7; }
    Effect* getBaseEffect() const { return base_effect_; }
    void setBaseEffect(Effect* effect) { base_effect_ = effect; }

    // The texture cache, its slots made and freed only here, on the main
    // thread, when the techniques asked for it. While making is not allowed
    // make requests are dropped, so the ground is drawn by its material blend
    // alone; it is allowed by default.
    // The rectangle of a chunk the cache has no texture for: the whole terrain.
    static constexpr float kWholeTerrainOrigin = -2048.0f;
    static constexpr float kWholeTerrainExtent = 4096.0f;
    TerrainTextureCache* getTextureCache() const { return texture_cache_.get(); }
    void allowTextureCache(bool allowed) { texture_cache_allowed_ = allowed; }
    bool isTextureCacheAllowed() const { return texture_cache_allowed_; }
    // Switches shared by every terrain. Off, the level-of-detail update keeps the chunks the last camera update
    // chose (to look at them from elsewhere).
    static inline bool lodUpdateEnabled = true;
    // Draws the cache's slots around the viewport-0 camera every frame.
    static inline bool debugRenderCacheStructure = false;
    // Draws each chunk's box as it is handed to the terrain effect: red in the main passes, green in the colour
    // pass, blue in the others.
    static inline bool debugDrawChunkBounds = false;
    // Off, the main passes draw the chunks the view's earth hides too (GroundOcclusion).
    static inline bool occlusionCullingEnabled = true;
    // The chunks in view the last colour pass left out as hidden, nearest first.
    const std::vector<uint32_t>& getHiddenNodes() const { return hidden_nodes_; }
    void updateTerrainDetailTexture(const AABB& box) override;

    // The quadtree depth of the frame (7 without a texture cache) and the
    // node count of a full quadtree of that depth.
    // The chunks' own depth; the cache's nodes go deeper.
    static constexpr int kChunkLevelCount = 7;
    static constexpr int kCacheLevelCount = 11;
    static inline int lodLevelCount = kChunkLevelCount;
    static inline uint32_t lodNodeCount = 5461;
    static uint32_t fullQuadtreeNodeCount(int depth);
    // Byte `channel` of the normal-map texel under a point.
    bool getOcclusionMapValue(float x, float z, int channel, uint8_t& value) const;

    void worldToMap(float x, float z, int& mapX, int& mapZ) override;
    void mapToWorld(int mapX, int mapZ, float& x, float& z) override;
    // Inline for the points inside the grid's cells, the common case; the others in heightOffCells.
    bool getHeight(float x, float z, float& height) const final {
        // The grid is there exactly when the terrain is initialised (Init makes it, and nothing takes it away),
        // so one test stands for both.
        if (!height_field_) [[unlikely]]
            return false;
        if (height_field_->heightInCells(x, z, height)) [[likely]]
            return true;
        return heightOffCells(*height_field_, x, z, height);
    }
    bool getHeight(float x, float z, float& height, Point3D& normal) override;
    bool getHeightPCF(float x, float z, float& height) override;
    bool getLODHeight(float x, float z, float& height) override { return getHeight(x, z, height); }
    bool getSurfaceHeight(float x, float z, float& height, float& second, float& third);
    bool getNormal(float x, float z, Point3D& normal) const override;
    bool getNormalSmooth(float x, float z, Point3D& normal) const override;
    // The ground colour by slope between the configuration's three colours
    // (unset colours black, an unset threshold blends nothing).
    bool getColor(float x, float z, Point3D& colour) const;
    // The colour lit by the environment's sun (with the terrain's shadow) and ambient light.
    bool getColorShaded(const Point3D& base, float x, float z, Point3D& colour);
    bool getColorShaded(float x, float z, Point3D& colour);
    // The three colours and two slope thresholds getColor blends with.
    void setColorBlend(const Point3D colours[3], float lowSlope, float highSlope);
    float getShadow(const Point3D& position, const Point3D& direction, bool precise) const override;
    float getShadow(const Point3D& position) const;
    bool raycast(const Ray& ray, bool precise, Point3D& hit) const override;
    // Sky visibility from a horizon scan in four directions, the sun shadow
    // and the direct light at the object's position.
    void getGlobalIllumination(GlobalIlluminationObject* object) const;
    // The 2n x 2n vertices around a point, relative to the grid centre, row
    // after row; entries outside the grid are left as they were.
    bool getTerrainSection(float x, float z, int n, Point3D* points) const;
    // The exact triangle test over the cells the ray's ground track crosses, in the order it crosses them;
    // the first hit.
    bool intersectRay(const Ray& ray, Point3D& hit) override;
    // Every triangle of the cell rectangle [x0, x1) x [z0, z1) (clamped);
    // the nearest hit to the ray's origin.
    bool intersectCellTriangles(const Ray& ray, int x0, int z0, int x1, int z1, Point3D& hit) const;

protected:
    ~ChunkedTerrain() override;

private:
    void rebuildPhysicModel();
    // After new heights came in: the bound of a field halfWidth by halfDepth about the origin, and the material,
    // normal and chunk data and the physics model made again (the shadow and occlusion maps too, if asked).
    void startOnNewHeights(float halfWidth, float halfDepth, bool deleteMaps);
    // What the ray casts read of the grid for a cell's corners: the plain array when the grid keeps one.
    struct CellReader {
        explicit CellReader(const AbstractHeightField& f);
        const AbstractHeightField& field;
        const float* samples;
        size_t width;
        float spacing, left, top, centreX, centreZ;
    };
    // Both triangles of cell (i, j): true when one is hit nearer than best, which then holds its squared distance.
    static bool cellHit(const CellReader& cells, const Ray& ray, int i, int j, float& best, Point3D& hit);
    // raycast's precise form from the origin's local position: intersectRay's walk over the cells from the
    // origin's, after the rays that start under the ground or go straight up or down.
    bool marchPrecise(const Ray& ray, float lx, float lz, Point3D& hit) const;
    // The cells a ray of unit direction crosses from cell (i, j), where it is at ray parameter `from`, in order, up
    // to the grid's edge or the parameter `end`; nextX and nextZ are the parameters of the first column and row
    // boundaries. The first cell with a triangle hit gives the hit. With kAboveSkipped, cells the ray passes
    // wholly above `highest` are not tested, and a ray rising there ends the walk.
    template <bool kAboveSkipped>
    bool walkCells(const Ray& ray, int i, int j, float from, float nextX, float nextZ, float end, float highest,
                   Point3D& hit) const;
    // getHeight's rare case, out of line: off the grid, or on its last column or row.
    [[gnu::noinline]] static bool heightOffCells(const TerrainHeightGrid& f, float x, float z, float& height);
    void releasePhysicModel();
    ref_ptr<TerrainPhysicModel> physic_model_;
    // Local position of a world point; false outside [0, (W - 1) s) (or the
    // closed range when inclusive).
    bool toLocal(float x, float z, float& lx, float& lz, bool inclusive) const;
    uint32_t cellCount() const;
    void resetNormalMap();

    bool initialized_ = false;
    bool heights_loaded_ = false;
    Effect* base_effect_ = nullptr;
    Effect* shadow_blur_effect_ = nullptr;
    Effect* decal_effect_ = nullptr;
    float threshold_ = kDefaultThreshold;
    std::map<uint32_t, TerrainChunkMesh> chunks_;
    std::vector<uint32_t> drawn_nodes_;
    // The visible chunks of the pass being submitted with their squared distances from the eye, kept between
    // passes so that a frame sorts them without allocating.
    std::vector<std::pair<float, uint32_t>> drawn_order_;
    // The nodes of drawn_order_ in ascending order, for the skirts' neighbour look-ups.
    std::vector<uint32_t> drawn_sorted_;
    // The eye of the pass being submitted.
    Point3D drawn_eye_;
    // Starts occlusion_ for `camera`, the earth's floor below every chunk of drawn_order_; false, nothing done,
    // where the eye stands below the ground it is over.
    bool buildOcclusion(const AbstractCamera& camera);
    // Adds the earth below a chunk's squares to occlusion_.
    void addChunkEarth(const TerrainChunkMesh& chunk);
    // Whether occlusion_ hides all of a chunk, its skirts too.
    bool hiddenChunk(const TerrainChunkMesh& chunk) const;
    // The view's picture of the earth its drawn chunks stand on (GroundOcclusion), and the chunks it hid last.
    GroundOcclusion occlusion_;
    float occlusion_floor_ = 0.0f;
    std::vector<uint32_t> hidden_nodes_;
    // The decals of the last pass that refilled the list, drawn again in pass 5.
    std::vector<DecalObject*> visible_decals_;
    // Whether the list is the one the colour job of the cache job being played filled, which its height job
    // draws again; any other pass empties it, so no pass draws decals removed since.
    bool visible_decals_of_cache_job_ = false;
    // Whether this pass submits the decals: the main passes without a texture cache, the cache's small jobs with
    // one (the decals are baked into the cached ground then, not drawn again over it).
    bool submitsDecals(int pass) const;
    void createDrawCommand(uint32_t node, TerrainChunkMesh& chunk);
    // The cache's textures for a chunk in the main passes, or the whole-terrain fallback.
    void setCachedTextures(uint32_t node, TerrainChunkMesh& chunk, EffectParams& params);
    void meetTextureCacheRequests();
    ref_ptr<TerrainTextureCache> texture_cache_;
    bool texture_cache_allowed_ = true;
    void drawDecals(const AbstractCamera& camera, int pass);
    std::string material_name_;
    std::unique_ptr<TerrainMaterialManager> own_material_manager_;
    std::vector<ref_ptr<TerrainRenderMaterial>> render_materials_;
    std::vector<int32_t> render_channels_;
    // Always the plain array: the height and ray queries read it directly.
    std::unique_ptr<TerrainHeightGrid> height_field_;
    std::unique_ptr<AbstractHeightField> panorama_height_field_;
    std::vector<uint8_t> material_map_data_;
    mutable ref_ptr<ManagedTexture2> material_map_texture_;
    mutable std::atomic<bool> material_map_texture_stale_{true};
    std::vector<uint8_t> normal_map_data_;
    mutable ref_ptr<Texture2> normal_map_;
    mutable std::atomic<bool> normal_map_stale_{true};
    ref_ptr<ManagedTexture2> base_map_;
    std::vector<uint8_t> detail_material_map_data_;
    std::vector<uint16_t> detail_material_index_data_;
    mutable ref_ptr<ManagedTexture2> detail_material_map_;
    mutable ref_ptr<ManagedTexture2> detail_material_index_map_;
    mutable std::atomic<bool> detail_maps_stale_{true};
    void createDetailMaterialMap();
    // Filled from the material configuration; FLT_MAX where unset.
    Point3D blend_colours_[3] = {Point3D(FLT_MAX, FLT_MAX, FLT_MAX), Point3D(FLT_MAX, FLT_MAX, FLT_MAX),
                                 Point3D(FLT_MAX, FLT_MAX, FLT_MAX)};
    float blend_slopes_[2] = {FLT_MAX, FLT_MAX};
};
