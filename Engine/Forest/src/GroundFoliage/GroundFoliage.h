// The grass and small plants on the ground: a square grid of cells over the
// level, each holding the billboards of its plants (four 12-byte vertices a
// plant) in one vertex buffer. Plants are placed at random over the terrain
// and baked, or read from a foliage file; streamed files keep only their
// directory in memory and read a cell's vertices when the camera comes near.
// Distance thins a cell by drawing a prefix of its plants.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <typeinfo>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/EffectParams.h"
#include "Renderer/Texture.h"
#include "Renderer/VertexBuffer.h"
#include "Scene/AbstractEntity.h"

class AbstractCamera;
class ByteReader;
class ByteWriter;
class Effect;
class IOFileHandleType;
class VertexDescription;

// One plant kind: its size at scale 1 and its rectangle in the atlas (0..1).
struct FoliageType {
    float width = 0.0f;
    float height = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    float u_size = 0.0f;
    float v_size = 0.0f;
};

// One plant before it is baked into a vertex buffer.
class FoliageInstance {
public:
    static constexpr float MAX_BILLBOARD_SIZE = 10.0f;
    static constexpr float MAX_POSITION_XZ = 2048.0f;
    static constexpr float MAX_POSITION_Y = 512.0f;
    static constexpr int kVerticesPerPlant = 4;
    static constexpr int kVertexBytes = 12;
    static constexpr int kPlantBytes = kVerticesPerPlant * kVertexBytes;

    FoliageInstance(int32_t type, const Point3D& position, const Point4D& colour, float scale, bool flipped)
        : type_(type), colour_(colour), position_(position), scale_(scale), flipped_(flipped) {}

    float getScale() const { return scale_; }
    int32_t getType() const { return type_; }
    const Point3D& getPosition() const { return position_; }
    const Point4D& getColour() const { return colour_; }
    void setColour(const Point4D& colour) { colour_ = colour; }
    bool isFlipped() const { return flipped_; }

    // Whether a position fits the 16-bit vertex coordinates.
    static bool isInQuantisedRange(const Point3D& position);
    // Writes the plant's four vertices at vertex `first` of the locked memory.
    void FillVertexBufferObject(uint8_t* vertices, int first, const std::vector<FoliageType>& types) const;
    // 5:5:5 light, each channel clamped to 0..1.
    static uint16_t bakeLighting(float r, float g, float b);
    static void unbakeLighting(uint16_t packed, float& r, float& g, float& b);

private:
    int32_t type_;
    Point4D colour_;
    Point3D position_;
    float scale_;
    bool flipped_;
};

struct FoliageCell {
    enum State : int32_t { NOT_LOADED = 0, LOADING = 1, READY = 2, READY_UNSEEN = 3 };

    // The validity flag of the stored bounds, kept as the file gives it.
    bool bounds_valid_ = false;
    AABB bounds_;
    ref_ptr<VertexBuffer> vertex_buffer_;
    std::vector<FoliageInstance> instances_;
    float fade_ = 0.0f;
    int32_t state_ = NOT_LOADED;
    // Absolute offset of the cell's vertices in a streamed file.
    int32_t data_offset_ = 0;
    int32_t plant_count_ = 0;
};

class GroundFoliage : public AbstractEntity {
public:
    static constexpr const char* kTypeName = "GroundFoliage";
    static constexpr int32_t kRenderStage = 11;
    static constexpr float kDefaultFadeStart = 110.0f;
    static constexpr float kDefaultFadeRange = 80.0f;
    static constexpr int32_t kMaxPlantsPerCell = 40000;
    // Cells per side a file may declare; beyond it the grid alone would take
    // more memory than any level needs.
    static constexpr int32_t kMaxCellsPerSide = 512;
    static constexpr uint32_t kStreamingReserve = 8388608;
    static constexpr int32_t kStreamVersion = 4;
    static constexpr int32_t kDataVersion = 2;
    static constexpr int32_t kTrailingValue = 123456;
    static constexpr const char* kFileType = "FOLIAGEBUFFER";
    static constexpr const char* kDefaultAtlas = "media:/Plants/plant_atlas.png";

    GroundFoliage();
    ~GroundFoliage() override;

    AbstractEntity* Clone() override { return new GroundFoliage(); }
    const char* GetType() override { return kTypeName; }
    bool compareType(const std::type_info& type) override { return type == typeid(GroundFoliage); }
    void Init(const char*) override {}
    void Render() override;
    void RenderDepth() override {}
    // Unloads streamed cells that were not seen since the last frame.
    void FrameMove(const FrameContext& frame) override;
    // Requests streamed cells near the view, then culls and fades the cells.
    void UpdateFromCamera(const AbstractCamera* camera) override;

    // False, logged, with no grid, when W is not positive, above
    // kMaxCellsPerSide, or S is below W.
    bool buildStructur(int32_t cellsPerSide, int32_t worldSize);
    void addFoliageType(const FoliageType& type) { types_.push_back(type); }
    void clearFoliageTypes() { types_.clear(); }
    const std::vector<FoliageType>& getFoliageTypes() const { return types_; }
    // Random placement over the current terrain (below); false when the type
    // is unknown, there are no cells, or the area leaves the range the
    // vertices can hold (logged).
    bool generateFoliage(int32_t type, const AABB& area, float density, float maxScale, float minScale, float maxSlope,
                         float minSlope, float maxHeight, float minHeight, const Point4D& colour);
    // Bakes every cell's instances; the instances are dropped when asked.
    void buildBuffer(bool clearInstances);
    void buildIndividualCell(FoliageCell* cell);
    void clearBuildContainer();
    void setLod(float fadeStart, float fadeRange) {
        fade_start_ = fadeStart;
        fade_range_ = fadeRange;
    }
    float getFadeStart() const { return fade_start_; }
    float getFadeRange() const { return fade_range_; }

    int getNumUsedVBBytes() const;
    int getNumPlants() const;
    FoliageCell* getCellFromPos(const Point3D& position);
    void getCellCoordFromPos(const Point3D& position, int32_t& cx, int32_t& cz) const;
    FoliageCell* getFoliageCell() { return cells_.empty() ? nullptr : cells_.data(); }
    FoliageCell* getCell(int32_t cx, int32_t cz);
    bool hasCellStructur() const { return !cells_.empty(); }
    int32_t getCellsPerSide() const { return cells_per_side_; }
    int32_t getWorldSize() const { return world_size_; }
    int32_t getCellSize() const { return cell_size_; }
    const std::vector<int32_t>& getVisibleCells() const { return visible_cells_; }
    const std::list<FoliageCell*>& getStreamedCells() const { return streamed_cells_; }

    ref_ptr<Texture> getFoliageTexture() const { return foliage_texture_; }
    void setFoliageTexture(const ref_ptr<Texture>& texture) { foliage_texture_ = texture; }
    const std::string& getAtlasPath() const { return atlas_path_; }

    // Null for more than kMaxPlantsPerCell plants, without a renderer, or
    // when the buffer cannot be allocated.
    static ref_ptr<VertexBuffer> createFoliageVertexbuffer(int32_t plants);
    static const VertexDescription& vertexDescription();

    // Files (versions 0 to 4 read, 4 written; 2 as a big-endian buffer).
    bool loadFoliageFromFile(const std::string& path);
    bool saveFoliageToFile(const std::string& path);
    bool getBufferDataV2(ByteWriter& writer);
    bool getBufferDataVX(ByteWriter& writer);
    bool buildFoliageFromDataV2(ByteReader& reader);
    bool buildFoliageFromStreamVX(uint32_t version);
    uint32_t getFileVersion() const { return file_version_; }
    bool hasOpenFile() const { return file_ != nullptr; }

    // Streaming of cells of an open version 3 or 4 file.
    void streamInAllCells();
    void streamInCellBlocking(FoliageCell* cell);
    void streamInCellNonBlocking(FoliageCell* cell);

    // Rewrites the baked light of every loaded plant from the terrain's
    // normal map (shadow and occlusion), its normal and the sun.
    void buildLightingOnBuffer();
    // Darkens the terrain's occlusion under plants at least minimumHeight / 10
    // of the largest billboard tall, by strength.
    void burnOcclusionToTerrain(float strength, float minimumHeight);

    // The (cell index, vertex count) pairs a Render would draw now.
    std::vector<std::pair<int32_t, int32_t>> collectDraws() const;

private:
    void freeCells();
    void closeFile();
    // Waits for the streamers in flight, so that no cell or file handle is
    // changed under one.
    static void finishStreaming();
    void loadAtlas(const std::string& path);
    bool bakeCell(FoliageCell& cell);
    void writeAtlasPath(ByteWriter& writer) const;

    int32_t cells_per_side_ = 0;
    int32_t world_size_ = 0;
    int32_t cell_size_ = 0;
    float fade_start_ = kDefaultFadeStart;
    float fade_range_ = kDefaultFadeRange;
    std::vector<FoliageType> types_;
    std::vector<FoliageCell> cells_;
    std::vector<int32_t> visible_cells_;
    Effect* effect_ = nullptr;
    ref_ptr<Texture> foliage_texture_;
    std::string atlas_path_ = kDefaultAtlas;
    IOFileHandleType* file_ = nullptr;
    uint32_t file_version_ = 0;
    std::string file_name_;
    EffectParams effect_params_;
    std::list<FoliageCell*> streamed_cells_;
};
