// The level's terrain as the rest of the engine sees it: an engine entity
// with the current terrain, its normal map, render materials, height field,
// normals, shadow and ray queries and the world size it publishes for the
// shaders; and the state every terrain shares: the decal scenes with their
// material and height queries, the dynamic decals with their recycled
// buffers, the bound and two switches. A terrain that lacks a piece answers
// "none": no texture, no material, no field, fully lit, no hit, the normal
// left as the caller had it.
#pragma once

#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/IndexBuffer.h"
#include "Renderer/Texture.h"
#include "Renderer/VertexBuffer.h"
#include "Scene/AbstractEntity.h"
#include "Graphics/HirachicalScene.h"
#include "Graphics/TerrainRenderMaterial.h"

class AbstractHeightField;
class DecalObject;
class DynamicDecalObject;
class Effect;
class IlluminationBound;
class ManagedTexture2;
class TerrainMaterialManager;
struct Ray;

class AbstractTerrain : public AbstractEntity {
public:
    using DecalScene = HirachicalScene<DecalObject*>;
    using IlluminationBoundScene = HirachicalScene<IlluminationBound*>;
    static constexpr int kMaxDynamicDecals = 50;
    // The decal effect of dynamic decals given none.
    static constexpr int kDynamicDecalEffectId = 9;

    // The terrain of the level, or null when it has none.
    static inline AbstractTerrain* current_terrain_ = nullptr;
    // (samples per side - 1) x sample spacing of the current terrain, set each
    // time it updates from a camera.
    static constexpr float kDefaultWorldSize = 8192.0f;
    static inline float terrain_world_size_ = kDefaultWorldSize;
    // Name (the height file's name up to its last dot), folder, occlusion-map
    // path and default panorama of the current terrain, set when it loads its
    // files; they keep their last values when it goes.
    static inline std::string current_terrain_name_;
    static inline std::string current_terrain_path_;
    static inline std::string occlusion_map_name_;
    static inline std::string default_panorama_name_;
    // The physics material id of "terrain", looked up by every construction.
    static inline int32_t terrain_physic_material_id_ = -1;

    static AbstractTerrain* current() { return current_terrain_; }
    static std::string currentName() { return current_terrain_name_; }
    static std::string currentPath() { return current_terrain_path_; }
    static std::string currentOcclusionPath() { return occlusion_map_name_; }
    static int32_t getTerrainPhysicMaterialID() { return terrain_physic_material_id_; }

    explicit AbstractTerrain(const std::string& name = "AbstractTerrain");
    AbstractTerrain(const AbstractTerrain&) = delete;
    AbstractTerrain& operator=(const AbstractTerrain&) = delete;
    // Deletes every decal and scene it owns; stops being the current terrain
    // only when it is the current one.
    ~AbstractTerrain() override;

    const AABB& getBound() const { return bound_; }
    TerrainMaterialManager* getTerrainMaterialManager() const { return terrain_material_manager_; }
    DecalScene* getAlignedDecalScene() const { return aligned_decal_scene_; }
    DecalScene* getUnalignedDecalScene() const { return unaligned_decal_scene_; }
    DecalScene* getDecalScene(bool aligned) const { return aligned ? aligned_decal_scene_ : unaligned_decal_scene_; }
    // The scene the decal belongs in; none for no decal.
    DecalScene* getDecalScene(DecalObject* decal) const;
    static bool isAlignedDecal(const DecalObject* decal);
    const std::vector<DecalScene*>& getAdditionalAlignedDecalScenes() const { return additional_aligned_decal_scenes_; }
    const std::vector<DecalScene*>& getAdditionalUnalignedDecalScenes() const {
        return additional_unaligned_decal_scenes_;
    }
    IlluminationBoundScene* getIlluminationBoundScene() const { return illumination_bound_scene_; }
    std::set<uint32_t>& getPlacedDecalHashSet() { return placed_decal_hashes_; }

    // Decal files. The three loaders read a file whole (packages searched);
    // fewer than 4 bytes or a failed read is "not read".
    bool loadDecalsFromFile(const std::string& path);
    // The first readable ".bin" file of the folder (which ends with a separator).
    bool loadDecalsFromFolder(const std::string& folder);
    bool addDecalFromFile(const std::string& path);
    void clearAdditionalDecals();
    // Material id of the decal ruling at (p.x, p.z), or -1. Main thread only.
    int getMaxDecalMaterialId(const Point3D& p);
    int getMaxDecalMaterialIdYAccurate(const Point3D& p);
    // getMaxDecalMaterialId on the main thread for a point of numbers, else 0.
    int GetDecalMaterial(const Point3D& p);
    float getMaxSurfaceHeight(const Point3D& p);

    // Dynamic decals: at most 50 live, the one closest to expiry giving way.
    DynamicDecalObject* addDynamicDecal(const Point3D& centre, float radius, ref_ptr<ManagedTexture2> texture0,
                                        ref_ptr<ManagedTexture2> texture1, Effect* effect, float lifetime);
    void removeDynamicDecal(DynamicDecalObject* decal);
    void updateDynamicDecals(float frameTime);
    const std::vector<DynamicDecalObject*>& getDynamicDecals() const { return dynamic_decals_; }
    size_t getRetiredDynamicDecalCount() const { return retired_dynamic_decals_.size(); }
    size_t getFreeVertexBufferCount(int vertexCount) const;

    virtual void worldToMap(float, float, int&, int&) {}
    virtual void mapToWorld(int, int, float&, float&) {}
    virtual bool getHeight(float, float, float&, Point3D&) { return false; }
    // The terrain height the decal queries compare with; false where none.
    virtual bool getHeight(float, float, float&) const { return false; }
    virtual bool getHeightPCF(float, float, float&) { return false; }
    virtual bool getLODHeight(float, float, float&) { return false; }
    virtual bool loadTerrainFromFile(const std::string& heightMap, const std::string& panorama,
                                     const std::string& occlusionMap, float vertexSpacing, bool first, bool second) = 0;
    virtual bool loadMaterialMap(const std::string&) { return false; }
    virtual bool setMaterialFile(const std::string&) { return false; }
    virtual std::string getMaterialName() const { return {}; }

    virtual ref_ptr<Texture> getNormalMap() const { return {}; }
    // The texture of the material map, which says which terrain material lies where; none by default.
    virtual ManagedTexture2* getMaterialMap() const { return nullptr; }
    // The normal map's texel bytes (normal z, occlusion, normal x, shadow per
    // grid cell), row after row, with its size; false where there are none.
    virtual bool getNormalMapBytes(uint8_t*& data, int& width, int& height) {
        data = nullptr;
        width = height = 0;
        return false;
    }
    // Empty when n is out of range.
    virtual ref_ptr<TerrainRenderMaterial> getMaterial(int) const { return {}; }
    virtual int getMaterialPhysicID(const Point3D&) { return 0; }
    // The render material that rules at a point; none for a terrain without materials.
    virtual ref_ptr<TerrainRenderMaterial> getRenderMaterialAt(const Point3D&) { return {}; }
    // The same through the name game code asks the current terrain by.
    virtual ref_ptr<TerrainRenderMaterial> getMaterial(const Point3D& position) {
        return getRenderMaterialAt(position);
    }
    virtual void disableCulling(bool disabled) { culling_disabled_ = disabled; }
    virtual bool isCullingDisabled() const { return culling_disabled_; }
    virtual void enableDetailMaterialMap(bool enabled) { detail_material_map_enabled_ = enabled; }
    virtual bool isDetailMaterialMapEnabled() const { return detail_material_map_enabled_; }
    virtual void updateTerrainDetailTexture(const AABB&) {}
    virtual void updateTerrainShadowMap(const AABB&, bool) {}
    virtual bool updateOcculsionMap(const AABB&) { return false; }
    virtual void saveOcclusionMap(const std::string&) {}
    virtual void loadOcclusionMap(const std::string&) {}
    virtual void recreateNormalMap() {}
    virtual void updateNormalMapsAndChunks(float, float, float, float) {}
    virtual void updatePhysicActorFromHeights() {}
    virtual void updateHeightScale(float) {}
    virtual void addObjectOcclusionToLightmap(const AABB&) {}
    virtual void deleteShadowmaps() {}
    virtual void deleteOcclusionmap() {}
    virtual AbstractHeightField* getHeightField() { return nullptr; }
    // Leaves normal untouched and answers false where the terrain has none.
    virtual bool getNormal(float, float, Point3D&) const { return false; }
    virtual bool getNormalSmooth(float, float, Point3D&) const { return false; }
    // Light visibility along direction from position, 0 (shadowed) to 1.
    virtual float getShadow(const Point3D&, const Point3D&, bool) const { return 1.0f; }
    virtual bool raycast(const Ray&, bool, Point3D&) const { return false; }
    virtual bool intersectRay(const Ray&, Point3D&) { return false; }

protected:
    // Dynamic-decal buffer pools: the shared index buffer of an index count,
    // and free vertex buffers by vertex count.
    ref_ptr<IndexBuffer> getPreBuildIndexBuffer(int indexCount) const;
    ref_ptr<VertexBuffer> getFreeVertexBuffer(int vertexCount);
    void addFreeVertexBuffer(ref_ptr<VertexBuffer> buffer);
    // The last frame recorded for the render thread (-1 without one) and the
    // last it has drawn: a retired decal's buffer is reused only once the
    // frame it was last recorded in has been drawn.
    virtual int32_t recordedRenderFrame() const;
    virtual int32_t renderedRenderFrame() const;

    void* cascades_ = nullptr;
    DecalScene* aligned_decal_scene_ = nullptr;
    DecalScene* unaligned_decal_scene_ = nullptr;
    std::vector<DecalScene*> additional_aligned_decal_scenes_;
    std::vector<DecalScene*> additional_unaligned_decal_scenes_;
    IlluminationBoundScene* illumination_bound_scene_ = nullptr;
    // Set by the concrete terrain; not owned here.
    TerrainMaterialManager* terrain_material_manager_ = nullptr;
    // Filled by the concrete terrain.
    AABB bound_;
    std::vector<std::pair<int32_t, ref_ptr<IndexBuffer>>> prebuilt_index_buffers_;
    std::vector<std::pair<int32_t, std::vector<ref_ptr<VertexBuffer>>>> free_vertex_buffers_;
    // A retired decal with the frame its last draw was recorded in.
    std::vector<std::pair<DynamicDecalObject*, int32_t>> retired_dynamic_decals_;
    // Vertex buffers of deleted decals waiting for the render thread to have
    // drawn their last recorded frame before they are reused.
    std::vector<std::pair<ref_ptr<VertexBuffer>, int32_t>> fenced_vertex_buffers_;
    // Live, held and owned by the aligned decal scene.
    std::vector<DynamicDecalObject*> dynamic_decals_;
    std::set<uint32_t> placed_decal_hashes_;

private:
    // Reads a decal file and sorts its decals by scene; false when not read.
    static bool readDecalFile(const std::string& path, std::vector<DecalObject*>& aligned,
                              std::vector<DecalObject*>& unaligned);
    // Main decal scenes are emptied; live dynamic decals are retired first.
    void clearMainDecalScenes();
    void retire(DynamicDecalObject* decal);
    void collect(float x, float z, bool aligned, bool additional, std::list<DecalObject*>& out) const;
    // The unaligned candidate rule: the highest raised decal above the
    // terrain; none when no decal lies above it.
    DecalObject* highestRaisedDecal(const std::list<DecalObject*>& decals, float x, float z, float& height) const;
    static float decalHeight(DecalObject* decal, float x, float z);

    bool detail_material_map_enabled_ = false;
    bool culling_disabled_ = false;
    // Kept from call to call so the material query does not allocate.
    std::list<DecalObject*> aligned_query_;
};
