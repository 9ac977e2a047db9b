// An event node that starts animations: when the node graph fires it, every
// animation component with its identifier on every instance of its asset
// file, in every registered asset scene, plays from time 0; when the event
// ends, those animations are held where they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Asset/AssetInstance.h"
#include "Kernel/ref_ptr.h"
#include "Scene/AbstractEvent.h"
#include "Korvane/components/AnimationComponentInstance.h"

class AssetAnimTrigger : public AbstractEvent {
public:
    static constexpr const char* kNodeName = "AssetAnimTrigger";
    static constexpr const char* kRecordName = "EVT_ASSET_TRIG_ID";
    static constexpr int32_t kRecordVersion = 2;
    // Longer names are taken for damage: no asset path comes near it.
    static constexpr size_t kMaxNameBytes = 1024;

    AssetAnimTrigger();
    ~AssetAnimTrigger() override = default;

    AbstractEventNode* createInstance() override { return new AssetAnimTrigger(); }
    void onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                       const RGBA_float& activeColour) override;
    void onReset() override {}
    void onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) override;
    void onEndFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void getOutputNames(std::vector<std::string>& names) override { names.push_back("AnimTrig"); }
    void getInputNames(std::vector<std::string>& names) override { names.push_back("Trigger"); }
    bool isRemovedOnZeroLifetime() override { return false; }
    bool onSerializeEvent(ByteWriter& writer) override;
    // A foreign record name, a bad byte-order word, a cut or oversized name is refused, logged, with the names
    // left as they were; another version reads what that version holds.
    bool onDeserializeEvent(ByteReader& reader) override;

    const std::string& getAssetFileName() const { return asset_file_name_; }
    void setAssetFileName(const std::string& name) { asset_file_name_ = name; }
    const std::string& getAnimIdentifier() const { return anim_identifier_; }
    void setAnimIdentifier(const std::string& identifier) { anim_identifier_ = identifier; }
    // The asset file name from version 1 on, the identifier from version 2 on.
    bool deserializeXV(ByteReader& reader, int32_t version);

    const std::vector<ref_ptr<AssetInstance>>& getInstanceList() const { return instances_; }
    // The animations the last start set playing. They are held, not just pointed at, so one whose instance was
    // released stays a valid (detached) object until the next start.
    const std::vector<ref_ptr<AnimationComponentInstance>>& getStartedAnimations() const { return started_; }

private:
    static bool readName(ByteReader& reader, std::string& out);

    std::string asset_file_name_;
    std::string anim_identifier_;
    std::vector<ref_ptr<AssetInstance>> instances_;
    std::vector<ref_ptr<AnimationComponentInstance>> started_;
};
