/*
 * Turns a result code into a fixed text that begins with a space, so it can be appended directly
 * to another message; a code outside 0 to 9 gets the default text.
 */
#include "FileIO/IOResult.h"

std::string IOResult::getDescription(int code) {
    switch (code) {
    case IO_WRITE_OK: return " IOResult: IO_WRITE_OK";
    case IO_WRITE_FAILED: return " IOResult: IO_WRITE_FAILED";
    case IO_READ_OK: return " IOResult: IO_READ_OK";
    case IO_READ_FAILED: return " IOResult: IO_READ_FAILED";
    case IO_OPEN_OK: return " IOResult: IO_OPEN_OK";
    case IO_OPEN_FAILED: return " IOResult: IO_OPEN_FAILED";
    case IO_CLOSE_OK: return " IOResult: IO_CLOSE_OK";
    case IO_CLOSE_FAILED: return " IOResult: IO_CLOSE_FAILED";
    case IO_MEMLOCK_OK: return " IOResult: IO_MEMLOCK_OK";
    case IO_MEMLOCK_FAILED: return " IOResult: IO_MEMLOCK_FAILED";
    default: return " IOResult: NO ERROR IDENTIFIED";
    }
}
