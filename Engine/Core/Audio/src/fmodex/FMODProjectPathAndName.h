// One event project: the folder given to the library as media path, and the project file name.
#pragma once

#include <string>

namespace sound {
struct FMODProjectPathAndName {
    FMODProjectPathAndName() = default;
    FMODProjectPathAndName(const std::string& path, const std::string& name) : path_(path), name_(name) {}
    bool operator==(const FMODProjectPathAndName& other) const = default;

    std::string path_;
    std::string name_;
};
}  // namespace sound
