/*
 * Reads and writes cooked meshes: a header, a summary with its length, stamp, scale and source
 * record, then geometry, material names, animations and skeleton. Loading runs readPrefix,
 * readGeometry and readRest in that order, from memory or from an open file whose vertex and index
 * blocks go straight into locked buffers. A caller can also take the summary first with
 * readFileInfo, make buffers with prepareStreamedBuffers, load into them and end with
 * finishStreamedBuffers. The summary's vertex count decides whether there is a geometry block.
 * writeCookedM3D emits the same sequence, so a format change touches both sides.
 */
#include "Asset/ms3d/CookedM3D.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>

#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/IndexBuffer.h"
#include "Renderer/VertexBuffer.h"

#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DVertexLayouts.h"

namespace {

// 16-bit indices address at most this many.
constexpr uint32_t kMaxShortIndexCount = 65536;
constexpr int kMemoryPool = 2;
constexpr unsigned kTriangleList = 4;
// Fewest bytes of one animation record (length and track count), one track
// (two key counts) and one bone (transform, empty name, parent).
constexpr uint32_t kMinAnimationBytes = 8;
constexpr uint32_t kMinTrackBytes = 8;
constexpr uint32_t kMinBoneBytes = 48 + 1 + 4;
constexpr uint32_t kPositionKeyBytes = 12;
constexpr uint32_t kRotationKeyBytes = 16;

// Buffers keep their debug name by pointer, and outlive the reader that made
// them; the names live here for the process.
const char* internName(const std::string& name) {
    static std::mutex lock;
    static std::set<std::string> names;
    std::lock_guard<std::mutex> guard(lock);
    // A set does not move its elements, so the pointer stays valid as more names are added, and
    // nothing here erases one. Equal names share one entry.
    return names.insert(name).first->c_str();
}

// A file read from the file engine is at most what the byte reader addresses.
constexpr uint64_t kMaxCookedFileBytes = 0xFFFFFFFFull;
// The part before the geometry is read in steps of this size; a source path
// longer than one step is read on until its end shows.
constexpr uint64_t kFrontReadBytes = 64 * 1024;
constexpr uint64_t kStampAndScaleBytes = 8 + 4;
constexpr uint64_t kSourceSizeBytes = 8;

// Reverses the bytes inside each group: 01 02 03 04 becomes 04 03 02 01 with a group of 4, and 02
// 01 04 03 with a group of 2. A last group that is cut short is left alone.
void swapGroups(uint8_t* bytes, uint64_t count, uint32_t group) {
    for (uint64_t i = 0; i + group <= count; i += group) std::reverse(bytes + i, bytes + i + group);
}

// Geometry from a ByteReader over memory. The reader is borrowed and moves forward, so after
// readGeometry the caller goes on with readRest from the same reader.
class ReaderGeometrySource : public CookedGeometrySource {
public:
    explicit ReaderGeometrySource(ByteReader& reader) : reader_(reader) {}
    bool readDWORD(uint32_t& value) override { return reader_.readDWORD(value); }
    bool readBlock(void* dest, uint32_t elementSize, uint32_t count) override {
        return elementSize == 4 ? reader_.read32(dest, 4, count) : reader_.read16(dest, 2, count);
    }
    uint64_t getRemainingSize() const override { return reader_.getRemainingSize(); }

private:
    ByteReader& reader_;
};

// The open file past the part already read into memory: what is left of
// that part goes out first, the rest is read from the file into the caller's
// memory, so the vertex and index blocks land in their locked buffers
// without a copy of the whole file on the way.
class FileGeometrySource : public CookedGeometrySource {
public:
    // The file position must stand right after front, because bytes past it are read from wherever
    // the file stands. front is held by reference and must not change while this object lives.
    // consumed is where the prefix ended, so it starts both cursors.
    FileGeometrySource(IOEngine* io, IOFileHandleType* file, uint64_t fileSize, const std::vector<uint8_t>& front,
                       uint64_t consumed, bool swap)
        : io_(io),
          file_(file),
          file_size_(fileSize),
          front_(front),
          front_pos_(consumed),
          position_(consumed),
          swap_(swap) {}
    bool readBytes(void* dest, uint64_t bytes) {
        if (bytes > getRemainingSize()) return false;
        auto* out = static_cast<uint8_t*>(dest);
        // What is left in front goes first, then the file. With 100 bytes buffered and 300 asked
        // for, 100 are copied and 200 are read in behind them.
        const uint64_t buffered = std::min<uint64_t>(bytes, front_.size() - front_pos_);
        if (buffered) std::memcpy(out, front_.data() + front_pos_, static_cast<size_t>(buffered));
        front_pos_ += buffered;
        const uint64_t rest = bytes - buffered;
        uint64_t got = 0;
        if (rest && (io_->readFileBlocking(file_, out + buffered, rest, got) != IOSTATUS_OK || got != rest)) {
            return false;
        }
        position_ += bytes;
        return true;
    }
    bool readDWORD(uint32_t& value) override { return readBlock(&value, 4, 1); }
    bool readBlock(void* dest, uint32_t elementSize, uint32_t count) override {
        const uint64_t bytes = static_cast<uint64_t>(elementSize) * count;
        if (!readBytes(dest, bytes)) return false;
        // The bytes come raw from the file, so a file of the other byte order is turned here,
        // element by element: 4-byte words for vertices, 2 or 4 bytes for indices.
        if (swap_) swapGroups(static_cast<uint8_t*>(dest), bytes, elementSize);
        return true;
    }
    uint64_t getRemainingSize() const override { return file_size_ - position_; }

private:
    IOEngine* io_;
    IOFileHandleType* file_;
    uint64_t file_size_;
    const std::vector<uint8_t>& front_;
    uint64_t front_pos_;
    uint64_t position_;
    bool swap_;
};

// Indices are checked a block at a time: whether any of a block of fixed
// length lies past the last vertex is a loop the compiler turns into vector
// code (a compare and an or per lane), and only a block that holds a bad
// index is looked through one by one.
constexpr uint32_t kIndexCheckBlock = 1024;

// Returns the position of the first index that is not below limit, or count when there is none.
// With a limit of 100 the last good value is 99. The result is a place in the array, not the
// offending value.
template <typename T>
uint32_t firstPastLimit(const T* indices, uint32_t count, uint32_t limit) {
    // Every index of this width names a vertex, or none does.
    if (static_cast<uint64_t>(limit) > std::numeric_limits<T>::max()) return count;
    // Must come before the subtraction below, which would wrap 0 to the largest value and so
    // accept every index.
    if (limit == 0) return 0;
    // The cast cannot truncate, since a limit above the type's maximum has already returned. For
    // 16-bit indices a limit of 65536 returned above, and 65535 gives 65534 here.
    const T last = static_cast<T>(limit - 1);
    uint32_t start = 0;
    // Subtracting rather than adding keeps this test from overflowing near the top of uint32_t.
    // After a break start still points at the block with the bad index, and the loop below finds
    // its exact place; otherwise that loop checks the remainder of fewer than 1024.
    for (; count - start >= kIndexCheckBlock; start += kIndexCheckBlock) {
        const T* block = indices + start;
        T past = 0;
        for (uint32_t i = 0; i < kIndexCheckBlock; ++i) past |= static_cast<T>(block[i] > last);
        if (past) break;
    }
    for (uint32_t i = start; i < count; ++i) {
        if (indices[i] > last) return i;
    }
    return count;
}

// Goes by the number of indices, not of vertices: 65536 gives 16 bits, 65537 gives 32. It serves
// files that store no width and buffers sized from a summary alone.
IndexBuffer::EType widthForCount(uint64_t count) {
    return count > kMaxShortIndexCount ? IndexBuffer::INDEX_32 : IndexBuffer::INDEX_16;
}

ref_ptr<VertexBuffer> makeVertexBuffer(const VertexDescription& layout, uint32_t count, M3DLoadingFlags flags,
                                       const std::string& name) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return nullptr;
    const VertexBuffer::EUsage usage =
        hasLoadingFlag(flags, M3D_LOAD_DYNAMIC_VERTICES) ? VertexBuffer::USAGE_DYNAMIC : VertexBuffer::USAGE_DEVICE;
    ref_ptr<VertexBuffer> vb(renderer->createVertexBuffer(usage, internName(name), false, kMemoryPool));
    if (!vb) return nullptr;
    vb->setVertexDescription(&layout);
    if (!vb->Allocate(count)) return nullptr;
    vb->SetPrimitive(kTriangleList);
    return vb;
}

ref_ptr<IndexBuffer> makeIndexBuffer(IndexBuffer::EType width, uint32_t count, const std::string& name) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return nullptr;
    ref_ptr<IndexBuffer> ib(
        renderer->createIndexBuffer(IndexBuffer::USAGE_DEVICE, width, kMemoryPool, internName(name)));
    if (!ib || !ib->Allocate(count)) return nullptr;
    return ib;
}

// Must match what readAnimations takes for one animation. write32 is given a size in bytes, 12 or
// 16 a key, while read32 there is given a count of 4-byte elements.
void writeAnimation(ByteWriter& w, const M3DAnimation& a) {
    w.writeFloat(a.getDuration());
    w.writeDWORD(static_cast<uint32_t>(a.tracks_.size()));
    for (const M3DAnimationTrack& t : a.tracks_) {
        w.writeDWORD(static_cast<uint32_t>(t.positions.size()));
        if (!t.positions.empty()) w.write32(t.positions.data(), static_cast<uint32_t>(t.positions.size() * 12));
        w.writeDWORD(static_cast<uint32_t>(t.rotations.size()));
        if (!t.rotations.empty()) w.write32(t.rotations.data(), static_cast<uint32_t>(t.rotations.size() * 16));
    }
}

// Whether the reader of the source at that path builds its one layout whatever layout is asked for: every
// reader but the FBX importer's does.
bool sourceBuildsOneLayout(const std::string& path) {
    // Without a recorded path, as in a legacy file, the kind of source is unknown, so the answer
    // is no.
    if (path.empty()) return false;
    const size_t dot = path.find_last_of('.');
    // A separator after the last dot means that the dot belongs to a folder: models/v1.2/tree has
    // no extension, while Tree.FBX goes on and is lowered to fbx.
    if (dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos) return true;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension != "fbx";
}

}  // namespace

uint32_t firstIndexPastVertices(const void* indices, uint32_t width, uint32_t count, uint32_t numVertices) {
    return width == 4 ? firstPastLimit(static_cast<const uint32_t*>(indices), count, numVertices)
                      : firstPastLimit(static_cast<const uint16_t*>(indices), count, numVertices);
}

CookedM3D::CookedM3D(const std::string& path) : path_(path) {}

CookedM3D::~CookedM3D() {
    skeleton_ = nullptr;
    bone_animations_.clear();
    animations_.clear();
    summary_ = nullptr;
    index_buffer_ = nullptr;
    vertex_buffer_ = nullptr;
}

// Returns false so that a bool method can log and leave in one statement. readFileInfo calls it
// for the log alone and returns null itself.
bool CookedM3D::fail(const std::string& why) const {
    LOG_ERROR(Log::LOADING, "cooked mesh \"" + path_ + "\": " + why);
    return false;
}

// The summary, source record and scale stay, so getMeshDesc still answers once the buffers and
// animations are gone.
void CookedM3D::clear() {
    animations_.clear();
    bone_animations_.clear();
    vertex_buffer_ = nullptr;
    index_buffer_ = nullptr;
    skeleton_ = nullptr;
}

bool CookedM3D::loadFromBuffer(ByteReader& reader, uint32_t, uint32_t, float scale, M3DLoadingFlags flags,
                               const std::string&) {
    if (!readPrefix(reader, scale, flags)) return false;
    uint32_t meshCount = 0;
    // With no vertices the writer left out the whole geometry block, stride included. meshCount
    // then stays 0, so readRest expects no material names even if the summary lists meshes.
    if (summary_->num_vertices != 0) {
        ReaderGeometrySource source(reader);
        if (!readGeometry(source, flags, meshCount)) return false;
    }
    return readRest(reader, meshCount);
}

bool CookedM3D::loadFromStream(const std::string& path, float scale, M3DLoadingFlags flags) {
    IOEngine* io = IOEngine::getInstance();
    if (!io) return fail("no file engine");
    IOFileHandleType* file = io->openFile(path, IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    if (!file) return fail("\"" + path + "\" does not open");
    struct Closer {
        IOEngine* io;
        IOFileHandleType* file;
        ~Closer() { io->closeFile(file); }
    } closer{io, file};
    const uint64_t fileSize = io->getFileSize(file);
    // ByteReader takes its size as uint32_t, so this limit keeps the casts below exact.
    if (fileSize > kMaxCookedFileBytes) return fail("the file is larger than a cooked mesh can be");

    // The part before the geometry, read into memory: it ends after the
    // source record, whose path runs to its terminating zero.
    std::vector<uint8_t> front;
    // Grows front to want bytes or to the end of the file, whichever comes first, reading only the
    // missing part. As the reads follow one another, the file position stays equal to
    // front.size(), which FileGeometrySource relies on. Asking for no more than is held does
    // nothing.
    auto extendTo = [&](uint64_t want) {
        want = std::min(want, fileSize);
        if (want <= front.size()) return true;
        const size_t had = front.size();
        front.resize(static_cast<size_t>(want));
        uint64_t got = 0;
        return io->readFileBlocking(file, front.data() + had, want - had, got) == IOSTATUS_OK && got == want - had;
    };
    const uint32_t headerSize = ByteReader::calculateHeaderSize(kCookedM3DTypeName) + 4;
    if (!extendTo(headerSize + kFrontReadBytes)) return fail("the file does not read");
    uint64_t prefix = front.size();
    {
        ByteReader head(front.data(), static_cast<uint32_t>(front.size()), false);
        int32_t version = 0;
        uint32_t summaryLength = 0;
        // A file whose header does not read is refused by the prefix reader below with the reason.
        if (head.validateBufferAnyVersion(kCookedM3DTypeName, version) == HEADER_VALID &&
            head.readDWORD(summaryLength)) {
            // This is where a legacy prefix ends. A newer one goes on with the source path and
            // size, and only a search for the path's zero can tell where those end.
            uint64_t end = headerSize + static_cast<uint64_t>(summaryLength) + kStampAndScaleBytes;
            if (version >= kCookedM3DVersion) {
                uint64_t scan = end;
                // Each round searches the bytes not searched yet, then extends front. With a
                // summary of 200000 bytes the first 64 KiB end before the path starts, so the
                // first round searches nothing, extends front to scan plus 64 KiB, and the next
                // round looks there. If the file ends without a zero, end becomes the file size
                // and readPrefix refuses the record.
                for (;;) {
                    if (scan < front.size()) {
                        const void* zero = std::memchr(front.data() + scan, 0, front.size() - scan);
                        if (zero) {
                            end = static_cast<uint64_t>(static_cast<const uint8_t*>(zero) - front.data()) + 1 +
                                  kSourceSizeBytes;
                            break;
                        }
                        scan = front.size();
                    }
                    if (front.size() >= fileSize) {
                        end = fileSize;
                        break;
                    }
                    if (!extendTo(scan + kFrontReadBytes)) return fail("the file does not read");
                }
            }
            if (!extendTo(end)) return fail("the file does not read");
            // extendTo stops at the end of the file, so in a short file end can lie past front;
            // the reader must not be given more than was read.
            prefix = std::min<uint64_t>(end, front.size());
        }
    }
    ByteReader reader(front.data(), static_cast<uint32_t>(prefix), false);
    if (!readPrefix(reader, scale, flags)) return false;
    FileGeometrySource source(io, file, fileSize, front, reader.getIter(), reader.isEndianSwapped());
    uint32_t meshCount = 0;
    if (summary_->num_vertices != 0 && !readGeometry(source, flags, meshCount)) return false;
    // Material names, animations and the skeleton are small: read whole.
    std::vector<uint8_t> rest(static_cast<size_t>(source.getRemainingSize()));
    if (!source.readBytes(rest.data(), rest.size())) return fail("the file does not read");
    ByteReader tail(rest.data(), static_cast<uint32_t>(rest.size()), false);
    // The tail has no header to tell its byte order, so it takes over what the prefix reader
    // found.
    tail.enableEndianSwap(reader.isEndianSwapped());
    return readRest(tail, meshCount);
}

// Checks that the file is the one asked for and leaves the reader on the first byte after the
// prefix. It has to run before readGeometry, which takes the component mask, the vertex count, the
// mesh ranges and the version from the members set here.
bool CookedM3D::readPrefix(ByteReader& reader, float scale, M3DLoadingFlags flags) {
    int32_t version = 0;
    const HeaderValidateResult header = reader.validateBufferAnyVersion(kCookedM3DTypeName, version);
    if (header != HEADER_VALID) return fail("not a cooked mesh (header " + Log::int2Str(header) + ")");
    if (version != kCookedM3DVersion && version != kCookedM3DLegacyVersion) {
        return fail("version " + Log::int2Str(version) + " is not read");
    }
    version_ = version;
    uint32_t summaryLength = 0;
    if (!reader.readDWORD(summaryLength)) return fail("no summary length");
    if (summaryLength > reader.getRemainingSize()) return fail("summary runs past the end of the file");
    summary_ = ref_ptr<M3DFileInfoContent>(new M3DFileInfoContent());
    {
        // The summary gets a reader of its own, limited to its stored length, so it cannot run on
        // into the stamp. The main reader then skips that same length, however much of it the
        // summary used.
        ByteReader record(reader.getCurrentPtr(), summaryLength, false);
        if (!summary_->read(record)) return fail("bad summary");
    }
    reader.setIter(reader.getIter() + summaryLength);
    const bool any = hasLoadingFlag(flags, M3D_LOAD_ANY);
    // The flags must be equal, not merely include those asked for. M3D_LOAD_ANY waives both this
    // test and the one for scale.
    if (!any && summary_->flags != flags) {
        return fail("cooked with flags " + Log::int2Str(summary_->flags) + ", asked for " + Log::int2Str(flags));
    }
    uint64_t stamp = 0;
    if (!reader.readULONGLONG(stamp) || !reader.readFloat(scale_)) return fail("cut short before the scale");
    // An exact comparison, written as a negated equality so that a NaN on either side is refused
    // too.
    if (!any && !(scale_ == scale)) return fail("cooked at another scale");
    source_ = CookedSourceRecord();
    source_.stamp = stamp;
    // A legacy file has only the stamp. Its path stays empty, for which sourceBuildsOneLayout
    // answers false.
    if (version_ >= kCookedM3DVersion) {
        if (!m3dio::readCString(reader, source_.path) || !reader.readULONGLONG(source_.size)) {
            return fail("source record cut short");
        }
    }
    return true;
}

bool CookedM3D::readRest(ByteReader& reader, uint32_t meshCount) {
    std::string discarded;
    for (uint32_t i = 0; i < meshCount; ++i) {
        // The names are read only to get past them, one for each mesh the geometry block counted,
        // because the animations start right after.
        if (!m3dio::readCString(reader, discarded)) return fail("material names cut short");
    }
    if (!readAnimations(reader, animations_, "animation")) return false;
    if (!readSkeleton(reader)) return false;
    if (!readAnimations(reader, bone_animations_, "bone animation")) return false;
    return true;
}

bool CookedM3D::readGeometry(CookedGeometrySource& reader, M3DLoadingFlags flags, uint32_t& meshCountOut) {
    meshCountOut = 0;
    uint32_t storedStride = 0;
    if (!reader.readDWORD(storedStride)) return fail("cut short before the vertices");
    // The layout follows from the component mask, and the stored stride is a cross-check on it: if
    // the two disagree, the vertices would be read out of step, so the file is refused.
    const VertexDescription* layout = assetLayoutForMask(summary_->component_mask);
    if (!layout) return fail("no vertex layout has component mask " + Log::int2Str(summary_->component_mask));
    const uint32_t stride = static_cast<uint32_t>(layout->getStride());
    if (storedStride != stride) return fail("stored stride " + Log::int2Str(storedStride) + " is not the layout's");
    const uint32_t numVertices = summary_->num_vertices;
    // Dividing the bytes left avoids the overflow that count times stride could have, and stops an
    // impossible count before a buffer is made for it. At a stride of 32, 1000 bytes left admit 31
    // vertices.
    if (numVertices > reader.getRemainingSize() / stride) return fail("vertex count runs past the end of the file");

    bool createdHere = false;
    // A buffer that is already here, such as one from prepareStreamedBuffers, must match in both
    // count and layout, or the block would overrun it or land in the wrong components.
    if (!vertex_buffer_) {
        vertex_buffer_ = makeVertexBuffer(*layout, numVertices, flags, path_);
        if (!vertex_buffer_) return fail("no vertex buffer");
        createdHere = true;
    } else if (static_cast<uint32_t>(vertex_buffer_->GetNumVertices()) != numVertices ||
               !vertex_buffer_->GetVertexDescription().equals(*layout)) {
        return fail("prepared vertex buffer does not fit the file");
    }
    void* vertices = vertex_buffer_->LockVertices("undefined");
    if (!vertices) return fail("vertex buffer does not lock");
    const bool read = reader.readBlock(vertices, 4, numVertices * (stride / 4));
    // Unlocked before the read result is tested, so a short file does not leave the new buffer
    // locked. A prepared buffer is left locked here; finishStreamedBuffers unlocks and uploads it.
    if (createdHere) {
        vertex_buffer_->UnlockVertices();
        vertex_buffer_->Upload(false);
    }
    if (!read) return fail("vertices cut short");

    uint32_t meshCount = 0;
    if (!reader.readDWORD(meshCount)) return fail("cut short before the mesh count");
    if (meshCount != static_cast<uint32_t>(summary_->getNumMeshes())) return fail("mesh count differs from summary");
    if (meshCount == 0) return true;
    uint32_t indexCount = 0;
    if (!reader.readDWORD(indexCount)) return fail("cut short before the index count");
    IndexBuffer::EType width = widthForCount(indexCount);
    if (version_ >= kCookedM3DVersion) {
        uint32_t storedWidth = 0;
        if (!reader.readDWORD(storedWidth)) return fail("cut short before the index width");
        if (storedWidth != IndexBuffer::INDEX_16 && storedWidth != IndexBuffer::INDEX_32) {
            return fail("index width " + Log::int2Str(storedWidth) + " is not possible");
        }
        width = static_cast<IndexBuffer::EType>(storedWidth);
    }
    if (indexCount > reader.getRemainingSize() / static_cast<uint32_t>(width)) {
        return fail("index count runs past the end of the file");
    }
    for (const M3DMeshDesc& m : summary_->meshes) {
        // Summed in 64 bits: a first index of 4294967295 with a count of 2 would wrap to 1 in 32
        // bits and pass.
        if (static_cast<uint64_t>(m.first_index) + m.index_count > indexCount) {
            return fail("mesh \"" + m.name + "\" reaches past the indices");
        }
    }
    // A buffer prepared from the summary's mesh ranges may be narrower or
    // shorter than what the file stores; it is then replaced here.
    bool indicesMadeHere = createdHere;
    if (index_buffer_ &&
        (index_buffer_->GetType() != width || static_cast<uint32_t>(index_buffer_->GetNumIndices()) != indexCount)) {
        // prepareStreamedBuffers left this buffer locked, so it is unlocked before it is dropped.
        index_buffer_->UnlockIndices();
        index_buffer_ = nullptr;
    }
    if (!index_buffer_) {
        index_buffer_ = makeIndexBuffer(width, indexCount, path_);
        if (!index_buffer_) return fail("no index buffer");
        indicesMadeHere = true;
    }
    void* indices = index_buffer_->LockIndices();
    if (!indices) return fail("index buffer does not lock");
    bool indicesOk = reader.readBlock(indices, width == IndexBuffer::INDEX_32 ? 4 : 2, indexCount);
    uint32_t badIndex = 0;
    if (indicesOk) {
        // Reads through the locked pointer, so it has to come before the unlock below.
        const uint32_t bad = firstIndexPastVertices(indices, static_cast<uint32_t>(width), indexCount, numVertices);
        if (bad < indexCount) {
            indicesOk = false;
            badIndex = width == IndexBuffer::INDEX_32 ? static_cast<const uint32_t*>(indices)[bad]
                                                      : static_cast<const uint16_t*>(indices)[bad];
        }
    }
    if (indicesMadeHere) {
        index_buffer_->UnlockIndices();
        index_buffer_->Upload(false);
    }
    if (!indicesOk) {
        // Zero can stand for "no bad index" because both loaders call this method only when there
        // is at least one vertex. Index 0 is then in range, and a bad index is at least 1.
        if (badIndex) return fail("index " + Log::int2Str(static_cast<int>(badIndex)) + " names no vertex");
        return fail("indices cut short");
    }
    meshCountOut = meshCount;
    return true;
}

bool CookedM3D::readAnimations(ByteReader& reader, std::vector<ref_ptr<M3DAnimation>>& out, const char* what) {
    int32_t count = 0;
    if (!reader.readInt(count)) return fail(std::string("cut short before the ") + what + " count");
    // Dividing by the smallest possible record keeps resize from allocating for a count that the
    // file cannot hold: 80 bytes left admit at most 10 animations.
    if (count < 0 || static_cast<uint32_t>(count) > reader.getRemainingSize() / kMinAnimationBytes) {
        return fail(std::string(what) + " count " + Log::int2Str(count) + " does not fit the file");
    }
    out.clear();
    out.resize(static_cast<size_t>(count));
    for (ref_ptr<M3DAnimation>& slot : out) {
        slot = ref_ptr<M3DAnimation>(new M3DAnimation());
        float length = 0.0f;
        uint32_t tracks = 0;
        if (!reader.readFloat(length) || !reader.readDWORD(tracks)) return fail(std::string(what) + " cut short");
        if (tracks > reader.getRemainingSize() / kMinTrackBytes) return fail("track count does not fit the file");
        slot->tracks_.resize(tracks);
        for (M3DAnimationTrack& t : slot->tracks_) {
            uint32_t keys = 0;
            // The bytes left are asked for after the count itself has been read. The limit also
            // keeps keys times 3, or times 4 below, from overflowing: 28 bytes left admit 2
            // position keys, which take 24.
            if (!reader.readDWORD(keys) || keys > reader.getRemainingSize() / kPositionKeyBytes) {
                return fail("position keys run past the end of the file");
            }
            t.positions.resize(keys);
            if (keys && !reader.read32(t.positions.data(), 4, keys * 3)) return fail("position keys cut short");
            if (!reader.readDWORD(keys) || keys > reader.getRemainingSize() / kRotationKeyBytes) {
                return fail("rotation keys run past the end of the file");
            }
            t.rotations.resize(keys);
            if (keys && !reader.read32(t.rotations.data(), 4, keys * 4)) return fail("rotation keys cut short");
        }
    }
    return true;
}

bool CookedM3D::readSkeleton(ByteReader& reader) {
    uint32_t bones = 0;
    if (!reader.readDWORD(bones)) return fail("cut short before the skeleton");
    // A base without a skeleton is written as a lone 0, so there is nothing more to read and
    // skeleton_ keeps its value.
    if (bones == 0) return true;
    if (bones > reader.getRemainingSize() / kMinBoneBytes) return fail("bone count does not fit the file");
    // Filled as a local and handed over only at the end, so a record that is cut short or has a
    // bad parent does not reach skeleton_.
    ref_ptr<M3DSkeleton> skeleton(new M3DSkeleton());
    skeleton->resize(bones);
    if (!m3dio::readCString(reader, skeleton->name_)) return fail("skeleton name cut short");
    for (uint32_t i = 0; i < bones; ++i) {
        if (!reader.readRecord(skeleton->bone_transforms_[i]) ||
            !m3dio::readCString(reader, skeleton->bone_names_[i]) || !reader.readInt(skeleton->parents_[i])) {
            return fail("bones cut short");
        }
    }
    if (!skeleton->hasValidParents()) return fail("a bone's parent names no bone or a loop");
    skeleton_ = skeleton;
    return true;
}

// Hands out the loaded buffer itself, not a copy. When the layout differs, a mesh cooked from
// tree.obj still gives the layout it has, while one from tree.fbx, or one with no recorded path,
// gives null.
ref_ptr<VertexBuffer> CookedM3D::buildVertexBuffer(const VertexDescription& layout) {
    if (!vertex_buffer_) return nullptr;
    if (vertex_buffer_->GetVertexDescription().equals(layout)) return vertex_buffer_;
    // A copy gives what its source's reader gives: one that builds its one layout whatever is asked (a material
    // loaded before asking for vertex colours) left that layout here, and refusing it had the mesh cooked anew
    // from its source at every later load.
    return sourceBuildsOneLayout(source_.path) ? vertex_buffer_ : nullptr;
}

ref_ptr<IndexBuffer> CookedM3D::buildMeshIndexBuffer() { return index_buffer_; }

ref_ptr<ManagedTexture2> CookedM3D::loadTexture(const std::string& folder, const std::string& textureName,
                                                bool compressAsNormalMap, int option0, int option1) {
    return loadManagedTexture(folder, textureName, compressAsNormalMap, option0, option1);
}

// Needs only the summary, so it answers after readFileInfo as well as after a load. An index out
// of range gives a default description.
M3DMeshDesc CookedM3D::getMeshDesc(int index) const {
    if (!summary_ || index < 0 || index >= summary_->getNumMeshes()) return M3DMeshDesc();
    return summary_->meshes[index];
}

ref_ptr<M3DAnimation> CookedM3D::buildAnimation(int index) {
    if (index < 0 || index >= getNumAnimations()) return nullptr;
    return animations_[index];
}

ref_ptr<M3DAnimation> CookedM3D::buildBoneAnimation(int index) {
    if (index < 0 || index >= getNumBoneAnimations()) return nullptr;
    return bone_animations_[index];
}

// Reads just the header and the summary record. Besides returning the summary it keeps it in
// summary_ and notes the file size, which prepareStreamedBuffers uses as a ceiling.
ref_ptr<M3DFileInfoContent> CookedM3D::readFileInfo(const std::string& path) {
    IOEngine* io = IOEngine::getInstance();
    if (!io) return nullptr;
    IOFileHandleType* file = io->openFile(path, IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    if (!file) return nullptr;
    const uint64_t fileSize = io->getFileSize(file);
    struct Closer {
        IOEngine* io;
        IOFileHandleType* file;
        ~Closer() { io->closeFile(file); }
    } closer{io, file};
    const uint32_t headerSize = ByteReader::calculateHeaderSize(kCookedM3DTypeName) + 4;
    std::vector<uint8_t> head(headerSize);
    uint64_t got = 0;
    if (io->readFileBlocking(file, head.data(), headerSize, got) != IOSTATUS_OK || got != headerSize) {
        return nullptr;
    }
    ByteReader headReader(head.data(), headerSize, false);
    int32_t version = 0;
    uint32_t length = 0;
    if (headReader.validateBufferAnyVersion(kCookedM3DTypeName, version) != HEADER_VALID ||
        (version != kCookedM3DVersion && version != kCookedM3DLegacyVersion) || !headReader.readDWORD(length)) {
        fail("summary: not a cooked mesh of a version read here");
        return nullptr;
    }
    // The subtraction cannot wrap: a full header was read, so the file is at least headerSize
    // long.
    if (length > fileSize - headerSize) {
        fail("summary runs past the end of the file");
        return nullptr;
    }
    std::vector<uint8_t> record(length);
    if (length && (io->readFileBlocking(file, record.data(), length, got) != IOSTATUS_OK || got != length)) {
        return nullptr;
    }
    summary_ = ref_ptr<M3DFileInfoContent>(new M3DFileInfoContent());
    ByteReader recordReader(record.data(), length, false);
    if (!summary_->read(recordReader)) {
        summary_ = nullptr;
        return nullptr;
    }
    summary_file_size_ = fileSize;
    return summary_;
}

// Creates and locks the buffers from a summary alone, for readGeometry to fill later. It succeeds
// without making any when the summary is header-only or has no vertices, or when a vertex buffer
// already exists.
bool CookedM3D::prepareStreamedBuffers(const M3DFileInfoContent& summary) {
    if (hasLoadingFlag(summary.flags, M3D_LOAD_HEADER_ONLY) || vertex_buffer_) return true;
    if (summary.num_vertices == 0) return true;
    const VertexDescription* layout = assetLayoutForMask(summary.component_mask);
    if (!layout) return fail("no vertex layout has component mask " + Log::int2Str(summary.component_mask));
    uint64_t indexCount = 0;
    // The stored index count is not known yet, so the sum over the meshes is used. readGeometry
    // replaces the index buffer if the file turns out to differ.
    for (const M3DMeshDesc& m : summary.meshes) indexCount += m.index_count;
    const IndexBuffer::EType width = widthForCount(indexCount);
    // A summary that promises more than its file holds sizes nothing.
    const uint64_t geometry = static_cast<uint64_t>(summary.num_vertices) * layout->getStride() + indexCount * width;
    // With a stride of 32, 1000 vertices and 3000 16-bit indices need 32000 + 6000 = 38000 bytes,
    // and a smaller file is refused before anything is allocated. A noted size of 0 skips the
    // test.
    if (summary_file_size_ && geometry > summary_file_size_) return fail("summary promises more than the file holds");
    if (indexCount > 0x7FFFFFFFull) return fail("index count is not possible");
    vertex_buffer_ = makeVertexBuffer(*layout, summary.num_vertices, summary.flags, path_);
    if (!vertex_buffer_) return fail("no vertex buffer");
    // Only success is tested here and the lock is left open; readGeometry asks for the pointer
    // again.
    if (!vertex_buffer_->LockVertices("undefined")) return fail("vertex buffer does not lock");
    if (indexCount > 0) {
        index_buffer_ = makeIndexBuffer(width, static_cast<uint32_t>(indexCount), path_);
        if (!index_buffer_) return fail("no index buffer");
        if (!index_buffer_->LockIndices()) return fail("index buffer does not lock");
    }
    return true;
}

// Ends what prepareStreamedBuffers began. Call it after the load, because it unlocks the memory
// that readGeometry writes to and uploads what is there. False means that there was no vertex
// buffer to finish.
bool CookedM3D::finishStreamedBuffers() {
    if (!vertex_buffer_) return false;
    vertex_buffer_->UnlockVertices();
    vertex_buffer_->Upload(false);
    if (index_buffer_) {
        index_buffer_->UnlockIndices();
        index_buffer_->Upload(false);
    }
    return true;
}

// Writes the current version only; the legacy one is just read. The order of the writes is the
// file format and must match readPrefix, readGeometry and readRest field by field. If a buffer
// does not lock, the rest is still written and the return value is false.
bool writeCookedM3D(const M3DBase& base, ByteWriter& w, uint64_t stamp, M3DLoadingFlags flags,
                    const CookedSourceRecord* source) {
    w.writeBufferValidate(kCookedM3DTypeName, kCookedM3DVersion);
    VertexBuffer* vb = base.getVertexBuffer();
    IndexBuffer* ib = base.getIndexBuffer();
    // Geometry goes in only when there is some and the file is not header-only;
    // the summary's vertex count says which, so readers never misread.
    const bool geometry = vb && !hasLoadingFlag(flags, M3D_LOAD_HEADER_ONLY);
    M3DFileInfoContent summary(base.getFileInfo());
    summary.byte_size = base.getByteSize();
    summary.num_vertices = geometry ? static_cast<uint32_t>(vb->GetNumVertices()) : 0;
    summary.component_mask = vb ? static_cast<uint32_t>(vb->GetVertexDescription().getComponentMask()) : 0;
    summary.flags = flags;
    summary.bounds = base.getBounds();
    summary.num_animations = base.getNumAnimations();
    summary.has_skeleton = base.getSkeleton() != nullptr;
    // Written to a buffer of its own first, because its length has to go in front of it.
    ByteWriter record;
    summary.write(record);
    w.writeDWORD(static_cast<uint32_t>(record.getBufferSize()));
    if (record.getBufferSize() > 0) w.write8(record.getBuffer(), static_cast<uint32_t>(record.getBufferSize()));
    w.writeULONGLONG(stamp);
    w.writeFloat(base.getScale());
    // Without a source the record is still written, as an empty path and a size of 0, since
    // readPrefix expects it in this version.
    w.writeString(source ? source->path : std::string());
    w.writeULONGLONG(source ? source->size : 0);
    bool ok = true;
    if (geometry) {
        const uint32_t stride = static_cast<uint32_t>(vb->GetVertexDescription().getStride());
        w.writeDWORD(stride);
        const void* vertices = vb->LockVertices("undefined");
        const uint32_t vertexBytes = stride * static_cast<uint32_t>(vb->GetNumVertices());
        if (vertices) {
            w.write32(vertices, vertexBytes);
        } else {
            // Keep the layout readable; the file is reported as failed.
            std::vector<uint8_t> zeros(vertexBytes);
            w.write32(zeros.data(), vertexBytes);
            ok = false;
        }
        vb->UnlockVertices();
        const uint32_t meshes = static_cast<uint32_t>(base.getNumMeshes());
        w.writeDWORD(meshes);
        if (meshes > 0) {
            // Without an index buffer a count of 0 and the 16-bit width are still stored, as
            // readGeometry reads both whenever there are meshes.
            const uint32_t count = ib ? static_cast<uint32_t>(ib->GetNumIndices()) : 0;
            const uint32_t width =
                ib ? static_cast<uint32_t>(ib->GetType()) : static_cast<uint32_t>(IndexBuffer::INDEX_16);
            w.writeDWORD(count);
            w.writeDWORD(width);
            const void* indices = ib && count ? ib->LockIndices() : nullptr;
            if (indices || count == 0) {
                if (count)
                    width == IndexBuffer::INDEX_32 ? w.write32(indices, count * 4) : w.write16(indices, count * 2);
            } else {
                // Zeros of the same length keep the names and animations that follow at the
                // offsets where a reader looks for them.
                std::vector<uint8_t> zeros(static_cast<size_t>(count) * width);
                w.write8(zeros.data(), static_cast<uint32_t>(zeros.size()));
                ok = false;
            }
            if (ib && count) ib->UnlockIndices();
            for (uint32_t i = 0; i < meshes; ++i) {
                const M3DMesh* mesh = base.getMesh(static_cast<int>(i));
                // One name for each mesh, the effect's when there is no material name; readRest
                // skips exactly as many.
                w.writeString(!mesh->getMaterialName().empty() ? mesh->getMaterialName() : mesh->getEffectName());
            }
        }
    }
    w.writeInt(static_cast<int32_t>(base.getNumAnimations()));
    for (int i = 0; i < base.getNumAnimations(); ++i) writeAnimation(w, *base.getAnimation(i));
    if (const M3DSkeleton* s = base.getSkeleton()) {
        w.writeDWORD(static_cast<uint32_t>(s->getNumBones()));
        w.writeString(s->name_);
        for (int i = 0; i < s->getNumBones(); ++i) {
            w.writeRecord(s->bone_transforms_[i]);
            w.writeString(s->bone_names_[i]);
            w.writeInt(s->parents_[i]);
        }
    } else {
        w.writeInt(static_cast<int32_t>(0));
    }
    w.writeInt(static_cast<int32_t>(base.getNumBoneAnimations()));
    for (int i = 0; i < base.getNumBoneAnimations(); ++i) writeAnimation(w, *base.getBoneAnimation(i));
    if (!ok) LOG_ERROR(Log::LOADING, "cooked mesh: the base's buffers did not lock; written without their data");
    return ok;
}
