// The registry of every light of the running game. Static lights are indexed
// by a bounding-volume tree built on demand; dynamic lights sit in a list and
// are committed once per frame. Answers box and camera queries, keeps the
// clock of the intensity animations, and reads and writes the static-light
// file "BIN_LIGHTS".
#pragma once

#include <cfloat>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/RadixSort.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Graphics/gfx/Light.h"
#include "Graphics/gfx/RenderPipelineHooks.h"

class AbstractCamera;
class ByteReader;
class ByteWriter;

struct LightTreeNode {
    ref_ptr<Light> light_;
    std::unique_ptr<LightTreeNode> left_;
    std::unique_ptr<LightTreeNode> right_;
    AABB bound_;
    // The box of the positions of the lights below, for the sorted camera
    // query's distance cut.
    AABB position_bound_;
    float far_distance_ = 0.0f;
    LightTreeNode* parent_ = nullptr;
};

class LightTree {
public:
    LightTree() = default;
    LightTree(const LightTree&) = delete;
    LightTree& operator=(const LightTree&) = delete;

    void build(const std::vector<ref_ptr<Light>>& lights);
    // Appends the lights whose bound overlaps the box, in tree order.
    void queryBox(const AABB& box, std::vector<ref_ptr<Light>>& out) const;
    // Appends the lights the camera sees within culling distance x far
    // distance; with a position cut, only those whose position lies within
    // it (squared distance).
    void queryCamera(const AbstractCamera& camera, float cullingDistance, std::vector<ref_ptr<Light>>& out,
                     float positionCut2 = FLT_MAX) const;

    const LightTreeNode* getRoot() const { return root_.get(); }
    int32_t getLightCount() const { return light_count_; }
    float getDistanceScale() const { return distance_scale_; }

private:
    void fill(LightTreeNode& node, std::vector<ref_ptr<Light>>& lights);

    std::unique_ptr<LightTreeNode> root_;
    int32_t light_count_ = 0;
    float distance_scale_ = 1.0f;
    RadixSort sorter_;
    std::vector<float> keys_;
};

// A lit object's box and the lights that touch it; owned by the caller.
struct LitObjectHandle {
    AABB bound_;
    std::vector<ref_ptr<Light>> lights_;
    int32_t lit_version_ = 0;
};

class LightScene : public LightSceneHook {
public:
    static constexpr float kLightCullingDistance = 550.0f;
    static constexpr float kSquaredLightCullingDistance = kLightCullingDistance * kLightCullingDistance;
    // The static-light file.
    static constexpr const char* kStaticLightsType = "BIN_LIGHTS";
    static constexpr int32_t kStaticLightsVersion = 6;

    LightScene();
    ~LightScene() override;
    LightScene(const LightScene&) = delete;
    LightScene& operator=(const LightScene&) = delete;

    static LightScene* getInstance() { return instance_; }

    // Registration. Directional lights are not registered.
    void addLight(ref_ptr<Light> light, bool dynamic);
    void removeLight(Light* light);
    void clearStaticLightScene();
    void invalidateStaticLightScene();
    void buildStaticLightScene();

    // Queries.
    void getInvolvedLights(const AABB& box, std::vector<ref_ptr<Light>>& out);
    void getInvolvedLights(const AbstractCamera* camera, std::vector<ref_ptr<Light>>& out, bool sorted);
    void getInvolvedLightsTiled(const AbstractCamera* camera, std::vector<std::vector<ref_ptr<Light>>>& out, int count1,
                                int count2, bool sorted);
    Point3D getLighting(const Point3D& position, const Point3D& normal);
    void forceCulling() { culling_dirty_ = true; }

    // Lit-object handles: none while handles are disabled.
    LitObjectHandle* createLitObjectHandle(const AABB& box);
    void updateLitObjectHandleBound(LitObjectHandle* handle, const AABB& box);
    void releaseAllLitObjectHandles() {}

    // Once per frame: commits the dynamic lights and advances the animation clock by the frame time
    // (milliseconds, at most kMaxFrameTimeMs).
    void update(float frameTimeMs) override;
    void debugDraw(const RGBA_float& enabled, const RGBA_float& bound, const RGBA_float& disabled) const;

    static float createLightFlagsFloat(bool cameraInside, bool specular) {
        return packLightFlags(cameraInside, specular);
    }
    static void readLightFlagsFloat(float word, bool& cameraInside, bool& specular) {
        unpackLightFlags(word, cameraInside, specular);
    }

    // The static-light file. Loading leaves out untouched unless the whole
    // file reads; the caller owns the lights appended.
    static bool saveStaticLights(const std::string& path, const std::vector<Light*>& lights);
    static bool loadStaticLights(const std::string& path, std::vector<Light*>& out);
    static void writeStaticLights(ByteWriter& writer, const std::vector<Light*>& lights);
    static bool readStaticLights(ByteReader& reader, std::vector<Light*>& out);

    static int32_t getCurrentLitVersion() { return lit_version_; }
    static float getLightAnimTime() { return light_anim_time_; }
    static void enableLightHandles(bool enable) { enable_light_handles_ = enable; }
    static bool isLightHandleEnabled() { return enable_light_handles_; }
    const std::vector<ref_ptr<Light>>& getStaticLights() const { return static_lights_; }
    const std::list<ref_ptr<Light>>& getDynamicLights() const { return dynamic_lights_; }
    const LightTree* getStaticTree() const { return tree_.get(); }

    static inline LightScene* instance_ = nullptr;
    static inline float light_anim_time_ = 0.0f;
    static inline int32_t lit_version_ = 0;
    static inline bool enable_light_handles_ = true;

private:
    void ensureTree();

    std::unique_ptr<LightTree> tree_;
    std::vector<ref_ptr<Light>> static_lights_;
    std::list<ref_ptr<Light>> dynamic_lights_;
    RadixSort sorter_;
    std::vector<float> distances_;
    std::vector<ref_ptr<Light>> visible_lights_;
    matrix_t camera_key_;
    bool culling_dirty_ = false;
    // Lights of the cached list beyond the culling distance.
    uint32_t far_count_ = 0;
    // The cached list left out the static lights a sorted answer drops; an
    // unsorted query of the same view recomputes it whole.
    bool cache_cut_ = false;
    std::vector<ref_ptr<Light>> tiled_lights_;
};
