// The level's sea: a water plane at a fixed height that follows the camera,
// drawn by "SeaWaterLevelEffect", and the answer which terrain material lies
// under the water at a position. At most one sea is current; the terrain
// queries, the water techniques and the post-fog pass reach it only through
// `current`.
#pragma once

#include <string>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Physic/PhysicModel.h"
#include "Renderer/EffectParams.h"
#include "Scene/AbstractEntity.h"

class AbstractTerrain;
class GeoChunk;
class Settings;
class IndexBuffer;
class ManagedTexture2;
class Texture;
class TerrainRenderMaterial;
class VertexBuffer;

// The trigger description of the sea: a box at the water line.
struct SeaWaterTriggerDesc {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float extent[3] = {0.0f, 0.0f, 0.0f};
    matrix_t world;
    std::string name;
    bool enabled = true;
};

// Takes no part in the simulation: it has no actor, so it is never triggered.
class SeaWaterTrigger : public PhysicModel {
public:
    explicit SeaWaterTrigger(SeaWaterTriggerDesc desc);
    void OnTriggered(PhysicTrigger&) override {}
    const SeaWaterTriggerDesc& getDescription() const { return desc_; }

protected:
    ~SeaWaterTrigger() override;

private:
    SeaWaterTriggerDesc desc_;
};

class SeaWaterLevel : public AbstractEntity {
public:
    static constexpr int kGridHalf = 64;   // cells each way from the middle
    static constexpr int kGridSide = 131;  // vertices along one side
    static constexpr int kVertexCount = kGridSide * kGridSide;
    static constexpr int kIndexCount = 101376;  // 130 x 130 cells less the four corners, two triangles each
    static constexpr int kRenderJobs = 4;
    // The largest settings file read; a larger one is refused whole.
    static constexpr uint32_t kMaxSettingsFileBytes = 256 * 1024;
    // The terrain's heights are sampled this many times along its longer side for its dry ground, which
    // must stand this far above the waves' crests.
    static constexpr int kDrySamples = 256;
    static constexpr float kDryMargin = 1.0f;

    SeaWaterLevel();
    ENTITY_TYPE_OPERATIONS(SeaWaterLevel)
    void Init(const char* name) override;
    void RenderPrepass() override {}
    void Render() override {}
    void FrameMove(const FrameContext&) override {}
    void UpdateFromCamera(const AbstractCamera* camera) override;
    void FullRender() {}
    void initEffects() {}
    void renderQuery(int) {}

    // The sea of the level, the one made last that still exists, or none.
    static SeaWaterLevel* current() { return current_sea_water_level_; }

    // Keys absent from the file keep the values `Init` gave; a key with a
    // value of the wrong type, not finite, or a file name outside the media
    // folder is refused and logged. False when the file cannot be read.
    bool loadFromSettingsFile(const std::string& fileName);
    // The keys of a sea file already read.
    void applySettings(const Settings& file);
    void setNormalTexture(const std::string& fileName);
    void setFoamTexture(const std::string& fileName);
    void setCausticTexture(const std::string& fileName);
    void setShallowTerrainMaterial(const std::string& materialName);
    void setDeepTerrainMaterial(const std::string& materialName);

    void activateTrigger(float height);
    void disableTrigger();
    bool useTrigger() const { return use_trigger_; }
    const SeaWaterTrigger* getTrigger() const { return trigger_.get(); }

    // The deep material where the water is deeper than the deep material
    // depth, else the shallow one; empty while its material id is unknown.
    const ref_ptr<TerrainRenderMaterial>& getTerrainRenderMaterial(const Point3D& position);
    int getTerrainRenderMaterialPhysicId(const Point3D& position);

    float getLevelHeight() const { return level_height_; }
    void setLevelHeight(float height) { level_height_ = height; }
    float getTriggerHeight() const { return trigger_height_; }
    void setTriggerHeight(float height) { trigger_height_ = height; }
    const Point3D& getWaterColorDeep() const { return deep_colour_; }
    void setWaterColorDeep(const Point3D& colour) { deep_colour_ = colour; }
    const Point3D& getWaterColorShallow() const { return shallow_colour_; }
    void setWaterColorShallow(const Point3D& colour) { shallow_colour_ = colour; }
    float getDepthScale() const { return depth_scale_; }
    void setDepthScale(float v) { depth_scale_ = v; }
    float getDeepDepthScale() const { return deep_depth_scale_; }
    void setDeepDepthScale(float v) { deep_depth_scale_ = v; }
    float getTimerScale() const { return timer_scale_; }
    void setTimerScale(float v) { timer_scale_ = v; }
    float getUVScale() const { return uv_scale_; }
    void setUVScale(float v) { uv_scale_ = v; }
    float getHeightScale() const { return height_scale_; }
    void setHeightScale(float v) { height_scale_ = v; }
    float getDeepMaterialDepth() const { return deep_material_depth_; }
    void setDeepMaterialDepth(float v) { deep_material_depth_ = v; }
    int getShallowWaterMaterialId() const { return shallow_material_id_; }
    // A new id drops the material cached for the old one.
    void setShallowWaterMaterialId(int id);
    int getDeepWaterMaterialId() const { return deep_material_id_; }
    void setDeepWaterMaterialId(int id);
    const std::string& getShallowWaterMaterialName() const { return shallow_material_name_; }
    const std::string& getDeepWaterMaterialName() const { return deep_material_name_; }
    ref_ptr<ManagedTexture2> getNormalTexture() const;
    ref_ptr<ManagedTexture2> getFoamTexture() const;
    ref_ptr<Texture> getCausticTexture() const;
    std::string getNormalTextureFileName() const { return normal_file_; }
    std::string getFoamTextureFileName() const { return foam_file_; }
    std::string getCausticTextureFileName() const { return caustic_file_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isReflectionMapEnabled() const { return reflection_map_; }
    void setReflectionMapEnabled(bool on) { reflection_map_ = on; }

    const matrix_t& getWorldMatrix() const { return world_; }
    const EffectParams& getDrawParams() const { return params_; }
    const GeoChunk* getWaterChunk() const { return chunk_.get(); }
    // The mesh, filled by `Init` (vertex positions, then triangle indices). The cells come sector by sector
    // (sixteenths of the turn around the middle, by their centres: a view sees a few), and within a sector
    // ring by ring from the middle out, a cell's ring being the outermost ring of its corners, so that the rings
    // up to k are the first `firstIndexBeyondRing(k)` cells of all sectors together.
    static constexpr int kSectors = 16;
    static void buildVertexPositions(float extentX, float extentZ, std::vector<Point3D>& out);
    static void buildIndices(std::vector<uint16_t>& out);
    static int firstIndexBeyondRing(int ring) { return 24 * ring * ring; }
    // The rings a first index of `firstIndexBeyondRing` leaves out.
    static int ringsBefore(int firstIndex);
    // The sector of the cell spanning the vertex columns i - 1 and i and the rows j - 1 and j.
    static int sectorOfCell(int i, int j);
    // The index where ring `ring` (1 to kGridHalf + 1) of sector `sector` starts; ring kGridHalf + 2 gives the
    // sector's end.
    static int sectorRingStart(int sector, int ring);
    // [sector][ring]: the outline on the plane of the sector's cells from that ring out (1 to kGridHalf + 1), the
    // convex hull of their vertices' x and z about the grid's middle; empty for ring 0 and beyond the last.
    using SectorHulls = std::vector<std::vector<std::vector<Point3D>>>;
    static void buildSectorHulls(const std::vector<Point3D>& positions, const std::vector<uint16_t>& indices,
                                 SectorHulls& hulls);
    const SectorHulls& getSectorHulls() const { return sector_hulls_; }
    // How far the vertices of rings up to k reach from the middle along x and z.
    static void buildRingReach(const std::vector<Point3D>& positions, std::vector<float>& reachX,
                               std::vector<float>& reachZ);
    // The ground of the terrain, where it covers the plane with ground above the water (waves included)
    // everywhere: the plane under it is hidden. Empty without a terrain or where any ground lies lower.
    static AABB dryGroundOf(const AbstractTerrain& terrain, float waterTop);
    // The first index to draw: the rings around the camera that lie wholly over the dry ground are left out.
    int firstDrawnIndex(float cameraX, float cameraZ) const;
    const AABB& getDryGround() const { return dry_ground_; }

protected:
    ~SeaWaterLevel() override;

private:
    void BuildIndices();
    void BuildVertices(const Point3D& unused);
    void fillDrawParams();
    // Found again when the terrain, its bound or the water's top changes.
    void updateDryGround();
    // The id and name of a terrain material configuration, when the current
    // terrain knows the name.
    static bool lookUpMaterial(const std::string& name, int& id, std::string& resolvedName);
    void resolveMaterials();

    static inline SeaWaterLevel* current_sea_water_level_ = nullptr;

    ref_ptr<VertexBuffer> vertices_;
    ref_ptr<IndexBuffer> indices_;
    bool use_trigger_ = false;
    float trigger_height_ = 0.0f;
    float level_height_ = 0.0f;
    ref_ptr<GeoChunk> chunk_;
    matrix_t world_;
    EffectParams params_;
    ref_ptr<ManagedTexture2> normal_texture_;
    ref_ptr<ManagedTexture2> foam_texture_;
    ref_ptr<Texture> caustic_texture_;
    Point3D deep_colour_{0.0f, 0.0f, 0.0f};
    Point3D shallow_colour_{0.0f, 0.0f, 0.0f};
    float depth_scale_ = 0.0f;
    float deep_depth_scale_ = 0.0f;
    float timer_scale_ = 0.0f;
    float uv_scale_ = 0.0f;
    float height_scale_ = 0.0f;
    float deep_material_depth_ = 0.0f;
    std::string normal_file_;
    std::string foam_file_;
    std::string caustic_file_;
    float grid_extent_x_ = 800.0f;
    float grid_extent_z_ = 800.0f;
    int shallow_material_id_ = -1;
    std::string shallow_material_name_;
    int deep_material_id_ = -1;
    std::string deep_material_name_;
    ref_ptr<TerrainRenderMaterial> shallow_material_;
    ref_ptr<TerrainRenderMaterial> deep_material_;
    std::vector<matrix_t> job_matrices_;
    std::vector<float> ring_reach_x_;
    SectorHulls sector_hulls_;
    std::vector<float> ring_reach_z_;
    // The dry ground found for this terrain, its bound and the water's top.
    AABB dry_ground_;
    const AbstractTerrain* dry_terrain_ = nullptr;
    AABB dry_terrain_bound_;
    float dry_water_top_ = 0.0f;
    bool enabled_ = true;
    bool reflection_map_ = true;
    ref_ptr<SeaWaterTrigger> trigger_;
};
