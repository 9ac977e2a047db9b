// The music player over the sound library: the music bank opens as a non-blocking
// stream, and each track plays through the "music/programmer" event "track" (or
// "track_loop"), whose programmer sound is the track's sub-sound. The track list is
// the bank's sub-sounds in bank order, read once the bank has opened. Each update sets
// the music volume from the volume requests (or the event's own volume), ducked to 40 %
// while an announcement or a music-fading voice-over plays, then ramped back over 1.5 s.
#pragma once

#include <fmod_event.hpp>

#include <atomic>
#include <cstdint>
#include <map>

#include "Audio/JukeboxPlayer.h"

class AudioEngine;

namespace sound {
// One sub-sound of the music bank, as the track id file lists it.
struct JukeboxTrack {
    int32_t sub_sound_index = -1;
    std::string name;
    bool operator==(const JukeboxTrack&) const = default;
};

class FMODJukeboxPlayer : public JukeboxPlayer {
public:
    static const char* const kTrackIdFile;
    static const char* const kTrackIdFileType;
    static constexpr int32_t kTrackIdFileVersion = 1;
    static constexpr int kTrackNameBytes = 100;

    static constexpr int kPauseUpdates = 15;         // a new track starts 16 updates after the last ended
    static constexpr double kSkipHoldSeconds = 2.0;  // without pauses, a skip holds the position this long
    static constexpr float kSilentMusicVolume = 0.02f;
    static constexpr float kWonSpeakerLevel = 0.55f;
    static constexpr float kRankOrLostSpeakerLevel = 0.5f;
    static constexpr int kMixedSpeakers = 6;
    static constexpr float kDuckFactor = 0.4f;
    static constexpr float kRampMs = 1500.0f;  // front left, centre, front right, back left, back right, LFE

    explicit FMODJukeboxPlayer(AudioEngine* owner);
    ~FMODJukeboxPlayer() override;
    FMODJukeboxPlayer(const FMODJukeboxPlayer&) = delete;
    FMODJukeboxPlayer& operator=(const FMODJukeboxPlayer&) = delete;

    void init(std::string bankFile) override;
    void reservedHookA() override {}
    void release() override;
    bool selectPlaylist(std::string name, bool shuffle, int shuffleStart) override;
    void startPlaylist(bool pauseBetweenTracks, bool loopTracks) override;
    void setCurrentPlaylist(std::string name) override;
    void requestStop(bool immediate) override;
    void reservedHookB() override {}
    void reservedHookC(bool) override {}
    void playTrack(int trackIndex) override;
    void playPlaylist(bool useVolumeRequests) override;
    void reservedHookD(int32_t) override {}
    void stopTrack(bool immediate) override;
    void nextIndex() override;
    void skipToNextTrack() override;
    void previousIndex() override;
    void skipToPreviousTrack() override;
    void reservedHookE() override {}
    void reservedHookF() override {}
    void update(float elapsed) override;
    void setBaseVolume(float volume) override { base_volume_ = volume; }
    float getBaseVolume() override { return base_volume_; }
    void setVolumeRequestsActive(bool active) override { volume_requests_active_ = active; }
    bool getVolumeRequestsActive() override { return volume_requests_active_; }
    void setVolume(float volume) override;
    float getVolume() override;
    // A request x asks for base + (1 - base) x this frame.
    void addVolumeRequest(float volume) override { volume_requests_.push_back((1.0f - base_volume_) * volume); }
    void setForceDuck(bool duck) override { force_duck_ = duck; }
    void reservedHookG(int32_t) override {}
    int getCurrentTrackBpm() override;
    std::string getCurrentTrackName() override;
    bool isPlaylistActive() override { return playlist_active_; }
    bool isTrackPlaying() override;
    std::vector<JukeboxPlaylistEntry> getPlaylist(std::string name) override;
    bool loadMusicTracksFromXML(std::string text) override;
    bool loadMusicTracksFromFile(std::string path) override;
    void setPlaylist(std::string name, std::vector<JukeboxPlaylistEntry> entries, bool replace) override;

    bool isActive() const { return active_; }
    bool isReady() const { return ready_; }
    int getPosition() const { return position_; }
    const std::string& getCurrentPlaylistName() const { return current_playlist_; }
    const std::vector<JukeboxTrack>& getTracks() const { return tracks_; }
    FMOD::Sound* getBank() const { return shared_.bank.load(); }
    // True once the music bank has opened (the stream opens in the background).
    bool isBankOpen() const;

    // The track id file: read at init; written from the opened bank by the media tools.
    bool readMusicTrackIDFile();
    bool writeMusicTrackIDFile();
    // Refuses a cut file, a bad header and counts the bytes left cannot hold, leaving tracks empty.
    static bool parseMusicTrackIds(const uint8_t* data, uint32_t size, std::vector<JukeboxTrack>& tracks);
    static std::vector<uint8_t> writeMusicTrackIds(const std::vector<JukeboxTrack>& tracks);
    FMOD::Event* getCurrentEvent() const { return current_event_; }

    // What the event callback, on the sound library's side, shares with the player.
    struct Shared {
        std::atomic<FMOD::Sound*> bank{nullptr};
        std::atomic<int32_t> track_index{-1};
        std::atomic<bool> track_playing{false};
        std::atomic<bool> skip_pending{false};
        std::atomic<bool> create_failed{false};
        std::atomic<FMOD::Sound*> sub_sound{nullptr};
        // The track the player holds: one it let go, still fading out, ends without ending this one.
        std::atomic<FMOD::Event*> event{nullptr};
        void clear() {
            bank = nullptr;
            track_index = -1;
            track_playing = skip_pending = create_failed = false;
            sub_sound = nullptr;
            event = nullptr;
        }
    };

private:
    static FMOD_RESULT F_CALLBACK eventCallback(FMOD::Event* event, FMOD_EVENT_CALLBACKTYPE type, void* param1,
                                                void* param2, void* userdata);
    // True when the playlist was removed.
    bool validatePlaylist(const std::string& name);
    // True once the bank has opened. A bank that failed to open leaves the player idle (a
    // later init tries again).
    bool checkBankOpened();
    // The position, moved inside the current playlist when it lies outside.
    int32_t clampedPosition(size_t count);
    bool fetchTrackEvent();
    // Ends at once the track still fading out from before the current one, if any.
    void stopFadingTrack();
    // The won, rank and lost playlists have a speaker mix of their own; others get back the event's.
    void setSpeakerMix();
    void volumeStep();
    void duck(float volume);
    void ramp();
    const std::vector<JukeboxPlaylistEntry>* currentPlaylist() const;
    double nowSeconds() const;

    double ramp_start_ms_ = 0.0;
    float ramp_remaining_ms_ = 0.0f;
    float frame_ms_ = 0.0f;  // the elapsed time the last update was given
    bool ducked_ = false;
    bool force_duck_ = false;
    std::vector<JukeboxTrack> tracks_;
    bool tracks_read_ = false;
    std::string pending_music_tracks_;  // the project list's tracks, read with the track list
    FMOD::EventCategory* music_category_ = nullptr;
    FMOD::EventCategory* voice_over_category_ = nullptr;
    AudioEngine* owner_ = nullptr;
    FMOD::EventGroup* programmer_group_ = nullptr;
    FMOD::Event* current_event_ = nullptr;
    FMOD::Event* fading_event_ = nullptr;
    int32_t position_ = 0;
    bool playlist_active_ = false;
    bool stop_requested_ = false;
    bool stop_immediately_ = false;
    float base_volume_ = 1.0f;
    float target_volume_ = 1.0f;
    std::vector<float> volume_requests_;
    bool ready_ = false;
    bool active_ = false;
    bool volume_requests_active_ = false;
    bool shuffle_ = false;
    bool pause_between_tracks_ = true;
    bool loop_tracks_ = false;
    int32_t pause_counter_ = 0;
    std::map<std::string, std::vector<JukeboxPlaylistEntry>> playlists_;
    std::string current_playlist_;
    std::string previous_playlist_;
    double skip_time_ = 0.0;
    float own_event_volume_ = 1.0f;
    // Speaker levels of the track event as read at init, by FMOD_EVENTPROPERTY_SPEAKER_L + i.
    float saved_speaker_levels_[kMixedSpeakers] = {1, 1, 1, 1, 1, 1};
    Shared shared_;
};
}  // namespace sound
