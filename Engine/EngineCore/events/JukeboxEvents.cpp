/*
 * Lets scene events control the jukebox player: a track event installs a playlist and may start
 * it, and an action event changes volume, plays, stops or asks for a volume by distance. Both
 * reach the player through jukebox_events::player and do nothing to it when there is none. The two
 * work together through volume requests, which the track event turns on and the distance action
 * feeds each frame. Records are read into locals first, so a refused one leaves the event as it
 * was.
 */
#include "EngineCore/events/JukeboxEvents.h"

#include <algorithm>
#include <cmath>

#include "Audio/AudioEngine.h"
#include "Audio/JukeboxPlayer.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "EngineCore/GameEngine.h"
#include "Scene/EventRecordChecks.h"
#include "Scene/TriggerActuator.h"

namespace {
// A static inside a function is built on first use, so a source can be set even while other
// statics are still being initialised.
std::function<sound::JukeboxPlayer*()>& playerSource() {
    static std::function<sound::JukeboxPlayer*()> source;
    return source;
}
}  // namespace

// An empty function removes the source and brings back the lookup through the engine.
void jukebox_events::setPlayerSource(std::function<sound::JukeboxPlayer*()> source) {
    playerSource() = std::move(source);
}

// An installed source has the last word, even when it returns null. Otherwise the result is null
// without an engine, an audio engine or a valid device, so callers must test it each time.
sound::JukeboxPlayer* jukebox_events::player() {
    if (playerSource()) return playerSource()();
    GameEngine* engine = GameEngine::getGameEngine();
    AudioEngine* audio = engine ? engine->getAudioEngine() : nullptr;
    if (!audio || !audio->isValidDevice()) return nullptr;
    return audio->getJukeboxPlayer();
}

// Sets up volume handling first, then the playlist, so that playback starts with the right base
// volume. What follows depends on the flags: an intro list is only installed, a gameplay list is
// also started unless just_init_ is set.
void JukeboxTrackEvent::initJukeboxTrackEvent() {
    sound::JukeboxPlayer* jukebox = jukebox_events::player();
    if (!jukebox) return;
    jukebox->setVolumeRequestsActive(use_action_events_);
    jukebox->setBaseVolume(min_volume_);
    std::vector<sound::JukeboxPlaylistEntry> list;
    // Only the id goes into the playlist; the name serves as the key and is stored in the record.
    for (const auto& [name, id] : track_ids_) {
        sound::JukeboxPlaylistEntry entry;
        entry.track_index = id;
        list.push_back(entry);
    }
    if (intro_) {
        if (!list.empty()) jukebox->setPlaylist(kIntroPlaylist, list, true);
        // The intro event has done its work once its list is handed over, so it switches itself
        // off, even with an empty list.
        setActive(false, SourceNodeInfo());
        return;
    }
    // An empty list leaves the player's present gameplay playlist in place, though the volume
    // settings above have already been applied.
    if (list.empty()) return;
    jukebox->setPlaylist(kGameplayPlaylist, list, true);
    // The list is now ready for a later start, for example by an action event with ACTION_PLAY.
    if (just_init_) return;
    jukebox->setCurrentPlaylist(kGameplayPlaylist);
    jukebox->playPlaylist(use_action_events_);
}

// Takes back the two volume settings made by the init call. The playlist and any playing track are
// left alone.
void JukeboxTrackEvent::deinitJukeboxTrackEvent() {
    sound::JukeboxPlayer* jukebox = jukebox_events::player();
    if (!jukebox) return;
    jukebox->setVolumeRequestsActive(false);
    jukebox->setBaseVolume(1.0f);
}

void JukeboxTrackEvent::onSceneBegin() {
    // An event with no inputs has nothing to trigger it, so it starts with the scene; a connected
    // one waits for its input.
    if (getInputConnections().empty()) setActive(true, SourceNodeInfo());
}

// Writes the newest layout. Older records simply end sooner, so a new field belongs at the end,
// with a higher version and a matching test in onDeserializeEvent.
bool JukeboxTrackEvent::onSerializeEvent(ByteWriter& writer) {
    writer.writeBufferValidate(kRecordName, kRecordVersion);
    writer.writeString(sound_group_);
    writer.writeString(sound_name_);
    writer.writeFloat(min_volume_);
    writer.writeString(music_database_);
    writer.writeInt(static_cast<int32_t>(track_ids_.size()));
    for (const auto& [name, id] : track_ids_) {
        writer.writeString(name);
        writer.writeInt(id);
    }
    writer.writeBool(just_init_);
    writer.writeBool(shuffle_);
    writer.writeBool(intro_);
    writer.writeBool(use_action_events_);
    return true;
}

// Accepts every version from 1 up to the current one and reads only the fields that version had.
// The rest keep the defaults of a new event: a version 2 record ends after the track list, so its
// four flags are defaults.
bool JukeboxTrackEvent::onDeserializeEvent(ByteReader& reader) {
    int32_t version = 0;
    if (!event_records::readHeaderAnyVersion(reader, kRecordName, version))
        return event_records::refuse(kTypeName, "not its record, or another byte order");
    if (version < 1 || version > kRecordVersion)
        return event_records::refuse(kTypeName, "version " + std::to_string(version) + " is not one of its records");
    const char* cut = "cut short";
    // A whole event serves as the buffer, which supplies the defaults for fields an old record
    // lacks.
    JukeboxTrackEvent read;
    if (!event_records::readBoundedString(reader, kMaxStoredString, read.sound_group_) ||
        !event_records::readBoundedString(reader, kMaxStoredString, read.sound_name_) ||
        !reader.readFloat(read.min_volume_))
        return event_records::refuse(kTypeName, cut);
    if (!event_records::finite(read.min_volume_)) return event_records::refuse(kTypeName, "a volume not a number");
    if (version >= 2) {
        uint32_t count = 0;
        if (!event_records::readBoundedString(reader, kMaxStoredString, read.music_database_) ||
            !event_records::readCount(reader, 5, kMaxTracks, count))
            return event_records::refuse(kTypeName, "a cut or oversized track list");
        for (uint32_t i = 0; i < count; ++i) {
            std::string name;
            int32_t id = 0;
            if (!event_records::readBoundedString(reader, kMaxStoredString, name) || !reader.readInt(id))
                return event_records::refuse(kTypeName, cut);
            // A name that occurs twice keeps the id read last, so there may be fewer tracks than
            // the count says.
            read.track_ids_[name] = id;
        }
    }
    if (version >= 3 && (!reader.readBool(read.just_init_) || !reader.readBool(read.shuffle_)))
        return event_records::refuse(kTypeName, cut);
    if (version >= 4 && !reader.readBool(read.intro_)) return event_records::refuse(kTypeName, cut);
    if (version >= 5 && !reader.readBool(read.use_action_events_)) return event_records::refuse(kTypeName, cut);
    // Reached only when the whole record has been read, so old and new values are not mixed.
    sound_group_ = read.sound_group_;
    sound_name_ = read.sound_name_;
    min_volume_ = read.min_volume_;
    music_database_ = read.music_database_;
    track_ids_ = read.track_ids_;
    just_init_ = read.just_init_;
    shuffle_ = read.shuffle_;
    intro_ = read.intro_;
    use_action_events_ = read.use_action_events_;
    return true;
}

void JukeboxActionEvent::onSceneBegin() {
    if (getInputConnections().empty()) setActive(true, SourceNodeInfo());
}

// Actions other than the distance volume happen once, here; the distance volume stays active and
// works in onFrameMove.
void JukeboxActionEvent::onStartFrameMove(SourceNodeInfo&, const ActuatorList&) {
    // Switches off before acting: the rest of this call still runs, so the action is carried out
    // all the same.
    if (action_ != ACTION_DISTANCE_VOLUME) setActive(false, SourceNodeInfo());
    const Point3D centre = getPosition();
    const float half = action_param_;
    // A cube around the event with the parameter as half its side: centre 10 and parameter 5 span
    // 5 to 15 on each axis.
    area_ = AABB(Point3D(centre.x - half, centre.y - half, centre.z - half),
                 Point3D(centre.x + half, centre.y + half, centre.z + half));
    sound::JukeboxPlayer* jukebox = jukebox_events::player();
    if (!jukebox) return;
    switch (action_) {
    case ACTION_SET_VOLUME: jukebox->setVolume(action_param_); break;
    case ACTION_PLAY:
        // Leaves a playing track alone instead of restarting it, and passes on the volume request
        // mode the player already has.
        if (!jukebox->isTrackPlaying()) jukebox->playPlaylist(jukebox->getVolumeRequestsActive());
        break;
    case ACTION_HOOK: jukebox->reservedHookC(true); break;
    case ACTION_STOP: jukebox->stopTrack(true); break;
    default: break;
    }
}

// Adds one volume request for each actuator inside the cube, falling evenly from 1 at the centre
// to 0 at the radius.
void JukeboxActionEvent::onFrameMove(SourceNodeInfo&, float, const ActuatorList& actuators) {
    if (action_ != ACTION_DISTANCE_VOLUME || !area_.IsValid()) return;
    // A parameter of 0 or less is no radius: the distance would divide by it.
    if (!(action_param_ > 0.0f)) return;
    sound::JukeboxPlayer* jukebox = jukebox_events::player();
    if (!jukebox) return;
    const Point3D centre = getPosition();
    const Point3D& lo = area_.GetMin();
    const Point3D& hi = area_.GetMax();
    for (TriggerActuatorHolder* holder : actuators) {
        if (!holder) continue;
        const Point3D& p = holder->position_;
        // Sorts out distant actuators before the square root is taken. Points on the border count
        // as inside.
        if (p.x < lo.x || p.x > hi.x || p.y < lo.y || p.y > hi.y || p.z < lo.z || p.z > hi.z) continue;
        const float distance = fastSqrt(centre.dist2(p));
        // With a radius of 10, a distance of 4 gives 0.6. The corners of the cube lie farther off
        // than the radius, up to about 17.3, where the result would be negative; the clamp makes
        // it 0.
        const float factor = std::clamp(1.0f - distance / action_param_, 0.0f, 1.0f);
        jukebox->addVolumeRequest(factor);
    }
}

bool JukeboxActionEvent::onSerializeEvent(ByteWriter& writer) {
    writer.writeBufferValidate(kRecordName, kRecordVersion);
    writer.writeInt(static_cast<int32_t>(action_));
    writer.writeFloat(action_param_);
    return true;
}

bool JukeboxActionEvent::onDeserializeEvent(ByteReader& reader) {
    int32_t version = 0;
    if (!event_records::readHeaderAnyVersion(reader, kRecordName, version))
        return event_records::refuse(kTypeName, "not its record, or another byte order");
    // Only the current version is accepted, unlike the track event, which also reads older ones.
    if (version != kRecordVersion)
        return event_records::refuse(kTypeName, "version " + std::to_string(version) + " is not one of its records");
    int32_t action = 0;
    float param = 0.0f;
    if (!reader.readInt(action) || !reader.readFloat(param)) return event_records::refuse(kTypeName, "cut short");
    if (!event_records::finite(param)) return event_records::refuse(kTypeName, "a parameter not a number");
    // The number is not matched against the known actions. One that fits none of them ends in the
    // default branch of onStartFrameMove and leaves the player alone.
    action_ = static_cast<JbxAction>(action);
    action_param_ = param;
    return true;
}
