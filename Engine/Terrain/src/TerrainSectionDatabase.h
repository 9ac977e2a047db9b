// A square heightfield of 16384 x 16384 samples and its material map kept on
// disk as a pyramid of fixed-size sections (six levels, 1365 sections of
// 513 x 513 values), with a bounded working set of sections in memory. It
// answers height and material queries by sample coordinates, samples heights
// bilinearly, writes changed sections back, and loads sections in the
// background through ThreadedSectionLoader jobs of the memory manager. This
// build keeps the data side: the sections' textures are not part of it.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MemoryManager;

class TerrainSectionDatabase {
public:
    enum DataContentType { HEIGHTS = 0, MATERIALS = 1 };
    static constexpr int kGridWidth = 16384;
    static constexpr int kSectionDataWidth = 513;
    static constexpr int kLevels = 6;
    static constexpr int kSectionCount = 1365;
    static constexpr int kEntryCount = 2048;
    static constexpr int kResidentSection = 1364;
    static constexpr uint64_t kSectionBytes = static_cast<uint64_t>(kSectionDataWidth) * kSectionDataWidth * 4;
    // Sections kept per use list beyond the pending ones.
    static constexpr size_t kMaxCachedSections = 32;

    TerrainSectionDatabase();
    // Writes back and frees every cached section and closes the files.
    ~TerrainSectionDatabase();
    TerrainSectionDatabase(const TerrainSectionDatabase&) = delete;
    TerrainSectionDatabase& operator=(const TerrainSectionDatabase&) = delete;

    // Opens base.dhf and base.dmm for a path ending in ".dhf" or ".dmm" and
    // loads the level-5 section, which stays. False, logged, for another
    // extension, an open database, a missing height file or a resident
    // section that cannot be read whole. Without a ".dmm" the database has
    // no material content.
    bool openDatabase(const std::string& path);
    void closeDatabase();
    bool isDatabaseOpen() const { return height_file_ >= 0; }
    bool hasMaterialContent() const { return material_file_ >= 0; }

    // Once a frame: the blocking switches last until here; then the caches
    // are trimmed.
    void Update();
    void setDefaultBlockOnUncached(bool block) { block_on_uncached_ = block; }
    void setAlwaysWriteCacheAfterFree(bool always) { always_write_cache_after_free_ = always; }
    int getDefaultLod() const { return default_level_; }
    int setDefaultLod(int level);

    static int getSectionID(int x, int y, int level);
    static int getSectionIDAdjustments(int x, int y, int level, int& xInSection, int& yInSection);
    static int getSectionDataWidth() { return kSectionDataWidth; }
    static int getSectionWorldWidth(int level);

    // The loads go to this manager (the engine's by default).
    void setMemoryManager(MemoryManager* memory) { memory_ = memory; }
    // Asks for the section in the background, at the front of its list;
    // true when it is there or on its way. False with 8 loaders alive, for a
    // cached section in no list (the resident one) or without a manager.
    bool cacheDataSectionHint(int id, DataContentType type);
    bool isDataSectionPending(int id, DataContentType type) const;
    // Loads the section now, at the least recently used end of its list.
    bool cacheDataSectionBlocking(int id, DataContentType type);
    bool isDataSectionCached(int id, DataContentType type) const;
    void* getSectionData(int id, DataContentType type) const;
    // The section's data now differs from the file: it is written back when it leaves memory.
    bool sectionChangedData(int id, DataContentType type);
    bool isSectionChanged(int id, DataContentType type) const;
    // Evicts, least recently used first, down to 32 sections a list.
    void processCaches();
    // Writes back and frees every cached section but the resident one and empties the lists.
    void clearSections();
    size_t getUseListSize(DataContentType type) const { return lists_[type].size(); }

    void* getPosDataPtr(int x, int y, int level, DataContentType type, bool block);
    float& getHeight(int x, int y, int level);
    float& operator[](int index);
    void getMaterialMap(int x, int y, int level, unsigned char& r, unsigned char& g, unsigned char& b,
                        unsigned char& a);
    void setMaterialMap(int x, int y, int level, unsigned char r, unsigned char g, unsigned char b, unsigned char a);
    unsigned char& getMaterialMap(int x, int y, int level, unsigned int channel);
    float getHeightLinear(float x, float y, int level);

    // Whole sections from and to the files, at id x 1052676 bytes; false for a
    // closed file or a transfer that is not whole.
    bool readSectionData(int id, DataContentType type, void* buffer);
    bool writeSectionData(int id, DataContentType type, const void* buffer);

    int getLoadedCount() const { return loaded_count_.load(); }
    int getFreedCount() const { return freed_count_; }
    uint64_t getCachedBytes() const { return cached_bytes_.load(); }

    static inline bool keep_cache_invalid_ = false;

private:
    friend class ThreadedSectionLoader;
    static constexpr uint32_t kDataPending = 1u;

    // The loader's IO stage writes data and state while the main thread reads them.
    struct SectionEntry {
        std::atomic<uint8_t*> data{nullptr};
        std::atomic<uint32_t> load_state{0};
        bool changed = false;
    };

    bool validId(int id) const { return id >= 0 && id < kSectionCount; }
    int fileOf(DataContentType type) const { return type == HEIGHTS ? height_file_ : material_file_; }
    // On the IO thread nothing is evicted to make room.
    bool cacheSectionData(int id, DataContentType type, bool mayEvict = true);
    void finishLoads();
    void freeSectionData(int id, DataContentType type);
    void closeFiles();

    int height_file_ = -1;
    int material_file_ = -1;
    int default_level_ = 0;
    bool block_on_uncached_ = true;
    bool always_write_cache_after_free_ = false;
    std::atomic<int> loaded_count_{0};
    int freed_count_ = 0;
    std::atomic<uint64_t> cached_bytes_{0};
    MemoryManager* memory_ = nullptr;
    std::list<int> lists_[2];
    std::unique_ptr<SectionEntry[]> entries_[2];
    // Every file transfer goes through this lock.
    std::mutex file_mutex_;
};
