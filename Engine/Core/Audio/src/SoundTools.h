// What the audio library offers the code above it for sound events: event groups, events and their parameters,
// event definitions, categories, volumes and fades, the sound clock, and the audio lock every call is made under.
// The event-system back end implements it; users ask `SoundTools::instance()` and never name the back end.
#pragma once

#include <fmod_event.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "Audio/TriggerSoundBehavior.h"
#include "Audio/fmodex/FMOD_EventDefinition.h"
#include "Kernel/Point3D.h"

namespace sound {

class SoundTools {
public:
    // Makes the back end (replacing one made before) and lets it go; tools and tests that run sound alone.
    static void createInstance();
    static void deleteInstance();
    static bool hasInstance();
    // Only while hasInstance().
    static SoundTools& instance();
    // An editor loads no default projects and keeps the settings it was given.
    static void setIsEditor(bool editor);
    static bool getIsEditor();

    // The audio lock: recursive, process-wide, usable with or without an instance.
    static void lock();
    static bool tryLock();
    static void unlock();
    static uint32_t getLockOwner();
    static int getLockDepth();

    // The one clock every sound time is given on: the mix's, the performance counter's where no sound runs.
    static double soundSeconds();
    static bool isValidEvent(FMOD::Event* event);
    static bool checkLastStringPosition(const std::string& text, const char& c);

    // Start-up, the frame clock, projects, groups, events and their parameters, definitions, categories and
    // volumes, diagnostics; in the back end's order, where each is described.
    virtual bool init(bool loadDefaultProjects) = 0;
    virtual bool getFMODIsInitialized() const = 0;
    virtual FMOD::EventSystem* getEventSystem() const = 0;
    virtual float getFrameTimeMs() const = 0;
    virtual double getFrameNowMs() const = 0;
    virtual void updateEventSystem() = 0;
    virtual int loadFMODEventProject(std::string& path, std::string& name, bool addMediaPrefix) = 0;
    virtual int releaseFMODEventProject(std::string& name) = 0;
    virtual FMOD::EventGroup* getSingleEventGroup(const std::string& path, bool cacheevents,
                                                  const std::string& callerTag, bool unused = false) = 0;
    virtual int getNumEvents(const std::string& path) = 0;
    virtual void getSoundEventNames(std::vector<std::string>& names, const std::string& groupPath) = 0;
    virtual int loadSampleData(const std::string& path, bool withSubGroups, bool byEventIds) = 0;
    virtual int freeSoundGroup(const std::string& path, bool waitUntilReady) = 0;
    virtual void unloadEventGroups(std::vector<std::string>& paths, bool waitUntilReady) = 0;
    virtual std::vector<std::string> getUnloadEventGroups() const = 0;
    virtual FMOD::Event* getSingleEvent(FMOD::EventGroup* group, const std::string& eventName, unsigned mode,
                                        const std::string& callerTag, bool unused = false) = 0;
    virtual FMOD::Event* getSingleEventByIndex(FMOD::EventGroup* group, int index, unsigned mode,
                                               const std::string& callerTag, bool unused = false) = 0;
    virtual FMOD::EventParameter* getSingleParameter(FMOD::Event* event, const std::string& name,
                                                     bool unused = false) = 0;
    virtual FMOD::EventParameter* getSingleParameterByIndex(FMOD::Event* event, int index, bool unused = false) = 0;
    virtual void setSingleParameter(FMOD::Event* event, const std::string& name, float value) = 0;
    virtual void keyOff(FMOD::Event* event, const std::string& parameterName) = 0;
    virtual void setEventPropertyForSingleEvent(FMOD::Event* event, int property, float value) = 0;
    virtual void setEvent3DPositionAndVelocityZero(FMOD::Event* event, const Point3D& position) = 0;
    virtual void setEvent3DPositionAndVelocity(FMOD::Event* event, const Point3D& position,
                                               const Point3D& velocity) = 0;
    virtual Point3D calculateVelocity(const Point3D& position, const Point3D& lastPosition) = 0;
    virtual void startSingleFmod3DEvent(const std::string& groupPath, const std::string& eventName, float unused,
                                        const Point3D& position, unsigned mode) = 0;
    virtual void getEventByIndexStealEventIfQuietest(FMOD::EventGroup* group, int index, const Point3D& position,
                                                     FMOD::Event* current, StealEvent& out, unsigned mode) = 0;
    virtual void getEventByNameStealEventIfQuietest(FMOD::EventGroup* group, const std::string& eventName,
                                                    const Point3D& position, FMOD::Event* current, StealEvent& out,
                                                    unsigned mode) = 0;
    virtual TriggerSoundBehaviorFactory& getTriggerSoundBehaviorFactory() = 0;
    virtual void clearSoundBehaviors() = 0;
    virtual void getFMODEventDefinition(FMOD_EventDefinition& def, const std::string& groupPath,
                                        const std::string& eventName, bool readParameters, const std::string& callerTag,
                                        const std::string& category, unsigned mode) = 0;
    virtual void getFMODEventDefinitionInfoOnly(const std::string& groupPath, const std::string& eventName,
                                                bool readParameters, FMOD_EventDefinition& def,
                                                const std::string& category) = 0;
    virtual FMOD_EVENT_INFO getFMODEventInfo(FMOD::Event* event) = 0;
    virtual int getWavebankTypeByEventName(const std::string& groupPath, const std::string& eventName,
                                           unsigned mode) = 0;
    virtual unsigned getEventState(FMOD::Event* event) const = 0;
    virtual std::string getEventName(FMOD::Event* event) const = 0;
    virtual std::string getEventNameByGroupAndIndex(const std::string& groupPath, int index) = 0;
    virtual int getEventIndexByGroupHandle(FMOD::EventGroup* group, const std::string& eventName) = 0;
    virtual void setMasterVolume(int level) = 0;
    virtual void setSFXVolume(float volume) = 0;
    virtual float getSFXVolume(bool raw) const = 0;
    virtual void setMusicVolume(float volume) = 0;
    virtual float getMusicVolume(bool raw) const = 0;
    virtual void setPauseSoundFX(bool pauseEffects, bool pauseMusic) = 0;
    virtual void stopAllEventsInEventCategory(const std::string& name) = 0;
    virtual FMOD::EventCategory* getFMODEventCategory(const std::string& name) const = 0;
    virtual void startFadeInCategory(const std::string& category, float step, double delayMs) = 0;
    virtual FMOD::DSP* getDSPEffectAndAddToChannelGroup(FMOD_DSP_TYPE type, std::string& categoryPath, bool bypass) = 0;
    virtual float checkSoundMemory(bool unused = false) = 0;
    virtual void addEntryToTempVector(const std::string& group, const std::string& event, const std::string& file,
                                      const std::string& cause, int result) = 0;
    virtual std::vector<std::string>& getTempVector() = 0;
    virtual bool writeInvalidEventsFile() const = 0;
    virtual unsigned int getDefaultStreamBufferTimeunit() const = 0;
    virtual bool getStreamFromUpdate() const = 0;
    virtual bool getUseVolumeShortcutKeys() const = 0;
    virtual int& getMasterVolume() = 0;
    virtual float& getAverageFPS() = 0;

protected:
    SoundTools() = default;
    ~SoundTools() = default;
    SoundTools(const SoundTools&) = delete;
    SoundTools& operator=(const SoundTools&) = delete;
};

// Holds the audio lock for a scope.
class SoundToolsLockScope {
public:
    SoundToolsLockScope() { SoundTools::lock(); }
    ~SoundToolsLockScope() { SoundTools::unlock(); }
    SoundToolsLockScope(const SoundToolsLockScope&) = delete;
    SoundToolsLockScope& operator=(const SoundToolsLockScope&) = delete;
};

}  // namespace sound
