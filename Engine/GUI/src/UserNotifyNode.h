// An event node that carries a notification for the player: a title, a text
// and how long it stays. Triggered, it stays active for its display time when
// a HUD screen to show it has been set, and ends at once otherwise; the HUD
// reads the title and the text through the accessors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Scene/AbstractEvent.h"

class ScaleformHUD;

class UserNotifyNode : public AbstractEvent {
public:
    static constexpr const char* kTypeName = "UserNotifyNode";
    static constexpr const char* kRecordIdentifier = "EVT_NOTIFY_ID";
    static constexpr int32_t kRecordVersion = 1;
    static constexpr float kDefaultDisplayTime = 10.0f;
    static constexpr const char* kDefaultTitle = "EMPTY TITLE";
    static constexpr const char* kDefaultMessage = "EMPTY MESSAGE";
    // A record asking for more than this is not believed: no notification stays up for an hour.
    static constexpr float kMaxDisplayTime = 3600.0f;
    // Longer texts than this are refused; a notification is a line or two on the screen.
    static constexpr size_t kMaxTextBytes = 1024;

    UserNotifyNode();

    const std::string& getTitle() const { return title_; }
    // Texts are kept to the cap (at a character's start) and end at an inner NUL, so every node writes a
    // record that reads back.
    void setTitle(const std::string& title) { title_ = capText(title); }
    const std::string& getMessage() const { return message_; }
    void setMessage(const std::string& message) { message_ = capText(message); }
    float& getDisplayTime() { return display_time_; }
    void setDisplayTime(const float& seconds) { display_time_ = seconds; }
    ScaleformHUD* getMessageHUD() const { return message_hud_; }
    void setMessageHUD(ScaleformHUD* hud) { message_hud_ = hud; }

    AbstractEventNode* createInstance() override { return new UserNotifyNode(); }
    void onReset() override {}
    void onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void onFrameMove(SourceNodeInfo&, float, const ActuatorList&) override {}
    void onEndFrameMove(SourceNodeInfo&, const ActuatorList&) override {}
    void getOutputNames(std::vector<std::string>& names) override { (void)names; }
    void getInputNames(std::vector<std::string>& names) override { names.push_back("Trigger"); }
    bool onSerializeEvent(ByteWriter& writer) override;
    // False, logged, with every field as it was, for another identifier, byte order or version, a record cut
    // short (a text without its end), a display time that is no number, below 0 or above the cap, or a text
    // over the cap.
    bool onDeserializeEvent(ByteReader& reader) override;

    static std::string capText(const std::string& text);
    // The display time as it is stored and used: a time that is no number counts as 0, and it is held
    // between 0 and the cap.
    static float usableDisplayTime(float seconds);

private:
    // The fields of version 1, read into the out values; false when the record does not hold them whole.
    bool deserializeV1(ByteReader& reader, float& displayTime, std::string& message, std::string& title);

    float display_time_ = kDefaultDisplayTime;
    std::string title_ = kDefaultTitle;
    std::string message_ = kDefaultMessage;
    ScaleformHUD* message_hud_ = nullptr;
};
