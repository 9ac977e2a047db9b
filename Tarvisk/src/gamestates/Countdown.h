// The race-start countdown: counts seconds down with the engine's frame
// time, shows the number in the countdown movie and plays the start sounds
// at three, two and one. Only a local driver or shooter gets a countdown.
#pragma once

#include <cstdint>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Tarvisk/gamestates/EventMovies.h"

namespace sound {
class SplitScreenSoundManager;
}

class Countdown : public Referenced {
public:
    // Without a movie the countdown runs without display.
    explicit Countdown(ref_ptr<CountdownMovie> movie = ref_ptr<CountdownMovie>());

    void start(float seconds);
    // Once per frame while the countdown may run, with the frame's time step.
    void update(float frameTimeMs);
    void stop();

    // The start sounds go here; none while it is null.
    void setSoundManager(sound::SplitScreenSoundManager* manager) { sound_manager_ = manager; }
    sound::SplitScreenSoundManager* getSoundManager() const { return sound_manager_; }
    const ref_ptr<CountdownMovie>& getMovie() const { return movie_; }
    float getTimeLeft() const { return time_left_; }
    int32_t getWholeSeconds() const { return whole_seconds_; }

protected:
    ~Countdown() override;

private:
    sound::SplitScreenSoundManager* sound_manager_ = nullptr;
    ref_ptr<CountdownMovie> movie_;
    int32_t whole_seconds_ = 0;
    float time_left_ = 0.0f;
};
