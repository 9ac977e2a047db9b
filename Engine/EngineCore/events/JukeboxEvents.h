// Event nodes that drive the music player. The track event hands the level's music tracks to the player as a
// playlist at scene preparation (and starts it unless told only to hand it over); the action event sets the
// volume, plays, stops or hooks the music once when activated, or, while active, lowers the music by how far
// the nearest actuators are.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Kernel/AABB.h"
#include "Scene/AbstractEvent.h"

namespace sound {
class JukeboxPlayer;
}

// Editor data of a track event: a named list of track names.
struct JukeboxTrackEventPlayList {
    std::string name;
    std::vector<std::string> tracks;
};

namespace jukebox_events {
// The music player the events drive: the audio engine's while it runs with one, null otherwise. A source
// set here is asked instead (empty: put back).
void setPlayerSource(std::function<sound::JukeboxPlayer*()> source);
sound::JukeboxPlayer* player();
}  // namespace jukebox_events

class JukeboxTrackEvent : public AbstractEvent {
public:
    static constexpr const char* kTypeName = "JukeboxTrackEvent";
    static constexpr const char* kRecordName = "EVT_JUKEBX_ID";
    static constexpr int32_t kRecordVersion = 5;
    static constexpr const char* kIntroPlaylist = "INTRO_PLAYLIST";
    static constexpr const char* kGameplayPlaylist = "GAMEPLAY_PLAYLIST";
    // More tracks than this in a record is refused.
    static constexpr uint32_t kMaxTracks = 4096;
    static constexpr uint32_t kMaxStoredString = 1024;

    JukeboxTrackEvent() : AbstractEvent(kTypeName) {}
    AbstractEventNode* createInstance() override { return new JukeboxTrackEvent(); }
    void onReset() override {}
    void onScenePrep() override { initJukeboxTrackEvent(); }
    void onSceneBegin() override;
    void onSceneEnd() override { deinitJukeboxTrackEvent(); }
    void onStartFrameMove(SourceNodeInfo&, const ActuatorList&) override {}
    void onFrameMove(SourceNodeInfo&, float, const ActuatorList&) override {}
    void onEndFrameMove(SourceNodeInfo&, const ActuatorList&) override { setActive(false, SourceNodeInfo()); }
    void getOutputNames(std::vector<std::string>&) override {}
    void getInputNames(std::vector<std::string>& names) override { names.push_back("Trigger"); }
    bool isRemovedOnZeroLifetime() override { return false; }
    bool onSerializeEvent(ByteWriter& writer) override;
    // Refused, the event unchanged: another identifier, byte order or version, a cut record, a string over
    // kMaxStoredString, a track count the rest cannot hold or above kMaxTracks.
    bool onDeserializeEvent(ByteReader& reader) override;
    int32_t getVersion() const { return kRecordVersion; }

    const std::string& getSoundGroup() const { return sound_group_; }
    void setSoundGroup(const std::string& group) { sound_group_ = group; }
    const std::string& getSoundName() const { return sound_name_; }
    void setSoundName(const std::string& name) { sound_name_ = name; }
    float getMinVolume() const { return min_volume_; }
    void setMinVolume(float volume) { min_volume_ = volume; }
    const std::string& getMusicDatabasePathAndFilename() const { return music_database_; }
    void setMusicDatabasePathAndFilename(const std::string& path) { music_database_ = path; }
    const std::map<std::string, int32_t>& getMusicTrackIDs() const { return track_ids_; }
    void setMusicTrackIDs(const std::map<std::string, int32_t>& ids) { track_ids_ = ids; }
    std::map<std::string, JukeboxTrackEventPlayList> getPlaylists() const { return playlists_; }
    void setPlaylists(const std::map<std::string, JukeboxTrackEventPlayList>& lists) { playlists_ = lists; }
    bool getShufflePlaylist() const { return shuffle_; }
    void setShufflePlaylist(bool shuffle) { shuffle_ = shuffle; }
    bool getJustInitPlaylist() const { return just_init_; }
    void setJustInitPlaylist(bool just) { just_init_ = just; }
    bool getJukeboxTrackEventIntro() const { return intro_; }
    void setJukeboxTrackEventIntro(bool intro) { intro_ = intro; }
    bool getJukeboxTrackEventUseActionEvents() const { return use_action_events_; }
    void setJukeboxTrackEventUseActionEvents(bool use) { use_action_events_ = use; }

private:
    void initJukeboxTrackEvent();
    void deinitJukeboxTrackEvent();

    std::string sound_group_ = "NONE";
    std::string sound_name_ = "NONE";
    float min_volume_ = 1.0f;
    std::string music_database_ = "NONE";
    std::map<std::string, int32_t> track_ids_;
    std::map<std::string, JukeboxTrackEventPlayList> playlists_;
    bool shuffle_ = false;
    bool just_init_ = false;
    bool intro_ = false;
    bool use_action_events_ = false;
};

class JukeboxActionEvent : public AbstractEvent {
public:
    enum JbxAction : int32_t {
        ACTION_DISTANCE_VOLUME = 0,
        ACTION_SET_VOLUME = 1,
        ACTION_PLAY = 2,
        ACTION_HOOK = 3,
        ACTION_STOP = 4,
    };
    static constexpr const char* kTypeName = "JukeboxActionEvent";
    static constexpr const char* kRecordName = "EVT_JUKEBXACT_ID";
    static constexpr int32_t kRecordVersion = 1;

    JukeboxActionEvent() : AbstractEvent(kTypeName) {}
    AbstractEventNode* createInstance() override { return new JukeboxActionEvent(); }
    void onReset() override {}
    void onSceneBegin() override;
    void onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) override;
    void onEndFrameMove(SourceNodeInfo&, const ActuatorList&) override {}
    void getOutputNames(std::vector<std::string>&) override {}
    void getInputNames(std::vector<std::string>& names) override { names.push_back("Trigger"); }
    bool isRemovedOnZeroLifetime() override { return false; }
    bool onSerializeEvent(ByteWriter& writer) override;
    // Refused, the event unchanged: another identifier, byte order or version, a cut record, a parameter that
    // is not a number.
    bool onDeserializeEvent(ByteReader& reader) override;

    JbxAction getAction() const { return action_; }
    void setAction(JbxAction action) { action_ = action; }
    float getActionParam() const { return action_param_; }
    void setActionParam(float param) { action_param_ = param; }

private:
    JbxAction action_ = ACTION_DISTANCE_VOLUME;
    float action_param_ = 0.0f;
    AABB area_;
};
