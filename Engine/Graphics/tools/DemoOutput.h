// What the headless demo programs write: their log, kept whole for the golden
// comparison and echoed line by line, and the frames they keep from the GL
// device's presented pictures.
#pragma once

#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "Kernel/Log.h"
#include "d3dximage/PngPicture.h"
#include "Kernel/Point3D.h"
#include "Physic/demo/GoldenLog.h"

namespace demo_output {

// The program's whole log.
inline std::ostringstream& out() {
    static std::ostringstream text;
    return text;
}

// One line into the log and onto standard output.
inline void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void say(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out() << line << "\n";
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
}

// The device numbers its presented frames, so the newest has the greatest name.
inline std::filesystem::path newestFrame(const std::filesystem::path& folder) {
    std::filesystem::path newest;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().extension() == ".png" && (newest.empty() || entry.path().filename() > newest.filename()))
            newest = entry.path();
    return newest;
}

// The presented frame, opaque, as the named picture; the device's frame files are then cleared.
inline bool keepFrame(const std::filesystem::path& frames, const std::filesystem::path& output) {
    const std::filesystem::path frame = newestFrame(frames);
    if (frame.empty()) return false;
    d3dximage::PngPicture picture = d3dximage::readPng(frame, 4);
    if (picture.empty()) return false;
    for (size_t i = 3; i < picture.pixels.size(); i += 4) picture.pixels[i] = 255;
    const int written =
        stbi_write_png(output.c_str(), picture.width, picture.height, 4, picture.data(), picture.width * 4);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(frames, ec)) std::filesystem::remove(entry.path(), ec);
    return written != 0;
}

// Four decimals, and never "-0.0000".
inline std::string fixed(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", std::fabs(v) < 0.00005f ? 0.0f : v);
    return text;
}

// "(x, y, z)" at four decimals. Appended piece by piece: GCC 12 at -O3 warns falsely about a literal joined to a
// temporary.
inline std::string point(const Point3D& p) {
    std::string text = "(";
    text += fixed(p.x);
    text += ", ";
    text += fixed(p.y);
    text += ", ";
    text += fixed(p.z);
    text += ")";
    return text;
}

// A picture size given as "--size WxH" at the end of a demo's arguments: taken off the arguments into width and
// height; false, said, for a size that is not two numbers from 64 to 4096. Without the option nothing changes.
inline bool takeSizeOption(int& argc, char** argv, int& width, int& height) {
    if (argc < 4 || std::strcmp(argv[argc - 2], "--size") != 0) return true;
    int w = 0, h = 0;
    if (std::sscanf(argv[argc - 1], "%dx%d", &w, &h) != 2 || w < 64 || h < 64 || w > 4096 || h > 4096) {
        std::fprintf(stderr, "a size is <width>x<height>, 64 to 4096 each\n");
        return false;
    }
    width = w;
    height = h;
    argc -= 2;
    return true;
}

// A demo's main: "<name> <work folder> [--golden <file>]". The engine's log is
// kept quiet, the program's own log goes out line by line, and with a golden
// file the whole log is compared with it at the tolerance.
// `toleranceFor`, when given, sets a line's tolerance from the golden line's words (see compareWithGolden).
inline int runDemo(int argc, char** argv, const char* name, double tolerance,
                   const std::function<int(const std::filesystem::path&)>& run,
                   const std::function<double(const std::vector<std::string>&)>& toleranceFor = {}) {
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--golden") == 0)) {
        std::fprintf(stderr, "usage: %s <work folder> [--golden <file>]\n", name);
        return 2;
    }
    Log::getInstance().setOutputTargets(0);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::filesystem::path golden = argc == 4 ? std::filesystem::absolute(argv[3]) : std::filesystem::path();
    const int result = run(std::filesystem::absolute(argv[1]));
    if (result != 0 || golden.empty()) return result;
    return golden_log::compareWithGolden(out().str(), golden.string(), tolerance, toleranceFor);
}

}  // namespace demo_output
