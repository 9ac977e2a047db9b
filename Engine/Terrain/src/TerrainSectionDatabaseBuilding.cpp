// Building and maintenance of the terrain section database: whole-terrain
// batch jobs for tools, band by band and section by section.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"
#include "Terrain/TerrainSectionDatabase.h"

namespace {

// Neighbouring sections lie W samples apart but store D a side. With W at 512 and D at 513, the
// last row and column of a section repeat the first ones of the next, so each section holds its
// own border.
constexpr int W = TerrainSectionDatabase::kSectionWidth;
constexpr int D = TerrainSectionDatabase::kSectionDataWidth;

// Gives an empty string when there is no IO engine, and the callers treat an empty name as
// failure. Backslashes become forward slashes so that the POSIX calls below see directories.
std::string nativeName(const std::string& name, bool mustExist) {
    IOEngine* io = IOEngine::getInstance();
    std::string native = io != nullptr ? io->getNativeFilePath(name, mustExist) : std::string();
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

// The text after the last dot, without the dot, or empty when there is none. Callers compare it
// case-sensitively, so "a.DHF" does not pass for "dhf".
std::string extensionOf(const std::string& path) {
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

// Loops because pread may return fewer bytes than asked. End of file before the last byte counts
// as failure, just like an error. The descriptor's own offset is neither used nor moved, so reads
// can come in any order.
bool readAll(int fd, void* buffer, size_t bytes, off_t at) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::pread(fd, out + done, bytes - done, at + static_cast<off_t>(done));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Appends at the descriptor's current offset, so the order of calls is the order of the data in
// the file. After a failure part of the buffer may already be written, which is why outputs go
// through TemporaryOutput.
bool writeAll(int fd, const void* buffer, size_t bytes) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::write(fd, in + done, bytes - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// An output written to a temporary beside its final name, renamed over it only when complete.
class TemporaryOutput {
public:
    // The temporary sits in the same directory as the final name, because rename cannot move a
    // file between file systems. mkstemp overwrites the six X in temp_ with the name it chose, so
    // temp_ is the name to rename or unlink later.
    explicit TemporaryOutput(const std::string& finalName) : final_(finalName), temp_(finalName + ".XXXXXX") {
        fd_ = ::mkstemp(temp_.data());
    }
    // Any return before a successful commit ends here: the temporary is removed, and a file
    // already under the final name keeps its content.
    ~TemporaryOutput() {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_) ::unlink(temp_.c_str());
    }
    int fd() const { return fd_; }
    bool commit() {
        // The file is closed first because a close can still report a failed write, and then the
        // rename must not happen. Clearing fd_ keeps the destructor from closing the same number
        // twice.
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        committed_ = closed && ::rename(temp_.c_str(), final_.c_str()) == 0;
        return committed_;
    }

private:
    std::string final_;
    std::string temp_;
    int fd_ = -1;
    bool committed_ = false;
};

uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
float floatOf(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}
// A height times the scale; not a number becomes half the scale.
uint32_t scaledHeight(uint32_t bits, float scale) {
    // Heights travel as raw 32-bit patterns so that heights and materials share one code path.
    // With a scale of 200, a stored 0.25 becomes 50 and a NaN becomes 100.
    const float v = floatOf(bits) * scale;
    return bitsOf(std::isnan(v) ? 0.5f * scale : v);
}
// Texels that are already packed pass through bit for bit; the scale is there only to fit the
// converter signature.
uint32_t packedMaterial(uint32_t bits, float) { return bits; }
// A float 0 to 1 into the blue byte, the other three full: memory order blue, green, red, alpha.
uint32_t floatMaterial(uint32_t bits, float scale) {
    // With a scale of 1, 0.5 gives 127.5, which the cast cuts to 127, so the texel is 0xFFFFFF7F.
    // NaN is replaced before the clamp, since clamp would pass it on to an integer cast that is
    // undefined for it.
    float f = floatOf(bits) * scale;
    if (std::isnan(f)) f = 0.5f * scale;
    const auto blue = static_cast<uint32_t>(std::clamp(f * 255.0f, 0.0f, 255.0f));
    return blue | 0xFFu << 8 | 0xFFu << 16 | 0xFFu << 24;
}

// Section (i, j) of a square level of width L, indices clamped to L - 1.
void extract(const std::vector<uint32_t>& level, int L, int i, int j, std::vector<uint32_t>& section) {
    // The section must already have D * D elements. Clamping matters only at the far edges: with L
    // at 1024, section (0, 1) wants columns 512 to 1024, and column 1024, which does not exist,
    // repeats 1023.
    for (int r = 0; r < D; ++r) {
        const int row = std::min(i * W + r, L - 1);
        for (int c = 0; c < D; ++c)
            section[static_cast<size_t>(r) * D + c] = level[static_cast<size_t>(row) * L + std::min(j * W + c, L - 1)];
    }
}

// Returns a descriptor the caller must close, or -1 after logging. A file longer than needed is
// accepted and its tail ignored.
int openRaw(const std::string& raw, int gridWidth) {
    const std::string native = nativeName(raw, true);
    const int fd = native.empty() ? -1 : ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        LOG_ERROR(Log::LOADING, "the raw terrain file " + raw + " cannot be opened");
        return -1;
    }
    // The product is formed in off_t because int would overflow on large grids: 32768 samples a
    // side already need 4294967296 bytes.
    const off_t expected = static_cast<off_t>(gridWidth) * gridWidth * 4;
    // The seek leaves the offset at the end of the file, which does no harm because readAll passes
    // explicit positions. A failed seek gives -1 and so takes the same path as a short file.
    if (::lseek(fd, 0, SEEK_END) < expected) {
        LOG_ERROR(Log::LOADING, "the raw terrain file " + raw + " is shorter than " + std::to_string(gridWidth) +
                                    " x " + std::to_string(gridWidth) + " values");
        ::close(fd);
        return -1;
    }
    return fd;
}

// The whole database file from a raw file: the finest level band by band, then the coarser ones.
bool buildDatabaseFile(const std::string& output, int rawFd, int G, uint32_t (*convert)(uint32_t, float), float scale) {
    TemporaryOutput out(output);
    if (out.fd() < 0) {
        LOG_ERROR(Log::LOADING, "no temporary file can be made beside " + output);
        return false;
    }
    // Only D rows of the finest level are held at a time, so this step's memory grows with the
    // grid's width and not with its area.
    std::vector<uint32_t> band(static_cast<size_t>(D) * G), section(static_cast<size_t>(D) * D);
    for (int k = 0; k < G / W; ++k) {
        // 513 rows; the last band repeats the raw file's last row.
        for (int r = 0; r < D; ++r) {
            // Consecutive bands overlap by one row: row 512 is the last of band 0 and the first of
            // band 1. It is read again from the file each time, so the in-place conversion below
            // never scales a value twice.
            const int row = std::min(k * W + r, G - 1);
            if (!readAll(rawFd, &band[static_cast<size_t>(r) * G], static_cast<size_t>(G) * 4,
                         static_cast<off_t>(row) * G * 4)) {
                return false;
            }
        }
        for (uint32_t& v : band) v = convert(v, scale);
        for (int j = 0; j < G / W; ++j) {
            // The band already starts at row k * W, so the section row passed is 0; only the
            // column index j selects the section.
            extract(band, G, 0, j, section);
            if (!writeAll(out.fd(), section.data(), section.size() * 4)) return false;
        }
    }
    // The coarser sections are appended after the finest ones, made from the same raw file with
    // the same converter, so their samples agree with the finest level.
    const bool coarse = TerrainSectionDatabase::buildCoarseSections(
        rawFd, G, convert, scale,
        [&](const std::vector<uint32_t>& s) { return writeAll(out.fd(), s.data(), s.size() * 4); });
    // The commit comes last and only after every level is written; a failure on the way leaves it
    // to the destructor to drop the temporary.
    if (!coarse || !out.commit()) {
        LOG_ERROR(Log::LOADING, "the terrain section file " + output + " could not be written");
        return false;
    }
    return true;
}

}  // namespace

// Hands out the sections of every level but the finest, level by level and row by row within a
// level, and stops at the first emit that returns false. A grid of 2048 with W at 512 gives four
// sections at width 1024, then one at 512. The section passed to emit is one buffer used again for
// the next, so emit must be done with it on return.
bool TerrainSectionDatabase::buildCoarseSections(int rawFd, int G, uint32_t (*convert)(uint32_t, float), float scale,
                                                 const std::function<bool(const std::vector<uint32_t>&)>& emit) {
    // Half the grid would not fill one section, so there is no coarser level; that is success with
    // nothing emitted.
    if (G / 2 < W) return true;
    // The raw file halved: every other value of every other row.
    int L = G / 2;
    std::vector<uint32_t> level(static_cast<size_t>(L) * L), row(static_cast<size_t>(G));
    for (int r = 0; r < L; ++r) {
        // Only even rows are read, and halving on the way in means the full-size grid is never in
        // memory, just a quarter of its values.
        if (!readAll(rawFd, row.data(), row.size() * 4, static_cast<off_t>(2 * r) * G * 4)) return false;
        for (int c = 0; c < L; ++c)
            level[static_cast<size_t>(r) * L + c] = convert(row[2 * static_cast<size_t>(c)], scale);
    }
    std::vector<uint32_t> section(static_cast<size_t>(D) * D);
    for (;;) {
        for (int i = 0; i < L / W; ++i) {
            for (int j = 0; j < L / W; ++j) {
                extract(level, L, i, j, section);
                if (!emit(section)) return false;
            }
        }
        // The loop's only successful exit: the level just emitted was the last one at least a
        // section wide.
        if (L / 2 < W) return true;
        // Point sampling: value (r, c) of the half level is (2r, 2c).
        std::vector<uint32_t> half(static_cast<size_t>(L / 2) * (L / 2));
        for (int r = 0; r < L / 2; ++r)
            for (int c = 0; c < L / 2; ++c)
                half[static_cast<size_t>(r) * (L / 2) + c] = level[static_cast<size_t>(2 * r) * L + 2 * c];
        // L must be halved together with the swap, since it is the row stride of the level vector.
        level.swap(half);
        L /= 2;
    }
}

bool TerrainSectionDatabase::generateHeightfieldDatabase(const std::string& database, const std::string& raw,
                                                         float scale, int gridWidth) {
    if (extensionOf(database) != "dhf") return false;
    // No raw file means there is nothing to build, which counts as success; no database file is
    // created.
    if (raw.empty()) return true;
    // Built only to ask for its grid width, which is used from here on in place of the argument.
    const TerrainSectionDatabase shape(gridWidth);
    const int fd = openRaw(raw, shape.getGridWidth());
    if (fd < 0) return false;
    const std::string output = nativeName(database.substr(0, database.rfind('.')) + ".dhf", false);
    const bool ok = !output.empty() && buildDatabaseFile(output, fd, shape.getGridWidth(), scaledHeight, scale);
    ::close(fd);
    return ok;
}

// Packed input is copied as 32-bit texels; otherwise each value is read as a float and put into
// the blue byte. Unlike the height version, an empty raw name is refused, by the extension check.
bool TerrainSectionDatabase::generateTextureDatabase(const std::string& database, const std::string& raw, bool packed,
                                                     int gridWidth) {
    if (extensionOf(database) != "dmm" || extensionOf(raw) != "r32") return false;
    const TerrainSectionDatabase shape(gridWidth);
    const int fd = openRaw(raw, shape.getGridWidth());
    if (fd < 0) return false;
    const std::string output = nativeName(database, false);
    const bool ok = !output.empty() &&
                    buildDatabaseFile(output, fd, shape.getGridWidth(), packed ? packedMaterial : floatMaterial, 1.0f);
    ::close(fd);
    return ok;
}

// Writes level 0 as one plain grid, row after row, 4 bytes a value: the layout openRaw and readAll
// expect. makeDatabaseConsistent and refreshMipMapChain use it as their first step.
bool TerrainSectionDatabase::writeDataToRawFile(const std::string& raw, DataContentType type) {
    if (fileOf(type) < 0) return false;
    const std::string native = nativeName(raw, false);
    if (native.empty()) return false;
    TemporaryOutput out(native);
    if (out.fd() < 0) return false;
    std::vector<uint8_t> row(static_cast<size_t>(grid_width_) * 4);
    for (int x = 0; x < grid_width_; ++x) {
        for (int j = 0; j < grid_width_ / kSectionWidth; ++j) {
            const void* values = getPosDataPtr(x, j * kSectionWidth, 0, type, true);
            // A section that cannot be loaded leaves no raw file behind.
            if (values == nullptr) return false;
            // Takes W values and not D, because the section's extra last column is the next
            // section's first and would otherwise appear twice.
            std::memcpy(&row[static_cast<size_t>(j) * kSectionWidth * 4], values, kSectionWidth * 4);
        }
        if (!writeAll(out.fd(), row.data(), row.size())) return false;
        if (x % kSectionWidth == 0) processCaches();
    }
    return out.commit();
}

bool TerrainSectionDatabase::writeChannelToRawFile(const std::string& raw, int channel) {
    if (fileOf(MATERIALS) < 0 || channel < 0 || channel > 3) return false;
    const std::string native = nativeName(raw, false);
    if (native.empty()) return false;
    TemporaryOutput out(native);
    if (out.fd() < 0) return false;
    // Channels count red, green, blue, alpha, while texels lie in memory as blue, green, red,
    // alpha. So 0 and 2 change places and 1 and 3 stay. The output has one byte a sample.
    const int byte = channel == 0 ? 2 : (channel == 2 ? 0 : channel);
    std::vector<uint8_t> row(static_cast<size_t>(grid_width_));
    for (int x = 0; x < grid_width_; ++x) {
        for (int j = 0; j < grid_width_ / kSectionWidth; ++j) {
            const auto* values = static_cast<const uint8_t*>(getPosDataPtr(x, j * kSectionWidth, 0, MATERIALS, true));
            if (values == nullptr) return false;
            for (int c = 0; c < kSectionWidth; ++c)
                row[static_cast<size_t>(j) * kSectionWidth + c] = values[c * 4 + byte];
        }
        if (!writeAll(out.fd(), row.data(), row.size())) return false;
        if (x % kSectionWidth == 0) processCaches();
    }
    return out.commit();
}

// Replaces one byte of every level 0 texel with a float from the raw file and leaves the other
// three as they are. It stops at the first section that cannot be loaded; nothing here undoes the
// rows already filled.
bool TerrainSectionDatabase::fillTextureDatabaseChannel(const std::string& raw, int channel) {
    if (extensionOf(raw) != "r32" || channel < 0 || channel > 3 || fileOf(MATERIALS) < 0) return false;
    const int fd = openRaw(raw, grid_width_);
    if (fd < 0) return false;
    clearSections();
    block_on_uncached_ = true;
    const int byte = channel == 0 ? 2 : (channel == 2 ? 0 : channel);
    std::vector<float> band(static_cast<size_t>(kSectionWidth) * grid_width_);
    bool ok = true;
    for (int k = 0; ok && k < grid_width_ / kSectionWidth; ++k) {
        ok = readAll(fd, band.data(), band.size() * 4, static_cast<off_t>(k) * kSectionWidth * grid_width_ * 4);
        for (int r = 0; ok && r < kSectionWidth; ++r) {
            const int x = k * kSectionWidth + r;
            for (int y = 0; ok && y < grid_width_; ++y) {
                auto* value = static_cast<uint8_t*>(getPosDataPtr(x, y, 0, MATERIALS, true));
                if (value == nullptr) {
                    ok = false;
                    break;
                }
                // 1.0 becomes 255 and 0.5 becomes 127; values outside 0 to 1 are clamped, and NaN
                // counts as 0.5.
                const float f = band[static_cast<size_t>(r) * grid_width_ + y];
                value[byte] =
                    static_cast<uint8_t>(std::clamp(std::isnan(f) ? 0.5f * 255.0f : f * 255.0f, 0.0f, 255.0f));
                // Marked once per section in each row, at its first column, rather than for every
                // texel.
                if (y % kSectionWidth == 0) sectionChangedData(getSectionID(x, y, 0), MATERIALS);
            }
        }
        processCaches();
    }
    ::close(fd);
    clearSections();
    return ok;
}

// Rebuilds the whole file from its own finest level: dump level 0 to a raw file, then generate the
// database again from that.
bool TerrainSectionDatabase::makeDatabaseConsistent(const std::string& database, int gridWidth) {
    const std::string extension = extensionOf(database);
    if (extension != "dhf" && extension != "dmm") return false;
    const bool heights = extension == "dhf";
    const std::string native = nativeName(database, true);
    if (native.empty()) return false;
    // The ending has to be r32, or generateTextureDatabase refuses the file.
    const std::string temp = native + ".levels.r32";
    bool ok = false;
    {
        // The inner block ends the database object before the generator renames a new file over
        // the one it had open.
        TerrainSectionDatabase db(gridWidth);
        // A material file alone cannot be opened: its height file is the database's key.
        if (!db.openDatabase(database)) return false;
        ok = db.writeDataToRawFile(temp, heights ? HEIGHTS : MATERIALS);
    }
    // The dump holds stored values, so heights get a scale of 1 to avoid scaling them again, and
    // materials go in as packed texels.
    ok = ok && (heights ? generateHeightfieldDatabase(database, temp, 1.0f, gridWidth)
                        : generateTextureDatabase(database, temp, true, gridWidth));
    ::unlink(temp.c_str());
    return ok;
}

bool TerrainSectionDatabase::updateMipMapChainFromRawFile(const std::string& raw, DataContentType type) {
    const int file = fileOf(type);
    if (file < 0) return false;
    const int fd = openRaw(raw, grid_width_);
    if (fd < 0) return false;
    // The lambda below counts id up from the first section of level 1, so the order in which
    // buildCoarseSections emits must stay the order of section ids.
    int id = first_section_[std::min(1, level_count_ - 1)];
    // At a scale of 1 heights are written as read, except that NaN becomes 0.5.
    const bool ok =
        level_count_ < 2 ||
        buildCoarseSections(fd, grid_width_, type == HEIGHTS ? scaledHeight : packedMaterial, 1.0f,
                            [&](const std::vector<uint32_t>& s) { return writeSectionData(id++, type, s.data()); });
    ::close(fd);
    // Coarser sections in memory are stale now: they go without being written back, the resident one is read again.
    for (int s = first_section_[std::min(1, level_count_ - 1)]; ok && s < section_count_; ++s) {
        SectionEntry& entry = entries_[type][s];
        // The exchange leaves null in the entry and hands the buffer to this thread alone, so it
        // is deleted exactly once. The changed flag, byte count and list are then brought into
        // line with the missing data.
        uint8_t* data = entry.data.exchange(nullptr, std::memory_order_acq_rel);
        if (data == nullptr) continue;
        delete[] data;
        entry.changed = false;
        cached_bytes_ -= kSectionBytes;
        lists_[type].remove(s);
    }
    if (ok && level_count_ > 1) cacheSectionData(getResidentSection(), type);
    if (!ok) LOG_ERROR(Log::LOADING, "the coarser terrain sections could not be rebuilt from " + raw);
    return ok;
}

bool TerrainSectionDatabase::refreshMipMapChain(DataContentType type) {
    if (fileOf(type) < 0) return false;
    clearSections();
    block_on_uncached_ = true;
    char temp[] = "/tmp/terrain_levels_XXXXXX";
    // Only the name is wanted; the descriptor is closed at once because both steps below open the
    // file by name.
    const int fd = ::mkstemp(temp);
    if (fd < 0) return false;
    ::close(fd);
    const bool ok = writeDataToRawFile(temp, type) && updateMipMapChainFromRawFile(temp, type);
    ::unlink(temp);
    if (ok) clearSections();
    return ok;
}

void TerrainSectionDatabase::scaleHeightfield(float factor) {
    clearSections();
    // Covers the ids before level 1, which are the finest sections. With a single level the index
    // falls back to 0, and the second condition gives section 0 its turn.
    for (int id = 0; id < first_section_[std::min(1, level_count_ - 1)] || (level_count_ == 1 && id == 0); ++id) {
        if (!isDataSectionCached(id, HEIGHTS)) {
            // A section that cannot be loaded is left as it is.
            if (!cacheSectionData(id, HEIGHTS)) continue;
            // Only a section loaded here is added to the list; one that was already cached is not
            // added again.
            lists_[HEIGHTS].push_back(id);
        }
        auto* heights = static_cast<float*>(getSectionData(id, HEIGHTS));
        // All D * D values are scaled, borders included, so the copies of a shared row or column
        // in neighbouring sections stay equal.
        for (size_t k = 0; k < static_cast<size_t>(D) * D; ++k) heights[k] *= factor;
        sectionChangedData(id, HEIGHTS);
        if (id % (grid_width_ / kSectionWidth) != 0) processCaches();
    }
    clearSections();
}
