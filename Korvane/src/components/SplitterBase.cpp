/*
 * Turns one breakable type's parameters into generated piece definitions, then keeps a flat pool
 * of piece instances laid out in consecutive sets, one entry per definition. readParams must come
 * first, because the number of registered names is the set size that fillPool and placePieceSet
 * use to step through the pool. Breaks take sets in a ring through a shared cursor, so a set still
 * in use is taken back from its earlier owner once the ring returns to it.
 */
#include "Korvane/components/SplitterBase.h"

#include <locale>
#include <sstream>

#include "Asset/AssetBase.h"
#include "Asset/AssetBaseManager.h"
#include "Asset/AssetDefinitionFile.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "Kernel/Log.h"
#include "Korvane/components/BreakableObject.h"

namespace {
// A value that does not read as a number gives 0.
template <typename T>
T readNumber(const std::string& text) {
    std::istringstream in(text);
    // The classic locale keeps the dot as the decimal separator whatever the global locale is.
    // Reading stops at the first character that does not fit, so "2.5" read as an integer gives 2.
    in.imbue(std::locale::classic());
    T value{};
    if (!(in >> value)) return T{};
    return value;
}

constexpr float kPieceLodUnset = -1.0f;
}  // namespace

SplitterInstance::SplitterInstance(ref_ptr<AssetInstance> instance) : instance_(std::move(instance)) {}
SplitterInstance::~SplitterInstance() = default;

SplitterBase::SplitterBase(ref_ptr<AssetBase> base) : asset_base_(std::move(base)) {}
SplitterBase::~SplitterBase() = default;

void SplitterBase::readParams(AssetBase* base, const ComponentParamList& params) {
    std::vector<std::string> collisions;
    for (const auto& [key, value] : params) {
        if (key == "pool_size")
            pool_size_ = static_cast<uint32_t>(readNumber<int64_t>(value));
        else if (key == "break_velocity")
            break_velocity_ = readNumber<float>(value);
        else if (key == "lifetime")
            lifetime_ = readNumber<float>(value);
        else if (key == "splitter_scale")
            piece_scale_ = readNumber<float>(value);
        else if (key == "effect")
            effect_ = value;
        else if (key == "splitter")
            piece_paths_.push_back(value);
        else if (key == "splitter_collision")
            collisions.push_back(value);
    }
    // The plain parameters are already stored here, but without a definition or manager no piece
    // name is added. The set size then stays 0, and both fillPool and placePieceSet return without
    // doing anything.
    if (!base || !base->getAssetDefinition()) return;
    AssetEntity* entity = AssetEntity::getInstance();
    ref_ptr<AssetBaseManager> manager = entity ? entity->getAssetBaseManager() : nullptr;
    if (!manager) {
        LOG_ERROR(Log::GAMEPLAY, "Breakable: no asset base manager, the pieces of \"" +
                                     base->getAssetDefinition()->getFileName() + "\" are not made");
        return;
    }
    const AssetDefinitionFile& own = *base->getAssetDefinition();
    for (size_t i = 0; i < piece_paths_.size(); ++i) {
        ref_ptr<AssetDefinitionFile> piece(new AssetDefinitionFile());
        // The index keeps the names of one type's pieces apart: a type named "crate" gives
        // "cratesplitter0", "cratesplitter1" and so on. fillPool later creates the instances by
        // these names.
        piece->setFileName(own.getFileName() + "splitter" + std::to_string(i));
        piece->setLastKnownAssetDefinitionFileChange(own.getLastKnownAssetDefinitionFileChange());
        AssetDefinitionFileElementM3D model;
        model.near_ = kPieceLodUnset;
        model.far_ = kPieceLodUnset;
        model.model_number_ = 1;
        model.model_path_ = piece_paths_[i];
        model.scale_ = piece_scale_;
        model.default_effect_name_ = effect_;
        piece->setM3DElements({model});
        AssetDefinitionFileElementPhysicFile file;
        // Collision files pair with pieces by order of appearance. With three pieces and one
        // collision file, piece 0 uses that file and pieces 1 and 2 collide with their own model.
        file.name_ = i < collisions.size() ? collisions[i] : piece_paths_[i];
        file.convex_ = true;
        AssetDefinitionFileElementSimplePhysic physic;
        physic.files_.push_back(file);
        physic.actor_group_.clear();
        physic.dynamic_ = true;
        piece->setSimplePhysicElements({physic});
        if (!manager->loadAssetDefinition(piece, false))
            LOG_ERROR(Log::GAMEPLAY, "Breakable: the piece definition \"" + piece->getFileName() + "\" was refused");
        // The name is kept even after a refusal, so the set size always matches the number of
        // piece paths handled here.
        piece_names_.push_back(piece->getFileName());
    }
}

void SplitterBase::fillPool(const matrix_t& pose) {
    const uint32_t n = getPiecesPerSet();
    // With 3 pieces and a pool size of 10, a set is added at 24 entries (27 < 30) but not at 27
    // (30 < 30 fails), which leaves 9 sets. Each call adds one set at most.
    const uint32_t entries = static_cast<uint32_t>(pool_.size());
    // At most pool size - 1 sets: a set is added only while it would still leave room for one more.
    if (!(entries + n < pool_size_ * n)) return;
    AssetEntity* entity = AssetEntity::getInstance();
    AssetInstanceScene* scene = entity ? entity->getDefaultInstanceScene() : nullptr;
    for (const std::string& name : piece_names_) {
        ref_ptr<AssetInstance> instance;
        if (scene) {
            AssetInstanceDesc desc;
            desc.pose_ = pose;
            instance = scene->createAssetInstance(name, {}, desc);
        }
        // An entry is added even when the instance is null; skipping it would shift every later
        // set away from its multiple of the set size.
        pool_.push_back({ref_ptr<SplitterInstance>(new SplitterInstance(instance)), nullptr});
        if (instance) instance->setEnabled(false, true);
    }
}

void SplitterBase::placePieceSet(std::vector<PoolEntry>& out, BreakableObject* owner, const matrix_t& pose) {
    out.clear();
    const uint32_t n = getPiecesPerSet();
    if (n == 0 || pool_.empty()) return;
    const uint32_t start = n * set_cursor_;
    bool restored = false;
    for (uint32_t i = start; i < start + n && i < pool_.size(); ++i) {
        PoolEntry& entry = pool_[i];
        // A set is handed out whole to one owner, so the first owner found stands for all its
        // entries and is restored only once. This must happen before the entry's owner is
        // overwritten below.
        if (entry.owner && !restored) {
            restored = true;
            if (const ref_ptr<AssetInstance>& previous = entry.owner->getAssetInstance()) {
                previous->setEnabled(true, true);
                previous->resetPose();
            }
        }
        if (const ref_ptr<AssetInstance>& piece = entry.piece->getAssetInstance()) {
            piece->setEnabled(true, true);
            piece->setPose(pose, 0);
        }
        entry.owner = owner;
        // The copy is taken after the owner is set, so the caller's list names the new owner too.
        // It holds its own references, which forgetOwner and resetPool do not clear.
        out.push_back(entry);
    }
    // The division gives the number of sets present: with 27 entries of 3 pieces, cursor 8 wraps
    // to 0.
    set_cursor_ = set_cursor_ + 1 < pool_.size() / n ? set_cursor_ + 1 : 0;
}

void SplitterBase::resetPool() {
    for (PoolEntry& entry : pool_) {
        if (const ref_ptr<AssetInstance>& piece = entry.piece->getAssetInstance()) {
            piece->resetPose();
            piece->sleepPhysic();
            piece->setEnabled(false, true);
        }
        // Owners are only dropped here; unlike placePieceSet, this does not enable them or reset
        // their pose.
        entry.owner = nullptr;
    }
    set_cursor_ = 0;
}

void SplitterBase::forgetOwner(const BreakableObject* owner) {
    for (PoolEntry& entry : pool_)
        if (entry.owner.get() == owner) entry.owner = nullptr;
}
