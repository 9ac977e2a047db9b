// Bakes static lighting by casting rays against the terrain and two triangle
// trees of the mesh scene: ambient occlusion with one bounce of sunlight and
// sun visibility for the vertices of static instances, the same values at
// single points, and the terrain's occlusion and shadow maps. One cooker per
// process; it is used from the thread that loads or edits the level and
// takes no locks.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Intersection.h"
#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"

class AbstractHeightField;
class ByteReader;
class IlluminationBound;
class M3DBoundNodeTriangleClass;
class M3DInstance;
class M3DMesh;

// One stored light buffer: an instance's pose hash, its vertex count and the
// four bytes per vertex.
struct M3DLightingSceneBufferEntry {
    uint32_t pose_hash = 0;
    int32_t num_vertices = 0;
    int32_t num_bytes = 0;
    const uint8_t* data = nullptr;
    bool owns_data = false;
};

// The light buffers of a scene as the light-buffer file holds them.
struct M3DLightingSceneBuffers {
    std::vector<M3DLightingSceneBufferEntry> entries;
    ~M3DLightingSceneBuffers();
    void clear();
};

class LightingCooker {
public:
    enum LightingQuality { LQ_LOW = 0, LQ_MEDIUM = 1, LQ_HIGH = 2 };

    struct QualitySettings {
        bool smooth_shadows = true;
        float terrain_step_factor = 0.2f;
        float terrain_sample_spacing = 2.0f;
        bool asset_shadows = true;
        float asset_sample_spacing = 1.0f;
        bool no_back_faces = false;
        float ray_start_offset = 0.0f;
    };

    // Text, step, step count, fraction of the step; false cancels the bake.
    using ProgressReport = bool (*)(const char* text, int32_t step, int32_t steps, float fraction);
    // Seconds on a steady clock; the progress throttle reads it.
    using Clock = double (*)();

    static constexpr int kDefaultOcclusionSamples = 100;
    static constexpr float kDefaultLightBounceFactor = 2.0f;
    static constexpr int32_t kLightBoundVersion = 1;
    static constexpr const char* kLightBoundTypeName = "LIGHTBOUND";
    static constexpr int32_t kLightBytesPerVertex = 4;

    static void createInstance();
    static void deleteInstance();
    static LightingCooker* getInstance() { return this_; }

    void setQuality(LightingQuality quality);
    void setQuality(const QualitySettings& quality) { quality_ = quality; }
    const QualitySettings& getQuality() const { return quality_; }
    void setShadowSettings(const Point3D& direction, float terrainSampleSpacing, float assetSampleSpacing,
                           bool smoothShadows, float rayStartOffset);
    static void setOcclusionSettings(int occlusionSamples, int diffuseSamples, float rayNormalOffset,
                                     float rayDirOffset, float rayYOffset, float rayTangentRand,
                                     float lightBounceFactor);
    void setProgressReport(ProgressReport report) { progress_report_ = report; }
    // Null restores the engine's high-resolution clock.
    static void setClock(Clock clock);

    static int getNumOcclusionSamples() { return occlusion_num_samples_; }
    static int getNumDiffuseSamples() { return diffuse_num_samples_; }
    static float getLightBounceFactor() { return light_bounce_factor_; }
    static float getRayNormalOffset() { return ray_normal_offset_; }
    static float getRayDirOffset() { return ray_dir_offset_; }
    static float getRayYOffset() { return ray_y_offset_; }
    static float getRayTangentRand() { return ray_tangent_rand_; }
    static const Point3D& getPrimaryLightDirection() { return primary_light_direction_; }

    // ---- triangle trees ----
    M3DBoundNodeTriangleClass* getOcclusionTriangleTree() const { return occlusion_tree_; }
    M3DBoundNodeTriangleClass* getShadowTriangleTree() const { return shadow_tree_; }
    void buildOcclusionTriangleTree(const AABB& box);
    void buildShadowTriangleTreeAll();
    bool needOcclusionAndShadowTreeRebuild() const;
    void rebuildOcclusionAndShadowTree();
    void forceRebuildTrees();
    bool overrideOcclusionAndShadowTreeWithOld();
    static bool isOccluderInstance(const M3DInstance* instance, bool);
    static bool isShadowCasterInstance(const M3DInstance* instance, bool);
    static bool isOccluderMesh(const M3DMesh* mesh);

    // Throttled to about one call a second; true (go on) without a callback.
    bool smartProgressReporter(const char* text, int32_t step, int32_t steps, float fraction);

    // ---- samples at single points ----
    // (0, ambient, sun, 1) at a vertex, with directions gathered round the normal.
    static Point4D computeVertexLighting(const Point3D& position, const Point3D& normal);
    // (0, ambient, sun, 1) over the whole sphere; the normal plays no part.
    static Point4D getSceneLighting(const Point3D& position, const Point3D& normal);
    // Ambient term against one tree alone, at most 1.
    static float getLocalOcclusionOnPosition(const M3DBoundNodeTriangleClass* tree, const Point3D& position);
    static float getLocalOcclusionOnPosition(const M3DBoundNodeTriangleClass* tree, const Point3D& position,
                                             const Point3D& jitter);
    // Rays a point casts for a sample count: floor(sqrt(n)) squared, and a
    // row and column more where the float steps fall short of 1.
    static int countSampleRays(int samples);
    static uint32_t getSampleState() { return lighting_sample_state_; }

    // ---- terrain maps ----
    // Ambient (channel byte) and sun (byte 3) of every texel of the
    // rectangle; false with nothing more written when there is no tree, the
    // arguments do not fit the map, or the bake is cancelled.
    bool fillOcclusionData(const AbstractHeightField& field, int, uint8_t* map, int size, int x0, int y0, int x1,
                           int y1, int channel);
    // Terrain and asset shadows of the light (pointing from the sun into the
    // scene) into the channel byte; false with the map untouched when the
    // arguments are bad or the bake is cancelled.
    bool fillShadowMapData(const Point3D& lightDirection, AbstractHeightField& field, uint8_t* map, int size, int x0,
                           int y0, int x1, int y1, int channel);
    float getTerrainAlignedSceneShadowAA(float x, float y, const Point3D& direction, const AbstractHeightField& field,
                                         const M3DBoundNodeTriangleClass* tree) const;
    float getTerrainAlignedSceneShadowFast(float x, float y, const Point3D& direction, const AbstractHeightField& field,
                                           const M3DBoundNodeTriangleClass* tree) const;
    float guessOcclusionCalculationTime(const AbstractHeightField& field, int, int x0, int y0, int x1, int y1);
    // One texel per step along the main horizontal axis, toward the sun.
    static Point3D marchingDirection(const Point3D& lightDirection);

    // ---- static lighting of instances ----
    static bool needStaticLighting(const M3DInstance* instance);
    // False when cancelled; instances baked so far keep their buffers.
    bool buildStaticLightingSceneBuffers(bool onlyNew);
    void buildStaticLightingOnInstance(M3DInstance* instance);
    void markInstanceAsMoved(M3DInstance* instance);
    bool isInstanceBaked(const M3DInstance* instance) const;
    void buildDefaultStaticLightingBuffers();
    bool saveM3DLightingSceneBuffers(const std::string& path);
    // False when the file cannot be read, holds no instance's buffers or is
    // damaged; the entries before any damage are applied.
    bool loadM3DLightingSceneBuffers(const std::string& path);
    bool saveIlluminationBounds(const std::string& path, const std::vector<IlluminationBound*>& bounds);
    // The caller owns the new bounds. False, the list unchanged, when the file
    // cannot be read or is not a whole version-1 bound file.
    bool loadIlluminationBounds(const std::string& path, std::vector<IlluminationBound*>& bounds);
    bool bakeIlluminationBounds(std::vector<IlluminationBound*>&) { return true; }

    // The file readers alone. Entries point into the bytes; false at the
    // first entry that is damaged, the entries before it kept.
    static bool parseLightingSceneBuffers(const uint8_t* bytes, uint32_t size, M3DLightingSceneBuffers& out);
    // New bounds appended to out (the caller owns them); false on any damage.
    static bool parseIlluminationBounds(ByteReader& reader, std::vector<IlluminationBound*>& out);

private:
    LightingCooker();
    ~LightingCooker();
    LightingCooker(const LightingCooker&) = delete;
    LightingCooker& operator=(const LightingCooker&) = delete;

    struct BakeKey {
        uint32_t pose_hash;
        int32_t num_meshes;
        int32_t num_vertices;
        auto operator<=>(const BakeKey&) const = default;
    };
    static BakeKey keyOf(const M3DInstance* instance);
    std::vector<M3DInstance*> getAllStaticLitInstances() const;
    void bakeInstance(M3DInstance* instance);
    bool checkRectangle(const char* operation, const uint8_t* map, int size, int x0, int y0, int x1, int y1,
                        int channel) const;
    bool singleSceneRay(float x, float y, const Point3D& direction, const AbstractHeightField& field,
                        const M3DBoundNodeTriangleClass* tree) const;
    void deleteTrees();

    QualitySettings quality_;
    int32_t occlusion_tree_scene_count_ = 0;
    int32_t shadow_tree_scene_count_ = 0;
    M3DBoundNodeTriangleClass* shadow_tree_ = nullptr;
    M3DBoundNodeTriangleClass* occlusion_tree_ = nullptr;
    ProgressReport progress_report_ = nullptr;
    std::set<BakeKey> baked_pose_hashes_;
    // A missing tree is logged once per cooker until a bake finds one again,
    // so that a bake of a million rays does not log a million lines.
    bool missing_occlusion_logged_ = false;
    bool missing_shadow_logged_ = false;
    bool missing_local_logged_ = false;

    static inline LightingCooker* this_ = nullptr;
    static inline int32_t occlusion_num_samples_ = kDefaultOcclusionSamples;
    static inline int32_t diffuse_num_samples_ = 1;
    static inline float light_bounce_factor_ = kDefaultLightBounceFactor;
    static inline float ray_normal_offset_ = 0.0f;
    static inline float ray_dir_offset_ = 0.0f;
    static inline float ray_y_offset_ = 0.0f;
    static inline float ray_tangent_rand_ = 0.0f;
    static inline Point3D primary_light_direction_{0.0f, 0.0f, 0.0f};
    static inline uint32_t lighting_sample_state_ = 5;
    static inline const M3DBoundNodeTriangleClass* local_occlusion_tree_ = nullptr;
    static inline Point3D local_occlusion_jitter_{0.0f, 0.0f, 0.0f};
    // Progress throttle.
    static inline float last_reported_fraction_ = 1.0f;
    static inline double last_report_time_ = 0.0;
    static inline float progress_rate_ = 0.0f;
    static inline float next_report_fraction_ = 0.0f;
    static inline Clock clock_ = nullptr;

    friend class LightingCookerTestAccess;
};
