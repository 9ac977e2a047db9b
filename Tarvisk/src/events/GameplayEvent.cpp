/*
 * Reads, writes and localizes one event and loads the asset and decal files it names. A record is
 * a header followed by fields in a fixed order; event data, challenges and rewards are nested
 * records, each behind a kind name that the factory turns into an object. deserialize() checks the
 * header, then readBody() fills the members directly, so a failed read leaves a partly filled
 * event. Texts travel in Settings blocks keyed by data kind or list position.
 */
#include "Tarvisk/events/GameplayEvent.h"

#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"
#include "Kernel/StopWatch.h"
#include "Graphics/AbstractTerrain.h"
#include "Korvane/Korvane.h"
#include "Tarvisk/events/GameplayEventFactory.h"
#include "Tarvisk/events/GameplayRecord.h"
#include "Tarvisk/events/RecordReader.h"

namespace {

constexpr const char* kEventRecordId = "EVENT_ID";

std::string indexed(const char* name, std::size_t i) { return Settings::indexedKey(name, static_cast<int>(i)); }

}  // namespace

// Sets no event data, so isValid() is false, and starts with an empty description instead of the
// member's default text.
GameplayEvent::GameplayEvent(int, const std::string& name, const std::vector<ref_ptr<Challenge>>& challenges,
                             const std::vector<ref_ptr<Reward>>& rewards)
    : name_(name), event_desc_(), challenges_(challenges), rewards_(rewards) {}

// Compares addresses, so an equal but separate challenge is not found and gives -1. The second
// entry gives 1.
int32_t GameplayEvent::getChallengeID(const Challenge* challenge) const {
    for (std::size_t i = 0; i < challenges_.size(); ++i)
        if (challenges_[i].get() == challenge) return static_cast<int32_t>(i);
    return -1;
}

// Keeps the id, texts, file lists and progress. Afterwards isValid() is false and both text
// methods return at once.
void GameplayEvent::clearEventBody() {
    event_data_ = nullptr;
    challenges_.clear();
    rewards_.clear();
}

// Challenges and rewards are keyed by position, so the texts fit only while both lists keep their
// order. An event without data adds nothing, not even its name.
void GameplayEvent::getLocalizedText(Settings& out) const {
    if (!event_data_) return;
    out.set("name_", name_);
    out.set("event_desc_", event_desc_);
    Settings data;
    event_data_->getLocalizedText(data);
    out.set(event_data_->getTypeName(), data, false);
    for (std::size_t i = 0; i < challenges_.size(); ++i) {
        Settings block;
        challenges_[i]->getLocalizedText(block);
        out.set(indexed("challenges", i), block, false);
    }
    for (std::size_t i = 0; i < rewards_.size(); ++i) {
        Settings block;
        rewards_[i]->getLocalizedText(block);
        out.set(indexed("rewards", i), block, false);
    }
}

// Leaves stored_name_ alone, which is what keeps getUniqueName() steady. An entry whose block is
// missing keeps its texts.
void GameplayEvent::setLocalizedText(const Settings& in) {
    if (!event_data_) return;
    in.get("name_", name_);
    in.get("event_desc_", event_desc_);
    Settings block;
    if (in.get(event_data_->getTypeName(), block)) event_data_->setLocalizedText(block);
    for (std::size_t i = 0; i < challenges_.size(); ++i)
        if (in.get(indexed("challenges", i), block)) challenges_[i]->setLocalizedText(block);
    for (std::size_t i = 0; i < rewards_.size(); ++i)
        if (in.get(indexed("rewards", i), block)) rewards_[i]->setLocalizedText(block);
}

// The order must stay the one readBody() expects, since records carry no lengths or field names to
// find a field by. new_, qualified_ and best_result_ are not written, so a freshly read event has
// their defaults.
bool GameplayEvent::serialize(ByteWriter& writer) const {
    gameplay_record::begin(writer, kEventRecordId, kRecordVersion);
    writer.writeInt(id_);
    writer.writeString(name_);
    writer.writeString(event_desc_);
    writer.writeInt(leaderboard_id_);
    writer.writeInt(event_play_type_);
    writer.writeString(event_data_ ? event_data_->getTypeName() : std::string());
    if (event_data_) event_data_->serialize(writer);
    writer.writeInt(static_cast<uint32_t>(challenges_.size()));
    for (const ref_ptr<Challenge>& challenge : challenges_) {
        writer.writeString(challenge->getTypeName());
        challenge->serialize(writer);
    }
    writer.writeInt(static_cast<uint32_t>(rewards_.size()));
    for (const ref_ptr<Reward>& reward : rewards_) {
        writer.writeString(reward->getTypeName());
        reward->serialize(writer);
    }
    gameplay_record::writeStrings(writer, intro_cam_ids_);
    gameplay_record::writeStrings(writer, trigger_container_ids_);
    writer.writeString(weather_file_);
    writer.writeBool(unlocked_);
    gameplay_record::writeStrings(writer, event_assets_file_);
    gameplay_record::writeStrings(writer, event_decal_files_);
    writer.writeInt(entry_requirement_);
    return true;
}

bool GameplayEvent::deserialize(ByteReader& reader, GameplayEventFactory& factory) {
    const int32_t version = gameplay_record::open(reader, kEventRecordId, kRecordVersion, "event");
    if (version < 0) return false;
    if (version > kRecordVersion) {
        LOG_ERROR(Log::LOADING, "event record refused: version " + std::to_string(version) + " unknown");
        return false;
    }
    return readBody(reader, factory, version);
}

bool GameplayEvent::readBody(ByteReader& reader, GameplayEventFactory& factory, int32_t version) {
    const auto refuse = [this](const std::string& why) {
        LOG_ERROR(Log::LOADING, "event " + std::to_string(id_) + " refused: " + why);
        return false;
    };
    const auto strings = [](RecordReader& in, const char* what, std::vector<std::string>& out) {
        const int32_t n = in.count(what, gameplay_record::kMaxListEntries, 1);
        for (int32_t i = 0; i < n && in.ok(); ++i) out.push_back(in.text(what));
    };
    // This reader and the nested deserialize() calls take turns on the same ByteReader, so each
    // must stop exactly at the end of its own part or what follows is misread.
    RecordReader in(reader);
    id_ = in.int32("id");
    name_ = in.text("name");
    stored_name_ = name_;
    event_desc_ = in.text("description");
    leaderboard_id_ = in.int32("leaderboard id");
    event_play_type_ = in.int32("play type");
    const std::string kind = in.text("event data kind");
    // Checked before the lookup, so a cut record is refused with the reader's error and not as an
    // unknown kind.
    if (!in.ok()) return refuse(in.error());
    event_data_ = factory.createEventData(kind);
    if (!event_data_) return refuse("unknown event data kind \"" + kind + "\"");
    if (!event_data_->deserialize(reader)) return refuse("its event data cannot be read");

    // Records carry no length: an entry that cannot be read leaves nothing
    // after it to be found, so it refuses the event.
    const int32_t challenges =
        in.count("challenge count", gameplay_record::kMaxListEntries, gameplay_record::kMinRecordBytes + 1);
    for (int32_t i = 0; i < challenges && in.ok(); ++i) {
        const std::string name = in.text("challenge kind");
        if (!in.ok()) break;
        ref_ptr<Challenge> challenge = factory.createChallenge(name);
        if (!challenge) return refuse("unknown challenge kind \"" + name + "\"");
        if (!challenge->deserialize(reader, factory)) return refuse("challenge " + std::to_string(i) + " damaged");
        challenges_.push_back(challenge);
    }
    const int32_t rewards =
        in.count("reward count", gameplay_record::kMaxListEntries, gameplay_record::kMinRecordBytes + 1);
    for (int32_t i = 0; i < rewards && in.ok(); ++i) {
        const std::string name = in.text("reward kind");
        if (!in.ok()) break;
        ref_ptr<Reward> reward = factory.createReward(name);
        if (!reward) return refuse("unknown reward kind \"" + name + "\"");
        if (!reward->deserialize(reader)) return refuse("reward " + std::to_string(i) + " damaged");
        rewards_.push_back(reward);
    }
    // A field is read only if the record's version has it; otherwise the default stays. A version
    // 3 record leaves unlocked_ true, entry_requirement_ 0 and the decal list empty.
    if (version >= 1) strings(in, "intro camera", intro_cam_ids_);
    if (version >= 2) strings(in, "trigger container", trigger_container_ids_);
    if (version >= 3) {
        // In a version 3 or 4 record a file named here goes to event_assets_file_ and
        // weather_file_ stays empty; from version 5 on it is the weather file, and the assets have
        // a list of their own.
        const std::string field = in.text("weather file");
        // Before version 5 the field named one asset file.
        if (version >= 5)
            weather_file_ = field;
        else if (!field.empty())
            event_assets_file_.push_back(field);
    }
    if (version >= 4) unlocked_ = in.flag("unlocked flag");
    if (version >= 5) strings(in, "asset file", event_assets_file_);
    if (version >= 6) strings(in, "decal file", event_decal_files_);
    if (version >= 7) entry_requirement_ = in.int32("entry requirement");
    // Catches failed reads that ended a loop early or came in the versioned fields; the code
    // counts on the reader remembering its error.
    if (!in.ok()) return refuse(in.error());
    return true;
}

// What the race flow loads of the event it plays.

void GameplayEvent::loadEventAssets() {
    StopWatch watch("GameplayEvent_loadEventAssets", __FILE__, __LINE__);
    for (const std::string& file : event_assets_file_) Korvane::loadAssets(file);
}

void GameplayEvent::loadEventDecals() {
    AbstractTerrain* terrain = AbstractTerrain::current();
    if (!terrain) return;
    for (const std::string& file : event_decal_files_) {
        // Tested on the name as stored, before the media prefix is added. A refused or unreadable
        // file does not stop the ones after it.
        if (!Korvane::isLevelPathAllowed(file)) {
            LOG_ERROR(Log::LOADING, "the event " + name_ + " names a decal file outside the media: " + file);
            continue;
        }
        if (!terrain->addDecalFromFile(IO_MEDIA_PREFIX + file))
            LOG_ERROR(Log::LOADING, "the event " + name_ + "'s decal file " + file + " cannot be read");
    }
}

// Acts on the terrain that is current now, so decals added to an earlier one are not touched.
void GameplayEvent::unloadEventDecals() {
    if (AbstractTerrain* terrain = AbstractTerrain::current()) terrain->clearAdditionalDecals();
}
