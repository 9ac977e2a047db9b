#include "Terrain/src/ThreadedSectionLoader.h"

#include <map>
#include <mutex>

namespace {
constexpr Streamable::UpdatePriorityClass kPriorityClass = 1;

// Live loaders per database, so that a closing database waits for its own only.
std::mutex& countsMutex() {
    static std::mutex mutex;
    return mutex;
}
std::map<const TerrainSectionDatabase*, int32_t>& counts() {
    static std::map<const TerrainSectionDatabase*, int32_t> perDatabase;
    return perDatabase;
}
}  // namespace

ThreadedSectionLoader::ThreadedSectionLoader(TerrainSectionDatabase* database, int section,
                                             TerrainSectionDatabase::DataContentType type, bool)
    : OneShotLoader("ThreadedSectionLoader", true, kPriorityClass, section),
      database_(database),
      section_(section),
      type_(type) {
    live_loaders_.fetch_add(1, std::memory_order_seq_cst);
    std::lock_guard<std::mutex> lock(countsMutex());
    ++counts()[database_];
}

ThreadedSectionLoader::~ThreadedSectionLoader() {
    {
        std::lock_guard<std::mutex> lock(countsMutex());
        if (--counts()[database_] == 0) counts().erase(database_);
    }
    live_loaders_.fetch_sub(1, std::memory_order_seq_cst);
}

int32_t ThreadedSectionLoader::liveLoaders(const TerrainSectionDatabase* database) {
    std::lock_guard<std::mutex> lock(countsMutex());
    const auto it = counts().find(database);
    return it != counts().end() ? it->second : 0;
}

void ThreadedSectionLoader::streamedIOLoading() {
    TerrainSectionDatabase::SectionEntry& entry = database_->entries_[type_][section_];
    // The IO thread never evicts: the lists belong to the context thread.
    if (entry.data.load(std::memory_order_acquire) == nullptr) database_->cacheSectionData(section_, type_, false);
    entry.load_state.fetch_and(~TerrainSectionDatabase::kDataPending, std::memory_order_acq_rel);
}
