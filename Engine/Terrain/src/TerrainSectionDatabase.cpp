/*
 * Moves whole terrain sections between the two database files, memory and textures, and turns
 * sample coordinates into addresses inside them. A hint puts a section at the front of its use
 * list, marks it pending and starts a loader, while the accessors find a value through its section
 * number and can load the section on the spot. Update trims the lists from the back, and freeing a
 * section's data is what writes its changes to disk. Loaders run beside the main thread, so data
 * pointers and load states are atomic, and file transfers and the texture pool each have a mutex;
 * the use lists carry no lock of their own.
 */
#include "Terrain/TerrainSectionDatabase.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Kernel/MemoryManageable.h"
#include "Kernel/MemoryManager.h"
#include "Terrain/ThreadedSectionLoader.h"

namespace {

// A height is one float and a material four packed bytes, so both contents share the same section
// size and index arithmetic.
constexpr int kValueBytes = 4;
// Bounds the wait in finishLoads, so that closing cannot hang on a loader that never ends.
constexpr int kMaxFinishPasses = 100;
// Byte of a material value for each channel: red, green, blue, alpha (memory holds blue, green, red, alpha).
constexpr int kChannelByte[4] = {2, 1, 0, 3};

// Stand in for a value that cannot be reached, because the accessors return references and need
// something to refer to.
float dummy_height = 0.0f;
unsigned char dummy_byte = 0;

// Opens an existing file of the database for reading and writing; -1 when there is none.
int openExisting(const std::string& name) {
    // O_CREAT is not passed, so a database that does not exist is never created here as an empty
    // file.
    IOEngine* io = IOEngine::getInstance();
    std::string native = io != nullptr ? io->getNativeFilePath(name, true) : std::string();
    if (native.empty()) return -1;
    std::replace(native.begin(), native.end(), '\\', '/');
    return ::open(native.c_str(), O_RDWR | O_CLOEXEC);
}

// The whole transfer or false: short reads and writes are retried until the bytes run out.
template <typename Transfer>
bool transferAll(int file, uint64_t offset, uint64_t bytes, Transfer transfer) {
    uint64_t done = 0;
    while (done < bytes) {
        const ssize_t n = transfer(file, done, static_cast<size_t>(bytes - done), static_cast<off_t>(offset + done));
        // Zero from a read means the end of the file, so a file that stops inside a section fails
        // here instead of looping forever.
        if (n <= 0) return false;
        done += static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace

// Finds k by doubling from 512 and derives the level count and section numbering from it. A width
// of 1024 matches on the second step: two levels, four sections numbered 0 to 3 and one coarse
// section numbered 4. A refused width leaves the members at their full-size defaults, which the
// numbering below then uses.
TerrainSectionDatabase::TerrainSectionDatabase(int gridWidth) {
    int levels = 0;
    for (int w = kSectionWidth; w <= kGridWidth && levels < kMaxLevels; w *= 2, ++levels) {
        if (w == gridWidth) {
            grid_width_ = gridWidth;
            level_count_ = levels + 1;
        }
    }
    if (grid_width_ != gridWidth) {
        LOG_ERROR(Log::LOADING, "a terrain section grid is 512 x 2^k samples wide, k 0 to 5; " +
                                    std::to_string(gridWidth) + " is not, so " + std::to_string(kGridWidth) +
                                    " is used");
    }
    // Each level holds a quarter of the sections of the one before it, numbered after them.
    section_count_ = 0;
    // For the full grid the rows hold 32, 16, 8, 4, 2 and 1 sections, so the levels start at 0,
    // 1024, 1280, 1344, 1360 and 1364 and the total is 1365.
    for (int level = 0; level < level_count_; ++level) {
        first_section_[level] = section_count_;
        const int perRow = (grid_width_ / kSectionWidth) >> level;
        section_count_ += perRow * perRow;
    }
    entries_[HEIGHTS].reset(new SectionEntry[static_cast<size_t>(section_count_)]);
    entries_[MATERIALS].reset(new SectionEntry[static_cast<size_t>(section_count_)]);
    // The engine's memory manager while one runs.
    memory_ = MemoryManageable::memory_manager_.load(std::memory_order_acquire);
}

// Closing also waits for this database's loaders, which hold a pointer to it.
TerrainSectionDatabase::~TerrainSectionDatabase() { closeDatabase(); }

int TerrainSectionDatabase::getSectionWorldWidth(int level) const { return kSectionWidth << clampLevel(level); }

// Within a level the x coordinate selects the row and y the position in it. For x 5000, y 1000 at
// level 1 of the full grid, a section spans 1024 samples and a row holds 16 sections, giving 4 *
// 16 + 0 + 1024 = 1088. Coordinates are not checked, so the caller keeps them inside the grid.
int TerrainSectionDatabase::getSectionID(int x, int y, int level) const {
    level = clampLevel(level);
    const int w = getSectionWorldWidth(level);
    return (x / w) * ((grid_width_ / kSectionWidth) >> level) + (y / w) + first_section_[level];
}

// Also returns the offsets inside the section. They are still in finest-level samples and must be
// shifted right by the level before they index stored values.
int TerrainSectionDatabase::getSectionIDAdjustments(int x, int y, int level, int& xInSection, int& yInSection) const {
    const int w = getSectionWorldWidth(level);
    xInSection = x % w;
    yInSection = y % w;
    return getSectionID(x, y, level);
}

// Returns the level in force before, so a caller can put it back. The level is used by operator[]
// alone.
int TerrainSectionDatabase::setDefaultLod(int level) {
    const int previous = default_level_;
    default_level_ = clampLevel(level);
    return previous;
}

// Either extension names the pair, since both files are opened from the path without it. The
// height file is required and decides whether the database counts as open; the material file may
// be absent.
bool TerrainSectionDatabase::openDatabase(const std::string& path) {
    if (isDatabaseOpen()) {
        LOG_ERROR(Log::LOADING, "the terrain section database is open already; " + path + " is not opened");
        return false;
    }
    const size_t dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    if (extension != "dhf" && extension != "dmm") {
        LOG_ERROR(Log::LOADING, "a terrain section database is a .dhf or .dmm file; " + path + " is not");
        return false;
    }
    const std::string base = path.substr(0, dot);
    height_file_ = openExisting(base + ".dhf");
    material_file_ = openExisting(base + ".dmm");
    if (height_file_ < 0) {
        LOG_ERROR(Log::LOADING, "the terrain section database " + base + ".dhf cannot be opened");
        closeFiles();
        return false;
    }
    // The one level-5 section is the fallback of last resort: it stays in memory and in no use list.
    const bool materials = !hasMaterialContent() || cacheSectionData(getResidentSection(), MATERIALS);
    // cacheSectionData also returns false for a section already in memory, so opening again relies
    // on closeDatabase having freed the resident one.
    if (!materials || !cacheSectionData(getResidentSection(), HEIGHTS)) {
        LOG_ERROR(Log::LOADING, "the terrain section database " + base + " is shorter than its sections");
        closeDatabase();
        return false;
    }
    // The results are not checked: without a resource engine the database still opens and answers
    // height and material queries, only without resident textures.
    if (hasMaterialContent()) cacheSectionTextureResitant(getResidentSection(), MATERIALS);
    cacheSectionTextureResitant(getResidentSection(), HEIGHTS);
    return true;
}

// Resetting both descriptors to -1 makes a second call harmless and marks the database as closed
// for isDatabaseOpen and fileOf.
void TerrainSectionDatabase::closeFiles() {
    if (height_file_ >= 0) ::close(height_file_);
    if (material_file_ >= 0) ::close(material_file_);
    height_file_ = material_file_ = -1;
}

void TerrainSectionDatabase::finishLoads() {
    // A load still under way would write into an entry being freed; waiting pumps the manager's stages.
    for (int pass = 0; memory_ != nullptr && ThreadedSectionLoader::liveLoaders(this) > 0; ++pass) {
        if (pass == kMaxFinishPasses) {
            LOG_ERROR(Log::LOADING, "terrain section loaders are still alive after the memory manager finished");
            break;
        }
        memory_->finishAllOneShots();
    }
}

// The files are closed last because freeing a changed section writes through them. Calling this on
// a closed database, as the destructor may, finds nothing to free.
void TerrainSectionDatabase::closeDatabase() {
    clearSections();
    // The resident section goes last, written back like the others.
    for (DataContentType type : {HEIGHTS, MATERIALS}) {
        freeSectionData(getResidentSection(), type);
        entries_[type][getResidentSection()].texture = nullptr;
    }
    closeFiles();
}

// The write switch is cleared before trimming, so the evictions made here write changed sections
// only. Blocking is on in a new database and stays off after the first call until it is set again.
void TerrainSectionDatabase::Update() {
    block_on_uncached_ = false;
    always_write_cache_after_free_ = false;
    processCaches();
}

// Sections lie in the file in number order without a header, so number 2 starts at byte 2105352.
// The caller's buffer must hold kSectionBytes, and after a failure it may be partly filled.
bool TerrainSectionDatabase::readSectionData(int id, DataContentType type, void* buffer) {
    const int file = fileOf(type);
    if (file < 0 || !validId(id) || buffer == nullptr) return false;
    std::lock_guard<std::mutex> lock(file_mutex_);
    auto* bytes = static_cast<uint8_t*>(buffer);
    return transferAll(file, static_cast<uint64_t>(id) * kSectionBytes, kSectionBytes,
                       [bytes](int f, uint64_t done, size_t n, off_t at) { return ::pread(f, bytes + done, n, at); });
}

bool TerrainSectionDatabase::writeSectionData(int id, DataContentType type, const void* buffer) {
    const int file = fileOf(type);
    if (file < 0 || !validId(id) || buffer == nullptr) return false;
    std::lock_guard<std::mutex> lock(file_mutex_);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    return transferAll(file, static_cast<uint64_t>(id) * kSectionBytes, kSectionBytes,
                       [bytes](int f, uint64_t done, size_t n, off_t at) { return ::pwrite(f, bytes + done, n, at); });
}

// Reads into a private buffer and attaches it only when complete. True means that this call loaded
// the section; a section already in memory gives false, which lets cacheDataSectionBlocking list
// it once. Use lists are left to the caller.
bool TerrainSectionDatabase::cacheSectionData(int id, DataContentType type, bool mayEvict) {
    if (!validId(id) || fileOf(type) < 0) return false;
    SectionEntry& entry = entries_[type][id];
    if (entry.data.load(std::memory_order_acquire) != nullptr) return false;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kSectionBytes]);
    // Trimming the caches may release enough memory for one more attempt. It changes the use
    // lists, so a caller on the IO thread has to switch it off.
    if (!buffer && mayEvict) {
        processCaches();
        buffer.reset(new (std::nothrow) uint8_t[kSectionBytes]);
    }
    if (!buffer) return false;
    // A section the file does not hold whole is not attached: no made-up heights reach the terrain.
    if (!readSectionData(id, type, buffer.get())) {
        LOG_ERROR(Log::LOADING, "terrain section " + std::to_string(id) + " cannot be read whole");
        return false;
    }
    // The release store pairs with the acquire loads elsewhere: a thread that sees the pointer
    // also sees all the values behind it.
    entry.data.store(buffer.release(), std::memory_order_release);
    cached_bytes_ += kSectionBytes;
    ++loaded_count_;
    return true;
}

// Writes the section back if needed, then releases its memory. The use list is not touched, so the
// caller removes the number itself, and pointers from getSectionData or getPosDataPtr are invalid
// afterwards.
void TerrainSectionDatabase::freeSectionData(int id, DataContentType type) {
    if (!validId(id)) return;
    SectionEntry& entry = entries_[type][id];
    uint8_t* data = entry.data.load(std::memory_order_acquire);
    if (data == nullptr) return;
    // With the write switch on, unchanged sections are written too; a failure is logged only when
    // there were changes.
    if (entry.changed || always_write_cache_after_free_) {
        if (writeSectionData(id, type, data)) {
            entry.changed = false;
        } else if (entry.changed) {
            LOG_ERROR(Log::LOADING, "changed terrain section " + std::to_string(id) + " could not be written back");
        }
    }
    entry.data.store(nullptr, std::memory_order_release);
    delete[] data;
    cached_bytes_ -= kSectionBytes;
    ++freed_count_;
}

// Must be repeated for sections still in use, because this is what moves a loaded section to the
// front, away from eviction.
bool TerrainSectionDatabase::cacheDataSectionHint(int id, DataContentType type) {
    if (!validId(id) || fileOf(type) < 0) return false;
    SectionEntry& entry = entries_[type][id];
    std::list<int>& list = lists_[type];
    if (entry.data.load(std::memory_order_acquire) != nullptr) {
        const auto it = std::find(list.begin(), list.end(), id);
        if (it == list.end()) return false;
        // Splicing relinks the existing node, so the number is neither copied nor listed twice.
        list.splice(list.begin(), list, it);
        return true;
    }
    // A load already under way is reported as success without a second loader, and the section
    // keeps its place in the list.
    if (entry.load_state.load(std::memory_order_acquire) & kDataPending) return true;
    if (loadersFull()) return false;
    list.push_front(id);
    // The bit is set before the loader is handed over, so a repeated hint sees it and
    // processCaches does not evict an entry whose data is still to come.
    entry.load_state.fetch_or(kDataPending, std::memory_order_acq_rel);
    memory_->addOneShotLoader(new ThreadedSectionLoader(this, id, type, false));
    return true;
}

bool TerrainSectionDatabase::loadersFull() const {
    // No manager counts as full, which is what lets both hints use memory_ afterwards without a
    // null check.
    return memory_ == nullptr || ThreadedSectionLoader::liveLoaders() >= ThreadedSectionLoader::kMaxLiveLoaders;
}

// Textures have their own use list, so a section's texture can stay after its data was evicted and
// the other way round.
bool TerrainSectionDatabase::cacheTextureSectionHint(int id, DataContentType type) {
    if (!validId(id) || fileOf(type) < 0) return false;
    SectionEntry& entry = entries_[type][id];
    std::list<int>& list = texture_lists_[type];
    if (entry.texture) {
        const auto it = std::find(list.begin(), list.end(), id);
        if (it == list.end()) return false;
        list.splice(list.begin(), list, it);
        return true;
    }
    if (entry.load_state.load(std::memory_order_acquire) & kTexturePending) return true;
    if (loadersFull()) return false;
    list.push_front(id);
    uint32_t bits = kTexturePending;
    // When the data is neither in memory nor on its way, this one loader brings it as well, so
    // both bits are set and the section enters the data list too. If another loader is already
    // fetching the data, only the texture bit is added.
    if (entry.data.load(std::memory_order_acquire) == nullptr &&
        !(entry.load_state.load(std::memory_order_acquire) & kDataPending)) {
        bits |= kDataPending;
        lists_[type].push_front(id);
    }
    entry.load_state.fetch_or(bits, std::memory_order_acq_rel);
    memory_->addOneShotLoader(new ThreadedSectionLoader(this, id, type, true));
    return true;
}

bool TerrainSectionDatabase::isTextureSectionCached(int id, DataContentType type) const {
    return validId(id) && entries_[type][id].texture.valid();
}

bool TerrainSectionDatabase::isTextureSectionPending(int id, DataContentType type) const {
    return validId(id) && (entries_[type][id].load_state.load(std::memory_order_acquire) & kTexturePending) != 0;
}

ref_ptr<Texture2> TerrainSectionDatabase::getSectionTexture(int id, DataContentType type) const {
    return validId(id) ? entries_[type][id].texture : ref_ptr<Texture2>();
}

size_t TerrainSectionDatabase::getFreeTextureCount(DataContentType type) const {
    std::lock_guard<std::mutex> lock(pool_mutex_);
    return free_textures_[type].size();
}

// Returns no texture while there is no resource engine; callers have to check the reference.
ref_ptr<Texture2> TerrainSectionDatabase::createNewSectionTexture(DataContentType type) {
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (resources == nullptr) return {};
    TextureDesc desc("AbstractTerrain section map");
    desc.width = desc.height = kSectionDataWidth;
    desc.format = type == HEIGHTS ? Texture::FORMAT_R32F_B : Texture::FORMAT_RGBA8_DEFAULT;
    return resources->createRawTexture(desc);
}

bool TerrainSectionDatabase::fillSectionTexture(const ref_ptr<Texture2>& texture, const void* data) {
    if (!texture || data == nullptr) return false;
    const Texture2Data locked = texture->getLockedData(0);
    // A row takes 513 * 4 = 2052 bytes, but the locked memory may use a longer pitch, so rows are
    // copied one by one instead of as a block.
    if (locked.data == nullptr || locked.row_pitch < kSectionDataWidth * kValueBytes) return false;
    const auto* in = static_cast<const uint8_t*>(data);
    for (int r = 0; r < kSectionDataWidth; ++r) {
        std::memcpy(locked.data + static_cast<size_t>(r) * static_cast<size_t>(locked.row_pitch),
                    in + static_cast<size_t>(r) * kSectionDataWidth * kValueBytes, kSectionDataWidth * kValueBytes);
    }
    return true;
}

// Builds the texture at once from data already in memory. It goes into no use list, so
// processCaches never evicts it.
bool TerrainSectionDatabase::cacheSectionTextureResitant(int id, DataContentType type) {
    const void* data = getSectionData(id, type);
    ref_ptr<Texture2> texture = data != nullptr ? createNewSectionTexture(type) : ref_ptr<Texture2>();
    if (!texture || !texture->lock(0, true)) return false;
    ++textures_created_;
    const bool filled = fillSectionTexture(texture, data);
    // The unlock runs whether or not the copy worked, to match the lock above; a texture that was
    // not filled is then dropped.
    texture->unlock(0);
    if (filled) entries_[type][id].texture = texture;
    return filled;
}

// Detaches the texture and hands the reference to the caller, who either pools it or lets it go.
// The use list is left as it is.
ref_ptr<Texture2> TerrainSectionDatabase::freeSectionTexture(int id, DataContentType type) {
    if (!validId(id)) return {};
    ref_ptr<Texture2> texture = entries_[type][id].texture;
    entries_[type][id].texture = nullptr;
    return texture;
}

// A pooled texture still holds the values of its former section and has to be filled before it is
// shown.
ref_ptr<Texture2> TerrainSectionDatabase::getFreeTexture(DataContentType type) {
    std::lock_guard<std::mutex> lock(pool_mutex_);
    if (free_textures_[type].empty()) return {};
    ref_ptr<Texture2> texture = free_textures_[type].back();
    free_textures_[type].pop_back();
    return texture;
}

void TerrainSectionDatabase::addFreeTexture(ref_ptr<Texture2> texture, DataContentType type) {
    if (!texture) return;
    std::lock_guard<std::mutex> lock(pool_mutex_);
    // Beyond 64 pooled textures the reference is simply dropped, which keeps a burst of evictions
    // from holding memory.
    if (free_textures_[type].size() < kMaxFreeTextures) free_textures_[type].push_back(texture);
}

bool TerrainSectionDatabase::isDataSectionPending(int id, DataContentType type) const {
    return validId(id) && (entries_[type][id].load_state.load(std::memory_order_acquire) & kDataPending) != 0;
}

// The lock is static and so shared by all databases. The section joins the back of the list, which
// makes it the first to be evicted unless a hint moves it forward. The result tells whether the
// data is there, no matter who loaded it.
bool TerrainSectionDatabase::cacheDataSectionBlocking(int id, DataContentType type) {
    static std::mutex blocking;
    if (!validId(id)) return false;
    std::lock_guard<std::mutex> lock(blocking);
    if (cacheSectionData(id, type)) lists_[type].push_back(id);
    return isDataSectionCached(id, type);
}

bool TerrainSectionDatabase::isDataSectionCached(int id, DataContentType type) const {
    return validId(id) && entries_[type][id].data.load(std::memory_order_acquire) != nullptr;
}

void* TerrainSectionDatabase::getSectionData(int id, DataContentType type) const {
    return validId(id) ? entries_[type][id].data.load(std::memory_order_acquire) : nullptr;
}

// Must follow edits made through getHeight, setMaterialMap or a raw data pointer, since none of
// those marks the section; an unmarked edit is lost on eviction unless the write switch is on.
// Nothing is written here, only when the data is freed.
bool TerrainSectionDatabase::sectionChangedData(int id, DataContentType type) {
    if (!validId(id)) return true;
    SectionEntry& entry = entries_[type][id];
    // The texture no longer shows the data: it is rebuilt on the next request.
    if (entry.texture && (entry.load_state.load(std::memory_order_acquire) & (kDataPending | kTexturePending)) == 0) {
        // The number leaves the list together with the texture; otherwise the next texture hint
        // would push it a second time.
        addFreeTexture(freeSectionTexture(id, type), type);
        auto& textures = texture_lists_[type];
        const auto it = std::find(textures.begin(), textures.end(), id);
        if (it != textures.end()) textures.erase(it);
    }
    entry.changed = true;
    return true;
}

bool TerrainSectionDatabase::isSectionChanged(int id, DataContentType type) const {
    return validId(id) && entries_[type][id].changed;
}

// Works from the back, where the least recently used sections are. With 35 settled sections in a
// list, three are evicted; if the last one is pending, none is, and the list stays over its limit
// until a later call.
void TerrainSectionDatabase::processCaches() {
    for (DataContentType type : {HEIGHTS, MATERIALS}) {
        std::list<int>& list = lists_[type];
        while (list.size() > kMaxCachedSections) {
            // A section still on its way keeps the whole list as it is.
            if (entries_[type][list.back()].load_state.load(std::memory_order_acquire) &
                (kDataPending | kTexturePending))
                break;
            // Either pending bit protects the data, because a texture still being made is filled
            // from it.
            freeSectionData(list.back(), type);
            list.pop_back();
        }
    }
    for (DataContentType type : {HEIGHTS, MATERIALS}) {
        std::list<int>& list = texture_lists_[type];
        while (list.size() > kMaxCachedSections) {
            // Only the texture bit matters here, since a data load does not touch the texture.
            if (entries_[type][list.back()].load_state.load(std::memory_order_acquire) & kTexturePending) break;
            addFreeTexture(freeSectionTexture(list.back(), type), type);
            list.pop_back();
        }
    }
}

// Loads are finished first so that none attaches data after its entry was cleared. The textures
// are released, not pooled, and the lists are emptied along with the entries they name.
void TerrainSectionDatabase::clearSections() {
    finishLoads();
    // Every level, so that nothing stale stays cached after a close or a rebuild.
    for (DataContentType type : {HEIGHTS, MATERIALS}) {
        for (int id = 0; id < section_count_; ++id) {
            // While the files are open the resident section is kept as the fallback; closeDatabase
            // frees it separately.
            if (id == getResidentSection() && isDatabaseOpen()) continue;
            freeSectionData(id, type);
            freeSectionTexture(id, type);
        }
        lists_[type].clear();
        texture_lists_[type].clear();
    }
}

// Gives the address of one stored value, or null when it is outside the grid or not in memory and
// not to be loaded. Reading does not move the section in its use list. The address is good only
// until the section is evicted.
void* TerrainSectionDatabase::getPosDataPtr(int x, int y, int level, DataContentType type, bool block) {
    if (!inGrid(x) || !inGrid(y)) return nullptr;
    level = clampLevel(level);
    int xs = 0, ys = 0;
    const int id = getSectionIDAdjustments(x, y, level, xs, ys);
    if (!isDataSectionCached(id, type) && !(block && cacheDataSectionBlocking(id, type))) return nullptr;
    // For x 5000, y 1000 at level 1 the offsets are 904 and 1000, so row 452 and column 500 give
    // index 452 * 513 + 500 = 232376. Rows and columns stop at 511 here; the 513th of each is used
    // by getHeightLinear.
    const size_t index = static_cast<size_t>(xs >> level) * kSectionDataWidth + static_cast<size_t>(ys >> level);
    return static_cast<uint8_t*>(getSectionData(id, type)) + index * kValueBytes;
}

float& TerrainSectionDatabase::getHeight(int x, int y, int level) {
    void* at = getPosDataPtr(x, y, level, HEIGHTS, block_on_uncached_);
    return at != nullptr ? *static_cast<float*>(at) : dummy_height;
}

// Treats the grid as one array with x as the major coordinate: in the full grid, index 16389 is x
// 1, y 5. An index past the end gives an x outside the grid and ends at the dummy height.
float& TerrainSectionDatabase::operator[](int index) {
    if (index < 0) return dummy_height;
    return getHeight(index / grid_width_, index % grid_width_, default_level_);
}

void TerrainSectionDatabase::getMaterialMap(int x, int y, int level, unsigned char& r, unsigned char& g,
                                            unsigned char& b, unsigned char& a) {
    const auto* at = static_cast<const unsigned char*>(getPosDataPtr(x, y, level, MATERIALS, block_on_uncached_));
    // The outputs keep their old values when the sample is unavailable, so callers should set them
    // beforehand.
    if (at == nullptr) return;
    r = at[kChannelByte[0]];
    g = at[kChannelByte[1]];
    b = at[kChannelByte[2]];
    a = at[kChannelByte[3]];
}

void TerrainSectionDatabase::setMaterialMap(int x, int y, int level, unsigned char r, unsigned char g, unsigned char b,
                                            unsigned char a) {
    auto* at = static_cast<unsigned char*>(getPosDataPtr(x, y, level, MATERIALS, block_on_uncached_));
    // An unavailable sample is skipped without a report.
    if (at == nullptr) return;
    at[kChannelByte[0]] = r;
    at[kChannelByte[1]] = g;
    at[kChannelByte[2]] = b;
    at[kChannelByte[3]] = a;
}

// The reference points into the section's memory, so it must not be kept past the next eviction.
// Channel 0, red, is byte 2 of the value.
unsigned char& TerrainSectionDatabase::getMaterialMap(int x, int y, int level, unsigned int channel) {
    auto* at = static_cast<unsigned char*>(getPosDataPtr(x, y, level, MATERIALS, block_on_uncached_));
    if (at == nullptr || channel > 3) return dummy_byte;
    return at[kChannelByte[channel]];
}

// Interpolates between the four stored values around the point, first along y within two rows,
// then along x between them. Outside the grid, or when the section is not in memory and may not be
// loaded, the height is 0.
float TerrainSectionDatabase::getHeightLinear(float x, float y, int level) {
    const float fxf = std::floor(x), fyf = std::floor(y);
    const auto width = static_cast<float>(grid_width_);
    // Written as a negated test so that a coordinate that is not a number, for which every
    // comparison fails, is rejected before the conversion to int.
    if (!(fxf >= 0.0f && fxf < width && fyf >= 0.0f && fyf < width)) return 0.0f;
    const int fx = static_cast<int>(fxf), fy = static_cast<int>(fyf);
    level = clampLevel(level);
    const int id = getSectionID(fx, fy, level);
    if (!isDataSectionCached(id, HEIGHTS)) {
        if (!(block_on_uncached_ || keep_cache_invalid_) || !cacheDataSectionBlocking(id, HEIGHTS)) return 0.0f;
    }
    // For x 5001, y 1000.5 at level 1, s is 2 and the section starts at 4096, 0. That gives row
    // 452 and column 500, and then ty = 0.5 / 2 = 0.25 and tx = 1 / 2 = 0.5.
    const int s = 1 << level, w = getSectionWorldWidth(level);
    const int sx = fx / w * w, sy = fy / w * w;
    const int r = (fx - sx) / s, c = (fy - sy) / s;
    const auto* values = reinterpret_cast<const float*>(getSectionData(id, HEIGHTS));
    const auto at = [&](int row, int column) { return values[static_cast<size_t>(row) * kSectionDataWidth + column]; };
    const float ty = (y - static_cast<float>(sy + c * s)) / static_cast<float>(s);
    const float tx = (x - static_cast<float>(sx + r * s)) / static_cast<float>(s);
    // r and c are at most 511, so r + 1 and c + 1 reach at most the 513th row and column, and no
    // neighbouring section has to be loaded at an edge.
    const float row0 = at(r, c) + (at(r, c + 1) - at(r, c)) * ty;
    const float row1 = at(r + 1, c) + (at(r + 1, c + 1) - at(r + 1, c)) * ty;
    return row0 + (row1 - row0) * tx;
}
