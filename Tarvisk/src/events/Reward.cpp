/*
 * Saves and loads each kind of reward as a named, versioned record. Every deserialize follows the
 * same path: open the record and check its version, read the fields through a RecordReader into
 * locals, let finish judge the whole read, and only then assign the members. A refused record
 * therefore leaves the reward as it was. The order of reads must mirror the order of writes in the
 * matching serialize, since no field carries a name.
 */
#include "Tarvisk/events/Reward.h"

#include "Kernel/Log.h"
#include "Tarvisk/events/GameplayRecord.h"
#include "Tarvisk/events/RecordReader.h"

namespace {

// Shared by ItemReward and MiscReward, so this name alone can't tell their records apart.
constexpr const char* kItemRecordId = "REWARD_ITEM_ID";
// Three 32-bit values for each item; it must follow the size of ItemDesc::values_, as the item
// count is checked against it.
constexpr uint32_t kItemBytes = 12;

// Every read checked: a cut reward is refused, logged.
bool finish(const RecordReader& in, const std::string& kind) {
    if (!in.ok()) LOG_ERROR(Log::LOADING, kind + " record refused: " + in.error());
    return in.ok();
}

// A negative version is refused without a line from here; only a version above 0 is logged as
// unknown.
bool onlyVersion0(int32_t version, const std::string& kind) {
    if (version == 0) return true;
    if (version > 0) LOG_ERROR(Log::LOADING, kind + " record refused: version " + std::to_string(version) + " unknown");
    return false;
}

}  // namespace

int32_t MedalAmountReward::getAmountOfCash(int32_t result) const {
    // The range is tested before the cast, which would turn a negative result into a huge index.
    // Result 1 asks for medalValue(1); 3 (no medal) and -1 both give 0.
    return result >= CR_GOLD && result <= CR_BRONZE ? static_cast<int32_t>(medalValue(static_cast<size_t>(result))) : 0;
}

bool MedalAmountReward::serialize(ByteWriter& writer) const {
    gameplay_record::begin(writer, record_id_, 0);
    writeMedalValues(writer);
    return true;
}

bool MedalAmountReward::deserialize(ByteReader& reader) {
    if (!onlyVersion0(gameplay_record::open(reader, record_id_, 0, getTypeName().c_str()), getTypeName())) return false;
    RecordReader in(reader);
    const Values amounts = readMedalValues(in, "medal amount");
    if (!finish(in, getTypeName())) return false;
    // Reached only after a complete read, so a record cut after the gold amount changes none of
    // the three.
    keepMedalValues(amounts);
    return true;
}

bool EventReward::serialize(ByteWriter& writer) const {
    gameplay_record::begin(writer, "REWARD_EVENT_ID", 1);
    writer.writeString(reward_desc_);
    writer.writeInt(pass_result_);
    writer.writeInt(event_id_);  // the event before the world, as stored
    writer.writeInt(world_id_);
    return true;
}

// Reads both layouts: version 1 holds one event id and its world id, version 0 a counted list of
// event ids and no world.
bool EventReward::deserialize(ByteReader& reader) {
    const int32_t version = gameplay_record::open(reader, "REWARD_EVENT_ID", 1, "event reward");
    if (version < 0) return false;
    if (version > 1) {
        LOG_ERROR(Log::LOADING, "event reward record refused: version " + std::to_string(version) + " unknown");
        return false;
    }
    RecordReader in(reader);
    const std::string desc = in.text("reward text");
    const int32_t pass = in.int32("pass result");
    // Starts from the present id, so an old record with an empty list leaves the event unchanged.
    int32_t eventId = event_id_;
    // Version 0 has no world to read, so the world becomes -1.
    int32_t worldId = -1;
    if (version == 0) {
        // The old record listed events; the last one is the reward.
        const int32_t count = in.count("event count", gameplay_record::kMaxListEntries, 4);
        // Each id overwrites the one before: a list of 4, 9, 2 yields event 2.
        for (int32_t i = 0; i < count && in.ok(); ++i) eventId = in.int32("event id");
    } else {
        eventId = in.int32("event id");
        worldId = in.int32("world id");
    }
    if (!finish(in, "event reward")) return false;
    reward_desc_ = desc;
    pass_result_ = pass;
    event_id_ = eventId;
    world_id_ = worldId;
    return true;
}

bool ItemReward::serialize(ByteWriter& writer) const {
    gameplay_record::begin(writer, kItemRecordId, 0);
    writer.writeString(item_desc_);
    writer.writeInt(pass_result_);
    // The count goes before the items because deserialize needs it to know how many groups of
    // three to read.
    writer.writeInt(static_cast<uint32_t>(item_ids_.size()));
    for (const ItemDesc& item : item_ids_)
        for (int32_t v : item.values_) writer.writeInt(v);
    return true;
}

bool ItemReward::deserialize(ByteReader& reader) {
    if (!onlyVersion0(gameplay_record::open(reader, kItemRecordId, 0, "item reward"), "item reward")) return false;
    RecordReader in(reader);
    const std::string desc = in.text("item text");
    const int32_t pass = in.int32("pass result");
    // The count is checked against the bytes left before any item is read: 5 items need 60 bytes,
    // so a false count can't start a long loop or a large allocation.
    const int32_t count = in.count("item count", gameplay_record::kMaxListEntries, kItemBytes);
    std::vector<ItemDesc> items;
    for (int32_t i = 0; i < count && in.ok(); ++i) {
        ItemDesc item{};
        for (int32_t& v : item.values_) v = in.int32("item");
        items.push_back(item);
    }
    if (!finish(in, "item reward")) return false;
    item_desc_ = desc;
    pass_result_ = pass;
    // Loaded items are added behind those already held; reading into a reward with 2 items a
    // record of 3 leaves 5.
    item_ids_.insert(item_ids_.end(), items.begin(), items.end());
    return true;
}

// Same layout as an item record up to the pass result, but without an item count after it.
bool MiscReward::serialize(ByteWriter& writer) const {
    gameplay_record::begin(writer, kItemRecordId, 0);
    writer.writeString(desc_);
    writer.writeInt(pass_result_);
    return true;
}

bool MiscReward::deserialize(ByteReader& reader) {
    if (!onlyVersion0(gameplay_record::open(reader, kItemRecordId, 0, "misc reward"), "misc reward")) return false;
    RecordReader in(reader);
    const std::string desc = in.text("text");
    const int32_t pass = in.int32("pass result");
    if (!finish(in, "misc reward")) return false;
    desc_ = desc;
    pass_result_ = pass;
    return true;
}

// Here the task id precedes the pass result, whereas an event record has the pass result first.
bool TaskReward::serialize(ByteWriter& writer) const {
    gameplay_record::begin(writer, "REWARD_TASK_ID", 0);
    writer.writeString(reward_desc_);
    writer.writeInt(task_id_);
    writer.writeInt(pass_result_);
    return true;
}

bool TaskReward::deserialize(ByteReader& reader) {
    if (!onlyVersion0(gameplay_record::open(reader, "REWARD_TASK_ID", 0, "task reward"), "task reward")) return false;
    RecordReader in(reader);
    const std::string desc = in.text("reward text");
    // The id travels as a signed 32-bit value and is cast back, which keeps its bits, so ids above
    // the signed range survive.
    const uint32_t task = in.uint32("task id");
    const int32_t pass = in.int32("pass result");
    if (!finish(in, "task reward")) return false;
    reward_desc_ = desc;
    task_id_ = task;
    pass_result_ = pass;
    return true;
}
