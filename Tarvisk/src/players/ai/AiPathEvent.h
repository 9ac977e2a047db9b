// An event node that opens and closes AI paths by name: started, it
// announces its lists through a path event message; ended while still
// active (its lifetime ran out), it announces the reverse.
#pragma once

#include <string>
#include <vector>

#include "Scene/AbstractEvent.h"

class AiPathEvent : public AbstractEvent {
public:
    static constexpr const char* kTypeName = "AiPathEvent";
    static constexpr const char* kRecordIdentifier = "EVT_AI_PATH_ID";
    static constexpr int32_t kRecordVersion = 1;

    AiPathEvent();
    AiPathEvent& operator=(const AiPathEvent& other);

    const std::vector<std::string>& getOpenPaths() const { return open_paths_; }
    void setOpenPaths(const std::vector<std::string>& paths) { open_paths_ = paths; }
    const std::vector<std::string>& getClosedPaths() const { return closed_paths_; }
    void setClosedPaths(const std::vector<std::string>& paths) { closed_paths_ = paths; }

    AbstractEventNode* createInstance() override { return new AiPathEvent(); }
    void onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                       const RGBA_float& activeColour) override;
    void onReset() override {}
    void onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void onFrameMove(SourceNodeInfo&, float, const ActuatorList&) override {}
    void onEndFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void getOutputNames(std::vector<std::string>& names) override { names.clear(); }
    void getInputNames(std::vector<std::string>& names) override { names.assign(1, "Trigger"); }
    bool isRemovedOnZeroLifetime() override { return false; }
    bool onSerializeEvent(ByteWriter& writer) override;
    // False, with both lists as they were, for another identifier, byte order
    // or version, or a record whose counts its bytes cannot hold.
    bool onDeserializeEvent(ByteReader& reader) override;

private:
    bool deserializeV1(ByteReader& reader);
    // Posted for the next dispatch of the engine's messages.
    void post(const std::vector<std::string>& closed, const std::vector<std::string>& open);

    std::vector<std::string> open_paths_;
    std::vector<std::string> closed_paths_;
};
