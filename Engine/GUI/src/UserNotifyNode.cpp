/*
 * Stores, loads and times a notification. A record is an identifier and version header, the
 * display time as a float, then the message and the title as NUL-terminated texts; writing and
 * reading must keep that order. Reading goes through deserializeV1 and readCappedText into locals,
 * and the node's fields change only once the whole record has passed. Writing clamps the time and
 * the setters cap the texts, so a written record stays inside the limits that reading enforces.
 * When the event starts, the display time becomes its lifetime in milliseconds.
 */
#include "GUI/UserNotifyNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"

namespace {

// A NUL-terminated text of at most the cap; false when the end is missing or comes too late.
bool readCappedText(ByteReader& reader, std::string& out, const char* what) {
    const uint32_t remaining = reader.getRemainingSize();
    const uint8_t* start = reader.getCurrentPtr();
    // The search is bounded by the bytes left in the record, so a text without its end is caught
    // before readString runs.
    const void* nul = remaining ? std::memchr(start, 0, remaining) : nullptr;
    if (!nul) {
        LOG_ERROR(Log::LOADING, std::string("Notification node: the record is cut short in its ") + what);
        return false;
    }
    const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - start);
    if (length > UserNotifyNode::kMaxTextBytes) {
        LOG_ERROR(Log::LOADING, std::string("Notification node: the ") + what + " has " + std::to_string(length) +
                                    " bytes, more than " + std::to_string(UserNotifyNode::kMaxTextBytes));
        return false;
    }
    return reader.readString(out);
}

}  // namespace

UserNotifyNode::UserNotifyNode() : AbstractEvent(kTypeName) {}

std::string UserNotifyNode::capText(const std::string& text) {
    // Without a NUL, find gives npos and the minimum falls back to the full size.
    size_t end = std::min(text.find('\0'), text.size());
    if (end > kMaxTextBytes) {
        // With 1023 one-byte characters and then a two-byte one, byte 1024 is a continuation byte,
        // so the cut moves back to 1023.
        end = kMaxTextBytes;
        // Back to the first byte of a character, so no sequence is cut in two.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    }
    return text.substr(0, end);
}

float UserNotifyNode::usableDisplayTime(float seconds) {
    // Infinity counts as 0 here, not as the cap; of the finite times, -2 gives 0 and 5000 gives
    // 3600.
    return std::isfinite(seconds) ? std::fmin(std::fmax(seconds, 0.0f), kMaxDisplayTime) : 0.0f;
}

void UserNotifyNode::onStartFrameMove(SourceNodeInfo&, const ActuatorList&) {
    if (!message_hud_) return;
    // A time set by code that is no number or negative ends the notification at its first update.
    setLifeTimeCurrent(0.0f);
    // Lifetimes are in milliseconds: 2.5 seconds become 2500.
    setLifetimeMax(usableDisplayTime(display_time_) * 1000.0f);
}

bool UserNotifyNode::onSerializeEvent(ByteWriter& writer) {
    writer.writeBufferValidate(kRecordIdentifier, kRecordVersion);
    writer.writeFloat(usableDisplayTime(display_time_));
    writer.writeString(message_);
    writer.writeString(title_);
    return true;
}

bool UserNotifyNode::onDeserializeEvent(ByteReader& reader) {
    const HeaderValidateResult header = reader.validateBuffer(kRecordIdentifier, kRecordVersion);
    if (header == HEADER_WRONG_TYPE || header == HEADER_WRONG_PLATFORM) {
        LOG_ERROR(Log::LOADING, "Notification node: not an \"EVT_NOTIFY_ID\" record");
        return false;
    }
    if (reader.getValidatedVersion() != kRecordVersion) {
        LOG_ERROR(Log::LOADING,
                  "Notification node: record version " + std::to_string(reader.getValidatedVersion()) + " is not 1");
        return false;
    }
    float displayTime = 0.0f;
    std::string message, title;
    // Locals take the values, so a record that fails at its title has not already replaced the
    // time or the message.
    if (!deserializeV1(reader, displayTime, message, title)) return false;
    display_time_ = displayTime;
    message_ = std::move(message);
    title_ = std::move(title);
    return true;
}

bool UserNotifyNode::deserializeV1(ByteReader& reader, float& displayTime, std::string& message, std::string& title) {
    if (!reader.readFloat(displayTime)) {
        LOG_ERROR(Log::LOADING, "Notification node: the record is cut short before its display time");
        return false;
    }
    if (!std::isfinite(displayTime) || displayTime < 0.0f || displayTime > kMaxDisplayTime) {
        LOG_ERROR(Log::LOADING, "Notification node: display time " + std::to_string(displayTime) +
                                    " is not between 0 and " + std::to_string(kMaxDisplayTime) + " seconds");
        return false;
    }
    return readCappedText(reader, message, "message") && readCappedText(reader, title, "title");
}
