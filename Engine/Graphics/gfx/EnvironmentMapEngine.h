// Environment cube maps along the track: a list of placed cube-map items,
// the choice of the item around the camera with a blend from the previous
// map, and the capture of new cube maps into the six faces of a target.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/TextureCube.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/gfx/RenderPipelineHooks.h"
#include "Graphics/gfx/SceneRenderJob.h"

class ByteReader;
class ByteWriter;
class GraphicsEngine;
class EnvironmentMapEngine;

class EnvironmentMapItem : public Referenced {
public:
    EnvironmentMapItem(const std::string& name, const Point3D& position, float size);
    const Point3D& getPosition() const { return position_; }
    float getSize() const { return size_; }
    const std::string& getName() const { return name_; }
    const AABB& getBound() const { return bound_; }

private:
    Point3D position_;
    float size_;
    std::string name_;
    AABB bound_;
};

class EnvironmentMapCam : public AbstractCamera {
public:
    EnvironmentMapCam() : AbstractCamera("EnvironmentMapCam") {}
    void FrameMove(const FrameContext&) override {}
};

// One face of a forward capture. prepare (main thread) records the scene;
// execute (drawing thread) only binds, clears and replays.
class EnvironmentMapRenderPass : public SceneRenderJob {
public:
    EnvironmentMapRenderPass(EnvironmentMapEngine* engine, GraphicsEngine* graphics);
    ~EnvironmentMapRenderPass() override;
    void prepare(AbstractRenderer* renderer) override;
    void execute(AbstractRenderer* renderer) override;

    // When set, the captured face is copied into this cube's face of the same number.
    ref_ptr<TextureCube> destination_cube_;
    // 0: the sun is drawn again once the face is captured.
    uint8_t keep_sun_ = 0;

private:
    EnvironmentMapEngine* engine_;
    GraphicsEngine* graphics_;
    RecordedRenderJob recorded_;
};

// One face of a capture through the deferred pipeline: G-buffer, the
// lighting stages and the fog, the fogged face in colour texture 1.
// prepare (main thread) records, execute (drawing thread) only replays.
class DeferredEnvironmentMapRenderPass : public SceneRenderJob {
public:
    DeferredEnvironmentMapRenderPass(EnvironmentMapEngine* engine, GraphicsEngine* graphics);
    ~DeferredEnvironmentMapRenderPass() override;
    void prepare(AbstractRenderer* renderer) override;
    void execute(AbstractRenderer* renderer) override;

    ref_ptr<TextureCube> destination_cube_;
    // Only the forward pass reads it.
    uint8_t keep_sun_ = 1;

private:
    EnvironmentMapEngine* engine_;
    GraphicsEngine* graphics_;
    RecordedRenderJob recorded_;
};

class EnvironmentMapEngine : public SubEngineHook {
public:
    static constexpr int kNumFaces = 6;
    static constexpr int kDefaultMapSize = 256;
    static constexpr const char* kDefaultFolder = "terrain/cubemaps/";
    static constexpr const char* kListType = "BIN_ENVMAPS";
    static constexpr int32_t kListVersion = 1;
    static constexpr const char* kMediaPrefix = "media:/";
    static constexpr double kBlendSeconds = 1.5;
    static constexpr int kLoadedState = 2;
    // Entity render stages 2, 3, 4, 5 and 8; with a destination cube also 12.
    static constexpr SceneRenderJob::SceneContent kCaptureContent = 0x13C;
    static constexpr SceneRenderJob::SceneContent kDestinationCaptureContent = 0x113C;
    static constexpr float kFaceFov = 90.0f;
    static constexpr float kFaceNear = 1.0f;
    static constexpr float kFaceFar = 10000.0f;

    struct ListEntry {
        std::string name;
        Point3D position;
        float size = 0.0f;
    };

    // clock answers the current frame time in seconds; empty means the game engine's.
    explicit EnvironmentMapEngine(GraphicsEngine* graphics, std::function<double()> clock = {});
    ~EnvironmentMapEngine() override;
    EnvironmentMapEngine(const EnvironmentMapEngine&) = delete;
    EnvironmentMapEngine& operator=(const EnvironmentMapEngine&) = delete;

    bool init() override;
    void createEnvironmentMap(int size);
    ref_ptr<AbstractRenderTarget> getEnvironmentMapTarget() const { return environment_map_target_; }

    // Six face jobs at the position of viewport 0's camera.
    void processEnvironmentMapRendering(bool fullContent);
    // Six face jobs at position, each face copied into destination (may be
    // empty) once captured; afterwards destination is the last destination.
    // The deferred render mode captures through the deferred pipeline, each
    // face after the shadow maps were updated for its camera.
    void processEnvironmentMapRendering(ref_ptr<TextureCube> destination, const Point3D& position, bool fullContent);
    // One forward face job; a face of 6 or more queues nothing.
    void updateEnvironmentMapFace(ref_ptr<TextureCube> destination, const Point3D& position, unsigned face,
                                  bool fullContent);
    ref_ptr<TextureCube> getLastDestinationTexture() const { return last_destination_texture_; }
    bool isEnvironmentMapAvailable() const { return environment_map_available_; }
    void setEnvironmentMapAvailable(bool on) { environment_map_available_ = on; }
    EnvironmentMapCam* getFaceCamera(int face) const;

    // The engine owns an added item; null is ignored.
    void addEnvironmentMapItem(EnvironmentMapItem* item);
    // With a cube map already at hand (a tool's fresh capture) instead of loading the item's file.
    void addEnvironmentMapItem(EnvironmentMapItem* item, ref_ptr<ManagedTexture2> cubeMap);
    void removeEnvironmentMapItem(EnvironmentMapItem* item);
    void clearEnvironmentMapItems();
    bool loadEnvironmentMapItems(const std::string& fileName);
    bool saveEnvironmentMapItems(const std::string& fileName);
    const std::vector<EnvironmentMapItem*>& getEnvironmentMapItems() const { return items_; }
    size_t getNumLoadedEnvironmentMapItems() const { return items_.size(); }
    const std::string& getEnvironmentMapListFilename() const { return list_filename_; }
    void setEnvironmentMapListFilename(const std::string& name) { list_filename_ = name; }
    const std::string& getDefaultEnvironmentMapFileFolder() const { return default_folder_; }
    void setDefaultEnvironmentMapFileFolder(const std::string& folder) { default_folder_ = folder; }
    std::string getLastCubemapName() const;
    ref_ptr<ManagedTexture2> getItemCubeMap(size_t index) const;
    EnvironmentMapItem* getCurrentItem() const { return current_item_; }

    // Picks the item around the camera, switches once its map has loaded and blends.
    void setNextCubeMapOnTrack(const Point3D& cameraPosition);
    // There is no look-ahead along the track: always null.
    EnvironmentMapItem* getNextEnvironmentMapItem(const Point3D&) const { return nullptr; }
    // The weather file's "envmaplist" value: a name loads that list, an
    // empty value clears the list and its file name.
    bool applyEnvironmentMapListSetting(const std::string& value);

    // The list file body; the reader refuses counts and strings the bytes left cannot hold,
    // newer versions and names that leave the media folder.
    static void writeList(ByteWriter& writer, const std::vector<EnvironmentMapItem*>& items);
    static bool readList(ByteReader& reader, std::vector<ListEntry>& out);
    // A plain relative name: no drive, no leading slash, no "..", no backslash, no control character.
    static bool isPlainRelativeName(const std::string& name);
    // Camera matrix of a face at position; withDestination picks the table's first forward column.
    static matrix_t faceCameraMatrix(unsigned face, const Point3D& position, bool withDestination);

private:
    void queueFace(unsigned face, const Point3D& position, SceneRenderJob::SceneContent content, bool withDestination,
                   ref_ptr<TextureCube> destination, bool deferred = false);
    void appendItem(EnvironmentMapItem* item);
    void appendItem(EnvironmentMapItem* item, ref_ptr<ManagedTexture2> cubeMap);
    bool acceptItem(EnvironmentMapItem* item);
    // The choice refers to list entries: any change of the list drops it.
    void forgetChoice();
    double now() const;

    GraphicsEngine* graphics_;
    std::function<double()> clock_;
    std::array<ref_ptr<EnvironmentMapCam>, kNumFaces> face_cameras_;
    ref_ptr<AbstractRenderTarget> environment_map_target_;
    bool environment_map_available_ = false;
    ref_ptr<TextureCube> last_destination_texture_;
    std::vector<EnvironmentMapItem*> items_;
    std::vector<ref_ptr<ManagedTexture2>> item_cube_maps_;
    std::string list_filename_;
    std::string default_folder_;
    EnvironmentMapItem* current_item_ = nullptr;
    ref_ptr<ManagedTexture2> pending_cube_map_;
    bool switched_ = false;
    double switch_time_ = 1.0;

    friend class EnvironmentMapRenderPass;
    friend class DeferredEnvironmentMapRenderPass;
};
