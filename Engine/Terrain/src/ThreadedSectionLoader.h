// One background request of the terrain section database: the section's
// values are read on the memory manager's IO thread and attached there; for a
// texture request a texture is locked on the context thread, filled on the
// stream thread and installed on the context thread. The section's pending
// bits keep eviction away until then.
#pragma once

#include <atomic>
#include <cstdint>

#include "Kernel/OneShotLoader.h"
#include "Terrain/TerrainSectionDatabase.h"

class ThreadedSectionLoader : public OneShotLoader {
public:
    // More requests than this many live loaders are refused.
    static constexpr int32_t kMaxLiveLoaders = 8;

    // A texture request takes a texture from the database's free pool when it has one.
    ThreadedSectionLoader(TerrainSectionDatabase* database, int section, TerrainSectionDatabase::DataContentType type,
                          bool withTexture);

    // All live loaders, or those of one database.
    static int32_t liveLoaders() { return live_loaders_.load(std::memory_order_seq_cst); }
    static int32_t liveLoaders(const TerrainSectionDatabase* database);

    void streamedIOLoading() override;
    void contextLocking() override;
    void streamedFilling() override;
    void contextUnlocking() override;

protected:
    ~ThreadedSectionLoader() override;

private:
    static inline std::atomic<int32_t> live_loaders_{0};

    TerrainSectionDatabase* database_;
    int section_;
    TerrainSectionDatabase::DataContentType type_;
    bool with_texture_;
    ref_ptr<Texture2> texture_;
    bool locked_ = false;
    bool filled_ = false;
};
