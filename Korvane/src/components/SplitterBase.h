// The pieces of one breakable asset type: the piece definitions generated
// when the type is registered, and a pool of ready, disabled piece instances
// that breaks take one set at a time, wrapping around.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Asset/AssetComponentListener.h"
#include "Kernel/Referenced.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"

class AssetBase;
class AssetInstance;
class BreakableObject;

// One pooled piece; its instance is null when its creation failed.
class SplitterInstance : public Referenced {
public:
    explicit SplitterInstance(ref_ptr<AssetInstance> instance);
    const ref_ptr<AssetInstance>& getAssetInstance() const { return instance_; }

protected:
    ~SplitterInstance() override;

private:
    ref_ptr<AssetInstance> instance_;
};

class SplitterBase : public Referenced {
public:
    struct PoolEntry {
        ref_ptr<SplitterInstance> piece;
        // The breakable that last used this entry; null until a break uses it.
        ref_ptr<BreakableObject> owner;
    };

    static constexpr uint32_t kDefaultPoolSize = 10;

    explicit SplitterBase(ref_ptr<AssetBase> base);

    // Reads the parameters and generates and registers one definition per piece.
    void readParams(AssetBase* base, const ComponentParamList& params);
    // Adds one set at the pose while the pool holds fewer than pool size - 1 sets.
    void fillPool(const matrix_t& pose);
    // Takes the next set: the breakable that used it last stands intact again, the pieces move to the pose.
    void placePieceSet(std::vector<PoolEntry>& out, BreakableObject* owner, const matrix_t& pose);
    // Every piece back to its first pose, asleep and disabled; no owners; the first set next.
    void resetPool();
    // Forgets the object wherever it owns an entry, so the pool never keeps a released breakable.
    void forgetOwner(const BreakableObject* owner);

    const ref_ptr<AssetBase>& getAssetBase() const { return asset_base_; }
    const std::vector<PoolEntry>& getPool() const { return pool_; }
    uint32_t getPoolSize() const { return pool_size_; }
    uint32_t getSetCursor() const { return set_cursor_; }
    float getBreakVelocity() const { return break_velocity_; }
    float getLifetime() const { return lifetime_; }
    float getPieceScale() const { return piece_scale_; }
    const std::string& getEffect() const { return effect_; }
    const std::vector<std::string>& getPieceModelPaths() const { return piece_paths_; }
    const std::vector<std::string>& getPieceDefinitionNames() const { return piece_names_; }
    uint32_t getPiecesPerSet() const { return static_cast<uint32_t>(piece_names_.size()); }

protected:
    ~SplitterBase() override;

private:
    std::vector<PoolEntry> pool_;
    uint32_t pool_size_ = kDefaultPoolSize;
    uint32_t set_cursor_ = 0;
    ref_ptr<AssetBase> asset_base_;
    float break_velocity_ = 0.0f;
    float lifetime_ = 1.0f;
    float piece_scale_ = 1.0f;
    std::string effect_;
    std::vector<std::string> piece_paths_;
    std::vector<std::string> piece_names_;
};
