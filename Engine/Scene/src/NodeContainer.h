// An event node that holds a whole sub-scene of nodes and connections, kept
// in its own record or in a scene file of its own. On request it merges the
// sub-scene into one of the event module's scenes (its entrance scene); when
// its own scene ends it takes those nodes out again. It has no ports and does
// nothing per frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Scene/AbstractEvent.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeScene.h"

class NodeContainer : public AbstractEvent {
public:
    static constexpr const char* kTypeName = "NodeContainer";
    static constexpr const char* kRecordName = "EVT_NCONT_ID";
    static constexpr int32_t kRecordVersion = 2;
    // Longer scene file paths than any media path are taken for damage.
    static constexpr uint32_t kMaxPathBytes = 1024;
    // Containers inside containers deeper than this are refused, so a crafted record cannot exhaust the stack.
    static constexpr int kMaxNestingDepth = 16;

    NodeContainer();
    // Takes a merged sub-scene out of its entrance scene first.
    ~NodeContainer() override;
    NodeContainer(const NodeContainer&) = delete;
    NodeContainer& operator=(const NodeContainer&) = delete;

    AbstractEventNode* createInstance() override { return new NodeContainer(); }
    void onReset() override {}
    void onStartFrameMove(SourceNodeInfo&, const ActuatorList&) override {}
    void onFrameMove(SourceNodeInfo&, float, const ActuatorList&) override {}
    void onEndFrameMove(SourceNodeInfo&, const ActuatorList&) override {}
    void getOutputNames(std::vector<std::string>&) override {}
    void getInputNames(std::vector<std::string>&) override {}
    bool isRemovedOnZeroLifetime() override { return false; }
    void onScenePrep() override {}
    // Gives the merged nodes back: they end and leave the entrance scene.
    void onSceneEnd() override;
    // With a path, the sub-scene goes to its file and the record holds an empty scene.
    bool onSerializeEvent(ByteWriter& writer) override;
    // Versions 1 (scene only) and 2 (path, then scene). Refused, logged: another identifier or byte order, another
    // version, a record cut short, a path longer than kMaxPathBytes or leaving the media, nesting deeper than
    // kMaxNestingDepth, a sub-scene that does not read, or a container whose sub-scene is merged.
    bool onDeserializeEvent(ByteReader& reader) override;

    // Reads the sub-scene from its file unless it is loaded already. False, logged, when the path leaves the media,
    // the file cannot be read or does not hold a scene, or the sub-scene is merged.
    bool loadScene();
    // Writes a loaded sub-scene to its file, big-endian; true at once without a path or when not loaded.
    bool saveScene();
    // Merges the sub-scene into the entrance scene, each node active as its initial-active flag says. A file that
    // does not load clears the path, and the sub-scene held in memory is merged instead. Refused, logged, while
    // the sub-scene is merged already and when the entrance scene is the container's own scene (its end would
    // take nodes out of the scene that is ending them). Callers pass false; true hands the nodes to the entrance
    // scene for good.
    void loadAndAddScene(bool takeOver);

    // The storage path of a scene file path: "media:/" followed by a name below the media storage; the path may
    // carry that prefix itself. Empty for an empty path and for one that would leave the media.
    static std::string sceneFileStoragePath(const std::string& path);

    const std::string& getSceneFilePath() const { return scene_file_path_; }
    void setSceneFilePath(const std::string& path) { scene_file_path_ = path; }
    EventNodeScene& getNodeContainer() { return node_container_; }
    const std::string& getSceneName() const { return node_container_.getSceneName(); }
    void setSceneName(const std::string& name) { node_container_.setSceneName(name); }
    EventModule::TriggerSceneState getEntranceScene() const { return entrance_scene_; }
    void setEntranceScene(EventModule::TriggerSceneState scene) { entrance_scene_ = scene; }
    bool getSceneLoaded() const { return scene_loaded_; }
    void setSceneLoaded(bool loaded) { scene_loaded_ = loaded; }
    // The sub-scene's nodes are in the entrance scene.
    bool isMerged() const { return node_container_.getSceneActive(); }

private:
    static EventNodeScene* moduleScene(EventModule::TriggerSceneState state);

    std::string scene_file_path_;
    EventNodeScene node_container_;
    EventModule::TriggerSceneState entrance_scene_ = EventModule::SCENE_GAMEPLAY;
    bool scene_loaded_ = false;
    // The scene the sub-scene went into, kept while merged: the entrance may be changed meanwhile.
    EventModule::TriggerSceneState merged_into_ = EventModule::SCENE_GAMEPLAY;
};
