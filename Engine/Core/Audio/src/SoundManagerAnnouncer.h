// The race announcer. All lines of one language are sub-sounds of one sound bank
// opened as a stream; an announcement name maps to the sub-sounds that may be spoken
// for it. A line is handed to the "announcer" event as its programmer sound, and while
// it plays (or a voice-over line) the "sfx" and "engine" categories are lowered to half of the effect volume.
// Requests may come from any thread and are carried out by the next update.
#pragma once

#include <fmod_event.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Kernel/Referenced.h"
#include "Kernel/ThreadSafePointerQueue.h"
#include "Kernel/ref_ptr.h"

namespace sound {
class SoundManagerAnnouncer {
public:
    using AnnouncementMap = std::map<std::string, std::vector<int32_t>>;

    static const char* const kIdFileType;
    static constexpr int32_t kIdFileVersion = 1;
    static constexpr float kDuckFadeMs = 1200.0f;
    // How fast the effects and engines go down under a voice-over line (they come back over kDuckFadeMs).
    static constexpr float kVoiceOverDuckFadeMs = 250.0f;
    static constexpr float kDuckFactor = 0.5f;
    static constexpr float kSilentVoiceOverVolume = 0.01f;

    class DeferredSFXJob : public Referenced {
    public:
        enum Kind : int32_t { START = 0, STOP = 1 };
        explicit DeferredSFXJob(int32_t kind) : kind_(kind) {}
        int32_t kind_;
    };
    class DeferredStartAnnouncement : public DeferredSFXJob {
    public:
        DeferredStartAnnouncement(const std::string& name, bool sequential)
            : DeferredSFXJob(START), name_(name), sequential_(sequential) {}
        std::string name_;
        bool sequential_;
    };
    class DeferredStopAnnouncement : public DeferredSFXJob {
    public:
        DeferredStopAnnouncement(const std::string& name, bool immediate)
            : DeferredSFXJob(STOP), name_(name), immediate_(immediate) {}
        std::string name_;
        bool immediate_;
    };

    // Shared with the event callback, which runs on the sound library's thread.
    struct AnnouncerStreamInfo {
        std::atomic<FMOD::Sound*> stream{nullptr};
        std::atomic<int32_t> index{-1};
        std::atomic<bool> playing{false};
    };

    SoundManagerAnnouncer();
    ~SoundManagerAnnouncer();
    SoundManagerAnnouncer(const SoundManagerAnnouncer&) = delete;
    SoundManagerAnnouncer& operator=(const SoundManagerAnnouncer&) = delete;

    void init();
    void shutdown();
    void update();
    void startAnnouncement(const std::string& name, bool sequential);
    void stopAnnouncement(const std::string& name, bool immediate);
    void stopAnnouncementDef(const std::string& name, bool immediate);
    static bool isAnnouncementPlaying();
    void loadVODatabase(const std::string& xml);
    void loadVODatabaseFile(const std::string& path);

    bool loadAnnouncementIds();
    bool createAnnouncementIdFile();
    void addSubSoundToAnnouncementsSet0(const std::string& name, int32_t index);
    void addSubSoundToAnnouncementsSet1(const std::string& name, int32_t index);
    // Reads an announcement id file; refuses a cut file, a bad header and counts the
    // bytes left cannot hold, leaving the outputs empty.
    static bool parseAnnouncementIds(const uint8_t* data, uint32_t size, AnnouncementMap& map, int32_t& subSoundCount);
    static std::vector<uint8_t> writeAnnouncementIds(const AnnouncementMap& map, int32_t subSoundCount);

    const AnnouncementMap& getAnnouncements() const { return announcements_; }
    AnnouncementMap& getDecks() { return decks_; }
    int32_t getNumSubSounds() const { return num_sub_sounds_; }
    void setNumSubSounds(int32_t count) { num_sub_sounds_ = count; }
    void setAnnouncements(const AnnouncementMap& map) { announcements_ = map; }
    bool isEnabled() const { return enabled_; }
    bool isInitialised() const { return initialised_; }
    bool isDucked() const { return ducked_; }
    // A line of the game's voice-overs (the split-screen manager's) is being spoken: the effects and engines
    // are lowered under it as under an announcement. Told each frame before the update.
    void setVoiceOverSpeaking(bool speaking) { voice_over_speaking_ = speaking; }
    const std::string& getBankFileName() const { return bank_file_name_; }
    int32_t getNamingTableSet() const { return naming_table_set_; }
    void setNamingTableSet(int32_t set) { naming_table_set_ = set; }
    void setBankStream(FMOD::Sound* stream) { stream_info_.stream = stream; }
    FMOD::Event* getCurrentEvent() const { return event_; }
    void setCurrentEvent(FMOD::Event* event) { event_ = event; }
    int32_t getChosenIndex() const { return stream_info_.index; }
    bool pickRandomSubSound(const std::string& name);
    bool pickNextSubSound(const std::string& name);
    static AnnouncerStreamInfo& streamInfo() { return stream_info_; }
    // The sub-sound last handed to the announcer event; tools and tests may name one.
    static FMOD::Sound* getCurrentSubSound() { return current_sub_sound_.load(); }
    static void setCurrentSubSound(FMOD::Sound* sound) { current_sub_sound_ = sound; }

private:
    void startAnnouncementDef(const std::string& name, bool sequential);
    void duckCategories();
    void restoreCategories();
    // The playing line stopped and released, with the bank it streams from.
    void stopPlayback();
    void releaseBank();
    static FMOD_RESULT F_CALLBACK announcerEventCallback(FMOD::Event* event, FMOD_EVENT_CALLBACKTYPE type, void* param1,
                                                         void* param2, void* userdata);

    AnnouncementMap announcements_;
    AnnouncementMap decks_;
    bool enabled_ = true;
    bool initialised_ = false;
    FMOD::Event* event_ = nullptr;
    int32_t num_sub_sounds_ = 0;
    FMOD::EventGroup* group_ = nullptr;
    std::string bank_file_name_;
    int32_t naming_table_set_ = -1;
    ThreadSafePointerQueue<ref_ptr<DeferredSFXJob>> start_jobs_;
    ThreadSafePointerQueue<ref_ptr<DeferredSFXJob>> stop_jobs_;
    bool ducked_ = false;
    bool voice_over_speaking_ = false;
    bool lowering_ = false;
    double fade_start_ms_ = 0.0;
    float fade_remaining_ms_ = 0.0f;

    static AnnouncerStreamInfo stream_info_;
    static std::atomic<FMOD::Sound*> current_sub_sound_;
};
}  // namespace sound
