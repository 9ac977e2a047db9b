/*
 * Carries one section request through its four stages, with locked_ and filled_ telling each later
 * stage whether the one before it succeeded. A request without a texture does its work in the IO
 * stage alone, since the other three return early. The constructor and destructor keep two counts
 * in step: an atomic total and a mutex-guarded count per database.
 */
#include "Terrain/ThreadedSectionLoader.h"

#include <map>
#include <mutex>

namespace {
constexpr Streamable::UpdatePriorityClass kThreadedSectionLoaderPriorityClass = 1;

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
                                             TerrainSectionDatabase::DataContentType type, bool withTexture)
    : OneShotLoader("ThreadedSectionLoader", true, kThreadedSectionLoaderPriorityClass, section),
      database_(database),
      section_(section),
      type_(type),
      with_texture_(withTexture) {
    if (with_texture_) texture_ = database_->getFreeTexture(type_);
    live_loaders_.fetch_add(1, std::memory_order_seq_cst);
    std::lock_guard<std::mutex> lock(countsMutex());
    ++counts()[database_];
}

ThreadedSectionLoader::~ThreadedSectionLoader() {
    {
        std::lock_guard<std::mutex> lock(countsMutex());
        // Erasing at zero keeps the map to databases that have live loaders: with two loaders the
        // count goes 2, 1, then the entry is gone and liveLoaders answers 0.
        if (--counts()[database_] == 0) counts().erase(database_);
    }
    texture_ = nullptr;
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
    // Clears the data bit alone, so a texture request stays pending until contextUnlocking. It is
    // cleared even when the read gave no data, otherwise the section would stay pending.
    entry.load_state.fetch_and(~TerrainSectionDatabase::kDataPending, std::memory_order_acq_rel);
}

void ThreadedSectionLoader::contextLocking() {
    if (!with_texture_) return;
    if (!texture_) {
        texture_ = TerrainSectionDatabase::createNewSectionTexture(type_);
        if (texture_) ++database_->textures_created_;
    }
    // Stays false when there is no texture or the lock fails; filling is then skipped and unlock
    // is not called.
    locked_ = texture_ && texture_->lock(0, true);
}

void ThreadedSectionLoader::streamedFilling() {
    if (!locked_) return;
    // A section whose data could not be loaded gives nothing to copy, and its texture is not installed.
    filled_ = TerrainSectionDatabase::fillSectionTexture(texture_, database_->getSectionData(section_, type_));
}

void ThreadedSectionLoader::contextUnlocking() {
    if (!with_texture_) return;
    if (locked_) texture_->unlock(0);
    TerrainSectionDatabase::SectionEntry& entry = database_->entries_[type_][section_];
    if (filled_) {
        entry.texture = texture_;
    } else {
        // Nothing was filled, so the section leaves the texture list and the texture goes back to
        // the pool.
        auto& textures = database_->texture_lists_[type_];
        textures.remove(section_);
        database_->addFreeTexture(texture_, type_);
    }
    texture_ = nullptr;
    // Comes last: the release ordering makes the installed texture visible to a thread that sees
    // the bit cleared with an acquire load.
    entry.load_state.fetch_and(~TerrainSectionDatabase::kTexturePending, std::memory_order_acq_rel);
}
