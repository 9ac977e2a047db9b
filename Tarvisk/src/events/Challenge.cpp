/*
 * Writes and reads the binary records of the challenge kinds. A record opens with its id and
 * version, then come the rewards, then the kind's own fields, and reading takes them in the order
 * they were written. One ByteReader moves forward through nested rewards and, for the environment
 * kind, a whole stat record. The kind's fields wait in locals until finish() accepts the read, so
 * a refused record changes none of them, though rewards read by then stay in the list.
 */
#include "Tarvisk/events/Challenge.h"

#include "Kernel/Log.h"
#include "Tarvisk/events/GameplayEventFactory.h"
#include "Tarvisk/events/GameplayRecord.h"
#include "Tarvisk/events/RecordReader.h"

namespace {

bool finish(const RecordReader& in, const std::string& kind) {
    if (!in.ok()) LOG_ERROR(Log::LOADING, kind + " record refused: " + in.error());
    return in.ok();
}

// A negative version is refused without a log line here. With newest 1, versions 0 and 1 pass,
// while 2 is logged and refused.
bool knownVersion(int32_t version, int32_t newest, const std::string& kind) {
    if (version >= 0 && version <= newest) return true;
    if (version > newest)
        LOG_ERROR(Log::LOADING, kind + " record refused: version " + std::to_string(version) + " unknown");
    return false;
}

}  // namespace

void Challenge::serializeRewards(ByteWriter& writer) const {
    writer.writeInt(static_cast<uint32_t>(rewards_.size()));
    for (const ref_ptr<Reward>& reward : rewards_) {
        writer.writeString(reward->getTypeName());
        reward->serialize(writer);
    }
}

// Adds to rewards_ without clearing it, so it expects a challenge that holds none yet. A failure
// part way keeps the rewards already added.
bool Challenge::deserializeRewards(ByteReader& reader, GameplayEventFactory& factory) {
    RecordReader in(reader);
    const int32_t count =
        in.count("reward count", gameplay_record::kMaxListEntries, gameplay_record::kMinRecordBytes + 1);
    for (int32_t i = 0; i < count && in.ok(); ++i) {
        const std::string kind = in.text("reward kind");
        // Checked before the factory is asked, so a cut record is logged by finish() as a read
        // error and not as an unknown kind.
        if (!in.ok()) break;
        ref_ptr<Reward> reward = factory.createReward(kind);
        // Records carry no length: past an unknown kind nothing more can be found.
        if (!reward) {
            LOG_ERROR(Log::LOADING, getTypeName() + " record refused: unknown reward kind \"" + kind + "\"");
            return false;
        }
        if (!reward->deserialize(reader)) return false;
        rewards_.push_back(reward);
    }
    return finish(in, getTypeName());
}

bool LimitChallenge::serialize(ByteWriter& writer) const {
    gameplay_record::begin(writer, record_id_, 0);
    serializeRewards(writer);
    writeMedalValues(writer);
    return true;
}

bool LimitChallenge::deserialize(ByteReader& reader, GameplayEventFactory& factory) {
    if (!knownVersion(gameplay_record::open(reader, record_id_, 0, getTypeName().c_str()), 0, getTypeName()))
        return false;
    if (!deserializeRewards(reader, factory)) return false;
    RecordReader in(reader);
    const Values limits = readMedalValues(in, "medal limit");
    if (!finish(in, getTypeName())) return false;
    keepMedalValues(limits);
    return true;
}

bool StatChallenge::serialize(ByteWriter& writer) const {
    // This version and the newest one named in deserialize() must rise together when a field is
    // added.
    gameplay_record::begin(writer, "CHAL_STAT_ID", 1);
    serializeRewards(writer);
    writer.writeString(target_stat_);
    writer.writeInt(method_);
    writeMedalValues(writer);
    writer.writeString(description_);
    return true;
}

bool StatChallenge::deserialize(ByteReader& reader, GameplayEventFactory& factory) {
    const int32_t version = gameplay_record::open(reader, "CHAL_STAT_ID", 1, "stat challenge");
    if (!knownVersion(version, 1, "stat challenge")) return false;
    if (!deserializeRewards(reader, factory)) return false;
    RecordReader in(reader);
    const std::string stat = in.text("target stat");
    const int32_t method = in.int32("method");
    const Values limits = readMedalValues(in, "medal limit");
    // A version 0 record ends before the description, so the present text is kept.
    const std::string description = version >= 1 ? in.text("description") : description_;
    if (!finish(in, "stat challenge")) return false;
    target_stat_ = stat;
    method_ = method;
    keepMedalValues(limits);
    description_ = description;
    return true;
}

bool EnviromentChallenge::serialize(ByteWriter& writer) const {
    gameplay_record::begin(writer, "CHAL_ENVIRO_ID", 2);
    serializeRewards(writer);
    writer.writeString(trigger_string_);
    writer.writeBool(bail_on_ground_);
    writer.writeBool(end_on_bail_);
    writer.writeFloat(target_time_);
    writer.writeInt(target_score_);
    writer.writeString(trick_name_);
    // A complete stat record, with its own id, version and rewards, sits between the trick name
    // and the description.
    target_stat_->serialize(writer);
    writer.writeString(description_);
    writer.writeInt(marker_icon_id_);
    return true;
}

bool EnviromentChallenge::deserialize(ByteReader& reader, GameplayEventFactory& factory) {
    const int32_t version = gameplay_record::open(reader, "CHAL_ENVIRO_ID", 2, "environment challenge");
    if (!knownVersion(version, 2, "environment challenge")) return false;
    if (!deserializeRewards(reader, factory)) return false;
    RecordReader in(reader);
    const std::string trigger = in.text("trigger");
    const bool bail = in.flag("bail flag");
    const bool end = in.flag("end flag");
    const float time = in.float32("target time");
    const int32_t score = in.int32("target score");
    const std::string trick = in.text("trick name");
    // The first part must be accepted before the nested record reads on from the same reader; a
    // second RecordReader then takes the fields behind it.
    if (!finish(in, "environment challenge")) return false;
    ref_ptr<StatChallenge> stat = new StatChallenge();
    if (!stat->deserialize(reader, factory)) return false;
    RecordReader tail(reader);
    const std::string description = version >= 1 ? tail.text("description") : description_;
    // A version 1 record brings a description but keeps the present icon; version 0 keeps both.
    const int32_t icon = version >= 2 ? tail.int32("marker icon") : marker_icon_id_;
    if (!finish(tail, "environment challenge")) return false;
    trigger_string_ = trigger;
    bail_on_ground_ = bail;
    end_on_bail_ = end;
    target_time_ = time;
    target_score_ = score;
    trick_name_ = trick;
    // Replaces the object, so a pointer taken earlier from getTargetStat() no longer leads to this
    // challenge's stat.
    target_stat_ = stat;
    description_ = description;
    marker_icon_id_ = icon;
    return true;
}

// Both texts share one block, which works because the stat uses the key stat_description_ and this
// class uses description_.
void EnviromentChallenge::setLocalizedText(const Settings& texts) {
    target_stat_->setLocalizedText(texts);
    texts.get("description_", description_);
}

void EnviromentChallenge::getLocalizedText(Settings& texts) const {
    target_stat_->getLocalizedText(texts);
    texts.set("description_", description_);
}
