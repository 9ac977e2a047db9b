// Owns the clouds and sheets of the sky, fades them with the weather, and
// each frame culls, sorts and writes them into one shared quad buffer that
// the two cloud renderers draw.
#pragma once

#include <cstdint>
#include <list>
#include <utility>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"

class AbstractCamera;
class Cloud;
class CloudLayer;
struct CloudState;
class CloudRendererBuffy;
class CloudRendererLayer;
class VertexBuffer;

class VertexDescription;

class CloudManager : public Referenced {
public:
    static constexpr int kMaxVertices = 5000;
    // Clouds move this many velocity steps per second of frame time.
    static constexpr float kStepsPerSecond = 60.0f;

    CloudManager();
    ~CloudManager() override;

    // The cloud vertex buffer's layout (position, corner offset, texture
    // coordinate, four cloud parameters), which the cloud shaders read.
    static const VertexDescription* vertexLayout();
    CloudManager(const CloudManager&) = delete;
    CloudManager& operator=(const CloudManager&) = delete;

    void addCloud(Cloud* cloud);
    bool removeCloud(Cloud* cloud);
    bool removeCloudsInside(const AABB& box);
    void addLayer(CloudLayer* layer);
    bool removeLayer(CloudLayer* layer);
    void updateBounds();
    void updateWeather();
    // Drifts the visible clouds and the sheets by one frame of the given
    // length; the next camera update or refill applies it once.
    void advance(float frameMilliseconds);
    void updateFromCamera(const AbstractCamera* camera);
    // The puffs, then the sheets over them; each of the two alone.
    void render();
    void renderPuffs();
    void renderLayers();
    void refill();
    void drawCloudBounds(const Cloud& cloud) const;

    float getSizeThreshold() const { return size_threshold_; }
    void setSizeThreshold(float value) { size_threshold_ = value; }
    const std::vector<Cloud*>& getClouds() const { return clouds_; }
    const std::list<CloudLayer*>& getLayers() const { return layers_; }
    const std::list<Cloud*>& getDrawList() const { return draw_list_; }
    int getLayerVertexCount() const { return layer_vertex_count_; }
    // One past the last puff vertex written by the last camera update or refill.
    int getCloudVertexEnd() const { return cloud_vertex_end_; }
    VertexBuffer* getVertexBuffer() const { return vertices_.get(); }
    // The vertices as last written (kept whether or not a device buffer exists).
    const std::vector<float>& getWrittenVertices() const { return written_; }

    static CloudRendererBuffy* buffy_renderer_;
    static CloudRendererLayer* layer_renderer_;
    static Point3D sort_point_;
    static bool draw_switch_;

private:
    // Brings the list of visible clouds up to date when a cloud came, went or changed its visibility,
    // and takes their states into the flat array.
    void refreshVisible();
    // Gives every cloud its state back from the flat array.
    void releaseStates();
    void applyPendingMove();
    void writeQuads(int limit);
    void upload();

    ref_ptr<VertexBuffer> vertices_;
    std::vector<Cloud*> clouds_;
    // The visible clouds in the order of clouds_, kept by the weather update; their
    // states lie side by side in states_, and puff_ says which of them are puffs.
    std::vector<Cloud*> visible_;
    std::vector<CloudState> states_;
    std::vector<unsigned char> puff_;
    bool visible_stale_ = true;
    unsigned visible_seen_ = 0;
    std::list<Cloud*> draw_list_;
    int layer_vertex_count_ = 0;
    std::list<CloudLayer*> layers_;
    float size_threshold_ = 1000.0f;
    int cloud_vertex_end_ = 0;
    float pending_steps_ = 0.0f;
    std::vector<float> written_;
    // The camera update's culled clouds (places in visible_) with their squared distances, in its first entries;
    // kept from update to update to spare allocations and filling.
    std::vector<std::pair<float, uint32_t>> sorting_;
};
