// The one argument every media generator takes: the folder it writes into.
#pragma once

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace media_generator {

// The folder of "<program> <output folder>", made when missing. False after the usage or the failure has been
// printed; exitCode is then what the program returns (2 for a wrong call, 1 for a folder that cannot be made).
inline bool outputFolder(int argc, char** argv, const char* program, std::filesystem::path& out, int& exitCode) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", program);
        exitCode = 2;
        return false;
    }
    out = argv[1];
    std::error_code error;
    std::filesystem::create_directories(out, error);
    if (error) {
        std::fprintf(stderr, "the folder %s cannot be made: %s\n", out.c_str(), error.message().c_str());
        exitCode = 1;
        return false;
    }
    return true;
}

}  // namespace media_generator
