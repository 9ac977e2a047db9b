/*
 * Announces two lists of AI path names, one to close and one to open, when the event starts, and
 * the same lists with their roles swapped when it ends. Both frame callbacks go through post,
 * which hands a PathEventMessage to the engine's message engine, so the event itself touches no
 * path. The lists are saved behind an identifier and version, the open list first, and loading has
 * to read them back in that order.
 */
#include "Tarvisk/players/ai/AiPathEvent.h"

#include <cstring>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractPrimitives.h"
#include "EngineCore/GameEngine.h"
#include "Scene/MessageEngine.h"
#include "Scene/NodeSceneUpdater.h"
#include "Tarvisk/players/ai/PathEventMessage.h"

namespace {
constexpr float kDebugBoxEdge = 2.0f;
constexpr float kDebugSolidAlpha = 0.4f;

// The layout is a count followed by the strings; pathEventReadList expects the same, with a zero
// byte ending each string.
void writeList(ByteWriter& writer, const std::vector<std::string>& list) {
    writer.writeInt(static_cast<uint32_t>(list.size()));
    for (const std::string& name : list) writer.writeString(name);
}

// Every string must end inside the record; a count cannot claim more strings
// than there are bytes left.
bool pathEventReadList(ByteReader& reader, std::vector<std::string>& list) {
    uint32_t count = 0;
    // Even an empty string takes one byte for its terminator, so a count of 5 with 4 bytes left is
    // refused before anything is read.
    if (!reader.readInt(count) || count > reader.getRemainingSize()) return false;
    list.clear();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t remaining = reader.getRemainingSize();
        if (!remaining || !std::memchr(reader.getCurrentPtr(), 0, remaining)) return false;
        std::string name;
        reader.readString(name);
        list.push_back(std::move(name));
    }
    return true;
}
}  // namespace

AiPathEvent::AiPathEvent() : AbstractEvent(kTypeName) {}

AiPathEvent& AiPathEvent::operator=(const AiPathEvent& other) {
    AbstractEvent::operator=(other);
    open_paths_ = other.open_paths_;
    closed_paths_ = other.closed_paths_;
    return *this;
}

// Closed comes first in the arguments. Both parameters have the same type, so the compiler would
// not notice a swap, and the two callers below differ only in this order.
void AiPathEvent::post(const std::vector<std::string>& closed, const std::vector<std::string>& open) {
    GameEngine* engine = GameEngine::getGameEngine();
    MessageEngine* messages = engine ? engine->getMessageEngine() : nullptr;
    if (!messages) {
        LOG_ERROR(Log::GAMEPLAY, "AI path event: no message engine to announce the paths to");
        return;
    }
    messages->sendMessage(new PathEventMessage(closed, open), false);
}

void AiPathEvent::onStartFrameMove(SourceNodeInfo&, const ActuatorList&) {
    if (isActive()) post(closed_paths_, open_paths_);
}

void AiPathEvent::onEndFrameMove(SourceNodeInfo&, const ActuatorList&) {
    // Swapping the lists undoes the start: what was closed is opened and what was opened is
    // closed. The paths' state before the start is not remembered, so a path that was already open
    // and is named in the open list ends up closed.
    if (isActive()) post(open_paths_, closed_paths_);
}

void AiPathEvent::onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                                const RGBA_float& activeColour) {
    if (!primitives) return;
    const AABB box(getPosition(), kDebugBoxEdge, kDebugBoxEdge, kDebugBoxEdge);
    // A copy, because the alpha is changed twice: translucent for the solid box, then opaque for
    // the outline.
    RGBA_float shown = isActive() ? activeColour : colour;
    shown.a = kDebugSolidAlpha;
    primitives->drawAABBSolid(box, shown, true);
    shown.a = 1.0f;
    primitives->drawAABB(box, shown, true);
}

bool AiPathEvent::onSerializeEvent(ByteWriter& writer) {
    writer.writeBufferValidate(kRecordIdentifier, kRecordVersion);
    writeList(writer, open_paths_);
    writeList(writer, closed_paths_);
    return true;
}

bool AiPathEvent::onDeserializeEvent(ByteReader& reader) {
    const HeaderValidateResult header = reader.validateBuffer(kRecordIdentifier, kRecordVersion);
    // The version must match exactly, so an older or newer record is refused as well as a foreign
    // one.
    if (header == HEADER_WRONG_TYPE || header == HEADER_WRONG_PLATFORM ||
        reader.getValidatedVersion() != kRecordVersion) {
        LOG_ERROR(Log::LOADING, "AI path event: not an \"EVT_AI_PATH_ID\" record of version 1");
        return false;
    }
    return deserializeV1(reader);
}

bool AiPathEvent::deserializeV1(ByteReader& reader) {
    // Both lists are read into locals and moved to the members only after the second one succeeds;
    // a record that breaks off in its closed list therefore does not leave a new open list beside
    // the old closed one.
    std::vector<std::string> open, closed;
    if (!pathEventReadList(reader, open) || !pathEventReadList(reader, closed)) {
        LOG_ERROR(Log::LOADING, "AI path event: the record is cut short or its counts lie");
        return false;
    }
    open_paths_ = std::move(open);
    closed_paths_ = std::move(closed);
    return true;
}
