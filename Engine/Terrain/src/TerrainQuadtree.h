// The terrain quadtree without a tree in memory: nodes are numbered level by
// level from the root and row by row within a level, so a node's level, box,
// children and parent follow from its number. Also the screen-space metric
// that decides whether a node is split, the plain selection walk over it, the
// ray/box test, and the least-recently-used slot cache that pools chunks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"

class AbstractCamera;
struct Ray;

constexpr float TERRAIN_WORLD_SIZE = 4096.0f;
constexpr int kTerrainMaxLevel = 14;
// The node box's height range, whatever the ground.
constexpr float kTerrainNodeMinY = -100.0f;
constexpr float kTerrainNodeMaxY = 1000.0f;
// The most nodes one selection holds.
constexpr size_t kMaxSelectedNodes = 300;

// The leaf level and its first node number; the terrain sets 11 while its
// texture cache exists and 7 otherwise.
inline int terrain_quadtree_depth_ = 10;
inline uint32_t terrain_first_leaf_ = 349525;

// (4^L - 1) / 3 for levels 0 to 14.
uint32_t firstNodeOfLevel(int level);
// The last level whose first number is at most n (14 at most).
int nodeLevel(uint32_t n);
void setTerrainQuadtreeDepth(int depth);
bool isLeafNode(uint32_t n);
AABB nodeBounds(uint32_t n);
void nodeChildren(uint32_t n, uint32_t children[4]);
// Only for n > 0.
uint32_t nodeParent(uint32_t n);
float nodeSize(uint32_t n);

// min(900, W * H / 720 * 1.6 * lodScale / (2 * tan(h / 2))), h the
// horizontal field of view; false for an unusable field of view.
bool chunkScreenFactor(float fovDeg, int width, int height, float lodScale, float& factor);
// nodeSize / distance from the eye to the box (at least 0.001) * factor.
float nodeMetric(uint32_t n, const AABB& box, const Point3D& eye, float screenFactor);

struct ChunkSelection {
    uint32_t node;
    float parent_excess;
};

// The plain selection: nodes in the view whose metric is below the
// threshold, or leaves, each once its ancestors were split; at most
// kMaxSelectedNodes, the rest dropped.
void selectChunkNodes(uint32_t node, const AbstractCamera& camera, float screenFactor, float threshold,
                      float parentExcess, std::vector<ChunkSelection>& out);

// A fixed set of slots in use order (head most recently used) with a map
// from key to slot; a slot's value is not owned.
template <typename T>
class SlotCache : public Referenced {
public:
    struct Slot {
        int32_t key = -1;
        T* value = nullptr;
        Slot* next = nullptr;  // towards the least recently used end
        Slot* prev = nullptr;  // towards the most recently used end
    };

    SlotCache() = default;
    SlotCache(const SlotCache&) = delete;
    SlotCache& operator=(const SlotCache&) = delete;

    void addSlot(T* value) {
        slots_.push_back(std::make_unique<Slot>());
        Slot* slot = slots_.back().get();
        slot->value = value;
        slot->prev = tail_;
        if (tail_ != nullptr) tail_->next = slot;
        tail_ = slot;
        if (head_ == nullptr) head_ = slot;
    }
    // Takes the least recently used slot for the key; null without slots.
    T* acquireSlot(int32_t key, int32_t& oldKey) {
        Slot* slot = tail_;
        if (slot == nullptr) return nullptr;
        oldKey = slot->key;
        if (slot->key != -1) map_.erase(slot->key);
        // A key held by another slot moves to this one.
        if (auto it = map_.find(key); it != map_.end()) {
            it->second->key = -1;
            map_.erase(it);
        }
        slot->key = key;
        moveToHead(slot);
        if (key != -1) map_[key] = slot;
        return slot->value;
    }
    T* lookup(int32_t key) const {
        auto it = map_.find(key);
        return it == map_.end() ? nullptr : it->second->value;
    }
    T* findAndTouch(int32_t key) {
        auto it = map_.find(key);
        if (it == map_.end()) return nullptr;
        moveToHead(it->second);
        return it->second->value;
    }
    // Forgets one key; its slot keeps its place in the use order and its value.
    void dropKey(int32_t key) {
        auto it = map_.find(key);
        if (it == map_.end()) return;
        it->second->key = -1;
        map_.erase(it);
    }
    void resetKeys() {
        for (auto& slot : slots_) slot->key = -1;
        map_.clear();
    }
    void clear() {
        slots_.clear();
        map_.clear();
        head_ = tail_ = nullptr;
    }
    size_t size() const { return slots_.size(); }
    const Slot* head() const { return head_; }
    const Slot* tail() const { return tail_; }

protected:
    ~SlotCache() override = default;

private:
    void moveToHead(Slot* slot) {
        if (slot == head_) return;
        // Unlink.
        if (slot->prev != nullptr) slot->prev->next = slot->next;
        if (slot->next != nullptr) slot->next->prev = slot->prev;
        if (slot == tail_) tail_ = slot->prev;
        // Link at the head.
        slot->prev = nullptr;
        slot->next = head_;
        if (head_ != nullptr) head_->prev = slot;
        head_ = slot;
        if (tail_ == nullptr) tail_ = slot;
    }

    std::vector<std::unique_ptr<Slot>> slots_;
    std::map<int32_t, Slot*> map_;
    Slot* head_ = nullptr;
    Slot* tail_ = nullptr;
};
