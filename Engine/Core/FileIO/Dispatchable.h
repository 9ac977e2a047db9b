// A piece of work that a JobDispatcher runs once and that reports success.
#pragma once

#include <cstdint>

class Dispatchable {
public:
    enum JobType : int32_t { JOB_READ = 0, JOB_WRITE = 1, JOB_WRITE_ALL_AT_ONCE = 2 };

    Dispatchable(int32_t jobType, bool deleteOnRemove) : jobType_(jobType), deleteOnRemove_(deleteOnRemove) {}
    virtual ~Dispatchable() = default;
    virtual bool execute() = 0;

    int32_t jobType_;
    // JobDispatcher::removeJob deletes the job when set.
    bool deleteOnRemove_;
};
