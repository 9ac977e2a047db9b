// The ways a save can fail half way, for the tests that check such a save
// leaves the old file whole: a full disk, and a failed write, flush or rename
// of the new file over the old.
#pragma once

#include <win32/win32_file.h>
#include <windows.h>

#include <cstdint>
#include <vector>

struct FailedSave {
    const char* what;
    platform::FileOperation operation;
    int64_t budget;  // the bytes the full disk takes; -1 for the failed calls
};

inline std::vector<FailedSave> failedSaves(int64_t fullDiskBytes) {
    return {{"full disk", platform::FileOperation::Write, fullDiskBytes},
            {"write", platform::FileOperation::Write, -1},
            {"flush", platform::FileOperation::Flush, -1},
            {"rename", platform::FileOperation::Move, -1}};
}

// The case armed on the files whose names hold `name`: the disk's budget, or its call failing that many times
// (-1: every time).
inline void armFailedSave(const FailedSave& c, const char* name, int times) {
    if (c.budget >= 0)
        platform::setDiskSpaceBudget(c.budget);
    else
        platform::injectFileFailure(c.operation, name, ERROR_WRITE_FAULT, times);
}

inline void disarmFailedSaves() {
    platform::setDiskSpaceBudget(-1);
    platform::clearFileFailures();
}
