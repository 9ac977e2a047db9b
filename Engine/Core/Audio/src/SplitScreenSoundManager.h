// The game's interface and voice-over sounds, one map for the whole game: the events
// of the groups that the project lists name, keyed by their lowercase names. Requests
// may come from any thread; they are queued and carried out by the next update on the
// frame thread under the audio lock. At most one voice-over plays at a time; waiting
// lines are chosen by priority.
#pragma once

#include <fmod_event.hpp>

#include <map>
#include <string>
#include <vector>

#include "Audio/SoundRequestRecord.h"
#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Kernel/ThreadSafePointerQueue.h"
#include "Kernel/ref_ptr.h"

namespace sound {
struct VoicOverDefinition {
    std::string name;
    uint8_t flag_a = 0, flag_b = 0, flag_c = 0;
    int32_t value_a = 0, value_b = 0, value_c = 0, value_d = 0;
    int32_t level_a = 128, level_b = 128;
    uint8_t flag_d = 0, flag_e = 0;
};

// Both pointers are plain and the struct has no destructor, so copying or erasing an entry neither
// stops nor releases anything in FMOD. A fresh entry has null pointers and index -1, which keeps
// it apart from a valid index 0.
struct SplitScreenSoundFX {
    FMOD::Event* event = nullptr;
    FMOD::EventGroup* group = nullptr;
    uint32_t mode = 0;
    int32_t index = -1;
    bool fades_music = false;
    float pitch = 0.0f;
};

class SplitScreenSoundManager {
public:
    // The value voice_over_priority_ holds before a line has been started.
    static constexpr int32_t kNoVoiceOverPriority = 256;
    // Successive "pick_up_orb" starts within this time rise in pitch by this step.
    static constexpr double kPickUpRampSeconds = 1.0;
    static constexpr float kPickUpPitchStep = 0.014f;

    // One queued request. The name is stored as a copy because the job is carried out after the
    // caller has returned, when the caller's string may be gone. kind_ is the only mark of the
    // derived type, so each subclass must pass its own constant, or a cast chosen by kind_ would
    // read fields the object does not have.
    class DeferredSFXJob : public Referenced {
    public:
        // The values run from START = 0 to START_VOICE_OVER = 5, with one subclass for each. A new
        // kind needs its own subclass and its own handling where jobs are carried out.
        enum Kind : int32_t { START = 0, START_3D, STOP, POSITION, SET_PARAMETER_AND_START, START_VOICE_OVER };
        DeferredSFXJob(int32_t kind, const std::string& name) : kind_(kind), name_(name) {}
        int32_t kind_;
        std::string name_;
    };
    class DeferredStartSFX : public DeferredSFXJob {
    public:
        // The order differs from startSFX, which takes pitch before fadeMusic. bool and float
        // convert silently, so arguments passed on in the wrong order still compile: a pitch of
        // 0.5 would arrive as fadeMusic = true, and fadeMusic = false as a pitch of 0.0.
        DeferredStartSFX(const std::string& name, bool newInstance, bool restart, bool fadeMusic, float pitch)
            : DeferredSFXJob(START, name),
              new_instance_(newInstance),
              restart_(restart),
              fade_music_(fadeMusic),
              pitch_(pitch) {}
        bool new_instance_, restart_, fade_music_;
        float pitch_;
    };
    class DeferredStartSFX3D : public DeferredSFXJob {
    public:
        DeferredStartSFX3D(const std::string& name, bool newInstance, bool restart, bool fadeMusic,
                           const Point3D& position, int32_t priority)
            : DeferredSFXJob(START_3D, name),
              new_instance_(newInstance),
              restart_(restart),
              fade_music_(fadeMusic),
              position_(position),
              priority_(priority) {}
        bool new_instance_, restart_, fade_music_;
        // A copy of the place at the time of the request; later movement of the source needs its
        // own POSITION job.
        Point3D position_;
        int32_t priority_;
    };
    class DeferredStopSFX : public DeferredSFXJob {
    public:
        DeferredStopSFX(const std::string& name, bool immediate) : DeferredSFXJob(STOP, name), immediate_(immediate) {}
        bool immediate_;
    };
    class DeferredPositionSFX : public DeferredSFXJob {
    public:
        DeferredPositionSFX(const std::string& name, const Point3D& position)
            : DeferredSFXJob(POSITION, name), position_(position) {}
        Point3D position_;
    };
    class DeferredSetParameterAndStartSFX : public DeferredSFXJob {
    public:
        DeferredSetParameterAndStartSFX(const std::string& name, const std::map<std::string, float>& values,
                                        bool newInstance, bool restart, bool fadeMusic)
            : DeferredSFXJob(SET_PARAMETER_AND_START, name),
              values_(values),
              new_instance_(newInstance),
              restart_(restart),
              fade_music_(fadeMusic) {}
        // The whole map travels in the job, so the values and the start stay together. As separate
        // requests, jobs from other threads could come between them.
        std::map<std::string, float> values_;
        bool new_instance_, restart_, fade_music_;
    };
    // This job lives in two forms: counted by reference in jobs_, and by value in
    // pending_voice_overs_. The second is why it has its own copy constructor and assignment.
    class DeferredStartVoiceOver : public DeferredSFXJob {
    public:
        // Priority and pitch stand in other places than in startVoiceOver, and all the types here
        // except the name convert into one another, so check each position when passing arguments
        // on.
        DeferredStartVoiceOver(const std::string& name, bool newInstance, bool restart, bool fadeMusic, float pitch,
                               int32_t priority, bool dropOnEqual, bool interruptOnEqual)
            : DeferredSFXJob(START_VOICE_OVER, name),
              new_instance_(newInstance),
              restart_(restart),
              fade_music_(fadeMusic),
              pitch_(pitch),
              priority_(priority),
              drop_on_equal_(dropOnEqual),
              interrupt_on_equal_(interruptOnEqual) {}
        // Builds the base from kind and name instead of copying it, so the copy begins with its
        // own reference count. A field added to the class must be listed here too: the members
        // have no default values, and one left out would be indeterminate.
        DeferredStartVoiceOver(const DeferredStartVoiceOver& other)
            : DeferredSFXJob(other.kind_, other.name_),
              new_instance_(other.new_instance_),
              restart_(other.restart_),
              fade_music_(other.fade_music_),
              pitch_(other.pitch_),
              priority_(other.priority_),
              drop_on_equal_(other.drop_on_equal_),
              interrupt_on_equal_(other.interrupt_on_equal_) {}
        // Copies the request, never the reference count.
        DeferredStartVoiceOver& operator=(const DeferredStartVoiceOver& other) {
            // The vector of waiting lines assigns elements to close the gap when one is erased
            // from the middle. A field left out here would keep the value of the line that stood
            // in that slot before.
            kind_ = other.kind_;
            name_ = other.name_;
            new_instance_ = other.new_instance_;
            restart_ = other.restart_;
            fade_music_ = other.fade_music_;
            pitch_ = other.pitch_;
            priority_ = other.priority_;
            drop_on_equal_ = other.drop_on_equal_;
            interrupt_on_equal_ = other.interrupt_on_equal_;
            return *this;
        }
        bool new_instance_, restart_, fade_music_;
        float pitch_;
        int32_t priority_;
        bool drop_on_equal_, interrupt_on_equal_;
    };

    SplitScreenSoundManager() = default;
    ~SplitScreenSoundManager() = default;
    // A copy would share the raw event and group pointers, and two managers would then drive the
    // same sounds.
    SplitScreenSoundManager(const SplitScreenSoundManager&) = delete;
    SplitScreenSoundManager& operator=(const SplitScreenSoundManager&) = delete;

    void init(bool withSoundPacks);
    void createSplitScreenSoundEffectsMap();
    bool createSoundFXMap(const std::string& group);
    void addSoundGroupToFXMap(const std::string& group);
    // Forgets the entries only. groups_, the waiting lines and voice_over_event_ keep their
    // values, and pointers or references into the map are invalid afterwards.
    void deleteSplitScreenSoundManagerMap() { sound_map_.clear(); }
    void freeSplitScreenSoundManagerGroups();
    uint32_t getFMODEventState(const std::string& name);
    std::map<std::string, int> getParameterNames(const std::string& name);
    bool getIsPlaying(std::vector<std::string>& names);
    void setParameter(const std::string& name, const std::string& parameter, float value);
    void keyOffSFX(const std::string& name, const std::string& parameter);
    void setPitchExternally(const std::string& name, float pitch, FMOD_EVENT_PITCHUNITS units);
    void setCutSceneBikeEngineBaseGroupName(const std::string& name) { cut_scene_group_ = name; }
    // Hands out the member itself, so a caller can change the name through it, and a kept
    // reference sees later changes.
    std::string& getCutSceneBikeEngineBaseGroupName() { return cut_scene_group_; }
    // Reads a different flag from the one requestMusicFade raises, so a request alone does not
    // change this answer.
    bool getFadeOutMusic() const { return fade_out_music_; }

    // Requests from any thread.
    void startSFX(const std::string& name, bool newInstance, bool restart, float pitch, bool fadeMusic);
    void startSFX3D(const std::string& name, bool newInstance, bool restart, const Point3D& position, int priority,
                    float pitch, bool fadeMusic);
    void stopSFX(const std::string& name, bool immediate);
    void setPosition(const std::string& name, const Point3D& position);
    void setParameterAndStartSFX(const std::string& name, bool newInstance, bool restart,
                                 const std::map<std::string, float>& values, bool fadeMusic);
    void startVoiceOver(const std::string& name, int priority, bool newInstance, bool restart, bool dropOnEqual,
                        bool interruptOnEqual, float pitch, bool fadeMusic, VoicOverDefinition definition);

    // Frame-thread operations carried out at once.
    void setParameterAndStartSFX3D(const std::string& name, bool newInstance, bool restart, const Point3D& position,
                                   const std::string& parameter, float value, bool fadeMusic);
    void stopVoiceOver(bool immediate);
    // Drops the waiting lines only. The line now playing goes on, and voice-over requests still in
    // jobs_ are untouched.
    void clearVoiceOver() { pending_voice_overs_.clear(); }
    void update();

    std::map<std::string, SplitScreenSoundFX>& getSoundMap() { return sound_map_; }
    const std::vector<std::string>& getGroups() const { return groups_; }
    // Null until a voice-over has been set. A non-null event need not be sounding;
    // isVoiceOverPlaying answers that.
    FMOD::Event* getCurrentVoiceOver() const { return voice_over_event_; }
    // A voice-over line is sounding now.
    bool isVoiceOverPlaying() const;
    // Leaves out voice-overs that are still in jobs_.
    size_t getPendingVoiceOverCount() const { return pending_voice_overs_.size(); }
    // Other threads may add jobs at any time, so the number can be out of date as soon as it is
    // returned.
    unsigned getQueuedJobCount() { return jobs_.size(); }
    float getPickUpPitch() const { return pick_up_pitch_; }
    // The requests of the calls above, as they were made (flags as 0 and 1); off by default.
    SoundRequestRecord& getRequestRecord() { return request_record_; }

private:
    static std::vector<std::string> addDLCSplitScreenSoundManagerGroups();
    void getSplitScreenSoundManagerSoundGroups(std::vector<std::string>& paths);
    void addGroupEvents(const std::string& group, bool cacheEvents, const char* caller);
    SplitScreenSoundFX* find(const std::string& name);
    FMOD::Event* chooseEvent(SplitScreenSoundFX& entry, bool newInstance, const char* caller);
    // Only ever raises the flag. With several sounds, one that asks is enough: true followed by
    // false leaves it true.
    void requestMusicFade(bool fade) {
        if (fade) fade_music_requested_ = true;
    }
    // Here pitch stands before restart, unlike in startSFX. Swapped arguments would compile, with
    // restart = true becoming a pitch of 1.0.
    void startSFXDef(const std::string& name, bool newInstance, float pitch, bool restart, bool fadeMusic);
    void startSFX3DDef(const std::string& name, bool newInstance, float pitch, bool restart, bool fadeMusic,
                       const Point3D& position, int32_t priority);
    void stopSFXDef(const std::string& name, bool immediate);
    void setPositionDef(const std::string& name, const Point3D& position);
    void setParameterAndStartSFXDef(const std::string& name, bool newInstance, bool restart,
                                    const std::map<std::string, float>& values, bool fadeMusic);
    void startVoiceOverDef(const std::string& name, int32_t priority, bool newInstance, bool restart, float pitch,
                           bool fadeMusic);
    void executeVoiceOver();
    // Stores a copy, so the waiting line does not depend on the life of the queued job. Adding may
    // move the vector's storage, so hold no reference to an element across this call.
    void addVoiceOver(const DeferredStartVoiceOver& job) { pending_voice_overs_.push_back(job); }
    void setPitch(FMOD::Event* event, float step);
    void resetPitch(FMOD::Event* event);

    // Adding an entry leaves the addresses of the others unchanged; erasing or clearing ends them.
    std::map<std::string, SplitScreenSoundFX> sound_map_;
    std::vector<std::string> groups_;
    double last_pick_up_time_ = 0.0;
    float pick_up_pitch_ = 0.0f;
    bool fade_out_music_ = false;
    bool fade_music_requested_ = false;
    std::string cut_scene_group_;
    // The ref_ptr keeps a job alive between the requesting thread and the frame thread.
    ThreadSafePointerQueue<ref_ptr<DeferredSFXJob>> jobs_;
    int32_t voice_over_priority_ = kNoVoiceOverPriority;
    // A plain pointer kept apart from sound_map_, so clearing the map does not reset it.
    FMOD::Event* voice_over_event_ = nullptr;
    std::vector<DeferredStartVoiceOver> pending_voice_overs_;
    SoundRequestRecord request_record_;
};
}  // namespace sound
