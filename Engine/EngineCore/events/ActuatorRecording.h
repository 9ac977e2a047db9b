// Recording what actuators do while a recording node is active, and playing it back into them: the recording
// node, the node manager all recording nodes share (with its recorder manager), and the recorder of one actuator,
// whose samples are whatever the actuator writes for itself. Actuators that move write their pose and velocity
// through the sample helpers below.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "EngineCore/events/ObjectDataRecorderMngr.h"
#include "EngineCore/events/ObjectRecording.h"
#include "Scene/AbstractEvent.h"
#include "Scene/AbstractNodeManager.h"

class TriggerActuator;
class TriggerActuatorHolder;

// One sample of a moving actuator: its pose's sideways, upward, forward and translation rows and its linear
// velocity, fifteen floats in the writer's byte order.
namespace actuator_sample {
constexpr uint32_t kBytes = 60;
void write(ByteWriter& writer, const matrix_t& pose, const Point3D& velocity);
// False, the outputs as they were, for a cut sample or one holding a value that is not a number.
bool read(ByteReader& reader, matrix_t& pose, Point3D& velocity);
// The pose and velocity at the fraction t from the first reader's sample to the second's (the first alone for a
// single reader): positions, velocities and rows along the line, the rows then made upright and square again.
// False when a sample does not read.
bool blend(ByteReader* readers, int count, float t, matrix_t& pose, Point3D& velocity);
}  // namespace actuator_sample

// The recorder of one registered actuator, the one whose slot in the event module's list is its actuator id.
class ActuatorRecorder : public BinObjectRecorder {
public:
    static constexpr const char* kInterfaceId = "ActuatorRecorder";
    // The stored interval of about twelve samples a second.
    static constexpr float kSampleInterval = 0.083333f;

    ActuatorRecorder();
    ref_ptr<objectRecordingBase> createInstance() const override { return new ActuatorRecorder(); }
    ref_ptr<objectRecordingBase> clone() const override { return createInstance(); }

    // Also writes "Name" (the object id) and "ID" (the actuator id) into the description.
    void setActuator(int32_t actuatorId);
    int32_t getActuatorId() const { return actuator_id_; }
    // Null when the id names no slot of the event module's list.
    TriggerActuatorHolder* getActuatorHolder() const;

    // Nothing grabbed or pushed while the id names no slot.
    void grabSample(ByteWriter& writer) override;
    void pushSample(ByteReader* readers, int count, float t) override;

private:
    TriggerActuator* actuator() const;
    int32_t actuator_id_ = -1;
};

class RecActuatorNode;

// Shared by every recording node of the event module: samples the live recordings between scene begin and scene
// end, and releases them at both.
class RecActuatorNodeManager : public AbstractNodeManager, public ObjectDataRecorderMngr {
public:
    static constexpr const char* kTypeName = "RecActuatorNodeManager";
    static constexpr const char* kRecorderManagerName = "RecNodeManager";

    RecActuatorNodeManager();

    void updateManager(const float& frameTime, const std::vector<TriggerActuatorHolder*>& holders) override;
    void onScenePrep(const std::string&) override {}
    void onSceneBegin(const std::string& sceneName) override;
    void onSceneEnd(const std::string& sceneName) override;

    void addRecNode(RecActuatorNode* node) { nodes_.push_back(node); }
    const std::vector<RecActuatorNode*>& getRecNodes() const { return nodes_; }
    bool isSceneActive() const { return scene_active_; }

private:
    bool scene_active_ = false;
    std::vector<RecActuatorNode*> nodes_;
};

// A recording node. In toggle mode (record-all mode 0) each activation starts, or stops, the recording of the
// actuator that triggered it; in any other mode an activation records every registered actuator for the node's
// duration. A signal from the input node named "stop" ends the node.
class RecActuatorNode : public AbstractEvent {
public:
    static constexpr const char* kTypeName = "RecActuatorNode";
    static constexpr const char* kRecordName = "EVT_RECNODE_ID";
    static constexpr int32_t kRecordVersion = 1;
    static constexpr const char* kStopNodeName = "stop";

    struct Entry {
        int32_t actuator_id = -1;
        std::string object_id;
        double start_time = 0.0;
        ref_ptr<objectRecordingBase> recorder;
    };

    RecActuatorNode();

    AbstractEventNode* createInstance() override { return new RecActuatorNode(); }
    void onReset() override {}
    // The set-up: the entries emptied, the stop node found, every feeding trigger listening on channel 1, the
    // shared manager found or made.
    void onScenePrep() override;
    bool setInput(SourceNodeInfo& info, int input, float value, bool fromConnection) override;
    void onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void onFrameMove(SourceNodeInfo&, float, const ActuatorList&) override {}
    void onEndFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void getOutputNames(std::vector<std::string>&) override {}
    void getInputNames(std::vector<std::string>& names) override { names.push_back("Trigger"); }
    bool isRemovedOnZeroLifetime() override { return false; }
    bool onSerializeEvent(ByteWriter& writer) override;
    // Versions 1 (the duration) and 0 (none); refused, the node unchanged: another record, byte order or version,
    // a cut record, a duration that is not a number.
    bool onDeserializeEvent(ByteReader& reader) override;

    float getRecordAllMode() const { return record_all_; }
    void setRecordAllMode(float mode) { record_all_ = mode; }
    int32_t getStopNodeId() const { return stop_node_id_; }
    RecActuatorNodeManager* getManager() const { return manager_; }
    const std::vector<Entry>& getEntries() const { return entries_; }

    void recordAll();
    void playAll();
    void stopAll();
    void clearAllBuffers();
    void clearAll();
    bool isIdle() const;

private:
    void deactivate() { setActive(false, SourceNodeInfo()); }
    void startRecording(TriggerActuatorHolder* holder);
    static bool isRecordable(TriggerActuatorHolder* holder);

    RecActuatorNodeManager* manager_ = nullptr;
    std::vector<Entry> entries_;
    float record_all_ = 0.0f;
    int32_t stop_node_id_ = -1;
};
