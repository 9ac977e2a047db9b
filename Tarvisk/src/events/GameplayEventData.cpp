/*
 * Writes and reads the binary records of the four event kinds, and derives bike names and a bike
 * class for a race. Each serialize call writes a header with the kind's newest version, then the
 * fields in a fixed order; deserialize hands readRecord a lambda that takes them in the same
 * order, and readRecord checks the header, fills a copy and assigns it on success. Fields of later
 * versions stand at the end and are read behind version tests, so older records still load and
 * leave the newer fields as the object had them.
 */
#include "Tarvisk/events/GameplayEventData.h"

#include "Kernel/Log.h"
#include "Tarvisk/events/GameplayRecord.h"
#include "Tarvisk/events/RecordReader.h"

namespace {

// The version serialize writes and the highest one deserialize takes. A new field goes after the
// last one, with this number raised and a version test around its read.
constexpr int32_t kRaceVersion = 5;
constexpr int32_t kStuntVersion = 3;
constexpr int32_t kProVersion = 1;

// Reads into a copy, so a refused record leaves the object untouched.
template <typename Data, typename Read>
bool readRecord(Data& data, ByteReader& reader, const char* id, int32_t newest, const char* what, Read read) {
    const int32_t version = gameplay_record::open(reader, id, newest, what);
    if (version < 0) return false;
    // open lets a version above the newest through, so it is turned away here: a stunt record of
    // version 4 comes back as 4, above 3.
    if (version > newest) {
        LOG_ERROR(Log::LOADING, std::string(what) + " record refused: version " + std::to_string(version) + " unknown");
        return false;
    }
    RecordReader in(reader);
    Data copy = data;
    read(copy, in, version);
    // One test after all the reads is enough, as the reader keeps its failure; whatever was read
    // before it went only into the copy.
    if (!in.ok()) {
        LOG_ERROR(Log::LOADING, std::string(what) + " record refused: " + in.error());
        return false;
    }
    data = copy;
    return true;
}

void writePoint(ByteWriter& writer, const Point3D& p) { writer.writePoint3D(p); }

}  // namespace

bool RaceEventData::serialize(ByteWriter& writer) const {
    gameplay_record::begin(writer, "EVENT_RACE_ID", kRaceVersion);
    writer.writeString(race_name_);
    writer.writeBool(has_qualification_);
    writer.writeFloat(qualification_time_);
    writer.writeBool(disqualification_on_track_left_);
    writer.writeInt(num_laps_);
    writePoint(writer, getEventPosition());
    writer.writeInt(max_num_opponents_);
    writer.writeFloat(lead_pace_time_);
    writer.writeInt(ai_path_channel_);
    writer.writeString(event_banding_);
    gameplay_record::writeStrings(writer, ai_profiles_);
    writer.writeInt(min_bike_range_);
    writer.writeInt(max_bike_range_);
    writer.writeString(ai_path_);
    return true;
}

bool RaceEventData::deserialize(ByteReader& reader) {
    return readRecord(*this, reader, "EVENT_RACE_ID", kRaceVersion, "race data",
                      [](RaceEventData& d, RecordReader& in, int32_t version) {
                          d.race_name_ = in.text("race name");
                          d.has_qualification_ = in.flag("qualification flag");
                          d.qualification_time_ = in.float32("qualification time");
                          d.disqualification_on_track_left_ = in.flag("track-left flag");
                          d.num_laps_ = in.int32("lap count");
                          if (version >= 1) d.setEventPosition(in.point("event position"));
                          if (version >= 2) {
                              d.max_num_opponents_ = in.int32("opponent count");
                              d.lead_pace_time_ = in.float32("lead pace time");
                          }
                          // A version 2 record ends after the lead pace time, so the channel,
                          // banding, profiles, bike ranges and AI path keep what the object held.
                          if (version >= 3) {
                              d.ai_path_channel_ = in.int32("AI path channel");
                              d.event_banding_ = in.text("event banding");
                              // The count is held to kMaxListEntries and to names of at least 1
                              // byte each, so a damaged count fails before the loop.
                              const int32_t n = in.count("AI profile count", gameplay_record::kMaxListEntries, 1);
                              d.ai_profiles_.clear();
                              // The ok test ends the loop at the first failed name instead of
                              // adding up to 65536 entries from a cut record.
                              for (int32_t i = 0; i < n && in.ok(); ++i)
                                  d.ai_profiles_.push_back(in.text("AI profile"));
                          }
                          if (version >= 4) {
                              d.min_bike_range_ = in.int32("minimum bike range");
                              d.max_bike_range_ = in.int32("maximum bike range");
                          }
                          if (version >= 5) d.ai_path_ = in.text("AI path");
                      });
}

// Overwrites the member and returns a reference to it, so a later call with the other flag changes
// the list an earlier caller still refers to, and serialize then writes these names.
const std::vector<std::string>& RaceEventData::getAiProfiles(bool fixedSet) {
    ai_profiles_.clear();
    if (fixedSet) {
        for (int n : {1, 2, 4, 7, 8, 10, 11}) ai_profiles_.push_back(std::string("Bike") + std::to_string(n));
    } else {
        for (int n = 0; n < 12; ++n) ai_profiles_.push_back(std::string("Bike") + std::to_string(n));
    }
    return ai_profiles_;
}

// Each bound belongs to the class above it: 8999 gives 0, 9000 gives 1 and 53000 gives 5. The
// maximum range plays no part.
int32_t RaceEventData::getRecommendedBikeClass() const {
    const int32_t r = min_bike_range_;
    if (r < 9000) return 0;
    if (r < 16000) return 1;
    if (r < 25000) return 2;
    if (r < 39000) return 3;
    if (r < 53000) return 4;
    return 5;
}

bool StuntEventData::serialize(ByteWriter& writer) const {
    gameplay_record::begin(writer, "EVENT_STUNT_ID", kStuntVersion);
    writer.writeString(spawn_point_name_);
    writePoint(writer, getEventPosition());
    writer.writeFloat(play_time_);
    writer.writeBool(fail_on_time_out_);
    return true;
}

bool StuntEventData::deserialize(ByteReader& reader) {
    return readRecord(*this, reader, "EVENT_STUNT_ID", kStuntVersion, "stunt data",
                      [](StuntEventData& d, RecordReader& in, int32_t version) {
                          // Only the name is in every version: a version 1 record adds the
                          // position and leaves the play time and time-out flag as they were.
                          d.spawn_point_name_ = in.text("spawn point");
                          if (version >= 1) d.setEventPosition(in.point("event position"));
                          if (version >= 2) d.play_time_ = in.float32("play time");
                          if (version >= 3) d.fail_on_time_out_ = in.flag("time-out flag");
                      });
}

bool ExplorationEventData::serialize(ByteWriter& writer) const {
    gameplay_record::begin(writer, "EVENT_EXPLORE_ID", 0);
    writer.writeString(spawn_point_name_);
    writePoint(writer, getEventPosition());
    return true;
}

bool ExplorationEventData::deserialize(ByteReader& reader) {
    // With 0 as the newest version, a record marked 1 or higher is refused, and the lambda has no
    // version to test.
    return readRecord(*this, reader, "EVENT_EXPLORE_ID", 0, "exploration data",
                      [](ExplorationEventData& d, RecordReader& in, int32_t) {
                          d.spawn_point_name_ = in.text("spawn point");
                          d.setEventPosition(in.point("event position"));
                      });
}

bool ProEventData::serialize(ByteWriter& writer) const {
    gameplay_record::begin(writer, "EVENT_PRO_ID", kProVersion);
    writePoint(writer, getEventPosition());
    writer.writeInt(linked_event_id_);
    writer.writeFloat(finish_override_);
    // The count goes ahead of the entries because the reader needs it to know where the list ends
    // and the crash flag begins.
    writer.writeInt(static_cast<uint32_t>(chalenges_.size()));
    for (int32_t c : chalenges_) writer.writeInt(c);
    writer.writeBool(disqualification_on_crash_);
    return true;
}

bool ProEventData::deserialize(ByteReader& reader) {
    return readRecord(*this, reader, "EVENT_PRO_ID", kProVersion, "pro data",
                      [](ProEventData& d, RecordReader& in, int32_t version) {
                          d.setEventPosition(in.point("event position"));
                          d.linked_event_id_ = in.uint32("linked event");
                          d.finish_override_ = in.float32("finish override");
                          const int32_t n = in.count("challenge count", gameplay_record::kMaxListEntries, 4);
                          // Empties the copy's list alone; a record that fails later leaves the
                          // object's challenges as they were.
                          d.chalenges_.clear();
                          for (int32_t i = 0; i < n && in.ok(); ++i) d.chalenges_.push_back(in.int32("challenge"));
                          if (version >= 1) d.disqualification_on_crash_ = in.flag("crash flag");
                      });
}
