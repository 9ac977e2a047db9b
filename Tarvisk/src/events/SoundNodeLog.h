// Logs what the race's sound nodes do, for holding a run's mix against it:
// each sound, reverb, lowpass and music node of the level's scene as it
// starts and stops, the music as a track of its playlist starts playing,
// and each recording of a recording node as it starts and stops. A stopped
// recording is handed to its manager to be written to the dump folder, and
// logged once its file is there. Every line gives the engine's frame and the
// time of the performance counter, on which the mix's start is logged too.
// Nodes are looked up afresh each update and known by their scene and id
// (a container's scene numbers its nodes from 0 too), so none is held past
// its scene.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "EngineCore/events/ObjectRecording.h"
#include "Scene/AbstractNodeManager.h"

class EventNodeScene;

class SoundNodeLog : public AbstractNodeManager {
public:
    static constexpr const char* kTypeName = "SoundNodeLog";
    static constexpr const char* kLogPrefix = "SoundNodes: ";
    // Under the user data, where the race's recordings are written.
    static constexpr const char* kDumpFolder = "DATA_DUMP/";

    SoundNodeLog() : AbstractNodeManager(kTypeName) {}

    void updateManager(const float& frameTime, const std::vector<TriggerActuatorHolder*>& holders) override;
    void onSceneBegin(const std::string& sceneName) override;
    void onSceneEnd(const std::string& sceneName) override;
    bool usePhysicUpdate() override { return false; }

    // The actuator of the car a person drives, named in the recordings' lines; -1: none.
    void setPlayerActuatorId(int32_t id) { player_actuator_ = id; }
    // Where the recordings are written (default: the user data's dump folder).
    void setDumpPath(const std::string& path) { dump_path_ = path; }
    const std::string& getDumpPath() const { return dump_path_; }

    // One step over a scene: the nodes, the music and the recordings compared with the last step.
    void observe(const EventNodeScene& scene);

private:
    void observeNodes(const EventNodeScene& scene);
    void say(const std::string& what) const;

    bool running_ = false;
    int32_t player_actuator_ = -1;
    std::string dump_path_;
    bool music_playing_ = false;
    std::map<std::pair<const EventNodeScene*, int32_t>, bool> active_;
    std::map<std::string, objectRecordingBase::RecorderStatus> recordings_;
};
