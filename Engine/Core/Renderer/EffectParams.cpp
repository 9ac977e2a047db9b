/*
 * Builds a parameter block with its slots unset and layers two blocks slot by slot. Unset is
 * marked inside the value itself, by null or INVALID_FLOAT, so storing a marker value is the same
 * as clearing the slot.
 */
#include "Renderer/EffectParams.h"

const EffectParams EffectParams::emtpy_params_;

EffectParams::EffectParams() {
    for (auto& p : pointers_) p = nullptr;
    for (auto& t : textures_) t = nullptr;
    // Only x carries the unset mark, and the merges below test x alone.
    for (auto& v : vectors_) v = Point3D(INVALID_FLOAT, 0.f, 0.f);
    for (auto& f : floats_) f = INVALID_FLOAT;
    for (auto& m : matrices_) m = matrix4_array();
    flags_ = 0;
    record_type_ = nullptr;
    std::memset(record_, 0, sizeof record_);
}

EffectParams EffectParams::createEmptyEffectParams() { return EffectParams(); }

// With 2 here and 5 in the other block, a float slot becomes 5; insertParams would keep 2.
void EffectParams::overrideParams(const EffectParams& other) {
    for (int i = 0; i < NUM_VOID_PARAMS; ++i) {
        if (other.pointers_[i] != nullptr) pointers_[i] = other.pointers_[i];
    }
    for (int i = 0; i < NUM_TEXTURE_PARAMS; ++i) {
        if (other.textures_[i] != nullptr) textures_[i] = other.textures_[i];
    }
    for (int i = 0; i < NUM_POINT3D_PARAMS; ++i) {
        if (other.vectors_[i].x != INVALID_FLOAT) vectors_[i] = other.vectors_[i];
    }
    for (int i = 0; i < NUM_FLOAT_PARAMS; ++i) {
        if (other.floats_[i] != INVALID_FLOAT) floats_[i] = other.floats_[i];
    }
    if (other.record_type_ != nullptr) {
        record_type_ = other.record_type_;
        // The size of the stored type is not kept, so the whole buffer is copied.
        std::memcpy(record_, other.record_, sizeof record_);
    }
}

void EffectParams::insertParams(const EffectParams& other) {
    for (int i = 0; i < NUM_VOID_PARAMS; ++i) {
        if (pointers_[i] == nullptr) pointers_[i] = other.pointers_[i];
    }
    for (int i = 0; i < NUM_TEXTURE_PARAMS; ++i) {
        if (textures_[i] == nullptr) textures_[i] = other.textures_[i];
    }
    for (int i = 0; i < NUM_POINT3D_PARAMS; ++i) {
        if (vectors_[i].x == INVALID_FLOAT) vectors_[i] = other.vectors_[i];
    }
    for (int i = 0; i < NUM_FLOAT_PARAMS; ++i) {
        if (floats_[i] == INVALID_FLOAT) floats_[i] = other.floats_[i];
    }
    // Type and bytes move together, since getRecord trusts the type tag when it reinterprets the
    // bytes.
    if (record_type_ == nullptr && other.record_type_ != nullptr) {
        record_type_ = other.record_type_;
        std::memcpy(record_, other.record_, sizeof record_);
    }
}
