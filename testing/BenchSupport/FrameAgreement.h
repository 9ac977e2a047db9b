// How closely two frames of 8-bit RGBA pixels agree: the share of pixels
// whose colour channels all lie within a tolerance of the other frame's,
// and the largest channel difference met. A benchmark times two programs
// against each other only when they draw the same picture.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

struct FrameAgreement {
    // False when the frames are empty or of different sizes.
    bool comparable = false;
    double agreeing_share = 0.0;
    int largest_difference = 0;

    bool within(double share) const { return comparable && agreeing_share >= share; }
    std::string describe(int tolerance) const {
        if (!comparable) return "the frames cannot be compared (missing or of different sizes)";
        return std::to_string(agreeing_share * 100.0) + " % of pixels agree within " + std::to_string(tolerance) +
               "/255, largest difference " + std::to_string(largest_difference) + "/255";
    }
};

// Alpha is left out: one program may present an opaque frame of the other's colours.
inline FrameAgreement compareFrames(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                                    int tolerance) {
    FrameAgreement result;
    constexpr size_t kChannels = 4;
    if (a.empty() || a.size() != b.size() || a.size() % kChannels != 0) return result;
    result.comparable = true;
    const size_t pixels = a.size() / kChannels;
    size_t agreeing = 0;
    for (size_t p = 0; p < pixels; ++p) {
        int worst = 0;
        for (size_t c = 0; c < 3; ++c) {
            worst = std::max(worst, std::abs(static_cast<int>(a[p * kChannels + c]) - b[p * kChannels + c]));
        }
        result.largest_difference = std::max(result.largest_difference, worst);
        if (worst <= tolerance) ++agreeing;
    }
    result.agreeing_share = static_cast<double>(agreeing) / static_cast<double>(pixels);
    return result;
}
