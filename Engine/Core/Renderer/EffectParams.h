// The per-draw parameter block that travels with every draw command. Each slot
// can be unset, so blocks from a material, an instance and a frame can be
// layered with overrideParams and insertParams. A plain value: copied whole.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"

class ManagedTexture2;

// n consecutive 4 by 4 float matrices.
struct matrix4_array {
    const matrix_t* matrices_ = nullptr;
    uint32_t count_ = 0;
};

class EffectParams {
public:
    enum EVoidParam { VOID_PARAM_0, VOID_PARAM_1, NUM_VOID_PARAMS };
    enum ETextureParam {
        TEXTURE_PARAM_0,
        TEXTURE_PARAM_1,
        TEXTURE_PARAM_2,
        TEXTURE_PARAM_3,
        TEXTURE_PARAM_4,
        TEXTURE_PARAM_5,
        TEXTURE_PARAM_6,
        TEXTURE_PARAM_7,
        NUM_TEXTURE_PARAMS
    };
    // Slot 1 carries the material lighting triple (direct light intensity, rim, ambient specular).
    enum EPoint3DParam { POINT3D_PARAM_0, POINT3D_PARAM_MATERIAL_LIGHTING, POINT3D_PARAM_2, NUM_POINT3D_PARAMS };
    enum EFloatParam {
        FLOAT_PARAM_0,
        FLOAT_PARAM_1,
        FLOAT_PARAM_2,
        FLOAT_PARAM_3,
        FLOAT_PARAM_4,
        FLOAT_PARAM_5,
        NUM_FLOAT_PARAMS
    };
    enum EMatrix4ArrayParam { MATRIX4_ARRAY_PARAM_0, NUM_MATRIX4_ARRAY_PARAMS };
    // Each value is a bit mask.
    enum EFlagParam : uint32_t {
        FLAG_0 = 1u << 0,
        FLAG_1 = 1u << 1,
        FLAG_2 = 1u << 2,
        FLAG_3 = 1u << 3,
        FLAG_4 = 1u << 4,
        FLAG_5 = 1u << 5,
        FLAG_6 = 1u << 6,
        FLAG_7 = 1u << 7,
        FLAG_8 = 1u << 8,
        FLAG_9 = 1u << 9,
        FLAG_10 = 1u << 10,
        FLAG_11 = 1u << 11,
        FLAG_12 = 1u << 12,
        FLAG_13 = 1u << 13,
        FLAG_14 = 1u << 14,
        FLAG_15 = 1u << 15,
    };

    // The largest finite float (bits 0x7F7FFFFF) marks an unset float or vector.
    static constexpr float INVALID_FLOAT = FLT_MAX;
    static const EffectParams emtpy_params_;

    EffectParams();
    EffectParams(const EffectParams&) = default;
    EffectParams& operator=(const EffectParams&) = default;

    static EffectParams createEmptyEffectParams();

    void Set(const EFloatParam& which, float value) { floats_[which] = value; }
    void Set(const EPoint3DParam& which, const Point3D& value) { vectors_[which] = value; }
    void Set(const ETextureParam& which, ManagedTexture2* value) { textures_[which] = value; }
    void Set(const EVoidParam& which, void* value) { pointers_[which] = value; }
    void Set(const EMatrix4ArrayParam& which, const matrix4_array& value) { matrices_[which] = value; }

    float Get(const EFloatParam& which) const { return floats_[which]; }
    const Point3D& Get(const EPoint3DParam& which) const { return vectors_[which]; }
    ManagedTexture2* Get(const ETextureParam& which) const { return textures_[which]; }
    void* Get(const EVoidParam& which) const { return pointers_[which]; }
    const matrix4_array& Get(const EMatrix4ArrayParam& which) const { return matrices_[which]; }

    bool IsSet(const EFloatParam& which) const { return floats_[which] != INVALID_FLOAT; }
    bool IsSet(const EPoint3DParam& which) const { return vectors_[which].x != INVALID_FLOAT; }
    bool IsSet(const ETextureParam& which) const { return textures_[which] != nullptr; }
    bool IsSet(const EVoidParam& which) const { return pointers_[which] != nullptr; }
    bool IsSet(const EMatrix4ArrayParam& which) const { return matrices_[which].matrices_ != nullptr; }

    void raiseFlag(EFlagParam flag) { flags_ |= flag; }
    void clearFlag(EFlagParam flag) { flags_ &= ~static_cast<uint32_t>(flag); }
    void setFlag(EFlagParam flag, bool on) { on ? raiseFlag(flag) : clearFlag(flag); }
    bool readFlag(EFlagParam flag) const { return (flags_ & flag) != 0; }

    // A typed record copied with the block, for per-draw data that would otherwise be a pointer into memory the
    // caller may free before a recorded job plays (tones, impact positions, regions, projections, poses). One
    // record at a time; setting one replaces the last. Records are plain values of at most kRecordBytes.
    static constexpr size_t kRecordBytes = 160;
    static constexpr size_t kRecordAlign = 16;
    template <typename T>
    void setRecord(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>, "a draw record is copied byte for byte");
        static_assert(sizeof(T) <= kRecordBytes, "the draw record does not fit the parameter block");
        static_assert(alignof(T) <= kRecordAlign, "the draw record needs a wider alignment than the block offers");
        std::memcpy(record_, &value, sizeof(T));
        record_type_ = recordType<T>();
    }
    // Null when no record is set or the record is of another type.
    template <typename T>
    const T* getRecord() const {
        if (record_type_ == nullptr || record_type_ != recordType<T>()) return nullptr;
        return std::launder(reinterpret_cast<const T*>(record_));
    }
    bool hasRecord() const { return record_type_ != nullptr; }
    void clearRecord() { record_type_ = nullptr; }

    // The other block wins where it is set; matrices and flags stay.
    void overrideParams(const EffectParams& other);
    // This block keeps what it has set and takes the rest; matrices and flags stay.
    void insertParams(const EffectParams& other);

private:
    // One tag object per record type identifies it without run-time type information.
    template <typename T>
    static const void* recordType() {
        static const char tag = 0;
        return &tag;
    }

    void* pointers_[NUM_VOID_PARAMS];
    ManagedTexture2* textures_[NUM_TEXTURE_PARAMS];
    Point3D vectors_[NUM_POINT3D_PARAMS];
    float floats_[NUM_FLOAT_PARAMS];
    matrix4_array matrices_[NUM_MATRIX4_ARRAY_PARAMS];
    uint32_t flags_;
    const void* record_type_;
    alignas(kRecordAlign) unsigned char record_[kRecordBytes];
};
