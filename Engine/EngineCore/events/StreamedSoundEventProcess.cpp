/*
 * Takes its starting flags and format index from the sound tools, then moves its settings to and
 * from a record. serialize and deserialize share one field order, and fields tied to a version are
 * read only from records new enough to hold them.
 */
#include "EngineCore/events/StreamedSoundEventProcess.h"

#include "Audio/SoundTools.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "EngineCore/events/SoundEvent.h"
#include "Scene/EventRecordChecks.h"

using sound::SoundTools;

StreamedSoundEventProcess::StreamedSoundEventProcess(SoundEvent* owner) : AbstractSoundProcess(owner) {
    sound::SoundToolsLockScope lock;
    // Without sound tools the members keep their defaults, flags 0 and format index 3.
    if (!SoundTools::hasInstance()) return;
    const SoundTools& tools = SoundTools::instance();
    init_flags_ = tools.getStreamFromUpdate() ? static_cast<int32_t>(FMOD_INIT_STREAM_FROM_UPDATE) : 0;
    format_index_ = formatIndexOf(tools.getDefaultStreamBufferTimeunit());
}

int32_t StreamedSoundEventProcess::formatIndexOf(uint32_t setting) {
    switch (setting) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 16: return 4;
    case 256: return 5;
    case 512: return 6;
    case 1024: return 7;
    case 0x10000: return 8;
    case 0x20000: return 9;
    case 0x40000: return 10;
    case 0x80000: return 11;
    case 0x100000: return 12;
    case 0x10000000: return 13;
    // 8 has no case of its own and gets 3 here, as do 0 and combined settings such as 3.
    default: return 3;
    }
}

bool StreamedSoundEventProcess::serialize(ByteWriter& writer) {
    writer.writeString(name_);
    writer.writeFloat(radius_);
    writer.writeInt(value_a_);
    writer.writeInt(static_cast<int32_t>(entries_.size()));
    for (const auto& [key, value] : entries_) {
        writer.writeString(key);
        writer.writeInt(value);
    }
    writer.writeString(text_a_);
    writer.writeString(text_b_);
    writer.writeInt(value_b_);
    writer.writeInt(value_c_);
    writer.writeInt(init_flags_);
    writer.writeInt(format_index_);
    writer.writeBool(flag_a_);
    writer.writeInt(value_d_);
    return true;
}

bool StreamedSoundEventProcess::deserialize(ByteReader& reader, const int& version) {
    // Everything is read into a scratch object first, so a damaged record leaves this one
    // unchanged. The five copies below give fields missing from older records their present values
    // instead of the constructor's.
    StreamedSoundEventProcess read(owner_);
    read.flag_a_ = flag_a_;
    read.value_c_ = value_c_;
    read.init_flags_ = init_flags_;
    read.format_index_ = format_index_;
    read.value_d_ = value_d_;
    const uint32_t maxText = SoundEvent::kMaxStoredString;
    uint32_t count = 0;
    // An entry is at least its key's terminator and its value.
    if (!event_records::readBoundedString(reader, maxText, read.name_) || !reader.readFloat(read.radius_) ||
        !event_records::finite(read.radius_) || read.radius_ < 0.0f || !reader.readInt(read.value_a_) ||
        !event_records::readCount(reader, 5, kMaxEntries, count))
        return false;
    for (uint32_t n = 0; n < count; ++n) {
        std::string key;
        int32_t value = 0;
        if (!event_records::readBoundedString(reader, maxText, key) || !reader.readInt(value)) return false;
        // A repeated key keeps the value read last, so the map can end up smaller than the count.
        read.entries_[key] = value;
    }
    if (!event_records::readBoundedString(reader, maxText, read.text_a_) ||
        !event_records::readBoundedString(reader, maxText, read.text_b_) || !reader.readInt(read.value_b_))
        return false;
    // A version 12 record, for example, brings value_c_, the flags and the format index, but
    // neither flag_a_ nor value_d_.
    if (version > 9 && !reader.readInt(read.value_c_)) return false;
    if (version > 11 && (!reader.readInt(read.init_flags_) || !reader.readInt(read.format_index_))) return false;
    if (version > 12 && !reader.readBool(read.flag_a_)) return false;
    if (version > 13 && !reader.readInt(read.value_d_)) return false;
    flag_a_ = read.flag_a_;
    value_a_ = read.value_a_;
    value_b_ = read.value_b_;
    value_c_ = read.value_c_;
    init_flags_ = read.init_flags_;
    format_index_ = read.format_index_;
    name_ = read.name_;
    radius_ = read.radius_;
    entries_ = read.entries_;
    text_a_ = read.text_a_;
    text_b_ = read.text_b_;
    value_d_ = read.value_d_;
    return true;
}
