// Shown when the local player's race is over: the results movie over a
// finish camera that visits spots behind the turrets, the end-of-race music,
// the finishing-place voice-over and the player's save. It pops itself on A
// or a mouse-button release, or when the return to the lobby is less than
// 10 s away, handing its options back to the racing state.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Tarvisk/gamestates/EventMovies.h"
#include "Tarvisk/gamestates/EventState.h"

class EventFinishedCamera;

class EventFinishedState : public EventState {
public:
    static constexpr const char* kName = "EventFinishedState";
    static constexpr double kLeaveBeforeLobby = 10.0;

    explicit EventFinishedState(KestruneGameScene* scene, ref_ptr<RaceEndMovie> results = ref_ptr<RaceEndMovie>());

    bool applyTestCase(const std::string& name) override;
    void onEnter(const std::string& name, const GameStateOptions& options) override;
    void onUpdate(const FrameContext& frame) override;
    void onLeave(const std::string& name, const GameStateOptions& options) override;
    void onOverride(const std::string&, const GameStateOptions&) override { unsubscribe(); }
    void onResume(const std::string&, const GameStateOptions&) override;
    void onMessage(GSMessage* message) override;

    // A finish time in whole milliseconds, truncated; none for no time (0 or below, or the largest double).
    static std::optional<int32_t> finishTimeMilliseconds(double seconds);
    // "1st" to "8th"; empty for any other place, which asks for no voice-over.
    static std::string finishRankVoiceOver(int rank);
    // 5 units behind a turret along its forward axis and 8 above it.
    static Point3D cameraSpot(const matrix_t& turret);

    EventFinishedCamera* getFinishCamera() const { return camera_.get(); }
    // The time last sent to "Fastest Racer Level 1", for the checks of a run.
    std::optional<int32_t> getSentFinishTime() const { return sent_finish_time_; }

protected:
    ~EventFinishedState() override;

private:
    void announceRank(int rank);

    ref_ptr<EventFinishedCamera> camera_;
    ref_ptr<RaceEndMovie> results_;
    std::optional<int32_t> sent_finish_time_;
};
