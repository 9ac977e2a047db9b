/*
 * Loads a scene file through Assimp and turns it into meshes, bones and takes in the engine's
 * axes, then builds plain arrays from them on request. A load reads the file into memory, checks
 * it, tries the import in a forked child, imports it again here, and fills the bone list before
 * the mesh list. The build calls read those lists and the scene kept alive by the importer, so
 * they must follow a successful load. The texts they hand out last until the next load or clear,
 * while the arrays come from the caller's allocation hook.
 */
#include "Meshport/ImportFBXFile.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

// The hooks are static, so all importers in the process share them. Loading refuses to start until
// both memory hooks are set; the log hook may stay null.
FAllocator::AllocFunc FAllocator::_f_alloc = nullptr;
FAllocator::DeallocFunc FAllocator::_f_dealloc = nullptr;
FLogger::LogFunc FLogger::_f_log = nullptr;

namespace {

// Index counts above this need 32-bit indices.
constexpr uint32_t kMax16BitIndexCount = 65534;
// Keys per second of a take set up by the loading flag.
constexpr double kEngineFramesPerSecond = 30.0;
// Blend weights kept per vertex.
constexpr int kMaxBlendWeights = 4;
// Bone numbers a blend index byte can hold.
constexpr unsigned kMaxBlendBones = 256;
// Keys sampled per take at most (frames times tracks), so a broken take
// length cannot exhaust memory.
constexpr double kMaxSampledKeys = 1 << 24;
const char* const kDefaultMaterialName = "default";
const char* const kDefaultSkeletonName = "DefaultSkeleton";

// Set in the child process of an import trial: the caller's log may be held
// by one of the threads fork left behind, so the child reports nothing.
bool g_in_trial = false;

// Passes a message to the caller's hook, or drops it when no hook is set or when running in the
// trial child. The text pointer is valid for the duration of the call only, since it belongs to a
// string that may be a temporary.
void logMessage(FLogger::MessageType type, const std::string& text, int line) {
    if (FLogger::_f_log && !g_in_trial) FLogger::_f_log(type, text.c_str(), __FILE__, line);
}
// A macro so that __LINE__ is the line of the reporting statement and not one inside logMessage.
#define MESHPORT_LOG(type, text) logMessage(type, text, __LINE__)

// Bytes of a file's start searched for its encryption setting; the header
// block that carries it comes first.
constexpr size_t kHeaderScanBytes = 4096;
// Files larger than this are not read.
constexpr uint64_t kMaxFileBytes = uint64_t(1) << 30;
// Record nesting the import library is given at most; it recurses once a
// level, and real files nest fewer than ten deep.
constexpr size_t kMaxRecordNesting = 64;
// What the import trial may take before it is ended.
constexpr unsigned kTrialSeconds = 120;
// How much the trial's address space may grow past the size it starts at
// (which under a sanitizer is mostly reserved shadow memory).
constexpr rlim_t kTrialMemoryBytes = rlim_t(4) << 30;
// Bytes of the trial's report kept for the log.
constexpr size_t kTrialReportBytes = 400;
// The two trailing spaces are part of the signature, which is 20 characters long; fbxNesting
// compares exactly these, leaving out the closing zero that sizeof counts.
const char kBinaryMagic[] = "Kaydara FBX Binary  ";
// The binary header: the magic with its end, two bytes and the version.
constexpr size_t kBinaryHeaderBytes = 27;
// From this version on, the three numbers that open a binary record are 64 bits wide instead of
// 32.
constexpr uint32_t kWideRecordVersion = 7500;
// How far into a text file the library looks for its "fbx" token.
constexpr size_t kTextTokenScanBytes = 256;

// True when the file's header names an encryption type other than 0 (none),
// in the binary form ("EncryptionType", 'I', a 32-bit value) or the text form
// ("EncryptionType: N").
bool isPasswordProtected(const std::string& bytes) {
    // Only a copy of the head is searched, so every bound below is checked against head.size() and
    // not against the size of the file.
    const std::string head = bytes.substr(0, kHeaderScanBytes);
    const std::string key = "EncryptionType";
    const size_t at = head.find(key);
    if (at == std::string::npos) return false;
    size_t p = at + key.size();
    // The type letter and its four value bytes must lie inside the head: with the key ending at p,
    // the value takes up p + 1 to p + 4, hence p + 5 <= size.
    if (p + 5 <= head.size() && head[p] == 'I') {
        int32_t value = 0;
        std::memcpy(&value, head.data() + p + 1, 4);
        return value != 0;
    }
    if (p < head.size() && head[p] == ':') {
        ++p;
        while (p < head.size() && (head[p] == ' ' || head[p] == '\t')) ++p;
        // The first digit decides: "EncryptionType: 0" is unprotected, "EncryptionType: 1"
        // protected. A missing value counts as unprotected.
        return p < head.size() && head[p] >= '1' && head[p] <= '9';
    }
    return false;
}

// The whole of a regular file; a pipe, device or folder is refused before it
// is read, since reading one may never end.
bool readRegularFile(const char* path, std::string& bytes, std::string& reason) {
    // O_NONBLOCK keeps the open itself from waiting for a writer when the path is a pipe, O_NOCTTY
    // keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the descriptor out
    // of programs started meanwhile.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    // The open descriptor is examined and not the path, so the file checked is the same one that
    // is read, even when the path is replaced in between.
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) {
        reason = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        reason = "it is not a regular file";
        ok = false;
    } else if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) {
        reason = "it is larger than " + std::to_string(kMaxFileBytes) + " bytes";
        ok = false;
    }
    bytes.clear();
    char buffer[65536];
    // Runs only while the checks have passed, and ends at end of file or at the first error. A
    // read interrupted by a signal is repeated. The size is checked again for each block, because
    // a file can grow after fstat reported it.
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = std::strerror(errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (bytes.size() + static_cast<size_t>(n) > kMaxFileBytes) {
            reason = "it is larger than " + std::to_string(kMaxFileBytes) + " bytes";
            ok = false;
        } else {
            bytes.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return ok;
}

// Puts the value together byte by byte, lowest first, so neither the machine's byte order nor the
// alignment of the position matters. The bytes 4C 1D 00 00 give 0x1D4C, which is 7500. The caller
// must make sure that at + sizeof(T) lies within the bytes.
template <typename T>
T readLittle(const std::string& bytes, size_t at) {
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return value;
}

// The deepest record nesting of a binary file, walked without recursion.
// A walk that meets a record it cannot follow stops there: the library
// refuses such a file itself.
size_t binaryNesting(const std::string& bytes) {
    if (bytes.size() < kBinaryHeaderBytes) return 0;
    // The version is the last four bytes of the 27-byte header, so it starts at 23.
    const bool wide = readLittle<uint32_t>(bytes, 23) >= kWideRecordVersion;
    const size_t field = wide ? 8 : 4;
    // Three numbers and one byte for the name's length: 13 bytes in a narrow record, 25 in a wide
    // one.
    const size_t header = 3 * field + 1;
    // The end offsets of the records that enclose the current position, outermost first; the size
    // of this list is the current depth.
    std::vector<uint64_t> ends;
    size_t deepest = 0;
    uint64_t at = kBinaryHeaderBytes;
    // Every turn moves forward, past an empty record, into a record's children or to an end
    // checked to lie ahead, so the walk finishes on any input. The condition keeps all header
    // reads inside the file.
    while (at + header <= bytes.size()) {
        while (!ends.empty() && at >= ends.back()) ends.pop_back();
        const uint64_t end = wide ? readLittle<uint64_t>(bytes, at) : readLittle<uint32_t>(bytes, at);
        const uint64_t propertyBytes =
            wide ? readLittle<uint64_t>(bytes, at + 2 * field) : readLittle<uint32_t>(bytes, at + 2 * field);
        const uint8_t nameBytes = static_cast<uint8_t>(bytes[at + 3 * field]);
        if (end == 0) {
            // The empty record that closes a list of children, or the file's records.
            at += header;
            continue;
        }
        // Past this check the end is at most the file's size, so the sum below, made of numbers
        // smaller than that, cannot wrap round.
        if (end <= at || end > bytes.size()) break;
        // A property length past the record's end leaves no children to walk.
        const uint64_t children = propertyBytes >= end ? end : at + header + nameBytes + propertyBytes;
        // Bytes left between the properties and the record's end are its children. A narrow record
        // at 27 with 5 name bytes and 10 property bytes has them at 27 + 13 + 5 + 10 = 55; if it
        // ends at 200, then 200 is pushed and the walk goes on at 55. Without such bytes the walk
        // jumps to the end.
        if (children < end) {
            ends.push_back(end);
            deepest = std::max(deepest, ends.size());
            // One level past the limit is enough for the caller to refuse the file, so the rest
            // need not be walked.
            if (deepest > kMaxRecordNesting) break;
            at = children;
        } else {
            at = end;
        }
    }
    return deepest;
}

// The deepest brace nesting of a text file, outside quoted texts and comments.
size_t textNesting(const std::string& bytes) {
    size_t depth = 0, deepest = 0;
    bool quoted = false, comment = false;
    // Each character is judged by the state the earlier ones left: a comment runs to the end of
    // its line, a quoted text to the next quote, and braces in either do not count. For "a { b { }
    // }" the depth goes 1, 2, 1, 0 and the result is 2.
    for (char c : bytes) {
        if (comment) {
            comment = c != '\n';
        } else if (quoted) {
            quoted = c != '"';
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            comment = true;
        } else if (c == '{') {
            deepest = std::max(deepest, ++depth);
            // A closing brace without an opening one is ignored, as lowering a depth of 0 would
            // wrap the unsigned counter to a huge value.
            if (deepest > kMaxRecordNesting) break;
        } else if (c == '}' && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// The record nesting of an FBX file the library would meet; 0 for other files.
size_t fbxNesting(const std::string& bytes) {
    // A file shorter than the signature compares unequal here and goes on to the text test.
    if (bytes.compare(0, sizeof(kBinaryMagic) - 1, kBinaryMagic) == 0) return binaryNesting(bytes);
    std::string head = bytes.substr(0, kTextTokenScanBytes);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return head.find("fbx") != std::string::npos ? textNesting(bytes) : 0;
}

// The extension of a path, the importer's hint for a file read from memory.
std::string extensionOf(const char* path) {
    // "models/Hero.FBX" gives "fbx". A dot before the last separator belongs to a folder, so
    // "v1.2/hero" gives an empty hint, as does a path without a dot.
    const std::string p(path);
    const size_t dot = p.rfind('.');
    const size_t slash = p.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    std::string ext = p.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Gives null when no hook is installed, so callers handle that case the same way as running out of
// memory.
void* allocate(size_t bytes) { return FAllocator::_f_alloc ? FAllocator::_f_alloc(bytes) : nullptr; }
// Accepts null, so a build that failed halfway can release all its pointers without testing each.
void release(void* memory) {
    if (memory && FAllocator::_f_dealloc) FAllocator::_f_dealloc(memory);
}

// Row-vector matrix of the engine from a column-vector matrix of the importer.
Fmatrix_t toFmatrix(const aiMatrix4x4& a) {
    // The importer stores its matrix row by row, and the copy transposes it: the translation in
    // the fourth column (a4, b4, c4) lands in elements 12, 13 and 14.
    Fmatrix_t out;
    const float* src = &a.a1;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out.m[4 * c + r] = src[4 * r + c];
    }
    return out;
}

bool finite(const aiVector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Multiplies the parents' transforms on from the left up to and including the root's, giving root
// * ... * parent * node. A null node gives the identity.
aiMatrix4x4 globalTransform(const aiNode* node) {
    aiMatrix4x4 m;
    for (const aiNode* n = node; n; n = n->mParent) m = n->mTransformation * m;
    return m;
}

// Takes the first texture of the type and ignores further ones. A missing material or texture
// gives an empty text, not an error.
std::string materialTexture(const aiMaterial* material, aiTextureType type) {
    aiString path;
    if (material && material->GetTextureCount(type) > 0 && material->GetTexture(type, 0, &path) == AI_SUCCESS) {
        return path.C_Str();
    }
    return std::string();
}

// One mesh as placed by one node, already in engine axes and scale. Vertices are kept in the
// widest layout, whose front part is the plain vertex, so that narrower formats are made by
// copying less.
struct Mesh {
    std::string material;
    std::string name;
    // Diffuse, normal, specular and ambient, in that order; meshDesc reads them by these
    // positions.
    std::string textures[4];
    std::vector<FSkinnedVertex> vertices;
    // One word per vertex with alpha in the top byte, then red, green and blue; opaque white where
    // the file has no colours.
    std::vector<uint32_t> colors;
    std::vector<uint32_t> indices;
    std::vector<float> properties;
    Fmatrix_t pose;
    // The corners start inside out, so the first vertex sets both of them.
    FPoint3D min_corner{FLT_MAX, FLT_MAX, FLT_MAX};
    FPoint3D max_corner{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    // Points into the importer's scene, so it must not be used after that scene is freed.
    const aiNode* node = nullptr;
};

// A node that at least one mesh names as a bone. Its place in the list is the joint number used by
// blend indices, parents and bone tracks.
struct Bone {
    std::string name;
    const aiNode* node = nullptr;
    aiMatrix4x4 bind;  // mesh space, importer axes
};

// Local transforms of every node of a scene at one time of one take.
class TakeSampler {
public:
    // Indexes the take's channels by node name; where two channels share a name, the later one is
    // kept. The pointers lead into the take, which must outlive the sampler. A null take leaves
    // each node with its own fixed transform.
    TakeSampler(const aiAnimation* take) {
        for (unsigned i = 0; take && i < take->mNumChannels; ++i) {
            channels_[take->mChannels[i]->mNodeName.C_Str()] = take->mChannels[i];
        }
    }

    // The same product as globalTransform, but with each ancestor's transform taken at the given
    // time, so a bone follows the animation of the nodes above it.
    aiMatrix4x4 global(const aiNode* node, double ticks) const {
        aiMatrix4x4 m;
        for (const aiNode* n = node; n; n = n->mParent) m = local(n, ticks) * m;
        return m;
    }

private:
    // The key at or before the time and the fraction of the way to the next.
    template <typename Key>
    static std::pair<unsigned, double> bracket(const Key* keys, unsigned count, double ticks) {
        // Times before the first key hold that key and times past the last hold the last, without
        // extrapolation. Keys must be sorted by time. With keys at 0, 10 and 20, time 15 finds the
        // key at 20 as the next one and returns index 1 and fraction 0.5.
        if (count < 2 || ticks <= keys[0].mTime) return {0, 0.0};
        const Key* next =
            std::upper_bound(keys, keys + count, ticks, [](double t, const Key& key) { return t < key.mTime; });
        if (next == keys + count) return {count - 1, 0.0};
        const unsigned k = static_cast<unsigned>(next - keys) - 1;
        const double span = keys[k + 1].mTime - keys[k].mTime;
        return {k, span > 0.0 ? (ticks - keys[k].mTime) / span : 0.0};
    }
    // Needs at least one key, since it reads keys[k] even where nothing is blended; local() checks
    // the count first.
    static aiVector3D lerp(const aiVectorKey* keys, unsigned count, double ticks) {
        const auto [k, u] = bracket(keys, count, ticks);
        if (k + 1 >= count || u == 0.0) return keys[k].mValue;
        return keys[k].mValue + (keys[k + 1].mValue - keys[k].mValue) * static_cast<float>(u);
    }
    // Blends along the arc between the two rotations. The result is normalised, as rounding in the
    // blend may leave its length slightly off 1.
    static aiQuaternion slerp(const aiQuatKey* keys, unsigned count, double ticks) {
        const auto [k, u] = bracket(keys, count, ticks);
        if (k + 1 >= count || u == 0.0) return keys[k].mValue;
        aiQuaternion out;
        aiQuaternion::Interpolate(out, keys[k].mValue, keys[k + 1].mValue, static_cast<float>(u));
        return out.Normalize();
    }

    aiMatrix4x4 local(const aiNode* node, double ticks) const {
        const auto it = channels_.find(node->mName.C_Str());
        // A node the take does not animate keeps the transform it has in the scene.
        if (it == channels_.end()) return node->mTransformation;
        const aiNodeAnim* ch = it->second;
        aiVector3D scaling(1.0f, 1.0f, 1.0f);
        aiQuaternion rotation;
        aiVector3D position;
        // The node's own parts are the starting values, so a channel that has only rotation keys
        // changes the rotation and leaves the node's position and scaling as they were.
        node->mTransformation.Decompose(scaling, rotation, position);
        if (ch->mNumPositionKeys) position = lerp(ch->mPositionKeys, ch->mNumPositionKeys, ticks);
        if (ch->mNumRotationKeys) rotation = slerp(ch->mRotationKeys, ch->mNumRotationKeys, ticks);
        if (ch->mNumScalingKeys) scaling = lerp(ch->mScalingKeys, ch->mNumScalingKeys, ticks);
        return aiMatrix4x4(scaling, rotation, position);
    }

    std::map<std::string, const aiNodeAnim*> channels_;
};

}  // namespace

// Does the work behind ImportFBXFile. load() fills the scene, axes, bones and meshes in that
// order, as each step uses the one before; the query and build methods then read them.
class ImplFBXFile {
public:
    // Replaces the list of names read from materials. The list is used while meshes are gathered,
    // so a change takes effect at the next load. A null name ends the list, keeping the names
    // before it.
    void setShaderExportValues(const char** names, int count) {
        export_names_.clear();
        // The limit matters beyond this method: meshDesc copies one value per name into an array
        // of fixed size.
        if (count > kFMaxMaterialParams) {
            MESHPORT_LOG(FLogger::MT_ERROR,
                         "ImplFBXFile::setShaderExportValues num_entries must be below MAX_F_MAT_PARAMS+1 " +
                             std::to_string(kFMaxMaterialParams + 1));
            // The old names are already gone here, so too long a list leaves none at all.
            return;
        }
        for (int i = 0; names && i < count; ++i) {
            if (!names[i]) {
                MESHPORT_LOG(FLogger::MT_ERROR,
                             "ImplFBXFile::setShaderExportValues shader export name [" + std::to_string(i) + "] is 0 ");
                return;
            }
            export_names_.emplace_back(names[i]);
        }
    }

    bool load(const char* path, float scale, FM3DLoadingFlags flags);
    // Drops the meshes and bones first, since their node pointers lead into the scene freed after
    // them. The export names and the scale are kept.
    void clear() {
        meshes_.clear();
        bones_.clear();
        importer_.FreeScene();
        scene_ = nullptr;
    }

    int numMeshes() const { return static_cast<int>(meshes_.size()); }
    // The first take is left out: a file with three takes answers 2, and index 0 then means the
    // second take.
    int numAnimations() const {
        return scene_ && scene_->mNumAnimations > 1 ? static_cast<int>(scene_->mNumAnimations) - 1 : 0;
    }
    int numBoneAnimations() const { return bones_.empty() ? 0 : numAnimations(); }

    void* buildVertexBuffer(VertexFormat format, int& count) const;
    void* buildIndexBuffer(IndexFormat& format, int& count) const;
    bool meshDesc(int index, FM3DMeshDesc& desc) const;
    bool buildAnimation(int index, bool bones, FM3DAnimation& animation) const;
    bool buildSkeleton(FM3DSkeleton& skeleton);

    float scale_ = 1.0f;

private:
    void readAxes();
    // From the importer's axes into the engine's, scaled.
    aiVector3D point(const aiVector3D& p) const { return axes_ * p * scale_; }
    // The axis matrix only swaps and flips axes, so it keeps lengths, and normals can go through
    // it unchanged in kind, without an inverse transpose. Directions are not scaled.
    aiVector3D direction(const aiVector3D& d) const { return aiMatrix3x3(axes_) * d; }
    // Rewrites a transform so that it acts on converted points as the original did on the file's
    // points. Rotation and scaling go through the change of axes alone; only the translation is
    // multiplied by the scale, so with 0.01 an offset of 100 becomes 1.
    aiMatrix4x4 transform(const aiMatrix4x4& m) const {
        aiMatrix4x4 out = axes_ * m * axes_inverse_;
        out.a4 *= scale_;
        out.b4 *= scale_;
        out.c4 *= scale_;
        return out;
    }
    void collectBones();
    void collectMeshes(FM3DLoadingFlags flags);
    void addMesh(const aiNode* node, const aiMesh* mesh, FM3DLoadingFlags flags);

    std::vector<std::string> export_names_;
    // Owns the scene; the node pointers in meshes_ and bones_ are valid as long as it keeps that
    // scene.
    Assimp::Importer importer_;
    const aiScene* scene_ = nullptr;
    aiMatrix4x4 axes_;
    aiMatrix4x4 axes_inverse_;
    // True when the change of axes turns a right-handed system into a left-handed one; addMesh
    // then swaps two indices of each triangle.
    bool mirrored_ = false;
    // Set when a load comes without the animation flag; buildAnimation then samples one key per
    // tick of the take.
    bool own_frame_rate_ = false;
    std::vector<Mesh> meshes_;
    std::vector<Bone> bones_;
    // From a bone's name to its number in bones_; addMesh uses it for blend indices and
    // buildSkeleton to find parents.
    std::map<std::string, int> bone_index_;
    std::string skeleton_name_;
    std::vector<const char*> joint_name_storage_;
    // Why the file's scene is refused, once a mesh shows it.
    std::string refusal_;
};

// Builds the matrix from the file's axes to the engine's out of the scene's metadata. With up =
// +Z, front = -Y and side = +X the rows are (1,0,0), (0,0,1) and (0,-1,0), so the point (1,2,3)
// becomes (1,3,-2).
void ImplFBXFile::readAxes() {
    axes_ = aiMatrix4x4();
    // These defaults are the engine's own axes, so a file without metadata, or with some entries
    // missing, falls back on them.
    int32_t up = 1, upSign = 1, front = 2, frontSign = 1, coord = 0, coordSign = 1;
    const aiMetadata* meta = scene_->mMetaData;
    if (meta) {
        meta->Get("UpAxis", up);
        meta->Get("UpAxisSign", upSign);
        meta->Get("FrontAxis", front);
        meta->Get("FrontAxisSign", frontSign);
        meta->Get("CoordAxis", coord);
        meta->Get("CoordAxisSign", coordSign);
    }
    // The three axes must be different ones out of 0 to 2; a repeated axis would make the matrix
    // singular and leave it without an inverse.
    const bool valid = up >= 0 && up < 3 && front >= 0 && front < 3 && coord >= 0 && coord < 3 && up != front &&
                       up != coord && front != coord;
    if (!valid) {
        MESHPORT_LOG(FLogger::MT_ERROR, "axis system of the file is not valid; its axes are kept");
        up = 1, front = 2, coord = 0;
        upSign = frontSign = coordSign = 1;
    }
    // Rows: engine X from the file's side axis, Y from its up axis, Z from its front axis.
    float* row[3] = {&axes_.a1, &axes_.b1, &axes_.c1};
    const int file[3] = {coord, up, front};
    // Any sign that is not negative counts as +1, zero included.
    const int sign[3] = {coordSign < 0 ? -1 : 1, upSign < 0 ? -1 : 1, frontSign < 0 ? -1 : 1};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) row[r][c] = (file[r] == c) ? static_cast<float>(sign[r]) : 0.0f;
    }
    axes_inverse_ = axes_;
    axes_inverse_.Inverse();
    // A negative determinant means a reflection, which happens when an odd number of swaps and
    // flips is combined. In the example above it is +1, so the winding stays.
    mirrored_ = axes_.Determinant() < 0.0f;
}

namespace {

// Shared by the trial and the real import, so that the child goes through the same steps as the
// parent will.
constexpr unsigned kPostProcessing = aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_GenSmoothNormals |
                                     aiProcess_CalcTangentSpace | aiProcess_JoinIdenticalVertices |
                                     aiProcess_LimitBoneWeights | aiProcess_ValidateDataStructure;

// Reads without post-processing, which callers apply as a second step; that lets load() count the
// polygons before they are triangulated. The scene returned belongs to the importer. Points and
// lines are set to be removed when the primitive types are sorted.
const aiScene* readScene(Assimp::Importer& importer, const std::string& bytes, const std::string& hint) {
    importer.SetPropertyInteger(AI_CONFIG_PP_LBW_MAX_WEIGHTS, kMaxBlendWeights);
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    return importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, hint.c_str());
}

// The first line of a report that says something (sanitizer reports open
// with a rule of '=').
std::string firstLine(const std::string& text) {
    // For a report of "=====" followed by "ERROR: overflow" the second line is returned. The
    // result is empty when no line has anything but blanks and '='.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.find_first_not_of("= \t\r") != std::string::npos) return line;
        start = end + 1;
    }
    return std::string();
}

// Imports the file once in a child process, so that whatever the library does
// with it (an assertion that aborts, a recursion that overflows the stack, a
// loop that does not end, memory without bound) ends the child only. True
// when the child imported it; otherwise the reason, with the library's own
// words where it left any.
bool importSurvives(const std::string& bytes, const std::string& hint, std::string& reason) {
    // The address space the child starts with, read here so the child allocates nothing before its limit.
    rlim_t addressSpace = 0;
    // The first number in this file is the size of the process in pages. If it cannot be read, the
    // size stays 0 and the child runs without a memory limit.
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        unsigned long long pages = 0;
        if (std::fscanf(statm, "%llu", &pages) == 1)
            addressSpace = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE);
        std::fclose(statm);
    }
    // Carries what the child prints back to the parent; report[0] is the reading end and report[1]
    // the writing one.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        reason = std::string("the import could not be tried apart: ") + std::strerror(errno);
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        reason = std::string("the import could not be tried apart: ") + std::strerror(errno);
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    // The child never returns from this block. It leaves through _exit, so it runs none of the
    // exit handlers copied from the parent and does not write out the parent's buffered output a
    // second time.
    if (child == 0) {
        g_in_trial = true;
        // The caller's handlers (a crash reporter, a fuzzer's timer) are not
        // the child's: it ends as the signal would end it.
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGALRM, SIGXCPU}) ::signal(sig, SIG_DFL);
        // The signal mask is inherited across fork. If the caller had SIGALRM blocked, the time
        // limit set below would never end the child.
        sigset_t none;
        sigemptyset(&none);
        ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
        // The library writes its failed checks to the standard streams.
        ::dup2(report[1], STDOUT_FILENO);
        ::dup2(report[1], STDERR_FILENO);
        ::alarm(kTrialSeconds);
        if (addressSpace > 0) {
            // The limit covers the whole address space, including what was mapped before the fork,
            // so the allowance is added to the starting size.
            const rlim_t bound = addressSpace + kTrialMemoryBytes;
            const struct rlimit limit { bound, bound };
            ::setrlimit(RLIMIT_AS, &limit);
        }
        Assimp::Importer importer;
        const aiScene* scene = readScene(importer, bytes, hint);
        if (scene) scene = importer.ApplyPostProcessing(kPostProcessing);
        // An import that fails in an orderly way sends the library's message and a status other
        // than 0. The parent treats statuses 1 and 2 alike.
        if (!scene || !scene->mRootNode) {
            const std::string error = importer.GetErrorString();
            const ssize_t written = ::write(report[1], error.data(), error.size());
            ::_exit(written >= 0 ? 1 : 2);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    // The parent closes its own copy of the writing end before this, as the read would otherwise
    // never see the end of the data after the child is gone.
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(report[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // The rest is read and dropped, so the child never waits on a full pipe.
        if (text.size() < kTrialReportBytes) text.append(buffer, std::min<size_t>(n, kTrialReportBytes - text.size()));
    }
    ::close(report[0]);
    int status = 0;
    // Collects the child's status, which also keeps it from staying behind as a zombie.
    // Interrupted waits are repeated.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            reason = std::string("the import trial was lost: ") + std::strerror(errno);
            return false;
        }
    }
    // Only a normal exit with status 0 counts as success. The time limit is recognised by SIGALRM;
    // other signals are reported by number with the child's first telling line, and a plain
    // failure by that line alone.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    const std::string said = firstLine(text);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
        reason = "the import did not finish within " + std::to_string(kTrialSeconds) + " s";
    } else if (WIFSIGNALED(status)) {
        reason = "the import library stopped on signal " + std::to_string(WTERMSIG(status));
        if (!said.empty()) reason += ": " + said;
    } else {
        reason = said.empty() ? "the import library failed on it" : said;
    }
    return false;
}

}  // namespace

// Loads one file and reports whether it can be used. The previous scene is dropped before the file
// is looked at, so a failed load leaves no meshes behind. The cheap checks on the bytes come
// first, then the trial in a child, then the import here, which means that the library reads an
// accepted file twice.
bool ImplFBXFile::load(const char* path, float scale, FM3DLoadingFlags flags) {
    if (!FAllocator::_f_alloc || !FAllocator::_f_dealloc) {
        MESHPORT_LOG(FLogger::MT_ERROR, "set Allocator with ImportFBXFile::setAllocator ");
        return false;
    }
    clear();
    scale_ = scale;
    if (!path) {
        MESHPORT_LOG(FLogger::MT_ERROR, "ImplFBXFile::loadFromFile no file name given");
        return false;
    }
    // Logs before it clears, and returns false so that a check can refuse and leave in one
    // statement.
    auto refuse = [&](const std::string& reason) {
        MESHPORT_LOG(FLogger::MT_ERROR, std::string("could not import \"") + path + "\": " + reason);
        clear();
        return false;
    };
    std::string bytes, reason;
    if (!readRegularFile(path, bytes, reason)) return refuse(reason);
    if (isPasswordProtected(bytes)) {
        MESHPORT_LOG(FLogger::MT_ERROR, "fbx file is password protected");
        return false;
    }
    // Must come before the library sees the bytes in either process, since it goes one call deeper
    // for each level.
    if (fbxNesting(bytes) > kMaxRecordNesting) {
        return refuse("its records nest deeper than " + std::to_string(kMaxRecordNesting) + " levels");
    }
    const std::string hint = extensionOf(path);
    if (!importSurvives(bytes, hint, reason)) return refuse(reason);
    // The scene made in the trial was lost with the child, so the same bytes are read again, now
    // into the importer that keeps them.
    const aiScene* read = readScene(importer_, bytes, hint);
    if (!read) return refuse(importer_.GetErrorString());
    MESHPORT_LOG(FLogger::MT_INFO, std::string("importing \"") + path + "\"");
    for (unsigned m = 0; m < read->mNumMeshes; ++m) {
        const aiMesh* mesh = read->mMeshes[m];
        unsigned polygons = 0;
        // Faces with more than three corners are counted now, because after post-processing they
        // are triangles and can no longer be told apart.
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) polygons += mesh->mFaces[f].mNumIndices > 3 ? 1 : 0;
        if (polygons) {
            MESHPORT_LOG(FLogger::MT_TRIANGULATION, "triangulating " + std::to_string(polygons) +
                                                        " polygons of mesh '" + mesh->mName.C_Str() + "'");
        }
    }
    scene_ = importer_.ApplyPostProcessing(kPostProcessing);
    if (!scene_ || !scene_->mRootNode) {
        MESHPORT_LOG(FLogger::MT_ERROR,
                     std::string("could not convert \"") + path + "\": " + importer_.GetErrorString());
        clear();
        return false;
    }
    own_frame_rate_ = (flags & kFM3DSetUpAnimation) == 0;
    // The order matters: meshes and matrices are converted with the axes, and addMesh looks bones
    // up by the numbers collectBones gives them.
    readAxes();
    collectBones();
    refusal_.clear();
    collectMeshes(flags);
    if (!refusal_.empty()) return refuse(refusal_);
    size_t triangles = 0;
    for (const Mesh& m : meshes_) triangles += m.indices.size() / 3;
    if (triangles == 0) return refuse("it has no mesh with triangles");
    MESHPORT_LOG(FLogger::MT_INFO, std::to_string(meshes_.size()) + " meshes, " + std::to_string(bones_.size()) +
                                       " bones, " + std::to_string(scene_->mNumAnimations) + " takes");
    return true;
}

// Finds the nodes that meshes use as bones and numbers them in tree order. A bone name without a
// node in the tree gets no number, and addMesh then skips its weights.
void ImplFBXFile::collectBones() {
    std::map<std::string, aiMatrix4x4> offsets;
    for (unsigned m = 0; m < scene_->mNumMeshes; ++m) {
        const aiMesh* mesh = scene_->mMeshes[m];
        for (unsigned b = 0; b < mesh->mNumBones; ++b) {
            // The first matrix met for a name is kept when several meshes share the bone.
            offsets.emplace(mesh->mBones[b]->mName.C_Str(), mesh->mBones[b]->mOffsetMatrix);
        }
    }
    if (offsets.empty()) return;
    // Depth first, so a parent bone is always recorded before its children.
    std::vector<const aiNode*> stack{scene_->mRootNode};
    while (!stack.empty()) {
        const aiNode* node = stack.back();
        stack.pop_back();
        const auto it = offsets.find(node->mName.C_Str());
        if (it != offsets.end() && !bone_index_.count(it->first)) {
            Bone bone;
            bone.name = it->first;
            bone.node = node;
            bone.bind = it->second;
            // The library's offset matrix leads from the mesh to the bone; its inverse places the
            // bone in mesh space, which buildSkeleton needs.
            bone.bind.Inverse();
            bone_index_[bone.name] = static_cast<int>(bones_.size());
            bones_.push_back(std::move(bone));
        }
        // Pushed last to first, so that the first child is taken off the stack first and the
        // file's order is kept.
        for (unsigned c = node->mNumChildren; c > 0; --c) stack.push_back(node->mChildren[c - 1]);
    }
    // This is reported but does not stop the load; addMesh gives the bones past the limit the last
    // index, 255.
    if (bones_.size() > kMaxBlendBones) {
        MESHPORT_LOG(FLogger::MT_ERROR, "skeleton has " + std::to_string(bones_.size()) +
                                            " bones; blend indices reach the first " + std::to_string(kMaxBlendBones) +
                                            " only");
    }
}

// Adds one entry for each use of a mesh by a node, so a mesh placed by two nodes appears twice,
// each time with that node's name and pose. The walk stops at the first reason for refusal.
void ImplFBXFile::collectMeshes(FM3DLoadingFlags flags) {
    // Depth first in the file's order, without recursion: a node tree may be deep.
    std::vector<const aiNode*> stack{scene_->mRootNode};
    while (!stack.empty() && refusal_.empty()) {
        const aiNode* node = stack.back();
        stack.pop_back();
        for (unsigned i = 0; i < node->mNumMeshes && refusal_.empty(); ++i) {
            if (node->mMeshes[i] >= scene_->mNumMeshes) {
                refusal_ = std::string("node '") + node->mName.C_Str() + "' names mesh " +
                           std::to_string(node->mMeshes[i]) + " of " + std::to_string(scene_->mNumMeshes);
            } else {
                addMesh(node, scene_->mMeshes[node->mMeshes[i]], flags);
            }
        }
        for (unsigned c = node->mNumChildren; c > 0; --c) stack.push_back(node->mChildren[c - 1]);
    }
}

// Copies one mesh into engine form and appends it to meshes_. When the data is unusable it sets
// refusal_ and returns before appending; a mesh without triangles or vertices is passed over in
// silence.
void ImplFBXFile::addMesh(const aiNode* node, const aiMesh* mesh, FM3DLoadingFlags flags) {
    if (!(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) || !mesh->mNumVertices) return;
    Mesh out;
    out.node = node;
    // The name comes from the node, so several meshes under one node, such as its parts with
    // different materials, share it.
    out.name = node->mName.C_Str();
    const aiMaterial* material =
        mesh->mMaterialIndex < scene_->mNumMaterials ? scene_->mMaterials[mesh->mMaterialIndex] : nullptr;
    aiString materialName;
    // An unnamed material, or one bearing the library's own default name, is given this importer's
    // default name.
    if (material && material->Get(AI_MATKEY_NAME, materialName) == AI_SUCCESS && materialName.length &&
        std::strcmp(materialName.C_Str(), AI_DEFAULT_MATERIAL_NAME) != 0) {
        out.material = materialName.C_Str();
    } else {
        out.material = kDefaultMaterialName;
    }
    out.textures[0] = materialTexture(material, aiTextureType_DIFFUSE);
    // A height texture is preferred for the normal slot; the normals type is asked only when there
    // is none.
    out.textures[1] = materialTexture(material, aiTextureType_HEIGHT);
    if (out.textures[1].empty()) out.textures[1] = materialTexture(material, aiTextureType_NORMALS);
    out.textures[2] = materialTexture(material, aiTextureType_SPECULAR);
    out.textures[3] = materialTexture(material, aiTextureType_AMBIENT);
    // Each name is first looked up with the "$raw." prefix and then as it stands. Exactly one
    // value is stored per name, 1 when neither is found, so that the values keep the order of the
    // names.
    for (const std::string& key : export_names_) {
        float value = 1.0f;
        if (!material || (material->Get(("$raw." + key).c_str(), 0, 0, value) != AI_SUCCESS &&
                          material->Get(key.c_str(), 0, 0, value) != AI_SUCCESS)) {
            value = 1.0f;
        }
        out.properties.push_back(value);
    }

    out.vertices.resize(mesh->mNumVertices);
    out.colors.assign(mesh->mNumVertices, 0xffffffffu);
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
        FSkinnedVertex& dst = out.vertices[v];
        // Zeroing gives vertices without texture coordinates or bones defined values.
        std::memset(&dst, 0, sizeof(dst));
        const aiVector3D p = point(mesh->mVertices[v]);
        // Tested after scaling, so a position that the scale pushes to infinity is refused too.
        if (!finite(p)) {
            refusal_ = "mesh '" + out.name + "' has a position that is not a number (vertex " + std::to_string(v) + ")";
            return;
        }
        // Degenerate triangles leave the generated normals and tangents
        // without a direction; they get the defaults.
        aiVector3D n = mesh->mNormals ? direction(mesh->mNormals[v]).Normalize() : aiVector3D(0, 1, 0);
        if (!finite(n)) n = aiVector3D(0, 1, 0);
        aiVector3D t(1, 0, 0);
        float handedness = 1.0f;
        if (mesh->mTangents && mesh->mBitangents) {
            t = direction(mesh->mTangents[v]);
            const aiVector3D b = direction(mesh->mBitangents[v]);
            // Tells whether the bitangent points along the cross product of normal and tangent or
            // against it. With n = (0,0,1) and t = (1,0,0) the product is (0,1,0), so b = (0,-1,0)
            // gives -1. A comparison with a value that is not a number is false and leaves +1.
            handedness = ((n ^ t) * b) < 0.0f ? -1.0f : 1.0f;
            if (!finite(t)) t = aiVector3D(1, 0, 0);
        }
        const float pf[3] = {p.x, p.y, p.z}, nf[3] = {n.x, n.y, n.z};
        std::memcpy(dst.base.position, pf, sizeof(pf));
        std::memcpy(dst.base.normal, nf, sizeof(nf));
        dst.base.tangent[0] = t.x, dst.base.tangent[1] = t.y, dst.base.tangent[2] = t.z;
        dst.base.tangent[3] = handedness;
        if (mesh->mTextureCoords[0]) {
            dst.base.uv[0] = mesh->mTextureCoords[0][v].x;
            dst.base.uv[1] = mesh->mTextureCoords[0][v].y;
        }
        if (mesh->mColors[0]) {
            const aiColor4D& c = mesh->mColors[0][v];
            // Clamps to 0..1 and rounds to the nearest byte: 0.5 gives 127.5 and so 128.
            auto byte = [](float f) { return static_cast<uint32_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
            out.colors[v] = (byte(c.a) << 24) | (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
        }
        out.min_corner = {std::min(out.min_corner.x, p.x), std::min(out.min_corner.y, p.y),
                          std::min(out.min_corner.z, p.z)};
        out.max_corner = {std::max(out.max_corner.x, p.x), std::max(out.max_corner.y, p.y),
                          std::max(out.max_corner.z, p.z)};
    }
    // The strongest four influences of each vertex, normalised.
    std::vector<int> used(mesh->mNumVertices, 0);
    for (unsigned b = 0; b < mesh->mNumBones; ++b) {
        const aiBone* bone = mesh->mBones[b];
        const auto it = bone_index_.find(bone->mName.C_Str());
        if (it == bone_index_.end()) continue;
        for (unsigned w = 0; w < bone->mNumWeights; ++w) {
            const aiVertexWeight& vw = bone->mWeights[w];
            if (vw.mVertexId >= mesh->mNumVertices) {
                refusal_ = "bone '" + std::string(bone->mName.C_Str()) + "' weighs vertex " +
                           std::to_string(vw.mVertexId) + " of the " + std::to_string(mesh->mNumVertices) +
                           " of mesh '" + out.name + "'";
                return;
            }
            // Written as a negated comparison so that a weight that is not a number is dropped
            // together with zero and negative ones.
            if (!(vw.mWeight > 0.0f) || !std::isfinite(vw.mWeight)) continue;
            FSkinnedVertex& dst = out.vertices[vw.mVertexId];
            int& n = used[vw.mVertexId];
            int slot = n;
            // With four slots taken, the weakest gives way if the new weight is larger. With 0.4,
            // 0.3, 0.2 and 0.05, a weight of 0.1 takes the last slot, while another 0.05 would be
            // dropped.
            if (n == kMaxBlendWeights) {
                slot = static_cast<int>(std::min_element(dst.weights, dst.weights + kMaxBlendWeights) - dst.weights);
                if (dst.weights[slot] >= vw.mWeight) continue;
            } else {
                ++n;
            }
            dst.weights[slot] = vw.mWeight;
            dst.indices[slot] = static_cast<uint8_t>(std::min<unsigned>(it->second, kMaxBlendBones - 1));
        }
    }
    for (FSkinnedVertex& v : out.vertices) {
        const float sum = v.weights[0] + v.weights[1] + v.weights[2] + v.weights[3];
        // Scales the weights to a sum of 1: 0.4, 0.2, 0.1 and 0.1 become 0.5, 0.25, 0.125 and
        // 0.125. A vertex without influences keeps four zeros, as dividing by its sum would not
        // give numbers.
        if (sum > 0.0f) {
            for (float& w : v.weights) w /= sum;
        }
    }
    out.indices.reserve(static_cast<size_t>(mesh->mNumFaces) * 3);
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        if (face.mNumIndices != 3) continue;
        if (face.mIndices[0] >= mesh->mNumVertices || face.mIndices[1] >= mesh->mNumVertices ||
            face.mIndices[2] >= mesh->mNumVertices) {
            refusal_ = "a face of mesh '" + out.name + "' names a vertex past its " +
                       std::to_string(mesh->mNumVertices) + " vertices";
            return;
        }
        // A mirroring axis change turns the winding round; keep it as drawn.
        out.indices.push_back(face.mIndices[0]);
        // Swapping the last two corners reverses the triangle: 0, 1, 2 becomes 0, 2, 1.
        out.indices.push_back(face.mIndices[mirrored_ ? 2 : 1]);
        out.indices.push_back(face.mIndices[mirrored_ ? 1 : 2]);
    }
    // With the flag set the pose stays the identity it was made with; the vertices themselves are
    // the same either way.
    if ((flags & kFM3DFixedMeshPose) == 0) out.pose = toFmatrix(transform(globalTransform(node)));
    meshes_.push_back(std::move(out));
}

// Writes the vertices of all meshes one after another, in the order buildIndexBuffer assumes. On
// failure it returns null and leaves count as it was.
void* ImplFBXFile::buildVertexBuffer(VertexFormat format, int& count) const {
    if (meshes_.empty()) return nullptr;
    size_t stride = 0;
    switch (format) {
    case VF_STATIC: stride = sizeof(FVertex); break;
    case VF_COLORED: stride = sizeof(FColoredVertex); break;
    case VF_SKINNED: stride = sizeof(FSkinnedVertex); break;
    default:
        MESHPORT_LOG(FLogger::MT_ERROR, "ImplFBXFile::buildVertexBuffer vertex format not supported " +
                                            std::to_string(static_cast<int>(format)));
        return nullptr;
    }
    size_t total = 0;
    for (const Mesh& m : meshes_) total += m.vertices.size();
    // Asks for at least one byte, so that an empty result is not mistaken for a failed allocation.
    auto* out = static_cast<uint8_t*>(allocate(std::max<size_t>(total * stride, 1)));
    if (!out) {
        MESHPORT_LOG(FLogger::MT_ERROR, "ImplFBXFile::buildVertexBuffer out of memory");
        return nullptr;
    }
    uint8_t* dst = out;
    for (const Mesh& m : meshes_) {
        for (size_t v = 0; v < m.vertices.size(); ++v, dst += stride) {
            if (format == VF_SKINNED) {
                std::memcpy(dst, &m.vertices[v], sizeof(FSkinnedVertex));
            } else {
                std::memcpy(dst, &m.vertices[v].base, sizeof(FVertex));
                if (format == VF_COLORED) {
                    const uint32_t c = m.colors[v];
                    // The bytes are taken out by shifting, so they are blue, green, red, alpha on
                    // any machine.
                    const uint8_t bytes[4] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                                              static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 24)};
                    std::memcpy(dst + sizeof(FVertex), bytes, sizeof(bytes));
                }
            }
        }
    }
    count = static_cast<int>(total);
    return out;
}

// Joins the triangles of all meshes into one array that addresses the shared vertex array
// directly. The width is chosen from the total number of indices in all meshes, and is returned in
// format along with the count.
void* ImplFBXFile::buildIndexBuffer(IndexFormat& format, int& count) const {
    size_t total = 0;
    for (const Mesh& m : meshes_) total += m.indices.size();
    const bool wide = total > kMax16BitIndexCount;
    if (wide) {
        MESHPORT_LOG(FLogger::MT_INFO,
                     "Indexbuffer has more than 65k indices, need 32bit for " + std::to_string(total) + " indices");
    }
    const size_t width = wide ? 4 : 2;
    auto* out = static_cast<uint8_t*>(allocate(std::max<size_t>(total * width, 1)));
    if (!out) {
        MESHPORT_LOG(FLogger::MT_ERROR, "ImplFBXFile::buildMeshIndexBuffer out of memory");
        return nullptr;
    }
    size_t at = 0;
    uint32_t base = 0;
    for (const Mesh& m : meshes_) {
        for (uint32_t i : m.indices) {
            // Indices are stored per mesh and moved on by the vertices before it: after a first
            // mesh of 100 vertices, index 5 of the second becomes 105.
            const uint32_t index = base + i;
            if (wide) {
                std::memcpy(out + at * 4, &index, 4);
            } else {
                const uint16_t shortIndex = static_cast<uint16_t>(index);
                std::memcpy(out + at * 2, &shortIndex, 2);
            }
            ++at;
        }
        base += static_cast<uint32_t>(m.vertices.size());
    }
    format = wide ? IF_32 : IF_16;
    count = static_cast<int>(total);
    return out;
}

// Describes one mesh's share of the joined arrays. After meshes with 300 and 600 indices, the
// third starts at 900. The texts point into the stored mesh and last until the next load or clear;
// a missing texture is an empty text, not null.
bool ImplFBXFile::meshDesc(int index, FM3DMeshDesc& desc) const {
    if (index < 0 || index >= numMeshes()) return false;
    uint32_t first = 0;
    for (int i = 0; i < index; ++i) first += static_cast<uint32_t>(meshes_[i].indices.size());
    const Mesh& m = meshes_[index];
    desc.material_name = m.material.c_str();
    desc.mesh_name = m.name.c_str();
    desc.first_index = first;
    desc.index_count = static_cast<uint32_t>(m.indices.size());
    desc.diffuse_texture = m.textures[0].c_str();
    desc.normal_texture = m.textures[1].c_str();
    desc.specular_texture = m.textures[2].c_str();
    desc.ambient_texture = m.textures[3].c_str();
    desc.property_count = static_cast<int32_t>(m.properties.size());
    std::copy(m.properties.begin(), m.properties.end(), desc.property_values);
    desc.pose = m.pose;
    desc.min_corner = m.min_corner;
    desc.max_corner = m.max_corner;
    return true;
}

// Frees the keys before the array that holds their pointers, then empties the record, so that a
// second call on it does nothing.
static void releaseAnimation(FM3DAnimation& animation) {
    for (int32_t t = 0; animation.tracks && t < animation.track_count; ++t) {
        release(animation.tracks[t].position_keys);
        release(animation.tracks[t].rotation_keys);
    }
    release(animation.tracks);
    animation.tracks = nullptr;
    animation.track_count = 0;
}

// Samples a take at even steps into one track per bone or per mesh. The keys are global transforms
// in engine axes, not relative to a parent, and any scaling is dropped, since a track holds
// positions and rotations only.
bool ImplFBXFile::buildAnimation(int index, bool bones, FM3DAnimation& animation) const {
    const int available = bones ? numBoneAnimations() : numAnimations();
    if (index < 0 || index >= available) return false;
    // Frees what the record already holds, so it must be freshly made or come from an earlier
    // build whose arrays the caller has not freed. A bad index returns before this and leaves the
    // record alone.
    releaseAnimation(animation);
    const aiAnimation* take = scene_->mAnimations[index + 1];
    const double ticksPerSecond = take->mTicksPerSecond > 0.0 ? take->mTicksPerSecond : kEngineFramesPerSecond;
    const double seconds = std::max(0.0, take->mDuration) / ticksPerSecond;
    const double framesPerSecond = own_frame_rate_ ? ticksPerSecond : kEngineFramesPerSecond;
    // Counts both ends: 48 ticks at 24 a second last 2 s, which makes 61 keys at 30 a second, or
    // 49 at the take's own rate. The small addend keeps a product such as 59.9999999 from losing a
    // frame.
    const double frameCount = std::floor(seconds * framesPerSecond + 1e-6) + 1.0;
    const size_t trackCount = bones ? bones_.size() : meshes_.size();
    // Tested before the conversion to an integer, and negated so that a count that is not a number
    // fails too. The limit is 16777216 keys, about 167772 frames for 100 tracks.
    if (!(frameCount * static_cast<double>(std::max<size_t>(trackCount, 1)) <= kMaxSampledKeys)) {
        MESHPORT_LOG(FLogger::MT_ERROR, std::string("take '") + take->mName.C_Str() + "' is too long to sample");
        return false;
    }
    const int32_t frames = static_cast<int32_t>(frameCount);
    std::vector<const aiNode*> nodes;
    if (bones) {
        for (const Bone& b : bones_) nodes.push_back(b.node);
    } else {
        for (const Mesh& m : meshes_) nodes.push_back(m.node);
    }
    const TakeSampler sampler(take);
    animation.tracks =
        static_cast<FM3DAnimationTrack*>(allocate(std::max<size_t>(nodes.size(), 1) * sizeof(FM3DAnimationTrack)));
    if (!animation.tracks) return false;
    animation.track_count = static_cast<int32_t>(nodes.size());
    for (size_t t = 0; t < nodes.size(); ++t) {
        FM3DAnimationTrack& track = animation.tracks[t];
        track = FM3DAnimationTrack{{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}, nullptr, 0, nullptr, 0};
        track.position_keys = static_cast<float*>(allocate(static_cast<size_t>(frames) * 3 * sizeof(float)));
        track.rotation_keys = static_cast<float*>(allocate(static_cast<size_t>(frames) * 4 * sizeof(float)));
        if (!track.position_keys || !track.rotation_keys) {
            releaseAnimation(animation);
            return false;
        }
        track.position_key_count = frames;
        track.rotation_key_count = frames;
        for (int32_t f = 0; f < frames; ++f) {
            // From frame to seconds to ticks: frame 30 at 30 a second is 1 s, or 24 ticks at 24 a
            // second. The minimum keeps rounding from reaching past the take's end.
            const double ticks = std::min(take->mDuration, f / framesPerSecond * ticksPerSecond);
            const aiMatrix4x4 m = transform(sampler.global(nodes[t], ticks));
            aiVector3D scaling, position;
            aiQuaternion rotation;
            m.Decompose(scaling, rotation, position);
            const float p[3] = {position.x, position.y, position.z};
            const float q[4] = {rotation.x, rotation.y, rotation.z, rotation.w};
            std::memcpy(track.position_keys + 3 * f, p, sizeof(p));
            std::memcpy(track.rotation_keys + 4 * f, q, sizeof(q));
            for (int a = 0; a < 3; ++a) {
                track.min_corner[a] = std::min(track.min_corner[a], p[a]);
                track.max_corner[a] = std::max(track.max_corner[a], p[a]);
            }
        }
    }
    return true;
}

// Hands out the bind pose with one joint per bone, in the order of bones_, which blend indices and
// bone tracks share. Joints are placed in mesh space, not relative to their parents, and their
// scale is set to 1.
bool ImplFBXFile::buildSkeleton(FM3DSkeleton& skeleton) {
    if (bones_.empty()) return false;
    const size_t n = bones_.size();
    auto* joints = static_cast<FM3DJoint*>(allocate(n * sizeof(FM3DJoint)));
    auto* names = static_cast<const char**>(allocate(n * sizeof(const char*)));
    auto* parents = static_cast<int32_t*>(allocate(n * sizeof(int32_t)));
    // The arrays are obtained before the record is touched, so running out of memory leaves it
    // unchanged.
    if (!joints || !names || !parents) {
        release(joints);
        release(names);
        release(parents);
        return false;
    }
    skeleton_name_ = kDefaultSkeletonName;
    skeleton.name = skeleton_name_.c_str();
    for (size_t j = 0; j < n; ++j) {
        const Bone& bone = bones_[j];
        const aiMatrix4x4 bind = transform(bone.bind);
        aiVector3D scaling, position;
        aiQuaternion rotation;
        bind.Decompose(scaling, rotation, position);
        joints[j] = FM3DJoint{{position.x, position.y, position.z, 1.0f},
                              {rotation.x, rotation.y, rotation.z, rotation.w},
                              {1.0f, 1.0f, 1.0f, 1.0f}};
        // Points into bones_, so the text is valid until the next load or clear, although the
        // array of names belongs to the caller.
        names[j] = bone.name.c_str();
        parents[j] = -1;
        const aiNode* parent = bone.node->mParent;
        if (parent && parent != scene_->mRootNode) {
            const auto it = bone_index_.find(parent->mName.C_Str());
            // Comparing the node as well as the name rules out a different node of the same name.
            // A parent that is not a recorded bone is logged and the joint keeps -1; a parent that
            // is the scene's root gives -1 without a message.
            if (it != bone_index_.end() && bones_[it->second].node == parent) {
                parents[j] = it->second;
            } else {
                MESHPORT_LOG(FLogger::MT_ERROR, std::string("buildSkeleton parent '") + parent->mName.C_Str() +
                                                    "' for joint[" + std::to_string(j) +
                                                    "] is not a recorded skeleton piece");
            }
        }
        skeleton_name_ = bone.name;
        skeleton.name = skeleton_name_.c_str();
    }
    skeleton.joints = joints;
    skeleton.joint_count = static_cast<int32_t>(n);
    skeleton.joint_names = names;
    skeleton.name_count = static_cast<int32_t>(n);
    skeleton.parents = parents;
    skeleton.parent_count = static_cast<int32_t>(n);
    return true;
}

ImportFBXFile::ImportFBXFile() : impl_(new ImplFBXFile()) {}
// The importer is the sole owner of impl_, as copying is deleted. This also frees the scene and
// the texts handed out, but not the arrays, which belong to the caller.
ImportFBXFile::~ImportFBXFile() { delete impl_; }
void ImportFBXFile::setShaderExportValues(const char** names, int count) { impl_->setShaderExportValues(names, count); }
bool ImportFBXFile::loadFromFile(const char* path, float scale, FM3DLoadingFlags flags) {
    return impl_->load(path, scale, flags);
}
void ImportFBXFile::clear() { impl_->clear(); }
float ImportFBXFile::getScale() const { return impl_->scale_; }
int ImportFBXFile::getNumMeshes() const { return impl_->numMeshes(); }
int ImportFBXFile::getNumAnimations() const { return impl_->numAnimations(); }
int ImportFBXFile::getNumBoneAnimations() const { return impl_->numBoneAnimations(); }
void* ImportFBXFile::buildVertexBuffer(VertexFormat format, int& count) {
    return impl_->buildVertexBuffer(format, count);
}
void* ImportFBXFile::buildMeshIndexBuffer(IndexFormat& format, int& count) {
    return impl_->buildIndexBuffer(format, count);
}
bool ImportFBXFile::getMeshDesc(int index, FM3DMeshDesc& desc) { return impl_->meshDesc(index, desc); }
// Track i belongs to mesh i of getMeshDesc.
bool ImportFBXFile::buildAnimation(int index, FM3DAnimation& animation) {
    return impl_->buildAnimation(index, false, animation);
}
// Track i belongs to joint i of buildSkeleton.
bool ImportFBXFile::buildBoneAnimation(int index, FM3DAnimation& animation) {
    return impl_->buildAnimation(index, true, animation);
}
bool ImportFBXFile::buildSkeleton(FM3DSkeleton& skeleton) { return impl_->buildSkeleton(skeleton); }
