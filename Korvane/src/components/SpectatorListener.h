// The "Avatar" component: asset instances become members of a spectator
// crowd, cheap skinned figures drawn from one texture atlas whose bone poses
// the shader reads from baked animation textures. Idle members loop the idle
// animation, each with its own phase; members near a passing object play one
// of four avoidance animations, chosen by the side the object comes from.
// Members are grouped into clusters filed in a bounding tree, so finding the
// members near a point visits few of them.
//
// The animation list, the crowd clock and the packing of the per-member
// animation value belong to the engine's half (Engine/SpectatorListener.h),
// which the drawing techniques read; this listener fills and drives them.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Asset/AssetComponentListener.h"
#include "Asset/ms3d/M3DInstanceLoded.h"
#include "Kernel/Intersection.h"
#include "Graphics/HirachicalScene.h"
#include "Graphics/SpectatorListener.h"
#include "Korvane/components/Cluster.h"

class AssetRenderResourceM3D;
class Effect;
class M3DBase;
class SpectatorListenerTestAccess;

namespace korvane {

// One registered spectator type: the tiles of the atlas its members use in turn.
struct SpectatorBase {
    AssetRenderResourceM3D* resource = nullptr;
    int32_t start_tile = 0;
    int32_t end_tile = 15;
    int32_t next_index = 0;
};

class SpectatorListener : public AssetComponentListener, public ::SpectatorListener {
public:
    using SpectatorCluster = Cluster<M3DInstanceLoded*>;
    using ClusterScene = HirachicalScene<SpectatorCluster*>;

    static constexpr const char* kComponentName = "Avatar";
    static constexpr const char* kDefaultAtlas = "spectators/spectators_atlas.tga";
    static constexpr const char* kIdleEffectName = "AssetMetalSkinnedAtlasIdleEffect";
    static constexpr const char* kActiveEffectName = "AssetMetalSkinnedAtlasEffect";
    static constexpr float kClusterGap = 1.5f;
    static constexpr float kReactDistance = 3.0f;
    // Frames of an animation texture per row.
    static constexpr int kFramesPerRow = 5;
    // The five scenes of the crowd animations, by animation id.
    static const char* const kAnimationScenes[5];

    SpectatorListener();
    ~SpectatorListener() override;

    static SpectatorListener* getInstance() { return this_; }
    static void deleteInstance();

    const char* getName() const { return kComponentName; }
    ClusterScene* getHirachicalClusterScene() const { return cluster_scene_; }
    const std::vector<ref_ptr<M3DInstanceLoded>>& getSpectators() const { return instances_; }
    const std::vector<SpectatorBase>& getSpectatorBases() const { return bases_; }
    const ref_ptr<ManagedTexture2>& getAtlasTexture() const { return atlas_texture_; }
    static Effect* getIdleEffect() { return idle_effect_; }
    static Effect* getActiveEffect() { return active_effect_; }

    // Bakes the scene's animation into a texture, or loads the bake from its
    // cache while the cache is as new as the scene and was baked from it.
    static TextureAnimation buildTextureAnimation(const std::string& scenePath);
    // The bake itself: a row per fifth frame, three texels per bone. Null
    // for a scene without bone animation or skeleton.
    static ref_ptr<Texture2> bakeAnimationTexture(M3DBase& scene);
    static std::string getAnimationCacheName(const std::string& scenePath);

    void setAtlasTexture(const std::string& path);
    void overrideAnimationSpeed(float speed) { animation_speed_ = speed; }
    float getAnimationSpeed() const { return animation_speed_; }
    void addSpectatorFromInstance(const ref_ptr<M3DInstanceLoded>& instance, AssetRenderResourceM3D* resource);
    void calculateCluster(float maxGap);
    // Lets the members near the ray's origin react to it.
    void avoidObject(const Ray& ray);

    const char* getComponentName() const override { return kComponentName; }
    void onRegisterComponentDefinition(AssetBase* base, const ComponentParamList& params) override;
    void onChangedComponentDefinition(AssetBase* base, const ComponentParamList& params, uint32_t index) override;
    bool onCreateComponent(AssetInstance* instance, const ComponentParamList& params, ByteReader& reader,
                           uint32_t version) override;
    bool onReleaseComponentsFromInstance(AssetInstance* instance) override;
    void onReleaseComponentsFromLevel() override;
    void update(float frameTimeMs) override;

private:
    friend class ::SpectatorListenerTestAccess;

    void addSpectatorBase(AssetRenderResourceM3D* resource, const ComponentParamList& params);
    void dropClusters();
    static void reactClusterToTarget(SpectatorCluster* cluster, const Ray& ray);
    static void reactInstanceToTarget(M3DInstanceLoded* instance, const Ray& ray);
    static void setClusterToAnim(SpectatorCluster* cluster, uint32_t id);
    static void updateActiveCluster(SpectatorCluster* cluster, float frameTimeMs);

    ref_ptr<ManagedTexture2> atlas_texture_;
    // Every atlas a type was registered with: the chunks of earlier types
    // keep a plain pointer to theirs.
    std::vector<ref_ptr<ManagedTexture2>> atlases_;
    bool needs_clustering_ = false;
    float animation_speed_ = 1.0f;
    std::vector<ref_ptr<M3DInstanceLoded>> instances_;
    std::vector<SpectatorBase> bases_;
    std::set<SpectatorCluster*> reset_clusters_;
    std::set<SpectatorCluster*> active_clusters_;
    ClusterScene* cluster_scene_ = nullptr;

    static inline SpectatorListener* this_ = nullptr;
    static inline uint32_t current_idle_animation_ = 0;
    static inline Effect* idle_effect_ = nullptr;
    static inline Effect* active_effect_ = nullptr;
    // The engine frame whose reactions were last played.
    static inline int64_t last_update_frame_ = -1;
};

}  // namespace korvane
