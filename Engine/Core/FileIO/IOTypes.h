// Values shared by the IO engine, its interfaces and its jobs.
#pragma once

#include <cstdint>

// Result of the blocking operations and of job polls. Callers compare with
// IOSTATUS_OK.
enum IOStatus : int32_t {
    IOSTATUS_PENDING = 0,
    IOSTATUS_OK = 1,
    IOSTATUS_FAILED = 2,
    IOSTATUS_NO_SPACE = 4,
};

// The Win32 creation dispositions.
enum IODisposition : uint32_t {
    IODISPOSITION_CREATE_NEW = 1,
    IODISPOSITION_CREATE_ALWAYS = 2,
    IODISPOSITION_OPEN_EXISTING = 3,
    IODISPOSITION_OPEN_ALWAYS = 4,
    IODISPOSITION_TRUNCATE_EXISTING = 5,
};

// The Win32 move methods.
enum IOMoveMethod : uint32_t {
    IOMOVE_BEGIN = 0,
    IOMOVE_CURRENT = 1,
    IOMOVE_END = 2,
};

// Access masks of openFile: the Win32 generic rights.
constexpr uint32_t IO_ACCESS_READ = 0x80000000u;
constexpr uint32_t IO_ACCESS_WRITE = 0x40000000u;
constexpr uint32_t IO_ACCESS_READ_WRITE = 0xC0000000u;
// Asks the plain-file interface for an unbuffered read-only open.
constexpr uint32_t IO_ACCESS_UNBUFFERED_READ = 666u;

// A native file handle of an IO interface: pointer-sized, -1 when invalid.
typedef intptr_t IONativeHandle;
constexpr IONativeHandle IO_INVALID_HANDLE = -1;

// The 32-bit size that means "no size" (and a size that does not fit 32 bits).
constexpr uint32_t IO_INVALID_SIZE = 0xFFFFFFFFu;
