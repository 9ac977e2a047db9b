// Node types of the tests' own: an event and a trigger that count what the
// graph does to them and write a record of one number.
#pragma once

#include <string>
#include <vector>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Scene/AbstractEvent.h"
#include "Scene/AbstractTrigger.h"

// The counters are plain public members that tests read directly. onReset counts itself but clears
// nothing, so starts_, frames_ and ends_ keep running across resets.
class ProbeEvent : public AbstractEvent {
public:
    static constexpr const char* kRecordName = "EVT_PROBE_ID";

    ProbeEvent() : AbstractEvent("ProbeEvent") {}
    // Returns a blank node: payload_, the counters and order_ are not carried over. A subclass
    // must override this, or its instances come out as plain ProbeEvents.
    AbstractEventNode* createInstance() override { return new ProbeEvent(); }
    void onReset() override { ++resets_; }
    void onStartFrameMove(SourceNodeInfo& info, const ActuatorList&) override {
        ++starts_;
        last_kind_ = info.source_kind_;
    }
    void onFrameMove(SourceNodeInfo&, float, const ActuatorList&) override { ++frames_; }
    void onEndFrameMove(SourceNodeInfo&, const ActuatorList&) override { ++ends_; }
    // Probes given the same order_ list append to it in turn, which shows the order in which the
    // graph ends its nodes. With a null order_ the call leaves no trace.
    void onSceneEnd() override {
        if (order_) order_->push_back("node " + getName());
    }
    void getOutputNames(std::vector<std::string>& names) override { names.push_back("Out"); }
    void getInputNames(std::vector<std::string>& names) override { names.insert(names.end(), {"In0", "In1", "In2"}); }
    bool onSerializeEvent(ByteWriter& writer) override {
        writer.writeBufferValidate(kRecordName, 1);
        writer.writeInt(payload_);
        return true;
    }
    // Mirrors onSerializeEvent: header first, then the number. The && stops at a header that is
    // not valid, so payload_ then keeps its old value.
    bool onDeserializeEvent(ByteReader& reader) override {
        return reader.validateBuffer(kRecordName, 1) == HEADER_VALID && reader.readInt(payload_);
    }

    int32_t payload_ = 0;
    int starts_ = 0;
    int frames_ = 0;
    int ends_ = 0;
    int resets_ = 0;
    // -1 until the first start; afterwards the source kind of the latest one.
    int32_t last_kind_ = -1;
    // Borrowed from the test, which must keep the list alive until the scene has ended.
    std::vector<std::string>* order_ = nullptr;
};

// The scale is fixed: setScale drops its argument and getScale answers 2 on each axis. The matrix,
// in contrast, is stored and handed back.
class ProbeTrigger : public AbstractTrigger {
public:
    static constexpr const char* kRecordName = "TR_PROBE_ID";

    ProbeTrigger() : AbstractTrigger("ProbeTrigger") {}
    AbstractEventNode* createInstance() override { return new ProbeTrigger(); }
    Point3D getScale() override { return Point3D(2.0f, 2.0f, 2.0f); }
    void setScale(const Point3D&) override {}
    matrix_t getMatrix() override { return matrix_; }
    void setMatrix(const matrix_t& matrix) override { matrix_ = matrix; }
    void onRenderDebug(AbstractPrimitives*, const RGBA_float&, const RGBA_float&) override {}
    void onFrameMove(SourceNodeInfo&, float, const ActuatorList&) override { ++frames_; }
    void getOutputNames(std::vector<std::string>& names) override { names.push_back("Trigger"); }
    void getInputNames(std::vector<std::string>& names) override { names.push_back("ToggleActive"); }
    // Only the header is written, so a round trip through this record restores neither frames_ nor
    // the matrix.
    bool onSerializeTrigger(ByteWriter& writer) override {
        writer.writeBufferValidate(kRecordName, 1);
        return true;
    }
    bool onDeserializeTrigger(ByteReader& reader) override {
        return reader.validateBuffer(kRecordName, 1) == HEADER_VALID;
    }
    int getDefaultFlags() override { return kFlagActiveOnBegin; }
    bool containsActuator(TriggerActuatorHolder*) override { return false; }

    int frames_ = 0;
};
