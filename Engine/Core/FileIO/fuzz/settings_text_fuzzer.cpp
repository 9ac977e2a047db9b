// Any text must read without fault, and what the writer then emits must
// read back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Core/FileIO/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // Include lines would reach the file system; they are not what is fuzzed.
    if (text.find("insert(") != std::string::npos) return 0;
    Settings s;
    s.loadFromString(text);
    std::string written;
    if (s.saveToString(written, 0)) {
        Settings back;
        back.loadFromString(written);
        std::string again;
        back.saveToString(again, 0);
        if (again != written) std::abort();
    }
    return 0;
}
