/*
 * An event node that restarts the animations with one identifier on the instances of one asset
 * file when it starts, and holds them when it ends. The list started_ ties the two together: the
 * start fills it, the end walks it, and the debug drawing shows which instances it reached. The
 * two names that select the animations are stored in a versioned record, and reading refuses a
 * damaged record without changing them.
 */
#include "Korvane/components/AssetAnimTrigger.h"

#include <cstring>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstanceScene.h"
#include "Asset/AssetRenderInstance.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractPrimitives.h"
#include "Scene/EventNodeConnection.h"
#include "EngineCore/GameEngine.h"
#include "Korvane/components/GlobalAssetAnimController.h"

namespace {
// Half the edge length: a trigger at x = 10 draws its box from 9 to 11.
constexpr float kDebugBoxHalfSize = 1.0f;
constexpr float kDebugSolidAlpha = 0.4f;
const RGBA_float kStartedColour(0.0f, 1.0f, 0.0f, 1.0f);

RGBA_float withAlpha(RGBA_float colour, float alpha) {
    colour.a = alpha;
    return colour;
}
}  // namespace

AssetAnimTrigger::AssetAnimTrigger() : AbstractEvent(kNodeName) {}

void AssetAnimTrigger::onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) {
    (void)info;
    (void)actuators;
    // Animations of an earlier start are dropped here, so the end of this run holds only those
    // that this run started.
    started_.clear();
    SourceNodeInfo fired(this, nullptr, true, SourceNodeInfo::KIND_DIRECT);
    for (EventNodeConnection* connection : getOutputConnections())
        if (connection) connection->sendSignal(fired);

    GameEngine* engine = GameEngine::getGameEngine();
    ref_ptr<AssetEntity> assets = engine ? engine->getEntityAs<AssetEntity>("AssetEntity") : nullptr;
    // The output connections were signalled before this point, so they fire even when there are no
    // assets to animate.
    if (!assets || !assets->getAssetBaseManager()) return;
    for (AssetInstanceScene* scene : assets->getAssetBaseManager()->getRegisteredAssetInstanceScenes()) {
        if (!scene) continue;
        scene->getAssetListPerType(instances_, asset_file_name_);
        for (const ref_ptr<AssetInstance>& instance : instances_) {
            AnimationComponentCursor cursor(instance->getAllComponents());
            while (AssetComponent* component = cursor.nextAnimationComponent()) {
                // The cast is unchecked and relies on the cursor handing out animation components
                // only.
                auto* anim = static_cast<AnimationComponentInstance*>(component);
                // The comparison is exact, and the loop goes on after a match, so several
                // animations of one instance with the same identifier start together.
                if (anim->getAnimDesc().identifier_ != anim_identifier_) continue;
                // The reference keeps the animation alive until the next start, even if its
                // instance is released in between.
                started_.emplace_back(anim);
                // Rewinding first makes an animation that is already playing begin again from time
                // 0.
                anim->resetAnim();
                anim->setCurrentAnimState(AnimationComponentInstance::ANIM_PLAYING, false);
            }
        }
    }
}

// Nothing to do per frame: the started animations are advanced by AssetAnimController::update.
void AssetAnimTrigger::onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) {
    (void)info;
    (void)dt;
    (void)actuators;
}

void AssetAnimTrigger::onEndFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) {
    (void)info;
    (void)actuators;
    setActiveFlag(false);
    // Each one is set to held whatever state it has reached since the start. The list is kept, so
    // the debug view still shows these instances after the end.
    for (const ref_ptr<AnimationComponentInstance>& anim : started_)
        if (anim) anim->setCurrentAnimState(AnimationComponentInstance::ANIM_HELD, false);
}

void AssetAnimTrigger::onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                                     const RGBA_float& activeColour) {
    if (!primitives) return;
    const Point3D centre = getPosition();
    const Point3D half(kDebugBoxHalfSize, kDebugBoxHalfSize, kDebugBoxHalfSize);
    const AABB box(centre - half, centre + half);
    const RGBA_float& shown = isActive() ? activeColour : colour;
    primitives->drawAABBSolid(box, withAlpha(shown, kDebugSolidAlpha), true);
    primitives->drawAABB(box, withAlpha(shown, 1.0f), false);
    if (!GlobalAssetAnimController::getInstance()) return;
    for (const ref_ptr<AnimationComponentInstance>& anim : started_) {
        AssetInstance* instance = anim ? anim->getAssetInstance() : nullptr;
        // Skips animations detached from their instance, and instances that no longer match
        // because the file name was changed after the start.
        if (!instance || instance->getBaseFileName() != asset_file_name_) continue;
        const AABB bound = instance->getBound();
        primitives->drawLine(centre, bound.GetCenter(), kStartedColour, 1.0f, false);
        primitives->drawAABBSolid(bound, withAlpha(kStartedColour, kDebugSolidAlpha), true);
        primitives->drawAABB(bound, kStartedColour, false);
    }
}

// The order of the fields is the format: deserializeXV reads them back in the same order, so a new
// field belongs at the end under a higher version.
bool AssetAnimTrigger::onSerializeEvent(ByteWriter& writer) {
    writer.writeBufferValidate(kRecordName, kRecordVersion);
    writer.writeString(asset_file_name_);
    writer.writeString(anim_identifier_);
    return true;
}

// Looks for the terminating zero within the remaining bytes before anything is consumed, so
// readString cannot run past the end of the record. The bytes of "door" and a zero give length 4;
// an empty rest counts as cut. A length of exactly kMaxNameBytes is still accepted.
bool AssetAnimTrigger::readName(ByteReader& reader, std::string& out) {
    const uint32_t remaining = reader.getRemainingSize();
    const void* nul = remaining ? std::memchr(reader.getCurrentPtr(), 0, remaining) : nullptr;
    if (!nul) {
        LOG_ERROR(Log::LOADING, std::string("an animation trigger record is cut inside a name: refused"));
        return false;
    }
    const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - reader.getCurrentPtr());
    if (length > kMaxNameBytes) {
        LOG_ERROR(Log::LOADING, "an animation trigger record names " + std::to_string(length) +
                                    " bytes, more than any asset path: refused");
        return false;
    }
    return reader.readString(out);
}

bool AssetAnimTrigger::deserializeXV(ByteReader& reader, int32_t version) {
    // Both names are read before either is kept, so a refused record changes nothing.
    std::string file = asset_file_name_;
    std::string identifier = anim_identifier_;
    // Version 1 carries only the file name and version 2 adds the identifier; a name the record
    // lacks keeps its current value.
    if (version > 0 && !readName(reader, file)) return false;
    if (version > 1 && !readName(reader, identifier)) return false;
    asset_file_name_ = file;
    anim_identifier_ = identifier;
    return true;
}

bool AssetAnimTrigger::onDeserializeEvent(ByteReader& reader) {
    // Checked first, so that validateBuffer is not called on fewer bytes than a header takes.
    if (reader.getRemainingSize() < ByteReader::calculateHeaderSize(kRecordName)) {
        LOG_ERROR(Log::LOADING, std::string("an animation trigger record is shorter than its header: refused"));
        return false;
    }
    const HeaderValidateResult header = reader.validateBuffer(kRecordName, kRecordVersion);
    // Only these two results refuse the record; any other goes on, and the version decides which
    // names are read.
    if (header == HEADER_WRONG_TYPE || header == HEADER_WRONG_PLATFORM) {
        LOG_ERROR(Log::LOADING, std::string("an animation trigger record has a foreign name or byte order: refused"));
        return false;
    }
    return deserializeXV(reader, reader.getValidatedVersion());
}
