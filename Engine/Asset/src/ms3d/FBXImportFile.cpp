/*
 * Adapts the scene import library's importer to the engine's mesh file interface. The constructor
 * installs the process-wide hooks and then creates the importer that the other methods forward to.
 * After loadFromFile has filled that importer, the build methods ask it for plain arrays and
 * records, copy them into engine buffers, animations or a skeleton, and hand the arrays back
 * through the release hook. Nothing converted is kept here, so a repeated build call asks the
 * library again and yields a new object.
 */
#include "Asset/ms3d/FBXImportFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "win32/win32_file.h"

#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/IndexBuffer.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexDescription.h"

#include "Asset/ms3d/M3DVertexLayouts.h"
#include "Asset/ms3d/ModelReaderSupport.h"
#include "d3dximage/HalfFloat.h"

namespace {

const char* const kFBXImportDebugName = "M3D FBX";
constexpr int kFBXImportMemoryPool = 2;
constexpr unsigned kFBXImportTriangleList = 4;
// Byte offsets of the library's vertex formats and of the engine's layouts.
constexpr size_t kSharedPrefix = 40;
// The two layouts part ways at byte 40: the library stores UVs as two 32-bit floats (bytes 40 to
// 47), the engine as two 16-bit halves (bytes 40 to 43). Whatever follows the UVs therefore moves
// from byte 48 to byte 44.
constexpr size_t kLibraryUvOffset = 40;
constexpr size_t kLibraryExtraOffset = 48;
constexpr size_t kEngineExtraOffset = 44;
constexpr size_t kSkinWeightBytes = 16;
constexpr size_t kSkinIndexBytes = 4;
constexpr size_t kColorBytes = 4;

// The material parameters every mesh reports, in this order.
const char* kShaderExportNames[] = {"g_normal_map_scale", "g_specmap_scale", "g_glossiness", "g_envmap_scale",
                                    "g_use_gloss_map"};
// Must equal the number of names above, because the library receives only the array pointer and
// this count.
constexpr int kShaderExportCount = 5;

std::once_flag g_hooksOnce;

// This pair has to stay matched: memory obtained through the allocation hook is later given to the
// release hook, so replacing malloc means replacing free as well.
void* libraryAlloc(size_t bytes) { return std::malloc(bytes); }
void libraryDealloc(void* memory) { std::free(memory); }

// Arrays the library hands over go back through its release hook.
void releaseLibraryArray(void* memory) {
    // A null array is accepted, which lets callers release unconditionally on their failure paths.
    if (memory && FAllocator::_f_dealloc) FAllocator::_f_dealloc(memory);
}

}  // namespace

// Null text is logged as an empty message, and the source file and line are ignored. Failed
// internal checks are logged at error level with a suffix to tell them apart, and a type not
// listed here becomes a warning.
void FBXImportFile::logLibraryMessage(FLogger::MessageType type, const char* text, const char*, int) {
    const std::string message = std::string("scene import: ") + (text ? text : "");
    switch (type) {
    case FLogger::MT_INFO: LOG_INFO(Log::LOADING, message); break;
    case FLogger::MT_TRIANGULATION: LOG_DEBUG(Log::LOADING, message); break;
    case FLogger::MT_ERROR: LOG_ERROR(Log::LOADING, message); break;
    case FLogger::MT_ASSERT: LOG_ERROR(Log::LOADING, message + " (internal check failed)"); break;
    default: LOG_WARNING(Log::LOADING, message); break;
    }
}

void FBXImportFile::installLibraryHooks() {
    // The hooks are static members shared by all importers, so they are set once; a thread
    // arriving during the first call waits until all three are in place.
    std::call_once(g_hooksOnce, [] {
        FAllocator::_f_alloc = &libraryAlloc;
        FAllocator::_f_dealloc = &libraryDealloc;
        FLogger::_f_log = &FBXImportFile::logLibraryMessage;
    });
}

FBXImportFile::FBXImportFile() {
    // Must precede creating the importer, so that anything it allocates or logs already goes
    // through the engine's hooks.
    installLibraryHooks();
    import_file_ = std::make_unique<ImportFBXFile>();
    import_file_->setShaderExportValues(kShaderExportNames, kShaderExportCount);
}

FBXImportFile::~FBXImportFile() = default;

// Always refuses, because the library opens the file by path; loading goes through loadFromFile
// instead.
bool FBXImportFile::loadFromBuffer(ByteReader&, uint32_t, uint32_t, float, M3DLoadingFlags, const std::string&) {
    return false;
}

void FBXImportFile::clear() { import_file_->clear(); }
float FBXImportFile::getScale() const { return import_file_->getScale(); }
int FBXImportFile::getNumMeshes() const { return import_file_->getNumMeshes(); }
int FBXImportFile::getNumAnimations() const { return import_file_->getNumAnimations(); }
int FBXImportFile::getNumBoneAnimations() const { return import_file_->getNumBoneAnimations(); }

bool FBXImportFile::loadFromFile(const std::string& nativePath, float scale, M3DLoadingFlags flags) {
    // Native paths are in the engine's own form; the library opens host paths.
    const std::string hostPath = platform::resolveFilePath(nativePath);
    // The flags are passed on by numeric value, so the engine's and the library's enums must agree
    // bit for bit.
    return import_file_->loadFromFile(hostPath.c_str(), scale, static_cast<FM3DLoadingFlags>(flags));
}

// Only the three layouts tested below are supported; another one returns null before the library
// is asked for an array. Once the array exists, every exit must release it.
ref_ptr<VertexBuffer> FBXImportFile::buildVertexBuffer(const VertexDescription& layout) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return nullptr;
    ref_ptr<VertexBuffer> vb(
        renderer->createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, kFBXImportDebugName, false, kFBXImportMemoryPool));
    if (!vb) return nullptr;
    VertexFormat format;
    size_t libraryStride;
    if (layout.equals(skinnedMeshVertexDescription())) {
        format = VF_SKINNED;
        libraryStride = sizeof(FSkinnedVertex);
    } else if (layout.equals(meshVertexDescription())) {
        format = VF_STATIC;
        libraryStride = sizeof(FVertex);
    } else if (layout.equals(coloredMeshVertexDescription())) {
        format = VF_COLORED;
        libraryStride = sizeof(FColoredVertex);
    } else {
        return nullptr;
    }
    int count = 0;
    auto* source = static_cast<uint8_t*>(import_file_->buildVertexBuffer(format, count));
    // A null array or a count of zero or less becomes 0 vertices. The lock and copy are then
    // skipped, but the empty buffer is still uploaded and returned if its allocation succeeds.
    const uint32_t n = source && count > 0 ? static_cast<uint32_t>(count) : 0;
    vb->setVertexDescription(&layout);
    if (!vb->Allocate(n)) {
        releaseLibraryArray(source);
        return nullptr;
    }
    vb->SetPrimitive(kFBXImportTriangleList);
    if (n) {
        auto* dest = static_cast<uint8_t*>(vb->LockVertices("undefined"));
        if (!dest) {
            releaseLibraryArray(source);
            return nullptr;
        }
        // The strides differ, so the array cannot be copied as one block; the destination steps by
        // the layout's stride and the source by the size of the library's vertex struct.
        const size_t engineStride = layout.getStride();
        for (uint32_t v = 0; v < n; ++v) {
            const uint8_t* from = source + v * libraryStride;
            uint8_t* to = dest + v * engineStride;
            std::memcpy(to, from, kSharedPrefix);
            float uv[2];
            std::memcpy(uv, from + kLibraryUvOffset, sizeof(uv));
            const uint16_t half[2] = {d3dximage::floatToHalf(uv[0]), d3dximage::floatToHalf(uv[1])};
            std::memcpy(to + kSharedPrefix, half, sizeof(half));
            if (format == VF_COLORED) {
                std::memcpy(to + kEngineExtraOffset, from + kLibraryExtraOffset, kColorBytes);
            } else if (format == VF_SKINNED) {
                // Weights and indices are adjacent in both layouts, so one 20-byte copy takes
                // library bytes 48 to 67 to engine bytes 44 to 63.
                std::memcpy(to + kEngineExtraOffset, from + kLibraryExtraOffset, kSkinWeightBytes + kSkinIndexBytes);
            }
        }
        vb->UnlockVertices();
    }
    releaseLibraryArray(source);
    vb->Upload(false);
    return vb;
}

// The library reports the index width through format. Unlike the vertex path, an empty result
// gives null rather than an empty buffer. All outcomes fall through to the single release at the
// end.
ref_ptr<IndexBuffer> FBXImportFile::buildMeshIndexBuffer() {
    IndexFormat format = IF_16;
    int count = 0;
    void* source = import_file_->buildMeshIndexBuffer(format, count);
    ref_ptr<IndexBuffer> ib;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const IndexBuffer::EType width = format == IF_32 ? IndexBuffer::INDEX_32 : IndexBuffer::INDEX_16;
    if (source && count >= 1 && (format == IF_16 || format == IF_32) && renderer) {
        ib = renderer->createIndexBuffer(IndexBuffer::USAGE_DEVICE, width, kFBXImportMemoryPool, kFBXImportDebugName);
        if (ib && ib->Allocate(count)) {
            void* dest = ib->LockIndices();
            if (dest) {
                // The enumerator doubles as the bytes per index, so this relies on INDEX_16 being
                // 2 and INDEX_32 being 4: 300 short indices copy 600 bytes.
                std::memcpy(dest, source, static_cast<size_t>(count) * static_cast<size_t>(width));
                ib->UnlockIndices();
                ib->Upload(false);
            } else {
                ib = nullptr;
            }
        } else {
            ib = nullptr;
        }
    }
    releaseLibraryArray(source);
    return ib;
}

ref_ptr<ManagedTexture2> FBXImportFile::loadTexture(const std::string& folder, const std::string& textureName,
                                                    bool compressAsNormalMap, int option0, int option1) {
    return loadManagedTexture(folder, textureName, compressAsNormalMap, option0, option1);
}

M3DMeshDesc FBXImportFile::getMeshDesc(int index) const {
    FM3DMeshDesc record;
    M3DMeshDesc desc;
    // An index the library rejects yields a default description, not an error.
    if (!import_file_->getMeshDesc(index, record)) return desc;
    // Turns null strings into empty ones and copies the rest, so the description holds no pointers
    // into the library's record.
    auto text = [](const char* s) { return s ? std::string(s) : std::string(); };
    desc.material = text(record.material_name);
    desc.name = text(record.mesh_name);
    desc.first_index = record.first_index;
    desc.index_count = record.index_count;
    desc.diffuse_texture = text(record.diffuse_texture);
    desc.normal_texture = text(record.normal_texture);
    desc.specular_texture = text(record.specular_texture);
    desc.ambient_texture = text(record.ambient_texture);
    desc.mesh_scalar = record.scalar;
    // Clamps the count to 0 through kFMaxMaterialParams, keeping the copy below inside the
    // record's value array; a count of -1 gives an empty list.
    const int32_t properties = record.property_count < 0                     ? 0
                               : record.property_count > kFMaxMaterialParams ? kFMaxMaterialParams
                                                                             : record.property_count;
    desc.material_properties.assign(record.property_values, record.property_values + properties);
    desc.pose.set(record.pose.m);
    desc.bounds = AABB(Point3D(record.min_corner.x, record.min_corner.y, record.min_corner.z),
                       Point3D(record.max_corner.x, record.max_corner.y, record.max_corner.z));
    return desc;
}

// Shared by both animation kinds; bones selects which library call fills the record. Returns null
// if that call fails.
ref_ptr<M3DAnimation> FBXImportFile::convertAnimation(bool bones, int index) {
    FM3DAnimation record;
    const bool built =
        bones ? import_file_->buildBoneAnimation(index, record) : import_file_->buildAnimation(index, record);
    ref_ptr<M3DAnimation> animation;
    if (built) {
        animation = new M3DAnimation();
        animation->tracks_.resize(record.track_count > 0 ? static_cast<size_t>(record.track_count) : 0);
        for (size_t t = 0; t < animation->tracks_.size(); ++t) {
            const FM3DAnimationTrack& from = record.tracks[t];
            M3DAnimationTrack& to = animation->tracks_[t];
            to.bounds = AABB(Point3D(from.min_corner[0], from.min_corner[1], from.min_corner[2]),
                             Point3D(from.max_corner[0], from.max_corner[1], from.max_corner[2]));
            // Positions and rotations are paired by key index, so the shorter list decides: 30
            // positions with 28 rotations give 28 keys, and the last two positions are dropped.
            const int32_t keys =
                from.position_key_count < from.rotation_key_count ? from.position_key_count : from.rotation_key_count;
            const size_t k = keys > 0 ? static_cast<size_t>(keys) : 0;
            to.positions.resize(k);
            to.rotations.resize(k);
            for (size_t j = 0; j < k; ++j) {
                // Keys are packed floats, three per position and four per rotation, so key 2
                // starts at float 6 and float 8 respectively.
                const float* p = from.position_keys + 3 * j;
                const float* q = from.rotation_keys + 4 * j;
                to.positions[j].set(p[0], p[1], p[2]);
                to.rotations[j] = Point4D(q[0], q[1], q[2], q[3]);
            }
        }
    }
    // Runs after a failed build too, so the record's pointers must be null or valid by then. Key
    // arrays are reached through the track array and so have to be released before it.
    for (int32_t t = 0; record.tracks && t < record.track_count; ++t) {
        releaseLibraryArray(record.tracks[t].position_keys);
        releaseLibraryArray(record.tracks[t].rotation_keys);
    }
    releaseLibraryArray(record.tracks);
    return animation;
}

ref_ptr<M3DAnimation> FBXImportFile::buildAnimation(int index) { return convertAnimation(false, index); }
ref_ptr<M3DAnimation> FBXImportFile::buildBoneAnimation(int index) { return convertAnimation(true, index); }

ref_ptr<M3DSkeleton> FBXImportFile::buildSkeleton() {
    FM3DSkeleton record;
    ref_ptr<M3DSkeleton> skeleton;
    if (import_file_->buildSkeleton(record)) {
        skeleton = new M3DSkeleton();
        skeleton->name_ = record.name ? record.name : "";
        // Joints, names and parents are sized from their own counts, so the three lists can differ
        // in length; a negative count gives an empty list.
        skeleton->bone_transforms_.resize(record.joint_count > 0 ? static_cast<size_t>(record.joint_count) : 0);
        skeleton->bone_names_.resize(record.name_count > 0 ? static_cast<size_t>(record.name_count) : 0);
        skeleton->parents_.resize(record.parent_count > 0 ? static_cast<size_t>(record.parent_count) : 0);
        for (size_t j = 0; j < skeleton->bone_transforms_.size(); ++j) {
            M3DBoneTransform& bone = skeleton->bone_transforms_[j];
            // Translation, rotation and scale are each copied as four floats, including the fourth
            // component of translation and scale.
            std::copy(record.joints[j].translation, record.joints[j].translation + 4, bone.translation);
            std::copy(record.joints[j].rotation, record.joints[j].rotation + 4, bone.rotation);
            std::copy(record.joints[j].scale, record.joints[j].scale + 4, bone.scale);
        }
        for (size_t j = 0; j < skeleton->bone_names_.size(); ++j) {
            skeleton->bone_names_[j] = record.joint_names[j] ? record.joint_names[j] : "";
        }
        for (size_t j = 0; j < skeleton->parents_.size(); ++j) skeleton->parents_[j] = record.parents[j];
    }
    // Everything needed has been copied by now, so the arrays go back whether or not the build
    // succeeded.
    releaseLibraryArray(record.parents);
    releaseLibraryArray(static_cast<void*>(record.joint_names));
    releaseLibraryArray(record.joints);
    return skeleton;
}
