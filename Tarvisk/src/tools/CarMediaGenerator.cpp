// Writes the cars' drawn models as Milkshape files from the classes' profiles:
// each class's body (one mesh named "body", which the vehicle files hang
// their lamps on) and the wheel all classes share. A profile that makes no
// body is refused with what is wrong with it, and nothing is written. The
// files are committed; a test checks they are what this program makes.
//
// Usage: CarMediaGenerator <output folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CarMeshes.h"

namespace {

bool writeModel(const std::filesystem::path& path, const ms3d_writer::MsGroup& group) {
    const std::vector<uint8_t> bytes = ms3d_writer::milkshape({group}, "vehicle", "");
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file.good()) {
        std::fprintf(stderr, "CarMediaGenerator: could not write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: CarMediaGenerator <output folder>\n");
        return 2;
    }
    const std::vector<car_meshes::CarProfile> classes = {car_meshes::racer(), car_meshes::gunner()};
    const car_meshes::WheelShape wheel = car_meshes::sandboxWheel();
    bool valid = true;
    for (const car_meshes::CarProfile& p : classes) {
        const std::string fault = car_meshes::validate(p);
        if (!fault.empty()) {
            std::fprintf(stderr, "CarMediaGenerator: the %s class: %s\n", p.name.c_str(), fault.c_str());
            valid = false;
        }
    }
    const std::string wheelFault = car_meshes::validate(wheel);
    if (!wheelFault.empty()) {
        std::fprintf(stderr, "CarMediaGenerator: the wheel: %s\n", wheelFault.c_str());
        valid = false;
    }
    if (!valid) return 1;
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    bool ok = writeModel(folder / "wheel.ms3d", car_meshes::wheel(wheel));
    for (const car_meshes::CarProfile& p : classes) {
        ok = writeModel(folder / (p.name + "_body.ms3d"), car_meshes::body(p)) && ok;
    }
    return ok ? 0 : 1;
}
