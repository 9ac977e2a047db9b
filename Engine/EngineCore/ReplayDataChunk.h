// One time-stamped state sample of a recorded object. The recording kind of
// object derives from it and decides how two or four samples blend.
#pragma once

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"

class ReplayDataChunk : public Referenced {
public:
    enum InterpolationMode {
        INTERPOLATE_TWO = 0,
        INTERPOLATE_FOUR = 1,
        STEP_PREVIOUS = 2,
        STEP_NEXT = 3,
    };

    explicit ReplayDataChunk(float timeStamp = 0.0f) : time_stamp_(timeStamp) {}

    virtual ref_ptr<ReplayDataChunk> interpolateTwo(float factor, ReplayDataChunk* earlier, ReplayDataChunk* later) = 0;
    virtual ref_ptr<ReplayDataChunk> interpolateFour(float factor, ReplayDataChunk* beforeEarlier,
                                                     ReplayDataChunk* earlier, ReplayDataChunk* later,
                                                     ReplayDataChunk* afterLater) = 0;
    virtual int getInterpolationMode() const = 0;

    float getTimeStamp() const { return time_stamp_; }
    void setTimeStamp(float timeStamp) { time_stamp_ = timeStamp; }

protected:
    ~ReplayDataChunk() override = default;

private:
    float time_stamp_;
};
