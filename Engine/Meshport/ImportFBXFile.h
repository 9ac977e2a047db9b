// Scene import library: loads FBX files (and the other formats its importer
// knows) and hands out their meshes, one shared vertex array, one shared
// index array, mesh descriptions, animations, bone animations and a
// skeleton as plain records and arrays, so its callers need none of its
// internals.
//
// Axes: everything handed out is in the engine's axis system, right-handed
// with +Y up, +Z to the front and +X to the side. A file's own axis system
// (the up, front and side axes with their signs in its global settings) is
// turned into that one; a file that names none is taken as already in it.
// Matrices (Fmatrix_t) are row-vector matrices: translation in elements 12,
// 13 and 14, like the engine's own.
//
// Memory: every array handed out (vertex and index arrays, animation tracks
// and keys, skeleton arrays) is allocated through FAllocator::_f_alloc and
// belongs to the caller, who frees it through FAllocator::_f_dealloc. Texts
// stay owned by the importer.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__GNUC__)
#define MESHPORT_API __attribute__((visibility("default")))
#else
#define MESHPORT_API
#endif

struct MESHPORT_API FAllocator {
    using AllocFunc = void* (*)(size_t bytes);
    using DeallocFunc = void (*)(void* memory);
    // Process-wide hooks the caller installs before the first load.
    static AllocFunc _f_alloc;
    static DeallocFunc _f_dealloc;
};

struct MESHPORT_API FLogger {
    enum MessageType : int32_t {
        MT_INFO = 0,
        MT_TRIANGULATION = 1,
        MT_ERROR = 3,
        MT_ASSERT = 4,
    };
    using LogFunc = void (*)(MessageType type, const char* text, const char* sourceFile, int line);
    // Null: the library reports nothing.
    static LogFunc _f_log;
};

// The same bits as the engine's mesh loading flags.
using FM3DLoadingFlags = uint32_t;
// Take and time-mode set-up of the file's animation: keys are sampled at the
// engine's 30 a second; without it, at the take's own frame rate.
constexpr FM3DLoadingFlags kFM3DSetUpAnimation = 0x2;
// Every mesh pose is the fixed base orientation (identity) instead of its
// node's own transform.
constexpr FM3DLoadingFlags kFM3DFixedMeshPose = 0x10;

struct Fmatrix_t {
    float m[16];
    Fmatrix_t() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
};

struct FPoint3D {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Most shader export names (and so material parameter values) per mesh.
constexpr int kFMaxMaterialParams = 32;

struct FM3DMeshDesc {
    const char* material_name = nullptr;
    const char* mesh_name = nullptr;
    uint32_t first_index = 0;
    uint32_t index_count = 0;
    const char* diffuse_texture = nullptr;
    const char* normal_texture = nullptr;
    const char* specular_texture = nullptr;
    const char* ambient_texture = nullptr;
    float scalar = 1.0f;
    float property_values[kFMaxMaterialParams] = {};
    int32_t property_count = 0;
    Fmatrix_t pose;
    FPoint3D min_corner{3.402823466e+38f, 3.402823466e+38f, 3.402823466e+38f};
    FPoint3D max_corner{-3.402823466e+38f, -3.402823466e+38f, -3.402823466e+38f};
};

struct FM3DAnimationTrack {
    float min_corner[3];
    float max_corner[3];
    float* position_keys;  // three floats a key
    int32_t position_key_count;
    float* rotation_keys;  // quaternion x, y, z, w a key
    int32_t rotation_key_count;
};

struct FM3DAnimation {
    FM3DAnimationTrack* tracks = nullptr;
    int32_t track_count = 0;
};

struct FM3DJoint {
    float translation[4];  // x, y, z, 1
    float rotation[4];     // quaternion x, y, z, w
    float scale[4];        // 1, 1, 1, 1
};
static_assert(sizeof(FM3DJoint) == 48);

struct FM3DSkeleton {
    const char* name = nullptr;
    FM3DJoint* joints = nullptr;
    int32_t joint_count = 0;
    const char** joint_names = nullptr;
    int32_t name_count = 0;
    int32_t* parents = nullptr;
    int32_t parent_count = 0;
};

// 0: position, normal, tangent (x, y, z, w), uv as floats (48 bytes);
// 1: format 0 and a colour word, bytes blue, green, red, alpha (52 bytes);
// 2: format 0, four blend weights and four blend indices (68 bytes).
enum VertexFormat : int32_t { VF_STATIC = 0, VF_COLORED = 1, VF_SKINNED = 2 };
enum IndexFormat : int32_t { IF_16 = 0, IF_32 = 1 };

#pragma pack(push, 1)
struct FVertex {
    float position[3];
    float normal[3];
    float tangent[4];
    float uv[2];
};
struct FColoredVertex {
    FVertex base;
    uint8_t color[4];
};
struct FSkinnedVertex {
    FVertex base;
    float weights[4];
    uint8_t indices[4];
};
#pragma pack(pop)
static_assert(sizeof(FVertex) == 48);
static_assert(sizeof(FColoredVertex) == 52);
static_assert(sizeof(FSkinnedVertex) == 68);

class ImplFBXFile;

class MESHPORT_API ImportFBXFile {
public:
    ImportFBXFile();
    ~ImportFBXFile();
    ImportFBXFile(const ImportFBXFile&) = delete;
    ImportFBXFile& operator=(const ImportFBXFile&) = delete;

    // At most kFMaxMaterialParams names; the texts are copied.
    void setShaderExportValues(const char** names, int count);
    // Refused, with an error naming the file and the reason: a path that is
    // no regular file (a pipe, a device, a folder), records nested deeper
    // than the library can be given, a file whose trial import in a child
    // process fails (so the library's failed checks, overflowing recursions
    // and endless loops end only that child), and a scene with no mesh of
    // triangles, a position that is not a number or an index past its vertices.
    bool loadFromFile(const char* path, float scale, FM3DLoadingFlags flags);
    void clear();
    float getScale() const;
    int getNumMeshes() const;
    // Takes after the first; the bone variant answers 0 without bones.
    int getNumAnimations() const;
    int getNumBoneAnimations() const;
    // Arrays through FAllocator::_f_alloc, freed by the caller through
    // FAllocator::_f_dealloc.
    void* buildVertexBuffer(VertexFormat format, int& count);
    void* buildMeshIndexBuffer(IndexFormat& format, int& count);
    bool getMeshDesc(int index, FM3DMeshDesc& desc);
    bool buildAnimation(int index, FM3DAnimation& animation);
    bool buildBoneAnimation(int index, FM3DAnimation& animation);
    bool buildSkeleton(FM3DSkeleton& skeleton);

private:
    ImplFBXFile* impl_;
};
