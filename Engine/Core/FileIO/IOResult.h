// Result codes with their description texts; even codes are successes.
#pragma once

#include <string>

// Gives each operation a success code and, one above it, its failure code, so isSuccess needs only
// the parity: 4 is an open that worked, 5 one that failed.
class IOResult {
public:
    enum Code {
        IO_WRITE_OK = 0,
        IO_WRITE_FAILED = 1,
        IO_READ_OK = 2,
        IO_READ_FAILED = 3,
        IO_OPEN_OK = 4,
        IO_OPEN_FAILED = 5,
        IO_CLOSE_OK = 6,
        IO_CLOSE_FAILED = 7,
        IO_MEMLOCK_OK = 8,
        IO_MEMLOCK_FAILED = 9,
    };

    virtual ~IOResult() = default;
    static std::string getDescription(int code);
    static bool isSuccess(int code) { return code % 2 == 0; }
};
