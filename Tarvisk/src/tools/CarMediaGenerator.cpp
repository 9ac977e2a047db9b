// Writes the cars' drawn models as Milkshape files from the classes' profiles:
// each class's body (one mesh named "body", which the vehicle files hang
// their lamps on) and the wheel all classes share; and each body again as a
// 3DS model that the game draws, mapped onto its livery picture, which is
// painted from the same profile, and onto the livery's specular map (glass
// shiny, paint less, dark trim dull); and the wheel likewise, its tyre dark
// and dull and its rim light and shiny. A profile that makes no body, or a livery
// that does not fit it, is refused with what is wrong with it, and nothing is
// written. The files are committed; a test checks they are what this program
// makes.
//
// Usage: CarMediaGenerator <output folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Asset/tools/Max3DSChunk.h"
#include "CarLivery.h"
#include "CarMeshes.h"
#include "MediaImageFile.h"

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

// The vehicle material over a picture and its specular map (a texture map and a specular map chunk, each naming
// its file).
ms3d_writer::Chunk vehicleMaterial(const std::string& picture, const std::string& specular) {
    ms3d_writer::Chunk map(0xA200), shine(0xA204);
    map.add(ms3d_writer::Chunk(0xA300).text(picture));
    shine.add(ms3d_writer::Chunk(0xA300).text(specular));
    ms3d_writer::Chunk material(0xAFFF);
    material.add(ms3d_writer::Chunk(0xA000).text("vehicle")).add(map).add(shine);
    return material;
}

// The specular map's name beside its picture's: "racer_livery.png" has "racer_livery_s.png".
std::string specularName(const std::string& picture) { return picture.substr(0, picture.size() - 4) + "_s.png"; }

// A model as the game draws it: one object in the vehicle material, over its picture and its specular map.
bool writeDrawnBody(const std::filesystem::path& path, const ms3d_writer::MsGroup& body, const std::string& livery) {
    ms3d_writer::Chunk editor(0x3D3D);
    editor.add(vehicleMaterial(livery, specularName(livery)));
    editor.add(ms3d_writer::maxObject(body, "vehicle"));
    ms3d_writer::Chunk keyframer = ms3d_writer::keyframerChunk("vehicle", 1);
    keyframer.add(ms3d_writer::keyframerNode(0, body.name, {{0.0f, 0.0f, 0.0f}}));
    return media_image::writeFile("CarMediaGenerator", path.string(), ms3d_writer::fileBytes(editor, keyframer));
}

bool writeLivery(const std::filesystem::path& path, const std::vector<uint8_t>& grey, int edge) {
    d3dximage::Image image;
    const auto side = static_cast<uint32_t>(edge);
    uint8_t* texels = media_image::newTexture(image, side, side);
    if (!texels) return false;
    for (size_t i = 0; i < grey.size(); ++i) media_image::putTexel(texels + 4 * i, grey[i], grey[i], grey[i], 255);
    return media_image::save("CarMediaGenerator", image, d3dximage::ImageFileFormat::PNG, path.string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: CarMediaGenerator <output folder>\n");
        return 2;
    }
    const std::vector<car_meshes::CarProfile> classes = {car_meshes::racer(), car_meshes::gunner()};
    // The class's number on its doors.
    const std::vector<car_livery::Livery> liveries = {{7}, {3}};
    const car_meshes::WheelShape wheel = car_meshes::sandboxWheel();
    bool valid = true;
    for (size_t i = 0; i < classes.size(); ++i) {
        const car_meshes::CarProfile& p = classes[i];
        std::string fault = car_meshes::validate(p);
        if (fault.empty()) fault = car_livery::validate(p, liveries[i]);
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
    ms3d_writer::MsGroup wheelMesh = car_meshes::wheel(wheel);
    bool ok = writeModel(folder / "wheel.ms3d", wheelMesh);
    car_livery::mapWheel(wheelMesh, car_meshes::kRimShare * wheel.radius);
    ok = writeDrawnBody(folder / "wheel.3ds", wheelMesh, "wheel.png") && ok;
    ok = writeLivery(folder / "wheel.png", car_livery::paintWheel(), car_livery::kWheelEdge) && ok;
    ok = writeLivery(folder / "wheel_s.png", car_livery::shine(car_livery::paintWheel()), car_livery::kWheelEdge) && ok;
    for (size_t i = 0; i < classes.size(); ++i) {
        const car_meshes::CarProfile& p = classes[i];
        ms3d_writer::MsGroup body = car_meshes::body(p);
        ok = writeModel(folder / (p.name + "_body.ms3d"), body) && ok;
        car_livery::mapBody(body, p);
        const std::string livery = p.name + "_livery.png";
        ok = writeDrawnBody(folder / (p.name + "_body.3ds"), body, livery) && ok;
        const std::vector<uint8_t> grey = car_livery::paint(p, liveries[i]);
        ok = writeLivery(folder / livery, grey, car_livery::kEdge) && ok;
        ok = writeLivery(folder / specularName(livery), car_livery::shine(grey), car_livery::kEdge) && ok;
    }
    return ok ? 0 : 1;
}
