// The sound process of a streamed sound: settings that are stored and read back only; it plays nothing.
#pragma once

#include <map>
#include <string>

#include "EngineCore/events/AbstractSoundProcess.h"

class StreamedSoundEventProcess : public AbstractSoundProcess {
public:
    // More map entries than this in a record is refused.
    static constexpr uint32_t kMaxEntries = 4096;

    explicit StreamedSoundEventProcess(SoundEvent* owner);
    ~StreamedSoundEventProcess() override = default;

    bool serialize(ByteWriter& writer) override;
    bool deserialize(ByteReader& reader, const int& version) override;
    void updateEvent(SourceNodeInfo&, float, const std::vector<TriggerActuatorHolder*>&, bool) override {}
    void initEvent() override {}
    void deinitEvent() override {}
    void freeEvent() override {}
    void onRenderDebug(AbstractPrimitives*, const RGBA_float&, const RGBA_float&) override {}
    void onStartFrameMove() override {}
    void onEndFrameMove() override {}
    void onSelect() override {}
    void onDeselect() override {}
    void fadeOut(float&, float) override {}
    void fadeIn(float&, float) override {}

    // The format index of a power-of-two setting: 1 0, 2 1, 4 2, 16 4, 256 5, 512 6, 1024 7, 0x10000 8,
    // 0x20000 9, 0x40000 10, 0x80000 11, 0x100000 12, 0x10000000 13, anything else 3.
    static int32_t formatIndexOf(uint32_t setting);

    bool flag_a_ = false;
    int32_t value_a_ = 1;
    int32_t value_b_ = 1;
    int32_t value_c_ = 0;
    int32_t init_flags_ = 0;
    int32_t format_index_ = 3;
    std::string name_ = "NONE";
    float radius_ = 0.0f;
    std::map<std::string, int32_t> entries_;
    std::string text_a_;
    std::string text_b_;
    int32_t value_d_ = 30;
};
