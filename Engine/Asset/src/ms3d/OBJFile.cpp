/*
 * Turns OBJ text into positions, bounds and a triangle list, then into one indexed mesh.
 * loadFromFile reads the text and hands it to loadFromBuffer, which runs parse; parse cuts it into
 * lines, and parseLine appends to positions_ and faces_. The buffer builders and getMeshDesc read
 * those lists, so a load must succeed first. Faces keep numbers counted from 1 until
 * buildMeshIndexBuffer subtracts one.
 */
#include "Asset/ms3d/OBJFile.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/Log.h"
#include "Renderer/ManagedTexture2.h"

#include "Asset/ms3d/ModelReaderSupport.h"

namespace {

constexpr uint32_t kOBJLargestShortIndex = 0xFFFF;
// An OBJ text of a few million faces.
constexpr uint64_t kMaxObjFileBytes = uint64_t{256} << 20;
constexpr char kOBJDebugName[] = "OBJ";

// '\r' counts as space so that lines ending in "\r\n" leave no stray character on their last word;
// '\n' is absent because parse has already cut there.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

const char* skipSpace(const char* p, const char* end) {
    while (p < end && isSpace(*p)) ++p;
    return p;
}

const char* wordEnd(const char* p, const char* end) {
    while (p < end && !isSpace(*p)) ++p;
    return p;
}

// strtof and strtol need a terminated string; a word is copied into one.
// Words longer than this are no number the reader takes.
constexpr size_t kMaxNumberWord = 63;

bool wordText(const char* begin, const char* end, char (&out)[kMaxNumberWord + 1]) {
    const size_t n = static_cast<size_t>(end - begin);
    if (n == 0 || n > kMaxNumberWord) return false;
    std::memcpy(out, begin, n);
    out[n] = 0;
    return true;
}

// A missing or unreadable word yields 0, and "1.5x" yields 1.5. Words such as "nan" or "1e999"
// come back non-finite, which parseLine turns into a refusal.
float numberOf(const char* begin, const char* end) {
    char text[kMaxNumberWord + 1];
    if (!wordText(begin, end, text)) return 0.0f;
    char* stop = nullptr;
    const float f = std::strtof(text, &stop);
    return stop == text ? 0.0f : f;
}

// The leading integer of a face word ("7", "7/3", "7//2", "-1/4"); false
// when the word has none.
bool leadingInt(const char* begin, const char* end, long& out) {
    char text[kMaxNumberWord + 1];
    if (!wordText(begin, end, text)) return false;
    char* stop = nullptr;
    // strtol stops at the first slash, so "7/3/2" gives 7; "/3" has no digits before the slash and
    // fails.
    out = std::strtol(text, &stop, 10);
    return stop != text;
}

}  // namespace

void OBJFile::clear() {
    positions_.clear();
    faces_.clear();
    bound_.Reset();
}

bool OBJFile::loadFromBuffer(ByteReader& reader, uint32_t, uint32_t, float, M3DLoadingFlags flags,
                             const std::string& path) {
    // Takes the bytes from the reader's current position to its end. Scale and stamps are ignored.
    return parse(reinterpret_cast<const char*>(reader.getCurrentPtr()), reader.getRemainingSize(), flags, path);
}

bool OBJFile::parse(const char* text, size_t size, M3DLoadingFlags flags, const std::string& path) {
    clear();
    const bool convertAxes = (static_cast<uint32_t>(flags) & kOBJConvertAxesFlag) != 0;
    size_t dropped = 0;
    const char* p = text;
    const char* end = text + size;
    size_t line = 1;
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!lineEnd) lineEnd = end;
        if (!parseLine(p, lineEnd, convertAxes, dropped)) {
            // A position that is no number would poison the bounds and every triangle that uses it.
            LOG_ERROR(Log::LOADING, "OBJ \"" + path + "\": the vertex on line " + std::to_string(line) +
                                        " is not a finite position; the file is refused");
            // Vertices and faces from earlier lines go too, so a failed load leaves an empty
            // object and not half a model.
            clear();
            return false;
        }
        // The newline is stepped over only if one was found; a last line without it sets p to end
        // and stops the loop.
        p = lineEnd < end ? lineEnd + 1 : end;
        ++line;
    }
    if (dropped) {
        LOG_WARNING(Log::LOADING, "OBJ \"" + path + "\": " + Log::int2Str(static_cast<int>(dropped)) +
                                      " faces name no vertex of the file and are dropped");
    }
    return true;
}

bool OBJFile::parseLine(const char* begin, const char* end, bool convertAxes, size_t& dropped) {
    const char* p = skipSpace(begin, end);
    const char* keyEnd = wordEnd(p, end);
    const size_t keyLength = static_cast<size_t>(keyEnd - p);
    // Longer keys such as "vn" and "vt" are skipped here. Blank lines have length 0 and leave too,
    // which must happen before *p is read, since p may equal end.
    if (keyLength != 1) return true;
    if (*p == 'v') {
        float value[3] = {0.0f, 0.0f, 0.0f};
        const char* q = keyEnd;
        for (float& v : value) {
            q = skipSpace(q, end);
            const char* e = wordEnd(q, end);
            // At the end of the line the word is empty and gives 0, so "v 1 2" becomes (1, 2, 0).
            // Words after the third are not read.
            v = numberOf(q, e);
            if (!std::isfinite(v)) return false;
            q = e;
        }
        // (1, 2, 3) becomes (-3, 2, 1). This is a quarter turn about y and not a mirror image, so
        // the triangles' winding survives.
        const Point3D position =
            convertAxes ? Point3D(-value[2], value[1], value[0]) : Point3D(value[0], value[1], value[2]);
        positions_.push_back(position);
        bound_.ExpandBy(position);
        return true;
    }
    if (*p != 'f') return true;
    // A polygon of any size becomes a fan around its first corner. The
    // corner list is kept between lines to spare an allocation per face.
    std::vector<int32_t>& corners = corners_;
    corners.clear();
    bool bad = false;
    // Counts the vertices read up to this line, so a face cannot name one that comes later in the
    // file.
    const long count = static_cast<long>(positions_.size());
    for (const char* q = skipSpace(keyEnd, end); q < end; q = skipSpace(q, end)) {
        const char* e = wordEnd(q, end);
        long n = 0;
        if (!leadingInt(q, e, n)) {
            bad = true;
        } else {
            // -1 is the last vertex read so far.
            if (n < 0) n = count + n + 1;
            // With 8 vertices read, -1 becomes 8 and -8 becomes 1, while -9 becomes 0 and is out
            // of range. The 0 stored for such a corner keeps the corner count right for the tally
            // of dropped triangles; it does not reach faces_, because bad is set.
            if (n < 1 || n > count) bad = true;
            corners.push_back(static_cast<int32_t>(n < 1 || n > count ? 0 : n));
        }
        q = e;
    }
    if (corners.size() < 3) bad = true;
    // The tally is in triangles: a bad quad adds 2, and a face with fewer than three corners adds
    // 1.
    const size_t triangles = corners.size() >= 3 ? corners.size() - 2 : 1;
    if (bad) {
        dropped += triangles;
        return true;
    }
    OBJFace first;
    first.index[0] = corners[0];
    first.index[1] = corners[1];
    first.index[2] = corners[2];
    faces_.push_back(first);
    // Corners a, b, c, d give (a, b, c) and then (c, d, a), both in the polygon's own winding.
    for (size_t k = 3; k < corners.size(); ++k) {
        OBJFace f;
        f.index[0] = corners[k - 1];
        f.index[1] = corners[k];
        f.index[2] = corners[0];
        faces_.push_back(f);
    }
    return true;
}

// The requested layout is ignored. Vertices keep the order of positions_, which the index buffer
// relies on; normal, tangent and uv are the same constants for every vertex, as the parser reads
// none.
ref_ptr<VertexBuffer> OBJFile::buildVertexBuffer(const VertexDescription&) {
    std::vector<modelio::MeshVertex> vertices(positions_.size());
    for (size_t i = 0; i < positions_.size(); ++i) {
        modelio::MeshVertex& v = vertices[i];
        v = modelio::MeshVertex{
            {positions_[i].x, positions_[i].y, positions_[i].z}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, {0, 0}};
    }
    return modelio::makeMeshVertexBuffer(kOBJDebugName, vertices.data(), static_cast<uint32_t>(vertices.size()));
}

ref_ptr<IndexBuffer> OBJFile::buildMeshIndexBuffer() {
    std::vector<uint32_t> indices;
    indices.reserve(faces_.size() * 3);
    uint32_t largest = 0;
    for (const OBJFace& f : faces_) {
        for (int32_t n : f.index) {
            // parseLine lets only numbers from 1 to the vertex count into faces_, so the
            // subtraction cannot wrap.
            const uint32_t i = static_cast<uint32_t>(n - 1);
            largest = i > largest ? i : largest;
            indices.push_back(i);
        }
    }
    // The width follows the largest index, so no index is ever cut.
    const IndexBuffer::EType width = largest > kOBJLargestShortIndex ? IndexBuffer::INDEX_32 : IndexBuffer::INDEX_16;
    return modelio::makeMeshIndexBuffer(kOBJDebugName, width, indices.data(), static_cast<uint32_t>(indices.size()));
}

// The index is ignored because getNumMeshes is 1: the single mesh spans the whole index buffer.
// Its bounds cover all positions, including those no face uses.
M3DMeshDesc OBJFile::getMeshDesc(int) const {
    M3DMeshDesc desc;
    desc.bounds = bound_;
    desc.first_index = 0;
    desc.index_count = static_cast<uint32_t>(faces_.size() * 3);
    return desc;
}

bool OBJFile::loadFromFile(const std::string& nativePath, float scale, M3DLoadingFlags flags) {
    IOEngine* io = IOEngine::getInstance();
    std::string text;
    if (!io || io->readEntireFileBlocking(nativePath, text, kMaxObjFileBytes) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "OBJ \"" + nativePath + "\" cannot be read");
        return false;
    }
    // The size limit of 256 MiB keeps the length well inside 32 bits. Parsing stores numbers and
    // no pointers into the text, so the string may end with this call.
    ByteReader reader(text.data(), static_cast<uint32_t>(text.size()), false);
    return loadFromBuffer(reader, 0, 0, scale, flags, nativePath);
}

// The file names no textures the engine takes.
ref_ptr<ManagedTexture2> OBJFile::loadTexture(const std::string&, const std::string&, bool, int, int) {
    return nullptr;
}
