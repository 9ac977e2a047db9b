// Any text must read without fault, keep no number that is not finite, and
// what the writer then emits must read back to the same text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FileIO/Settings.h"

namespace {
// The reader refuses NaN and infinities: none is stored, at any depth.
void checkFinite(const Settings& s) {
    for (const auto& [key, v] : s.getFloatMap())
        if (!std::isfinite(v)) std::abort();
    for (const auto& [key, v] : s.getDoubleMap())
        if (!std::isfinite(v)) std::abort();
    for (const auto& [key, list] : s.getFloatContainerMap())
        for (float v : list)
            if (!std::isfinite(v)) std::abort();
    for (const auto& [key, block] : s.getSettingsMap()) checkFinite(block);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // Include lines would reach the file system; they are not what is fuzzed.
    if (text.find("insert(") != std::string::npos) return 0;
    Settings s;
    s.loadFromString(text);
    checkFinite(s);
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
