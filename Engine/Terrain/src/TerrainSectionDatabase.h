// A square heightfield of 16384 x 16384 samples and its material map kept on
// disk as a pyramid of fixed-size sections (six levels, 1365 sections of
// 513 x 513 values), with a bounded working set of sections in memory. It
// answers height and material queries by sample coordinates, samples heights
// bilinearly, writes changed sections back, keeps the sections as textures
// for drawing, and loads sections in the background through
// ThreadedSectionLoader jobs of the memory manager.
#pragma once

#include <atomic>
#include <functional>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Kernel/ref_ptr.h"
#include "Renderer/Texture2.h"

class MemoryManager;

class TerrainSectionDatabase {
public:
    enum DataContentType { HEIGHTS = 0, MATERIALS = 1 };
    // The full-size grid: six levels, 1365 sections, the level-5 one resident.
    static constexpr int kGridWidth = 16384;
    static constexpr int kSectionDataWidth = 513;
    static constexpr int kSectionWidth = 512;
    static constexpr int kMaxLevels = 6;
    static constexpr int kSectionCount = 1365;
    static constexpr int kResidentSection = 1364;
    static constexpr uint64_t kSectionBytes = static_cast<uint64_t>(kSectionDataWidth) * kSectionDataWidth * 4;
    // Sections kept per use list beyond the pending ones.
    static constexpr size_t kMaxCachedSections = 32;
    // Evicted textures kept for reuse, per content type.
    static constexpr size_t kMaxFreeTextures = 64;

    // The grid is gridWidth samples a side: 512 x 2^k for k from 0 to 5; any
    // other width is refused, logged, and the full size taken.
    explicit TerrainSectionDatabase(int gridWidth = kGridWidth);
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

    int getSectionID(int x, int y, int level) const;
    int getSectionIDAdjustments(int x, int y, int level, int& xInSection, int& yInSection) const;
    static int getSectionDataWidth() { return kSectionDataWidth; }
    int getSectionWorldWidth(int level) const;
    int getGridWidth() const { return grid_width_; }
    int getLevelCount() const { return level_count_; }
    int getSectionCount() const { return section_count_; }
    // The one section of the coarsest level, which stays in memory while the database is open.
    int getResidentSection() const { return section_count_ - 1; }

    // The loads go to this manager (the engine's by default).
    void setMemoryManager(MemoryManager* memory) { memory_ = memory; }
    // Asks for the section in the background, at the front of its list;
    // true when it is there or on its way. False with 8 loaders alive, for a
    // cached section in no list (the resident one) or without a manager.
    bool cacheDataSectionHint(int id, DataContentType type);
    bool isDataSectionPending(int id, DataContentType type) const;
    // As the data hint, for the section's texture (its data is loaded on the way when missing).
    bool cacheTextureSectionHint(int id, DataContentType type);
    bool isTextureSectionCached(int id, DataContentType type) const;
    bool isTextureSectionPending(int id, DataContentType type) const;
    // A new reference to the section's texture, or none.
    ref_ptr<Texture2> getSectionTexture(int id, DataContentType type) const;
    size_t getTextureListSize(DataContentType type) const { return texture_lists_[type].size(); }
    size_t getFreeTextureCount(DataContentType type) const;
    int getTexturesCreated() const { return textures_created_.load(); }

    // A 513 x 513 texture of the content's format: one float for heights, four bytes for materials.
    static ref_ptr<Texture2> createNewSectionTexture(DataContentType type);
    // Copies a section's values into level 0 of a texture locked for writing; false without its locked data.
    static bool fillSectionTexture(const ref_ptr<Texture2>& texture, const void* data);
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

    // Building and maintenance, for tools; each touches every finest section in
    // order and evicts as it goes. Outputs are written to a temporary beside
    // their final name and renamed over it only when complete; every input is
    // checked before anything is written. Values that are not numbers become
    // half the scale at every level.
    // base.dhf from a raw file of gridWidth x gridWidth floats, times the scale.
    static bool generateHeightfieldDatabase(const std::string& database, const std::string& raw, float scale,
                                            int gridWidth = kGridWidth);
    // A .dmm from a ".r32" raw file: packed material values, or floats 0 to 1 turned into the blue byte.
    static bool generateTextureDatabase(const std::string& database, const std::string& raw, bool packed,
                                        int gridWidth = kGridWidth);
    // Levels 1 and up of one file of a database rebuilt from its finest level.
    static bool makeDatabaseConsistent(const std::string& database, int gridWidth = kGridWidth);
    // The finest level of the content as one raw file.
    bool writeDataToRawFile(const std::string& raw, DataContentType type);
    // One material channel (0 red, 1 green, 2 blue, 3 alpha) of the finest level as bytes.
    bool writeChannelToRawFile(const std::string& raw, int channel);
    // One material channel of the finest level from a ".r32" raw file of floats 0 to 1.
    bool fillTextureDatabaseChannel(const std::string& raw, int channel);
    // The coarser levels from a raw file of the finest, written into the open database.
    bool updateMipMapChainFromRawFile(const std::string& raw, DataContentType type);
    // The coarser levels again from the finest one in the database.
    bool refreshMipMapChain(DataContentType type);
    // The coarser levels' sections of a raw file in identifier order, each
    // value converted first (heights scaled, materials as they are) and handed to emit.
    static bool buildCoarseSections(int rawFile, int gridWidth, uint32_t (*convert)(uint32_t, float), float scale,
                                    const std::function<bool(const std::vector<uint32_t>&)>& emit);
    // Every finest height times the factor; the coarser levels stay until refreshMipMapChain.
    void scaleHeightfield(float factor);

    int getLoadedCount() const { return loaded_count_.load(); }
    int getFreedCount() const { return freed_count_; }
    uint64_t getCachedBytes() const { return cached_bytes_.load(); }

    static inline bool keep_cache_invalid_ = false;

private:
    friend class ThreadedSectionLoader;
    static constexpr uint32_t kDataPending = 1u;
    static constexpr uint32_t kTexturePending = 2u;

    // The loader's IO stage writes data and state while the main thread reads them.
    struct SectionEntry {
        std::atomic<uint8_t*> data{nullptr};
        std::atomic<uint32_t> load_state{0};
        bool changed = false;
        // Installed on the context thread only.
        ref_ptr<Texture2> texture;
    };

    bool validId(int id) const { return id >= 0 && id < section_count_; }
    bool inGrid(int v) const { return v >= 0 && v < grid_width_; }
    int clampLevel(int level) const { return level < 0 ? 0 : (level >= level_count_ ? level_count_ - 1 : level); }
    int fileOf(DataContentType type) const { return type == HEIGHTS ? height_file_ : material_file_; }
    // On the IO thread nothing is evicted to make room.
    bool cacheSectionData(int id, DataContentType type, bool mayEvict = true);
    void finishLoads();
    bool cacheSectionTextureResitant(int id, DataContentType type);
    ref_ptr<Texture2> freeSectionTexture(int id, DataContentType type);
    ref_ptr<Texture2> getFreeTexture(DataContentType type);
    void addFreeTexture(ref_ptr<Texture2> texture, DataContentType type);
    bool loadersFull() const;
    void freeSectionData(int id, DataContentType type);
    void closeFiles();

    int grid_width_ = kGridWidth;
    int level_count_ = kMaxLevels;
    int section_count_ = kSectionCount;
    int first_section_[kMaxLevels] = {};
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
    std::list<int> texture_lists_[2];
    std::vector<ref_ptr<Texture2>> free_textures_[2];
    mutable std::mutex pool_mutex_;
    std::atomic<int> textures_created_{0};
    std::unique_ptr<SectionEntry[]> entries_[2];
    // Every file transfer goes through this lock.
    std::mutex file_mutex_;
};
